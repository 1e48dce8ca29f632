#include "platform/system_proxy.h"

#include "platform/http_text.h"
#include "platform/lookup_failures.h"
#include "platform/utf16_windows.h"

// In the order the IP helper's documentation gives: winsock2.h before windows.h, and the
// address types before the notifications that use them.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <windows.h>

#include <iphlpapi.h>
#include <winhttp.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kobelin {
namespace {

using namespace std::chrono_literals;

// WinHTTP hands its strings over in GlobalAlloc'd memory.
struct GlobalFreer {
    void operator()(wchar_t* text) const { GlobalFree(text); }
};
using GlobalText = std::unique_ptr<wchar_t, GlobalFreer>;

struct InternetCloser {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Event = std::unique_ptr<void, HandleCloser>;

// WinHTTP leaves a setting that is not there null.
std::string text_of(const wchar_t* text) { return text != nullptr ? utf8(text) : std::string(); }

// Long enough that a script that is not there is not waited for on every run; short enough
// that one that failed for a moment in a way the network's word does not tell is soon tried.
constexpr std::chrono::seconds failure_bound = 2min;

// WinHTTP's sessions for the whole process, kept to its end: WinHTTP caches the script it
// found, and where, with the session. One lookup at a time: automatic detection is bounded by
// nothing of WinHTTP's, so a run waits for the lookup only as long as its page may take, and a
// lookup it gave up on goes on meanwhile, for the runs after it.
struct ScriptSession {
    std::mutex mutex;
    std::condition_variable idle;
    bool busy = false;
    Internet resolving;
    Internet plain;
    LookupFailures failures{failure_bound};
};

// An address that comes or goes (the Wi-Fi or the VPN up, a laptop waking in another network)
// may bring a script where there was none: WinHTTP's own cache starts afresh then too.
void CALLBACK address_changed(void* failures, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE) {
    static_cast<LookupFailures*>(failures)->network_changed();
}

ScriptSession& script_session() {
    static auto* shared = [] {
        auto* made = new ScriptSession;
        // For the process's life, so never cancelled. Without it, failures count for the bound.
        HANDLE notification = nullptr;
        NotifyUnicastIpAddressChange(AF_UNSPEC, address_changed, &made->failures, FALSE,
                                     &notification);
        return made;
    }();
    return *shared;
}

// What WinHTTP tells of one lookup, from a thread of its own.
struct Completion {
    Event done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    DWORD error = ERROR_SUCCESS;
};

void CALLBACK lookup_callback(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD) {
    auto* completion = reinterpret_cast<Completion*>(context);
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR)
        completion->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ||
        status == WINHTTP_CALLBACK_STATUS_GETPROXYFORURL_COMPLETE) {
        SetEvent(completion->done.get());
    }
}

// One proxy of the script's list in libcurl's form; "" where the list says DIRECT.
std::string as_curl_proxy(const WINHTTP_PROXY_RESULT_ENTRY& entry) {
    if (!entry.fProxy) return "";
    const char* scheme = entry.ProxyScheme == INTERNET_SCHEME_HTTPS   ? "https://"
                         : entry.ProxyScheme == INTERNET_SCHEME_SOCKS ? "socks4://"
                                                                      : "http://";
    std::string host = text_of(entry.pwszProxy);
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return scheme + host + ":" + std::to_string(entry.ProxyPort);
}

// What the script says for the URL, each way in its own entry, DIRECT included where it names
// it: the list as Windows 8 and later give it. An error code when it could not be had or run;
// none when this system has no resolver.
std::optional<DWORD> ask_resolver(HINTERNET session, const std::wstring& url,
                                  WINHTTP_AUTOPROXY_OPTIONS& options,
                                  std::vector<std::string>& proxies) {
    // Made first, so it outlives the resolver, whose callback it is.
    Completion completion;
    if (!completion.done) return DWORD{GetLastError()};
    HINTERNET raw = nullptr;
    if (WinHttpCreateProxyResolver(session, &raw) != ERROR_SUCCESS) return std::nullopt;
    const Internet resolver(raw);
    WinHttpSetStatusCallback(
        resolver.get(), lookup_callback,
        WINHTTP_CALLBACK_FLAG_REQUEST_ERROR | WINHTTP_CALLBACK_FLAG_GETPROXYFORURL_COMPLETE, 0);
    const DWORD asked = WinHttpGetProxyForUrlEx(resolver.get(), url.c_str(), &options,
                                                reinterpret_cast<DWORD_PTR>(&completion));
    if (asked != ERROR_IO_PENDING) return asked;
    WaitForSingleObject(completion.done.get(), INFINITE);
    if (completion.error != ERROR_SUCCESS) return completion.error;
    WINHTTP_PROXY_RESULT result{};
    if (const DWORD got = WinHttpGetProxyResult(resolver.get(), &result); got != ERROR_SUCCESS)
        return got;
    for (DWORD i = 0; i < result.cEntries; ++i)
        proxies.push_back(as_curl_proxy(result.pEntries[i]));
    WinHttpFreeProxyResult(&result);
    // A script that names no way at all leaves nothing to try but the site itself.
    if (proxies.empty()) proxies.emplace_back();
    return DWORD{ERROR_SUCCESS};
}

// The same from the call that gives the list as one string, for a system without the resolver
// (Wine 8 has none). The string names a DIRECT only where the script does.
DWORD ask_for_list(HINTERNET session, const std::wstring& url, WINHTTP_AUTOPROXY_OPTIONS& options,
                   std::vector<std::string>& proxies) {
    WINHTTP_PROXY_INFO info{};
    const bool found = WinHttpGetProxyForUrl(session, url.c_str(), &options, &info) != FALSE;
    const DWORD error = found ? ERROR_SUCCESS : GetLastError();
    const GlobalText list(info.lpszProxy);
    const GlobalText bypass_list(info.lpszProxyBypass);
    if (!found) return error;
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        proxies = {""};
        return ERROR_SUCCESS;
    }
    // The script has looked at the host already, loopback names included.
    proxies = proxies_in_lists(text_of(list.get()), "<-loopback>;" + text_of(bypass_list.get()),
                               utf8(url));
    return ERROR_SUCCESS;
}

// The sessions the lookups go through: the resolver needs an asynchronous one, the older call
// a plain one.
struct Sessions {
    HINTERNET resolving;
    HINTERNET plain;
};

DWORD ask_script_once(const Sessions& sessions, const std::wstring& url,
                      WINHTTP_AUTOPROXY_OPTIONS& options, std::vector<std::string>& proxies) {
    if (const std::optional<DWORD> error = ask_resolver(sessions.resolving, url, options, proxies))
        return *error;
    return ask_for_list(sessions.plain, url, options, proxies);
}

// Without the user's logon first, which WinHTTP would not cache with; with it only when the
// script's server asked for it.
std::optional<std::vector<std::string>> ask_script(const Sessions& sessions,
                                                   const std::wstring& url,
                                                   WINHTTP_AUTOPROXY_OPTIONS options) {
    std::vector<std::string> proxies;
    options.fAutoLogonIfChallenged = FALSE;
    DWORD error = ask_script_once(sessions, url, options, proxies);
    if (error == ERROR_WINHTTP_LOGIN_FAILURE) {
        options.fAutoLogonIfChallenged = TRUE;
        proxies.clear();
        error = ask_script_once(sessions, url, options, proxies);
    }
    if (error != ERROR_SUCCESS) return std::nullopt;
    return proxies;
}

Internet open_session(DWORD flags) {
    Internet session(WinHttpOpen(L"Kobelin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, flags));
    if (session) WinHttpSetTimeouts(session.get(), 5'000, 5'000, 10'000, 10'000);
    return session;
}

// What one lookup found, for the run that waits for it, if it still does.
struct Lookup {
    bool done = false;
    std::optional<std::vector<std::string>> proxies;
};

// WinHTTP's options for the setting; they point into `config_url`.
WINHTTP_AUTOPROXY_OPTIONS options_for(bool detect, const std::wstring& config_url) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!config_url.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = config_url.c_str();
    }
    return options;
}

// On a thread of its own, which outlives a run that stops waiting: it owns all it uses. The
// session is marked busy until it ends.
void start_lookup(ScriptSession& shared, std::shared_ptr<Lookup> lookup, std::string setting,
                  std::wstring url, bool detect, std::wstring config_url) {
    shared.busy = true;
    std::thread([&shared, lookup = std::move(lookup), setting = std::move(setting),
                 url = std::move(url), detect, config_url = std::move(config_url)] {
        std::optional<std::vector<std::string>> proxies = ask_script(
            {shared.resolving.get(), shared.plain.get()}, url, options_for(detect, config_url));
        if (!proxies) shared.failures.failed(setting);
        const std::lock_guard done(shared.mutex);
        lookup->proxies = std::move(proxies);
        lookup->done = true;
        shared.busy = false;
        shared.idle.notify_all();
    }).detach();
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
    std::optional<std::vector<std::string>> automatic_proxies_for(const std::string& url,
                                                                  std::chrono::milliseconds wait);
};

// Empty when no script was found, it could not run, it failed lately, or the lookup took
// longer than `wait`. The script's server gets the user's logon only when it asks.
std::optional<std::vector<std::string>> SystemProxy::Settings::automatic_proxies_for(
    const std::string& url, std::chrono::milliseconds wait) {
    const std::string setting = (auto_detect ? "detect " : "") + utf8(auto_config_url);
    ScriptSession& shared = script_session();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(shared.mutex);
    if (!shared.idle.wait_until(lock, deadline, [&shared] { return !shared.busy; }))
        return std::nullopt;
    // After the wait: the lookup waited for may just have failed.
    if (shared.failures.failed_lately(setting)) return std::nullopt;
    if (!shared.resolving) shared.resolving = open_session(WINHTTP_FLAG_ASYNC);
    if (!shared.plain) shared.plain = open_session(0);
    if (!shared.resolving || !shared.plain) return std::nullopt;
    const auto lookup = std::make_shared<Lookup>();
    start_lookup(shared, lookup, setting, utf16(url), auto_detect, auto_config_url);
    shared.idle.wait_until(lock, deadline, [&lookup] { return lookup->done; });
    return std::move(lookup->proxies);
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
// page's choice decides for this one. The script runs once per scheme, host and port in a run;
// where it cannot be had in time, the run goes on as without one.
ProxyRoute SystemProxy::route_for(const std::string& url, std::chrono::milliseconds wait) {
    Settings& s = *settings_;
    if (s.automatic()) {
        const std::string seen = url_for_script(url);
        if (const auto known = s.from_script.find(seen); known != s.from_script.end())
            return {known->second, true};
        if (std::optional<std::vector<std::string>> proxies = s.automatic_proxies_for(seen, wait)) {
            return {s.from_script[seen] = std::move(*proxies), true};
        }
        s.automatic_failed = true;
    }
    return {proxies_in_lists(s.proxy, s.bypass, url), true};
}

}  // namespace kobelin
