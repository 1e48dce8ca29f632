#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The compression of a response body, undone by the client itself: libcurl takes a compressed
// stream that stops short of its end as a whole body, and a page cut off that way would pass
// for one with fewer listings.
namespace kobelin {

// What the client offers in Accept-Encoding: the codings zlib undoes and whose end it checks.
inline constexpr const char* offered_codings = "gzip, deflate";

enum class BodyState {
    whole,
    cut_off,     // a compressed stream that stops before its end
    unreadable,  // not in the coding it names, or a coding that was not offered
    too_large,   // over the limit once decoded
};

struct Decoding {
    BodyState state;
    std::string detail;  // for cut_off and unreadable: the coding, and zlib's words if any
};

// Undoes the codings a Content-Encoding value names on `body`, the last applied first, within
// `limit` decoded bytes. `body` holds the decoded bytes when the result is whole; an empty body
// is whole, as no stream began.
Decoding decode_content(std::string& body, std::string_view content_encoding, std::size_t limit);

}  // namespace kobelin
