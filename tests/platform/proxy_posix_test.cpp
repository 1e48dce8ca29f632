// The environment's variables that name the proxy on POSIX, in the forms other programs take.
#include "platform/network_start.h"
#include "site/https_server.h"
#include "tests/platform/proxy_setting.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace kobelin
