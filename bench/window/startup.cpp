// Start-up time of the program: from just before it is spawned to the moment X reports its
// main window mapped. Run under an X server (see measure).
//   kobelin_bench_startup PROGRAM [STARTS]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct FreeEvent {
    void operator()(xcb_generic_event_t* event) const { std::free(event); }
};

// SubstructureNotify on the root window reports the mapping of its direct children, whichever
// client made them, so this connection hears of the spawned program's windows.
void watch_top_level_maps(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    // Requests wait in a client-side buffer; this sends the selection before the first program is
    // spawned.
    xcb_flush(connection);
}

// Blocks until a top-level window is mapped, dropping other events. A null event means the
// connection failed and gives false.
bool wait_for_map(xcb_connection_t* connection) {
    while (const std::unique_ptr<xcb_generic_event_t, FreeEvent> event{
        xcb_wait_for_event(connection)}) {
        // The top bit only marks events that came through SendEvent, so it is masked off before
        // the comparison.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) return true;
    }
    return false;
}

double one_start(xcb_connection_t* connection, char* program) {
    char* arguments[] = {program, nullptr};
    pid_t child = 0;
    const Clock::time_point started = Clock::now();
    if (posix_spawn(&child, program, nullptr, nullptr, arguments, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    const bool mapped = wait_for_map(connection);
    // Read before the child is stopped, so that its shutdown is not measured.
    const Clock::time_point shown = Clock::now();
    kill(child, SIGTERM);
    // Reaps the child and keeps the next start from overlapping this one.
    waitpid(child, nullptr, 0);
    if (!mapped) {
        std::fprintf(stderr,
                     "kobelin_bench_startup: the display closed before %s showed a window\n",
                     program);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(shown - started).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kobelin_bench_startup PROGRAM [STARTS]\n");
        return 2;
    }
    const std::string_view count = argc > 2 ? argv[2] : "20";
    int starts = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), starts);
    // "20x" is refused because parsing stops before its end; an empty text or a number too large
    // for int gives an error.
    if (error != std::errc{} || end != count.data() + count.size() || starts < 1) {
        // With no start there would be no start-up time to report.
        std::fprintf(stderr,
                     "kobelin_bench_startup: STARTS must be a positive number, not '%.*s'\n",
                     static_cast<int>(count.size()), count.data());
        return 2;
    }
    // xcb_connect returns a non-null object even on failure, so the error check below is needed,
    // and that object must still be disconnected.
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "kobelin_bench_startup: cannot open the display\n");
        return 1;
    }
    watch_top_level_maps(connection.get());
    std::vector<double> times;
    for (int i = 0; i < starts; ++i) times.push_back(one_start(connection.get(), argv[1]));
    // Sorting puts the extremes at the ends. For 20 starts the median is index 10, the eleventh
    // smallest, with no averaging.
    std::sort(times.begin(), times.end());
    std::printf(
        "start-up to main window mapped, %d starts: median %.1f ms, min %.1f ms, max %.1f ms\n",
        starts, times[times.size() / 2], times.front(), times.back());
}
