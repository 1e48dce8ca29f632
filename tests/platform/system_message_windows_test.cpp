// The system's messages as a Japanese Windows gives them: in code page 932 and ending in
// "。\r\n" through the ANSI call, so they must come through the wide one.
#include "extraction/errors.h"
#include "extraction/item_row.h"
#include "extraction/result_file.h"
#include "platform/file_system.h"
#include "tests/support/file_holder_windows.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace kobelin {
namespace {

bool valid_utf8(const std::string& text) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

void expect_one_utf8_line(const std::string& text) {
    EXPECT_TRUE(valid_utf8(text)) << text.size() << " bytes";
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

TEST(SystemMessages, AreUtf8OnOneLine) {
    for (const DWORD code :
         {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_PATH_NOT_FOUND}) {
        SCOPED_TRACE(code);
        const std::string text = error_text({static_cast<int>(code), std::system_category()});
        expect_one_utf8_line(text);
        EXPECT_FALSE(text.empty() || text.starts_with("Windows error")) << text;
    }
}

// The write's own failure description, as it reaches standard error and the error box.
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
    } catch (const ExtractionError& error) {
        expect_one_utf8_line(error.what());
    }
}

}  // namespace
}  // namespace kobelin
