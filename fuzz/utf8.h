#pragma once

#include <string_view>

namespace kobelin::fuzz {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF. Written apart from
// ICU on purpose, so that it checks the code under test rather than repeating it.
bool is_valid_utf8(std::string_view text);

}  // namespace kobelin::fuzz
