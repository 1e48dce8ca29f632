#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

// The few file operations whose calls differ between the platforms, one source file each.
namespace kobelin {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file with fopen's mode; any Unicode name, as the path holds it. Empty on failure,
// with the cause in `error`.
File open_file(const std::filesystem::path& path, const char* mode, std::error_code& error);

// Creates an empty file only if no file of that name exists, in one step that no other run or
// program can come between. False with no error when the name is taken.
bool create_new_file(const std::filesystem::path& path, std::error_code& error);

// Writes the stream's buffer and then the system's to the disk.
std::error_code flush_to_disk(std::FILE* file);

// Puts `from` in the place of `to`, replacing it in one step, and waits until that is on disk.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kobelin
