#pragma once

#include <string>
#include <string_view>

namespace kobelin {

// Decodes a response body to UTF-8 by the charset its response declared. An empty or unknown
// charset reads the body as UTF-8. As in a browser, every byte sequence the charset cannot map
// becomes U+FFFD (in EUC-JP also a byte 0x80-0x9F that starts no character), as do NUL
// characters, and a leading byte order mark is dropped, so the result is always valid UTF-8.
// Throws Failure when the body cannot be converted: its text would be lost.
std::string decode_to_utf8(std::string_view body, std::string_view charset);

// The same text without a copy when the body is already clean UTF-8: then a view into `body`,
// otherwise a view of the conversion, which is kept in `converted`.
std::string_view utf8_text(std::string_view body, std::string_view charset, std::string& converted);

}  // namespace kobelin
