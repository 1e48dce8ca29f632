#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobelin {

// What libcurl is told about proxies for one request.
struct ProxyRoute {
    // The ways to try, in order, as CURLOPT_PROXY takes them ("http://host:port"; "" is
    // direct): the next is taken when the one before cannot be reached. None: libcurl reads the
    // conventional variables itself (https_proxy, no_proxy and their kin).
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

// The URL an auto-config script is shown: only the scheme, host and port, as the browsers show
// an https one, and for http too, since the path and query (the keyword) are the page's own
// business. A URL that does not parse is left as it is.
std::string url_for_script(const std::string& url);

}  // namespace kobelin
