#include "platform/system_proxy.h"

#include "platform/utf16_windows.h"

#include <windows.h>
#include <winhttp.h>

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

}  // namespace

// The user's Internet settings, as the browsers of the PC use them.
struct SystemProxy::Settings {
    bool auto_detect = false;
    std::wstring auto_config_url;
    std::string proxy;  // the static ones, also what serves when the automatic ones fail
    std::string bypass;
    Internet session;  // fetches and runs the auto-config script; made when first needed
    bool automatic_failed = false;

    bool automatic() const {
        return (auto_detect || !auto_config_url.empty()) && !automatic_failed;
    }
    std::optional<std::string> automatic_proxy_for(const std::string& url);
};

// Empty when no script was found or it could not run. A failure is taken to hold for the rest
// of the run: looking for a script that is not there can take seconds each time.
std::optional<std::string> SystemProxy::Settings::automatic_proxy_for(const std::string& url) {
    if (!session) {
        session.reset(WinHttpOpen(L"Kobelin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) return std::nullopt;
        WinHttpSetTimeouts(session.get(), 5'000, 5'000, 10'000, 10'000);
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (auto_detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!auto_config_url.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = auto_config_url.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const BOOL found = WinHttpGetProxyForUrl(session.get(), utf16(url).c_str(), &options, &info);
    const GlobalText list(info.lpszProxy);
    const GlobalText bypass_list(info.lpszProxyBypass);
    if (!found) return std::nullopt;
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::string();
    // The script has looked at the host already, loopback names included.
    return proxy_in_lists(text_of(list.get()), "<-loopback>;" + text_of(bypass_list.get()), url);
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
// page's choice decides for this one.
ProxyRoute SystemProxy::route_for(const std::string& url) {
    Settings& s = *settings_;
    if (s.automatic()) {
        if (std::optional<std::string> proxy = s.automatic_proxy_for(url)) {
            return {std::move(*proxy), std::string()};
        }
        s.automatic_failed = true;
    }
    return {proxy_in_lists(s.proxy, s.bypass, url), std::string()};
}

}  // namespace kobelin
