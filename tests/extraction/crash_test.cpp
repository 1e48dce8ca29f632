// A run killed at any moment leaves a result file of whole rows: one byte order mark at the
// start, then records of twelve fields, each page either all there or not at all.
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/csv_reader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <thread>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using harness::expected_file;
using harness::page_html;

constexpr int kills = 80;

std::vector<std::string> run_once_arguments(const site::HttpsServer& server,
                                            const fs::path& folder) {
    return {"--origin", server.origin(), "--ca",      support::certificates().ca_file.string(),
            "--folder", folder.string(), "--wait-ms", "1"};
}

// What a killed run may leave: nothing yet, the name claimed, or the header and 0 to 3 pages.
const std::vector<std::string>& whole_states() {
    static const std::vector<std::string> states = {
        "",
        expected_file({}),
        expected_file({{"p1", 100}}),
        expected_file({{"p1", 100}, {"p2", 100}}),
        expected_file({{"p1", 100}, {"p2", 100}, {"p3", 100}}),
    };
    return states;
}

// Checks the folder a killed run left; gives the index of the state found, -1 for no file.
int check_what_was_left(const fs::path& folder) {
    int state = -1;
    for (const auto& [name, bytes] : harness::files_in(folder)) {
        if (name.ends_with(".part")) continue;  // a kill mid-write may leave one: never read
        EXPECT_EQ(state, -1) << "more than one result file";
        EXPECT_TRUE(name.starts_with("Kobelin_kw_") && name.ends_with(".csv")) << name;
        const std::optional<std::vector<std::vector<std::string>>> records =
            support::read_csv(bytes);
        EXPECT_TRUE(records) << "not well-formed CSV: " << bytes.size() << " bytes";
        if (records) {
            for (const std::vector<std::string>& record : *records) {
                EXPECT_EQ(record.size(), 12u) << record.front();
            }
        }
        if (!bytes.empty()) {
            EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
            EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 1), std::string::npos) << "a second BOM";
        }
        const auto& states = whole_states();
        const auto found = std::find(states.begin(), states.end(), bytes);
        EXPECT_NE(found, states.end()) << "a torn page: " << bytes.size() << " bytes";
        state = static_cast<int>(found - states.begin());
    }
    return state;
}

TEST(CrashConsistency, AKilledRunLeavesWholeRowsOnly) {
    site::HttpsServer server(support::certificates().good);
    // A type the server does not compress: compressing would take most of each run's time.
    const char* type = "application/octet-stream";
    server.add_page("/search/search", page_html("p1", 100, support::pager_to(server.url("/2"))),
                    type);
    server.add_page("/2", page_html("p2", 100, support::pager_to(server.url("/3"))), type);
    server.add_page("/3", page_html("p3", 100), type);

    // An unhurried run first: it must complete, and it tells how long a run takes here.
    const auto started = std::chrono::steady_clock::now();
    {
        const support::TempFolder folder;
        support::ChildProcess child(KOBELIN_RUN_ONCE, run_once_arguments(server, folder.path()));
        ASSERT_EQ(child.wait(), 0);
        ASSERT_EQ(check_what_was_left(folder.path()), 4);
    }
    const auto run_time = std::chrono::steady_clock::now() - started;

    std::mt19937 random(20231114);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(run_time).count());
    std::map<int, int> seen;  // state found -> how many kills left it
    for (int kill = 0; kill < kills && !HasFailure(); ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const support::TempFolder folder;
        support::ChildProcess child(KOBELIN_RUN_ONCE, run_once_arguments(server, folder.path()));
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        child.kill();
        const int status = child.wait();
        EXPECT_TRUE(status == support::killed_status || status == 0) << status;
        ++seen[check_what_was_left(folder.path())];
    }
    std::cout << "run time "
              << std::chrono::duration_cast<std::chrono::milliseconds>(run_time).count()
              << " ms; states left by " << kills << " kills (-1: no file, 0: empty, 1: header, "
              << "2-4: pages):";
    for (const auto& [state, count] : seen) std::cout << " " << state << "×" << count;
    std::cout << "\n";
    // Kills spread over a whole run: they must have caught it in more than one state.
    EXPECT_GE(seen.size(), 2u);
}

}  // namespace
}  // namespace kobelin
