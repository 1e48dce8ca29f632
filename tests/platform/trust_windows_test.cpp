// What Windows decides about a site: a CA of the test's own, made for each test, is put in the
// machine's stores as an administrator would, and taken out again, so that the tests sharing
// the Wine prefix never see it. OpenSSL has no roots here at all: only Windows can say yes.
#include "platform/errors.h"
#include "platform/fetch.h"
#include "platform/network_start.h"
#include "site/certificates.h"
#include "site/https_server.h"
#include "tests/support/short_timeouts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kobelin {
namespace {

struct CertificateFree {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using WindowsCertificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct StoreCloser {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

WindowsCertificate windows_certificate(const X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) throw std::runtime_error("cannot encode the CA");
    WindowsCertificate made(
        CertCreateCertificateContext(X509_ASN_ENCODING, der, static_cast<DWORD>(length)));
    OPENSSL_free(der);
    if (!made) throw std::runtime_error("Windows cannot read the CA");
    return made;
}

Store machine_store(const wchar_t* name) {
    Store store(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, name));
    if (!store) throw std::runtime_error("cannot open a machine store");
    return store;
}

// The certificate in one of the machine's stores ("ROOT", "Disallowed") while it lives.
class InMachineStore {
  public:
    InMachineStore(const wchar_t* store, const X509* certificate)
        : store_(store), certificate_(windows_certificate(certificate)) {
        if (!CertAddCertificateContextToStore(machine_store(store_).get(), certificate_.get(),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            throw std::runtime_error("cannot add the CA to a machine store");
        }
    }
    ~InMachineStore() {
        const Store store = machine_store(store_);
        PCCERT_CONTEXT found = CertFindCertificateInStore(
            store.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate_.get(), nullptr);
        if (found != nullptr) CertDeleteCertificateFromStore(found);  // frees it, too
    }
    InMachineStore(const InMachineStore&) = delete;
    InMachineStore& operator=(const InMachineStore&) = delete;

    // True when Windows' chain engine marks the certificate as distrusted.
    bool distrusted() const {
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        if (!CertGetCertificateChain(nullptr, certificate_.get(), nullptr, nullptr, &para, 0,
                                     nullptr, &chain)) {
            return false;
        }
        const bool marked = (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_EXPLICIT_DISTRUST);
        CertFreeCertificateChain(chain);
        return marked;
    }

  private:
    const wchar_t* store_;
    WindowsCertificate certificate_;
};

class WindowsTrust : public testing::Test {
  protected:
    static void SetUpTestSuite() { initialise_network(); }

    void SetUp() override { server_.add_page("/", "<p>trusted</p>"); }

    // The page, or the failure's text.
    std::string fetch(const std::string& host, const std::string& ca_bundle = "") {
        FetchSettings settings = support::short_timeouts();
        settings.ca_bundle = ca_bundle;
        try {
            Fetcher fetcher(settings);
            return fetcher.get("https://" + host + ":" + std::to_string(server_.port()) + "/").body;
        } catch (const Failure& failure) {
            return failure.what();
        }
    }

    const site::Identity ca_ = site::make_ca("Kobelin test: a company's CA");
    const site::Identity site_ = site::make_server_identity(ca_, site::loopback_request());
    site::HttpsServer server_{site_};
};

// By name (the name goes to Windows' policy) and by address (libcurl's own check).
TEST_F(WindowsTrust, ASiteWhoseRootOnlyWindowsHasIsTrusted) {
    const InMachineStore root(L"ROOT", ca_.certificate.get());
    EXPECT_EQ(fetch("localhost"), "<p>trusted</p>");
    EXPECT_EQ(fetch("127.0.0.1"), "<p>trusted</p>");
    EXPECT_EQ(server_.requests().size(), 2u);
}

// The server sends its own certificate only; its issuer is in the machine's intermediate store,
// which Windows' chain building uses and OpenSSL knows nothing of.
TEST(WindowsChain, AnIntermediateOnlyWindowsHasCompletesTheChain) {
    initialise_network();
    const site::Identity root_ca = site::make_ca("Kobelin test: a company's root");
    const site::Identity issuing_ca = site::make_intermediate_ca(root_ca, "Kobelin test: issuing");
    const site::Identity leaf = site::make_server_identity(issuing_ca, site::loopback_request());
    site::HttpsServer server(leaf);
    server.add_page("/", "<p>trusted</p>");
    const InMachineStore root(L"ROOT", root_ca.certificate.get());
    const InMachineStore intermediate(L"CA", issuing_ca.certificate.get());
    FetchSettings settings = support::short_timeouts();
    settings.ca_bundle.clear();
    Fetcher fetcher(settings);
    EXPECT_EQ(fetcher.get("https://localhost:" + std::to_string(server.port()) + "/").body,
              "<p>trusted</p>");
}

// Windows' own verdict on the certificate, in the handshake, before libcurl's host check
// could say "no alternative certificate subject name matches".
struct RefusalCase {
    const char* name;
    site::ServerCertificateRequest request;
    const char* reason;  // OpenSSL's words for Windows' verdict
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WindowsRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(WindowsRefusal, TheCertificateOfATrustedCaIsStillChecked) {
    initialise_network();
    const site::Identity ca = site::make_ca("Kobelin test: a company's CA");
    const site::Identity leaf = site::make_server_identity(ca, GetParam().request);
    site::HttpsServer server(leaf);
    const InMachineStore root(L"ROOT", ca.certificate.get());
    FetchSettings settings = support::short_timeouts();
    settings.ca_bundle.clear();
    Fetcher fetcher(settings);
    try {
        fetcher.get("https://localhost:" + std::to_string(server.port()) + "/");
        ADD_FAILURE() << "the page came";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string_view(failure.what()).find(GetParam().reason), std::string::npos)
            << failure.what();
    }
    EXPECT_TRUE(server.requests().empty());
}

site::ServerCertificateRequest expired() {
    site::ServerCertificateRequest request = site::loopback_request();
    request.valid_from = std::chrono::hours(-48);
    request.valid_until = std::chrono::hours(-24);
    return request;
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, WindowsRefusal,
    testing::Values(RefusalCase{"Expired", expired(), "certificate has expired"},
                    RefusalCase{"ForAnotherHost", {{"other.example"}, {}}, "hostname mismatch"}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowsTrust, WithoutTheRootInWindowsTheSiteIsRefused) {
    EXPECT_NE(fetch("localhost").find("unable to get local issuer certificate"), std::string::npos);
    EXPECT_TRUE(server_.requests().empty());
}

// A bundle means itself alone: what Windows trusts does not count then.
TEST_F(WindowsTrust, ABundleOverridesWindows) {
    const InMachineStore root(L"ROOT", ca_.certificate.get());
    const support::TempFolder folder;
    const std::filesystem::path bundle = folder.path() / "other-ca.pem";
    site::write_text_file(bundle,
                          site::certificate_pem(site::make_ca("Other CA").certificate.get()));
    EXPECT_NE(fetch("localhost", bundle.string()).find("unable to get local issuer certificate"),
              std::string::npos);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WindowsTrust, ARootInTheDisallowedStoreIsRefused) {
    const InMachineStore root(L"ROOT", ca_.certificate.get());
    const InMachineStore disallowed(L"Disallowed", ca_.certificate.get());
    if (!disallowed.distrusted()) {
        GTEST_SKIP() << "this system's chain engine does not read the Disallowed store (Wine 8)";
    }
    const std::string answer = fetch("localhost");
    EXPECT_NE(answer.find("certificate rejected"), std::string::npos) << answer;
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace kobelin
