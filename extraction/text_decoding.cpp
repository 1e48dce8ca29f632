#include "extraction/text_decoding.h"

#include "platform/errors.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace kobelin {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr open_converter(std::string_view charset) {
    if (charset.empty()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(std::string(charset).c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    return converter;
}

bool is_utf8_converter(const UConverter* converter) {
    return converter == nullptr || ucnv_getType(converter) == UCNV_UTF8;
}

bool is_ascii_word(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// Valid UTF-8 without NUL needs no conversion: the common case, kept cheap. Markup is mostly
// ASCII, so runs of it are skipped a word at a time.
bool is_clean_utf8(std::string_view text) {
    if (text.size() > INT32_MAX) return false;  // left to the conversion, which refuses it
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        if (i + 8 <= length && is_ascii_word(bytes + i)) {
            i += 8;
            continue;
        }
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string_view without_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

// ICU's EUC-JP table passes each byte 0x80-0x9F that starts no character through as a C1
// control; a browser reads it as an error. No sequence of that table maps to a C1 control, so
// every one in its output came from such a byte.
bool passes_c1_bytes(const UConverter* converter) {
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getStandardName(ucnv_getName(converter, &status), "MIME", &status);
    return U_SUCCESS(status) && name != nullptr && std::string_view(name) == "EUC-JP";
}

bool is_c1_control(UChar32 c) { return c >= 0x80 && c <= 0x9F; }

// UTF-16 to UTF-8, with U+FFFD for NUL, for any unpaired surrogate and, when `c1_errors`, for
// C1 controls.
std::string to_utf8(const std::vector<UChar>& units, bool c1_errors) {
    std::string out;
    out.reserve(units.size() * 3 / 2);
    const auto length = static_cast<int32_t>(units.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units.data(), i, length, c);
        if (c == 0 || U_IS_SURROGATE(c) || (c1_errors && is_c1_control(c))) {
            out += replacement;
            continue;
        }
        char buffer[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Whether a double-byte pair that maps to nothing may end in an ASCII byte, which a browser then
// reads again as itself: so in the ASCII-based charsets whose trail bytes include 0x40-0x7E
// (Shift_JIS among them), not in a stateful or an EBCDIC one.
bool has_ascii_trail_bytes(UConverter* converter) {
    if (ucnv_getType(converter) != UCNV_MBCS) return false;
    constexpr std::string_view bytes =
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    constexpr std::u16string_view ascii =
        u"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    std::array<UChar, bytes.size() + 1> units{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
    ucnv_reset(converter);
    return U_SUCCESS(status) &&
           std::u16string_view(units.data(), static_cast<std::size_t>(length)) == ascii;
}

// Every sequence the converter cannot map becomes U+FFFD, as in a browser: ICU's own substitute
// for a single bad byte of the Japanese charsets is U+001A, a control character. The context
// says whether an ASCII byte that ends a pair the table lacks is text of its own (Shift_JIS
// "\x85A" is U+FFFD and "A").
void substitute_replacement(const void* context, UConverterToUnicodeArgs* args,
                            const char* sequence, int32_t length, UConverterCallbackReason reason,
                            UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close or clone: nothing to write
    *status = U_ZERO_ERROR;
    UChar text[2] = {0xFFFD, 0};
    int32_t n = 1;
    if (*static_cast<const bool*>(context) && reason == UCNV_UNASSIGNED && length == 2) {
        const auto trail = static_cast<unsigned char>(sequence[1]);
        if (trail >= 0x40 && trail <= 0x7E) text[n++] = trail;
    }
    ucnv_cbToUWriteUChars(args, text, n, 0, status);
}

[[noreturn]] void cannot_convert(const UConverter* converter, const char* reason) {
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getName(converter, &status);
    throw Failure(std::string("本文を ") + (U_SUCCESS(status) ? name : "?") +
                  " から UTF-8 に変換できません: " + reason);
}

std::string convert(std::string_view body, UConverter* converter) {
    ConverterPtr utf8;
    if (converter == nullptr) {
        utf8 = open_converter("UTF-8");
        if (utf8 == nullptr) throw Failure("UTF-8 の変換器を開けません");
        converter = utf8.get();
    }
    if (body.size() >= INT32_MAX) cannot_convert(converter, "本文が大きすぎます");
    const bool ascii_trails = has_ascii_trail_bytes(converter);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, substitute_replacement, &ascii_trails, nullptr, nullptr,
                        &status);
    if (U_FAILURE(status)) cannot_convert(converter, u_errorName(status));
    std::vector<UChar> units(body.size() + 1);
    const int32_t needed =
        ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), body.data(),
                      static_cast<int32_t>(body.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        units.resize(static_cast<std::size_t>(needed) + 1);
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), body.data(),
                      static_cast<int32_t>(body.size()), &status);
    }
    if (U_FAILURE(status)) cannot_convert(converter, u_errorName(status));
    units.resize(static_cast<std::size_t>(needed));
    return to_utf8(units, passes_c1_bytes(converter));
}

}  // namespace

std::string_view utf8_text(std::string_view body, std::string_view charset,
                           std::string& converted) {
    ConverterPtr converter = open_converter(charset);
    if (is_utf8_converter(converter.get()) && is_clean_utf8(body)) return without_bom(body);
    converted = convert(body, converter.get());
    return without_bom(converted);
}

std::string decode_to_utf8(std::string_view body, std::string_view charset) {
    std::string converted;
    return std::string(utf8_text(body, charset, converted));
}

}  // namespace kobelin
