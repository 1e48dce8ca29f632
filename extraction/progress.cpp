/*
 * Appends the line feed first, then writes under one mutex shared by all streams, so concurrent
 * lines take turns.
 */
#include "extraction/progress.h"

#include "platform/standard_streams.h"

#include <mutex>
#include <string>

namespace kobelin {

void print_line(std::FILE* stream, std::string_view line) {
    static std::mutex one_line_at_a_time;
    std::string text(line);
    text += '\n';
    const std::lock_guard lock(one_line_at_a_time);
    write_to_stream(stream, text);
}

}  // namespace kobelin
