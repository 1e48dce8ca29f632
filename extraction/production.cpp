// The fixed values of the finished program. Compiled once per program variant, so that the
// origin and trust store are build settings rather than run-time configuration.
#include "extraction/production.h"

#include "extraction/progress.h"

#include <thread>

namespace kobelin {

RunEnvironment production_environment() {
    RunEnvironment env;
    env.origin = KOBELIN_SITE_ORIGIN;
    env.fetch.ca_bundle = KOBELIN_CA_BUNDLE;
    env.page_wait = [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); };
    env.retry_pause = env.page_wait;
    env.now = [] { return std::chrono::system_clock::now(); };
    env.folder = std::filesystem::path();  // the working directory
    env.print = [](std::string_view line) { print_line(stdout, line); };
    env.report_error = [](std::string_view line) { print_line(stderr, line); };
    return env;
}

void search(const std::string& keyword, const OutcomeReceiver& receiver) {
    search(keyword, receiver, production_environment());
}

}  // namespace kobelin
