// The sample site as a run of the program meets it: three pages, every form of price, and a
// CA that a build keeps trusting from one start of the site to the next.
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/csv_reader.h"
#include "tests/support/temp_folder.h"
#include "tools/page_folder.h"
#include "tools/sample_pages.h"
#include "tools/sample_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

namespace kobelin {
namespace {

namespace fs = std::filesystem;
using harness::RunRecord;

// The sample site running on loopback for one test, with its CA taken from the given state folder.
// The CA is declared before the server because members are initialised in that order and the
// server's identity is signed with it.
struct SampleServer {
    explicit SampleServer(const fs::path& state)
        : ca(sample::sample_ca(state)),
          server(site::make_server_identity(ca, site::loopback_request())) {
        sample::serve(server);
    }
    site::Identity ca;
    site::HttpsServer server;
};

// The prices a listing's texts state, read from the texts the sample pages show rather than
// worked out from how the sample site picks its numbers: the digits after the label, ASCII or
// full-width; "即決 -" states a buy-it-now price that is not set, which the file gives as 0.
struct ShownPrices {
    std::string form;
    std::string current = "-";
    std::string fixed = "-";
};

// Both prices start as "-", the mark the file is expected to carry for a price the page does not
// show. Digits are gathered over a whole text, so separators drop out: "1,200" gives 1200.
ShownPrices shown_prices(const site::Listing& listing) {
    ShownPrices shown;
    bool full_width = false;
    for (const std::string& text : listing.price_texts) {
        std::string digits;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Full-width digits are EF BC 90 to EF BC 99 in UTF-8, so the third byte tells the
            // digit: EF BC 93 gives 0x93 - 0x90 = 3. Within the last two bytes of a text it is 0,
            // which matches no digit and avoids reading past the end.
            const auto third = static_cast<unsigned char>(i + 2 < text.size() ? text[i + 2] : 0);
            if (text[i] >= '0' && text[i] <= '9') {
                digits += text[i];
            } else if (text.compare(i, 2, "\xEF\xBC") == 0 && third >= 0x90 && third <= 0x99) {
                digits += static_cast<char>('0' + (third - 0x90));
                full_width = true;
                // Skips two of the three bytes; the loop's own step takes the other.
                i += 2;
            }
        }
        if (text.starts_with("現在")) shown.current = digits;
        if (text.starts_with("即決")) shown.fixed = digits.empty() ? "0" : digits;
    }
    const bool current = shown.current != "-", fixed = shown.fixed != "-";
    // The order matters: a full-width listing also has prices, and a buy-it-now price of "0"
    // counts as set, so either would otherwise be taken for one of the plain forms below.
    shown.form = full_width           ? "full-width digits"
                 : shown.fixed == "0" ? "即決 -"
                 : current && fixed   ? "both"
                 : current            ? "current only"
                 : fixed              ? "buy-it-now only"
                                      : "none";
    return shown;
}

// Compares the file a whole run writes with the texts of the listings the site generates, row by
// row, then checks the requests the site received.
TEST(SampleSite, ARunGivesTheThreePagesWithEveryFormOfPrice) {
    const support::TempFolder state("kobelin-sample-state");
    const support::TempFolder folder("kobelin-sample-run");
    SampleServer site(state.path());
    RunRecord record;
    RunEnvironment env =
        harness::recording_environment(site.server.origin(), folder.path(), record);
    // The site's certificate is signed by the CA in the state folder, so the run has to be told to
    // trust that CA.
    env.fetch.ca_bundle = sample::ca_file(state.path()).string();

    harness::run("時計 & カメラ", env, record);

    ASSERT_EQ(record.outcomes, std::vector<Outcome>{Outcome::done})
        << testing::PrintToString(record.errors);
    // Three pages take two steps from one to the next, and each step shows up as a pair of waits.
    EXPECT_EQ(record.waits, (std::vector<std::string>{"page wait 1", "page wait 2", "page wait 1",
                                                      "page wait 2"}));
    const auto files = harness::files_in(folder.path());
    ASSERT_EQ(files.size(), 1u);
    const auto rows = support::read_csv(files.begin()->second);
    ASSERT_TRUE(rows.has_value());
    // One header row, then 237 listings: two full pages of 100 and a last one of 37.
    ASSERT_EQ(rows->size(), 1u + 237u);

    std::vector<site::Listing> listings;
    for (int page = 1; page <= 3; ++page) {
        for (site::Listing& listing : sample::page_listings(page, site.server.origin())) {
            listings.push_back(std::move(listing));
        }
    }
    ASSERT_EQ(listings.size(), 237u);
    // Rows 1 to 6 go once through the price forms.
    const std::vector<std::string> forms = {"buy-it-now only",   "both", "即決 -",
                                            "full-width digits", "none", "current only"};
    for (std::size_t i = 0; i < forms.size(); ++i) {
        EXPECT_EQ(shown_prices(listings[i]).form, forms[i]) << "row " << i + 1;
    }
    for (std::size_t i = 0; i < listings.size(); ++i) {
        const ShownPrices shown = shown_prices(listings[i]);
        // Row 0 is the header, so listing i stands in row i + 1; columns 1 and 2 hold the current
        // and the buy-it-now price.
        const std::vector<std::string>& row = (*rows)[i + 1];
        EXPECT_EQ(std::make_pair(row[1], row[2]), std::make_pair(shown.current, shown.fixed))
            << "row " << i + 1 << " (" << shown.form << ")";
    }
    std::set<std::string> titles;
    // Starting at 1 skips the header and makes i the listing's number across all pages, so the
    // count must run on from page to page.
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const std::string& title = (*rows)[i][0];
        EXPECT_NE(title.find("No." + std::to_string(i)), std::string::npos) << title;
        // Japanese characters take three bytes in UTF-8, leading with E3 to E9.
        EXPECT_TRUE(std::any_of(title.begin(), title.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0xE3; }))
            << "not Japanese: " << title;
        titles.insert(title);
    }
    // The set drops duplicates, so this size means that no title came twice.
    EXPECT_EQ(titles.size(), 237u);
    EXPECT_EQ((*rows)[9][7], "") << "listing 9's seller has no rating";

    const std::vector<site::RecordedRequest> requests = site.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The search word's spaces are sent as %20 and its ampersand as %26; a bare ampersand would
    // end the parameter p early.
    const std::string query =
        "/search/search?p=%E6%99%82%E8%A8%88%20%26%20%E3%82%AB%E3%83%A1%E3%83%A9&n=100&mode=2";
    EXPECT_EQ(requests[0].target, query);
    // The offset b is the number of a page's first listing, counted from 1: with 100 to a page,
    // page 2 starts at 101 and page 3 at 201. The first request carries none.
    EXPECT_EQ(requests[1].target, query + "&b=101");
    EXPECT_EQ(requests[2].target, query + "&b=201");
}

TEST(SampleSite, AnOffsetBeyondTheLastPageIsNotFound) {
    const support::TempFolder state("kobelin-sample-state");
    SampleServer site(state.path());
    httplib::SSLClient client("127.0.0.1", site.server.port());
    // This client is not given the site's CA, and only the answer matters here.
    client.enable_server_certificate_verification(false);
    // 301 is where a fourth page would start, past the last of the 237 listings.
    const auto response = client.Get("/search/search?p=x&n=100&mode=2&b=301");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body.find("Product__titleLink"), std::string::npos);
}

// The folder of pages the end-to-end tests serve: its own files, and nothing outside it.
TEST(SampleSite, AFolderOfPagesServesItsOwnFilesOnly) {
    const support::TempFolder root("kobelin-sample-pages");
    const fs::path pages = root.path() / "pages";
    fs::create_directories(pages / "sub");
    site::write_text_file(pages / "page1.html", "first");
    site::write_text_file(pages / "page2.html", "second");
    site::write_text_file(pages / "sub" / "deeper.html", "deeper");
    // This file and sub/deeper.html really exist, so a 404 for them shows that the path was
    // refused, not that there was nothing to read.
    site::write_text_file(root.path() / "outside.html", "outside");
    // The handler is called directly, with no client or server between that might change a path
    // such as "/../outside.html" on the way.
    const site::HttpsServer::Handler serve = sample::folder_handler(pages);
    struct Case {
        std::string method;
        std::string path;
        std::optional<std::string> body;  // absent: 404
    };
    const std::vector<Case> cases = {
        {"GET", "/search/search", "first"},
        {"GET", "/page2.html", "second"},
        {"GET", "/sub/deeper.html", {}},
        {"GET", "/../outside.html", {}},
        {"GET", "/..", {}},
        {"GET", "/", {}},
        {"GET", "/sub", {}},
        {"GET", "/missing.html", {}},
        {"POST", "/page2.html", {}},
    };
    for (const Case& c : cases) {
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        httplib::Response response;
        serve(request, response);
        if (c.body) {
            // No server fills in the status here, so a handler that leaves it unset is accepted;
            // the test asks only that it is not 404.
            EXPECT_NE(response.status, 404) << c.method << " " << c.path;
            EXPECT_EQ(response.body, *c.body) << c.method << " " << c.path;
        } else {
            EXPECT_EQ(response.status, 404) << c.method << " " << c.path;
        }
    }
}

// Each call asks for the CA anew from the state folder, as a new start of the site would.
std::string kept_ca_pem(const fs::path& state) {
    return site::certificate_pem(sample::sample_ca(state).certificate.get());
}

TEST(SampleSite, KeepsItsCaFromOneStartToTheNextAndRemakesAnUnreadableOne) {
    const support::TempFolder state("kobelin-sample-state");
    // This folder does not exist yet, so asking for the CA has to create it as well.
    const fs::path kept = state.path() / "nested";
    const std::string first = kept_ca_pem(kept);
    EXPECT_EQ(support::read_file(sample::ca_file(kept)), first);
    // The private key may be read and written by its owner alone (mode 0600).
    EXPECT_EQ(fs::status(kept / "ca-key.pem").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(kept_ca_pem(kept), first);

    // Only the key is spoilt and the certificate file stays as it was; the pair has to be replaced
    // together, as a new key does not fit the old certificate.
    site::write_text_file(kept / "ca-key.pem", "not a key");
    const std::string remade = kept_ca_pem(kept);
    EXPECT_NE(remade, first);
    EXPECT_EQ(support::read_file(sample::ca_file(kept)), remade);
    // The replacement must have been saved too: a further start gives the same CA again, not a
    // third one.
    EXPECT_EQ(kept_ca_pem(kept), remade);
}

}  // namespace
}  // namespace kobelin
