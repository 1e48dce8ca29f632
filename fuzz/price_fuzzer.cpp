// Price texts from arbitrary bytes. The first byte picks the call: read_integer on the rest, or
// read_prices on the rest cut into span texts at each 0x1E byte.
#include "check.h"
#include "utf8.h"

#include "extraction/errors.h"
#include "extraction/price.h"

#include <cstdint>
#include <optional>

namespace kobelin::fuzz {
namespace {

// Takes "0", or an optional minus and digits that do not start with zero: "-120" passes, while
// "-0", "+3", "012" and an empty text fail.
bool is_canonical(std::string_view value) {
    if (value == "0") return true;
    if (value.starts_with('-')) value.remove_prefix(1);
    if (value.empty() || value[0] < '1' || value[0] > '9') return false;
    return value.find_first_not_of("0123456789") == std::string_view::npos;
}

// Turns a rejection into an absent value, so that "both refuse the text" can be compared with ==
// just like "both give the same number".
std::optional<std::string> try_read_integer(std::string_view text) {
    try {
        return read_integer(text);
    } catch (const ListingError&) {
        return std::nullopt;
    }
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        // Without the cast, a char that is signed would make bytes from 0x80 up negative, and the
        // test would never catch them.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
// Spelling it out keeps the result independent of the locale.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The reading of an all-ASCII text, worked out independently of ICU.
std::optional<std::string> ascii_reference(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        // At most one sign is taken. A second one, as in "+-5", or a space after the sign fails
        // the digit test below.
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Leading zeros go, and a number of nothing but zeros loses its sign too: " -007 " gives "-7",
    // and "-000" gives "0". The digits stay text, so their count has no limit here.
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos) return "0";
    return (negative ? "-" : "") + std::string(text.substr(first));
}

// The same text with full-width digits and ideographic spaces in place of ASCII ones.
std::string full_width(std::string_view text) {
    std::string wide;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            wide += "\xEF\xBC";
            // The full-width digits are U+FF10 to U+FF19, EF BC 90 to EF BC 99 in UTF-8, so '7'
            // becomes EF BC 97. Signs and other characters pass through unchanged.
            wide += static_cast<char>(0x90 + (c - '0'));
        } else if (c == ' ') {
            wide += "\xE3\x80\x80";
        } else {
            wide += c;
        }
    }
    return wide;
}

void check_integer(std::string_view text) {
    const std::optional<std::string> value = try_read_integer(text);
    if (value) {
        require(is_canonical(*value), "read_integer gave non-canonical decimal");
        require(is_valid_utf8(text), "read_integer accepted malformed UTF-8");
    }
    // The first two checks hold for any input; the comparisons below need the ASCII reference,
    // which has no answer for other scripts.
    if (!is_ascii(text)) return;
    // Two absent values compare equal, so this also demands that read_integer refuse exactly the
    // ASCII texts that the reference refuses.
    require(value == ascii_reference(text), "read_integer differs from the ASCII reading");
    require(try_read_integer(full_width(text)) == value,
            "full-width digits or spaces read differently from ASCII ones");
}

std::vector<std::string> split_spans(std::string_view text) {
    std::vector<std::string> spans;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\x1E', at);
        // At the last piece end is npos, and the oversized count is cut to what remains. The
        // result therefore has at least one span: an empty text gives one empty span, and a text
        // ending in 0x1E gives an empty last one.
        spans.emplace_back(text.substr(at, end - at));
        if (end == std::string_view::npos) return spans;
        at = end + 1;
    }
}

void check_prices(const std::vector<std::string>& spans) {
    ListingPrices prices;
    try {
        prices = read_prices(spans);
    } catch (const ListingError&) {
        // A refusal ends the check, since nothing here works out which span lists ought to be
        // refused.
        return;
    }
    bool any_current = false;
    bool any_fixed = false;
    for (const std::string& span : spans) {
        // A span that holds both words counts as a current price only, so it must not cause
        // fixedprice to be set by itself.
        const bool current = span.find("現在") != std::string::npos;
        any_current = any_current || current;
        any_fixed = any_fixed || (!current && span.find("即決") != std::string::npos);
    }
    require(prices.currentprice.has_value() == any_current,
            "currentprice is set without a current-price span, or not set with one");
    require(prices.fixedprice.has_value() == any_fixed,
            "fixedprice is set without a buy-it-now span, or not set with one");
    for (const Price& price : {prices.currentprice, prices.fixedprice}) {
        require(!price || is_canonical(*price), "read_prices gave non-canonical decimal");
    }
}

}  // namespace
}  // namespace kobelin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kobelin::fuzz;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // An even first byte tests one integer, an odd one a list of spans.
    if (data[0] % 2 == 0) {
        check_integer(text);
    } else {
        check_prices(split_spans(text));
    }
    return 0;
}
