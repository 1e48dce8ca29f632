// What only the Windows file calls decide: names through the wide calls, a file that another
// program holds open, and paths past the old 260-character limit.
#include "extraction/errors.h"
#include "extraction/item_row.h"
#include "extraction/result_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

struct Handle {
    HANDLE handle;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

TEST(ResultFileOnWindows, JapaneseNameReachesTheFolderAsTyped) {
    const support::TempFolder folder;
    write_h(claim_result_file(folder.path(), "Kobelin_テスト_2026-12-18 21-00-00.csv"));
    EXPECT_EQ(only_entry(folder.path()), L"Kobelin_\u30c6\u30b9\u30c8_2026-12-18 21-00-00.csv");
}

// A spreadsheet keeps the file open, letting others read it but not replace it.
TEST(ResultFileOnWindows, FileHeldOpenFailsTheWriteAndKeepsWhatItHeld) {
    const support::TempFolder folder;
    const fs::path file = claim_result_file(folder.path(), "held.csv");
    write_h(file);
    write(file, {row_named("a")});
    const std::string before = read(file);

    const Handle held{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
    try {
        write(file, {row_named("b")});
        FAIL() << "a file held open without sharing was replaced";
    } catch (const ExtractionError& error) {
        EXPECT_NE(std::string(error.what()).find("held.csv"), std::string::npos) << error.what();
    }
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "the partial file is removed";
}

// The file is either written whole or the failure says which file: never a run that reports
// rows it did not keep.
TEST(ResultFileOnWindows, PathPastTheOldLimitIsWrittenOrFailsWithItsName) {
    const support::TempFolder folder;
    const fs::path deep = folder.path() / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    const std::string name = "Kobelin_" + std::string(211, 'k') + "_2026-12-18 21-00-00.csv";
    ASSERT_GT(std::wstring(deep.c_str()).size() + name.size(), 260u);
    try {
        const fs::path file = claim_result_file(deep, name);
        write_h(file);
        write(file, {row_named("a")});
        EXPECT_TRUE(read(file).ends_with("a,1,-" + std::string(9, ',') + "\r\n"));
    } catch (const ExtractionError& error) {
        EXPECT_NE(std::string(error.what()).find(std::string(211, 'k')), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace kobelin
