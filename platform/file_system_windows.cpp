#include "platform/file_system.h"

#include "platform/handle_windows.h"
#include "platform/long_path_windows.h"
#include "platform/utf16_windows.h"

#include <fcntl.h>
#include <io.h>

#include <string>

#include <windows.h>

// Every name goes to the wide calls: the ANSI ones would pass a Japanese keyword through the
// system's code page and lose it. And every name goes in its \\?\ form (long_path): unless the
// program declares itself long-path aware and the system's switch is on as well, a plain path
// stops at 260 characters, which a long keyword in a folder under Documents passes.
namespace kobelin {
namespace {

namespace fs = std::filesystem;

std::error_code system_error(DWORD code = GetLastError()) {
    return {static_cast<int>(code), std::system_category()};
}

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// The ANSI form, which the C++ library asks for, comes in the system's code page (932 on a
// Japanese Windows) and ends in "。\r\n".
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreer> owned(text);
    if (length == 0) return "Windows error " + std::to_string(code);
    return utf8(std::wstring_view(text, length));
}

bool is_folder(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What keeps a file from being replaced or removed and, unlike another program's hold, does
// not go away by waiting: a folder of that name, or a file marked read-only. Windows says
// "access denied" for each, as it does for some holds; asked first, the cause is the real one
// and the write fails at once (and under Wine as on Windows, which replaces a read-only file).
std::error_code lasting_refusal(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return std::make_error_code(std::errc::is_a_directory);
    if (attributes & FILE_ATTRIBUTE_READONLY) return system_error(ERROR_FILE_READ_ONLY);
    return {};
}

Handle owned(HANDLE handle) { return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }

// The C library's stream on a handle the wide call opened; the stream owns the handle.
File as_stream(HANDLE handle, int flags, const char* mode, std::error_code& error) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor == -1) {
        error = c_library_error();
        CloseHandle(handle);
        return nullptr;
    }
    File file(_fdopen(descriptor, mode));
    if (!file) {
        error = c_library_error();
        _close(descriptor);
    }
    return file;
}

}  // namespace

std::string error_text(std::error_code error) {
    if (error.category() == std::system_category()) {
        return one_line(system_message(static_cast<DWORD>(error.value())));
    }
    return one_line(error.message());
}

File open_for_reading(const fs::path& path, std::error_code& error) {
    error.clear();
    const HANDLE handle = CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = system_error();
        return nullptr;
    }
    return as_stream(handle, _O_RDONLY, "rb", error);
}

bool create_new_file(const fs::path& path, std::error_code& error) {
    error.clear();
    const std::wstring name = long_path(path);
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // Nothing was written through it, so closing it cannot lose anything.
        CloseHandle(handle);
        return true;
    }
    const DWORD cause = GetLastError();
    // A folder takes a name too, though the system says access was denied.
    if (cause != ERROR_FILE_EXISTS && !(cause == ERROR_ACCESS_DENIED && is_folder(name))) {
        error = system_error(cause);
    }
    return false;
}

File create_own_file(const fs::path& path, std::error_code& error) {
    error.clear();
    const std::wstring name = long_path(path);
    if ((error = lasting_refusal(name))) return nullptr;
    if (!DeleteFileW(name.c_str())) {
        const DWORD cause = GetLastError();
        if (cause != ERROR_FILE_NOT_FOUND && cause != ERROR_PATH_NOT_FOUND) {
            error = system_error(cause);
            return nullptr;
        }
    }
    // CREATE_NEW fails on any name that exists, a link included, whatever it points to.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = system_error();
        return nullptr;
    }
    File file = as_stream(handle, 0, "wb", error);
    if (!file) DeleteFileW(name.c_str());
    return file;
}

std::error_code flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) return c_library_error();
    return {};
}

// MOVEFILE_WRITE_THROUGH would wait only for a move made as a copy and a delete, to another
// volume: a rename within the folder is a change to the file's own entry, on disk when the
// system says so. So the file is opened before the rename (the handle follows it to its new
// name, and any wait for a hold comes before anything has changed) and flushed after it: a
// file's flush writes its metadata as well as its data and then has the disk write its cache.
std::error_code replace_file(const fs::path& from, const fs::path& to) {
    const std::wstring source = long_path(from);
    const std::wstring target = long_path(to);
    if (const std::error_code refusal = lasting_refusal(target)) return refusal;
    const Handle renamed(owned(CreateFileW(
        source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!renamed || !MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ||
        !FlushFileBuffers(renamed.get())) {
        return system_error();
    }
    return {};
}

std::error_code remove_file(const fs::path& path) {
    if (!DeleteFileW(long_path(path).c_str())) {
        const DWORD cause = GetLastError();
        if (cause != ERROR_FILE_NOT_FOUND) return system_error(cause);
    }
    return {};
}

// Replacing a file that another program holds is denied, and so is creating one in the place of
// a file removed while another program had it open: its name stays taken until that program
// lets go (Wine says it exists). Windows 10 and later mostly free the name at once.
bool held_by_another_program(std::error_code error) {
    if (error.category() != std::system_category()) return false;
    switch (error.value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_EXISTS:
            return true;
        default:
            return false;
    }
}

}  // namespace kobelin
