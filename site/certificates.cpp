/*
 * Makes P-256 keys and X.509 version 3 certificates with OpenSSL, for authorities and for the
 * servers they sign, and turns both into PEM text and back. CA and server certificates are built
 * in the same order: key, then serial, validity, subject and public key, then issuer name and
 * extensions, and last the signature, which covers everything before it. Failed OpenSSL steps on
 * that path go through fail, which throws, and the owning pointers release whatever was made by
 * then.
 */
#include "site/certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <fstream>
#include <stdexcept>

namespace kobelin::site {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BignumFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};

// Takes the oldest entry off OpenSSL's error queue for this thread as the reason. With an empty
// queue the text stays "unknown error".
[[noreturn]] void fail(const std::string& what) {
    char reason[256] = "unknown error";
    const unsigned long code = ERR_get_error();
    if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
    throw std::runtime_error("certificate: " + what + ": " + reason);
}

// Takes anything above zero as success, because X509_sign returns the signature's length rather
// than 1. Callers with a pointer result pass a comparison with nullptr, which arrives here as 1 or
// 0.
void check(int result, const char* what) {
    if (result <= 0) fail(what);
}

Key make_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) fail("EC key generation");
    return key;
}

void set_random_serial(X509* certificate) {
    std::unique_ptr<BIGNUM, BignumFree> serial(BN_new());
    if (!serial) fail("BN_new");
    // At most 63 bits keep the number positive and within 8 bytes in DER, where a set 64th bit
    // would need a zero byte in front.
    check(BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial number");
    // Writes into the certificate's own serial field, so the returned pointer is not a new object
    // to free.
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr,
          "serial number");
}

// Both offsets count from the current time and may be negative: -24 hours becomes -86400 seconds.
// A CA's 365 days are 31,536,000 seconds, which fits a 32-bit long.
void set_validity(X509* certificate, std::chrono::hours from, std::chrono::hours until) {
    const auto seconds = [](std::chrono::hours h) {
        return static_cast<long>(std::chrono::seconds(h).count());
    };
    check(X509_gmtime_adj(X509_getm_notBefore(certificate), seconds(from)) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate), seconds(until)) != nullptr, "notAfter");
}

void set_common_name(X509* certificate, const std::string& common_name) {
    // This name belongs to the certificate, so adding the entry changes the certificate directly.
    // OpenSSL refuses a common name longer than 64 characters, which then ends in fail.
    X509_NAME* name = X509_get_subject_name(certificate);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(common_name.c_str()),
                                     -1, -1, 0),
          "subject name");
}

// The value is in OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. The context supplies the certificates that some values are computed from: "hash" needs
// the subject's public key, and "keyid:always" the issuer's key identifier, so both must be set
// beforehand.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    if (!extension) fail("extension " + value);
    // The certificate receives a copy, and the extension made here is still freed on return.
    check(X509_add_ext(certificate, extension.get(), -1), "X509_add_ext");
}

Certificate new_certificate(const EVP_PKEY* key, const std::string& common_name,
                            std::chrono::hours from, std::chrono::hours until) {
    Certificate certificate(X509_new());
    if (!certificate) fail("X509_new");
    check(X509_set_version(certificate.get(), X509_VERSION_3), "version");
    set_random_serial(certificate.get());
    set_validity(certificate.get(), from, until);
    set_common_name(certificate.get(), common_name);
    // Only the public half goes into the certificate; the caller keeps ownership of the key.
    check(X509_set_pubkey(certificate.get(), const_cast<EVP_PKEY*>(key)), "public key");
    return certificate;
}

std::string subject_alt_names(const ServerCertificateRequest& request) {
    std::string names;
    const auto add = [&](const char* kind, const std::string& value) {
        if (!names.empty()) names += ',';
        names += kind;
        names += value;
    };
    for (const std::string& dns : request.dns_names) add("DNS:", dns);
    for (const std::string& ip : request.ip_addresses) add("IP:", ip);
    return names;
}

std::string read_bio(BIO* bio) {
    char* data = nullptr;
    // The data still belongs to the BIO and has no terminating zero, so it is copied by length
    // before the caller frees the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

namespace {

// A CA for a new key, valid from a day ago for `days`, signed by `issuer` or, without one, by
// itself.
Identity new_ca(const Identity* issuer, const std::string& common_name, int days,
                const char* constraints) {
    Identity ca{make_key(), nullptr};
    ca.certificate = new_certificate(ca.key.get(), common_name, std::chrono::hours(-24),
                                     std::chrono::hours(24 * days));
    X509* cert = ca.certificate.get();
    // Chosen only after the certificate is filled in: a self-signed CA is its own signer, and its
    // subject, set above, becomes its issuer name too.
    const Identity& signer = issuer != nullptr ? *issuer : ca;
    X509* signer_cert = signer.certificate.get();
    check(X509_set_issuer_name(cert, X509_get_subject_name(signer_cert)), "issuer name");
    add_extension(cert, signer_cert, NID_basic_constraints, constraints);
    add_extension(cert, signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must come before the authority identifier, which for a self-signed CA is read from the
    // extension this line adds to the same certificate.
    add_extension(cert, signer_cert, NID_subject_key_identifier, "hash");
    add_extension(cert, signer_cert, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(cert, signer.key.get(), EVP_sha256()), "CA signature");
    return ca;
}

}  // namespace

Identity make_ca(const std::string& common_name) {
    return new_ca(nullptr, common_name, 365, "critical,CA:TRUE");
}

// The path length of 0 lets this CA sign server certificates but no further CA below it, a limit
// that make_ca does not set.
Identity make_intermediate_ca(const Identity& issuer, const std::string& common_name) {
    return new_ca(&issuer, common_name, 180, "critical,CA:TRUE,pathlen:0");
}

Identity make_server_identity(const Identity& issuer, const ServerCertificateRequest& request) {
    Identity server{make_key(), nullptr};
    // The first DNS name goes before any IP address. With neither, at(0) throws std::out_of_range,
    // not the std::runtime_error that fail gives.
    const std::string common_name =
        request.dns_names.empty() ? request.ip_addresses.at(0) : request.dns_names.front();
    server.certificate =
        new_certificate(server.key.get(), common_name, request.valid_from, request.valid_until);
    X509* cert = server.certificate.get();
    X509* issuer_cert = issuer.certificate.get();
    check(X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert)), "issuer name");
    add_extension(cert, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, issuer_cert, NID_key_usage, "critical,digitalSignature");
    // This is the usage that windows_chain requests, so a chain for a certificate limited to other
    // usages would be rejected there.
    add_extension(cert, issuer_cert, NID_ext_key_usage, "serverAuth");
    add_extension(cert, issuer_cert, NID_subject_key_identifier, "hash");
    add_extension(cert, issuer_cert, NID_authority_key_identifier, "keyid:always");
    add_extension(cert, issuer_cert, NID_subject_alt_name, subject_alt_names(request));
    check(X509_sign(cert, issuer.key.get(), EVP_sha256()), "server signature");
    return server;
}

ServerCertificateRequest loopback_request() {
    ServerCertificateRequest request;
    request.dns_names = {"localhost"};
    // HttpsServer::origin builds its URLs from this address, so clients following them need the IP
    // entry to match the host.
    request.ip_addresses = {"127.0.0.1"};
    return request;
}

std::string certificate_pem(const X509* certificate) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio) fail("BIO_new");
    check(PEM_write_bio_X509(bio.get(), const_cast<X509*>(certificate)), "PEM certificate");
    return read_bio(bio.get());
}

std::string private_key_pem(const EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio) fail("BIO_new");
    // Without a cipher the key is written unencrypted, so identity_from_pem can read it without a
    // password.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "PEM private key");
    return read_bio(bio.get());
}

Identity identity_from_pem(const std::string& certificate, const std::string& key) {
    // The BIO reads the caller's string in place and does not own it. Each temporary BIO lives
    // until the end of the statement that parses from it, and the strings outlive both.
    const auto bio_of = [](const std::string& text) {
        std::unique_ptr<BIO, BioFree> bio(
            BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
        if (!bio) fail("BIO_new_mem_buf");
        return bio;
    };
    Identity identity;
    identity.certificate.reset(
        PEM_read_bio_X509(bio_of(certificate).get(), nullptr, nullptr, nullptr));
    if (!identity.certificate) fail("reading a PEM certificate");
    identity.key.reset(PEM_read_bio_PrivateKey(bio_of(key).get(), nullptr, nullptr, nullptr));
    if (!identity.key) fail("reading a PEM private key");
    // Compares the public key in the certificate with that of the private key, so two texts that
    // parse but come from different identities are still refused.
    check(X509_check_private_key(identity.certificate.get(), identity.key.get()),
          "the key does not belong to the certificate");
    return identity;
}

// OpenSSL's comparison gives 0 for a time it cannot read, which fails either test and so yields
// false. A certificate with 20 hours left passes with a margin of 12 hours and fails with one of
// 24.
bool valid_for(const X509* certificate, std::chrono::hours margin) {
    std::time_t later = std::time(nullptr) + std::chrono::seconds(margin).count();
    return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
           X509_cmp_time(X509_get0_notAfter(certificate), &later) > 0;
}

void write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in the stream state tested next.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace kobelin::site
