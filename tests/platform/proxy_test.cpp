// Pages that the system's proxy setting sends through a tunnelling proxy on loopback, or past it
// straight to the site, page by page.
#include "platform/errors.h"
#include "platform/network_start.h"
#include "site/https_server.h"
#include "tests/platform/proxy_setting.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/scripted_tls_server.h"
#include "tests/support/short_timeouts.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tls_tunnel_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kobelin {
namespace harness {

void serve_two_pages(site::HttpsServer& server) {
    server.add_page("/search/search", "page 1");
    server.add_page("/2", "page 2");
}

Fetches fetch_in_turn(const std::vector<std::string>& urls) {
    Fetches fetches;
    // The pauses take no time: each one is in the retry it belongs to.
    Fetcher fetcher(support::short_timeouts(),
                    {[](std::chrono::seconds) {},
                     [&fetches](const Retry& retry) { fetches.retries.push_back(retry); }});
    try {
        for (const std::string& url : urls) fetches.bodies.push_back(fetcher.get(url).body);
    } catch (const Failure& failure) {
        fetches.failure = failure.what();
    }
    return fetches;
}

}  // namespace harness

namespace {

using namespace harness;
using site::HttpsServer;
using support::certificates;

std::vector<std::string> targets_of(const std::vector<site::RecordedRequest>& requests) {
    std::vector<std::string> targets;
    for (const site::RecordedRequest& request : requests) targets.push_back(request.target);
    return targets;
}

// A page asked for three times, `cause` each time, that then failed: the failure goes on with
// one of `endings`.
void expect_three_attempts(const Fetches& fetches, const std::string& url, const std::string& cause,
                           const std::vector<std::string>& endings) {
    EXPECT_TRUE(fetches.bodies.empty());
    ASSERT_EQ(fetches.retries.size(), 2u) << fetches.failure;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(fetches.retries[i].cause, cause);
        EXPECT_EQ(fetches.retries[i].pause, std::chrono::seconds(2 << i));
        EXPECT_EQ(fetches.retries[i].attempt, static_cast<int>(i) + 2);
    }
    const std::string opening = "ページを取得できません: " + url + ": " + cause;
    EXPECT_TRUE(std::any_of(endings.begin(), endings.end(), [&](const std::string& ending) {
        return fetches.failure.starts_with(opening + ending);
    })) << fetches.failure;
}

std::string origin_at(const std::string& host, int port) {
    return "https://" + host + ":" + std::to_string(port);
}

// Both names reach the same server; the setting sends "localhost" direct.
class ProxyFetch : public testing::Test {
  protected:
    static void SetUpTestSuite() { initialise_network(); }

    support::ConnectProxy proxy_;
    ProxySetting setting_{proxy_.address(), "localhost"};
};

struct RouteCase {
    const char* name;
    std::string first_host;   // the search page's
    std::string second_host;  // the next page's
    // Without the port, which is known only once the server is up. A host stands here once even if
    // both pages go through the proxy.
    std::vector<std::string> tunnelled_hosts;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class PageRoute : public ProxyFetch, public testing::WithParamInterface<RouteCase> {};

TEST_P(PageRoute, EachPageGoesTheWayTheSettingSaysForItsHost) {
    const RouteCase& c = GetParam();
    HttpsServer server(certificates().good);
    serve_two_pages(server);
    const Fetches fetches = fetch_in_turn({origin_at(c.first_host, server.port()) + search_target,
                                           origin_at(c.second_host, server.port()) + "/2"});

    EXPECT_EQ(fetches.failure, "");
    EXPECT_EQ(fetches.bodies, (std::vector<std::string>{"page 1", "page 2"}));
    EXPECT_TRUE(fetches.retries.empty());
    EXPECT_EQ(targets_of(server.requests()), (std::vector<std::string>{search_target, "/2"}));
    std::vector<std::string> tunnels;
    for (const std::string& host : c.tunnelled_hosts)
        tunnels.push_back(host + ":" + std::to_string(server.port()));
    EXPECT_EQ(proxy_.tunnels(), tunnels) << "one tunnel per proxied host, reused";
    EXPECT_TRUE(proxy_.other_requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PageRoute,
    testing::Values(RouteCase{"BothThroughTheProxy", "127.0.0.1", "127.0.0.1", {"127.0.0.1"}},
                    RouteCase{"NextPageBypassed", "127.0.0.1", "localhost", {"127.0.0.1"}},
                    RouteCase{"NextPageThroughTheProxy", "localhost", "127.0.0.1", {"127.0.0.1"}},
                    RouteCase{"BothBypassed", "localhost", "localhost", {}}),
    [](const auto& info) { return info.param.name; });

// The proxy carries the TLS bytes only: the site's certificate is checked as without it.
TEST_F(ProxyFetch, TheSitesCertificateIsCheckedThroughTheTunnel) {
    HttpsServer server(certificates().untrusted);
    serve_two_pages(server);
    const Fetches fetches = fetch_in_turn({server.url(search_target)});

    EXPECT_TRUE(fetches.bodies.empty());
    EXPECT_TRUE(fetches.retries.empty());
    EXPECT_NE(fetches.failure.find(": サーバーの証明書を確かめられません (libcurl 60): "),
              std::string::npos)
        << fetches.failure;
    EXPECT_EQ(proxy_.tunnels(),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProxyFetch, ATunnelTheProxyRefusesFailsThePageWithTheProxysAnswer) {
    const std::string url = origin_at("127.0.0.1", support::closed_port()) + search_target;
    const Fetches fetches = fetch_in_turn({url});

    // The proxy's 502 tells of a site that does not answer: asked again, as when a direct
    // connection is refused.
    const std::string refused = "プロキシがサイトへの接続を断りました (HTTP 502)";
    expect_three_attempts(fetches, url, refused, {" (libcurl 56): "});
    EXPECT_EQ(proxy_.tunnels().size(), 3u);
}

// libcurl names the host it could not reach, which was the proxy's: the cause says so.
TEST_F(ProxyFetch, AProxyThatCannotBeReachedIsNamed) {
    const std::string unreachable = "127.0.0.1:" + std::to_string(support::closed_port());
    const ProxySetting setting(unreachable, "localhost");
    HttpsServer server(certificates().good);
    serve_two_pages(server);
    const std::string url = server.url(search_target);
    const Fetches fetches = fetch_in_turn({url});

    expect_three_attempts(fetches, url, "プロキシ " + unreachable + " に接続できません",
                          {" (libcurl 7): "});
    EXPECT_TRUE(server.requests().empty());
}

// An https:// proxy is trusted as the site is: a proxy whose certificate is not trusted gets
// no request, a trusted one gets the CONNECT (which this stand-in refuses).
TEST(HttpsProxy, IsTrustedAsTheSiteIs) {
    initialise_network();
    for (const bool trusted : {true, false}) {
        HttpsServer proxy(trusted ? certificates().good : certificates().untrusted);
        const ProxySetting setting("https://127.0.0.1:" + std::to_string(proxy.port()),
                                   "localhost");
        HttpsServer site(certificates().good);
        serve_two_pages(site);
        const Fetches fetches = fetch_in_turn({site.url(search_target)});

        EXPECT_TRUE(fetches.bodies.empty());
        EXPECT_TRUE(fetches.retries.empty());
        const bool refused_certificate =
            fetches.failure.find("unable to get local issuer certificate") != std::string::npos;
        EXPECT_EQ(refused_certificate, !trusted) << fetches.failure;
        EXPECT_EQ(fetches.failure.find("CONNECT") != std::string::npos, trusted) << fetches.failure;
        EXPECT_TRUE(site.requests().empty());
    }
}

// A page that only the end of its connection delimits, through an https:// proxy that ends its
// own TLS cleanly however the site's connection ended: only the site's close_notify makes the
// page whole.
TEST(HttpsProxy, OnlyTheSitesCloseNotifyEndsAPageWhole) {
    initialise_network();
    const std::string page = "<html><body>" + std::string(2000, 'p') + "</body></html>";
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        support::Ending ending;
        std::string body;
    };
    for (const Case& c :
         {Case{"CutWithoutTheSitesCloseNotify", support::Ending::eof, page.substr(0, 37)},
          Case{"EndedByTheSitesCloseNotify", support::Ending::announced_close, page}}) {
        SCOPED_TRACE(c.name);
        support::ScriptedTlsServer site(certificates().good, head + c.body, c.ending);
        const support::TlsTunnelProxy proxy(certificates().good);
        const ProxySetting setting(proxy.url(), "localhost");
        const std::string url = site.url("") + search_target;
        const Fetches fetches = fetch_in_turn({url});

        if (c.ending == support::Ending::announced_close) {
            EXPECT_EQ(fetches.failure, "");
            EXPECT_EQ(fetches.bodies, std::vector{page});
            EXPECT_TRUE(fetches.retries.empty());
            EXPECT_EQ(proxy.tunnels().size(), 1u);
            continue;
        }
        // Asked for three times, then failed: the cut as the program sees it, or as a libcurl
        // that takes a TLS end without close_notify as an error reports it.
        expect_three_attempts(fetches, url, "応答が途中で切れました",
                              {": TLS の close_notify なしに接続が切れました", " (libcurl 56)"});
        EXPECT_EQ(proxy.tunnels().size(), 3u);
        EXPECT_EQ(site.connections(), 3);
    }
}

}  // namespace
}  // namespace kobelin
