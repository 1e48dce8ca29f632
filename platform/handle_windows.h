#pragma once

#include <memory>

#include <windows.h>

namespace kobelin {

// A kernel object's handle, closed when its owner goes. Null stands for none: a call that
// fails with INVALID_HANDLE_VALUE must be checked before its result is owned.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

}  // namespace kobelin
