#pragma once

#include <string>
#include <string_view>

namespace kobelin::site {

// The compressed formats HTTP names gzip and deflate (the zlib format).
enum class Coding { gzip, deflate };

// The bytes compressed at zlib's fastest setting. Unfinished, they are flushed to a whole byte
// but the stream never ends, as a server that stopped part-way leaves them: every byte up to
// there decodes, and the stream's end is missing.
std::string compressed(std::string_view bytes, Coding coding, bool finished = true);

// The bytes compressed in the gzip format, at zlib's fastest setting.
inline std::string gzip(std::string_view bytes) { return compressed(bytes, Coding::gzip); }

// Whether an Accept-Encoding value takes gzip: named, and not with a weight of 0.
bool takes_gzip(std::string_view accept_encoding);

}  // namespace kobelin::site
