#include "extraction/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kobelin {
namespace {

bool has_handle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The program is a window program, so a console it is started from does not become its own;
// handles redirected to a file or a pipe are inherited all the same and are kept.
void borrow_parent_console() {
    if (has_handle(STD_OUTPUT_HANDLE) && has_handle(STD_ERROR_HANDLE)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!has_handle(STD_OUTPUT_HANDLE)) std::freopen("CONOUT$", "w", stdout);
    if (!has_handle(STD_ERROR_HANDLE)) std::freopen("CONOUT$", "w", stderr);
}

HANDLE console_of(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

std::wstring utf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

void prepare_standard_streams() {
    borrow_parent_console();
    // Text mode would turn each line feed into CR LF: lines in a file or a pipe are the same
    // bytes as on every other platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
