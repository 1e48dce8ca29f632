/*
 * Runs a search with a fixed clock and with waits and output that are recorded, and builds the
 * pages it is served and the bytes its file must hold. recording_environment fills a
 * RunEnvironment whose callbacks append to one RunRecord; run passes that environment to search
 * and adds the outcome to the same record. The result file is really written, so files_in reads it
 * back from the folder for comparison with expected_file.
 */
#include "tests/extraction/run_harness.h"

#include "extraction/csv.h"

#include "tests/support/short_timeouts.h"
#include "tests/support/temp_folder.h"

namespace kobelin::harness {

namespace fs = std::filesystem;

const std::string bom_and_header(file_header);

const std::chrono::system_clock::time_point fixed_time =
    std::chrono::system_clock::from_time_t(1700000000);

std::string result_name(const std::string& safe_keyword) {
    return "Kobelin_" + safe_keyword + "_2023-11-14 22-13-20.csv";
}

std::string page_wait(std::chrono::seconds wait) {
    return "page wait " + std::to_string(wait.count());
}

std::string retry_pause(std::chrono::seconds wait) {
    return "retry pause " + std::to_string(wait.count());
}

RunEnvironment recording_environment(const std::string& origin, const fs::path& folder,
                                     RunRecord& record) {
    RunEnvironment env;
    env.origin = origin;
    env.fetch = support::short_timeouts();
    // The callbacks hold a reference to `record`, so it must outlive the returned environment and
    // its copies.
    env.page_wait = [&record](std::chrono::seconds wait) {
        record.waits.push_back(page_wait(wait));
    };
    env.retry_pause = [&record](std::chrono::seconds wait) {
        record.waits.push_back(retry_pause(wait));
    };
    env.now = [] { return fixed_time; };
    env.folder = folder;
    // The view is copied into a string, since its text need not outlive the call.
    env.print = [&record](std::string_view line) { record.lines.emplace_back(line); };
    env.report_error = [&record](std::string_view line) { record.errors.emplace_back(line); };
    return env;
}

std::string retry_line(int page, const std::string& url, const std::string& cause, int pause,
                       int attempt) {
    return std::to_string(page) + " ページ目 (" + url + "): " + cause + "。" +
           std::to_string(pause) + " 秒後にもう一度取得します (" + std::to_string(attempt) +
           "/3 回目)";
}

void run(const std::string& keyword, const RunEnvironment& env, RunRecord& record) {
    search(
        keyword, [&record](Outcome outcome) { record.outcomes.push_back(outcome); }, env);
}

std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = support::read_file(entry.path());
    }
    return files;
}

std::string expected_file(const std::vector<PageRows>& pages) {
    std::string bytes = bom_and_header;
    for (const PageRows& page : pages) {
        // Rows count from 1 within a page: {"p1", 2} adds rows 1 and 2 of p1, each ended by CRLF,
        // and a count of 0 adds none.
        for (int i = 1; i <= page.count; ++i)
            bytes += support::numbered_row(page.prefix, i) + "\r\n";
    }
    return bytes;
}

std::string page_html(const std::string& prefix, int count,
                      const std::vector<site::PagerLink>& pager) {
    return site::result_page_html(support::numbered_listings(prefix, count), pager);
}

}  // namespace kobelin::harness
