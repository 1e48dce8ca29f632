// The stand-in site as many clients at once meet it: what it compresses a page with, and
// whether a new connection is answered while many others hold the site's workers.
#include "site/https_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace kobelin {
namespace {

class StandInSite : public testing::Test {
  protected:
    // Over a connection of its own, the page undone from any gzip it came in. What the site
    // does under load is tested here, not whom the client trusts.
    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) const {
        httplib::SSLClient client("127.0.0.1", server_.port());
        client.enable_server_certificate_verification(false);
        client.set_connection_timeout(20);
        client.set_read_timeout(60);
        return client.Get(path, headers);
    }

    support::TempFolder folder_;
    support::TestCertificates certificates_ = support::make_test_certificates(folder_.path());
    site::HttpsServer server_{certificates_.good};
};

// libcurl offers every coding it has, Brotli among them; the site answers with gzip alone, and
// only where the client takes it.
TEST_F(StandInSite, CompressesAPageWithGzipOnlyForAClientThatTakesIt) {
    const std::string page = "<html><body>" + std::string(100000, 'x') + "</body></html>";
    server_.add_page("/page", page);
    struct Case {
        std::string accept_encoding;
        std::string content_encoding;
    };
    const std::vector<Case> cases = {
        {"deflate, gzip, br, zstd", "gzip"},
        {"br;q=1.0, GZIP;q=0.5", "gzip"},
        {"identity", ""},
        {"br", ""},
        {"gzip;q=0, br", ""},
        {"x-gzip; q=0.000", ""},
    };
    for (const Case& c : cases) {
        const httplib::Result result = get("/page", {{"Accept-Encoding", c.accept_encoding}});
        ASSERT_TRUE(result) << c.accept_encoding << ": " << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200) << c.accept_encoding;
        EXPECT_EQ(result->get_header_value("Content-Encoding"), c.content_encoding)
            << c.accept_encoding;
        EXPECT_EQ(result->get_header_value("Content-Type"), site::html_utf8) << c.accept_encoding;
        EXPECT_EQ(result->get_header_value_count("Content-Type"), 1u) << c.accept_encoding;
        // The client undoes the gzip: the page arrives whole either way.
        EXPECT_EQ(result->body, page) << c.accept_encoding;
    }
}

// Twenty runs at once each keep a connection, and with it one of the site's workers, for as
// long as they last; a run that starts then must still get its handshake and its page.
TEST_F(StandInSite, AnswersANewConnectionWhileTwentyOthersHoldAWorkerEach) {
    constexpr int held = 20;
    server_.add_stall("/held");
    server_.add_page("/page", "<html>answered</html>");
    std::vector<std::thread> holders;
    for (int i = 0; i < held; ++i) {
        holders.emplace_back([this] { get("/held"); });
    }
    const auto arrived = [this] {
        int count = 0;
        for (const site::RecordedRequest& request : server_.requests())
            count += request.target == "/held";
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (arrived() < held && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int held_at_once = arrived();

    std::optional<int> status;
    if (held_at_once == held) {
        const httplib::Result result = get("/page");
        if (result) status = result->status;
    }
    server_.release_stalls();
    for (std::thread& holder : holders) holder.join();
    EXPECT_EQ(held_at_once, held) << "requests that reached a handler while the others waited";
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace kobelin
