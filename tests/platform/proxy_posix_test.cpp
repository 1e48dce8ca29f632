// The environment's variables that name the proxy on POSIX, in the forms other programs take,
// and the hosts they send direct.
#include "platform/system_proxy.h"
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/platform/proxy_setting.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace kobelin {
namespace {

using namespace harness;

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
    initialise_libraries();
    support::ConnectProxy proxy;
    const ProxySetting cleared(proxy.address(), "localhost");  // put back as it was at the end
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    setenv(c.proxy_variable, ("http://" + proxy.address()).c_str(), 1);
    setenv(c.bypass_variable, "localhost", 1);
    site::HttpsServer server(certificates().good);
    const std::string port = std::to_string(server.port());
    serve_two_pages(server, "https://localhost:" + port + "/2");
    support::TempFolder folder;
    RunRecord record;
    run("kw", recording_environment(server.origin(), folder.path(), record), record);

    EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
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
