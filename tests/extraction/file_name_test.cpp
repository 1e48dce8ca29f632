/*
 * Pins down how result file names are built, using fixed inputs and exact expected strings. One
 * fixed local time feeds the tests that compose whole names, so the stamp in them is predictable.
 * Character replacement and numbering are checked on their own, and the length test combines
 * composing with numbering.
 */
#include "extraction/file_name.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kobelin {
namespace {

// 2026-03-04 05:06:07 in the test's time zone (the tests run with TZ=UTC).
std::chrono::system_clock::time_point sample_time() {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, so 2 below means March.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    // A negative value lets mktime work out whether daylight saving applies.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(ResultFileName, IsPrefixKeywordAndZeroPaddedLocalTime) {
    EXPECT_EQ(result_file_name("腕時計", sample_time()), "Kobelin_腕時計_2026-03-04 05-06-07.csv");
    EXPECT_EQ(result_file_name("", sample_time()), "Kobelin__2026-03-04 05-06-07.csv");
}

TEST(ResultFileName, ReplacesWhatThePlatformCannotHold) {
    struct Case {
        Platform platform;
        std::string keyword;
        std::string safe;
    };
    // The explicit length 8 keeps the embedded NUL; built from the literal alone, the string would
    // end at "nul".
    const std::vector<Case> cases = {
        {Platform::posix, "a/b\\c", "a_b_c"},
        {Platform::posix, "../../etc/passwd", ".._.._etc_passwd"},
        {Platform::posix, std::string("nul\0byte", 8), "nul_byte"},
        {Platform::posix, "a:b*c?\"<>|\t", "a:b*c?\"<>|\t"},
        {Platform::windows, "a:b*c?\"<>|d", "a_b_c_____d"},
        {Platform::windows, "tab\there\x1f/\\", "tab_here___"},
        {Platform::windows, "カメラ 中古", "カメラ 中古"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_safe(c.keyword, c.platform), c.safe) << c.keyword;
}

TEST(ResultFileName, ShortensALongKeywordAtACharacterBoundary) {
    std::string keyword;
    for (int i = 0; i < 120; ++i) keyword += "時";  // 360 bytes
    const std::string name = result_file_name(keyword, sample_time());
    // Measured on the longest form: a four-digit number plus the partial suffix must still fit in
    // 255 bytes.
    EXPECT_LE(numbered_name(name, 9999).size() + partial_suffix.size(), 255u);
    EXPECT_GT(name.size(), 240u);
    // 8 is the bytes of "Kobelin_", 24 those of "_2026-03-04 05-06-07.csv".
    const std::string kept = name.substr(8, name.size() - 8 - 24);
    // Each 時 takes three UTF-8 bytes, so a remainder would mean a split character.
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_EQ(keyword.rfind(kept, 0), 0u);  // a whole-character prefix of the keyword
    EXPECT_TRUE(name.ends_with("_2026-03-04 05-06-07.csv"));
}

TEST(ResultFileName, NumberedNamesGoBeforeTheExtension) {
    EXPECT_EQ(numbered_name("Kobelin_a_t.csv", 1), "Kobelin_a_t.csv");
    EXPECT_EQ(numbered_name("Kobelin_a_t.csv", 2), "Kobelin_a_t (2).csv");
}

}  // namespace
}  // namespace kobelin
