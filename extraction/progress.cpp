#include "extraction/progress.h"

#include <mutex>
#include <string>

namespace kobelin {

void print_line(std::FILE* stream, std::string_view line) {
    static std::mutex one_line_at_a_time;
    std::string text(line);
    text += '\n';
    const std::lock_guard lock(one_line_at_a_time);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace kobelin
