// What only Windows' proxy settings can say: an auto-config script that the user's Internet
// settings name, run by WinHTTP once per host; lists of proxies tried in turn; a proxy that
// wants the user's Windows sign-in.
#include "platform/network_start.h"
#include "site/https_server.h"
#include "tests/platform/proxy_setting.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#define SECURITY_WIN32
#include <windows.h>
// After windows.h, whose types they use.
#include <security.h>
#include <sspi.h>
#include <winhttp.h>

namespace kobelin {
namespace {

using namespace harness;
using support::certificates;
using support::closed_port;

// An auto-config script whose function returns `expression`.
std::string script_returning(const std::string& expression) {
    return "function FindProxyForURL(url, host) {\n  return " + expression + ";\n}\n";
}

TEST(ProxyAutoConfig, TheScriptChoosesTheWayOfEachPage) {
    initialise_network();
    support::ConnectProxy proxy;
    // Served by a second one, so that the script can name the first.
    const support::ConnectProxy script_host(
        script_returning("host == \"localhost\" ? \"DIRECT\" : \"PROXY " + proxy.address() + "\""));
    const ProxySetting setting(ProxySetting::AutoConfigScript{script_host.script_url()});
    site::HttpsServer server(certificates().good);
    const std::string port = std::to_string(server.port());
    serve_two_pages(server);
    const Fetches fetches =
        fetch_in_turn({server.url(search_target), "https://localhost:" + port + "/2"});

    EXPECT_EQ(fetches.failure, "");
    EXPECT_EQ(fetches.bodies, (std::vector<std::string>{"page 1", "page 2"}));
    EXPECT_TRUE(fetches.retries.empty());
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(proxy.tunnels(), std::vector<std::string>{"127.0.0.1:" + port});
    ASSERT_FALSE(script_host.other_requests().empty());
    EXPECT_TRUE(script_host.other_requests().front().starts_with("GET /proxy.pac "))
        << script_host.other_requests().front();
}

// Where no script answers, the manual proxy serves, for every page.
TEST(ProxyAutoConfig, AScriptThatCannotBeFetchedLeavesTheManualProxy) {
    initialise_network();
    support::ConnectProxy proxy;
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port()) + "/proxy.pac";
    const ProxySetting setting(ProxySetting::AutoConfigScript{nowhere, proxy.address()});
    site::HttpsServer server(certificates().good);
    serve_two_pages(server);
    const Fetches fetches = fetch_in_turn({server.url(search_target), server.url("/2")});

    EXPECT_EQ(fetches.failure, "");
    EXPECT_TRUE(fetches.retries.empty());
    EXPECT_EQ(proxy.tunnels(),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    // Both pages on that one tunnel: the first one too, whose script was the one that failed.
    const std::vector<site::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

// The two pages on one host, fetched by one client; what it made of them.
Fetches fetch_two_pages(site::HttpsServer& server) {
    serve_two_pages(server);
    const Fetches fetches = fetch_in_turn({server.url(search_target), server.url("/2")});
    EXPECT_EQ(fetches.bodies, (std::vector<std::string>{"page 1", "page 2"})) << fetches.failure;
    return fetches;
}

std::string dead_proxy() { return "127.0.0.1:" + std::to_string(closed_port()); }

TEST(ProxyFailover, AManualListGoesOnToTheNextProxy) {
    initialise_network();
    support::ConnectProxy live;
    const ProxySetting setting(dead_proxy() + ";" + live.address(), "localhost");
    site::HttpsServer server(certificates().good);
    const Fetches fetches = fetch_two_pages(server);

    EXPECT_EQ(fetches.failure, "");
    EXPECT_TRUE(fetches.retries.empty());
    EXPECT_EQ(live.tunnels(),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
}

// What a script names, in order: each way is tried when the one before cannot be reached, and
// a direct connection only where the script says DIRECT, as WinHTTP's list of the ways gives it.
struct ScriptCase {
    const char* name;
    std::string listed_after_a_dead_proxy;  // "PROXY live" stands for the live proxy
    bool direct;                            // whether the page may then go direct
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// Whether WinHTTP gives every way the script at `url` lists for a page, as Windows 8 and later
// do through the proxy resolver; Wine 8 has no resolver, and its older call gives the first
// way only.
bool winhttp_gives_every_way(const std::string& url) {
    const HINTERNET resolving =
        WinHttpOpen(L"Kobelin test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    HINTERNET resolver = nullptr;
    const bool resolves = WinHttpCreateProxyResolver(resolving, &resolver) == ERROR_SUCCESS;
    if (resolves) WinHttpCloseHandle(resolver);
    WinHttpCloseHandle(resolving);
    if (resolves) return true;
    const HINTERNET session = WinHttpOpen(L"Kobelin test", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    const std::wstring script(url.begin(), url.end());
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
    WINHTTP_PROXY_INFO info{};
    const bool found =
        WinHttpGetProxyForUrl(session, L"https://127.0.0.1/", &options, &info) != FALSE;
    const bool whole = found && info.lpszProxy != nullptr && wcschr(info.lpszProxy, L';');
    GlobalFree(info.lpszProxy);
    GlobalFree(info.lpszProxyBypass);
    WinHttpCloseHandle(session);
    return whole;
}

class ScriptFailover : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptFailover, TheNextWayOfTheScriptsListIsTaken) {
    const ScriptCase& c = GetParam();
    initialise_network();
    support::ConnectProxy live;
    const std::string dead = dead_proxy();
    std::string listed = "PROXY " + dead + c.listed_after_a_dead_proxy;
    if (const std::size_t at = listed.find("PROXY live"); at != std::string::npos)
        listed.replace(at, 10, "PROXY " + live.address());
    const support::ConnectProxy script_host(script_returning("\"" + listed + "\""));
    const ProxySetting setting(ProxySetting::AutoConfigScript{script_host.script_url()});
    site::HttpsServer server(certificates().good);
    serve_two_pages(server);
    const Fetches fetches = fetch_in_turn({server.url(search_target), server.url("/2")});

    const bool every_way = winhttp_gives_every_way(script_host.script_url());
    const bool live_listed = c.listed_after_a_dead_proxy.find("live") != std::string::npos;
    const bool reached = every_way && (live_listed || c.direct);
    EXPECT_EQ(live.tunnels().size(), every_way && live_listed ? 1u : 0u);
    if (reached) {
        EXPECT_EQ(fetches.failure, "");
        EXPECT_EQ(fetches.bodies, (std::vector<std::string>{"page 1", "page 2"}));
        EXPECT_TRUE(fetches.retries.empty());
        EXPECT_EQ(server.requests().size(), 2u);
        return;
    }
    // Only the dead proxy to go by: the page never reaches the site, not even directly, and the
    // cause names that proxy.
    EXPECT_TRUE(fetches.bodies.empty());
    EXPECT_NE(fetches.failure.find("プロキシ " + dead + " に接続できません (libcurl 7)"),
              std::string::npos)
        << fetches.failure;
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, ScriptFailover,
                         testing::Values(ScriptCase{"DeadThenLive", "; PROXY live", false},
                                         ScriptCase{"DeadThenDirect", "; DIRECT", true},
                                         ScriptCase{"DeadAlone", "", false}),
                         [](const auto& info) { return info.param.name; });

// The script sees the origin only, not the keyword in the search page's query, and is asked
// once for both pages of the host.
TEST(ProxyAutoConfig, TheScriptSeesTheOriginOnceARun) {
    initialise_network();
    support::ConnectProxy proxy;
    const support::ConnectProxy script_host(
        script_returning("url.indexOf(\"search\") < 0 && url.indexOf(\"?\") < 0 ? \"PROXY " +
                         proxy.address() + "\" : \"DIRECT\""));
    const ProxySetting setting(ProxySetting::AutoConfigScript{script_host.script_url()});
    site::HttpsServer server(certificates().good);
    const Fetches fetches = fetch_two_pages(server);

    EXPECT_EQ(fetches.failure, "");
    EXPECT_EQ(proxy.tunnels(),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
    EXPECT_EQ(script_host.other_requests().size(), 1u) << "the script fetched once";
}

// Whether this system's SSPI can sign in with the logon to a server at all: Wine has NTLM only
// with Samba's winbind helper, and Kerberos only with a ticket.
bool logon_sign_in_available() {
    CredHandle credentials;
    TimeStamp expiry;
    wchar_t package[] = L"Negotiate";
    if (AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, nullptr, nullptr,
                                  nullptr, &credentials, &expiry) != SEC_E_OK) {
        return false;
    }
    unsigned char token[16384];
    SecBuffer buffer{sizeof token, SECBUFFER_TOKEN, token};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &buffer};
    CtxtHandle context;
    ULONG attributes = 0;
    wchar_t target[] = L"HTTP/127.0.0.1";
    const SECURITY_STATUS started =
        InitializeSecurityContextW(&credentials, nullptr, target, 0, 0, SECURITY_NATIVE_DREP,
                                   nullptr, 0, &context, &output, &attributes, &expiry);
    FreeCredentialsHandle(&credentials);
    if (started != SEC_E_OK && started != SEC_I_CONTINUE_NEEDED) return false;
    DeleteSecurityContext(&context);
    return true;
}

TEST(ProxySignIn, AProxyAskingForTheWindowsSignInGetsIt) {
    if (!logon_sign_in_available()) {
        GTEST_SKIP() << "this system's SSPI cannot sign in with the logon (Wine without winbind)";
    }
    initialise_network();
    support::ConnectProxy proxy("", support::ConnectProxy::SignIn::windows);
    const ProxySetting setting(proxy.address(), "localhost");
    site::HttpsServer server(certificates().good);
    const Fetches fetches = fetch_two_pages(server);

    EXPECT_EQ(fetches.failure, "");
    EXPECT_TRUE(fetches.retries.empty());
    ASSERT_EQ(proxy.sign_ins().size(), 1u);
    EXPECT_TRUE(proxy.sign_ins()[0] == "Negotiate" || proxy.sign_ins()[0] == "NTLM")
        << proxy.sign_ins()[0];
}

// A proxy whose Kerberos fails turns the Negotiate token down while it offers NTLM too: the
// next attempt signs in with NTLM, as a browser gets through there.
TEST(ProxySignIn, NegotiateTurnedDownIsFollowedByNtlm) {
    initialise_network();
    support::ConnectProxy proxy("", support::ConnectProxy::SignIn::ntlm_only);
    const ProxySetting setting(proxy.address(), "localhost");
    site::HttpsServer server(certificates().good);
    serve_two_pages(server);
    const std::string url = server.url(search_target);
    const Fetches fetches = fetch_in_turn({url, server.url("/2")});

    ASSERT_EQ(fetches.retries.size(), 1u) << fetches.failure;
    EXPECT_EQ(fetches.retries[0].cause,
              "プロキシが Negotiate でのサインインを断りました (HTTP 407)");
    EXPECT_EQ(fetches.retries[0].pause, std::chrono::seconds(2));
    EXPECT_EQ(fetches.retries[0].attempt, 2);
    if (logon_sign_in_available()) {
        EXPECT_EQ(fetches.failure, "");
        EXPECT_EQ(proxy.sign_ins(), (std::vector<std::string>{"Negotiate", "NTLM"}));
        EXPECT_EQ(server.requests().size(), 2u);
        return;
    }
    // Wine without winbind: SSPI makes neither token, so both sign-ins fail, one attempt each
    // (NTLM's with SSPI's own error), and the failure names both.
    EXPECT_TRUE(fetches.failure.starts_with(
        "ページを取得できません: " + url +
        ": プロキシへのサインインが Negotiate でも NTLM でもできませんでした (libcurl 94): "))
        << fetches.failure;
    EXPECT_TRUE(proxy.sign_ins().empty());
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kobelin
