// What only Windows' proxy settings can say: an auto-config script that the user's Internet
// settings name, run by WinHTTP for each page.
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/platform/proxy_setting.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

using namespace harness;

TEST(ProxyAutoConfig, TheScriptChoosesTheWayOfEachPage) {
    initialise_libraries();
    support::ConnectProxy proxy;
    // Served by a second one, so that the script can name the first.
    const support::ConnectProxy script_host(
        "function FindProxyForURL(url, host) {\n"
        "  return host == \"localhost\" ? \"DIRECT\" : \"PROXY " +
        proxy.address() + "\";\n}\n");
    const ProxySetting setting(ProxySetting::AutoConfigScript{script_host.script_url()});
    site::HttpsServer server(certificates().good);
    const std::string port = std::to_string(server.port());
    serve_two_pages(server, "https://localhost:" + port + "/2");
    support::TempFolder folder;
    RunRecord record;
    run("kw", recording_environment(server.origin(), folder.path(), record), record);

    EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
    EXPECT_TRUE(record.errors.empty()) << record.errors.front();
    EXPECT_EQ(files_in(folder.path()),
              (std::map<std::string, std::string>{
                  {result_name("kw"), expected_file({{"p1", 100}, {"p2", 37}})}}));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"127.0.0.1:" + port});
    ASSERT_FALSE(script_host.other_requests().empty());
    EXPECT_TRUE(script_host.other_requests().front().starts_with("GET /proxy.pac "))
        << script_host.other_requests().front();
}

// Where no script answers, the manual proxy serves, for every page of the run.
TEST(ProxyAutoConfig, AScriptThatCannotBeFetchedLeavesTheManualProxy) {
    initialise_libraries();
    support::ConnectProxy proxy;
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port()) + "/proxy.pac";
    const ProxySetting setting(ProxySetting::AutoConfigScript{nowhere, proxy.address()});
    site::HttpsServer server(certificates().good);
    serve_two_pages(server, server.url("/2"));
    support::TempFolder folder;
    RunRecord record;
    run("kw", recording_environment(server.origin(), folder.path(), record), record);

    EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
    EXPECT_TRUE(record.errors.empty()) << record.errors.front();
    EXPECT_EQ(proxy.tunnels(),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    // Both pages on that one tunnel: the first one too, whose script was the one that failed.
    const std::vector<site::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

}  // namespace
}  // namespace kobelin
