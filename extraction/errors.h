#pragma once

#include "platform/errors.h"

namespace kobelin {

// A run's failures are of the one kind the whole program reports, whether the page, the
// network or the disk failed: the run's catch-all turns any of them into its cause line.
using ExtractionError = Failure;

}  // namespace kobelin
