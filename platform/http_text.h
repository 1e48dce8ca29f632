#pragma once

#include <optional>
#include <string>
#include <string_view>

// The texts of HTTP that the client reads and writes: header parameters and URLs.
namespace kobelin {

// The text without HTTP's optional white space (spaces and tabs) at either end.
std::string_view trim(std::string_view text);

// The parts of an absolute URL that decide its way through a proxy, in lower case; the host
// of an IPv6 literal in brackets, the port the scheme's own when the URL names none, and empty
// for a scheme without one. Nothing when the URL does not parse.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};
std::optional<UrlParts> url_parts(const std::string& url);

// The charset parameter of a Content-Type value, or empty.
std::string charset_of(std::string_view content_type);

// True for an absolute URL with scheme http or https and a host.
bool is_web_url(const std::string& url);

// The URL as a browser sends it: first, as a browser reads an href, C0 controls and spaces at
// either end stripped and every tab, line feed and carriage return removed; then every byte
// that may not stand in a URL (controls, space, non-ASCII) percent-encoded, so UTF-8 text as
// UTF-8; the fragment left out; nothing else changed, an existing %XX included.
std::string url_as_sent(std::string_view url);

// Each byte of the text but ASCII letters, digits and -._~ as %XX, as a URL's query value.
std::string percent_encoded(std::string_view text);

// The URL an auto-config script is shown: only the scheme, host and port, as the browsers show
// an https one, and for http too, since the path and query (the keyword) are the page's own
// business. A URL that does not parse is left as it is.
std::string url_for_script(const std::string& url);

}  // namespace kobelin
