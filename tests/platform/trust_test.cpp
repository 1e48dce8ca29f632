// Which roots a real fetch trusts, against a loopback server whose certificate comes from the
// tests' CA, which no system store holds: a bundle alone when one is set; without one, what the
// system decides, which knows nothing of that CA.
#include "platform/errors.h"
#include "platform/fetch.h"
#include "platform/network_start.h"
#include "site/certificates.h"
#include "site/https_server.h"
#include "tests/support/short_timeouts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

enum class Roots { none, test_ca, another_ca };

struct TrustCase {
    const char* name;
    Roots bundle;
    bool fetched;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class TrustedRoots : public testing::TestWithParam<TrustCase> {
  protected:
    static void SetUpTestSuite() { initialise_network(); }

    void SetUp() override {
        const site::Identity another = site::make_ca("Kobelin test: a CA nobody uses");
        site::write_text_file(temp_.path() / "test-ca.crt",
                              site::certificate_pem(support::certificates().ca.certificate.get()));
        site::write_text_file(temp_.path() / "another-ca.crt",
                              site::certificate_pem(another.certificate.get()));
        server_.add_page("/", "<p>trusted</p>");
    }

    fs::path file_of(Roots roots) const {
        switch (roots) {
            case Roots::none:
                return {};
            case Roots::test_ca:
                return temp_.path() / "test-ca.crt";
            case Roots::another_ca:
                return temp_.path() / "another-ca.crt";
        }
        return {};
    }

    support::TempFolder temp_;
    site::HttpsServer server_{support::certificates().good};
};

TEST_P(TrustedRoots, DecideWhetherTheSiteIsTrusted) {
    const TrustCase& c = GetParam();
    FetchSettings settings = support::short_timeouts();
    settings.ca_bundle = file_of(c.bundle).string();

    try {
        Fetcher fetcher(settings);
        const FetchedPage page = fetcher.get(server_.url("/"));
        EXPECT_TRUE(c.fetched) << "the page came";
        EXPECT_EQ(page.body, "<p>trusted</p>");
    } catch (const Failure& error) {
        EXPECT_FALSE(c.fetched) << error.what();
        EXPECT_NE(std::string_view(error.what())
                      .find(": サーバーの証明書を確かめられません (libcurl 60): "),
                  std::string_view::npos)
            << error.what();
    }
    EXPECT_EQ(server_.requests().size(), c.fetched ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Fetch, TrustedRoots,
    testing::Values(TrustCase{"BundleTrusted", Roots::test_ca, true},
                    TrustCase{"BundleMeansItselfAlone", Roots::another_ca, false},
                    TrustCase{"TheSystemKnowsNotTheTestCa", Roots::none, false}),
    [](const testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kobelin
