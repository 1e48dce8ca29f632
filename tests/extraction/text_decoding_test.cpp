#include "extraction/text_decoding.h"

#include "extraction/errors.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mman.h>
#endif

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

#ifndef _WIN32
// A body the converter cannot take (2 GiB, over its 32-bit lengths) is a failure, never empty
// text: a page read as empty would end the run as done with its listings lost. The mapping may
// not be read, so the refusal must come before any byte is touched.
TEST(DecodeToUtf8, ABodyThatCannotBeConvertedIsAFailure) {
    constexpr std::size_t size = std::size_t{1} << 31;
    void* mapped =
        ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const std::string_view body(static_cast<const char*>(mapped), size);
    for (const char* charset : {"Shift_JIS", "UTF-8", ""}) {
        try {
            const std::string text = decode_to_utf8(body, charset);
            ADD_FAILURE() << charset << ": " << text.size() << " bytes of text";
        } catch (const ExtractionError& error) {
            EXPECT_NE(std::string_view(error.what()).find(" から UTF-8 に変換できません: "),
                      std::string_view::npos)
                << error.what();
        }
    }
    ::munmap(mapped, size);
}
#endif

}  // namespace
}  // namespace kobelin
