#include "extraction/standard_streams.h"

#include <csignal>

namespace kobelin {

void prepare_standard_streams() {
    // A progress line written to a pipe whose reader has gone must not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
}

void write_to_stream(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace kobelin
