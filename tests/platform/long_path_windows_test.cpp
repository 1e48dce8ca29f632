// Which name each path reaches the file calls by. Windows makes a plain name whole against the
// working folder, and "D:name" against drive D's own working folder; a \\?\ name is taken as it
// stands, so the program must make it whole the same way first, shares included.
#include "platform/long_path_windows.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_share_windows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

namespace kobelin {
namespace {

const std::wstring long_prefix = LR"(\\?\)";
const std::wstring unc_prefix = LR"(\\?\UNC\)";

// Where a drive's own working folder is kept: the hidden variable "=K:", which cmd sets on
// "cd /d" and the system reads for "K:name".
class DriveFolder {
  public:
    DriveFolder(std::wstring drive, const std::wstring& folder) : variable_(L"=" + drive) {
        SetEnvironmentVariableW(variable_.c_str(), folder.c_str());
    }
    ~DriveFolder() { SetEnvironmentVariableW(variable_.c_str(), nullptr); }
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;

  private:
    std::wstring variable_;
};

struct NameCase {
    const char* name;
    std::wstring given;
    std::wstring sent;
};

void expect_sent(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        EXPECT_EQ(long_path(c.given), c.sent) << c.name;
    }
}

// The names alone: the system makes them whole without asking any disk or server.
TEST(LongPath, NamesEachPathAsWindowsResolvesIt) {
    const support::TempFolder local;
    const std::wstring here = std::filesystem::path(local.path()).make_preferred().native();
    const std::wstring drive = here.substr(0, 2);
    ASSERT_EQ(drive[1], L':') << "the temporary folder is not on a drive";
    const support::WorkingFolder working(here);
    const DriveFolder other_drive(L"K:", LR"(K:\reports)");
    expect_sent({
        {"RelativeToTheWorkingFolder", L"a.csv", long_prefix + here + LR"(\a.csv)"},
        {"DotsAndSlashes", L"./b/../a.csv", long_prefix + here + LR"(\a.csv)"},
        {"AbsoluteWithDots", here + LR"(\b\.\..\a.csv)", long_prefix + here + LR"(\a.csv)"},
        {"DriveRelativeOnTheCurrentDrive", drive + L"a.csv", long_prefix + here + LR"(\a.csv)"},
        {"RootOfTheCurrentDrive", LR"(\a.csv)", long_prefix + drive + LR"(\a.csv)"},
        {"DriveRelativeOnAnotherDrive", L"K:a.csv", LR"(\\?\K:\reports\a.csv)"},
        {"DriveRelativeWithDots", LR"(K:..\a.csv)", LR"(\\?\K:\a.csv)"},
        {"MappedOrSubstitutedDrive", LR"(K:\reports\a.csv)", LR"(\\?\K:\reports\a.csv)"},
        {"Share", LR"(\\server\share\folder\a.csv)", LR"(\\?\UNC\server\share\folder\a.csv)"},
        {"ShareWithSlashesAndDots", L"//server/share/folder/./b/../a.csv",
         LR"(\\?\UNC\server\share\folder\a.csv)"},
        {"ShareRootNotLeftByDots", LR"(\\server\share\..\..\a.csv)",
         LR"(\\?\UNC\server\share\a.csv)"},
        {"AlreadyLong", LR"(\\?\C:\x\..\a.csv)", LR"(\\?\C:\x\..\a.csv)"},
        {"Device", LR"(\\.\pipe\kobelin)", LR"(\\.\pipe\kobelin)"},
    });
}

// A working folder on a share, and on a drive mapped to it: the folder must exist to work in.
TEST(LongPath, NamesRelativeToAWorkingFolderOnAShare) {
    const std::optional<support::ShareFolder> share = support::ShareFolder::make();
    if (!share) GTEST_SKIP() << "no share named (KOBELIN_TEST_SHARE, KOBELIN_TEST_SHARE_DRIVE)";
    const std::wstring folder = share->on_share().substr(2);  // server\share\…
    const std::wstring root = share->share_root().substr(2);  // server\share
    {
        const support::WorkingFolder working(share->on_share());
        expect_sent({
            {"Relative", L"a.csv", unc_prefix + folder + LR"(\a.csv)"},
            {"RelativeWithDots", LR"(.\b\..\a.csv)", unc_prefix + folder + LR"(\a.csv)"},
            {"Rooted", LR"(\a.csv)", unc_prefix + root + LR"(\a.csv)"},
            {"UpPastTheShare", LR"(..\..\..\..\a.csv)", unc_prefix + root + LR"(\a.csv)"},
        });
    }
    const support::WorkingFolder working(share->on_drive());
    expect_sent(
        {{"RelativeOnTheMappedDrive", L"a.csv", long_prefix + share->on_drive() + LR"(\a.csv)"}});
}

}  // namespace
}  // namespace kobelin
