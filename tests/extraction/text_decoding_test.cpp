#include "extraction/text_decoding.h"

#include "platform/errors.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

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

// Every byte sequence the charset cannot map is one U+FFFD (a browser's reading), never ICU's
// U+001A or a C1 control, which would reach a CSV field as a control character; the text on
// either side stays as it is. 時 is 8E 9E 8C 76 in Shift_JIS, BB FE B7 D7 in EUC-JP.
INSTANTIATE_TEST_SUITE_P(
    BadSequences, DecodeToUtf8,
    testing::Values(
        DecodingCase{"utf-8 overlong form and surrogate",
                     "a\xC0\xAF"
                     "b\xED\xA0\x80"
                     "c",
                     "UTF-8", "a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFDc"},
        DecodingCase{"utf-8 four-byte sequence cut at the end", "時\xF0\x9F\x98", "UTF-8",
                     "時\uFFFD"},
        DecodingCase{"shift_jis byte that is no lead", "a\x85 b", "Shift_JIS", "a\uFFFD b"},
        DecodingCase{"shift_jis bytes that start nothing", "\x8E\x9E\xA0\xFD\xFE\xFF\x8C\x76",
                     "Shift_JIS", "時\uFFFD\uFFFD\uFFFD\uFFFD計"},
        DecodingCase{"shift_jis lead before a line feed", "\x8E\x9E\x82\n\x8C\x76", "Shift_JIS",
                     "時\uFFFD\n計"},
        DecodingCase{"shift_jis unmapped pair with an ascii trail",
                     "a\x85"
                     "Apple",
                     "Shift_JIS", "a\uFFFDApple"},
        DecodingCase{"shift_jis unmapped pair", "\x8E\x9E\x85\x80\x8C\x76", "Shift_JIS",
                     "時\uFFFD計"},
        DecodingCase{"shift_jis lead at the end", "\x8E\x9E\x82", "Shift_JIS", "時\uFFFD"},
        DecodingCase{"euc-jp c1 byte", "a\x85 b", "EUC-JP", "a\uFFFD b"},
        DecodingCase{"euc-jp c1 bytes at both ends of the range",
                     "\xBB\xFE\x80\x8D\x90\x9F\xB7\xD7", "EUC-JP", "時\uFFFD\uFFFD\uFFFD\uFFFD計"},
        DecodingCase{"euc-jp kana and jis x 0212 leads still lead",
                     "\xBB\xFE\x85\x8E\xB1\x8F\xB0\xA1\xB7\xD7", "EUC-JP", "時\uFFFDｱ丂計"},
        DecodingCase{"euc-jp kana lead before a c1 byte", "\xBB\xFE\x8E\x85\xB7\xD7", "EUC-JP",
                     "時\uFFFD\uFFFD計"},
        DecodingCase{"euc-jp bytes that start nothing", "\xBB\xFE\xA0\xFF\xB7\xD7", "EUC-JP",
                     "時\uFFFD\uFFFD計"},
        DecodingCase{"euc-jp lead before markup", "\xBB\xFE\xBB<b>", "EUC-JP", "時\uFFFD<b>"},
        DecodingCase{"euc-jp unmapped pair", "\xBB\xFE\xA9\xA1\xB7\xD7", "EUC-JP", "時\uFFFD計"},
        DecodingCase{"euc-jp lead at the end", "\xBB\xFE\xBB", "EUC-JP", "時\uFFFD"},
        DecodingCase{"iso-8859-7 unassigned byte", "\xE1\xAE\xE2", "ISO-8859-7", "α\uFFFDβ"}));

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The converter's own reading of `bytes`, with its default substitutes.
std::u16string table_reading(UConverter* converter, const std::string& bytes) {
    std::u16string text(8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t length = ucnv_toUChars(converter, text.data(), 8, bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return u"\uFFFD";
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string utf8_of(const std::u16string& text) {
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

// The substitutes are the only change: every sequence of one to three bytes that the table
// reads as one character still reads as that character, EUC-JP's kana and JIS X 0212 behind
// 0x8E and 0x8F among them. Only EUC-JP's single bytes 0x80-0x9F are left out: they are errors.
TEST(DecodeToUtf8, EveryCharacterOfTheTablesKeepsItsMapping) {
    for (const std::string charset : {"Shift_JIS", "EUC-JP"}) {
        const bool euc_jp = charset == "EUC-JP";
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<UConverter, ConverterClose> converter(
            ucnv_open(charset.c_str(), &status));
        ASSERT_TRUE(U_SUCCESS(status)) << charset;
        std::vector<std::string> sequences;
        for (int first = 0; first < 0x100; ++first) {
            const bool c1 = first >= 0x80 && first <= 0x9F;
            if (!(c1 && euc_jp)) sequences.push_back(std::string(1, static_cast<char>(first)));
            for (int second = 0; first >= 0x80 && second < 0x100; ++second) {
                const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
                sequences.push_back(pair);
                for (int third = 0; euc_jp && first == 0x8F && third < 0x100; ++third)
                    sequences.push_back(pair + static_cast<char>(third));
            }
        }
        int characters = 0;
        for (const std::string& bytes : sequences) {
            const std::u16string text = table_reading(converter.get(), bytes);
            const bool one_character =
                u_countChar32(text.data(), static_cast<int32_t>(text.size())) == 1;
            if (!one_character || text == u"\x1A" || text == u"\uFFFD" || text[0] == u'\0')
                continue;
            ++characters;
            const std::string expected = utf8_of(text);
            EXPECT_EQ(decode_to_utf8(bytes, charset), expected)
                << charset << " " << testing::PrintToString(bytes);
        }
        EXPECT_GT(characters, 7000) << charset;  // the tables were read, not skipped
    }
}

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
        } catch (const Failure& error) {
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
