#include "platform/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

struct Descriptor {
    int value;
    ~Descriptor() {
        if (value >= 0) ::close(value);
    }
};

// A rename is on disk only once the folder that holds both names is.
std::error_code sync_folder(const fs::path& file) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const Descriptor descriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // A folder that may be written but not read cannot be synced; the rename stands all the
    // same, and failing the write now would report rows lost that the file holds.
    if (descriptor.value < 0) return errno == EACCES ? std::error_code{} : c_library_error();
    // EINVAL: a file system that keeps no folders of its own to sync, as some network ones.
    if (::fsync(descriptor.value) != 0 && errno != EINVAL) return c_library_error();
    return {};
}

}  // namespace

std::string error_text(std::error_code error) { return one_line(error.message()); }

File open_for_reading(const fs::path& path, std::error_code& error) {
    File file(std::fopen(path.c_str(), "rb"));
    error = file ? std::error_code{} : c_library_error();
    return file;
}

bool create_new_file(const fs::path& path, std::error_code& error) {
    error.clear();
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
        // Nothing was written through it, so closing it cannot lose anything.
        ::close(descriptor);
        return true;
    }
    if (errno != EEXIST) error = c_library_error();
    return false;
}

File create_own_file(const fs::path& path, std::error_code& error) {
    error = remove_file(path);
    if (error) return nullptr;
    // O_EXCL alone already refuses a link; O_NOFOLLOW says so where the flags are read.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        error = c_library_error();
        return nullptr;
    }
    File file(::fdopen(descriptor, "wb"));
    if (!file) {
        error = c_library_error();
        ::close(descriptor);
        ::unlink(path.c_str());
    }
    return file;
}

std::error_code flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0) return c_library_error();
    return {};
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return c_library_error();
    return sync_folder(to);
}

// unlink removes a link itself and refuses a folder (EISDIR on Linux, EPERM elsewhere).
std::error_code remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return c_library_error();
    return {};
}

bool held_by_another_program(std::error_code) { return false; }

}  // namespace kobelin
