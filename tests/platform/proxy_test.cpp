// Runs that the system's proxy setting sends through a tunnelling proxy on loopback, or past it
// straight to the site, page by page.
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/extraction/scripted_tls_server.h"
#include "tests/platform/proxy_setting.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tls_tunnel_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kobelin {
namespace harness {

void serve_two_pages(site::HttpsServer& server, const std::string& next_url) {
    server.add_page("/search/search", page_html("p1", 100, support::pager_to(next_url)));
    server.add_page("/2", page_html("p2", 37));
}

}  // namespace harness

namespace {

using namespace harness;
using site::HttpsServer;

std::vector<std::string> targets_of(const std::vector<site::RecordedRequest>& requests) {
    std::vector<std::string> targets;
    for (const site::RecordedRequest& request : requests) targets.push_back(request.target);
    return targets;
}

const std::string search_target = "/search/search?p=kw&n=100&mode=2";

// The lines of a search asked for three times, `cause` each time, that then stopped the run
// early: the last line goes on with one of `endings`.
void expect_three_attempts(const std::vector<std::string>& errors, const std::string& url,
                           const std::string& cause, const std::vector<std::string>& endings) {
    ASSERT_EQ(errors.size(), 3u) << testing::PrintToString(errors);
    EXPECT_EQ(errors[0], retry_line(1, url, cause, 2, 2));
    EXPECT_EQ(errors[1], retry_line(1, url, cause, 4, 3));
    const std::string opening = "抽出を中止しました: 1 ページ目 (" + url +
                                "): ページを取得できません: " + url + ": " + cause;
    EXPECT_TRUE(std::any_of(endings.begin(), endings.end(), [&](const std::string& ending) {
        return errors[2].starts_with(opening + ending);
    })) << errors[2];
}

// Both names reach the same server; the setting sends "localhost" direct.
class ProxyRun : public testing::Test {
  protected:
    static void SetUpTestSuite() { initialise_libraries(); }

    void run_from(const std::string& origin) {
        run("kw", recording_environment(origin, folder_.path(), record_), record_);
    }
    static std::string origin_at(const std::string& host, int port) {
        return "https://" + host + ":" + std::to_string(port);
    }

    support::ConnectProxy proxy_;
    ProxySetting setting_{proxy_.address(), "localhost"};
    support::TempFolder folder_;
    RunRecord record_;
};

struct RouteCase {
    const char* name;
    std::string first_host;   // the search page's
    std::string second_host;  // where its next link goes
    std::vector<std::string> tunnelled_hosts;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class PageRoute : public ProxyRun, public testing::WithParamInterface<RouteCase> {};

TEST_P(PageRoute, EachPageGoesTheWayTheSettingSaysForItsHost) {
    const RouteCase& c = GetParam();
    HttpsServer server(certificates().good);
    const std::string second = origin_at(c.second_host, server.port()) + "/2";
    serve_two_pages(server, second);
    run_from(origin_at(c.first_host, server.port()));

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::done});
    EXPECT_TRUE(record_.errors.empty()) << record_.errors.front();
    EXPECT_EQ(files_in(folder_.path()),
              (std::map<std::string, std::string>{
                  {result_name("kw"), expected_file({{"p1", 100}, {"p2", 37}})}}));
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
TEST_F(ProxyRun, TheSitesCertificateIsCheckedThroughTheTunnel) {
    HttpsServer server(certificates().untrusted);
    server.add_page("/search/search", page_html("p1", 100));
    run_from(server.origin());

    EXPECT_TRUE(record_.outcomes.empty());
    ASSERT_EQ(record_.errors.size(), 1u);
    EXPECT_NE(record_.errors[0].find(": サーバーの証明書を確かめられません (libcurl 60): "),
              std::string::npos)
        << record_.errors[0];
    EXPECT_EQ(proxy_.tunnels(),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(files_in(folder_.path()).empty());
}

TEST_F(ProxyRun, ATunnelTheProxyRefusesStopsTheRunWithTheProxysAnswer) {
    const std::string origin = origin_at("127.0.0.1", closed_port());
    run_from(origin);

    // The proxy's 502 tells of a site that does not answer: asked again, as when a direct
    // connection is refused.
    const std::string url = origin + search_target;
    const std::string refused = "プロキシがサイトへの接続を断りました (HTTP 502)";
    EXPECT_TRUE(record_.outcomes.empty());
    expect_three_attempts(record_.errors, url, refused, {" (libcurl 56): "});
    EXPECT_EQ(proxy_.tunnels().size(), 3u);
    EXPECT_TRUE(files_in(folder_.path()).empty());
}

// libcurl names the host it could not reach, which was the proxy's: the cause says so.
TEST_F(ProxyRun, AProxyThatCannotBeReachedIsNamed) {
    const std::string unreachable = "127.0.0.1:" + std::to_string(closed_port());
    const ProxySetting setting(unreachable, "localhost");
    HttpsServer server(certificates().good);
    server.add_page("/search/search", page_html("p1", 3));
    run_from(server.origin());

    const std::string url = server.url(search_target);
    const std::string cause = "プロキシ " + unreachable + " に接続できません";
    EXPECT_TRUE(record_.outcomes.empty());
    expect_three_attempts(record_.errors, url, cause, {" (libcurl 7): "});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(files_in(folder_.path()).empty());
}

// An https:// proxy is trusted as the site is: a proxy whose certificate is not trusted gets
// no request, a trusted one gets the CONNECT (which this stand-in refuses).
TEST(HttpsProxy, IsTrustedAsTheSiteIs) {
    initialise_libraries();
    for (const bool trusted : {true, false}) {
        HttpsServer proxy(trusted ? certificates().good : certificates().untrusted);
        const ProxySetting setting("https://127.0.0.1:" + std::to_string(proxy.port()),
                                   "localhost");
        HttpsServer site(certificates().good);
        support::TempFolder folder;
        RunRecord record;
        run("kw", recording_environment(site.origin(), folder.path(), record), record);

        ASSERT_EQ(record.errors.size(), 1u);
        const bool refused_certificate =
            record.errors[0].find("unable to get local issuer certificate") != std::string::npos;
        EXPECT_EQ(refused_certificate, !trusted) << record.errors[0];
        EXPECT_EQ(record.errors[0].find("CONNECT") != std::string::npos, trusted)
            << record.errors[0];
        EXPECT_TRUE(site.requests().empty());
    }
}

// A page that only the end of its connection delimits, through an https:// proxy that ends its
// own TLS cleanly however the site's connection ended: only the site's close_notify makes the
// page whole.
TEST(HttpsProxy, OnlyTheSitesCloseNotifyEndsAPageWhole) {
    initialise_libraries();
    const std::string page = page_html("p1", 40);
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        Ending ending;
        std::string body;
    };
    for (const Case& c : {Case{"CutWithoutTheSitesCloseNotify", Ending::eof, page.substr(0, 37)},
                          Case{"EndedByTheSitesCloseNotify", Ending::announced_close, page}}) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer site(certificates().good, head + c.body, c.ending);
        const support::TlsTunnelProxy proxy(certificates().good);
        const ProxySetting setting(proxy.url(), "localhost");
        support::TempFolder folder;
        RunRecord record;
        const std::string origin = site.url("");
        run("kw", recording_environment(origin, folder.path(), record), record);

        if (c.ending == Ending::announced_close) {
            EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
            EXPECT_TRUE(record.errors.empty()) << record.errors.front();
            EXPECT_EQ(files_in(folder.path()),
                      (std::map<std::string, std::string>{
                          {result_name("kw"), expected_file({{"p1", 40}})}}));
            EXPECT_EQ(proxy.tunnels().size(), 1u);
            continue;
        }
        // Asked for three times, then the run stops early: the cut as the program sees it, or
        // as a libcurl that takes a TLS end without close_notify as an error reports it.
        EXPECT_TRUE(record.outcomes.empty());
        expect_three_attempts(record.errors, origin + search_target, "応答が途中で切れました",
                              {": TLS の close_notify なしに接続が切れました", " (libcurl 56)"});
        EXPECT_TRUE(files_in(folder.path()).empty());
        EXPECT_EQ(proxy.tunnels().size(), 3u);
        EXPECT_EQ(site.connections(), 3);
    }
}

}  // namespace
}  // namespace kobelin
