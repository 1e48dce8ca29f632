#include "platform/system_proxy.h"

#include "platform/http_text.h"
#include "platform/utf16_windows.h"

#include <windows.h>
#include <winhttp.h>

#include <map>
#include <mutex>
#include <set>

namespace kobelin {
namespace {

// WinHTTP hands its strings over in GlobalAlloc'd memory.
struct GlobalFreer {
    void operator()(wchar_t* text) const { GlobalFree(text); }
};
using GlobalText = std::unique_ptr<wchar_t, GlobalFreer>;

struct InternetCloser {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// WinHTTP leaves a setting that is not there null.
std::string text_of(const wchar_t* text) { return text != nullptr ? utf8(text) : std::string(); }

// One WinHTTP session for the whole process, kept to its end: WinHTTP caches the script it
// found, and where, with the session. The settings whose script could not be had are kept as
// well, so that a script that is not there is looked for once, not for every run.
struct ScriptSession {
    std::mutex mutex;
    Internet session;
    std::set<std::wstring> failed;
};

ScriptSession& script_session() {
    static auto* shared = new ScriptSession;
    return *shared;
}

// What the script says for the URL; false when it could not be had or run. Without the user's
// logon first, which WinHTTP would not cache with; with it only when the script's server
// asked for it.
bool ask_script(HINTERNET session, const std::wstring& url, WINHTTP_AUTOPROXY_OPTIONS options,
                WINHTTP_PROXY_INFO& info) {
    options.fAutoLogonIfChallenged = FALSE;
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) return true;
    if (GetLastError() != ERROR_WINHTTP_LOGIN_FAILURE) return false;
    options.fAutoLogonIfChallenged = TRUE;
    return WinHttpGetProxyForUrl(session, url.c_str(), &options, &info) != FALSE;
}

}  // namespace

// The user's Internet settings, as the browsers of the PC use them.
struct SystemProxy::Settings {
    bool auto_detect = false;
    std::wstring auto_config_url;
    std::string proxy;  // the static ones, also what serves when the automatic ones fail
    std::string bypass;
    bool automatic_failed = false;
    std::map<std::string, std::vector<std::string>> from_script;  // by the URL the script saw

    bool automatic() const {
        return (auto_detect || !auto_config_url.empty()) && !automatic_failed;
    }
    std::optional<std::vector<std::string>> automatic_proxies_for(const std::string& url);
};

// Empty when no script was found or it could not run. Detection is bounded by the session's
// timeouts; the script's server gets the user's logon only when it asks.
std::optional<std::vector<std::string>> SystemProxy::Settings::automatic_proxies_for(
    const std::string& url) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (auto_detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!auto_config_url.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = auto_config_url.c_str();
    }
    const std::wstring setting = (auto_detect ? L"detect " : L"") + auto_config_url;
    ScriptSession& shared = script_session();
    const std::lock_guard lock(shared.mutex);
    if (shared.failed.contains(setting)) return std::nullopt;
    if (!shared.session) {
        shared.session.reset(WinHttpOpen(L"Kobelin", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!shared.session) return std::nullopt;
        WinHttpSetTimeouts(shared.session.get(), 5'000, 5'000, 10'000, 10'000);
    }
    WINHTTP_PROXY_INFO info{};
    const bool found = ask_script(shared.session.get(), utf16(url), options, info);
    const GlobalText list(info.lpszProxy);
    const GlobalText bypass_list(info.lpszProxyBypass);
    if (!found) {
        shared.failed.insert(setting);
        return std::nullopt;
    }
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::vector<std::string>{""};
    // The script has looked at the host already, loopback names included. WinHTTP leaves out
    // the script's DIRECT; it is the last way, as in the browsers.
    std::vector<std::string> proxies =
        proxies_in_lists(text_of(list.get()), "<-loopback>;" + text_of(bypass_list.get()), url);
    if (proxies.back() != "") proxies.emplace_back();
    return proxies;
}

// No settings at all, as for an account that never had any, means a direct connection.
SystemProxy::SystemProxy() : settings_(std::make_unique<Settings>()) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    const BOOL read = WinHttpGetIEProxyConfigForCurrentUser(&config);
    const GlobalText auto_config_url(config.lpszAutoConfigUrl);
    const GlobalText proxy(config.lpszProxy);
    const GlobalText bypass(config.lpszProxyBypass);
    if (!read) return;
    settings_->auto_detect = config.fAutoDetect != FALSE;
    if (auto_config_url) settings_->auto_config_url = auto_config_url.get();
    settings_->proxy = text_of(proxy.get());
    settings_->bypass = text_of(bypass.get());
}

SystemProxy::~SystemProxy() = default;

// libcurl is told every time, so that neither its reading of the environment nor the last
// page's choice decides for this one. The script runs once per scheme, host and port in a run.
ProxyRoute SystemProxy::route_for(const std::string& url) {
    Settings& s = *settings_;
    if (s.automatic()) {
        const std::string seen = url_for_script(url);
        if (const auto known = s.from_script.find(seen); known != s.from_script.end())
            return {known->second, true};
        if (std::optional<std::vector<std::string>> proxies = s.automatic_proxies_for(seen)) {
            return {s.from_script[seen] = std::move(*proxies), true};
        }
        s.automatic_failed = true;
    }
    return {proxies_in_lists(s.proxy, s.bypass, url), true};
}

}  // namespace kobelin
