#include "extraction/progress.h"

#include <mutex>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace kobelin {

void print_line(std::FILE* stream, std::string_view line) {
    static std::mutex one_line_at_a_time;
    std::string text(line);
    text += '\n';
    const std::lock_guard lock(one_line_at_a_time);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

#ifdef _WIN32
void prepare_standard_streams() {
    // Progress lines are UTF-8; a console shows them as such only in its UTF-8 code page.
    SetConsoleOutputCP(CP_UTF8);
}
#else
void prepare_standard_streams() {
    // A socket or file that a run opens would otherwise take the number of a closed standard
    // stream, and the progress lines would go into the connection or the result file.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest: fd
        if (null >= 0 && null != fd) ::close(null);
    }
    // libcurl, told not to touch signals, leaves SIGPIPE to the program; so does stdio.
    std::signal(SIGPIPE, SIG_IGN);
}
#endif

}  // namespace kobelin
