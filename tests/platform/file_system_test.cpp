/*
 * Checks how one_line makes a single line of a system message: line breaks at the end vanish,
 * along with a space before them, and a break between two lines becomes one space.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

struct MessageCase {
    const char* given;
    const char* line;
};

// The system's messages end in a line break; some run over several lines.
TEST(OneLine, KeepsTheTextAndDropsTheLineBreaks) {
    // A message of nothing but a break gives an empty line, as an empty one does.
    const MessageCase cases[] = {
        {"プロセスはファイルにアクセスできません。別のプロセスが使用中です。\r\n",
         "プロセスはファイルにアクセスできません。別のプロセスが使用中です。"},
        {"アクセスが拒否されました。 \r\n", "アクセスが拒否されました。"},
        {"The process cannot access the file.\r\n", "The process cannot access the file."},
        {"first line\r\nsecond line\r\n\r\n", "first line second line"},
        {"line feed only\nnext\n", "line feed only next"},
        {"no line end", "no line end"},
        {"\r\n", ""},
        {"", ""},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(one_line(c.given), c.line) << c.given;
    }
}

}  // namespace
}  // namespace kobelin
