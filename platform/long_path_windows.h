#pragma once

#include <filesystem>
#include <string>

namespace kobelin {

// The name by which a path goes to the wide file calls: its full \\?\ form, which passes the
// old limit of 260 characters whatever the system's long-path setting. Made whole as Windows
// itself makes a plain name whole (the working folder, a drive's own folder for "D:name",
// "." and "..", "/"), then \\?\C:\… for a drive, mapped and substituted ones included, and
// \\?\UNC\server\share\… for a share. A \\?\ or \\.\ name is taken as it stands.
std::wstring long_path(const std::filesystem::path& path);

}  // namespace kobelin
