/*
 * Runs claim_result_file, write_h and write on real files and compares the exact bytes left on
 * disk. The calls build on each other: a claim creates an empty file under a free name, write_h
 * gives it the header, and each write adds the rows of one page. New contents go through a
 * neighbouring file with ".part" added to the name, so the tests block or occupy that name to
 * provoke failures, and check that it is gone afterwards. Errors are expected as Failure.
 */
#include "extraction/result_file.h"
#include "extraction/csv.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

class ResultFile : public testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("kobelin-result-file-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string read(const fs::path& path) {
        // Binary mode keeps "\r\n" as it is on Windows too. A file that cannot be opened reads as
        // an empty string, so a check for empty contents would not prove that the file exists.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

const std::string bom_and_header(file_header);

// The fields not set here keep their defaults. Such a row is written as twelve columns: the name,
// the price, a "-", five empty ones, cate1 as the ninth and three more empty ones.
ItemRow row_named(const std::string& name) {
    ItemRow row;
    row.name = name;
    row.currentprice = "1";
    row.cate1 = "c";
    return row;
}

TEST_F(ResultFile, HeaderThenPagesAppendedWithOneByteOrderMark) {
    const fs::path file = folder_ / "r.csv";
    write_h(file);
    EXPECT_EQ(read(file), bom_and_header);
    write(file, {row_named("a"), row_named("b")});
    // A page without rows must add nothing, not even a blank line between b and c.
    write(file, {});
    write(file, {row_named("c")});
    EXPECT_EQ(read(file),
              bom_and_header + "a,1,-,,,,,,c,,,\r\nb,1,-,,,,,,c,,,\r\nc,1,-,,,,,,c,,,\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "no partial file is left behind";
}

TEST_F(ResultFile, WriteHEmptiesAnExistingFile) {
    const fs::path file = folder_ / "r.csv";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before write_h replaces it.
    std::ofstream(file) << "old contents\n";
    write_h(file);
    EXPECT_EQ(read(file), bom_and_header);
}

TEST_F(ResultFile, ClaimNeverReusesAnExistingName) {
    const fs::path first = claim_result_file(folder_, "Kobelin_k_t.csv");
    // Nothing is written between the claims, so the name is taken only because the first claim
    // created the file itself. The number goes before the extension, starting at 2.
    const fs::path second = claim_result_file(folder_, "Kobelin_k_t.csv");
    const fs::path third = claim_result_file(folder_, "Kobelin_k_t.csv");
    EXPECT_EQ(first, folder_ / "Kobelin_k_t.csv");
    EXPECT_EQ(second, folder_ / "Kobelin_k_t (2).csv");
    EXPECT_EQ(third, folder_ / "Kobelin_k_t (3).csv");
    EXPECT_TRUE(fs::exists(third));
}

// A folder where the partial file should go makes it impossible to create, as a full or
// read-only disk would; a folder in the file's own place makes the final rename fail.
TEST_F(ResultFile, FailedHeaderLeavesNothingOfTheRunBehind) {
    const fs::path claimed = claim_result_file(folder_, "Kobelin_k_t.csv");
    const fs::path in_the_way = folder_ / "Kobelin_k_t.csv.part";
    fs::create_directory(in_the_way);
    try {
        write_h(claimed);
        // Without this line a write_h that throws nothing would let the test go on as if the
        // failure had been reported.
        FAIL() << "write_h succeeded with its partial file's name taken";
    } catch (const Failure& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(in_the_way.string()), std::string::npos) << message;
        // The expected words come from the error code, since their wording differs between
        // platforms.
        EXPECT_NE(message.find(std::make_error_code(std::errc::is_a_directory).message()),
                  std::string::npos)
            << message;
    }
    EXPECT_FALSE(fs::exists(claimed)) << "the claimed, still empty file stays";
    EXPECT_TRUE(fs::is_directory(in_the_way)) << "what was in the way was not the run's own";

    const fs::path folder_in_place = folder_ / "taken.csv";
    // The child makes the folder non-empty. A plain remove can delete an empty folder, so this
    // also shows that cleaning up after the failed rename takes nothing from it.
    fs::create_directories(folder_in_place / "child");
    EXPECT_THROW(write_h(folder_in_place), Failure);
    EXPECT_FALSE(fs::exists(folder_ / "taken.csv.part")) << "the partial file stays";
    EXPECT_TRUE(fs::exists(folder_in_place / "child"));
}

// The counterpart of the claimed file above: a failed header removes the result file while it is
// still empty, but not one that already holds something.
TEST_F(ResultFile, FailedHeaderKeepsAFileWithContents) {
    const fs::path file = folder_ / "r.csv";
    std::ofstream(file, std::ios::binary) << "old contents\n";
    fs::create_directory(folder_ / "r.csv.part");
    EXPECT_THROW(write_h(file), Failure);
    EXPECT_EQ(read(file), "old contents\n");
}

// What may already have the partial file's name when a write begins: another run's leftover,
// or a link someone planted in a shared folder to have the run write into another file.
enum class Planted { leftover, symbolic_link, hard_link };

struct InTheWay {
    const char* name;
    Planted planted;
    bool target_exists;  // for a link: whether what it points to is there
};

void PrintTo(const InTheWay& planted, std::ostream* os) { *os << planted.name; }

// TestWithParam is itself a testing::Test, as ResultFile is, and deriving from both would give two
// such bases. WithParamInterface adds the parameter alone.
class ResultFileWithThePartialNameTaken : public ResultFile,
                                          public testing::WithParamInterface<InTheWay> {
  protected:
    // Puts the thing in the way at `file`'s partial name; false when such links cannot be made
    // here.
    bool plant(const fs::path& file) {
        // The += works on a copy and extends the file name, giving "r.csv.part"; a /= would name
        // an entry inside "r.csv".
        const fs::path partial = fs::path(file) += ".part";
        std::error_code error;
        switch (GetParam().planted) {
            case Planted::leftover:
                // The text stops in the middle of a row, so if a write appended to the leftover,
                // the fragment would show up in the result.
                std::ofstream(partial, std::ios::binary) << "a,1,-,,,,,,c,,,\r\nhalf a ro";
                break;
            case Planted::symbolic_link:
                fs::create_symlink(outside_, partial, error);
                break;
            case Planted::hard_link:
                fs::create_hard_link(outside_, partial, error);
                break;
        }
        // The leftover case never sets the error, so only the link cases can return false.
        return !error;
    }

    void SetUp() override {
        ResultFile::SetUp();
        fs::create_directory(folder_ / "elsewhere");
        // Set even when the file is not created, because a symbolic link may point to a missing
        // target. A hard link needs an existing one, so its case has target_exists true.
        outside_ = folder_ / "elsewhere" / "precious.txt";
        if (GetParam().target_exists) std::ofstream(outside_, std::ios::binary) << "not the run's";
    }

    fs::path outside_;
};

TEST_P(ResultFileWithThePartialNameTaken, IsReplacedAndNothingOutsideIsWritten) {
    const fs::path file = folder_ / "r.csv";
    if (!plant(file)) GTEST_SKIP() << "no such links here";
    write_h(file);
    EXPECT_EQ(read(file), bom_and_header);
    // The first plant has shown that links work here, so a failure now is an error and not a
    // reason to skip. Making a link also fails if write_h left the partial name taken.
    ASSERT_TRUE(plant(file));
    write(file, {row_named("a")});

    EXPECT_EQ(read(file), bom_and_header + "a,1,-,,,,,,c,,,\r\n");
    // Reading follows links, so the right contents alone would not reveal that the result file had
    // become one.
    EXPECT_FALSE(fs::is_symlink(file)) << "the link took the result file's place";
    // A planted hard link renamed into place would count 2: the result file and outside_.
    EXPECT_EQ(fs::hard_link_count(file), 1u) << "the result file shares its contents";
    if (GetParam().target_exists) {
        EXPECT_EQ(read(outside_), "not the run's");
    } else {
        EXPECT_FALSE(fs::exists(outside_)) << "the run created the file the link points to";
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no specified order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "r.csv"})) << "partial files pile up";
}

INSTANTIATE_TEST_SUITE_P(
    ResultFile, ResultFileWithThePartialNameTaken,
    testing::Values(InTheWay{"LeftByAKilledRun", Planted::leftover, false},
                    InTheWay{"LinkToAnOutsideFile", Planted::symbolic_link, true},
                    InTheWay{"LinkToAMissingFile", Planted::symbolic_link, false},
                    InTheWay{"HardLinkToAnOutsideFile", Planted::hard_link, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultFile, FailuresAreReportedWithTheFileName) {
    const fs::path missing_folder = folder_ / "no" / "such";
    try {
        claim_result_file(missing_folder, "x.csv");
        FAIL() << "claiming in a missing folder succeeded";
    } catch (const Failure& error) {
        const std::string message = error.what();
        // Windows words a missing folder in its own terms, in the system's language.
        const std::error_code missing =
            this_platform == Platform::windows
                ? std::error_code(3, std::system_category())  // ERROR_PATH_NOT_FOUND
                : std::make_error_code(std::errc::no_such_file_or_directory);
        // The message has to hold the full path, a colon and the system's text in that order, not
        // just the file name.
        EXPECT_NE(message.find((missing_folder / "x.csv").string() + ": " + error_text(missing)),
                  std::string::npos)
            << message;
    }
    EXPECT_THROW(write_h(missing_folder / "x.csv"), Failure);
    // The folder exists but the file was never claimed: write must fail rather than start a file
    // that has no header.
    EXPECT_THROW(write(folder_ / "removed.csv", {row_named("a")}), Failure);
}

}  // namespace
}  // namespace kobelin
