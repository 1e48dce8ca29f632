// When a page is asked for again and after how long: the forms of Retry-After and the rule for
// another attempt, which need no server. The answers that meet them: retries_test.
#include "platform/retry_policy.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

TEST(RetryAfter, ReadsSecondsOrADateAgainstTheGivenNow) {
    const std::time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
    struct Case {
        std::string value;
        std::optional<seconds> pause;
    };
    const std::vector<Case> cases = {
        {"2", 2s},
        {"0", 0s},
        {" 120\t", 120s},
        {"3600", 3600s},
        {"99999999999999999999999999", 1'000'000'000s},  // no overflow: far too long all the same
        {"Wed, 21 Oct 2015 07:28:30 GMT", 30s},
        {"Wednesday, 21-Oct-15 07:28:30 GMT", 30s},  // the obsolete forms of an HTTP-date
        {"Wed Oct 21 07:28:30 2015", 30s},
        {"Wed, 21 Oct 2015 08:28:00 GMT", 3600s},
        {"Wed, 21 Oct 2015 07:27:00 GMT", 0s},  // already past
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1.5", std::nullopt},
        {"21 Oct 2015 07:28:30 GMT", std::nullopt},  // no day name: no HTTP-date
        {"Wed, 21 Oct 2015", std::nullopt},          // no time: not midnight, no date at all
        {"Wed, 21 Oct 2015 07:28:30 PST", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(retry_after(c.value, now), c.pause) << c.value;
}

// The three forms an HTTP-date takes, exactly, and nothing else: a value a sender meant as
// some other date is no date, so that the client falls back on its own pauses.
TEST(HttpDate, ReadsTheThreeFormsInGmtOnly) {
    const std::time_t now = 1445412480;    // Wed, 21 Oct 2015 07:28:00 GMT
    const std::time_t sunday = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        std::string value;
        std::optional<std::time_t> date;
    };
    const std::vector<Case> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", sunday},
        {"Sunday, 06-Nov-94 08:49:37 GMT", sunday},
        {"Sun Nov  6 08:49:37 1994", sunday},
        {"Wed Nov 16 08:49:37 1994", sunday + 10 * 86400},
        {"Fri, 31 Dec 1999 23:59:59 GMT", 946684799},
        // Two-digit years: the last such year not more than 50 years ahead.
        {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
        {"Wednesday, 21-Oct-65 07:28:00 GMT", 3023335680},
        {"Friday, 31-Dec-99 23:59:59 GMT", 946684799},
        // Other zones, or none.
        {"Sun, 06 Nov 1994 08:49:37 PST", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 +0900", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Sun Nov  6 08:49:37 1994 GMT", std::nullopt},
        // Parts missing, misspelt or out of range.
        {"Sun, 06 Nov 1994", std::nullopt},
        {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
        {"sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
        {"Sun,  06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
        {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun Nov 6 08:49:37 1994", std::nullopt},
        {"Tue, 29 Feb 2015 08:49:37 GMT", std::nullopt},
        {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(http_date(c.value, now), c.date) << c.value;

    // The same two-digit year, read in another half-century.
    const std::time_t in_2027 = 1799020800;  // Mon, 04 Jan 2027 00:00:00 GMT
    EXPECT_EQ(http_date("Thursday, 01-Jan-70 00:00:00 GMT", in_2027), 3155760000);
    EXPECT_EQ(http_date("Friday, 31-Dec-99 23:59:59 GMT", in_2027), 946684799);
}

TEST(PauseBeforeRetry, OnlyForATransientAnswerWithinTheAttemptsAndTheTimeLeft) {
    constexpr Persistence transient = Persistence::transient;
    constexpr Persistence final = Persistence::final;
    struct Case {
        const char* name;
        Attempt attempt;
        std::chrono::milliseconds left;
        std::optional<seconds> pause;
    };
    const std::vector<Case> cases = {
        {"FinalIsTakenAsItIs", {final, std::nullopt, 1}, 300s, std::nullopt},
        {"FinalEvenWhenItAsksForAPause", {final, 1s, 1}, 300s, std::nullopt},
        {"SecondAttemptAfterTwoSeconds", {transient, std::nullopt, 1}, 300s, 2s},
        {"ThirdAfterFour", {transient, std::nullopt, 2}, 300s, 4s},
        {"NoFourth", {transient, std::nullopt, 3}, 300s, std::nullopt},
        {"NoFourthEvenWhenAskedFor", {transient, 1s, 3}, 300s, std::nullopt},
        {"RetryAfterInPlaceOfTheBackOff", {transient, 7s, 1}, 300s, 7s},
        {"RetryAfterOfNothing", {transient, 0s, 2}, 300s, 0s},
        {"RetryAfterOfAMinute", {transient, 60s, 1}, 300s, 60s},
        {"RetryAfterOverAMinuteIsTakenAsTheAnswer", {transient, 61s, 1}, 300s, std::nullopt},
        {"APauseThatLeavesNoTimeForTheAttempt", {transient, std::nullopt, 1}, 2000ms, std::nullopt},
        {"APauseThatLeavesAMoment", {transient, std::nullopt, 1}, 2001ms, 2s},
        {"NoTimeLeft", {transient, 0s, 1}, -5ms, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pause_before_retry(c.attempt, c.left), c.pause) << c.name;
}

// The statuses that a busy or briefly broken site gives; every other one is its answer.
TEST(CauseOfStatus, OnlyTheBusySitesStatusesAreTransient) {
    const std::vector<long> transient = {408, 429, 500, 502, 503, 504};
    for (long status = 100; status < 600; ++status) {
        const Cause cause = cause_of_status(status);
        const bool listed =
            std::find(transient.begin(), transient.end(), status) != transient.end();
        EXPECT_EQ(cause.persistence == Persistence::transient, listed) << status;
        EXPECT_EQ(cause.words.empty(), !listed) << status;
        if (listed) {
            EXPECT_TRUE(cause.words.ends_with(" (HTTP " + std::to_string(status) + ")"))
                << cause.words;
        }
    }
    EXPECT_EQ(cause_of_refused_tunnel(502).persistence, Persistence::transient);
    EXPECT_EQ(cause_of_refused_tunnel(403).persistence, Persistence::final);
}

// libcurl reports a connection lost in a body by the missing rest, or, by version and TLS
// library, as a failed receive: both are the page cut off.
TEST(CauseOfResult, AConnectionLostOnceTheBodyHadBegunIsThePageCutOff) {
    EXPECT_EQ(cause_of_result(CURLE_RECV_ERROR, true).words, cut_off().words);
    EXPECT_EQ(cause_of_result(CURLE_PARTIAL_FILE).words, cut_off().words);
    EXPECT_NE(cause_of_result(CURLE_RECV_ERROR, false).words, cut_off().words);
    EXPECT_EQ(cut_off().persistence, Persistence::transient);
}

}  // namespace
}  // namespace kobelin
