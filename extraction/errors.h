#pragma once

#include "platform/errors.h"

namespace kobelin {

// A listing the page reader cannot read: a part it needs is missing or a price is no number. A
// kind of its own, so that the reader can name the listing in the description without taking
// in any other failure; the run reports it as any other.
class ListingError : public Failure {
  public:
    using Failure::Failure;
};

}  // namespace kobelin
