#pragma once

#include "extraction/result_file.h"
#include "extraction/run_outcome.h"
#include "platform/fetch.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kobelin {

// Every outside effect of a run, so that tests can drive the real run fast.
struct RunEnvironment {
    std::string origin;  // scheme and host of the site, no trailing slash
    FetchSettings fetch;
    std::function<void(std::chrono::seconds)> page_wait;    // before a next page, and after it
    std::function<void(std::chrono::seconds)> retry_pause;  // before a page is asked for again
    std::function<std::chrono::system_clock::time_point()> now;
    std::filesystem::path folder;                 // where the result file goes
    std::function<void(std::string_view)> print;  // one progress line
    // One line on the error stream: why a page is asked for again, or why the run ended early.
    std::function<void(std::string_view)> report_error;
    HoldWaits hold_waits = real_hold_waits();  // for a file another program holds
};

inline constexpr int page_limit = 3;

// "https://host/search/search?p=" + the keyword percent-encoded + "&n=100&mode=2".
std::string search_url(std::string_view origin, std::string_view keyword);

// One run, from keyword to result file, on the calling thread; never throws. Calls the receiver
// once, as its last act, with done or failed; a failed run first reports its cause. A failure
// before the page loop (stopped early) is reported and the receiver is not called. Each report
// is one line through env.report_error: what failed, on which page and URL, and why; so is each
// retry of a page, before its pause.
void search(const std::string& keyword, const OutcomeReceiver& receiver, const RunEnvironment& env);

// Starts the network's libraries (initialise_network), then libxml2; call once from the entry
// before any worker starts. Throws Failure when the network cannot start: then no run can work.
void initialise_libraries();

}  // namespace kobelin
