// The golden pair: a realistic result page (tests/data/result_page.html) served on loopback,
// and the exact file a run writes from it (tests/data/result_page.csv). Open both side by side
// to see what the tool does with every form of listing: each price form, a title that needs
// quoting, character references, a line break in a title, a fourth category, no rating.
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

TEST(GoldenPage, ARunWritesExactlyTheExpectedFile) {
    const fs::path data = KOBELIN_TEST_DATA;
    site::HttpsServer server(support::certificates().good);
    server.add_page("/search/search", support::read_file(data / "result_page.html"));
    const support::TempFolder folder;
    harness::RunRecord record;

    harness::run("万年筆", harness::recording_environment(server.origin(), folder.path(), record),
                 record);

    ASSERT_EQ(record.outcomes, std::vector<Outcome>{Outcome::done})
        << testing::PrintToString(record.errors);
    const std::map<std::string, std::string> files = harness::files_in(folder.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, harness::result_name("万年筆"));
    // Byte for byte: the byte order mark, CRLF line ends, quoting and every field.
    EXPECT_EQ(files.begin()->second, support::read_file(data / "result_page.csv"));
}

}  // namespace
}  // namespace kobelin
