#include "platform/standard_streams.h"

#include "platform/handle_windows.h"
#include "platform/process_end.h"
#include "platform/utf16_windows.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

namespace kobelin {
namespace {

// The console a window program borrowed from the one that started it, and which of the streams
// it stands for; set once, before any run starts.
struct BorrowedConsole {
    Handle console;
    bool out = false;
    bool error = false;
};
BorrowedConsole borrowed;

// Whether the C library has a file behind the stream. It takes the standard handles once, at
// start-up: a window program started without them (from a console, or by a double-click) has
// none, whatever the process's standard handles say later; one whose output is redirected to a
// file or a pipe has that.
bool has_file(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return false;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle != -1 && handle != -2;  // -2: no handle at start-up, in some C libraries
}

// A console sends its events to every program attached to it. Ctrl+C and Ctrl+Break are meant
// for the command typed there, not for this window: ignored. The console closing ends the
// program as closing its window does, at once: the system's own handler would call ExitProcess,
// whose teardown meets workers still running. The status is the one that handler gives. (An
// interactive program learns of logging off and shutting down from window messages, which Qt
// answers by quitting; the events are handled here all the same.)
BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    end_at_once(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

// The program is a window program, so a console it is started from does not become its own.
// Which streams need it is decided before attaching: since Windows 8, attaching fills in the
// missing standard handles, and asked afterwards they would all seem to be there. Those
// streams then go to a console handle of the program's own rather than a reopened stream: a C
// library need not reopen a stream that started without a file (Wine's does not), and the
// handle it would open allows writing only, through which write_to_stream cannot ask the
// console's mode.
void borrow_parent_console() {
    const bool out = !has_file(stdout);
    const bool error = !has_file(stderr);
    if (!out && !error) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    SetConsoleCtrlHandler(on_console_event, TRUE);  // after: attaching resets the handlers
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    borrowed = {Handle(console), out, error};
}

HANDLE console_of(std::FILE* stream) {
    if ((stream == stdout && borrowed.out) || (stream == stderr && borrowed.error))
        return borrowed.console.get();
    if (!has_file(stream)) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

void prepare_standard_streams() {
    borrow_parent_console();
    // Text mode would turn each line feed into CR LF: lines in a file or a pipe are the same
    // bytes as on every other platform.
    for (std::FILE* stream : {stdout, stderr}) {
        if (has_file(stream)) _setmode(_fileno(stream), _O_BINARY);
    }
}

void write_to_stream(std::FILE* stream, std::string_view text) {
    // A console reads bytes in its own code page (932 on a Japanese desktop), which would
    // garble UTF-8; characters reach it unchanged.
    if (const HANDLE console = console_of(stream)) {
        std::fflush(stream);
        const std::wstring wide = utf16(text);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace kobelin
