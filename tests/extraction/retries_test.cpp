// Whole runs against a loopback site whose page 2 misbehaves for a while: a transient answer is
// asked for again after a pause through the run's sleeping seam, at most three times in all; a
// final one never. Rows are written once, from the answer taken.
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kobelin {
namespace {

using namespace std::chrono_literals;
using harness::expected_file;
using harness::files_in;
using harness::page_html;
using harness::PageRows;
using harness::result_name;
using harness::retry_line;
using harness::RunRecord;
using site::HttpsServer;
using support::certificates;

const std::string search_path = "/search/search";
const std::string html = "text/html; charset=UTF-8";

// One answer of the site: the status, the headers besides the content type, and the page.
struct Answer {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    int listings;      // of page 2, numbered "p2-…"
    bool cut = false;  // half the page, then the connection's end, short of its length
};

Answer whole(int listings) { return {200, {}, listings}; }
Answer cut_short() { return {200, {}, 37, true}; }

void give(const Answer& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    const std::string body = page_html("p2", answer.listings);
    if (!answer.cut) {
        response.set_content(body, html);
        return;
    }
    response.set_content_provider(body.size(), html,
                                  [half = body.substr(0, body.size() / 2)](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return offset == 0 && sink.write(half.data(), half.size());
                                  });
}

// What page 2 gives and what the run must make of it.
struct RetryCase {
    const char* name;
    std::vector<Answer> answers;  // to each request for page 2 in turn; the last one to the rest
    // The waits and the requests for page 2 in the order they came.
    std::vector<std::string> timeline;
    std::vector<std::pair<std::string, int>> retries;  // the cause and the pause of each
    Outcome outcome;
    int page2_listings = 0;            // written from the answer taken, when the run is done
    std::string failure = "";          // how a failed run's cause opens
    std::chrono::seconds total = 10s;  // that all attempts of one page may take
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryRun : public testing::TestWithParam<RetryCase> {
  protected:
    static void SetUpTestSuite() { initialise_libraries(); }

    void note(std::string event) {
        const std::lock_guard lock(mutex_);
        timeline_.push_back(std::move(event));
    }
    std::vector<std::string> timeline() {
        const std::lock_guard lock(mutex_);
        return timeline_;
    }

    support::TempFolder folder_;
    HttpsServer server_{certificates().good};
    RunRecord record_;
    std::mutex mutex_;  // the server's threads note requests, the run's thread its waits
    std::vector<std::string> timeline_;
};

TEST_P(RetryRun, AsksAgainOnlyWhileTheAnswerIsTransient) {
    const RetryCase& c = GetParam();
    const std::string page2 = server_.url("/2");
    server_.add_page(search_path, page_html("p1", 100, support::pager_to(page2)));
    auto served = std::make_shared<std::size_t>(0);  // under mutex_
    server_.add_handler("/2", [this, &c, served](const httplib::Request&, httplib::Response& r) {
        std::size_t turn = 0;
        {
            const std::lock_guard lock(mutex_);
            timeline_.push_back("/2");
            turn = std::min((*served)++, c.answers.size() - 1);
        }
        give(c.answers[turn], r);
    });
    RunEnvironment env = harness::recording_environment(server_.origin(), folder_.path(), record_);
    env.fetch.total_timeout = c.total;
    env.sleep = [this](std::chrono::seconds wait) {
        record_.waits.push_back(static_cast<int>(wait.count()));
        note("wait " + std::to_string(wait.count()));
    };
    harness::run("kw", env, record_);

    EXPECT_EQ(timeline(), c.timeline);
    EXPECT_EQ(record_.outcomes, std::vector{c.outcome});
    std::vector<std::string> reports;
    for (std::size_t retry = 0; retry < c.retries.size(); ++retry) {
        const auto& [cause, pause] = c.retries[retry];
        reports.push_back(retry_line(2, page2, cause, pause, static_cast<int>(retry) + 2));
    }
    std::vector<PageRows> rows = {{"p1", 100}};
    if (c.outcome == Outcome::done) {
        EXPECT_EQ(record_.errors, reports);
        if (c.page2_listings > 0) rows.push_back({"p2", c.page2_listings});
    } else {
        ASSERT_EQ(record_.errors.size(), reports.size() + 1)
            << testing::PrintToString(record_.errors);
        EXPECT_EQ(std::vector(record_.errors.begin(), record_.errors.end() - 1), reports);
        EXPECT_TRUE(record_.errors.back().starts_with("抽出に失敗しました: 2 ページ目 (" + page2 +
                                                      "): ページを取得できません: " + page2 + ": " +
                                                      c.failure))
            << record_.errors.back();
    }
    EXPECT_EQ(files_in(folder_.path()),
              (std::map<std::string, std::string>{{result_name("kw"), expected_file(rows)}}));
}

const std::string cut = "応答が途中で切れました";
const std::string busy = "サーバーが一時的に応答できません (HTTP 503)";

Answer unavailable(std::vector<std::pair<std::string, std::string>> headers, int listings = 0) {
    return {503, std::move(headers), listings};
}

INSTANTIATE_TEST_SUITE_P(
    Page2, RetryRun,
    testing::Values(
        RetryCase{"CutOnceThenWhole",
                  {cut_short(), whole(37)},
                  {"wait 1", "/2", "wait 2", "/2", "wait 2"},
                  {{cut, 2}},
                  Outcome::done,
                  37},
        RetryCase{"CutTwiceThenWhole",
                  {cut_short(), cut_short(), whole(37)},
                  {"wait 1", "/2", "wait 2", "/2", "wait 4", "/2", "wait 2"},
                  {{cut, 2}, {cut, 4}},
                  Outcome::done,
                  37},
        RetryCase{"CutEveryTimeFailsAfterThreeAttempts",
                  {cut_short()},
                  {"wait 1", "/2", "wait 2", "/2", "wait 4", "/2"},
                  {{cut, 2}, {cut, 4}},
                  Outcome::failed,
                  0,
                  cut + " (libcurl "},
        RetryCase{"UnavailableWithRetryAfterInSecondsThenWhole",
                  {unavailable({{"Retry-After", "7"}}), whole(37)},
                  {"wait 1", "/2", "wait 7", "/2", "wait 2"},
                  {{busy, 7}},
                  Outcome::done,
                  37},
        // Reckoned from the answer's own Date, whatever this computer's clock says.
        RetryCase{"TooManyRequestsWithRetryAfterAsADateThenWhole",
                  {Answer{429,
                          {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"},
                           {"Retry-After", "Sun, 06 Nov 1994 08:49:42 GMT"}},
                          0},
                   whole(37)},
                  {"wait 1", "/2", "wait 5", "/2", "wait 2"},
                  {{"要求が多すぎると断られました (HTTP 429)", 5}},
                  Outcome::done,
                  37},
        RetryCase{"RetryAfterOfAnHourIsNotWaitedOut",
                  {unavailable({{"Retry-After", "3600"}}, 4), whole(37)},
                  {"wait 1", "/2", "wait 2"},
                  {},
                  Outcome::done,
                  4},
        // The last answer is read as a page, as every answer was before retries.
        RetryCase{"TransientStatusEveryTimeIsReadAsAPageAtTheEnd",
                  {Answer{500, {}, 4}},
                  {"wait 1", "/2", "wait 2", "/2", "wait 4", "/2", "wait 2"},
                  {{"サーバー内部でエラーが起きました (HTTP 500)", 2},
                   {"サーバー内部でエラーが起きました (HTTP 500)", 4}},
                  Outcome::done,
                  4},
        RetryCase{"NotFoundIsTheSitesAnswer",
                  {Answer{404, {}, 0}, whole(37)},
                  {"wait 1", "/2", "wait 2"},
                  {},
                  Outcome::done},
        // After the first attempt and its pause, less is left of the 5 s than the second pause.
        RetryCase{"AllAttemptsWithinTheTotalTime",
                  {cut_short()},
                  {"wait 1", "/2", "wait 2", "/2"},
                  {{cut, 2}},
                  Outcome::failed,
                  0,
                  cut + " (libcurl ",
                  5s}),
    [](const auto& info) { return info.param.name; });

// The search itself briefly unavailable: before retries, a file with the header alone.
TEST(RetryRunOfTheSearch, UnavailableOnceGivesEveryRow) {
    initialise_libraries();
    HttpsServer server(certificates().good);
    auto served = std::make_shared<int>(0);
    auto mutex = std::make_shared<std::mutex>();
    server.add_handler(search_path, [served, mutex](const httplib::Request&, httplib::Response& r) {
        const std::lock_guard lock(*mutex);
        if ((*served)++ == 0) {
            r.status = 503;
            return;
        }
        r.set_content(page_html("p1", 100), html);
    });
    const support::TempFolder folder;
    RunRecord record;
    harness::run("kw", harness::recording_environment(server.origin(), folder.path(), record),
                 record);

    const std::string url = server.url(search_path + "?p=kw&n=100&mode=2");
    EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
    EXPECT_EQ(record.errors, std::vector{retry_line(1, url, busy, 2, 2)});
    EXPECT_EQ(record.waits, std::vector{2});
    EXPECT_EQ(
        files_in(folder.path()),
        (std::map<std::string, std::string>{{result_name("kw"), expected_file({{"p1", 100}})}}));
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace kobelin
