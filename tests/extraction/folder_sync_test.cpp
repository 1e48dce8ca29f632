// A replaced file is on disk only once its folder is: the new name's entry lives there. Every
// fsync of this process passes through the definition below on its way to the system, so the
// test sees which folder a write syncs and what the folder held then.
#include "extraction/csv.h"
#include "extraction/result_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

std::function<void(int)> watch_fsync;

}  // namespace

extern "C" int fsync(int descriptor) {
    if (watch_fsync) watch_fsync(descriptor);
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

namespace kobelin {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool same_file(int descriptor, const fs::path& path) {
    struct stat open {
    }, named{};
    return ::fstat(descriptor, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

class FolderSync : public testing::TestWithParam<bool> {
  protected:
    void TearDown() override {
        watch_fsync = nullptr;
        fs::current_path(started_in_);
    }

    const fs::path started_in_ = fs::current_path();
};

// What the folder held at each of its syncs: the result file's bytes, or a note that the
// partial file was still there (the sync came before the rename).
TEST_P(FolderSync, FollowsEachReplacement) {
    const support::TempFolder folder;
    const bool relative = GetParam();
    if (relative) fs::current_path(folder.path());
    const fs::path file = relative ? fs::path("r.csv") : folder.path() / "r.csv";
    std::vector<std::string> seen;
    watch_fsync = [&](int descriptor) {
        if (!same_file(descriptor, folder.path())) return;
        seen.push_back(fs::exists(folder.path() / "r.csv.part") ? "before the rename"
                                                                : read(folder.path() / "r.csv"));
    };
    ItemRow row;
    row.name = "a";
    row.currentprice = "1";
    write_h(file);
    write(file, {row});
    watch_fsync = nullptr;

    const std::string header(file_header);
    EXPECT_EQ(seen, (std::vector<std::string>{header, header + "a,1,-,,,,,,,,,\r\n"}));
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderSync, testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "RelativeName" : "AbsolutePath");
});

}  // namespace
}  // namespace kobelin
