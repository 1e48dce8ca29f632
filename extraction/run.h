#pragma once

#include "extraction/fetch.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kobelin {

enum class Outcome { done, failed };
using OutcomeReceiver = std::function<void(Outcome)>;

// Every outside effect of a run, so that tests can drive the real run fast.
struct RunEnvironment {
    std::string origin;  // scheme and host of the site, no trailing slash
    FetchSettings fetch;
    std::function<void(std::chrono::seconds)> sleep;
    std::function<std::chrono::system_clock::time_point()> now;
    std::filesystem::path folder;                        // where the result file goes
    std::function<void(std::string_view)> print;         // one progress line
    std::function<void(std::string_view)> report_error;  // the stopped-early description
};

inline constexpr int page_limit = 3;

// The fixed values of the finished program: the built-in origin and trust store, real waits,
// the local clock, the working directory, standard output and error.
RunEnvironment production_environment();

// "https://host/search/search?p=" + the keyword percent-encoded + "&n=100&mode=2".
std::string search_url(std::string_view origin, std::string_view keyword);

// One run, from keyword to result file, on the calling thread. Calls the receiver once, as its
// last act, with done or failed. A failure before the page loop (stopped early) is thrown and
// the receiver is not called.
void search(const std::string& keyword, const OutcomeReceiver& receiver, const RunEnvironment& env);

// The top-level function of a run's worker thread: runs search and writes a stopped-early
// failure's description to the error stream. Never throws.
void run_worker(const std::string& keyword, const OutcomeReceiver& receiver,
                const RunEnvironment& env);

// The production run, as a worker thread executes it: run_worker with the fixed values.
void search(const std::string& keyword, const OutcomeReceiver& receiver);

// Initialises libcurl and libxml2; call once from the entry before any worker starts.
void initialise_libraries();

}  // namespace kobelin
