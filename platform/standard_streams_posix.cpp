#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kobelin {

void prepare_standard_streams() {
    // A socket or file that a run opens would otherwise take the number of a closed standard
    // stream, and the progress lines would go into the connection or the result file.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest: fd
        if (null >= 0 && null != fd) ::close(null);
    }
    // libcurl, told not to touch signals, leaves SIGPIPE to the program; so does stdio. A
    // line written to a pipe whose reader has gone then fails instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void write_to_stream(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace kobelin
