// The texts of HTTP that need no server: charsets, which links are web URLs, what is sent for
// a link, and what an auto-config script sees of it.
#include "platform/http_text.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

TEST(CharsetOf, ReadsTheCharsetParameter) {
    struct Case {
        std::string content_type;
        std::string charset;
    };
    const std::vector<Case> cases = {
        {"text/html; charset=UTF-8", "UTF-8"},
        {"text/html;charset=Shift_JIS", "Shift_JIS"},
        {"text/html; CHARSET = EUC-JP ", "EUC-JP"},
        {"text/html; charset=\"utf-8\"", "utf-8"},
        {"text/html; q=1; charset=iso-8859-1; x=y", "iso-8859-1"},
        {"text/html", ""},
        {"text/html; charset", ""},
        {"text/html; charset=", ""},
        {"text/html; charset=\"\"", ""},
        {"text/html; mycharset=UTF-16", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(charset_of(c.content_type), c.charset) << c.content_type;
}

TEST(IsWebUrl, TakesOnlyAbsoluteHttpAndHttpsWithAHost) {
    struct Case {
        std::string url;
        bool web;
    };
    const std::vector<Case> cases = {
        {"https://auction.example/search?p=1", true},
        {"http://127.0.0.1:8080/2", true},
        {"HTTPS://AUCTION.EXAMPLE/", true},
        {"https://auction.example", true},
        {"/search?p=2", false},
        {"search?p=2", false},
        {"//auction.example/2", false},
        {"https://", false},
        {"ftp://auction.example/2", false},
        {"file:///etc/passwd", false},
        {"javascript:next()", false},
        {"#", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_web_url(c.url), c.web) << c.url;
}

// What a browser strips from an href and removes inside it goes first: a link with a space
// before it was no absolute URL, one with a space after it a different URL.
TEST(UrlAsSent, EncodesWhatMayNotStandInAUrlAndNothingElse) {
    using namespace std::string_literals;
    struct Case {
        std::string href;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"https://h/next page?q=a b", "https://h/next%20page?q=a%20b"},
        {"https://h/テスト?q=日本", "https://h/%E3%83%86%E3%82%B9%E3%83%88?q=%E6%97%A5%E6%9C%AC"},
        {"https://h/%E3%83%86?q=%E3%83%86", "https://h/%E3%83%86?q=%E3%83%86"},
        {"https://h/a+b?q=c+d&e=f", "https://h/a+b?q=c+d&e=f"},
        {"https://h/2?p=2#results", "https://h/2?p=2"},
        {"https://h/2#a b#c", "https://h/2"},
        {"https://h/a\x01"
         "b\fc\x7F",
         "https://h/a%01b%0Cc%7F"},
        {" https://h/2", "https://h/2"},
        {"https://h/2 ", "https://h/2"},
        {"\0\x1F \t\r\nhttps://h/2?p=2\r\n\t \x01\0"s, "https://h/2?p=2"},
        {"https://h/\nnext\tpage?p=\r\n2", "https://h/nextpage?p=2"},
        {"https://h/a\tb c", "https://h/ab%20c"},
        {"https://h/2 #top ", "https://h/2%20"},
        {"\xE3\x80\x80https://h/2\x7F", "%E3%80%80https://h/2%7F"},
        {" \t\n ", ""},
        {"https://h/~a_b-c.d/!$'()*,;=:@[]", "https://h/~a_b-c.d/!$'()*,;=:@[]"},
        {"https://h/100%", "https://h/100%"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(url_as_sent(c.href), c.sent) << c.href;
}

// A script decides by host; the rest of a URL, the keyword in its query, is not its business,
// whatever the scheme.
TEST(UrlForScript, KeepsOnlySchemeHostAndPort) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://auction.example/search/search?p=kw&n=100", "https://auction.example/"},
        {"https://user:secret@auction.example:8443/a#b", "https://auction.example:8443/"},
        {"https://[fd00::1]/x?y", "https://[fd00::1]/"},
        {"http://auction.example/search?p=kw", "http://auction.example/"},
        {"http://auction.example:8080/2?p=kw#x", "http://auction.example:8080/"},
        {"not a url", "not a url"},
    };
    for (const auto& [url, seen] : cases) EXPECT_EQ(url_for_script(url), seen) << url;
}

}  // namespace
}  // namespace kobelin
