#pragma once

#include <cstdio>
#include <string_view>

namespace kobelin {

// Writes one line and flushes it at once. Lines from concurrent runs never interleave. A
// stream that cannot be written (closed, or no console) is not a failure of the run.
void print_line(std::FILE* stream, std::string_view line);

// Readies the process for progress lines; call first in the entry. On POSIX systems a closed
// standard stream is reopened on the null device, and a write to a pipe or socket whose reader
// is gone fails instead of ending the process. On Windows the console shows UTF-8.
void prepare_standard_streams();

}  // namespace kobelin
