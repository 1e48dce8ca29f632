#pragma once

#include <string>
#include <string_view>

namespace kobelin {

// Decodes a response body to UTF-8 by the charset its response declared. An empty or unknown
// charset reads the body as UTF-8. Malformed sequences become U+FFFD, as do NUL characters,
// and a leading byte order mark is dropped, so the result is always valid UTF-8.
std::string decode_to_utf8(std::string_view body, std::string_view charset);

}  // namespace kobelin
