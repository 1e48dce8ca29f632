#include "extraction/text_decoding.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

struct DecodingCase {
    const char* what;
    std::string body;
    std::string charset;
    std::string text;
};

void PrintTo(const DecodingCase& c, std::ostream* os) { *os << c.what; }

class DecodeToUtf8 : public testing::TestWithParam<DecodingCase> {};

TEST_P(DecodeToUtf8, GivesValidUtf8) {
    const DecodingCase& c = GetParam();
    EXPECT_EQ(decode_to_utf8(c.body, c.charset), c.text) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeToUtf8,
    testing::Values(DecodingCase{"utf-8 as is", "時計 <b>", "UTF-8", "時計 <b>"},
                    DecodingCase{"charset names ignore case", "時計", "utf-8", "時計"},
                    DecodingCase{"undeclared is utf-8", "時計", "", "時計"},
                    DecodingCase{"unknown is utf-8", "時計", "no-such-charset", "時計"},
                    DecodingCase{"byte order mark dropped", "\xEF\xBB\xBFok", "", "ok"},
                    DecodingCase{"shift_jis", "\x8E\x9E\x8C\x76", "Shift_JIS", "時計"},
                    DecodingCase{"euc-jp", "\xBB\xFE\xB7\xD7", "EUC-JP", "時計"},
                    DecodingCase{"latin-1", "caf\xE9", "ISO-8859-1", "café"},
                    DecodingCase{"malformed bytes",
                                 "a\xFF"
                                 "b\xE6\x99",
                                 "UTF-8", "a\uFFFDb\uFFFD"},
                    DecodingCase{"nul characters", std::string("a\0b", 3), "UTF-8", "a\uFFFDb"},
                    DecodingCase{"empty body", "", "UTF-8", ""}));

}  // namespace
}  // namespace kobelin
