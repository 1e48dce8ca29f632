/*
 * Validates UTF-8 by decoding each sequence to its code point and testing the value, stopping at
 * the first fault; an empty text is valid.
 */
#include "utf8.h"

#include <cstdint>

namespace kobelin::fuzz {
namespace {

// The length of the sequence that `lead` starts, or 0 when no sequence starts with it.
int sequence_length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, so two-byte sequences need no overlong test
    // later.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const int length = sequence_length(bytes[i]);
        // The remaining length is checked before any continuation byte is read.
        if (length == 0 || text.size() - i < static_cast<std::size_t>(length)) return false;
        // The shift leaves the lead's payload bits, 0x0F for three bytes: E3 81 82 goes 0x3, 0xC1,
        // 0x3042.
        std::uint32_t point = length == 1 ? bytes[i] : bytes[i] & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if (!is_continuation(bytes[i + k])) return false;
            point = point << 6 | (bytes[i + k] & 0x3F);
        }
        const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        if (overlong || surrogate || point > 0x10FFFF) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace kobelin::fuzz
