// How Windows' proxy and bypass lists are read for one URL, and how long a failed lookup of an
// auto-config script counts: the strings and the rule, on any platform.
#include "platform/system_proxy.h"
#include "platform/lookup_failures.h"

#include <gtest/gtest.h>

#include <vector>

namespace kobelin {
namespace {

// Each row is one call of proxies_in_lists, and the whole returned vector is compared, so the
// order and the number of proxies count as well as their spelling.
TEST(ProxyInLists, NameTheProxiesOfTheUrlsSchemeUnlessTheHostIsBypassed) {
    struct Case {
        std::string proxy_list;
        std::string bypass_list;
        std::string url;
        // In the order they are listed; an empty string is a direct connection, so "a.corp:1
        // DIRECT" gives the proxy and then "".
        std::vector<std::string> proxies;
    };
    // Has no explicit port, so the bypass entry for port 8443 must not match it.
    const std::string page = "https://auction.example/search?p=kw";
    const std::vector<Case> cases = {
        // Which server of the list, in libcurl's form.
        {"proxy.corp:8080", "", page, {"http://proxy.corp:8080"}},
        {"proxy.corp", "", page, {"http://proxy.corp:80"}},
        {"http=a.corp:3128;https=b.corp:3129", "", page, {"http://b.corp:3129"}},
        {"http=a.corp:3128;https=b.corp:3129",
         "",
         "http://auction.example/",
         {"http://a.corp:3128"}},
        {"  HTTPS=b.corp:3129 ;; http=a.corp:1 ", "", page, {"http://b.corp:3129"}},
        {"http=a.corp:3128", "", page, {""}},
        {"https=;proxy.corp:8080", "", page, {"http://proxy.corp:8080"}},
        {"ftp=f.corp:21 socks=s.corp:1080", "", page, {"socks4://s.corp:1080"}},
        {"https=s.corp:1 socks=s.corp:1080", "", page, {"http://s.corp:1"}},
        {"https=https://tls.corp:443", "", page, {"https://tls.corp:443"}},
        {"HTTP://Proxy.Corp", "", page, {"http://Proxy.Corp:80"}},
        {"[fd00::1]:8080", "", page, {"http://[fd00::1]:8080"}},
        {"[fd00::1]", "", page, {"http://[fd00::1]:80"}},
        {"a.corp:1;b.corp:2", "", page, {"http://a.corp:1", "http://b.corp:2"}},
        {"a.corp:1 DIRECT", "", page, {"http://a.corp:1", ""}},
        {"https=a.corp:1;http=h.corp:1;https=b.corp:2",
         "",
         page,
         {"http://a.corp:1", "http://b.corp:2"}},
        {"DIRECT", "", page, {""}},
        {"", "", page, {""}},
        // Which hosts go direct.
        {"p:1", "<local>", "https://intranet/", {""}},
        {"p:1", "<local>", page, {"http://p:1"}},
        {"p:1", "<local>", "https://10.0.0.1/", {"http://p:1"}},
        {"p:1", "<local>", "https://[fd00::1]/", {"http://p:1"}},
        {"p:1", "*.corp.example", "https://wiki.corp.example/", {""}},
        {"p:1", "*.corp.example", "https://corp.example/", {"http://p:1"}},
        {"p:1", "*.CORP.example", "https://Wiki.corp.EXAMPLE/a", {""}},
        {"p:1", "10.*", "https://10.1.2.3/", {""}},
        {"p:1", "10.*", "https://110.1.2.3/", {"http://p:1"}},
        {"p:1", "auction*", page, {""}},
        {"p:1", "*", page, {""}},
        {"p:1", "a.example; b.example,auction.example  c.example", page, {""}},
        {"p:1", "auction.example:8443", "https://auction.example:8443/", {""}},
        {"p:1", "auction.example:8443", page, {"http://p:1"}},
        {"p:1", "http://auction.example", "http://auction.example/", {""}},
        {"p:1", "http://auction.example", page, {"http://p:1"}},
        {"p:1", "*.auction.example", page, {"http://p:1"}},
        // Loopback goes direct unless the list says otherwise.
        {"p:1", "", "https://127.0.0.1:8443/", {""}},
        {"p:1", "", "https://127.1.2.3/", {""}},
        {"p:1", "", "https://localhost:8443/", {""}},
        {"p:1", "", "https://shop.localhost/", {""}},
        {"p:1", "", "https://[::1]:8443/", {""}},
        {"p:1", "", "https://127.example/", {"http://p:1"}},
        {"p:1", "<-loopback>", "https://127.0.0.1:8443/", {"http://p:1"}},
        {"p:1", "localhost;<-loopback>", "https://127.0.0.1:8443/", {"http://p:1"}},
        {"p:1", "localhost;<-loopback>", "https://localhost:8443/", {""}},
        // No host to match the lists against: direct.
        {"p:1", "", "not a url", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proxies_in_lists(c.proxy_list, c.bypass_list, c.url), c.proxies)
            << '"' << c.proxy_list << "\" \"" << c.bypass_list << "\" " << c.url;
    }
}

// A script lookup that failed is not tried again within the bound, and is after it, or at once
// when the network changes.
TEST(LookupFailures, CountForTheBoundOrUntilTheNetworkChanges) {
    using namespace std::chrono_literals;
    // The test's own clock: moving it forward replaces waiting. The lambda below holds it by
    // reference, so it must be declared before the object that reads it.
    std::chrono::steady_clock::time_point now{1h};
    LookupFailures failures(120s, [&now] { return now; });
    EXPECT_FALSE(failures.failed_lately("detect"));

    failures.failed("detect");
    now += 119s;
    // 119 s after the failure, one second inside the bound of 120 s.
    EXPECT_TRUE(failures.failed_lately("detect"));
    // The key is compared whole: one that merely begins with a failed key has not failed.
    EXPECT_FALSE(failures.failed_lately("detect http://wpad/proxy.pac")) << "another setting";
    // Exactly 120 s now: the bound itself is already outside.
    now += 1s;
    EXPECT_FALSE(failures.failed_lately("detect")) << "after the bound";

    failures.failed("detect");
    // 121 s after the first failure but 1 s after the second, so only the newer time can make the
    // next check true.
    now += 1s;
    EXPECT_TRUE(failures.failed_lately("detect")) << "failed anew, counted from then";
    // The last failure is only 1 s old here, so nothing but this call can clear it.
    failures.network_changed();
    EXPECT_FALSE(failures.failed_lately("detect")) << "after the network changed";
    // The clock has not moved since the network change: a failure at the same instant, but
    // recorded after it, must still count.
    failures.failed("detect");
    EXPECT_TRUE(failures.failed_lately("detect")) << "a failure after the change counts";
}

}  // namespace
}  // namespace kobelin
