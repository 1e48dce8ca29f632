#pragma once

#include <curl/curl.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Which answers are worth asking for again, after what pause, and the words the user reads for
// each: one table for libcurl's result codes and the statuses, so that the retries and the
// failure lines agree, and the reading of the Retry-After and Date an answer gives.
namespace kobelin {

// Whether another attempt may give another answer: a network blip or a busy site, or not.
enum class Persistence { transient, final };

struct Cause {
    Persistence persistence;
    std::string words;  // the program's own, for the user
};

// A transfer libcurl ended with this result, after part of the body had come or before. A
// connection lost once the body had begun is the page cut off, whichever way libcurl noticed.
Cause cause_of_result(CURLcode result, bool body_begun = false);

// An answer that arrived with this status. Final ones (the site's answer, read as a page) have
// no words: they are no failure.
Cause cause_of_status(long status);

// A proxy that refused to open the tunnel, with this status to the CONNECT: sorted as the
// status, in words that name the proxy.
Cause cause_of_refused_tunnel(long connect_status);

// A proxy, named "host:port", that the client could not connect to: transient, as a server
// that cannot be reached is.
Cause cause_of_unreachable_proxy(std::string_view proxy);

// A body that ended with the connection before its end, which libcurl took as whole.
Cause cut_off();

inline constexpr int most_attempts = 3;  // of one page, the first included

// A Retry-After longer than this is a maintenance window, not a pause: the page fails at once.
inline constexpr std::chrono::seconds longest_retry_after{60};

// The time an HTTP-date names: the IMF-fixdate, RFC 850 or asctime form, in GMT; nothing for
// any other text. A two-digit year is the latest such year not over 50 years after `now`'s.
std::optional<std::time_t> http_date(std::string_view value, std::time_t now);

// The wait a Retry-After value asks for: delta-seconds, or an HTTP-date less `now` (none
// before it); nothing when it is neither.
std::optional<std::chrono::seconds> retry_after(std::string_view value, std::time_t now);

// The pause the last response of a transfer asks for in its Retry-After, reckoned from its
// Date when it has one: the site's clock, not this computer's, which may be off by minutes.
std::optional<std::chrono::seconds> asked_pause(CURL* curl);

// What one attempt gave, as the rule for another attempt sees it.
struct Attempt {
    Persistence persistence;
    std::optional<std::chrono::seconds> retry_after;  // from the answer, when it gave one
    int number;                                       // 1 for the first
};

// The pause before the next attempt, or nothing when this answer stands: final, the attempts
// used up, a Retry-After over the longest, or a pause that leaves nothing of `left` (the time
// that all attempts of the page may still take) for the attempt after it.
std::optional<std::chrono::seconds> pause_before_retry(const Attempt& attempt,
                                                       std::chrono::milliseconds left);

}  // namespace kobelin
