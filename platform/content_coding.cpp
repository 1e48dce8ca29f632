#include "platform/content_coding.h"

#include "platform/ascii.h"
#include "platform/http_text.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace kobelin {
namespace {

enum class Coding { gzip, deflate };

struct InflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

constexpr int zlib_window = 15;
constexpr int gzip_window = 15 + 16;
constexpr int raw_window = -15;

// One compressed stream from the front of `in`, appended to `out`.
struct Inflated {
    Decoding decoding;
    std::size_t used = 0;  // the bytes of `in` up to the stream's end
};

std::string_view name_of(Coding coding) { return coding == Coding::gzip ? "gzip" : "deflate"; }

Inflated inflate_stream(std::string_view in, int window, Coding coding, std::size_t limit,
                        std::string& out) {
    const auto failed = [coding](BodyState state, const char* words) {
        return Inflated{{state, std::string(name_of(coding)) + ": " + words}};
    };
    z_stream stream{};
    if (inflateInit2(&stream, window) != Z_OK) return failed(BodyState::unreadable, "zlib error");
    const std::unique_ptr<z_stream, InflateEnd> owner(&stream);
    std::size_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < in.size()) {
            const std::size_t piece = std::min<std::size_t>(in.size() - fed, UINT_MAX);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
            stream.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        // One byte past the limit is room enough to tell a body over it.
        const std::size_t before = out.size();
        constexpr std::size_t piece_out = std::size_t{1} << 16;
        const std::size_t room = limit - before < piece_out ? limit - before + 1 : piece_out;
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + room - stream.avail_out);
        if (out.size() > limit) return {{BodyState::too_large, ""}};
        if (result == Z_STREAM_END) return {{BodyState::whole, ""}, fed - stream.avail_in};
        // With room to write, no progress means no input left: the stream never ended.
        if (result == Z_BUF_ERROR)
            return failed(BodyState::cut_off, "圧縮データが終わる前に本文が終わりました");
        if (result != Z_OK) {
            return failed(BodyState::unreadable, stream.msg != nullptr ? stream.msg : "zlib error");
        }
    }
}

// Members one after another, as gzip itself reads them; what follows the last is no member.
Decoding gunzip(std::string_view in, std::size_t limit, std::string& out) {
    do {
        const Inflated member = inflate_stream(in, gzip_window, Coding::gzip, limit, out);
        if (member.decoding.state != BodyState::whole) return member.decoding;
        in.remove_prefix(member.used);
    } while (in.starts_with("\x1f\x8b"));
    return {BodyState::whole, ""};
}

// The zlib format, as HTTP defines deflate; without its header, as some servers send it and
// browsers read it, the bare stream.
Decoding inflate_deflate(std::string_view in, std::size_t limit, std::string& out) {
    Inflated wrapped = inflate_stream(in, zlib_window, Coding::deflate, limit, out);
    if (wrapped.decoding.state != BodyState::unreadable || !out.empty()) return wrapped.decoding;
    return inflate_stream(in, raw_window, Coding::deflate, limit, out).decoding;
}

}  // namespace

Decoding decode_content(std::string& body, std::string_view content_encoding, std::size_t limit) {
    std::vector<std::string> codings;
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const std::size_t comma = content_encoding.find(',', at);
        const std::string coding = ascii_lower(trim(content_encoding.substr(at, comma - at)));
        at = comma == std::string_view::npos ? comma : comma + 1;
        if (!coding.empty() && coding != "identity") codings.push_back(coding);
    }
    for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
        if (body.empty()) break;
        std::string out;
        Decoding decoding{BodyState::unreadable, *coding + ": この圧縮形式は受け付けていません"};
        if (*coding == "gzip" || *coding == "x-gzip") decoding = gunzip(body, limit, out);
        if (*coding == "deflate") decoding = inflate_deflate(body, limit, out);
        if (decoding.state != BodyState::whole) return decoding;
        body = std::move(out);
    }
    return {BodyState::whole, ""};
}

}  // namespace kobelin
