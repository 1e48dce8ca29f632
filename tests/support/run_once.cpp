// kobelin_run_once: one real run in a process of its own, for tests that must kill a run or
// limit what its process may do. Test-only; not part of the program.
//
//   kobelin_run_once --origin URL --ca FILE --folder DIR [--keyword KW]
//                    [--file-size-limit BYTES] [--wait-ms N]
//
// Runs the search for KW (default "kw") against URL, trusting the PEM roots in FILE, and
// writes the result file into DIR. Each second of wait the run asks for takes N milliseconds
// (default 0). With a file-size limit (POSIX only), writes beyond BYTES fail (SIGXFSZ is
// ignored), as on a full disk. Progress lines go to stdout, the line that says why a run ended
// early to stderr.
// Exit status: 0 done, 1 failed, 2 stopped early, 64 bad arguments, 70 no libcurl.
#include "extraction/production.h"
#include "extraction/run.h"
#include "platform/standard_streams.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

namespace {

struct Options {
    std::string origin;
    std::string ca;
    std::string folder;
    std::string keyword = "kw";
    std::optional<long long> file_size_limit;
    long long wait_ms = 0;
};

std::optional<long long> number(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    if (argc % 2 != 1) return std::nullopt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--origin") {
            options.origin = value;
        } else if (name == "--ca") {
            options.ca = value;
        } else if (name == "--folder") {
            options.folder = value;
        } else if (name == "--keyword") {
            options.keyword = value;
        } else if (name == "--file-size-limit" && number(value)) {
            options.file_size_limit = number(value);
        } else if (name == "--wait-ms" && number(value)) {
            options.wait_ms = *number(value);
        } else {
            return std::nullopt;
        }
    }
    if (options.origin.empty() || options.ca.empty() || options.folder.empty()) return std::nullopt;
    return options;
}

#ifdef _WIN32
bool limit_file_size(long long) { return false; }  // Windows has no limit of this kind
#else
bool limit_file_size(long long bytes) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    kobelin::prepare_standard_streams();  // as the program does
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fputs(
            "usage: kobelin_run_once --origin URL --ca FILE --folder DIR [--keyword KW] "
            "[--file-size-limit BYTES] [--wait-ms N]\n",
            stderr);
        return 64;
    }
    if (options->file_size_limit && !limit_file_size(*options->file_size_limit)) {
        std::perror("setrlimit");
        return 64;
    }
    try {
        kobelin::initialise_libraries();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 70;
    }
    kobelin::RunEnvironment env = kobelin::production_environment();
    env.origin = options->origin;
    env.fetch.ca_bundle = options->ca;
    env.folder = options->folder;
    env.page_wait = [wait_ms = options->wait_ms](std::chrono::seconds wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms) * wait.count());
    };
    env.retry_pause = env.page_wait;
    int status = 2;
    kobelin::search(
        options->keyword,
        [&status](kobelin::Outcome outcome) { status = outcome == kobelin::Outcome::done ? 0 : 1; },
        env);
    return status;
}
