/*
 * Turns the texts of a listing's price spans into canonical decimal strings. read_prices picks the
 * field by the marker word in each text, lets price_remainder strip the marker, yen sign, commas
 * and line feeds, and passes the rest to read_integer. That function works on code points rather
 * than bytes, and throws ListingError for what is not a number. No state is kept between calls.
 */
#include "extraction/price.h"

#include "extraction/errors.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kobelin {
namespace {

// Malformed bytes come out negative, which is neither white space nor a digit.
std::vector<UChar32> code_points(std::string_view text) {
    std::vector<UChar32> points;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        points.push_back(c);
    }
    return points;
}

bool is_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }
bool is_digit(UChar32 c) { return c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

[[noreturn]] void not_an_integer(std::string_view text) {
    throw ListingError("価格を数値として読めません: \"" + std::string(text) + "\"");
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // Searching resumes behind the inserted text, so a replacement is never scanned again. `from`
    // must not be empty: it would match everywhere and the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string price_remainder(std::string text, std::string_view marker) {
    replace_all(text, "\n", "");
    replace_all(text, marker, "");
    replace_all(text, "円", "");
    replace_all(text, ",", "");
    return text;
}

}  // namespace

std::string read_integer(std::string_view text) {
    const std::vector<UChar32> points = code_points(text);
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && is_space(points[first])) ++first;
    while (last > first && is_space(points[last - 1])) --last;

    bool negative = false;
    if (first < last && (points[first] == '+' || points[first] == '-')) {
        negative = points[first] == '-';
        ++first;
    }
    // Blank text and a lone sign both end up here.
    if (first == last) not_an_integer(text);

    std::string digits;
    for (std::size_t i = first; i < last; ++i) {
        if (!is_digit(points[i])) not_an_integer(text);
        // Digits of other scripts become ASCII: full-width "１２" gives "12".
        const int32_t digit = u_charDigitValue(points[i]);
        // Leading zeros are dropped, so "007" gives "7"; "0" and "-0" leave nothing and give "0"
        // below.
        if (digits.empty() && digit == 0) continue;
        digits += static_cast<char>('0' + digit);
    }
    if (digits.empty()) return "0";
    return negative ? "-" + digits : digits;
}

ListingPrices read_prices(const std::vector<std::string>& span_texts) {
    ListingPrices prices;
    for (const std::string& text : span_texts) {
        // A text with both markers counts as the current price; a later span of the same kind
        // overwrites an earlier one.
        if (text.find("現在") != std::string::npos) {
            prices.currentprice = read_integer(price_remainder(text, "現在"));
        } else if (text.find("即決") != std::string::npos) {
            std::string remainder = price_remainder(text, "即決");
            // A dash standing for no price reads as zero: "即決 -円" becomes " 0", then "0".
            std::replace(remainder.begin(), remainder.end(), '-', '0');
            prices.fixedprice = read_integer(remainder);
        }
    }
    return prices;
}

}  // namespace kobelin
