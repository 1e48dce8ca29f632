#include "platform/retry_policy.h"

#include <algorithm>
#include <array>

namespace kobelin {
namespace {

using namespace std::chrono_literals;

enum class Source { libcurl, status };

struct Row {
    Source source;
    long code;
    Persistence persistence;
    std::string_view words;
};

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

const Row* row_for(Source source, long code) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
        return r.source == source && r.code == code;
    });
    return row != rows.end() ? &*row : nullptr;
}

std::string with_status(std::string_view words, long status) {
    return std::string(words) + " (HTTP " + std::to_string(status) + ")";
}

constexpr std::array<std::string_view, 7> day_names = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> long_day_names = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Takes an HTTP-date apart from its front: each step takes its part exactly, case included, or
// fails and leaves the reader failed.
class DateReader {
  public:
    explicit DateReader(std::string_view text) : rest_(text) {}

    bool take(std::string_view part) {
        ok_ = ok_ && rest_.starts_with(part);
        if (ok_) rest_.remove_prefix(part.size());
        return ok_;
    }
    int digits(std::size_t count) {
        int number = 0;
        for (std::size_t i = 0; i < count && ok_; ++i) {
            ok_ = !rest_.empty() && rest_.front() >= '0' && rest_.front() <= '9';
            if (ok_) number = number * 10 + (rest_.front() - '0');
            if (ok_) rest_.remove_prefix(1);
        }
        return number;
    }
    // The index of the name the text goes on with.
    template <std::size_t n>
    int name(const std::array<std::string_view, n>& names) {
        for (std::size_t i = 0; i < n && ok_; ++i) {
            if (rest_.starts_with(names[i])) {
                rest_.remove_prefix(names[i].size());
                return static_cast<int>(i);
            }
        }
        ok_ = false;
        return 0;
    }
    bool next_is(std::string_view part) const { return ok_ && rest_.starts_with(part); }
    bool whole() const { return ok_ && rest_.empty(); }

  private:
    std::string_view rest_;
    bool ok_ = true;
};

struct Stamp {
    int year;
    int month;  // 1 to 12
    int day;
    int hour;
    int minute;
    int second;
};

void time_of_day(DateReader& reader, Stamp& stamp) {
    stamp.hour = reader.digits(2);
    reader.take(":");
    stamp.minute = reader.digits(2);
    reader.take(":");
    stamp.second = reader.digits(2);
}

// The day's name, a comma and a space, then the day and the month, each followed by `separator`,
// as the IMF-fixdate and RFC 850 forms begin.
template <std::size_t n>
void named_day_and_month(DateReader& reader, const std::array<std::string_view, n>& day_names_of,
                         std::string_view separator, Stamp& stamp) {
    reader.name(day_names_of);
    reader.take(", ");
    stamp.day = reader.digits(2);
    reader.take(separator);
    stamp.month = reader.name(month_names) + 1;
    reader.take(separator);
}

// A space, the time of day and " GMT", as the IMF-fixdate and RFC 850 forms end.
void time_in_gmt(DateReader& reader, Stamp& stamp) {
    reader.take(" ");
    time_of_day(reader, stamp);
    reader.take(" GMT");
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<Stamp> imf_fixdate(std::string_view value, int) {
    DateReader reader(value);
    Stamp stamp{};
    named_day_and_month(reader, day_names, " ", stamp);
    stamp.year = reader.digits(4);
    time_in_gmt(reader, stamp);
    return reader.whole() ? std::optional(stamp) : std::nullopt;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<Stamp> rfc850_date(std::string_view value, int now_year) {
    DateReader reader(value);
    Stamp stamp{};
    named_day_and_month(reader, long_day_names, "-", stamp);
    const int two_digits = reader.digits(2);
    time_in_gmt(reader, stamp);
    if (!reader.whole()) return std::nullopt;
    stamp.year = now_year - now_year % 100 + two_digits;
    if (stamp.year > now_year + 50) stamp.year -= 100;
    return stamp;
}

// "Sun Nov  6 08:49:37 1994"
std::optional<Stamp> asctime_date(std::string_view value, int) {
    DateReader reader(value);
    Stamp stamp{};
    reader.name(day_names);
    reader.take(" ");
    stamp.month = reader.name(month_names) + 1;
    reader.take(" ");
    // The day is two digits, or a space and one.
    const bool one_digit = reader.next_is(" ");
    if (one_digit) reader.take(" ");
    stamp.day = reader.digits(one_digit ? 1 : 2);
    reader.take(" ");
    time_of_day(reader, stamp);
    reader.take(" ");
    stamp.year = reader.digits(4);
    return reader.whole() ? std::optional(stamp) : std::nullopt;
}

// Nothing for a day the month does not have or a time the day does not (60 s: a leap second).
std::optional<std::time_t> seconds_since_epoch(const Stamp& stamp) {
    using namespace std::chrono;
    const year_month_day date{year(stamp.year), month(static_cast<unsigned>(stamp.month)),
                              day(static_cast<unsigned>(stamp.day))};
    if (!date.ok() || stamp.hour > 23 || stamp.minute > 59 || stamp.second > 60) {
        return std::nullopt;
    }
    const sys_seconds time =
        sys_days(date) + hours(stamp.hour) + minutes(stamp.minute) + seconds(stamp.second);
    return static_cast<std::time_t>(time.time_since_epoch().count());
}

std::optional<std::string> header_of_last_response(CURL* curl, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
    return std::string(header->value);
}

}  // namespace

Cause cause_of_result(CURLcode result, bool body_begun) {
    if (body_begun && result == CURLE_RECV_ERROR) result = CURLE_PARTIAL_FILE;
    const Row* row = row_for(Source::libcurl, result);
    return row ? Cause{row->persistence, std::string(row->words)}
               : Cause{final, "通信に失敗しました"};
}

Cause cause_of_status(long status) {
    const Row* row = row_for(Source::status, status);
    return row ? Cause{row->persistence, with_status(row->words, status)} : Cause{final, ""};
}

Cause cause_of_refused_tunnel(long connect_status) {
    return {cause_of_status(connect_status).persistence,
            with_status("プロキシがサイトへの接続を断りました", connect_status)};
}

Cause cause_of_unreachable_proxy(std::string_view proxy) {
    return {transient, "プロキシ " + std::string(proxy) + " に接続できません"};
}

Cause cut_off() { return cause_of_result(CURLE_PARTIAL_FILE); }

std::optional<std::time_t> http_date(std::string_view value, std::time_t now) {
    const int now_year = static_cast<int>(
        std::chrono::year_month_day(
            std::chrono::floor<std::chrono::days>(std::chrono::system_clock::from_time_t(now)))
            .year());
    for (const auto form : {imf_fixdate, rfc850_date, asctime_date}) {
        if (const std::optional<Stamp> stamp = form(value, now_year))
            return seconds_since_epoch(*stamp);
    }
    return std::nullopt;
}

std::optional<std::chrono::seconds> retry_after(std::string_view value, std::time_t now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long long seconds = 0;
        // Far past the longest wait there is no need to count, nor room to.
        for (const char c : value) seconds = std::min(seconds * 10 + (c - '0'), 1'000'000'000LL);
        return std::chrono::seconds(seconds);
    }
    const std::optional<std::time_t> date = http_date(value, now);
    if (!date) return std::nullopt;
    return std::chrono::seconds(std::max<long long>(0, static_cast<long long>(*date - now)));
}

std::optional<std::chrono::seconds> asked_pause(CURL* curl) {
    const std::optional<std::string> asked = header_of_last_response(curl, "Retry-After");
    if (!asked) return std::nullopt;
    const std::time_t clock = std::time(nullptr);
    const std::optional<std::string> date = header_of_last_response(curl, "Date");
    const std::optional<std::time_t> sent = date ? http_date(*date, clock) : std::nullopt;
    return retry_after(*asked, sent.value_or(clock));
}

std::optional<std::chrono::seconds> pause_before_retry(const Attempt& attempt,
                                                       std::chrono::milliseconds left) {
    // Before the second attempt and before the third.
    constexpr std::array<std::chrono::seconds, most_attempts - 1> backoff = {2s, 4s};
    if (attempt.persistence == final || attempt.number < 1 || attempt.number >= most_attempts) {
        return std::nullopt;
    }
    const std::chrono::seconds pause =
        attempt.retry_after.value_or(backoff[static_cast<std::size_t>(attempt.number - 1)]);
    if (pause > longest_retry_after || pause >= left) return std::nullopt;
    return pause;
}

}  // namespace kobelin
