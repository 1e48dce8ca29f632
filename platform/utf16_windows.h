#pragma once

#include <string>
#include <string_view>

// Text crosses into the wide Windows calls as UTF-16; inside the program it is UTF-8.
namespace kobelin {

std::wstring utf16(std::string_view utf8);
std::string utf8(std::wstring_view utf16);

}  // namespace kobelin
