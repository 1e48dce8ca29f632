/*
 * Builds result file names from a keyword and a time. The keyword is first made safe, then cut to
 * the bytes left over by the fixed parts, and numbered_name can later insert a clash number before
 * the extension.
 */
#include "extraction/file_name.h"

#include <ctime>
#include <string_view>

namespace kobelin {
namespace {

constexpr std::size_t max_name_bytes = 255;
constexpr std::string_view largest_suffix = " (9999)";
constexpr std::string_view prefix = "Kobelin_";
constexpr std::string_view extension = ".csv";
constexpr std::size_t time_bytes = 19;  // "YYYY-MM-DD HH-MM-SS"

// Works byte by byte, which leaves multi-byte UTF-8 characters whole because their bytes are all
// 0x80 or above. The unsigned type keeps those bytes from comparing as negative, below 0x20.
bool forbidden(unsigned char c, Platform platform) {
    if (c == '/' || c == '\\' || c == '\0') return true;
    if (platform == Platform::posix) return false;
    return c < 0x20 ||
           std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte dropped; while it is a continuation byte, the cut moves back.
    // With two three-byte characters and a limit of 4, the cut falls to 3.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string local_time_text(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    return std::string(text, length);
}

}  // namespace

std::string file_safe(std::string_view keyword, Platform platform) {
    std::string safe(keyword);
    for (char& c : safe) {
        if (forbidden(static_cast<unsigned char>(c), platform)) c = '_';
    }
    return safe;
}

std::string result_file_name(std::string_view keyword, std::chrono::system_clock::time_point time,
                             Platform platform) {
    // 255 - 7 - 5 - 8 - 1 - 19 - 4 leaves 211 bytes for the keyword.
    constexpr std::size_t keyword_room = max_name_bytes - largest_suffix.size() -
                                         partial_suffix.size() - prefix.size() - 1 - time_bytes -
                                         extension.size();
    const std::string safe = file_safe(keyword, platform);
    std::string name(prefix);
    name += cut_at_character(safe, keyword_room);
    name += '_';
    name += local_time_text(time);
    name += extension;
    return name;
}

std::string numbered_name(const std::string& name, int n) {
    if (n <= 1) return name;
    // The name must end in the extension: "Kobelin_x.csv" with n = 2 gives "Kobelin_x (2).csv".
    const std::size_t stem = name.size() - extension.size();
    return name.substr(0, stem) + " (" + std::to_string(n) + ")" + name.substr(stem);
}

}  // namespace kobelin
