#include "platform/system_proxy.h"

#include "platform/ascii.h"
#include "platform/http_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kobelin {
namespace {

// What a bypass entry is matched against: a URL whose scheme has a port of its own.
std::optional<UrlParts> target_of(const std::string& url) {
    std::optional<UrlParts> parts = url_parts(url);
    if (!parts || parts->port.empty()) return std::nullopt;
    return parts;
}

// Windows writes these lists with semicolons, people with spaces or commas as well.
std::vector<std::string_view> entries_of(std::string_view list) {
    // The entries are views into the caller's text, which must outlive them. Empty ones are
    // dropped, so "a; b" gives "a" and "b".
    std::vector<std::string_view> entries;
    const auto separator = [](char c) {
        return c == ';' || c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0;
    };
    while (!list.empty()) {
        const auto end = std::find_if(list.begin(), list.end(), separator);
        const auto length = static_cast<std::size_t>(end - list.begin());
        if (length > 0) entries.push_back(list.substr(0, length));
        // The last entry has no separator after it: length + 1 would then pass the end, which
        // remove_prefix does not allow.
        list.remove_prefix(std::min(length + 1, list.size()));
    }
    return entries;
}

// The search starts at the closing bracket so that an IPv6 literal's own colons do not count:
// "[::1]" names no port, "[::1]:8080" does.
bool names_a_port(std::string_view server) {
    const std::size_t bracket = server.rfind(']');
    return server.find(':', bracket == std::string_view::npos ? 0 : bracket) !=
           std::string_view::npos;
}

// One server of a proxy list in libcurl's form. Windows means port 80 where a list names none;
// libcurl would take 1080.
std::string as_curl_proxy(std::string_view server, std::string_view scheme) {
    // A scheme written in the entry itself wins over the one passed in.
    if (const std::size_t at = server.find("://"); at != std::string_view::npos) {
        scheme = server.substr(0, at);
        server.remove_prefix(at + 3);
    }
    std::string proxy = ascii_lower(scheme) + "://" + std::string(server);
    if (!names_a_port(server) && ascii_lower(scheme) == "http") proxy += ":80";
    return proxy;
}

// The servers of the list for the scheme: its own entries, else those for any scheme, else
// the SOCKS ones.
std::vector<std::string> servers_for(std::string_view list, const std::string& scheme) {
    std::vector<std::string> own;
    std::vector<std::string> plain;
    std::vector<std::string> socks;
    for (const std::string_view entry : entries_of(list)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // An auto-config script may list DIRECT among its proxies.
            plain.push_back(ascii_lower(entry) == "direct" ? "" : as_curl_proxy(entry, "http"));
            continue;
        }
        const std::string kind = ascii_lower(entry.substr(0, equals));
        const std::string_view server = entry.substr(equals + 1);
        // "https=" with nothing after it counts as no entry, so https falls back to the plain or
        // SOCKS servers.
        if (server.empty()) continue;
        if (kind == scheme) own.push_back(as_curl_proxy(server, "http"));
        if (kind == "socks") socks.push_back(as_curl_proxy(server, "socks4"));
    }
    // The first group that has any servers is the whole answer; the groups are never merged.
    for (std::vector<std::string>* servers : {&own, &plain, &socks}) {
        if (!servers->empty()) return std::move(*servers);
    }
    return {""};
}

// Case-insensitive; * stands for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && same(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes in one more character and the rest of the
            // pattern is tried again from there. With "*.ab" and "x.a.ab", the first dot fails at
            // the second one, and the star grows until it covers "x.a".
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The names Windows never sends through a proxy unless the bypass list says <-loopback>.
bool is_loopback(const std::string& host) {
    if (host == "localhost" || host.ends_with(".localhost") || host == "[::1]") return true;
    // Only digits and dots may follow, so a name such as "127.example.com" is not taken for an
    // address.
    return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}

bool bypassed(std::string_view list, const UrlParts& target) {
    bool loopback_direct = true;
    for (const std::string_view entry : entries_of(list)) {
        const std::string rule = ascii_lower(entry);
        if (rule == "<-loopback>") {
            loopback_direct = false;
            continue;
        }
        if (rule == "<local>") {
            if (target.host.find_first_of(".:") == std::string::npos) return true;
            continue;
        }
        std::string_view pattern = rule;
        if (const std::size_t at = pattern.find("://"); at != std::string_view::npos) {
            if (pattern.substr(0, at) != target.scheme) continue;
            pattern.remove_prefix(at + 3);
        }
        if (wildcard_match(pattern, target.host) ||
            wildcard_match(pattern, target.host + ":" + target.port)) {
            return true;
        }
    }
    return loopback_direct && is_loopback(target.host);
}

}  // namespace

std::vector<std::string> proxies_in_lists(std::string_view proxy_list, std::string_view bypass_list,
                                          const std::string& url) {
    const std::optional<UrlParts> target = target_of(url);
    if (!target || bypassed(bypass_list, *target)) return {""};
    return servers_for(proxy_list, target->scheme);
}

}  // namespace kobelin
