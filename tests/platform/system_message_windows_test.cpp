// The system's messages as a Japanese Windows gives them: in code page 932 and ending in
// "。\r\n" through the ANSI call, so they must come through the wide one.
#include "platform/file_system.h"
#include "tests/support/one_utf8_line_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace kobelin {
namespace {

TEST(SystemMessages, AreUtf8OnOneLine) {
    for (const DWORD code :
         {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_PATH_NOT_FOUND}) {
        SCOPED_TRACE(code);
        const std::string text = error_text({static_cast<int>(code), std::system_category()});
        support::expect_one_utf8_line(text);
        EXPECT_FALSE(text.empty() || text.starts_with("Windows error")) << text;
    }
}

}  // namespace
}  // namespace kobelin
