#pragma once

// What the tests of whole runs share: recorded runs against the loopback server and the files
// a run leaves.
#include "extraction/production.h"
#include "extraction/run.h"
#include "site/result_page.h"
#include "tests/support/listings.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kobelin::harness {

extern const std::string bom_and_header;  // file_header, to build expected files with
extern const std::chrono::system_clock::time_point fixed_time;  // 2023-11-14 22:13:20 UTC
std::string result_name(const std::string& safe_keyword);       // at fixed_time, TZ=UTC

struct RunRecord {
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    std::vector<std::string> waits;  // "page wait 1", "retry pause 2": each seam's, in order
    std::vector<Outcome> outcomes;
};

// Records every effect of a run instead of carrying it out; the waits take no time.
std::string page_wait(std::chrono::seconds wait);
std::string retry_pause(std::chrono::seconds wait);
RunEnvironment recording_environment(const std::string& origin, const std::filesystem::path& folder,
                                     RunRecord& record);

// The line a run reports before it asks for `page` again: the cause in the program's words,
// the pause before attempt number `attempt`.
std::string retry_line(int page, const std::string& url, const std::string& cause, int pause,
                       int attempt);

// search with a receiver that records the outcome.
void run(const std::string& keyword, const RunEnvironment& env, RunRecord& record);

std::map<std::string, std::string> files_in(const std::filesystem::path& folder);

struct PageRows {
    std::string prefix;
    int count;
};

// The header, then the rows of numbered listings, page after page.
std::string expected_file(const std::vector<PageRows>& pages);

std::string page_html(const std::string& prefix, int count,
                      const std::vector<site::PagerLink>& pager = {});

}  // namespace kobelin::harness
