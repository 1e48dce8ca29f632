/*
 * Flattens a message to one line, turning each run of line breaks between texts into a single
 * space.
 */
#include "extraction/file_system.h"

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
    // For blank text the search gives npos, and adding 1 wraps to 0, erasing everything.
    line.erase(line.find_last_not_of(" \t") + 1);
    return line;
}

}  // namespace kobelin
