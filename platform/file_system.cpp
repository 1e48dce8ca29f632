/*
 * Flattens a message to one line and reads a stream to its end, with the standard library alone.
 */
#include "platform/file_system.h"

namespace kobelin {

std::string one_line(std::string_view message) {
    constexpr std::string_view line_breaks = "\r\n";
    std::string line;
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t end = std::min(message.find_first_of(line_breaks, at), message.size());
        line.append(message.substr(at, end - at));
        at = message.find_first_not_of(line_breaks, end);
        if (at == std::string_view::npos) break;
        line += ' ';
    }
    // When only blanks remain, find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
    // is erased.
    line.erase(line.find_last_not_of(" \t") + 1);
    return line;
}

std::error_code read_rest(std::FILE* file, std::string& bytes) {
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    // fread returns 0 at the end and on failure alike; ferror tells them apart.
    return std::ferror(file) ? c_library_error() : std::error_code{};
}

}  // namespace kobelin
