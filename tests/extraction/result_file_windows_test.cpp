// What only the Windows file calls decide: names through the wide calls, a file that another
// program holds open, and paths past the old 260-character limit.
#include "extraction/csv.h"
#include "extraction/item_row.h"
#include "extraction/result_file.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "tests/support/file_bytes_windows.h"
#include "tests/support/file_holder_windows.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The \\?\ form of an absolute path, which the test's own calls need past 260 characters.
fs::path long_name(const fs::path& absolute) {
    return L"\\\\?\\" + fs::path(absolute).make_preferred().native();
}

std::string read_long(const fs::path& absolute) {
    return support::read_file_named(long_name(absolute).native());
}

bool exists_long(const fs::path& absolute) {
    return GetFileAttributesW(long_name(absolute).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring only_entry(const fs::path& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder / L"*.csv").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return L"";
    FindClose(search);
    return found.cFileName;
}

ItemRow row_named(const std::string& name) {
    ItemRow row;
    row.name = name;
    row.currentprice = "1";
    return row;
}

TEST(ResultFileOnWindows, JapaneseNameReachesTheFolderAsTyped) {
    const support::TempFolder folder;
    write_h(claim_result_file(folder.path(), "Kobelin_テスト_2026-12-18 21-00-00.csv"));
    EXPECT_EQ(only_entry(folder.path()), L"Kobelin_\u30c6\u30b9\u30c8_2026-12-18 21-00-00.csv");
}

// What the system says of replacing a file that another program holds: access is denied, or
// (for some holders) a sharing violation.
const std::error_code access_denied(ERROR_ACCESS_DENIED, std::system_category());
const std::error_code sharing_violation(ERROR_SHARING_VIOLATION, std::system_category());

// A spreadsheet keeps the file open, letting others read it but not replace it: the write waits
// its while for it and then fails with the cause.
TEST(ResultFileOnWindows, FileHeldOpenFailsTheWriteAndKeepsWhatItHeld) {
    const support::TempFolder folder;
    const fs::path file = claim_result_file(folder.path(), "held.csv");
    write_h(file);
    write(file, {row_named("a")});
    const std::string before = read(file);

    const support::FileHolder holder(file, FILE_SHARE_READ);
    ASSERT_TRUE(holder.holds());
    std::vector<std::chrono::milliseconds> slept;
    const HoldWaits waits{{10ms, 20ms, 40ms},
                          [&](std::chrono::milliseconds pause) { slept.push_back(pause); }};
    try {
        write(file, {row_named("b")}, waits);
        FAIL() << "a file held open without sharing was replaced";
    } catch (const Failure& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.ends_with("held.csv: " + error_text(access_denied)) ||
                    message.ends_with("held.csv: " + error_text(sharing_violation)))
            << message;
    }
    EXPECT_EQ(slept, waits.pauses);
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "the partial file is removed";
}

struct ReadOnlyCase {
    const char* name;
    bool on_the_partial_file;  // a leftover one, else the result file itself
    const char* failure;
};

// A file marked read-only does not become writable by waiting, as a held one does: the write
// fails at once and says so, and nothing is replaced (Windows refuses that rename; Wine does
// not).
TEST(ResultFileOnWindows, ReadOnlyFileFailsTheWriteAtOnceWithItsCause) {
    const ReadOnlyCase cases[] = {
        {"result file", false, "結果ファイルを置き換えられません: "},
        {"leftover partial file", true, "結果ファイルを作成できません: "},
    };
    for (const ReadOnlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const support::TempFolder folder;
        const fs::path file = claim_result_file(folder.path(), "read-only.csv");
        write_h(file);
        write(file, {row_named("a")});
        fs::path marked = file;
        if (c.on_the_partial_file) {
            marked += ".part";
            std::ofstream(marked, std::ios::binary) << "left by a killed run";
        }
        const std::string before = read(marked);
        ASSERT_TRUE(SetFileAttributesW(marked.c_str(), FILE_ATTRIBUTE_READONLY));

        std::vector<std::chrono::milliseconds> slept;
        const HoldWaits waits{{10ms, 20ms, 40ms},
                              [&](std::chrono::milliseconds pause) { slept.push_back(pause); }};
        const std::string name = marked.filename().string();
        try {
            write(file, {row_named("b")}, waits);
            ADD_FAILURE() << "a read-only file was written over";
        } catch (const Failure& error) {
            const std::string message = error.what();
            const std::error_code read_only(ERROR_FILE_READ_ONLY, std::system_category());
            EXPECT_NE(message.find(c.failure), std::string::npos) << message;
            EXPECT_TRUE(message.ends_with(name + ": " + error_text(read_only))) << message;
        }
        EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{}) << "waited as for a hold";
        EXPECT_EQ(read(marked), before);
        if (!c.on_the_partial_file) {
            EXPECT_FALSE(fs::exists(fs::path(file) += ".part"));
        }
        SetFileAttributesW(marked.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

struct BriefHold {
    const char* name;
    bool on_the_partial_file;  // a leftover one, else the result file itself
    DWORD sharing;
};

void PrintTo(const BriefHold& hold, std::ostream* os) { *os << hold.name; }

class ResultFileBrieflyHeld : public testing::TestWithParam<BriefHold> {};

// A scanner or an indexer that opens the file just written lets go within moments: the write
// waits for it on the real clock and goes through.
TEST_P(ResultFileBrieflyHeld, IsWrittenOnceLetGo) {
    const support::TempFolder folder;
    const fs::path file = claim_result_file(folder.path(), "brief.csv");
    write_h(file);
    fs::path held_path = file;
    if (GetParam().on_the_partial_file) {
        held_path += ".part";
        std::ofstream(held_path, std::ios::binary) << "left by a killed run";
    }
    support::FileHolder holder(held_path, GetParam().sharing);
    ASSERT_TRUE(holder.holds());
    holder.let_go_after(300ms);
    write(file, {row_named("a")});

    EXPECT_EQ(read(file), std::string(file_header) + "a,1,-" + std::string(9, ',') + "\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "the partial file is left";
}

INSTANTIATE_TEST_SUITE_P(
    ResultFileOnWindows, ResultFileBrieflyHeld,
    testing::Values(BriefHold{"ResultFileWithoutDeleteSharing", false, FILE_SHARE_READ},
                    BriefHold{"LeftoverPartialFileWithoutDeleteSharing", true, FILE_SHARE_READ},
                    // Removed while open, the name stays taken until the holder closes it.
                    BriefHold{"LeftoverPartialFileRemovedWhileOpen", true,
                              FILE_SHARE_READ | FILE_SHARE_DELETE}),
    [](const auto& info) { return std::string(info.param.name); });

// The \\?\ form takes a path as it stands, so the calls make it whole first: absolute, with
// backslashes, without "." or ".." parts. The program itself names its file relative to the
// working directory.
TEST(ResultFileOnWindows, FolderGivenRelativeWithDotsOrSlashesIsWhereTheFileGoes) {
    const support::TempFolder folder;
    const fs::path target = folder.path() / "a" / "b";
    fs::create_directories(target);
    struct WorkingIn {
        const fs::path before = fs::current_path();
        explicit WorkingIn(const fs::path& folder) { fs::current_path(folder); }
        ~WorkingIn() { fs::current_path(before); }
    } const working_in(folder.path() / "a");
    const fs::path given[] = {"",   "b",       "./b/../b",
                              "b/", ".\\b\\.", folder.path().generic_wstring() + L"/a/./b"};
    for (std::size_t i = 0; i < std::size(given); ++i) {
        SCOPED_TRACE(given[i].string());
        const std::string name = "n" + std::to_string(i) + ".csv";
        const fs::path file = claim_result_file(given[i], name);
        write_h(file);
        write(file, {row_named("a")});
        const fs::path written = (i == 0 ? folder.path() / "a" : target) / name;
        EXPECT_EQ(read(written), std::string(file_header) + "a,1,-" + std::string(9, ',') + "\r\n");
    }
}

// With the \\?\ form the calls pass the 260 characters that a long keyword in a folder under
// Documents reaches, whatever the system's long-path setting.
TEST(ResultFileOnWindows, PathPastTheOldLimitIsWritten) {
    const support::TempFolder folder;
    const fs::path deep = folder.path() / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    const std::string name = "Kobelin_" + std::string(211, 'k') + "_2026-12-18 21-00-00.csv";
    ASSERT_GT(std::wstring(deep.c_str()).size() + name.size(), 260u);

    const fs::path file = claim_result_file(deep, name);
    write_h(file);
    write(file, {row_named("a")});
    write(file, {row_named("b")});
    EXPECT_EQ(read_long(file), std::string(file_header) + "a,1,-" + std::string(9, ',') +
                                   "\r\nb,1,-" + std::string(9, ',') + "\r\n");
    EXPECT_FALSE(exists_long(fs::path(file) += ".part"));
    DeleteFileW(long_name(file).c_str());
}

}  // namespace
}  // namespace kobelin
