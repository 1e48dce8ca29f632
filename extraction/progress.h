#pragma once

#include <cstdio>
#include <string_view>

namespace kobelin {

// Writes one line and flushes it at once. Lines from concurrent runs never interleave. A
// stream that cannot be written (closed, or no console) is not a failure of the run.
void print_line(std::FILE* stream, std::string_view line);

}  // namespace kobelin
