#pragma once

#include <string>
#include <string_view>

namespace kobelin::site {

// The bytes compressed in the gzip format, at zlib's fastest setting.
std::string gzip(std::string_view bytes);

// Whether an Accept-Encoding value takes gzip: named, and not with a weight of 0.
bool takes_gzip(std::string_view accept_encoding);

}  // namespace kobelin::site
