#include "platform/fetch.h"

#include "platform/ascii.h"
#include "platform/close_notify.h"
#include "platform/content_coding.h"
#include "platform/curl_owners.h"
#include "platform/errors.h"
#include "platform/http_text.h"
#include "platform/proxy_sign_in.h"
#include "platform/retry_policy.h"
#include "platform/system_proxy.h"
#include "platform/system_trust.h"

#include <curl/curl.h>

#include <algorithm>
#include <thread>

namespace kobelin {
namespace {

constexpr const char* user_agent = "Kobelin/" KOBELIN_VERSION;

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
    std::string body;
    std::size_t limit = 0;
    bool too_large = false;
};

// Never throws: libcurl is C.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->limit) {
        transfer->too_large = true;
        return 0;
    }
    try {
        transfer->body.append(data, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

// Without a bundle of its own the client trusts what the system decides.
CURLcode watch_and_let_the_system_verify(CURL* curl, void* ssl_context, void* watch) {
    let_the_system_verify(static_cast<SSL_CTX*>(ssl_context));
    return watch_for_close_notify(curl, ssl_context, watch);
}

Failure fetch_failure(const std::string& url, const std::string& reason) {
    return Failure("ページを取得できません: " + url + ": " + reason);
}

// A busy answer that stands: its body is a notice, not the page. When the site asked for a
// longer wait than the attempts left room for, the user learns how long.
std::string still_busy(const Cause& status, std::optional<std::chrono::seconds> asked,
                       int attempt) {
    if (!asked || attempt >= most_attempts) return status.words;
    return status.words + "。" + std::to_string(asked->count()) +
           " 秒後に再度アクセスするよう求めています";
}

// An attempt that brought no whole answer; outside the client, only the Failure it is.
struct AttemptFailure : Failure {
    AttemptFailure(const std::string& url, Cause why, const std::string& detail,
                   std::chrono::milliseconds time)
        : Failure(fetch_failure(url, why.words + detail)), cause(std::move(why)), took(time) {}
    Cause cause;
    std::chrono::milliseconds took;
};

// A proxy that could not be reached, so that the next of the list is tried: not found, refused,
// or no connection made before the time ran out.
bool unreachable_proxy(CURL* curl, CURLcode result) {
    if (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_CONNECT) return true;
    curl_off_t connected = 0;
    return result == CURLE_OPERATION_TIMEDOUT &&
           curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK &&
           connected == 0;
}

// A proxy as the user knows it: its host and port, without scheme or credentials.
std::string host_and_port(const std::string& proxy) {
    const CurlUrl parsed(curl_url());
    char* host = nullptr;
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, proxy.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return proxy;
    }
    std::string named = CurlText(host).get();
    char* port = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
        named += std::string(":") + CurlText(port).get();
    }
    return named;
}

// A transfer that libcurl ended with `result`, through `proxy` unless that is empty: the
// program's words and the code first, then libcurl's own text and detail, which change between
// its versions. A proxy's refusal of the sign-in has words of its own.
AttemptFailure transfer_failure(CURL* curl, const std::string& url, const std::string& proxy,
                                CURLcode result, const char* detail, bool body_begun,
                                std::chrono::milliseconds took,
                                std::optional<Cause> sign_in_refused) {
    std::string reason = curl_easy_strerror(result);
    if (detail[0] != '\0') reason += std::string(" (") + detail + ")";
    long tunnel = 0;
    const bool refused =
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK && tunnel >= 300;
    // libcurl names the host it could not reach, the proxy's, as if it were the site.
    const bool proxy_unreached =
        !proxy.empty() && result != CURLE_COULDNT_RESOLVE_PROXY && unreachable_proxy(curl, result);
    Cause cause = sign_in_refused   ? std::move(*sign_in_refused)
                  : refused         ? cause_of_refused_tunnel(tunnel)
                  : proxy_unreached ? cause_of_unreachable_proxy(host_and_port(proxy))
                                    : cause_of_result(result, body_begun);
    return AttemptFailure(url, std::move(cause),
                          " (libcurl " + std::to_string(result) + "): " + reason, took);
}

// How long the last transfer took, by libcurl's own measure, which its time-outs use too;
// when it cannot say, all there was.
std::chrono::milliseconds time_taken(CURL* curl, std::chrono::milliseconds left) {
    curl_off_t microseconds = 0;
    if (curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &microseconds) != CURLE_OK) return left;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(microseconds));
}

// At least a millisecond: libcurl takes 0 to mean no limit at all.
void limit_time(CURL* curl, std::chrono::milliseconds left, const std::string& url) {
    const long milliseconds = std::max<long>(1, static_cast<long>(left.count()));
    if (const CURLcode set = curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds);
        set != CURLE_OK) {
        throw fetch_failure(url, curl_easy_strerror(set));
    }
}

// Every Content-Encoding of the last response, in order, as one list.
std::string content_encoding(CURL* curl) {
    std::string codings;
    curl_header* header = nullptr;
    for (std::size_t index = 0;
         curl_easy_header(curl, "Content-Encoding", index, CURLH_HEADER, -1, &header) == CURLHE_OK;
         ++index) {
        if (!codings.empty()) codings += ", ";
        codings += header->value;
        if (index + 1 >= header->amount) break;
    }
    return codings;
}

Failure too_large(const std::string& url, std::size_t limit) {
    return fetch_failure(url, "応答が大きすぎます (" + std::to_string(limit) + " バイトまで)");
}

// One value libcurl gives about the last transfer.
template <typename T>
T info(CURL* curl, CURLINFO what, const std::string& url) {
    T value{};
    const CURLcode result = curl_easy_getinfo(curl, what, &value);
    if (result != CURLE_OK) {
        throw fetch_failure(url,
                            std::string("応答の情報を読めません: ") + curl_easy_strerror(result));
    }
    return value;
}

// True when the body's end was only the connection's end: HTTP/1 without a length or chunking.
bool delimited_by_close(CURL* curl, const std::string& url) {
    const long version = info<long>(curl, CURLINFO_HTTP_VERSION, url);
    const long status = info<long>(curl, CURLINFO_RESPONSE_CODE, url);
    const curl_off_t length = info<curl_off_t>(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, url);
    if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) return false;
    if (status < 200 || status == 204 || status == 304 || length >= 0) return false;
    curl_header* encoding = nullptr;
    if (curl_easy_header(curl, "Transfer-Encoding", 0, CURLH_HEADER, -1, &encoding) == CURLHE_OK &&
        std::string_view(encoding->value).find("chunked") != std::string_view::npos) {
        return false;
    }
    return true;
}

// What the handle points at: the close_notify watch, the error buffer and the body.
struct Targets {
    CloseNotifyWatch* close_notify;
    char* error;
    Transfer* transfer;
};

// The options every request of a run shares, set once where the handle is made.
void set_fixed_options(CURL* curl, const FetchSettings& s, const Targets& targets) {
    const auto set = [curl](CURLoption option, auto value) {
        const CURLcode result = curl_easy_setopt(curl, option, value);
        if (result == CURLE_OK) return;
        const curl_easyoption* known = curl_easy_option_by_id(option);
        throw Failure(std::string("HTTP クライアントを設定できません (CURLOPT_") +
                      (known != nullptr ? known->name : "?") + "): " + curl_easy_strerror(result));
    };
    const auto seconds = [](std::chrono::seconds t) { return static_cast<long>(t.count()); };
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, targets.error);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_USERAGENT, user_agent);
    // The client decodes itself, to see each compressed stream end (content_coding.h).
    set(CURLOPT_ACCEPT_ENCODING, offered_codings);
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl hands an https:// proxy's TLS to the same callback and checks its name as well:
    // a proxy is trusted as the site is.
    if (!s.ca_bundle.empty()) {
        set(CURLOPT_CAINFO, s.ca_bundle.c_str());
        set(CURLOPT_PROXY_CAINFO, s.ca_bundle.c_str());
    }
    set(CURLOPT_SSL_CTX_FUNCTION,
        s.ca_bundle.empty() ? watch_and_let_the_system_verify : watch_for_close_notify);
    set(CURLOPT_SSL_CTX_DATA, targets.close_notify);
    set(CURLOPT_HEADERFUNCTION, follow_the_response);
    set(CURLOPT_HEADERDATA, targets.close_notify);
    set(CURLOPT_CONNECTTIMEOUT, seconds(s.connect_timeout));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, seconds(s.stall_timeout));
    set(CURLOPT_WRITEFUNCTION, append_body);
    set(CURLOPT_WRITEDATA, targets.transfer);
}

// Each page's own: a next link may lead to a host that the settings send another way. With
// the user's logon, libcurl answers a proxy's Negotiate or NTLM through SSPI.
void use_proxy(CURL* curl, const ProxyRoute& route, std::size_t choice, const std::string& url,
               const ProxySignIn& sign_in) {
    const bool named = choice < route.proxies.size();
    const auto set = [&url, curl](CURLoption option, auto value) {
        if (const CURLcode result = curl_easy_setopt(curl, option, value); result != CURLE_OK) {
            throw fetch_failure(
                url, std::string("プロキシを設定できません: ") + curl_easy_strerror(result));
        }
    };
    set(CURLOPT_PROXY, named ? route.proxies[choice].c_str() : nullptr);
    set(CURLOPT_NOPROXY, named ? "" : nullptr);
    set(CURLOPT_PROXYAUTH, route.sign_in ? sign_in.schemes() : static_cast<long>(CURLAUTH_BASIC));
    set(CURLOPT_PROXYUSERPWD, route.sign_in ? ":" : nullptr);
}

}  // namespace

BetweenAttempts quiet_retries() {
    return {[](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); }, nullptr};
}

struct Fetcher::Answer {
    FetchedPage page;
    long status = 0;
    std::optional<std::chrono::seconds> retry_after;  // asked for with a transient status
    std::chrono::milliseconds took{0};
};

struct Fetcher::Handle {
    CloseNotifyWatch close_notify;
    char error[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    SystemProxy proxy;
    ProxySignIn sign_in;
    // Last, so destroyed first: the handle points at the members above until its cleanup, which
    // may still close connections and write errors.
    std::unique_ptr<CURL, EasyCleanup> curl;
};

Fetcher::Fetcher(const FetchSettings& settings, BetweenAttempts between)
    : handle_(std::make_unique<Handle>()),
      between_(std::move(between)),
      total_timeout_(settings.total_timeout) {
    handle_->curl.reset(curl_easy_init());
    if (!handle_->curl) throw Failure("HTTP クライアントを初期化できません");
    handle_->transfer.limit = settings.max_body_bytes;
    handle_->close_notify.curl = handle_->curl.get();
    set_fixed_options(handle_->curl.get(), settings,
                      {&handle_->close_notify, handle_->error, &handle_->transfer});
}

Fetcher::~Fetcher() = default;

// One request of the page; `left` bounds it, and 0 leaves it unbounded.
Fetcher::Answer Fetcher::attempt(const std::string& url, const std::string& sent,
                                 std::chrono::milliseconds left) {
    CURL* curl = handle_->curl.get();
    Transfer& transfer = handle_->transfer;
    transfer.body.clear();
    transfer.too_large = false;
    handle_->error[0] = '\0';
    if (const CURLcode set = curl_easy_setopt(curl, CURLOPT_URL, sent.c_str()); set != CURLE_OK) {
        throw fetch_failure(url, curl_easy_strerror(set));
    }
    // A proxy script the system looks for takes of the page's time too.
    const auto asked = std::chrono::steady_clock::now();
    const ProxyRoute route = handle_->proxy.route_for(sent, left);
    CURLcode result = CURLE_OK;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    std::size_t choice = 0;
    for (;; ++choice) {
        limit_time(curl, left - took, url);
        use_proxy(curl, route, choice, url, handle_->sign_in);
        result = curl_easy_perform(curl);
        // libcurl measures the last transfer alone: the proxies tried for one attempt add up.
        took += time_taken(curl, left - took);
        if (choice + 1 >= route.proxies.size() || !unreachable_proxy(curl, result) ||
            took >= left) {
            break;
        }
        handle_->error[0] = '\0';
    }
    if (transfer.too_large) throw too_large(url, transfer.limit);
    if (result != CURLE_OK) {
        const std::string proxy = choice < route.proxies.size() ? route.proxies[choice] : "";
        throw transfer_failure(
            curl, url, proxy, result, handle_->error, !transfer.body.empty(), took,
            route.sign_in ? handle_->sign_in.refused(curl, result) : std::nullopt);
    }
    const char* scheme = info<char*>(curl, CURLINFO_SCHEME, url);
    const bool over_tls = scheme != nullptr && ascii_lower(scheme) == "https";
    if (over_tls && delimited_by_close(curl, url) && !handle_->close_notify.seen) {
        throw AttemptFailure(url, cut_off(), ": TLS の close_notify なしに接続が切れました", took);
    }
    const Decoding decoding = decode_content(transfer.body, content_encoding(curl), transfer.limit);
    if (decoding.state == BodyState::too_large) throw too_large(url, transfer.limit);
    if (decoding.state != BodyState::whole) {
        throw AttemptFailure(url,
                             decoding.state == BodyState::cut_off
                                 ? cut_off()
                                 : cause_of_result(CURLE_BAD_CONTENT_ENCODING),
                             ": " + decoding.detail, took);
    }
    const char* content_type = info<char*>(curl, CURLINFO_CONTENT_TYPE, url);
    const long status = info<long>(curl, CURLINFO_RESPONSE_CODE, url);
    const bool transient = cause_of_status(status).persistence == Persistence::transient;
    return Answer{
        FetchedPage{std::move(transfer.body), content_type ? charset_of(content_type) : ""}, status,
        transient ? asked_pause(curl) : std::nullopt, took};
}

FetchedPage Fetcher::get(const std::string& url) {
    const std::string sent = url_as_sent(url);
    if (!is_web_url(sent)) throw fetch_failure(url, "http または https の絶対 URL ではありません");
    std::chrono::milliseconds left = total_timeout_;
    for (int number = 1;; ++number) {
        std::optional<std::chrono::seconds> pause;
        std::string cause;
        try {
            Answer answer = attempt(url, sent, left);
            left -= answer.took;
            Cause status = cause_of_status(answer.status);
            pause = pause_before_retry({status.persistence, answer.retry_after, number}, left);
            if (!pause && status.persistence == Persistence::final) return std::move(answer.page);
            if (!pause) throw fetch_failure(url, still_busy(status, answer.retry_after, number));
            cause = std::move(status.words);
        } catch (const AttemptFailure& failure) {
            left -= failure.took;
            pause = pause_before_retry({failure.cause.persistence, std::nullopt, number}, left);
            if (!pause) throw;
            cause = failure.cause.words;
        }
        if (between_.notice) between_.notice(Retry{std::move(cause), *pause, number + 1});
        between_.pause(*pause);
        left -= *pause;
    }
}

}  // namespace kobelin
