/*
 * Builds markup by appending to a caller's string, and draws repeatable pseudo-random numbers to
 * fill it with. An element is its start tag, escaped text and end tag in turn. The digit helpers
 * return new strings instead.
 */
#include "site/markup.h"

namespace kobelin::site {

std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The remainder of one draw by the span is added to low: for 1 to 100, a draw of 250 gives 1 + 50
// = 51. high must not be below low; one below gives a span of 0 and a division by zero.
int Rng::between(int low, int high) {
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<int>(next() % span);
}

// Single quotes pass through, so the result fits double-quoted attributes, as open() writes them.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void open(std::string& out, std::string_view tag, Attributes attributes) {
    out += '<';
    out += tag;
    for (const auto& [name, value] : attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        out += escaped(value);
        out += '"';
    }
    out += '>';
}

void close(std::string& out, std::string_view tag) {
    out += "</";
    out += tag;
    out += '>';
}

void element(std::string& out, std::string_view tag, Attributes attributes, std::string_view text) {
    open(out, tag, attributes);
    out += escaped(text);
    close(out, tag);
}

std::string grouped(int value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 1980, i = 1 leaves 3 digits, so a comma goes before the 9: 1,980.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string full_width(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out += "\xEF\xBC";
            // U+FF10 is EF BC 90 in UTF-8, so 7 becomes EF BC 97.
            out += static_cast<char>(0x90 + (c - '0'));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kobelin::site
