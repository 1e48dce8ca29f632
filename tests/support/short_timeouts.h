#pragma once

#include "platform/fetch.h"

namespace kobelin::support {

// Settings that trust the tests' CA alone and fail a silent peer's request within a few seconds.
FetchSettings short_timeouts();

}  // namespace kobelin::support
