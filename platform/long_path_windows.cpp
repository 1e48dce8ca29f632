#include "platform/long_path_windows.h"

#include <windows.h>

namespace kobelin {
namespace {

// GetFullPathNameW is what the system runs on every plain name it is given, so a name made
// whole here means what it would have meant. std::filesystem has its own idea of a root,
// which MinGW's takes from POSIX: a share's \\server\share is neither absolute nor kept by
// lexically_normal, and "D:name" is joined to the working folder of another drive. The wide
// call takes names past MAX_PATH (only the ANSI one stops there). Empty if the system refuses
// the name.
std::wstring full_name(const std::wstring& given) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size it needs, its terminator included
    }
}

bool is_literal(const std::wstring& name) {
    return name.starts_with(LR"(\\?\)") || name.starts_with(LR"(\\.\)");
}

}  // namespace

std::wstring long_path(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (is_literal(given)) return given;
    const std::wstring full = full_name(given);
    // A name the system cannot make whole goes as given, for the call to refuse it with the
    // system's own reason; a device name such as NUL comes back as \\.\NUL.
    if (full.empty() || is_literal(full)) return full.empty() ? given : full;
    if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

}  // namespace kobelin
