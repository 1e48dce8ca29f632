/*
 * Chooses the proxy for a URL from environment variables that are copied once, when a SystemProxy
 * is made, so later changes to the environment have no effect on it. Each route_for call hands
 * proxies_in_environment a reader over that copy. The URL is cut to scheme and host, the scheme
 * picks which variables are asked, and the no_proxy list can then turn the answer into a direct
 * connection. Hosts that are addresses are compared bit by bit, other hosts by name suffix.
 */
#include "platform/system_proxy.h"

#include "platform/ascii.h"
#include "platform/http_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

namespace kobelin {
namespace {

struct Host {
    std::string scheme;
    std::string name;  // lower case, an IPv6 literal without its brackets
};

std::optional<Host> host_of(const std::string& url) {
    std::optional<UrlParts> parts = url_parts(url);
    if (!parts) return std::nullopt;
    std::string name = std::move(parts->host);
    // inet_pton takes an IPv6 literal only without brackets, so address_bytes would treat a
    // bracketed one as a name.
    if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
    while (name.ends_with('.')) name.pop_back();
    return Host{std::move(parts->scheme), std::move(name)};
}

// An IPv4 or IPv6 address as its bytes; empty for a name.
std::vector<unsigned char> address_bytes(const std::string& text) {
    std::array<unsigned char, 16> bytes{};
    // The result's length, 4 or 16, also tells the address family, which address_matches relies
    // on.
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1)
        return {bytes.begin(), bytes.begin() + 4};
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return {bytes.begin(), bytes.end()};
    return {};
}

// An address entry, with /bits or without (all of them), against the host's address.
bool address_matches(std::string_view entry, const std::vector<unsigned char>& host) {
    const std::size_t slash = entry.find('/');
    const std::vector<unsigned char> network = address_bytes(std::string(entry.substr(0, slash)));
    // Turns away an entry that is a name (no bytes) as well as an address of the other family.
    if (network.size() != host.size()) return false;
    std::size_t bits = host.size() * 8;
    if (slash != std::string_view::npos) {
        const std::string_view count = entry.substr(slash + 1);
        if (count.empty() || count.size() > 3 ||
            count.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        // At most three digits get here, so stoul cannot overflow. The cap keeps the loop inside
        // the vectors: /200 on an IPv4 address becomes 32.
        bits = std::min<std::size_t>(bits, std::stoul(std::string(count)));
    }
    for (std::size_t bit = 0; bit < bits; ++bit) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        if ((network[bit / 8] & mask) != (host[bit / 8] & mask)) return false;
    }
    return true;
}

bool name_matches(std::string_view entry, std::string_view name) {
    if (entry.starts_with('.')) entry.remove_prefix(1);
    while (entry.ends_with('.')) entry.remove_suffix(1);
    const std::string lower = ascii_lower(entry);
    if (lower.empty() || lower.size() > name.size() || !name.ends_with(lower)) return false;
    return lower.size() == name.size() || name[name.size() - lower.size() - 1] == '.';
}

bool bypassed(std::string_view no_proxy, const std::string& host) {
    const auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    if (no_proxy == "*") return true;
    const std::vector<unsigned char> address = address_bytes(host);
    while (!no_proxy.empty()) {
        const auto end = std::find_if(no_proxy.begin(), no_proxy.end(), separator);
        const std::string_view entry =
            no_proxy.substr(0, static_cast<std::size_t>(end - no_proxy.begin()));
        // Drops the entry and its separator; the last entry has none, hence the min. Adjacent
        // separators give empty entries, skipped below.
        no_proxy.remove_prefix(std::min(entry.size() + 1, no_proxy.size()));
        if (entry.empty()) continue;
        if (address.empty() ? name_matches(entry, host) : address_matches(entry, address))
            return true;
    }
    return false;
}

std::optional<std::string> first_set(const EnvironmentReader& variable,
                                     std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // A variable set to an empty string also ends the search.
        if (std::optional<std::string> value = variable(name)) return value;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> proxies_in_environment(const std::string& url,
                                                const EnvironmentReader& variable) {
    const std::optional<Host> host = host_of(url);
    if (!host) return {""};
    // An upper-case HTTP_PROXY could come from a web server's Proxy header in a CGI program.
    std::optional<std::string> proxy = host->scheme == "https"
                                           ? first_set(variable, {"https_proxy", "HTTPS_PROXY"})
                                       : host->scheme == "http" ? variable("http_proxy")
                                                                : std::nullopt;
    // Reached only when the scheme's variables are unset: an empty https_proxy means direct, even
    // if all_proxy names a proxy.
    if (!proxy) proxy = first_set(variable, {"all_proxy", "ALL_PROXY"});
    if (!proxy || proxy->empty()) return {""};
    const std::optional<std::string> no_proxy = first_set(variable, {"no_proxy", "NO_PROXY"});
    if (no_proxy && bypassed(*no_proxy, host->name)) return {""};
    return {*proxy};
}

// The system's setting here is the environment's https_proxy, no_proxy and their kin, as other
// programs read them. The program reads them itself, so that it knows which proxy it goes
// through and can name it.
struct SystemProxy::Settings {
    // The transparent comparator lets route_for search by string_view without building a string.
    std::map<std::string, std::optional<std::string>, std::less<>> variables;
};

SystemProxy::SystemProxy() : settings_(std::make_unique<Settings>()) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        // Keeps unset apart from empty, a difference first_set depends on; a string must not be
        // built from a null pointer.
        settings_->variables[name] =
            value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
}

// Defined here because unique_ptr needs the complete Settings to delete it.
SystemProxy::~SystemProxy() = default;

// The wait goes unused, as the answer comes from memory alone.
ProxyRoute SystemProxy::route_for(const std::string& url, std::chrono::milliseconds) {
    return {proxies_in_environment(url, [this](const char* name) {
        const auto found = settings_->variables.find(std::string_view(name));
        return found != settings_->variables.end() ? found->second : std::nullopt;
    })};
}

}  // namespace kobelin
