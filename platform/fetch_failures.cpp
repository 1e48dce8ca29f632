/*
 * Sorts how a transfer ended, by libcurl result or HTTP status, into transient or final with words
 * for the user, and works out the wait before another attempt. The cause functions share one
 * constant table and treat a code it does not list as final. Their persistence, and the wait that
 * retry_after reads from a header value, are what pause_before_retry weighs as an Attempt. Nothing
 * here sleeps or reads the clock: the current time and the time left come in as arguments.
 */
#include "platform/fetch_failures.h"

#include <algorithm>
#include <array>

namespace kobelin {
namespace {

using namespace std::chrono_literals;

// Keeps the two kinds of number in Row::code apart, so a lookup has to match source and code
// together.
enum class Source { libcurl, status };

struct Row {
    Source source;
    long code;
    Persistence persistence;
    // Views a string literal, which lives as long as the program; each Cause gets its own copy.
    std::string_view words;
};

// Short names for the table; `final` is a keyword only in certain positions, so it may name a
// constant.
constexpr Persistence transient = Persistence::transient;
constexpr Persistence final = Persistence::final;

// Transient: no answer at all, an answer cut short, a time-out, a site that says it is busy.
// Final: what another attempt would meet again (a certificate, a URL, the program's own set-up)
// and every status not listed, which is the site's answer. A code missing here is final.
constexpr std::array rows = {
    Row{Source::libcurl, CURLE_COULDNT_RESOLVE_HOST, transient, "ホスト名を解決できません"},
    Row{Source::libcurl, CURLE_COULDNT_RESOLVE_PROXY, transient,
        "プロキシのホスト名を解決できません"},
    Row{Source::libcurl, CURLE_COULDNT_CONNECT, transient, "サーバーに接続できません"},
    Row{Source::libcurl, CURLE_SSL_CONNECT_ERROR, transient, "TLS の接続を確立できません"},
    Row{Source::libcurl, CURLE_SEND_ERROR, transient, "要求の送信中に接続が切れました"},
    Row{Source::libcurl, CURLE_GOT_NOTHING, transient, "サーバーが何も返さずに接続を閉じました"},
    Row{Source::libcurl, CURLE_RECV_ERROR, transient, "受信中に接続が切れました"},
    Row{Source::libcurl, CURLE_PARTIAL_FILE, transient, "応答が途中で切れました"},
    Row{Source::libcurl, CURLE_HTTP2_STREAM, transient, "HTTP/2 の応答が途中で切れました"},
    Row{Source::libcurl, CURLE_OPERATION_TIMEDOUT, transient, "時間内に応答がありません"},
    Row{Source::libcurl, CURLE_PEER_FAILED_VERIFICATION, final,
        "サーバーの証明書を確かめられません"},
    Row{Source::libcurl, CURLE_SSL_ISSUER_ERROR, final, "サーバーの証明書を確かめられません"},
    Row{Source::libcurl, CURLE_SSL_PINNEDPUBKEYNOTMATCH, final,
        "サーバーの証明書を確かめられません"},
    Row{Source::libcurl, CURLE_SSL_INVALIDCERTSTATUS, final, "サーバーの証明書を確かめられません"},
    Row{Source::libcurl, CURLE_SSL_CACERT_BADFILE, final, "信頼するルート証明書を読み込めません"},
    Row{Source::libcurl, CURLE_SSL_CERTPROBLEM, final, "TLS を設定できません"},
    Row{Source::libcurl, CURLE_SSL_CIPHER, final, "TLS を設定できません"},
    Row{Source::libcurl, CURLE_SSL_CRL_BADFILE, final, "TLS を設定できません"},
    Row{Source::libcurl, CURLE_SSL_ENGINE_NOTFOUND, final, "TLS を設定できません"},
    Row{Source::libcurl, CURLE_SSL_ENGINE_SETFAILED, final, "TLS を設定できません"},
    Row{Source::libcurl, CURLE_SSL_ENGINE_INITFAILED, final, "TLS を設定できません"},
    Row{Source::libcurl, CURLE_SSL_CLIENTCERT, final, "サーバーがクライアント証明書を求めています"},
    Row{Source::libcurl, CURLE_UNSUPPORTED_PROTOCOL, final, "http・https 以外の URL です"},
    Row{Source::libcurl, CURLE_URL_MALFORMAT, final, "URL の形式が正しくありません"},
    Row{Source::libcurl, CURLE_TOO_MANY_REDIRECTS, final, "リダイレクトが多すぎます"},
    Row{Source::libcurl, CURLE_WEIRD_SERVER_REPLY, final, "サーバーの応答を HTTP として読めません"},
    Row{Source::libcurl, CURLE_HTTP2, final, "HTTP/2 の通信に失敗しました"},
    Row{Source::libcurl, CURLE_BAD_CONTENT_ENCODING, final, "応答の圧縮を解けません"},
    Row{Source::libcurl, CURLE_PROXY, final, "プロキシとの接続に失敗しました"},
    Row{Source::libcurl, CURLE_LOGIN_DENIED, final, "認証に失敗しました"},
    Row{Source::libcurl, CURLE_AUTH_ERROR, final, "認証に失敗しました"},
    Row{Source::libcurl, CURLE_WRITE_ERROR, final, "受け取った応答を保存できません"},
    Row{Source::libcurl, CURLE_OUT_OF_MEMORY, final, "メモリが足りません"},
    Row{Source::status, 408, transient, "サーバーが要求を待ちきれませんでした"},
    Row{Source::status, 429, transient, "要求が多すぎると断られました"},
    Row{Source::status, 500, transient, "サーバー内部でエラーが起きました"},
    Row{Source::status, 502, transient, "サーバーの中継先から正しい応答がありません"},
    Row{Source::status, 503, transient, "サーバーが一時的に応答できません"},
    Row{Source::status, 504, transient, "サーバーの中継先が時間内に応答しません"},
};

// Linear search, null when the pair is not listed. The pointer leads into the constant table and
// never dangles.
const Row* row_for(Source source, long code) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
        return r.source == source && r.code == code;
    });
    return row != rows.end() ? &*row : nullptr;
}

std::string with_status(std::string_view words, long status) {
    return std::string(words) + " (HTTP " + std::to_string(status) + ")";
}

// Plain ranges instead of std::isalpha, which depends on the locale and is undefined for negative
// char values.
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

Cause cause_of_result(CURLcode result, bool body_begun) {
    // Both codes are transient in the table, so this changes the words and not the decision to
    // retry.
    if (body_begun && result == CURLE_RECV_ERROR) result = CURLE_PARTIAL_FILE;
    const Row* row = row_for(Source::libcurl, result);
    return row ? Cause{row->persistence, std::string(row->words)}
               : Cause{final, "通信に失敗しました"};
}

Cause cause_of_status(long status) {
    const Row* row = row_for(Source::status, status);
    // Every status in the table is transient, so 503 gives words ending in "(HTTP 503)", while 404
    // gives final and no words.
    return row ? Cause{row->persistence, with_status(row->words, status)} : Cause{final, ""};
}

Cause cause_of_refused_tunnel(long connect_status) {
    // Takes only the persistence from the status. A final one such as 407 still gets words here,
    // since no page came from the site.
    return {cause_of_status(connect_status).persistence,
            with_status("プロキシがサイトへの接続を断りました", connect_status)};
}

Cause cut_off() { return cause_of_result(CURLE_PARTIAL_FILE); }

std::optional<std::chrono::seconds> retry_after(std::string_view value, std::time_t now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Must come before the digit test: all_of is true for an empty range and would turn a blank
    // value into a wait of 0 seconds.
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // The cap applies after each digit, so the product never passes 10,000,000,009 and cannot
        // overflow. A capped value is still far over longest_retry_after, so pause_before_retry
        // refuses it.
        long long seconds = 0;
        // Far past the longest wait there is no need to count, nor room to.
        for (const char c : value) seconds = std::min(seconds * 10 + (c - '0'), 1'000'000'000LL);
        return std::chrono::seconds(seconds);
    }
    // Every form of an HTTP-date starts with the day's name; libcurl's date reader would take
    // much else besides.
    if (!is_ascii_letter(value.front())) return std::nullopt;
    // curl_getdate needs a terminated string, which a view does not promise, hence the copy.
    const std::time_t date = curl_getdate(std::string(value).c_str(), nullptr);
    if (date == -1) return std::nullopt;
    // A date 30 seconds after `now` gives 30; one already past gives 0, not a negative wait.
    return std::chrono::seconds(std::max<long long>(0, static_cast<long long>(date - now)));
}

std::optional<std::chrono::seconds> pause_before_retry(const Attempt& attempt,
                                                       std::chrono::milliseconds left) {
    // Before the second attempt and before the third.
    constexpr std::array<std::chrono::seconds, most_attempts - 1> backoff = {2s, 4s};
    // Also keeps the index below within backoff: attempt 1 waits 2 s, attempt 2 waits 4 s, and
    // attempt 3 is the last.
    if (attempt.persistence == final || attempt.number < 1 || attempt.number >= most_attempts) {
        return std::nullopt;
    }
    // The site's own wait replaces the backoff even when it is shorter, 0 included.
    const std::chrono::seconds pause =
        attempt.retry_after.value_or(backoff[static_cast<std::size_t>(attempt.number - 1)]);
    // Exactly 60 s is still accepted, but a pause equal to `left` is not: with 4000 ms left, a 4 s
    // pause ends the attempts.
    if (pause > longest_retry_after || pause >= left) return std::nullopt;
    return pause;
}

}  // namespace kobelin
