#include "platform/process_end.h"

#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace kobelin {

void end_at_once(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // The C library's _Exit is ExitProcess, which stops the other threads wherever they are and
    // then runs every DLL's detach code: a lock that a stopped thread held is never released,
    // and the detach code that waits for it never returns. Terminating skips the detach code.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);  // not reached: the system does not refuse to end its own caller
}

}  // namespace kobelin
