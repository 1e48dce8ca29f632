#include "extraction/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Every name goes to the wide calls: the ANSI ones would pass a Japanese keyword through the
// system's code page and lose it.
namespace kobelin {
namespace {

std::error_code c_error() { return {errno, std::generic_category()}; }

std::error_code system_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

File open_file(const std::filesystem::path& path, const char* mode, std::error_code& error) {
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    File file(_wfopen(path.c_str(), wide_mode.c_str()));
    error = file ? std::error_code{} : c_error();
    return file;
}

// The system C library takes fopen's "x" as an unknown letter and truncates an existing file.
bool create_new_file(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    const int descriptor =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
        // Nothing was written through it, so closing it cannot lose anything.
        _close(descriptor);
        return true;
    }
    if (errno != EEXIST) error = c_error();
    return false;
}

std::error_code flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) return c_error();
    return {};
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return system_error();
    return {};
}

}  // namespace kobelin
