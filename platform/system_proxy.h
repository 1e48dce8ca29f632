#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kobelin {

// What libcurl is told about proxies for one request. An unset field leaves libcurl to read
// the conventional variables itself (https_proxy, no_proxy and their kin); "" is none.
struct ProxyRoute {
    std::optional<std::string> proxy;     // CURLOPT_PROXY: "http://host:port"; "": direct
    std::optional<std::string> no_proxy;  // CURLOPT_NOPROXY
};

// The proxy the system's network settings name for each URL, as a browser on the same machine
// uses them. The settings are read once, when it is made: a run keeps the ones it started with.
class SystemProxy {
  public:
    SystemProxy();
    ~SystemProxy();
    SystemProxy(const SystemProxy&) = delete;
    SystemProxy& operator=(const SystemProxy&) = delete;

    ProxyRoute route_for(const std::string& url);

  private:
    struct Settings;
    std::unique_ptr<Settings> settings_;
};

// The proxy that a Windows proxy list and bypass list name for an absolute URL, in libcurl's
// form ("http://host:port"), or "" for a direct connection. The lists are as the user's
// Internet settings and auto-config scripts give them: "host:port", or per scheme
// "http=host:port;https=host:port" (a "socks=" entry serves schemes without one of their own);
// bypass entries with * wildcards, <local> for names without a dot, and <-loopback> to proxy
// the loopback names that otherwise always go direct.
std::string proxy_in_lists(std::string_view proxy_list, std::string_view bypass_list,
                           const std::string& url);

}  // namespace kobelin
