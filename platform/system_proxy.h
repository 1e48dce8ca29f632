#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobelin {

// What libcurl is told about proxies for one request.
struct ProxyRoute {
    // The ways to try, in order, as CURLOPT_PROXY takes them ("http://host:port"; "" is
    // direct): the next is taken when the one before cannot be reached.
    std::vector<std::string> proxies;
    // A proxy that asks for Negotiate or NTLM gets the signed-in user's Windows logon.
    bool sign_in = false;
};

// The proxy the system's network settings name for each URL, as a browser on the same machine
// uses them. The settings are read once, when it is made: a run keeps the ones it started with.
class SystemProxy {
  public:
    SystemProxy();
    ~SystemProxy();
    SystemProxy(const SystemProxy&) = delete;
    SystemProxy& operator=(const SystemProxy&) = delete;

    // A lookup of the system's (an auto-config script on Windows) is waited for no longer than
    // `wait`: then the route is as if it had found nothing.
    ProxyRoute route_for(const std::string& url, std::chrono::milliseconds wait);

  private:
    struct Settings;
    std::unique_ptr<Settings> settings_;
};

// The proxies that a Windows proxy list and bypass list name for an absolute URL, in order and
// in libcurl's form ("http://host:port"; "" for a direct connection). The lists are as the
// user's Internet settings and auto-config scripts give them: "host:port", several of them, or
// per scheme "http=host:port;https=host:port" (a "socks=" entry serves schemes without one of
// their own); bypass entries with * wildcards, <local> for names without a dot, and
// <-loopback> to proxy the loopback names that otherwise always go direct.
std::vector<std::string> proxies_in_lists(std::string_view proxy_list, std::string_view bypass_list,
                                          const std::string& url);

#ifndef _WIN32
// What a variable of the environment holds; nothing when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;

// The proxy the environment names for an absolute URL, as libcurl reads it: the scheme's own
// variable (https_proxy, else HTTPS_PROXY; for http only http_proxy), else all_proxy, else
// ALL_PROXY, the first that is set; "" (direct) when that is empty or no_proxy (else NO_PROXY)
// names the host: "*" for all, or entries split at commas and white space, each a host name
// that also stands for its subdomains (a leading dot changes nothing), or an IP address with
// an optional /bits.
std::vector<std::string> proxies_in_environment(const std::string& url,
                                                const EnvironmentReader& variable);
#endif

}  // namespace kobelin
