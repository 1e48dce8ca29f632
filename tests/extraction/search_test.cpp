// Whole runs of the real search against a loopback HTTPS server: requests, waits, progress
// lines, outcomes and the result file they leave.
#include "extraction/csv.h"
#include "extraction/progress.h"
#include "extraction/run.h"
#include "site/certificates.h"
#include "site/https_server.h"
#include "site/result_page.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/encodings.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/silent_listener.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using site::HttpsServer;
using site::PagerLink;
using support::certificates;
using support::closed_port;
using support::SilentListener;
using namespace harness;

// Keeps the order of the recorded requests, so a comparison checks the sequence of pages as well
// as the set.
std::vector<std::string> targets_of(const std::vector<site::RecordedRequest>& requests) {
    std::vector<std::string> targets;
    for (const site::RecordedRequest& request : requests) targets.push_back(request.target);
    return targets;
}

// What the keyword "kw" must be sent as. It fits that keyword alone; the percent-encoding test
// builds its own targets.
const std::string search_target = "/search/search?p=kw&n=100&mode=2";

class SearchRun : public testing::Test {
  protected:
    // Runs once per test suite. The two parameterised fixtures below inherit it, so
    // initialise_libraries may be called several times when one process runs the whole program.
    static void SetUpTestSuite() { initialise_libraries(); }

    // A new environment per call, but its callbacks write to the one record_. A test that makes
    // several runs therefore uses a RunRecord and a folder of its own for each.
    RunEnvironment environment() {
        return recording_environment(server_.origin(), folder_.path(), record_);
    }
    void run_keyword(const std::string& keyword = "kw") { run(keyword, environment(), record_); }

    // The lines a run for "kw" prints up to and including "Page <pages>". What follows depends on
    // how the run ends, so the tests append that themselves.
    std::vector<std::string> lines_up_to_page(int pages) const {
        std::vector<std::string> lines = {"Keyword: kw", server_.url(search_target),
                                          "情報収集開始"};
        for (int page = 1; page <= pages; ++page) lines.push_back("Page " + std::to_string(page));
        return lines;
    }

    support::TempFolder folder_;
    HttpsServer server_{certificates().good};
    SilentListener silent_;
    RunRecord record_;
};

// Pages of 100, 100 and 37 listings, each offering a next page; a fourth one exists too.
void serve_four_pages(HttpsServer& server) {
    // The links are absolute because a run refuses relative ones (NextLinkRelativeIsNotResolved
    // below).
    server.add_page("/search/search", page_html("p1", 100, support::pager_to(server.url("/2"))));
    server.add_page("/2", page_html("p2", 100, support::pager_to(server.url("/3"))));
    server.add_page("/3", page_html("p3", 37, support::pager_to(server.url("/4"))));
    // If a run went past its limit, this page would show as a fourth request and five more rows.
    server.add_page("/4", page_html("p4", 5));
}

// Page 3 still offers a next link, so what ends this run is the limit of three pages and not a
// lack of links. The run still counts as done.
TEST_F(SearchRun, ThreePagesThenTheLimitOnOneConnection) {
    serve_four_pages(server_);
    run_keyword();

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::done});
    EXPECT_TRUE(record_.errors.empty());
    std::vector<std::string> lines = lines_up_to_page(3);
    lines.insert(lines.end(), {"上限到達", "", "情報収集完了"});
    EXPECT_EQ(record_.lines, lines);
    // Two waits belong to each page after the first: 1 s before its request and 2 s once it has
    // been fetched. Pages 2 and 3 give 1, 2, 1, 2; page 1 has none.
    EXPECT_EQ(record_.waits, (std::vector<std::string>{"page wait 1", "page wait 2", "page wait 1",
                                                       "page wait 2"}));

    const std::map<std::string, std::string> files = files_in(folder_.path());
    // Fatal on failure, because the next lines dereference begin(), which an empty map does not
    // allow.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, result_name("kw"));
    const std::string& bytes = files.begin()->second;
    EXPECT_EQ(bytes.substr(0, file_header.size()), file_header);
    // The header and 100 + 100 + 37 = 237 rows in page order, compared byte for byte.
    EXPECT_EQ(bytes, expected_file({{"p1", 100}, {"p2", 100}, {"p3", 37}}));

    const std::vector<site::RecordedRequest> requests = server_.requests();
    EXPECT_EQ(targets_of(requests), (std::vector<std::string>{search_target, "/2", "/3"}));
    for (const site::RecordedRequest& request : requests) {
        // The client's port stays the same as long as one TCP connection is kept; a new connection
        // would normally come from another port.
        EXPECT_EQ(request.remote_port, requests.front().remote_port) << "connection not reused";
        // The two literals are joined by the compiler, so KOBELIN_VERSION must be defined as a
        // string literal.
        EXPECT_EQ(request.user_agent, "Kobelin/" KOBELIN_VERSION);
    }
}

// One run against pages that the server is set up with; what the run must leave behind.
struct OutcomeCase {
    // Also becomes the name of the generated test, so it must be unique in the list and made of
    // letters and digits.
    const char* name;
    // Called before the run to register the pages. It gets the silent listener too, for a case
    // that sends page 2 there.
    std::function<void(HttpsServer&, const SilentListener&)> serve;
    Outcome outcome;
    // The rows expected in the file, page after page; an empty list means the header alone.
    std::vector<PageRows> rows;
    std::vector<std::string> waits;
    // Counts "Page n" lines. A page that could not be fetched has none, while one that was fetched
    // but fails on a listing does.
    int pages_printed;
    // Requests seen by server_ alone: redirect hops and repeated attempts count, connections to
    // the silent listener do not.
    std::size_t requests;
    // A failed run's report: every failure here is on page 2; fragments of the cause.
    std::vector<std::string> cause = {};
    // How the lines before it end, one for each retry of page 2.
    std::vector<std::string> retries = {};
};

// GoogleTest finds this overload by the argument's type and prints the name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class SearchOutcome : public SearchRun, public testing::WithParamInterface<OutcomeCase> {};

// Checks a finished and a failed run alike: a failure on page 2 must still leave a file with the
// rows of page 1, and must not print the closing line.
TEST_P(SearchOutcome, LeavesTheRowsOfEveryPageReadBeforeTheEnd) {
    const OutcomeCase& c = GetParam();
    // The pages have to be in place before the run starts. The results are read right after
    // run_keyword returns, so the run must be over by then.
    c.serve(server_, silent_);
    run_keyword();

    EXPECT_EQ(record_.outcomes, std::vector{c.outcome});
    if (c.outcome == Outcome::done) {
        EXPECT_TRUE(record_.errors.empty());
    } else {
        // One line per retry and then the final report. Fatal on failure, since the loop indexes
        // into the errors and back() needs at least one.
        ASSERT_EQ(record_.errors.size(), c.retries.size() + 1);
        for (std::size_t retry = 0; retry < c.retries.size(); ++retry) {
            const std::string& line = record_.errors[retry];
            // The URL between the two checked ends holds the server's port, which the table of
            // cases cannot know, so only the start and the end of the line are compared.
            EXPECT_TRUE(line.starts_with("2 ページ目 (")) << line;
            EXPECT_TRUE(line.ends_with(c.retries[retry])) << line;
        }
        const std::string& line = record_.errors.back();
        EXPECT_TRUE(line.starts_with("抽出に失敗しました: 2 ページ目 (")) << line;
        for (const std::string& fragment : c.cause) {
            EXPECT_NE(line.find(fragment), std::string::npos) << fragment << "\n" << line;
        }
    }
    std::vector<std::string> lines = lines_up_to_page(c.pages_printed);
    if (c.outcome == Outcome::done) lines.push_back("情報収集完了");
    EXPECT_EQ(record_.lines, lines);
    EXPECT_EQ(record_.waits, c.waits);
    // Comparing the whole map also fails on a second file or a wrong name, so a run must leave
    // nothing else in the folder.
    EXPECT_EQ(files_in(folder_.path()),
              (std::map<std::string, std::string>{{result_name("kw"), expected_file(c.rows)}}));
    EXPECT_EQ(server_.requests().size(), c.requests);
}

// Page 1 with 100 listings whose next link is `next`.
void serve_first_page_to(HttpsServer& server, const std::string& next) {
    // `next` goes into the pager as it is, so a case can offer an absolute, a relative or a
    // non-HTTP link.
    server.add_page("/search/search", page_html("p1", 100, support::pager_to(next)));
}

// /hop/<hops> leads down to /hop/0 in `hops` redirects. With 10 the server sees 1 + 11 = 12
// requests. With 11 it sees 12 as well: the first page and /hop/11 to /hop/1, after which the run
// gives up without asking for /hop/0.
void serve_redirect_chain(HttpsServer& server, int hops) {
    serve_first_page_to(server, server.url("/hop/" + std::to_string(hops)));
    for (int hop = hops; hop > 0; --hop) {
        server.add_redirect("/hop/" + std::to_string(hop), "/hop/" + std::to_string(hop - 1));
    }
    server.add_page("/hop/0", page_html("p2", 37));
}

std::string listings_without_seller_at(int position) {
    std::vector<site::Listing> listings = support::numbered_listings("p2", 100);
    // `position` counts from 0 while the report counts from 1, so 49 is reported as listing 50.
    // at() throws if the position is outside the 100 listings.
    listings.at(position).has_seller_block = false;
    return site::result_page_html(listings);
}

// Shared by the link on the page and the expected report, so that the two cannot differ.
const std::string ftp_url = "ftp://127.0.0.1:1/2";

// After `serve`, a case reads: outcome, rows, waits, pages printed, requests, then the cause and
// the retry endings if it fails. The waits show how far page 2 came: "page wait 1" alone means it
// was not fetched, and "page wait 2" after it means it was, even where one of its listings then
// fails.
INSTANTIATE_TEST_SUITE_P(
    Runs, SearchOutcome,
    testing::Values(
        OutcomeCase{"OnePageNoWaits",
                    [](HttpsServer& s, auto&) {
                        // The label has spaces around it and the case expects a single request, so
                        // it must not be taken for the next link. The short page is not the
                        // reason: pages of 0 and 3 listings elsewhere in these tests do have their
                        // links followed.
                        s.add_page("/search/search",
                                   page_html("p1", 37, {{"1", "#"}, {" 次へ ", s.url("/2")}}));
                    },
                    Outcome::done,
                    {{"p1", 37}},
                    {},
                    1,
                    1},
        OutcomeCase{"EmptyPageGivesHeaderOnly",
                    [](HttpsServer& s, auto&) { s.add_page("/search/search", ""); },
                    Outcome::done,
                    {},
                    {},
                    1,
                    1},
        OutcomeCase{"EmptyPageStillHasItsPagerRead",
                    [](HttpsServer& s, auto&) {
                        // No listings, but a link: the run must go on to page 2 and not treat the
                        // empty page as the end.
                        s.add_page("/search/search",
                                   page_html("p1", 0, support::pager_to(s.url("/2"))));
                        s.add_page("/2", page_html("p2", 37));
                    },
                    Outcome::done,
                    {{"p2", 37}},
                    {"page wait 1", "page wait 2"},
                    2,
                    2},
        OutcomeCase{"ListingWithoutSellerFailsPage2",
                    [](HttpsServer& s, auto&) {
                        serve_first_page_to(s, s.url("/2"));
                        // The 49 good listings ahead of the broken one must not reach the file
                        // either: a page's rows are written as a whole or not at all.
                        s.add_page("/2", listings_without_seller_at(49));
                    },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1", "page wait 2"},
                    2,
                    2,
                    {"/2): 50 件目の出品: 出品の div.Product__seller が見つかりません"}},
        OutcomeCase{"PriceThatIsNotANumberFailsPage2",
                    [](HttpsServer& s, auto&) {
                        serve_first_page_to(s, s.url("/2"));
                        std::vector<site::Listing> listings(3);
                        // The second of three listings, so the report says 2. It quotes the price
                        // without the label before the line break and without the closing 円.
                        listings[1].price_texts = {"現在\n九百八十円"};
                        s.add_page("/2", site::result_page_html(listings));
                    },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1", "page wait 2"},
                    2,
                    2,
                    {"/2): 2 件目の出品: 価格を数値として読めません: \"九百八十\""}},
        OutcomeCase{"ErrorStatusBodyIsReadAsAPage",
                    [](HttpsServer& s, auto&) {
                        serve_first_page_to(s, s.url("/2"));
                        s.add_handler("/2", [](const httplib::Request&, httplib::Response& r) {
                            // The status must not matter: the 37 listings in the body are expected
                            // in the file and the run ends as done.
                            r.status = 403;
                            r.set_content(page_html("p2", 37), "text/html; charset=UTF-8");
                        });
                    },
                    Outcome::done,
                    {{"p1", 100}, {"p2", 37}},
                    {"page wait 1", "page wait 2"},
                    2,
                    2},
        OutcomeCase{"NotFoundWithEmptyBodyEndsTheRun",
                    [](HttpsServer& s, auto&) { serve_first_page_to(s, s.url("/missing")); },
                    Outcome::done,
                    {{"p1", 100}},
                    {"page wait 1", "page wait 2"},
                    2,
                    2},
        OutcomeCase{"NextLinkToALocalFile",
                    [](HttpsServer& s, auto&) { serve_first_page_to(s, "file:///etc/passwd"); },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1"},
                    1,
                    1,
                    {"(file:///etc/passwd): ページを取得できません: file:///etc/passwd: "
                     "http または https の絶対 URL ではありません"}},
        OutcomeCase{
            "NextLinkToFtp",
            [](HttpsServer& s, auto&) { serve_first_page_to(s, ftp_url); },
            Outcome::failed,
            {{"p1", 100}},
            {"page wait 1"},
            1,
            1,
            {"(" + ftp_url + "): ページを取得できません: " + ftp_url + ": http または https"}},
        OutcomeCase{"NextLinkRelativeIsNotResolved",
                    [](HttpsServer& s, auto&) {
                        // The page does exist on the server, so the single expected request shows
                        // that the link was refused and not merely answered badly. The wait before
                        // page 2 is recorded all the same, because it comes before the link is
                        // tried.
                        serve_first_page_to(s, "/2");
                        s.add_page("/2", page_html("p2", 37));
                    },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1"},
                    1,
                    1,
                    {"(/2): ページを取得できません: /2: http または https"}},
        OutcomeCase{"TenRedirectsAreFollowed",
                    [](HttpsServer& s, auto&) { serve_redirect_chain(s, 10); },
                    Outcome::done,
                    {{"p1", 100}, {"p2", 37}},
                    {"page wait 1", "page wait 2"},
                    2,
                    12},
        OutcomeCase{"EleventhRedirectFails",
                    [](HttpsServer& s, auto&) { serve_redirect_chain(s, 11); },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1"},
                    1,
                    12,
                    {"/hop/11): ページを取得できません: https://127.0.0.1:",
                     ": リダイレクトが多すぎます (libcurl 47): "}},
        // A time-out is asked again once: the 3 s time-outs of the tests, twice, and the pause
        // between leave less than the second pause of the 10 s that all attempts may take.
        OutcomeCase{"SilentServerOnPage2",
                    [](HttpsServer& s, const SilentListener& silent) {
                        // Page 2 lives on the listener, so server_ counts page 1 alone although
                        // two attempts are made.
                        serve_first_page_to(s, silent.url("/2"));
                    },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1", "retry pause 2"},
                    1,
                    1,
                    {"/2): ページを取得できません: https://127.0.0.1:",
                     ": 時間内に応答がありません (libcurl 28): "},
                    {"/2): 時間内に応答がありません。2 秒後にもう一度取得します (2/3 回目)"}},
        OutcomeCase{"NoAnswerOnPage2",
                    [](HttpsServer& s, auto&) {
                        // Unlike the silent listener, this server records the requests it leaves
                        // unanswered: page 1 and two attempts at page 2 make 3.
                        serve_first_page_to(s, s.url("/2"));
                        s.add_stall("/2");
                    },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1", "retry pause 2"},
                    1,
                    3,
                    {"/2): ページを取得できません: https://127.0.0.1:",
                     ": 時間内に応答がありません (libcurl 28): "},
                    {"/2): 時間内に応答がありません。2 秒後にもう一度取得します (2/3 回目)"}},
        OutcomeCase{"BodyStallsOnPage2",
                    [](HttpsServer& s, auto&) {
                        serve_first_page_to(s, s.url("/2"));
                        const std::string html = page_html("p2", 37);
                        // A single character of the body arrives. The attempt must end as a
                        // time-out, with no row taken from the partial page.
                        s.add_stalled_body("/2", html.substr(0, 1));
                    },
                    Outcome::failed,
                    {{"p1", 100}},
                    {"page wait 1", "retry pause 2"},
                    1,
                    3,
                    {"/2): ページを取得できません: https://127.0.0.1:",
                     ": 時間内に応答がありません (libcurl 28): "},
                    {"/2): 時間内に応答がありません。2 秒後にもう一度取得します (2/3 回目)"}}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// A run whose first request fails: it prints only its first two lines, reports the failure,
// creates no file and never calls the receiver.
struct Servers {
    // These references point at the fixture and at locals of the test body, so a Servers object
    // must not be kept beyond the test.
    HttpsServer& main;
    const SilentListener& silent;
    std::unique_ptr<HttpsServer>& other;  // one presenting a bad certificate
};

struct StoppedEarlyCase {
    const char* name;
    // Prepares whichever server the case needs and returns the origin to search, without a
    // trailing slash since search_target begins with one.
    std::function<std::string(Servers&)> origin;
    std::string cause;        // the program's words for it
    int code;                 // libcurl's
    // Also fixes the number of attempts: {2, 4} means three, {2} means two, and an empty list
    // means that the first failure is final.
    std::vector<int> pauses;  // before each retry
};

void PrintTo(const StoppedEarlyCase& c, std::ostream* os) { *os << c.name; }

class StoppedEarly : public SearchRun, public testing::WithParamInterface<StoppedEarlyCase> {};

TEST_P(StoppedEarly, WhenTheFirstRequestFails) {
    const StoppedEarlyCase& c = GetParam();
    // Owned here so that a server made inside c.origin outlives that call and can still be asked
    // for its requests after the run.
    std::unique_ptr<HttpsServer> other;
    Servers servers{server_, silent_, other};
    const std::string origin = c.origin(servers);
    const std::string url = origin + search_target;
    // Built by hand and not with environment(), which would aim the run at server_ whatever origin
    // the case chose.
    run("kw", recording_environment(origin, folder_.path(), record_), record_);

    EXPECT_TRUE(record_.outcomes.empty());
    EXPECT_EQ(record_.lines, (std::vector<std::string>{"Keyword: kw", url}));
    std::vector<std::string> retries;
    for (std::size_t retry = 0; retry < c.pauses.size(); ++retry) {
        // The line names the coming attempt, and the first try was number 1, so index 0 gives 2.
        // Pauses {2, 4} thus expect "2/3" after 2 s and "3/3" after 4 s.
        retries.push_back(
            retry_line(1, url, c.cause, c.pauses[retry], static_cast<int>(retry) + 2));
    }
    ASSERT_EQ(record_.errors.size(), retries.size() + 1);
    // Everything but the last entry, which is the final report checked next. The size check above
    // ensures that there is a last entry to leave out.
    EXPECT_EQ(std::vector(record_.errors.begin(), record_.errors.end() - 1), retries);
    // The comparison stops after the libcurl code and its colon, so the text that follows may
    // vary.
    EXPECT_TRUE(record_.errors.back().starts_with(
        "抽出を中止しました: 1 ページ目 (" + url + "): ページを取得できません: " + url + ": " +
        c.cause + " (libcurl " + std::to_string(c.code) + "): "))
        << record_.errors.back();
    std::vector<std::string> pauses;
    for (const int pause : c.pauses)
        pauses.push_back(harness::retry_pause(std::chrono::seconds(pause)));
    // Just the retry pauses: no page wait comes before the first page.
    EXPECT_EQ(record_.waits, pauses);
    EXPECT_TRUE(files_in(folder_.path()).empty());
    // Set in the certificate cases alone. There the client must give up during the TLS handshake,
    // so the server has no HTTP request to record.
    if (other) {
        EXPECT_TRUE(other->requests().empty()) << "a request went past the handshake";
    }
}

// A server presenting `identity`, with a page it must never get to serve.
std::string origin_presenting(Servers& servers, const site::Identity& identity) {
    // Stored through the reference into the test's own pointer; a local server would be gone
    // before the run began.
    servers.other = std::make_unique<HttpsServer>(identity);
    // Were the certificate accepted, this page would be served and the run would finish, which the
    // test would notice by its outcome, its file and the recorded request.
    servers.other->add_page("/search/search", page_html("p1", 3));
    return servers.other->origin();
}

// The codes are libcurl's: 7 for a failed connection, 28 for a time-out, 60 for a peer certificate
// that fails verification. A refused connection is tried three times and a time-out twice. A bad
// certificate is not tried again.
INSTANTIATE_TEST_SUITE_P(
    Runs, StoppedEarly,
    testing::Values(
        StoppedEarlyCase{
            "CannotConnect",
            [](Servers&) { return "https://127.0.0.1:" + std::to_string(closed_port()); },
            "サーバーに接続できません",
            7,
            {2, 4}},
        StoppedEarlyCase{"UntrustedCertificate",
                         [](Servers& s) { return origin_presenting(s, certificates().untrusted); },
                         "サーバーの証明書を確かめられません",
                         60,
                         {}},
        StoppedEarlyCase{"ExpiredCertificate",
                         [](Servers& s) { return origin_presenting(s, certificates().expired); },
                         "サーバーの証明書を確かめられません",
                         60,
                         {}},
        StoppedEarlyCase{"CertificateForAnotherHost",
                         [](Servers& s) { return origin_presenting(s, certificates().other_host); },
                         "サーバーの証明書を確かめられません",
                         60,
                         {}},
        // Time-outs are asked again once only, as on page 2 (SearchOutcome above).
        StoppedEarlyCase{"SilentServer",
                         [](Servers& s) { return s.silent.url(""); },
                         "時間内に応答がありません",
                         28,
                         {2}},
        StoppedEarlyCase{"NoAnswer",
                         [](Servers& s) {
                             s.main.add_stall("/search/search");
                             return s.main.origin();
                         },
                         "時間内に応答がありません",
                         28,
                         {2}},
        StoppedEarlyCase{"BodyStalls",
                         [](Servers& s) {
                             // One character is enough to start the body; the run must still time
                             // out and create no file.
                             const std::string html = page_html("p1", 10);
                             s.main.add_stalled_body("/search/search", html.substr(0, 1));
                             return s.main.origin();
                         },
                         "時間内に応答がありません",
                         28,
                         {2}}),
    [](const testing::TestParamInfo<StoppedEarlyCase>& info) { return info.param.name; });

// One listing is served in three encodings and must give the same UTF-8 row each time.
TEST_F(SearchRun, BodiesAreDecodedAsTheirResponseDeclares) {
    site::Listing listing;
    listing.title = "日本語の本「上・下」";
    listing.seller = "古書店";
    listing.categories = {"本", "雑誌"};
    // Fields the listing does not set come from the defaults of site::Listing. Two categories are
    // followed by an empty field, so the columns after them keep their place.
    const std::string row =
        "日本語の本「上・下」,980,-,0,1日,https://auction.example/item/1,"
        "古書店,99.5,本,雑誌,,https://auction.example/img/1.jpg\r\n";
    struct Encoding {
        const char* path;
        std::string body;
        const char* content_type;
        // Null where the response carries no Content-Encoding header.
        const char* content_encoding;
    };
    // The first two pages name their charset in the HTML and in the header, and their bytes are
    // converted to match. The gzip body has a content type that says neither HTML nor a charset,
    // so it must be unpacked and read regardless.
    const std::vector<Encoding> encodings = {
        {"/shift-jis",
         support::encode_as(site::result_page_html({listing}, {}, "Shift_JIS"), "SHIFT_JIS"),
         "text/html; charset=Shift_JIS", nullptr},
        {"/euc-jp", support::encode_as(site::result_page_html({listing}, {}, "EUC-JP"), "EUC-JP"),
         "text/html; charset=EUC-JP", nullptr},
        {"/gzip", support::gzip(site::result_page_html({listing})), "application/octet-stream",
         "gzip"},
    };
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.path);
        // By value: the server thread must not read the test's strings, since the thread
        // sanitizer cannot see the loopback socket that orders the two threads.
        server_.add_handler("/search/search",
                            [encoding](const httplib::Request&, httplib::Response& r) {
                                // The body is a std::string with its own length, so NUL bytes in
                                // the compressed data do not cut it short.
                                r.set_content(encoding.body, encoding.content_type);
                                if (encoding.content_encoding)
                                    r.set_header("Content-Encoding", encoding.content_encoding);
                            });
        // A new folder per pass: the keyword and the fixed clock are the same, so the runs would
        // otherwise share one file name.
        const support::TempFolder folder;
        RunRecord record;
        run("kw", recording_environment(server_.origin(), folder.path(), record), record);
        EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
        EXPECT_EQ(files_in(folder.path()),
                  (std::map<std::string, std::string>{{result_name("kw"), bom_and_header + row}}));
    }
}

// A keyword takes three forms: as typed in the progress line, percent-encoded in the request, and
// made fit for a file name.
TEST_F(SearchRun, KeywordIsPercentEncodedInTheRequestAndShownAsTyped) {
    struct Keyword {
        std::string typed;
        std::string query_value;
        std::string file_keyword;
    };
    // Encoding works on UTF-8 bytes, so the two characters of 日本 become six escapes. The marks ~ _
    // . - stay as they are. A slash becomes %2F in the query and _ in the file name. The empty
    // keyword is still searched, and its file is named "Kobelin__2023-11-14 22-13-20.csv".
    const std::vector<Keyword> keywords = {
        {"", "", ""},
        {"a b", "a%20b", "a b"},
        {"日本", "%E6%97%A5%E6%9C%AC", "日本"},
        {"R&D", "R%26D", "R&D"},
        {"c#d", "c%23d", "c#d"},
        {"a/b~_.-", "a%2Fb~_.-", "a_b~_.-"},
    };
    // No listings and no next link, so a run makes exactly one request and writes just the header.
    server_.add_page("/search/search", page_html("p1", 0));
    for (const Keyword& keyword : keywords) {
        SCOPED_TRACE(keyword.typed);
        const support::TempFolder folder;
        RunRecord record;
        // The server keeps the requests of earlier passes, so the count is compared with its value
        // before this run.
        const std::size_t before = server_.requests().size();
        run(keyword.typed, recording_environment(server_.origin(), folder.path(), record), record);

        const std::string target = "/search/search?p=" + keyword.query_value + "&n=100&mode=2";
        // Fatal on failure: back() would otherwise show an earlier keyword's request, or nothing
        // at all.
        ASSERT_EQ(server_.requests().size(), before + 1);
        EXPECT_EQ(server_.requests().back().target, target);
        ASSERT_GE(record.lines.size(), 2u);
        EXPECT_EQ(record.lines[0], "Keyword: " + keyword.typed);
        EXPECT_EQ(record.lines[1], server_.url(target));
        EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
        EXPECT_EQ(files_in(folder.path()),
                  (std::map<std::string, std::string>{
                      {result_name(keyword.file_keyword), bom_and_header}}));
    }
}

// Links as a page may hold them: the server must see what a browser would send for each.
TEST_F(SearchRun, NextLinksAreSentAsABrowserSendsThem) {
    struct Link {
        std::string href_path;
        std::string target;
        std::string before = "";  // white space around the whole href
        std::string after = "";
    };
    // In order: spaces become %20; other scripts are escaped as UTF-8; existing escapes are not
    // escaped twice; a plus stays a plus; the fragment is not sent; white space around the link is
    // dropped; and line breaks and tabs inside it vanish, so "/next\n/pa\tge" is asked for as
    // "/next/page".
    const std::vector<Link> links = {
        {"/next page?q=a b", "/next%20page?q=a%20b"},
        {"/テスト?q=日本", "/%E3%83%86%E3%82%B9%E3%83%88?q=%E6%97%A5%E6%9C%AC"},
        {"/%E3%83%86?q=%E3%83%86", "/%E3%83%86?q=%E3%83%86"},
        {"/a+b?q=c+d", "/a+b?q=c+d"},
        {"/2?p=2#results", "/2?p=2"},
        {"/2?p=3", "/2?p=3", "\n\t  ", " \n"},
        {"/next\n/pa\tge?p=\n4", "/next/page?p=4"},
    };
    // Answers whatever path a link turns into, so a wrongly encoded target still gets a page and
    // shows up in the comparison of targets below. That page has no next link, which ends the run
    // after two pages.
    server_.set_fallback([](const httplib::Request&, httplib::Response& response) {
        response.set_content(page_html("p2", 2), "text/html; charset=UTF-8");
    });
    for (const Link& link : links) {
        SCOPED_TRACE(link.href_path);
        // Registered again on each pass under the same path; the test relies on the newest page
        // being the one served.
        server_.add_page(
            "/search/search",
            page_html("p1", 3,
                      support::pager_to(link.before + server_.url(link.href_path) + link.after)));
        const support::TempFolder folder;
        RunRecord record;
        run("kw", recording_environment(server_.origin(), folder.path(), record), record);

        EXPECT_EQ(record.outcomes, std::vector{Outcome::done});
        EXPECT_TRUE(record.errors.empty());
        const std::vector<site::RecordedRequest> requests = server_.requests();
        ASSERT_FALSE(requests.empty());
        // The last request is the one for page 2. If the link were not followed, this would be the
        // search target and the check would fail.
        EXPECT_EQ(requests.back().target, link.target);
        EXPECT_EQ(files_in(folder.path()),
                  (std::map<std::string, std::string>{
                      {result_name("kw"), expected_file({{"p1", 3}, {"p2", 2}})}}));
    }
}

// A view that does not end in a NUL: nothing past its end may be read into the query.
TEST(SearchUrl, EncodesExactlyTheKeywordsView) {
    // Views of 0 and 1 characters onto "kw": code that read up to the NUL would put "kw" into both
    // queries.
    const std::string text = "kw";
    EXPECT_EQ(search_url("https://o", std::string_view(text.data(), 0)),
              "https://o/search/search?p=&n=100&mode=2");
    EXPECT_EQ(search_url("https://o", std::string_view(text.data(), 1)),
              "https://o/search/search?p=k&n=100&mode=2");
}

// Eight threads print 200 lines each to one stream. A line is 9000 copies of its thread's own
// letter, a to h, so a line broken into by another thread shows as a mix of letters or a wrong
// length.
TEST(ProgressLines, LinesFromManyThreadsAreNeverTorn) {
    constexpr int threads = 8;
    constexpr int lines_each = 200;
    // tmpfile removes the file when it is closed, and unique_ptr does not call fclose on a null
    // stream.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> stream(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(stream);
    // Longer than a stdio buffer, so a line goes out in several writes.
    const auto line_of = [](int thread) {
        return std::string(9000, static_cast<char>('a' + thread));
    };
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, as they are joined below.
        writers.emplace_back([&, t] {
            for (int i = 0; i < lines_each; ++i) print_line(stream.get(), line_of(t));
        });
    }
    for (std::thread& writer : writers) writer.join();

    // C requires a flush or a repositioning between writing to a stream and reading from it; this
    // also goes back to the start.
    std::rewind(stream.get());
    std::string all;
    char buffer[65536];
    // fread returns 0 at the end and on an error alike. A read cut short by an error is caught by
    // the size check below.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0;) {
        all.append(buffer, n);
    }
    std::map<std::string, int> counts;
    // Text after the last newline is not counted as a line here; the size check would reveal it.
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
         start = end + 1) {
        ++counts[all.substr(start, end - start)];
    }
    std::map<std::string, int> expected;
    for (int t = 0; t < threads; ++t) expected[line_of(t)] = lines_each;
    // 8 * 200 lines of 9000 letters and a newline: 14,401,600 bytes.
    EXPECT_EQ(all.size(), std::size_t{threads} * lines_each * 9001);
    // EXPECT_EQ would print both maps with their 9000-letter keys on a failure; this gives the
    // number of distinct lines, which should be 8.
    EXPECT_TRUE(counts == expected) << counts.size() << " distinct lines";
}

// The only test that really waits (about six seconds): the production waits, measured at the
// server. Only lower bounds are asserted; a loaded machine may take longer.
TEST_F(SearchRun, RealWaitsSpaceThePageRequests) {
    serve_four_pages(server_);
    RunEnvironment env = environment();
    // Just the page waits become real. The clock, the output and the retry pauses stay recorded or
    // fixed, and record_.waits stays empty in a run without retries.
    env.page_wait = production_environment().page_wait;
    run("kw", env, record_);

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::done});
    const std::vector<site::RecordedRequest> requests = server_.requests();
    // Fatal on failure, since the checks below index three requests.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_GE(requests[1].time - requests[0].time, 1s);       // the wait before page 2
    // Two waits lie between these requests, 2 s after page 2 is fetched and 1 s before page 3 is
    // asked for, so the gap is at least 3 s.
    EXPECT_GE(requests[2].time - requests[1].time, 2s + 1s);  // after page 2, before page 3
}

}  // namespace
}  // namespace kobelin
