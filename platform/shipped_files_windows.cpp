#include "platform/shipped_files.h"

#include <string>

#include <windows.h>

namespace kobelin {
namespace {

// The program's own file, by its UTF-16 name; empty if the system cannot say.
std::filesystem::path program_file() {
    // Past MAX_PATH too: the call cuts the name to the buffer, and says so by filling it.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(name.size());
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), size);
        if (length == 0) return {};
        if (length < size) {
            name.resize(length);
            return name;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

}  // namespace

// Beside the program, where the ZIP puts it. Were the program's name unknown, the bare name
// is kept, so that the fetch that reads it fails with a name to show.
std::filesystem::path shipped_roots_file() {
    return program_file().parent_path() / L"ca-certificates.crt";
}

}  // namespace kobelin
