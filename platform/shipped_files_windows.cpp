#include "platform/shipped_files.h"

#include <string>

#include <windows.h>

namespace kobelin {
namespace {

// The program's own file, by its UTF-16 name as the system loaded it (a drive, a share or a
// \\?\ name); empty if the system cannot say.
std::wstring program_file() {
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

// A drive's "C:\…", a share's "\\server\…" or a "\\?\…" name: one that names the same file
// whatever the working folder is. (Wine 8 gives "UNC\server\share\…" for a program started
// from a share.)
bool fully_qualified(const std::wstring& name) {
    if (name.starts_with(LR"(\\)")) return true;
    const auto letter = [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    };
    return name.size() >= 3 && letter(name[0]) && name[1] == L':' && name[2] == L'\\';
}

}  // namespace

// Beside the program, where the ZIP puts it, and nowhere else: the folder is cut from the
// program's name by hand, as std::filesystem would take a share's \\server\share for a folder
// on the current drive. Were the program's name unknown, or not fully qualified, no file is
// named at all (a partial name would be looked for from the working folder, which anyone may
// fill), and only the system's roots are trusted.
std::filesystem::path shipped_roots_file() {
    const std::wstring program = program_file();
    const std::size_t end_of_folder = program.find_last_of(L"\\/");
    if (!fully_qualified(program) || end_of_folder == std::wstring::npos) return {};
    return program.substr(0, end_of_folder + 1) + L"ca-certificates.crt";
}

}  // namespace kobelin
