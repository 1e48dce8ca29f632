#include "tests/support/encodings.h"

#include <iconv.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace kobelin::support {
namespace {

struct IconvClose {
    void operator()(iconv_t* converter) const {
        iconv_close(*converter);
        delete converter;
    }
};

}  // namespace

std::string encode_as(std::string_view utf8, const char* charset) {
    std::unique_ptr<iconv_t, IconvClose> converter(new iconv_t(iconv_open(charset, "UTF-8")));
    if (*converter == reinterpret_cast<iconv_t>(-1)) {
        converter.release();
        throw std::runtime_error(std::string("iconv cannot encode ") + charset);
    }
    std::string in(utf8);
    std::string out(in.size() * 4 + 16, '\0');
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    if (iconv(*converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
        throw std::runtime_error(std::string("text not representable in ") + charset);
    }
    out.resize(out.size() - out_left);
    return out;
}

std::string gzip(std::string_view bytes) {
    z_stream stream{};
    constexpr int gzip_window = 15 + 16;
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip_window, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

}  // namespace kobelin::support
