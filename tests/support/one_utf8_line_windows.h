#pragma once

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace kobelin::support {

// A system message as the program shows it: valid UTF-8 (whatever the ANSI code page), no line
// break in it.
inline void expect_one_utf8_line(const std::string& text) {
    const bool valid_utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                static_cast<int>(text.size()), nullptr, 0) > 0;
    EXPECT_TRUE(valid_utf8) << text.size() << " bytes";
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

}  // namespace kobelin::support
