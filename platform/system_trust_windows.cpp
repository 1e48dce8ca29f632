#include "platform/system_trust.h"

#include "platform/utf16_windows.h"

// The chain parameters with their timeout field, as wincrypt.h declares them on request.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <openssl/x509.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kobelin {
namespace {

// The SSL policy's checks to skip, as Windows' own HTTP headers declare them.
constexpr DWORD ignore_server_name = 0x00001000;  // SECURITY_FLAG_IGNORE_CERT_CN_INVALID
constexpr DWORD ignore_revocation = 0x00000080;   // SECURITY_FLAG_IGNORE_REVOCATION

struct StoreCloser {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct CertificateFree {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// Adds the certificate to the store; the copy in the store when `kept` is asked for.
bool add_to(HCERTSTORE store, X509* certificate, Certificate* kept = nullptr) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) return false;
    PCCERT_CONTEXT added = nullptr;
    const BOOL done = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, der, static_cast<DWORD>(length), CERT_STORE_ADD_ALWAYS, &added);
    OPENSSL_free(der);
    if (kept != nullptr)
        kept->reset(added);
    else if (added != nullptr)
        CertFreeCertificateContext(added);
    return done != FALSE;
}

// How long the chain engine's network lookups may hold up the handshake, where libcurl's own
// time-outs cannot reach: revocation (accumulative, as the flag below makes it) and, in all,
// with the missing intermediates and roots Windows fetches besides, whose retrievals each have
// a time-out of their own but no bound together.
constexpr DWORD revocation_milliseconds = 10'000;
constexpr std::chrono::seconds lookups_in_all{15};

// Past the bound: what Windows has cached alone, no network at all.
constexpr DWORD cache_only = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL |
                             CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY |
                             CERT_CHAIN_DISABLE_AUTH_ROOT_AUTO_UPDATE;

// The chain Windows builds for server use, with revocation checked where a certificate says how.
PCCERT_CHAIN_CONTEXT build_chain(PCCERT_CONTEXT leaf, HCERTSTORE sent, DWORD extra_flags) {
    static char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    static LPSTR usages[] = {server_auth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    para.dwUrlRetrievalTimeout = revocation_milliseconds;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, leaf, nullptr, sent, &para,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                     CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT | extra_flags,
                                 nullptr, &built)) {
        return nullptr;
    }
    return built;
}

// A build with the network on a thread of its own, which a handshake waits for no longer than
// the bound: then it takes the cached build, and the other, left to end by itself, frees what it
// made. It holds its own references to the certificate and the store meanwhile.
struct NetworkBuild {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
};

Chain bounded_chain(PCCERT_CONTEXT leaf, HCERTSTORE sent) {
    const auto build = std::make_shared<NetworkBuild>();
    std::thread([build, leaf = Certificate(CertDuplicateCertificateContext(leaf)),
                 sent = Store(CertDuplicateStore(sent))] {
        PCCERT_CHAIN_CONTEXT built = build_chain(leaf.get(), sent.get(), 0);
        const std::lock_guard lock(build->mutex);
        if (build->abandoned && built != nullptr) CertFreeCertificateChain(built);
        if (!build->abandoned) build->chain = built;
        build->done = true;
        build->finished.notify_all();
    }).detach();
    {
        std::unique_lock lock(build->mutex);
        if (build->finished.wait_for(lock, lookups_in_all, [&build] { return build->done; }))
            return Chain(build->chain);
        build->abandoned = true;
    }
    return Chain(build_chain(leaf, sent, cache_only));
}

// The chain Windows builds from the certificates the server sent (the leaf first). Its network
// lookups get `lookups_in_all` together; past that, the chain is judged from what Windows has
// cached: an unknown revocation status is tolerated as ever, a missing intermediate or root
// fails.
Chain windows_chain(X509_STORE_CTX* offered) {
    const Store sent(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!sent) return nullptr;
    Certificate leaf;
    if (!add_to(sent.get(), X509_STORE_CTX_get0_cert(offered), &leaf) || !leaf) return nullptr;
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(offered);
    for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i)
        add_to(sent.get(), sk_X509_value(chain, i));
    return bounded_chain(leaf.get(), sent.get());
}

// The nearest of OpenSSL's verification errors, whose text libcurl puts in its message.
int openssl_error_for_chain(DWORD status) {
    if (status & CERT_TRUST_IS_REVOKED) return X509_V_ERR_CERT_REVOKED;
    if (status & CERT_TRUST_IS_EXPLICIT_DISTRUST) return X509_V_ERR_CERT_REJECTED;
    if (status & CERT_TRUST_IS_NOT_TIME_VALID) return X509_V_ERR_CERT_HAS_EXPIRED;
    if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return X509_V_ERR_CERT_SIGNATURE_FAILURE;
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return X509_V_ERR_INVALID_PURPOSE;
    if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
        return X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
    return X509_V_ERR_APPLICATION_VERIFICATION;
}

int openssl_error_for_policy(DWORD error) {
    switch (error) {
        case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
            return X509_V_ERR_HOSTNAME_MISMATCH;
        case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
        case static_cast<DWORD>(CERT_E_CHAINING):
            return X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
        case static_cast<DWORD>(CERT_E_EXPIRED):
            return X509_V_ERR_CERT_HAS_EXPIRED;
        case static_cast<DWORD>(CRYPT_E_REVOKED):
            return X509_V_ERR_CERT_REVOKED;
        case static_cast<DWORD>(TRUST_E_EXPLICIT_DISTRUST):
            return X509_V_ERR_CERT_REJECTED;
        case static_cast<DWORD>(CERT_E_WRONG_USAGE):
            return X509_V_ERR_INVALID_PURPOSE;
        default:
            return X509_V_ERR_APPLICATION_VERIFICATION;
    }
}

// The name the connection asked for (SNI); none for an IP address, which libcurl's own host
// check, on for every connection, matches against the certificate instead.
std::optional<std::wstring> server_name(X509_STORE_CTX* offered) {
    const auto* ssl = static_cast<const SSL*>(
        X509_STORE_CTX_get_ex_data(offered, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const char* name =
        ssl != nullptr ? SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name) : nullptr;
    if (name == nullptr || *name == '\0') return std::nullopt;
    return utf16(name);
}

// OpenSSL's error code for the chain: X509_V_OK when Windows accepts it for this server.
int windows_verdict(X509_STORE_CTX* offered) {
    const Chain chain = windows_chain(offered);
    if (!chain) return X509_V_ERR_APPLICATION_VERIFICATION;
    // Revocation is judged here, from the chain: a revoked certificate fails, an unknown or
    // unreachable status is tolerated, as the browsers do. The policy then judges the rest.
    const DWORD status =
        chain->TrustStatus.dwErrorStatus &
        ~DWORD{CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION};
    if (status != CERT_TRUST_NO_ERROR) return openssl_error_for_chain(status);

    std::optional<std::wstring> name = server_name(offered);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = ignore_revocation | (name ? 0 : ignore_server_name);
    ssl.pwszServerName = name ? name->data() : nullptr;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &verdict))
        return X509_V_ERR_APPLICATION_VERIFICATION;
    return verdict.dwError == 0 ? X509_V_OK : openssl_error_for_policy(verdict.dwError);
}

// In OpenSSL's place: 1 accepts the chain. OpenSSL takes the error set here as the result
// that libcurl reports.
int verify_with_windows(X509_STORE_CTX* offered, void*) {
    int verdict = X509_V_ERR_APPLICATION_VERIFICATION;
    try {
        verdict = windows_verdict(offered);
    } catch (...) {
    }
    X509_STORE_CTX_set_error(offered, verdict);
    return verdict == X509_V_OK ? 1 : 0;
}

}  // namespace

void let_the_system_verify(SSL_CTX* context) noexcept {
    SSL_CTX_set_cert_verify_callback(context, verify_with_windows, nullptr);
}

}  // namespace kobelin
