#pragma once

#include <stdexcept>

namespace kobelin {

// Every failure the program reports: a description a person can act on (what failed, on which
// URL or file, and the library's own message).
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kobelin
