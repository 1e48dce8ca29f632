/*
 * POSIX side of the file operations, reporting failures as error codes taken from errno.
 */
#include "extraction/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kobelin {
namespace {

// Must be called right after the failing call, before another one can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

File open_file(const std::filesystem::path& path, const char* mode, std::error_code& error) {
    File file(std::fopen(path.c_str(), mode));
    error = file ? std::error_code{} : last_error();
    return file;
}

bool create_new_file(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    // O_EXCL with O_CREAT makes the existence check and the creation one step; a taken name fails
    // with EEXIST.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
        // Nothing was written through it, so closing it cannot lose anything.
        ::close(descriptor);
        return true;
    }
    if (errno != EEXIST) error = last_error();
    return false;
}

std::error_code flush_to_disk(std::FILE* file) {
    // The order matters: fsync covers only data that fflush has already handed to the system.
    if (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0) return last_error();
    return {};
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

}  // namespace kobelin
