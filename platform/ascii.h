#pragma once

#include <string>
#include <string_view>

namespace kobelin {

// Lower case for the ASCII letters alone, as URL schemes, host names and HTTP's own words
// compare: the user's locale, which the window toolkit adopts, must not change them.
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace kobelin
