#pragma once

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

// The few file operations whose calls differ between the platforms, one source file each. On
// Windows they take any path, past the old limit of 260 characters too.
namespace kobelin {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The C library reports its failures in errno on every platform, the Windows one included.
inline std::error_code c_library_error() { return {errno, std::generic_category()}; }

// The path as the program's text is written, UTF-8, for a description a person reads.
inline std::string utf8_name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// The failure's text for a person: UTF-8 on one line, in the system's language.
std::string error_text(std::error_code error);

// The message as one line: line breaks inside become one space, and the white space at the
// end (the system's messages end in a line break) goes.
std::string one_line(std::string_view message);

// Opens an existing file for reading; any Unicode name, as the path holds it. Empty on failure,
// with the cause in `error`.
File open_for_reading(const std::filesystem::path& path, std::error_code& error);

// Appends what is left to read of the file to `bytes`; the cause when reading fails.
std::error_code read_rest(std::FILE* file, std::string& bytes);

// Creates an empty file only if no file of that name exists, in one step that no other run or
// program can come between. False with no error when the name is taken.
bool create_new_file(const std::filesystem::path& path, std::error_code& error);

// Opens a new, empty file for writing that is this call's own: whatever had the name before is
// removed first (a link, not what it points to; never a folder), and the file is then created
// in one step that fails rather than open anything another program put there meanwhile.
File create_own_file(const std::filesystem::path& path, std::error_code& error);

// Writes the stream's buffer and then the system's to the disk.
std::error_code flush_to_disk(std::FILE* file);

// Puts `from` in the place of `to`, replacing it in one step, and waits until that is on disk.
// A folder or (on Windows) a read-only file in the place of `to` is refused at once.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file (a link, not what it points to); a folder stays.
std::error_code remove_file(const std::filesystem::path& path);

// Whether the failure is another program's hold on the file, which it lets go of in a moment:
// on Windows a file that any program has open without sharing it can be neither replaced nor
// removed. Never so on POSIX, where an open file does not stand in the way.
bool held_by_another_program(std::error_code error);

}  // namespace kobelin
