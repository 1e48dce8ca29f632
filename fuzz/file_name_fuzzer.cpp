// The result file's name from an arbitrary keyword and time. The first eight bytes are the
// time in clock ticks, which covers every time the clock type can hold; the rest is the keyword.
#include "check.h"
#include "utf8.h"

#include "extraction/file_name.h"

#include <cstdint>
#include <cstring>

namespace kobelin::fuzz {
namespace {

constexpr std::size_t max_name_bytes = 255;
constexpr std::string_view prefix = "Kobelin_";
constexpr std::string_view extension = ".csv";
// Each d stands for one digit and the other characters for themselves. Its 19 characters enter
// keyword_room as well: 255 - 8 - 1 - 19 - 4 - 7 = 216, less the partial suffix.
constexpr std::string_view time_shape = "dddd-dd-dd dd-dd-dd";
// What is left for the keyword after the prefix, "_", the time, the extension, the largest
// clash suffix " (9999)" and the partial suffix.
constexpr std::size_t keyword_room = max_name_bytes - prefix.size() - 1 - time_shape.size() -
                                     extension.size() - 7 - partial_suffix.size();

// NUL has to be settled by the first test: strchr counts the terminator as part of its string, so
// a zero byte would match there by accident. Windows adds control bytes and punctuation to what
// both platforms refuse.
bool unsafe(unsigned char c, Platform platform) {
    if (c == '/' || c == '\\' || c == '\0') return true;
    return platform == Platform::windows && (c < 0x20 || std::strchr(":*?\"<>|", c) != nullptr);
}

bool has_time_shape(std::string_view text) {
    if (text.size() != time_shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (time_shape[i] == 'd' ? !digit : text[i] != time_shape[i]) return false;
    }
    return true;
}

// The part must be a prefix of the keyword, byte for byte, with each unsafe byte turned into
// exactly one underscore: on Windows "a:b" gives "a_b". The length is compared first because the
// loop indexes the keyword up to the part's size.
void check_keyword_part(std::string_view part, std::string_view keyword, Platform platform) {
    require(part.size() <= keyword.size(), "the name holds more than the keyword");
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(keyword[i]);
        require(part[i] == (unsafe(c, platform) ? '_' : keyword[i]),
                "the keyword was changed beyond its unsafe characters");
    }
    if (keyword.size() <= keyword_room) {
        require(part.size() == keyword.size(), "a keyword that fits was shortened");
    } else if (is_valid_utf8(keyword)) {
        // A UTF-8 character has at most four bytes, so a cut on a character boundary leaves at
        // most three bytes of the room unused. A malformed keyword has no such boundaries and gets
        // no lower bound.
        require(part.size() + 3 >= keyword_room, "a long keyword was cut more than one character");
    }
}

void check_name(std::string_view keyword, std::chrono::system_clock::time_point time,
                Platform platform) {
    const std::string name = result_file_name(keyword, time, platform);
    require(name.size() <= max_name_bytes, "the name is longer than 255 bytes");
    require(numbered_name(name, 9999).size() + partial_suffix.size() <= max_name_bytes,
            "the numbered partial name is longer than 255 bytes");
    require(name.starts_with(prefix) && name.ends_with(extension), "prefix or extension missing");
    for (char c : name) {
        require(!unsafe(static_cast<unsigned char>(c), platform), "the name holds an unsafe byte");
    }
    // Bytes that are not replaced pass through as they are, so a malformed keyword may give a
    // malformed name.
    if (is_valid_utf8(keyword)) require(is_valid_utf8(name), "the name is not valid UTF-8");

    const std::size_t tail = 1 + time_shape.size() + extension.size();
    // This must hold before the views below are cut, since their unsigned subtractions would wrap.
    // An empty keyword part gives the minimum, 8 + 1 + 19 + 4 = 32 bytes.
    require(name.size() >= prefix.size() + tail, "the name is too short for its parts");
    // Measured from both ends rather than searched for, so an underscore or a date inside the
    // keyword cannot shift it.
    const std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - tail);
    const std::string_view time_text(name.data() + name.size() - extension.size() - 19, 19);
    require(name[prefix.size() + middle.size()] == '_', "no underscore before the time");
    require(has_time_shape(time_text), "the time is not YYYY-MM-DD HH-MM-SS");
    check_keyword_part(middle, keyword, platform);
}

}  // namespace
}  // namespace kobelin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kobelin;
    using namespace kobelin::fuzz;
    std::int64_t ticks = 0;
    // An input shorter than eight bytes sets part of ticks, the rest staying zero, and leaves the
    // keyword empty.
    const std::size_t time_bytes = size < sizeof ticks ? size : sizeof ticks;
    std::memcpy(&ticks, data, time_bytes);
    const std::string_view keyword(reinterpret_cast<const char*>(data + time_bytes),
                                   size - time_bytes);
    const std::chrono::system_clock::time_point time{std::chrono::system_clock::duration(ticks)};
    check_name(keyword, time, Platform::posix);
    check_name(keyword, time, Platform::windows);
    return 0;
}
