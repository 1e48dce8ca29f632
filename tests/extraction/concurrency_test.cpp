// Sixteen runs at once in one process, several of them with the same keyword in the same
// second: each keeps its own file with all its rows, and its own progress lines.
#include "extraction/progress.h"
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <thread>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using harness::expected_file;
using harness::page_html;
using harness::PageRows;
using harness::result_name;

constexpr int runs = 16;
// Runs 0 to 5 compete for one result name; the other ten each have a keyword, and so a name, of
// their own.
constexpr int same_keyword_runs = 6;

std::string keyword_of(int run) {
    return run < same_keyword_runs ? "same" : "kw" + std::to_string(run);
}

// The keyword is part of every row's prefix, so a row that strays into the file of another keyword
// changes that file's bytes.
std::vector<PageRows> rows_for(const std::string& keyword) {
    return {{keyword + "-p1", 100}, {keyword + "-p2", 100}, {keyword + "-p3", 37}};
}

// Every keyword gets pages of its own: "/k/<keyword>/<page>", the first one from the search.
void serve_every_keyword(site::HttpsServer& server) {
    // The handlers run after this function has returned, so they capture this lambda by copy. The
    // server reference inside it stays valid because the server itself holds the handlers.
    const auto page_of = [&server](const std::string& keyword, int page) {
        const std::vector<PageRows> rows = rows_for(keyword);
        // Pages 1 and 2 link to the next one; page 3 has no pager link, which ends the run there.
        const auto pager =
            page < 3
                ? support::pager_to(server.url("/k/" + keyword + "/" + std::to_string(page + 1)))
                : std::vector<site::PagerLink>{};
        return page_html(rows[page - 1].prefix, rows[page - 1].count, pager);
    };
    server.add_handler("/search/search", [page_of](const httplib::Request& request,
                                                   httplib::Response& response) {
        response.set_content(page_of(request.get_param_value("p"), 1), "application/octet-stream");
    });
    server.set_fallback([page_of](const httplib::Request& request, httplib::Response& response) {
        const std::string& path = request.path;  // "/k/<keyword>/<page>"
        const std::size_t slash = path.rfind('/');
        // For "/k/kw7/2" the last slash is at 6: substr(3, 3) gives "kw7" and the rest gives page
        // 2.
        response.set_content(page_of(path.substr(3, slash - 3), std::stoi(path.substr(slash + 1))),
                             "application/octet-stream");
    });
}

std::vector<std::string> lines_of(const std::string& keyword, const site::HttpsServer& server) {
    return {"Keyword: " + keyword,
            server.url("/search/search?p=" + keyword + "&n=100&mode=2"),
            "情報収集開始",
            "Page 1",
            "Page 2",
            "Page 3",
            "上限到達",
            "",
            "情報収集完了"};
}

// Counts lines without regard to order, since the runs interleave differently each time. Two lines
// mixed together would show up as a key that nobody expects. Text after the last newline is not
// counted.
std::map<std::string, int> line_counts(std::FILE* stream) {
    std::rewind(stream);
    std::string all;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        all.append(buffer, n);
    std::map<std::string, int> counts;
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
         start = end + 1) {
        ++counts[all.substr(start, end - start)];
    }
    return counts;
}

TEST(ConcurrentRuns, SixteenRunsKeepTheirOwnFilesAndLines) {
    initialise_libraries();
    site::HttpsServer server(support::certificates().good);
    serve_every_keyword(server);
    const support::TempFolder folder;
    std::unique_ptr<std::FILE, decltype(&std::fclose)> shared_output(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(shared_output);

    // Sized before any thread starts, because each thread keeps a reference to its own element and
    // growth would invalidate it. No two threads share an element, so the records need no lock.
    std::vector<harness::RunRecord> records(runs);
    std::latch all_ready(runs);
    std::vector<std::thread> threads;
    for (int run = 0; run < runs; ++run) {
        // The run number is captured by value, as the loop changes it while threads start;
        // everything else is captured by reference and outlives the joins below.
        threads.emplace_back([&, run] {
            harness::RunRecord& record = records[run];
            RunEnvironment env =
                harness::recording_environment(server.origin(), folder.path(), record);
            // Sixteen runs at once may each wait for one of the server's workers: time-outs long
            // enough that such a wait is not taken for a fault.
            env.fetch.connect_timeout = 60s;
            env.fetch.stall_timeout = 60s;
            env.fetch.total_timeout = 120s;
            // Each line goes both to the run's own record, which keeps its order, and to the one
            // stream that all sixteen runs write at the same time.
            env.print = [&record, &shared_output](std::string_view line) {
                record.lines.emplace_back(line);
                print_line(shared_output.get(), line);
            };
            env.page_wait = [&record](std::chrono::seconds wait) {
                record.waits.push_back(harness::page_wait(wait));
                std::this_thread::sleep_for(2ms);  // lets the runs interleave their writes
            };
            // No run starts until all sixteen are set up, so those with the same keyword claim
            // their file names close together.
            all_ready.arrive_and_wait();
            harness::run(keyword_of(run), env, record);
        });
    }
    // The records and the shared stream are read without locks from here on, which is only sound
    // once every writer has ended.
    for (std::thread& thread : threads) thread.join();

    std::map<std::string, std::string> expected_files;
    std::map<std::string, int> expected_lines;
    for (int run = 0; run < runs; ++run) {
        const std::string keyword = keyword_of(run);
        SCOPED_TRACE(keyword + " run " + std::to_string(run));
        EXPECT_EQ(records[run].outcomes, std::vector{Outcome::done});
        EXPECT_TRUE(records[run].errors.empty());
        EXPECT_EQ(records[run].lines, lines_of(keyword, server));
        // Each of the two later pages brings a pair of waits, so three pages give four.
        EXPECT_EQ(records[run].waits, (std::vector<std::string>{"page wait 1", "page wait 2",
                                                                "page wait 1", "page wait 2"}));
        std::string name = result_name(keyword);
        // The first name stays plain and the others get " (2)" to " (6)" before the four
        // characters of ".csv". Which run gets which number does not matter, because all six files
        // hold the same rows.
        if (run > 0 && run < same_keyword_runs) {
            name.insert(name.size() - 4, " (" + std::to_string(run + 1) + ")");
        }
        expected_files[name] = expected_file(rows_for(keyword));
        // Sums the lines over all runs: "Page 1" is expected 16 times, "Keyword: same" 6 times and
        // "Keyword: kw7" once.
        for (const std::string& line : lines_of(keyword, server)) ++expected_lines[line];
    }
    const std::map<std::string, std::string> files = harness::files_in(folder.path());
    // The loop below looks only for expected names; this count catches any additional file.
    EXPECT_EQ(files.size(), expected_files.size());
    for (const auto& [name, bytes] : expected_files) {
        const auto found = files.find(name);
        ASSERT_NE(found, files.end()) << name;
        // Compared inside EXPECT_TRUE so that a mismatch reports the size instead of printing both
        // files whole.
        EXPECT_TRUE(found->second == bytes) << name << ": " << found->second.size() << " bytes";
    }
    EXPECT_EQ(line_counts(shared_output.get()), expected_lines);
}

}  // namespace
}  // namespace kobelin
