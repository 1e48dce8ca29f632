// Whole runs against a loopback site whose page 2 misbehaves for a while: a transient answer is
// asked for again after a pause through the run's retry-pause seam, at most three times in all; a
// final one never. Rows are written once, from the answer taken. A busy answer carries a
// maintenance notice and no listings, as a real maintenance page does: one that is still the
// answer at the end must fail its page, not pass for a page without listings.
#include "site/gzip.h"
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

const std::string maintenance_notice =
    "<html><head><title>メンテナンス中</title></head><body><h1>ただいまメンテナンス中です"
    "</h1><p>しばらくしてから再度アクセスしてください。</p></body></html>";

// One answer of the site: the status, the headers besides the content type, and the body.
struct Answer {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool cut = false;  // half the body, then the connection's end, short of its length
};

Answer whole(int listings) { return {200, {}, page_html("p2", listings)}; }
Answer cut_short() { return {200, {}, page_html("p2", 37), true}; }
Answer busy_with(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
    return {status, std::move(headers), maintenance_notice};
}

void give(const Answer& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    const std::string& body = answer.body;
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
    // The waits of either kind and the requests for page 2 in the order they came.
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
    env.page_wait = [this](std::chrono::seconds wait) { note(harness::page_wait(wait)); };
    env.retry_pause = [this](std::chrono::seconds wait) { note(harness::retry_pause(wait)); };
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
        const std::string opening = "抽出に失敗しました: 2 ページ目 (" + page2 +
                                    "): ページを取得できません: " + page2 + ": " + c.failure;
        // A cut goes on with libcurl's code and words; a status has nothing after it.
        if (c.failure.ends_with("(libcurl ")) {
            EXPECT_TRUE(record_.errors.back().starts_with(opening)) << record_.errors.back();
        } else {
            EXPECT_EQ(record_.errors.back(), opening);
        }
    }
    EXPECT_EQ(files_in(folder_.path()),
              (std::map<std::string, std::string>{{result_name("kw"), expected_file(rows)}}));
}

const std::string cut = "応答が途中で切れました";
const std::string busy = "サーバーが一時的に応答できません (HTTP 503)";

const std::string server_error = "サーバー内部でエラーが起きました (HTTP 500)";
const std::string asks_for = "秒後に再度アクセスするよう求めています";

Answer unavailable(std::vector<std::pair<std::string, std::string>> headers = {}) {
    return busy_with(503, std::move(headers));
}

INSTANTIATE_TEST_SUITE_P(
    Page2, RetryRun,
    testing::Values(
        RetryCase{"CutOnceThenWhole",
                  {cut_short(), whole(37)},
                  {"page wait 1", "/2", "retry pause 2", "/2", "page wait 2"},
                  {{cut, 2}},
                  Outcome::done,
                  37},
        RetryCase{
            "CutTwiceThenWhole",
            {cut_short(), cut_short(), whole(37)},
            {"page wait 1", "/2", "retry pause 2", "/2", "retry pause 4", "/2", "page wait 2"},
            {{cut, 2}, {cut, 4}},
            Outcome::done,
            37},
        RetryCase{"CutEveryTimeFailsAfterThreeAttempts",
                  {cut_short()},
                  {"page wait 1", "/2", "retry pause 2", "/2", "retry pause 4", "/2"},
                  {{cut, 2}, {cut, 4}},
                  Outcome::failed,
                  0,
                  cut + " (libcurl "},
        RetryCase{"UnavailableWithRetryAfterInSecondsThenWhole",
                  {unavailable({{"Retry-After", "7"}}), whole(37)},
                  {"page wait 1", "/2", "retry pause 7", "/2", "page wait 2"},
                  {{busy, 7}},
                  Outcome::done,
                  37},
        // Reckoned from the answer's own Date, whatever this computer's clock says.
        RetryCase{"TooManyRequestsWithRetryAfterAsADateThenWhole",
                  {busy_with(429, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                   {"Retry-After", "Sun, 06 Nov 1994 08:49:42 GMT"}}),
                   whole(37)},
                  {"page wait 1", "/2", "retry pause 5", "/2", "page wait 2"},
                  {{"要求が多すぎると断られました (HTTP 429)", 5}},
                  Outcome::done,
                  37},
        // Not waited out: the page fails at once, and the line says what the site asked for.
        RetryCase{"RetryAfterOfAnHourFailsThePage",
                  {unavailable({{"Retry-After", "3600"}}), whole(37)},
                  {"page wait 1", "/2"},
                  {},
                  Outcome::failed,
                  0,
                  busy + "。3600 " + asks_for},
        RetryCase{"RetryAfterAsADateOverAMinuteAheadFailsThePage",
                  {unavailable({{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                {"Retry-After", "Sun, 06 Nov 1994 08:51:07 GMT"}}),
                   whole(37)},
                  {"page wait 1", "/2"},
                  {},
                  Outcome::failed,
                  0,
                  busy + "。90 " + asks_for},
        RetryCase{"TransientStatusEveryTimeFailsAfterThreeAttempts",
                  {busy_with(500)},
                  {"page wait 1", "/2", "retry pause 2", "/2", "retry pause 4", "/2"},
                  {{server_error, 2}, {server_error, 4}},
                  Outcome::failed,
                  0,
                  server_error},
        // What the site asked for fits the attempts: no words about it when they run out.
        RetryCase{"ShortRetryAfterEveryTimeFailsWithTheStatusAlone",
                  {unavailable({{"Retry-After", "1"}})},
                  {"page wait 1", "/2", "retry pause 1", "/2", "retry pause 1", "/2"},
                  {{busy, 1}, {busy, 1}},
                  Outcome::failed,
                  0,
                  busy},
        RetryCase{"NotFoundIsTheSitesAnswer",
                  {Answer{404, {}, page_html("p2", 0)}, whole(37)},
                  {"page wait 1", "/2", "page wait 2"},
                  {},
                  Outcome::done},
        // After the first attempt and its pause, less is left of the 5 s than the second pause.
        RetryCase{"AllAttemptsWithinTheTotalTime",
                  {cut_short()},
                  {"page wait 1", "/2", "retry pause 2", "/2"},
                  {{cut, 2}},
                  Outcome::failed,
                  0,
                  cut + " (libcurl ",
                  5s}),
    [](const auto& info) { return info.param.name; });

// The run for "kw" against the server, its file in the folder: what it did.
RunRecord run_search(const HttpsServer& server, const support::TempFolder& folder) {
    RunRecord record;
    harness::run("kw", harness::recording_environment(server.origin(), folder.path(), record),
                 record);
    return record;
}

std::string search_of(const HttpsServer& server) {
    return server.url(search_path + "?p=kw&n=100&mode=2");
}

// A site that is still busy after the last attempt, on the search or a later page, directly or
// at the end of a redirect: no page is read from its notice, and the run ends as any failed
// request ends it.
struct BusyCase {
    const char* name;
    int page;       // the busy one: 1 is the search
    bool redirect;  // the page's own URL sends the client on to the busy answer
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class StaysBusy : public testing::TestWithParam<BusyCase> {
  protected:
    static void SetUpTestSuite() { initialise_libraries(); }
};

TEST_P(StaysBusy, FailsThePageAfterTheLastAttempt) {
    const BusyCase& c = GetParam();
    HttpsServer server(certificates().good);
    const std::vector<std::string> paths = {search_path, "/2", "/3"};
    const std::vector<int> counts = {100, 100, 37};
    const std::string busy_path = c.redirect ? "/maintenance" : paths[c.page - 1];
    server.add_handler(
        busy_path, [](const httplib::Request&, httplib::Response& r) { give(unavailable(), r); });
    for (int page = 1; page <= 3; ++page) {
        const std::string& path = paths[page - 1];
        if (page == c.page) {
            if (c.redirect) server.add_redirect(path, server.url(busy_path));
            continue;
        }
        const std::string prefix = "p" + std::to_string(page);
        server.add_page(path, page < 3 ? page_html(prefix, counts[page - 1],
                                                   support::pager_to(server.url(paths[page])))
                                       : page_html(prefix, counts[page - 1]));
    }
    const support::TempFolder folder;
    const RunRecord record = run_search(server, folder);

    const std::string url = c.page == 1 ? search_of(server) : server.url(paths[c.page - 1]);
    const std::string where = std::to_string(c.page) + " ページ目 (" + url + "): ";
    const std::string ending = c.page == 1 ? "抽出を中止しました: " : "抽出に失敗しました: ";
    EXPECT_EQ(record.errors,
              (std::vector<std::string>{
                  retry_line(c.page, url, busy, 2, 2), retry_line(c.page, url, busy, 4, 3),
                  ending + where + "ページを取得できません: " + url + ": " + busy}));
    std::map<std::string, int> requested;
    for (const site::RecordedRequest& request : server.requests())
        ++requested[request.target.substr(0, request.target.find('?'))];
    std::map<std::string, int> expected_requests = {{paths[c.page - 1], 3}};
    if (c.redirect) expected_requests[busy_path] = 3;
    for (int page = 1; page < c.page; ++page) expected_requests[paths[page - 1]] = 1;
    EXPECT_EQ(requested, expected_requests);
    if (c.page == 1) {
        EXPECT_TRUE(record.outcomes.empty());
        EXPECT_TRUE(files_in(folder.path()).empty());
        return;
    }
    std::vector<PageRows> rows;
    for (int page = 1; page < c.page; ++page)
        rows.push_back({"p" + std::to_string(page), counts[page - 1]});
    EXPECT_EQ(record.outcomes, std::vector{Outcome::failed});
    EXPECT_EQ(files_in(folder.path()),
              (std::map<std::string, std::string>{{result_name("kw"), expected_file(rows)}}));
}

INSTANTIATE_TEST_SUITE_P(Pages, StaysBusy,
                         testing::Values(BusyCase{"TheSearch", 1, false},
                                         BusyCase{"Page2", 2, false}, BusyCase{"Page3", 3, false},
                                         BusyCase{"RedirectOfTheSearch", 1, true},
                                         BusyCase{"RedirectOfPage2", 2, true}),
                         [](const auto& info) { return info.param.name; });

// The search compressed, cut off just before its pager but sent with the length of what was
// sent: every listing decodes, so only the compressed stream's missing end tells the page from
// a last one. Asked again, it comes whole and the run goes on to page 2.
struct CodingCase {
    const char* name;  // as Content-Encoding names it
    site::Coding coding;
};

void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

class CompressedSearch : public testing::TestWithParam<CodingCase> {
  protected:
    static void SetUpTestSuite() { initialise_libraries(); }
};

TEST_P(CompressedSearch, CutBeforeItsPagerIsAskedForAgain) {
    const site::Coding coding = GetParam().coding;
    const std::string name = GetParam().name;
    HttpsServer server(certificates().good);
    const std::string page1 = page_html("p1", 100, support::pager_to(server.url("/2")));
    const std::string before_pager = page1.substr(0, page1.find("Pager__link"));
    auto served = std::make_shared<int>(0);
    auto mutex = std::make_shared<std::mutex>();
    server.add_handler(search_path, [=](const httplib::Request&, httplib::Response& r) {
        const std::lock_guard lock(*mutex);
        const bool cut = (*served)++ == 0;
        r.set_content(
            cut ? site::compressed(before_pager, coding, false) : site::compressed(page1, coding),
            html);
        r.set_header("Content-Encoding", name);
    });
    server.add_page("/2", page_html("p2", 37));
    const support::TempFolder folder;
    const RunRecord record = run_search(server, folder);

    const std::string url = search_of(server);
    EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
    EXPECT_EQ(record.errors, std::vector{retry_line(1, url, cut, 2, 2)});
    EXPECT_EQ(files_in(folder.path()),
              (std::map<std::string, std::string>{
                  {result_name("kw"), expected_file({{"p1", 100}, {"p2", 37}})}}));
    EXPECT_EQ(server.requests().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Codings, CompressedSearch,
                         testing::Values(CodingCase{"gzip", site::Coding::gzip},
                                         CodingCase{"deflate", site::Coding::deflate}),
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
    const RunRecord record = run_search(server, folder);

    const std::string url = search_of(server);
    EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
    EXPECT_EQ(record.errors, std::vector{retry_line(1, url, busy, 2, 2)});
    EXPECT_EQ(record.waits, std::vector<std::string>{"retry pause 2"});
    EXPECT_EQ(
        files_in(folder.path()),
        (std::map<std::string, std::string>{{result_name("kw"), expected_file({{"p1", 100}})}}));
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace kobelin
