/*
 * Compresses a whole body in one zlib call and decides from an Accept-Encoding value whether gzip
 * may be sent. The two halves share no state: a caller asks takes_gzip first, then calls
 * compressed. The header parsing works on views into the caller's text and copies nothing.
 */
#include "site/gzip.h"

#include <zlib.h>

#include <cctype>
#include <memory>
#include <stdexcept>

namespace kobelin::site {
namespace {

struct DeflateEnd {
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char
        // above 127 can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool refused(std::string_view parameters) {
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const std::size_t next = parameters.find(';', at);
        const std::string_view parameter = trim(parameters.substr(at, next - at));
        // After a trailing ';' this equals the size, where substr still gives an empty view
        // instead of throwing.
        at = next == std::string_view::npos ? next : next + 1;
        if (parameter.size() < 3 || !equals_ignoring_case(parameter.substr(0, 2), "q=")) continue;
        const std::string_view weight = parameter.substr(2);
        // The first q decides. "0.5" starts with 0, but the search from index 1 finds the 5, so it
        // is not refused.
        return weight.front() == '0' && weight.find_first_not_of("0.", 1) == std::string_view::npos;
    }
    return false;
}

}  // namespace

std::string compressed(std::string_view bytes, Coding coding, bool finished) {
    z_stream stream{};
    // 15 is zlib's largest window (32 KB); adding 16 asks for a gzip wrapper instead of the zlib
    // one.
    const int window = coding == Coding::gzip ? 15 + 16 : 15;
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Taken only once initialisation succeeded, so deflateEnd also runs when the code below
    // throws.
    const std::unique_ptr<z_stream, DeflateEnd> owner(&stream);
    // A sync flush ends in an empty block that the bound, made for a finished stream, leaves out.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, finished ? Z_FINISH : Z_SYNC_FLUSH) != (finished ? Z_STREAM_END : Z_OK)) {
        throw std::runtime_error("deflate failed");
    }
    // The buffer was sized for the worst case; total_out is what was really written.
    out.resize(stream.total_out);
    return out;
}

bool takes_gzip(std::string_view accept_encoding) {
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const std::size_t next = accept_encoding.find(',', at);
        const std::string_view item = accept_encoding.substr(at, next - at);
        at = next == std::string_view::npos ? next : next + 1;
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = trim(item.substr(0, semicolon));
        if (equals_ignoring_case(coding, "gzip") || equals_ignoring_case(coding, "x-gzip")) {
            // The first gzip entry settles it: "br, gzip;q=0" gives false, "gzip;q=0.5" true.
            return semicolon == std::string_view::npos || !refused(item.substr(semicolon + 1));
        }
    }
    return false;
}

}  // namespace kobelin::site
