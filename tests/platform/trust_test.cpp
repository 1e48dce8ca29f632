// Which roots a real fetch trusts, against a loopback server whose certificate comes from the
// tests' CA, which no system store holds: a bundle alone when one is set; without one, the
// system's roots, and on Windows the shipped roots beside them. The shipped file lies in a
// folder with a Japanese name, as the program's own folder may.
#include "extraction/errors.h"
#include "extraction/run.h"
#include "platform/fetch.h"
#include "site/certificates.h"
#include "site/https_server.h"
#include "tests/extraction/run_harness.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kobelin {
namespace {

namespace fs = std::filesystem;

enum class Roots { none, test_ca, another_ca, missing_file };
enum class Expect { fetched, refused, unreadable };

struct TrustCase {
    const char* name;
    Roots bundle;
    Roots shipped;
    Expect on_windows;
    Expect on_posix;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class TrustedRoots : public testing::TestWithParam<TrustCase> {
  protected:
    static void SetUpTestSuite() { initialise_libraries(); }

    // The same files in two folders: a bundle is a build setting, given to libcurl by name.
    void SetUp() override {
        const site::Identity another = site::make_ca("Kobelin test: a CA nobody uses");
        for (const fs::path& folder : {bundle_folder_, shipped_folder_}) {
            fs::create_directories(folder);
            site::write_text_file(
                folder / "test-ca.crt",
                site::certificate_pem(harness::certificates().ca.certificate.get()));
            site::write_text_file(folder / "another-ca.crt",
                                  site::certificate_pem(another.certificate.get()));
        }
        server_.add_page("/", "<p>trusted</p>");
    }

    static fs::path file_of(Roots roots, const fs::path& folder) {
        switch (roots) {
            case Roots::none:
                return {};
            case Roots::test_ca:
                return folder / "test-ca.crt";
            case Roots::another_ca:
                return folder / "another-ca.crt";
            case Roots::missing_file:
                return folder / "ca-certificates.crt";
        }
        return {};
    }

    support::TempFolder temp_;
    const fs::path bundle_folder_ = temp_.path() / "bundle";
    const fs::path shipped_folder_ = temp_.path() / u8"同梱の証明書";
    site::HttpsServer server_{harness::certificates().good};
};

TEST_P(TrustedRoots, DecideWhetherTheSiteIsTrusted) {
    const TrustCase& c = GetParam();
    FetchSettings settings = harness::short_timeouts();
    settings.ca_bundle = file_of(c.bundle, bundle_folder_).string();
    settings.shipped_roots = file_of(c.shipped, shipped_folder_);
    const Expect expected = this_platform == Platform::windows ? c.on_windows : c.on_posix;

    try {
        Fetcher fetcher(settings);
        const FetchedPage page = fetcher.get(server_.url("/"));
        EXPECT_EQ(expected, Expect::fetched) << "the page came";
        EXPECT_EQ(page.body, "<p>trusted</p>");
    } catch (const ExtractionError& error) {
        const std::string_view what = error.what();
        if (expected == Expect::refused) {
            EXPECT_NE(what.find(": サーバーの証明書を確かめられません (libcurl 60): "),
                      std::string_view::npos)
                << what;
        } else if (expected == Expect::unreadable) {
            const std::u8string name = settings.shipped_roots.u8string();
            EXPECT_TRUE(what.starts_with(
                "同梱のルート証明書を読めません: " + std::string(name.begin(), name.end()) + ": "))
                << what;
        } else {
            ADD_FAILURE() << what;
        }
    }
    EXPECT_EQ(server_.requests().size(), expected == Expect::fetched ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Fetch, TrustedRoots,
    testing::Values(TrustCase{"BundleTrusted", Roots::test_ca, Roots::another_ca, Expect::fetched,
                              Expect::fetched},
                    TrustCase{"BundleMeansItselfAlone", Roots::another_ca, Roots::test_ca,
                              Expect::refused, Expect::refused},
                    TrustCase{"ShippedRootsBesideTheStore", Roots::none, Roots::test_ca,
                              Expect::fetched, Expect::refused},
                    TrustCase{"NeitherStoreNorShippedRoots", Roots::none, Roots::another_ca,
                              Expect::refused, Expect::refused},
                    TrustCase{"ShippedFileMissing", Roots::none, Roots::missing_file,
                              Expect::unreadable, Expect::refused}),
    [](const testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kobelin
