#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kobelin {

struct FetchSettings {
    // PEM file of the only roots trusted, which OpenSSL checks; empty: what the system decides
    // (see let_the_system_verify)
    std::string ca_bundle;
    std::chrono::seconds connect_timeout{20};
    std::chrono::seconds stall_timeout{30};   // transfer below 1 byte/s for this long
    std::chrono::seconds total_timeout{300};  // for all attempts of one page together
    std::size_t max_body_bytes = std::size_t{256} << 20;
};

struct FetchedPage {
    std::string body;
    std::string charset;  // as the response declared it; empty when it declared none
};

// Why a page is asked for again, and when.
struct Retry {
    std::string cause;  // the program's words for what the last attempt gave
    std::chrono::seconds pause;
    int attempt;  // the one that follows the pause: 2 for the second
};

// What the client does between two attempts of one page: the caller's own pausing, and word
// of each retry before its pause.
struct BetweenAttempts {
    std::function<void(std::chrono::seconds)> pause;
    std::function<void(const Retry&)> notice;
};

// Seams that sleep each pause on the real clock and tell no one of the retries.
BetweenAttempts quiet_retries();

// An HTTPS client for one run: every page of the run goes through the same connection cache.
class Fetcher {
  public:
    explicit Fetcher(const FetchSettings& settings, BetweenAttempts between = quiet_retries());
    ~Fetcher();
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // GET of the URL as url_as_sent gives it, asked again while the answer is transient (see
    // retry_policy.h). Throws Failure when the last attempt brought no whole response, or one
    // whose status still says the site is busy; any other status is the site's answer, its
    // body the page.
    FetchedPage get(const std::string& url);

  private:
    struct Handle;
    struct Answer;
    Answer attempt(const std::string& url, const std::string& sent, std::chrono::milliseconds left);

    std::unique_ptr<Handle> handle_;
    BetweenAttempts between_;
    std::chrono::milliseconds total_timeout_;
};

}  // namespace kobelin
