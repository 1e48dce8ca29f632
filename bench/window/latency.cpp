// Responsiveness of the GUI thread while many runs go on at once: a 5 ms timer on the GUI
// thread records how late each tick fires while 20 runs fetch, read and write three large
// pages each from the stand-in site.
//   kobelin_bench_latency [--no-waits]
// --no-waits drops the runs' 1 s and 2 s pauses, so that all the work lands together.
#include "bench/page_generator.h"
#include "extraction/run.h"
#include "window/shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int runs = 20;
constexpr int tick_ms = 5;

// Chains the pages: the first two link to their successor and the third has no next link, which
// ends a run there. Seeds 1 to 3 give each page different listings, and the count stays at
// PageSpec's default of 100.
void write_pages(const fs::path& folder, const std::string& origin) {
    const char* names[] = {"page1.html", "page2.html", "page3.html"};
    for (int i = 0; i < 3; ++i) {
        kobelin::bench::PageSpec shape;
        if (i < 2) shape.next = origin + "/" + names[i + 1];
        shape.seed = static_cast<std::uint64_t>(i + 1);
        std::ofstream(folder / names[i], std::ios::binary) << kobelin::bench::result_page(shape);
    }
}

// Starts the sample site on loopback; it runs until the benchmark ends.
pid_t start_site(const fs::path& folder, const fs::path& ca) {
    const std::string port = std::to_string(KOBELIN_BENCH_PORT);
    // The site keeps its CA as ca.pem in its state folder.
    const std::string pages = folder.string(), state = ca.parent_path().string();
    // Holds pointers into the strings above, which must therefore live until the spawn call has
    // returned. The list has to end with a null pointer.
    const char* arguments[] = {KOBELIN_SAMPLE_SITE, "--port",  port.c_str(),  "--state",
                               state.c_str(),       "--pages", pages.c_str(), nullptr};
    pid_t site = 0;
    if (posix_spawn(&site, KOBELIN_SAMPLE_SITE, nullptr, nullptr, const_cast<char**>(arguments),
                    environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    // Polls for up to 100 * 50 ms = 5 s and then goes on whether or not the file is there.
    for (int i = 0; i < 100 && !fs::exists(ca); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The file's appearance does not prove that the site already accepts connections, so it gets a
    // little more time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return site;
}

kobelin::RunEnvironment bench_environment(const std::string& origin, const fs::path& ca,
                                          const fs::path& folder, bool waits) {
    kobelin::RunEnvironment env;
    env.origin = origin;
    env.fetch.ca_bundle = ca.string();
    env.page_wait = [waits](std::chrono::seconds wait) {
        if (waits) std::this_thread::sleep_for(wait);
    };
    env.retry_pause = env.page_wait;
    env.now = [] { return std::chrono::system_clock::now(); };
    env.folder = folder;
    env.print = [](std::string_view) {};
    env.report_error = [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    };
    return env;
}

// Runs ended so far, by the boxes they opened ("done_box" or "error_box").
int open_boxes(const char* name = nullptr) {
    // Counts only boxes that are visible now, so the total stands for ended runs only as long as
    // nothing closes a box during the measurement. Without a name, boxes of either outcome count.
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible() &&
            (!name || widget->objectName() == QLatin1String(name))) {
            ++count;
        }
    }
    return count;
}

// Sorts its own copy and takes the value at the truncated rank, without interpolation: for 1000
// values, 0.99 gives 989.01 and so index 989, and 1.0 gives the maximum at index 999. The list
// must not be empty.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const bool waits = !(argc > 1 && std::string(argv[1]) == "--no-waits");
    kobelin::initialise_libraries();
    // A write to a connection the other side has closed then fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
    // The process id keeps the folders of two simultaneous benches apart.
    const fs::path folder =
        fs::temp_directory_path() / ("kobelin-latency-" + std::to_string(getpid()));
    fs::create_directories(folder / "pages");
    fs::create_directories(folder / "results");
    const std::string origin = "https://127.0.0.1:" + std::to_string(KOBELIN_BENCH_PORT);
    write_pages(folder / "pages", origin);
    const pid_t site = start_site(folder / "pages", folder / "ca.pem");

    QApplication app(argc, argv);
    // The shell's callback holds this by reference, so it must outlive every run that may still be
    // started.
    const kobelin::RunEnvironment env =
        bench_environment(origin, folder / "ca.pem", folder / "results", waits);
    kobelin::WindowShell shell(
        [&env](const std::string& keyword, const kobelin::OutcomeReceiver& receiver) {
            kobelin::search(keyword, receiver, env);
        });
    shell.show();

    std::vector<double> lateness_ms;
    // Stays at -1 until a tick sees all the boxes open, which tells a timeout apart from runs that
    // ended with an error.
    int done_boxes = -1;
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Lateness is the gap since the previous tick beyond 5 ms, not the distance from a fixed
        // schedule. Ticks at 5 ms and 17 ms give 12 - 5 = 7 ms for the second, and the delay is
        // not charged again to the third. Early ticks count as 0.
        lateness_ms.push_back(std::max(0.0, double(now - last) / 1e6 - tick_ms));
        last = now;
        if (open_boxes() == runs) {
            done_boxes = open_boxes("done_box");
            app.quit();
        }
    });
    QTimer::singleShot(100, [&] {
        auto* button = shell.root().findChild<QPushButton*>("button");
        // All the clicks happen in one turn of the event loop, before the clock starts, so the
        // time spent inside the click handlers is not part of the first tick.
        for (int i = 0; i < runs; ++i) button->click();
        clock.start();
        tick.start(tick_ms);
    });
    // Upper limit for the whole measurement; quitting this way leaves done_boxes at -1.
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    app.exec();

    const int ended = open_boxes();
    kill(site, SIGTERM);
    // Reaps the site before its pages and state are deleted, so it cannot write into a folder that
    // is being removed.
    waitpid(site, nullptr, 0);
    fs::remove_all(folder);
    // Past this check there is at least one tick, since done_boxes is set only after a lateness
    // has been stored; percentile relies on that.
    if (done_boxes != runs) {
        // A figure over runs that never finished, or over no ticks at all, would measure nothing.
        if (done_boxes < 0) {
            std::fprintf(stderr,
                         "kobelin_bench_latency: only %d of %d runs ended within 120 s "
                         "(%zu ticks); no figure taken\n",
                         ended, runs, lateness_ms.size());
        } else {
            std::fprintf(stderr,
                         "kobelin_bench_latency: %d of %d runs failed (see the lines above); "
                         "no figure taken\n",
                         runs - done_boxes, runs);
        }
        std::quick_exit(1);
    }
    std::printf(
        "%d runs at once%s, %zu ticks of %d ms over %.1f s: lateness p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms\n",
        runs, waits ? "" : " (no waits)", lateness_ms.size(), tick_ms,
        double(clock.elapsed()) / 1000.0, percentile(lateness_ms, 0.5),
        percentile(lateness_ms, 0.99), percentile(lateness_ms, 1.0));
    // quick_exit does not promise to flush stdio buffers, so a result sent to a pipe or file could
    // be lost without this.
    std::fflush(stdout);
    // Ends without running the destructors of the shell, the application or statics, which worker
    // threads might still be using.
    std::quick_exit(0);
}
