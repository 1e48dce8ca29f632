// A failed write's description, as it reaches standard error and the error box, on a Japanese
// Windows: the system's part of it comes through the wide message call, in UTF-8 on one line.
#include "extraction/item_row.h"
#include "extraction/result_file.h"
#include "platform/errors.h"
#include "tests/support/file_holder_windows.h"
#include "tests/support/one_utf8_line_windows.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

TEST(SystemMessages, InAFailedWriteAreUtf8OnOneLine) {
    const support::TempFolder folder;
    const std::filesystem::path file = claim_result_file(folder.path(), "held.csv");
    write_h(file);
    const support::FileHolder holder(file, FILE_SHARE_READ);
    ASSERT_TRUE(holder.holds());
    ItemRow row;
    row.name = "a";
    try {
        write(file, {row});
        FAIL() << "a file held open without sharing was replaced";
    } catch (const Failure& error) {
        support::expect_one_utf8_line(error.what());
    }
}

}  // namespace
}  // namespace kobelin
