/*
 * Converts test text from UTF-8 to another charset in two steps through ICU, with UTF-16 in
 * between. Input that is not UTF-8, an unknown charset and a character the charset lacks each end
 * in an exception, so no altered text is returned.
 */
#include "tests/support/encodings.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>

namespace kobelin::support {
namespace {

// Lets unique_ptr close the converter on every way out, the exceptions included.
struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::u16string utf16_of(std::string_view utf8) {
    // One unit per byte is enough, since UTF-16 never needs more units than UTF-8 has bytes: three
    // bytes become one unit, four become two.
    std::u16string text(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()), &length,
                  utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    // Pure ASCII fills the buffer exactly and leaves no room for a terminator, which ICU reports
    // as a warning; U_FAILURE lets that pass.
    if (U_FAILURE(status)) throw std::runtime_error("not UTF-8 text");
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

// ICU, as the reader decodes with it: a page encoded here reads back as the same text.
std::string encode_as(std::string_view utf8, const char* charset) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(charset, &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU cannot encode ") + charset);
    // A character the charset lacks stops the conversion instead of becoming a substitute.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    const std::u16string text = utf16_of(utf8);
    std::string out(text.size() * 4 + 16, '\0');
    const int32_t length = ucnv_fromUChars(
        converter.get(), out.data(), static_cast<int32_t>(out.size()),
        reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    // ICU calls do nothing once the status holds a failure, so this check also covers setting the
    // callback. A buffer that is too small would end here as well, with the same message.
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("text not representable in ") + charset);
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace kobelin::support
