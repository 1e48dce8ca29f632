#pragma once

#include "site/gzip.h"

#include <string>
#include <string_view>

namespace kobelin::support {

// The text re-encoded from UTF-8 into `charset` (an ICU converter name such as "Shift_JIS").
std::string encode_as(std::string_view utf8, const char* charset);

// The bytes compressed in the gzip format, as the stand-in site compresses its pages.
using site::gzip;

}  // namespace kobelin::support
