// Whole runs whose result file goes to a network share: named by its \\server\share path,
// through a drive mapped to the share, and as the working folder the program was started in,
// which is what a run uses (Documents redirected to a file server, say).
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/file_bytes_windows.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_share_windows.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using harness::expected_file;
using harness::page_html;
using harness::result_name;
using support::certificates;

enum class Given { share_path, mapped_drive, working_folder };

struct ShareCase {
    const char* name;
    Given given;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class RunOnAShare : public testing::TestWithParam<ShareCase> {
  protected:
    static void SetUpTestSuite() { initialise_libraries(); }
};

TEST_P(RunOnAShare, WritesItsFileThere) {
    std::optional<support::ShareFolder> share = support::ShareFolder::make();
    if (!share) GTEST_SKIP() << "no share named (KOBELIN_TEST_SHARE, KOBELIN_TEST_SHARE_DRIVE)";
    site::HttpsServer server(certificates().good);
    server.add_page("/search/search", page_html("p1", 3));

    fs::path folder;  // empty: the working folder, as the program's own runs have it
    std::optional<support::WorkingFolder> working;
    switch (GetParam().given) {
        case Given::share_path:
            folder = share->on_share();
            break;
        case Given::mapped_drive:
            folder = share->on_drive();
            break;
        case Given::working_folder:
            working.emplace(share->on_share());
            break;
    }
    harness::RunRecord record;
    harness::run("kw", harness::recording_environment(server.origin(), folder, record), record);
    working.reset();

    EXPECT_EQ(record.errors, std::vector<std::string>{});
    EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
    const std::string name = result_name("kw");
    EXPECT_EQ(support::read_file_named(share->on_share() + L"\\" +
                                       std::wstring(name.begin(), name.end())),
              expected_file({{"p1", 3}}));
}

INSTANTIATE_TEST_SUITE_P(Shares, RunOnAShare,
                         testing::Values(ShareCase{"FolderNamedOnTheShare", Given::share_path},
                                         ShareCase{"FolderOnAMappedDrive", Given::mapped_drive},
                                         ShareCase{"WorkingFolderOnTheShare",
                                                   Given::working_folder}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kobelin
