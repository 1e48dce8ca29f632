#pragma once

// A file's bytes read by the test's own call, by the name exactly as given (a \\?\ name past
// the old limit, or a plain one on a share), not through the program's file layer.
#include <string>

#include <windows.h>

namespace kobelin::support {

inline std::string read_file_named(const std::wstring& name) {
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "cannot open, error " + std::to_string(GetLastError());
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(handle);
    return bytes;
}

}  // namespace kobelin::support
