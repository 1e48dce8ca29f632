#include "platform/process_end.h"

#include <cstdio>
#include <cstdlib>

namespace kobelin {

void end_at_once(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Not quick_exit: with no at_quick_exit handlers it is the same, and not every C library
    // the program is built with has it.
    std::_Exit(status);
}

}  // namespace kobelin
