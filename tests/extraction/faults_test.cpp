// Whole runs against servers and pages that misbehave: each fault ends the run the way the step
// it hits decides (first request: stopped early, no file; later page: failed, earlier pages
// kept), and bad but readable input still gives every row.
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/extraction/tmpfs_mount.h"
#include "tests/support/child_process.h"
#include "tests/support/encodings.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/scripted_tls_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#ifdef _WIN32
#include "platform/file_system.h"
#include "tests/support/file_holder_windows.h"
#endif

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using harness::expected_file;
using harness::files_in;
using harness::page_html;
using harness::PageRows;
using harness::result_name;
using harness::RunRecord;
using site::HttpsServer;
using support::certificates;
using support::Ending;
using support::ScriptedTlsServer;

constexpr std::size_t body_limit = std::size_t{1} << 20;
const std::string search_path = "/search/search";
const std::string search_target = search_path + "?p=kw&n=100&mode=2";

// The servers a fault may be placed on: the fixture's, or one made for the fault.
struct Servers {
    HttpsServer& main;
    std::unique_ptr<HttpsServer>& other;
    std::unique_ptr<ScriptedTlsServer>& scripted;
};

class FaultRun : public testing::Test {
  protected:
    static void SetUpTestSuite() { initialise_libraries(); }

    RunEnvironment environment(const std::string& origin) {
        RunEnvironment env = harness::recording_environment(origin, folder_.path(), record_);
        env.fetch.max_body_bytes = body_limit;
        return env;
    }

    support::TempFolder folder_;
    HttpsServer server_{certificates().good};
    std::unique_ptr<HttpsServer> other_;
    std::unique_ptr<ScriptedTlsServer> scripted_;
    Servers servers_{server_, other_, scripted_};
    RunRecord record_;
};

// A fault placed at `path` of one of the servers; gives the URL that meets it.
struct Fault {
    const char* name;
    std::function<std::string(Servers&, const std::string& path)> place;
    // How the reported cause opens: the program's words and libcurl's code. Separated by '|'
    // where the timing, or the way libcurl notices, decides: any one of them.
    const char* cause;
    bool transient;  // asked for three times in all, else once
};

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

std::string http_head(std::size_t content_length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
           std::to_string(content_length) + "\r\n\r\n";
}

const std::string half_a_page = [] {
    const std::string html = page_html("cut", 40);
    return html.substr(0, html.size() / 2);
}();

// Content types the test server never compresses on its own, so the body goes out as given.
constexpr const char* raw_type = "application/octet-stream";

HttpsServer::Handler encoded_body(std::string body, std::string encoding) {
    return [body = std::move(body), encoding = std::move(encoding)](const httplib::Request&,
                                                                    httplib::Response& response) {
        response.set_content(body, raw_type);
        response.set_header("Content-Encoding", encoding);
    };
}

std::string scripted(std::unique_ptr<ScriptedTlsServer>& server, std::string reply, Ending ending,
                     const std::string& path) {
    server = std::make_unique<ScriptedTlsServer>(certificates().good, std::move(reply), ending);
    return server->url(path);
}

std::string presenting(std::unique_ptr<HttpsServer>& other, const site::Identity& identity,
                       const std::string& path) {
    other = std::make_unique<HttpsServer>(identity);
    other->add_page(path, page_html("never", 3));
    return other->url(path);
}

// A TCP reset while the client reads: before the reply, or after part of the body, which is
// then the page cut off. Under Wine, whose sockets drop what had arrived once the reset comes,
// the reply is lost whole and libcurl reports it empty, or, when the reset comes after part of
// the body was read, as the end of a body short of its length.
#ifdef _WIN32
#define KOBELIN_RESET_CAUSES(reset)                                                                                  \
    reset                                                                                                            \
        "|サーバーが何も返さずに接続を閉じました (libcurl 52)|応答が途中で切れました " \
        "(libcurl 18)"
#else
#define KOBELIN_RESET_CAUSES(reset) reset
#endif

// A body cut short: noticed by its missing length or end, or by TLS reporting the connection's
// end without close_notify as an error, as libcurl does from version 8 on.
#define KOBELIN_CUT_CAUSES(noticed) noticed "|応答が途中で切れました (libcurl 56)"

#ifdef _WIN32
// Windows words a missing file in its own terms, in the system's language.
const std::string missing_file_text = error_text({ERROR_FILE_NOT_FOUND, std::system_category()});
#else
const std::string missing_file_text = "No such file or directory";
#endif

// Faults that the search tests do not already try on the first request.
const std::vector<Fault> first_page_faults = {
    {"ResetBeforeHandshake",
     [](Servers& s, const std::string& path) {
         return scripted(s.scripted, "", Ending::reset_at_accept, path);
     },
     // The reset can reach the client while it still checks its connect: then it says so.
     KOBELIN_RESET_CAUSES("受信中に接続が切れました (libcurl 56)|TLS の接続を確立できません "
                          "(libcurl 35)|サーバーに接続できません (libcurl 7)"),
     true},
    {"ResetMidBody",
     [](Servers& s, const std::string& path) {
         return scripted(s.scripted, http_head(2 * half_a_page.size()) + half_a_page, Ending::reset,
                         path);
     },
     // Linux drops what had arrived unread when the reset comes: most often the whole reply.
     KOBELIN_RESET_CAUSES(
         "受信中に接続が切れました (libcurl 56)|応答が途中で切れました (libcurl 56)"),
     true},
    {"CutWithoutCloseNotify",
     [](Servers& s, const std::string& path) {
         const std::string no_length =
             "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: "
             "close\r\n\r\n";
         return scripted(s.scripted, no_length + half_a_page, Ending::eof, path);
     },
     KOBELIN_CUT_CAUSES("応答が途中で切れました: TLS の close_notify なしに接続が切れました"),
     true},
    {"ContentLengthNotReached",
     [](Servers& s, const std::string& path) {
         s.main.add_handler(path, [](const httplib::Request&, httplib::Response& response) {
             response.set_content_provider(
                 2 * half_a_page.size(), "text/html; charset=UTF-8",
                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                     return offset == 0 && sink.write(half_a_page.data(), half_a_page.size());
                 });
         });
         return s.main.url(path);
     },
     KOBELIN_CUT_CAUSES("応答が途中で切れました (libcurl 18)"), true},
    {"ChunkedBodyCutOff",
     [](Servers& s, const std::string& path) {
         s.main.add_handler(path, [](const httplib::Request&, httplib::Response& response) {
             response.set_chunked_content_provider(
                 "text/html; charset=UTF-8", [](std::size_t offset, httplib::DataSink& sink) {
                     return offset == 0 && sink.write(half_a_page.data(), half_a_page.size());
                 });
         });
         return s.main.url(path);
     },
     // With Debian 13's server and client libraries the end is noticed before any of the
     // chunk's bytes reach the program: then it is a connection cut while receiving.
     KOBELIN_CUT_CAUSES(
         "応答が途中で切れました (libcurl 18)") "|受信中に接続が切れました (libcurl 56)",
     true},
    {"RedirectLoop",
     [](Servers& s, const std::string& path) {
         s.main.add_redirect(path, path);
         return s.main.url(path);
     },
     "リダイレクトが多すぎます (libcurl 47)", false},
    {"RedirectToFtp",
     [](Servers& s, const std::string& path) {
         s.main.add_redirect(path, "ftp://127.0.0.1:1/x");
         return s.main.url(path);
     },
     "http・https 以外の URL です (libcurl 1)", false},
    {"RedirectToALocalFile",
     [](Servers& s, const std::string& path) {
         s.main.add_redirect(path, "file:///etc/passwd");
         return s.main.url(path);
     },
     "http・https 以外の URL です (libcurl 1)", false},
    {"BodyOverTheLimit",
     [](Servers& s, const std::string& path) {
         s.main.add_page(path, std::string(body_limit + 1, ' '), raw_type);
         return s.main.url(path);
     },
     "応答が大きすぎます", false},
    {"CompressedBodyExpandsOverTheLimit",
     [](Servers& s, const std::string& path) {
         s.main.add_handler(
             path, encoded_body(support::gzip(std::string(16 * body_limit, '\0')), "gzip"));
         return s.main.url(path);
     },
     "応答が大きすぎます", false},
    {"CorruptGzip",
     [](Servers& s, const std::string& path) {
         s.main.add_handler(path, encoded_body(page_html("p", 3), "gzip"));
         return s.main.url(path);
     },
     "応答の圧縮を解けません: gzip: incorrect header check", false},
    {"UnknownContentEncoding",
     [](Servers& s, const std::string& path) {
         s.main.add_handler(path, encoded_body(page_html("p", 3), "x-squeeze"));
         return s.main.url(path);
     },
     "応答の圧縮を解けません: x-squeeze: ", false},
    // Its length says the body is whole; the compressed stream inside it says otherwise.
    {"GzipStreamWithoutItsEnd",
     [](Servers& s, const std::string& path) {
         s.main.add_handler(
             path, encoded_body(site::compressed(page_html("cut", 40), site::Coding::gzip, false),
                                "gzip"));
         return s.main.url(path);
     },
     "応答が途中で切れました: gzip: ", true},
    {"DeflateStreamWithoutItsEnd",
     [](Servers& s, const std::string& path) {
         s.main.add_handler(path, encoded_body(site::compressed(page_html("cut", 40),
                                                                site::Coding::deflate, false),
                                               "deflate"));
         return s.main.url(path);
     },
     "応答が途中で切れました: deflate: ", true},
};

// Faults whose first-request form the search tests already try.
const std::vector<Fault> later_only_faults = {
    {"ConnectionRefused",
     [](Servers&, const std::string& path) {
         return "https://127.0.0.1:" + std::to_string(support::closed_port()) + path;
     },
     "サーバーに接続できません (libcurl 7)", true},
    {"UntrustedCertificate",
     [](Servers& s, const std::string& path) {
         return presenting(s.other, certificates().untrusted, path);
     },
     "サーバーの証明書を確かめられません (libcurl 60)", false},
    {"ExpiredCertificate",
     [](Servers& s, const std::string& path) {
         return presenting(s.other, certificates().expired, path);
     },
     "サーバーの証明書を確かめられません (libcurl 60)", false},
    {"CertificateForAnotherHost",
     [](Servers& s, const std::string& path) {
         return presenting(s.other, certificates().other_host, path);
     },
     "サーバーの証明書を確かめられません (libcurl 60)", false},
};

std::vector<Fault> all_faults() {
    std::vector<Fault> faults = first_page_faults;
    faults.insert(faults.end(), later_only_faults.begin(), later_only_faults.end());
    return faults;
}

std::vector<std::string> alternatives(std::string_view causes) {
    std::vector<std::string> each;
    for (std::size_t start = 0;;) {
        const std::size_t bar = causes.find('|', start);
        each.emplace_back(causes.substr(start, bar - start));
        if (bar == std::string_view::npos) return each;
        start = bar + 1;
    }
}

// The words alone, as a retry line gives them: without libcurl's code or anything after.
std::string words_of(const std::string& cause) {
    return cause.substr(0, std::min(cause.find(" (libcurl"), cause.find(": ")));
}

// The lines a run with this fault on `page` at `url` reports: one per retry, then the failure
// that `opening` begins (the ending, the page and the fetch failure), each with the fault's cause.
void expect_reports(const std::vector<std::string>& errors, const Fault& fault, int page,
                    const std::string& url, const std::string& opening) {
    const std::vector<std::string> causes = alternatives(fault.cause);
    const auto one_of = [&](const std::string& line, const auto& line_of) {
        for (const std::string& cause : causes) {
            if (line_of(cause)) return true;
        }
        ADD_FAILURE() << "not one of " << fault.cause << ":\n" << line;
        return false;
    };
    ASSERT_EQ(errors.size(), fault.transient ? 3u : 1u) << testing::PrintToString(errors);
    for (std::size_t retry = 0; retry + 1 < errors.size(); ++retry) {
        const int pause = retry == 0 ? 2 : 4;
        const int attempt = static_cast<int>(retry) + 2;
        one_of(errors[retry], [&](const std::string& cause) {
            return errors[retry] == harness::retry_line(page, url, words_of(cause), pause, attempt);
        });
    }
    one_of(errors.back(),
           [&](const std::string& cause) { return errors.back().starts_with(opening + cause); });
}

class FaultOnFirstRequest : public FaultRun, public testing::WithParamInterface<Fault> {};

TEST_P(FaultOnFirstRequest, StopsEarlyWithoutAFile) {
    const Fault& fault = GetParam();
    const std::string url = fault.place(servers_, search_path);
    const std::string origin = url.substr(0, url.size() - search_path.size());
    harness::run("kw", environment(origin), record_);

    const std::string requested = origin + search_target;
    EXPECT_TRUE(record_.outcomes.empty());
    EXPECT_EQ(record_.lines, (std::vector<std::string>{"Keyword: kw", requested}));
    expect_reports(record_.errors, fault, 1, requested,
                   "抽出を中止しました: 1 ページ目 (" + requested +
                       "): ページを取得できません: " + requested + ": ");
    EXPECT_EQ(record_.waits, fault.transient
                                 ? (std::vector<std::string>{"retry pause 2", "retry pause 4"})
                                 : std::vector<std::string>{});
    EXPECT_TRUE(files_in(folder_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultOnFirstRequest, testing::ValuesIn(first_page_faults),
                         [](const auto& info) { return info.param.name; });

class FaultOnLaterPage : public FaultRun, public testing::WithParamInterface<Fault> {};

TEST_P(FaultOnLaterPage, FailsKeepingTheEarlierPages) {
    const Fault& fault = GetParam();
    const std::string next = fault.place(servers_, "/2");
    server_.add_page(search_path, page_html("p1", 100, support::pager_to(next)));
    harness::run("kw", environment(server_.origin()), record_);

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::failed});
    expect_reports(
        record_.errors, fault, 2, next,
        "抽出に失敗しました: 2 ページ目 (" + next + "): ページを取得できません: " + next + ": ");
    EXPECT_EQ(record_.waits, fault.transient ? (std::vector<std::string>{
                                                   "page wait 1", "retry pause 2", "retry pause 4"})
                                             : std::vector<std::string>{"page wait 1"});
    EXPECT_EQ(record_.lines, (std::vector<std::string>{"Keyword: kw", server_.url(search_target),
                                                       "情報収集開始", "Page 1"}));
    EXPECT_EQ(
        files_in(folder_.path()),
        (std::map<std::string, std::string>{{result_name("kw"), expected_file({{"p1", 100}})}}));
    if (other_) {
        EXPECT_TRUE(other_->requests().empty()) << "a request went past the handshake";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultOnLaterPage, testing::ValuesIn(all_faults()),
                         [](const auto& info) { return info.param.name; });

// Input that is odd but readable: the run is done and every listing gives its row.
struct ReadableCase {
    const char* name;
    std::function<void(HttpsServer&)> serve;  // the first page at search_path, and what follows
    std::function<std::string()> rows;        // everything the file holds after its header
};

void PrintTo(const ReadableCase& c, std::ostream* os) { *os << c.name; }

std::string rows_of(const std::vector<PageRows>& pages) {
    return expected_file(pages).substr(harness::bom_and_header.size());
}

// Page 1 with three listings linking to "/2", which `page2` answers.
void first_page_then(HttpsServer& s, HttpsServer::Handler page2) {
    s.add_page(search_path, page_html("p1", 3, support::pager_to(s.url("/2"))));
    s.add_handler("/2", std::move(page2));
}

HttpsServer::Handler page(std::string body, std::string type) {
    return [body = std::move(body), type = std::move(type)](const httplib::Request&,
                                                            httplib::Response& response) {
        response.set_content(body, type);
    };
}

// A page of `count` numbered listings with `filler` between the first half and the second.
std::string page_with_filler(const std::string& prefix, int count, const std::string& filler) {
    std::string html = page_html(prefix, count);
    const std::string marker = "<li class=\"Product\">";
    std::size_t at = 0;
    for (int i = 0; i <= count / 2; ++i) at = html.find(marker, at + 1);
    return html.insert(at, filler);
}

const std::string replacement = "\xEF\xBF\xBD";

std::string odd_bytes_page() {
    std::vector<site::Listing> listings(3);
    listings[0].title = std::string("nul\0inside", 10);
    listings[1].title =
        "bad\xFF"
        "byte";
    listings[2].title = "cut\xE3\x81";
    std::string html = site::result_page_html(listings);
    const std::string garbage("\0\xFF\xC3\x28\0", 5);  // between listings, outside any element
    for (std::size_t at = 0;
         (at = html.find("</li>\n<li class=\"Product\"", at)) != std::string::npos;
         at += 5 + garbage.size()) {
        html.insert(at + 5, garbage);
    }
    return html;
}

std::string odd_bytes_rows() {
    const auto row = [](const std::string& title) {
        return title +
               ",980,-,0,1日,https://auction.example/item/1,seller,99.5,本,,,"
               "https://auction.example/img/1.jpg\r\n";
    };
    return row("nul" + replacement + "inside") + row("bad" + replacement + "byte") +
           row("cut" + replacement);
}

std::string nested(int depth) {
    std::string html;
    for (int i = 0; i < depth; ++i) html += "<div>";
    for (int i = 0; i < depth; ++i) html += "</div>";
    return html;
}

// Just past the 10,000,000 bytes that libxml2 allows a text node unless told otherwise.
const std::size_t over_ten_megabytes = 10'000'000 + 4096;

class ReadableRun : public FaultRun, public testing::WithParamInterface<ReadableCase> {};

TEST_P(ReadableRun, IsDoneWithEveryRow) {
    const ReadableCase& c = GetParam();
    c.serve(server_);
    // The ordinary body limit: some of these pages are large.
    harness::run("kw", harness::recording_environment(server_.origin(), folder_.path(), record_),
                 record_);

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::done});
    EXPECT_TRUE(record_.errors.empty());
    const std::map<std::string, std::string> files = files_in(folder_.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, result_name("kw"));
    EXPECT_TRUE(files.begin()->second == harness::bom_and_header + c.rows())
        << files.begin()->second.size() << " bytes:\n"
        << files.begin()->second.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(
    Input, ReadableRun,
    testing::Values(
        ReadableCase{"UnknownCharsetIsReadAsUtf8",
                     [](HttpsServer& s) {
                         first_page_then(s, page(page_html("日本-p2", 5),
                                                 "text/html; charset=x-no-such-charset"));
                     },
                     [] {
                         return rows_of({{"p1", 3}, {"日本-p2", 5}});
                     }},
        ReadableCase{"EmptyCharsetIsReadAsUtf8",
                     [](HttpsServer& s) {
                         first_page_then(s,
                                         page(page_html("日本-p2", 5), "text/html; charset=\"\""));
                     },
                     [] {
                         return rows_of({{"p1", 3}, {"日本-p2", 5}});
                     }},
        ReadableCase{"NulAndMalformedBytesBecomeReplacementCharacters",
                     [](HttpsServer& s) { first_page_then(s, page(odd_bytes_page(), raw_type)); },
                     [] {
                         return rows_of({{"p1", 3}}) + odd_bytes_rows();
                     }},
        ReadableCase{"OverTenMegabytesOfWhiteSpaceAmongTheListings",
                     [](HttpsServer& s) {
                         first_page_then(
                             s,
                             page(page_with_filler("p2", 100, std::string(over_ten_megabytes, ' ')),
                                  raw_type));
                     },
                     [] {
                         return rows_of({{"p1", 3}, {"p2", 100}});
                     }},
        ReadableCase{"OverTenMegabytesOfTextAmongTheListings",
                     [](HttpsServer& s) {
                         const std::string text =
                             "<li>" + std::string(over_ten_megabytes, 'x') + "</li>";
                         first_page_then(s, page(page_with_filler("p2", 100, text), raw_type));
                     },
                     [] {
                         return rows_of({{"p1", 3}, {"p2", 100}});
                     }},
        ReadableCase{"DeeplyNestedMarkupAmongTheListings",
                     [](HttpsServer& s) {
                         first_page_then(s, page(page_with_filler("p2", 100, nested(5000)),
                                                 "text/html; charset=UTF-8"));
                     },
                     [] {
                         return rows_of({{"p1", 3}, {"p2", 100}});
                     }},
        ReadableCase{"DeflateAndGzipBodies",
                     [](HttpsServer& s) {
                         s.add_handler(
                             search_path,
                             encoded_body(site::compressed(
                                              page_html("p1", 3, support::pager_to(s.url("/2"))),
                                              site::Coding::deflate),
                                          "deflate"));
                         const std::string big = page_with_filler(
                             "p2", 100, "<li>" + std::string(over_ten_megabytes, 'y') + "</li>");
                         s.add_handler("/2", encoded_body(support::gzip(big), "gzip"));
                     },
                     [] {
                         return rows_of({{"p1", 3}, {"p2", 100}});
                     }},
        // Statuses that another attempt would not change; the transient ones: retries_test.
        ReadableCase{
            "ErrorStatusesOnEveryPageAreReadAsPages",
            [](HttpsServer& s) {
                const auto with_status = [](int status, std::string body) {
                    return [status, body](const httplib::Request&, httplib::Response& r) {
                        r.status = status;
                        r.set_content(body, "text/html; charset=UTF-8");
                    };
                };
                s.add_handler(search_path,
                              with_status(403, page_html("p1", 3, support::pager_to(s.url("/2")))));
                s.add_handler("/2",
                              with_status(410, page_html("p2", 4, support::pager_to(s.url("/3")))));
                s.add_handler("/3", with_status(404, page_html("p3", 5)));
            },
            [] {
                return rows_of({{"p1", 3}, {"p2", 4}, {"p3", 5}});
            }},
        ReadableCase{"NotFoundOnTheFirstPageGivesTheHeaderOnly",
                     [](HttpsServer&) {},  // nothing is routed: 404 with an empty body
                     [] { return std::string(); }},
        ReadableCase{"BinaryBodyGivesTheHeaderOnly",
                     [](HttpsServer& s) {
                         std::string noise(1 << 16, '\0');
                         std::uint32_t state = 12345;
                         for (char& c : noise)
                             c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
                         s.add_page(search_path, noise, "image/png");
                     },
                     [] { return std::string(); }}),
    [](const auto& info) { return info.param.name; });

// The counterpart of CutWithoutCloseNotify: the same kind of body, ended the proper way.
TEST_F(FaultRun, BodyEndedByAnAnnouncedCloseIsWhole) {
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: close\r\n\r\n" +
        page_html("p2", 40);
    scripted_ =
        std::make_unique<ScriptedTlsServer>(certificates().good, reply, Ending::announced_close);
    server_.add_page(search_path, page_html("p1", 3, support::pager_to(scripted_->url("/2"))));
    harness::run("kw", environment(server_.origin()), record_);

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::done});
    EXPECT_EQ(files_in(folder_.path()),
              (std::map<std::string, std::string>{
                  {result_name("kw"), expected_file({{"p1", 3}, {"p2", 40}})}}));
}

TEST_F(FaultRun, AFolderThatTakesNoFileStopsTheRunEarly) {
    server_.add_page(search_path, page_html("p1", 3));
    const fs::path blocker = folder_.path() / "a-file";
    site::write_text_file(blocker, "not a folder");
    const harness::TmpfsMount read_only(folder_.path() / "read-only", true);
    struct Folder {
        const char* name;
        fs::path path;
    };
    std::vector<Folder> folders = {{"UnderARegularFile", blocker / "sub"},
                                   {"Missing", folder_.path() / "missing"}};
    if (read_only.mounted()) {
        folders.push_back({"ReadOnlyFileSystem", folder_.path() / "read-only"});
    } else {
        std::cout << "read-only tmpfs not tried: " << read_only.error() << "\n";
    }
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        RunRecord record;
        harness::run("kw", harness::recording_environment(server_.origin(), folder.path, record),
                     record);
        EXPECT_TRUE(record.outcomes.empty());
        EXPECT_EQ(record.lines, (std::vector<std::string>{"Keyword: kw", server_.url(search_target),
                                                          "情報収集開始"}));
        ASSERT_EQ(record.errors.size(), 1u);
        EXPECT_NE(record.errors[0].find("結果ファイルを作成できません"), std::string::npos)
            << record.errors[0];
        EXPECT_NE(record.errors[0].find(result_name("kw")), std::string::npos) << record.errors[0];
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()),
              2);  // the blocking file and the mount point
    EXPECT_FALSE(fs::exists(folder_.path() / "missing"));
    if (read_only.mounted()) {
        EXPECT_TRUE(files_in(folder_.path() / "read-only").empty());
    }
}

// The line of a run that failed on page 2 at its file: the step, the file and the system's word.
void expect_file_failure(const std::string& line, const std::string& page2_url,
                         const std::string& step, const std::string& file_and_message) {
    EXPECT_TRUE(
        line.starts_with("抽出に失敗しました: 2 ページ目 (" + page2_url + "): " + step + ": "))
        << line;
    EXPECT_NE(line.find(file_and_message), std::string::npos) << line;
}

// A full disk has no Windows form here: no tmpfs to fill, and no limit on a process's file sizes.
#ifndef _WIN32
// Page 1 small, page 2 far larger than 64 KiB: only the second append runs out of room.
void serve_small_then_large(HttpsServer& server) {
    server.add_page(search_path, page_html("p1", 10, support::pager_to(server.url("/2"))));
    server.add_page("/2", page_html("p2-" + std::string(300, 'w'), 100));
}

TEST_F(FaultRun, FullDiskWhilePage2IsAppendedKeepsPage1Intact) {
    const fs::path disk_folder = folder_.path() / "disk";
    const harness::TmpfsMount disk(disk_folder, false);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.error();
    serve_small_then_large(server_);
    harness::run("kw", harness::recording_environment(server_.origin(), disk_folder, record_),
                 record_);

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::failed});
    ASSERT_EQ(record_.errors.size(), 1u);
    expect_file_failure(record_.errors[0], server_.url("/2"), "結果ファイルに書き込めません",
                        result_name("kw") + ".part: No space left on device");
    EXPECT_EQ(
        files_in(disk_folder),
        (std::map<std::string, std::string>{{result_name("kw"), expected_file({{"p1", 10}})}}));
}

// The same fault where no mount is allowed: a file-size limit on a run in its own process.
TEST_F(FaultRun, FileSizeLimitWhilePage2IsAppendedKeepsPage1Intact) {
    serve_small_then_large(server_);
    const support::TempFolder error_folder;
    const fs::path errors = error_folder.path() / "stderr.txt";
    support::ChildProcess child(
        KOBELIN_RUN_ONCE,
        {"--origin", server_.origin(), "--ca", certificates().ca_file.string(), "--folder",
         folder_.path().string(), "--file-size-limit", "32768"},
        support::ChildOutput::dropped, errors.string());
    EXPECT_EQ(child.wait(), 1) << "the run did not fail";
    expect_file_failure(support::read_file(errors), server_.url("/2"),
                        "結果ファイルに書き込めません", ".part: File too large\n");

    const std::map<std::string, std::string> files = files_in(folder_.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.begin()->first.starts_with("Kobelin_kw_")) << files.begin()->first;
    EXPECT_TRUE(files.begin()->first.ends_with(".csv")) << files.begin()->first;
    EXPECT_EQ(files.begin()->second, expected_file({{"p1", 10}}));
}

#endif

// Progress lines that go nowhere: the run, in a process of its own as the program runs it,
// is done with every row all the same. Its connection, one for all pages, shows that no line
// went into it in place of the closed stream.
TEST_F(FaultRun, StandardOutputThatCannotBeWrittenLeavesTheRunUnaffected) {
    server_.add_page(search_path, page_html("p1", 10, support::pager_to(server_.url("/2"))));
    server_.add_page("/2", page_html("p2", 10, support::pager_to(server_.url("/3"))));
    server_.add_page("/3", page_html("p3", 5));
    for (const auto& [name, output] :
         {std::pair{"closed", support::ChildOutput::closed},
          std::pair{"reader gone", support::ChildOutput::broken_pipe}}) {
        SCOPED_TRACE(name);
        const std::size_t before = server_.requests().size();
        const support::TempFolder folder;
        const fs::path errors = folder_.path() / "stderr.txt";
        support::ChildProcess child(
            KOBELIN_RUN_ONCE,
            {"--origin", server_.origin(), "--ca", certificates().ca_file.string(), "--folder",
             folder.path().string()},
            output, errors.string());
        EXPECT_EQ(child.wait(), 0) << support::read_file(errors);
        EXPECT_EQ(support::read_file(errors), "");
        const std::map<std::string, std::string> files = files_in(folder.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->second, expected_file({{"p1", 10}, {"p2", 10}, {"p3", 5}}));
        const std::vector<site::RecordedRequest> requests = server_.requests();
        ASSERT_EQ(requests.size(), before + 3);
        EXPECT_EQ(requests[before + 1].remote_port, requests[before].remote_port);
        EXPECT_EQ(requests[before + 2].remote_port, requests[before].remote_port);
    }
}

TEST_F(FaultRun, ResultFileRemovedBetweenPagesFailsTheRun) {
    server_.add_page(search_path, page_html("p1", 10, support::pager_to(server_.url("/2"))));
    server_.add_page("/2", page_html("p2", 5));
    RunEnvironment env = environment(server_.origin());
    env.page_wait = [this](std::chrono::seconds wait) {
        record_.waits.push_back(harness::page_wait(wait));
        if (record_.waits.size() == 1) fs::remove(folder_.path() / result_name("kw"));
    };
    harness::run("kw", env, record_);

    EXPECT_EQ(record_.outcomes, std::vector{Outcome::failed});
    ASSERT_EQ(record_.errors.size(), 1u);
    expect_file_failure(record_.errors[0], server_.url("/2"), "結果ファイルを読み直せません",
                        result_name("kw") + ": " + missing_file_text);
    EXPECT_EQ(record_.waits, (std::vector<std::string>{"page wait 1", "page wait 2"}));
    EXPECT_TRUE(files_in(folder_.path()).empty()) << "the file came back, or a partial one stayed";
}

#ifdef _WIN32
// Another program opens the result file between pages without delete sharing, as a virus
// scanner or an indexer does with a file just written: it lets go after `hold`, or never.
struct HoldBetweenPages {
    const char* name;
    std::optional<std::chrono::milliseconds> hold;
};

void PrintTo(const HoldBetweenPages& hold, std::ostream* os) { *os << hold.name; }

class FileHeldBetweenPages : public FaultRun,
                             public testing::WithParamInterface<HoldBetweenPages> {};

TEST_P(FileHeldBetweenPages, IsWaitedForABriefWhile) {
    server_.add_page(search_path, page_html("p1", 10, support::pager_to(server_.url("/2"))));
    server_.add_page("/2", page_html("p2", 5));
    const fs::path file = folder_.path() / result_name("kw");
    std::optional<support::FileHolder> holder;
    bool held = false;
    RunEnvironment env = environment(server_.origin());
    env.page_wait = [&](std::chrono::seconds wait) {
        record_.waits.push_back(harness::page_wait(wait));
        if (holder) return;
        holder.emplace(file, FILE_SHARE_READ);
        held = holder->holds();
        if (GetParam().hold) holder->let_go_after(*GetParam().hold);
    };
    harness::run("kw", env, record_);
    ASSERT_TRUE(held) << "the file was not held";
    holder.reset();

    if (GetParam().hold) {
        EXPECT_EQ(record_.outcomes, std::vector{Outcome::done});
        EXPECT_EQ(record_.errors, std::vector<std::string>{});
        EXPECT_EQ(files_in(folder_.path()),
                  (std::map<std::string, std::string>{
                      {result_name("kw"), expected_file({{"p1", 10}, {"p2", 5}})}}));
    } else {
        EXPECT_EQ(record_.outcomes, std::vector{Outcome::failed});
        ASSERT_EQ(record_.errors.size(), 1u);
        const std::string& line = record_.errors[0];
        expect_file_failure(line, server_.url("/2"), "結果ファイルを置き換えられません",
                            result_name("kw") + ": ");
        // Replacing a file that another program holds is denied; some say a sharing violation.
        const std::error_code access_denied(ERROR_ACCESS_DENIED, std::system_category());
        const std::error_code sharing_violation(ERROR_SHARING_VIOLATION, std::system_category());
        EXPECT_TRUE(line.ends_with(result_name("kw") + ": " + error_text(access_denied)) ||
                    line.ends_with(result_name("kw") + ": " + error_text(sharing_violation)))
            << line;
        EXPECT_EQ(
            files_in(folder_.path()),
            (std::map<std::string, std::string>{{result_name("kw"), expected_file({{"p1", 10}})}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileHeldBetweenPages,
                         testing::Values(HoldBetweenPages{"ForAFewHundredMilliseconds",
                                                          std::chrono::milliseconds(300)},
                                         HoldBetweenPages{"UntilTheRunHasEnded", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace kobelin
