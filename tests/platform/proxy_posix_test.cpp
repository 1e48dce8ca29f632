// The environment's variables that name the proxy on POSIX, in the forms other programs take,
// and the hosts they send direct; and libcurl's own sign-in exchange with a proxy, which SSPI
// stands in for on Windows.
#include "platform/network_start.h"
#include "platform/proxy_sign_in.h"
#include "platform/system_proxy.h"
#include "site/https_server.h"
#include "tests/platform/proxy_setting.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace kobelin {
namespace {

using namespace harness;
using support::certificates;

struct VariableCase {
    const char* name;
    const char* proxy_variable;   // set to the proxy
    const char* bypass_variable;  // set to "localhost"
    bool through_the_proxy;       // for the page on 127.0.0.1
};

void PrintTo(const VariableCase& c, std::ostream* os) { *os << c.name; }

class ProxyVariables : public testing::TestWithParam<VariableCase> {};

// The search page on 127.0.0.1, the next one on localhost, which each case's bypass names.
TEST_P(ProxyVariables, NameTheProxyAndTheHostsThatGoDirect) {
    const VariableCase& c = GetParam();
    initialise_network();
    support::ConnectProxy proxy;
    const ProxySetting cleared(proxy.address(), "localhost");  // put back as it was at the end
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    setenv(c.proxy_variable, ("http://" + proxy.address()).c_str(), 1);
    setenv(c.bypass_variable, "localhost", 1);
    site::HttpsServer server(support::certificates().good);
    const std::string port = std::to_string(server.port());
    serve_two_pages(server);
    const Fetches fetches =
        fetch_in_turn({server.url(search_target), "https://localhost:" + port + "/2"});

    EXPECT_EQ(fetches.failure, "");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(proxy.tunnels(), c.through_the_proxy ? std::vector<std::string>{"127.0.0.1:" + port}
                                                   : std::vector<std::string>{});
}

// Lower case first, then capitals, then the proxy for every scheme; http_proxy is for http
// links, never an https page's.
INSTANTIATE_TEST_SUITE_P(
    Environment, ProxyVariables,
    testing::Values(VariableCase{"LowerCase", "https_proxy", "no_proxy", true},
                    VariableCase{"UpperCase", "HTTPS_PROXY", "NO_PROXY", true},
                    VariableCase{"AllProxy", "all_proxy", "no_proxy", true},
                    VariableCase{"AllProxyUpperCase", "ALL_PROXY", "NO_PROXY", true},
                    VariableCase{"HttpProxyIsForHttpOnly", "http_proxy", "no_proxy", false}),
    [](const auto& info) { return info.param.name; });

// Debian's libcurl without a Kerberos ticket, as a PC off the VPN: Negotiate yields no token and
// the proxy's 407 stands, as libcurl tries no other scheme itself; asked for NTLM alone on the
// next attempt, it signs in.
TEST(ProxySignIn, NegotiateTurnedDownIsFollowedByNtlm) {
    initialise_network();
    support::ConnectProxy proxy("", support::ConnectProxy::SignIn::ntlm_only);
    site::HttpsServer server(certificates().good);
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   curl_easy_cleanup);
    ASSERT_TRUE(curl);
    ProxySignIn sign_in;
    const auto tunnel = [&] {
        curl_easy_reset(curl.get());
        curl_easy_setopt(curl.get(), CURLOPT_URL, server.origin().c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PROXY, ("http://" + proxy.address()).c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_PROXYAUTH, sign_in.schemes());
        curl_easy_setopt(curl.get(), CURLOPT_PROXYUSERPWD, ":");
        return curl_easy_perform(curl.get());
    };

    const CURLcode first = tunnel();
    ASSERT_NE(first, CURLE_OK);
    const std::optional<Cause> cause = sign_in.refused(curl.get(), first);
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->persistence, Persistence::transient);
    EXPECT_EQ(cause->words, "プロキシが Negotiate でのサインインを断りました (HTTP 407)");
    EXPECT_TRUE(proxy.tunnels().empty());

    EXPECT_EQ(tunnel(), CURLE_OK);
    EXPECT_EQ(proxy.sign_ins(), std::vector<std::string>{"NTLM"});
    EXPECT_EQ(proxy.tunnels(),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
}

// The environment as the program reads it for one URL, which libcurl's reading decides the
// examples of: which variable counts, and which hosts no_proxy sends direct.
TEST(ProxiesInEnvironment, NameTheSchemesProxyUnlessNoProxyNamesTheHost) {
    using Variables = std::map<std::string, std::string>;
    struct Case {
        Variables variables;
        std::string url;
        std::string proxy;  // "" for direct
    };
    const std::string page = "https://auction.example/search?p=kw";
    const std::string p = "http://p:1";
    const std::vector<Case> cases = {
        // Which variable.
        {{{"https_proxy", p}}, page, p},
        {{{"HTTPS_PROXY", p}}, page, p},
        {{{"https_proxy", p}, {"HTTPS_PROXY", "http://q:2"}}, page, p},
        {{{"all_proxy", p}, {"ALL_PROXY", "http://q:2"}}, page, p},
        {{{"ALL_PROXY", p}}, page, p},
        {{{"https_proxy", p}, {"all_proxy", "http://q:2"}}, page, p},
        {{{"https_proxy", ""}, {"all_proxy", p}}, page, ""},
        {{{"http_proxy", p}}, page, ""},
        {{{"http_proxy", p}}, "http://auction.example/", p},
        {{{"HTTP_PROXY", p}}, "http://auction.example/", ""},
        {{{"https_proxy", "p:1"}}, page, "p:1"},
        {{}, page, ""},
        // Which hosts go direct.
        {{{"https_proxy", p}, {"no_proxy", "*"}}, page, ""},
        {{{"https_proxy", p}, {"no_proxy", "auction.example"}}, page, ""},
        {{{"https_proxy", p}, {"no_proxy", "example"}}, page, ""},
        {{{"https_proxy", p}, {"no_proxy", ".example"}}, page, ""},
        {{{"https_proxy", p}, {"no_proxy", "AUCTION.Example."}}, page, ""},
        {{{"https_proxy", p}, {"no_proxy", "tion.example"}}, page, p},
        {{{"https_proxy", p}, {"no_proxy", "www.auction.example"}}, page, p},
        {{{"https_proxy", p}, {"no_proxy", "a.example, auction.example"}}, page, ""},
        {{{"https_proxy", p}, {"no_proxy", "a.example auction.example"}}, page, ""},
        {{{"https_proxy", p}, {"NO_PROXY", "auction.example"}}, page, ""},
        {{{"https_proxy", p}, {"no_proxy", ""}, {"NO_PROXY", "auction.example"}}, page, p},
        {{{"https_proxy", p}, {"no_proxy", "*.example"}}, page, p},
        {{{"https_proxy", p}, {"no_proxy", "localhost"}}, "https://localhost:8443/", ""},
        {{{"https_proxy", p}, {"no_proxy", "localhost"}}, "https://127.0.0.1:8443/", p},
        {{{"https_proxy", p}, {"no_proxy", "127.0.0.1"}}, "https://127.0.0.1:8443/", ""},
        {{{"https_proxy", p}, {"no_proxy", "127.0.0.0/8"}}, "https://127.1.2.3/", ""},
        {{{"https_proxy", p}, {"no_proxy", "10.0.0.0/8"}}, "https://127.1.2.3/", p},
        {{{"https_proxy", p}, {"no_proxy", "127.0.0"}}, "https://127.0.0.1/", p},
        {{{"https_proxy", p}, {"no_proxy", "::1"}}, "https://[::1]:8443/", ""},
        {{{"https_proxy", p}, {"no_proxy", "fd00::/8"}}, "https://[fd12::1]/", ""},
        {{{"https_proxy", p}, {"no_proxy", "fd00::/8"}}, "https://[fe12::1]/", p},
        {{{"https_proxy", p}}, "not a url", ""},
    };
    for (const Case& c : cases) {
        const EnvironmentReader variable = [&c](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found != c.variables.end() ? std::optional(found->second) : std::nullopt;
        };
        EXPECT_EQ(proxies_in_environment(c.url, variable), std::vector{c.proxy})
            << testing::PrintToString(c.variables) << " " << c.url;
    }
}

}  // namespace
}  // namespace kobelin
