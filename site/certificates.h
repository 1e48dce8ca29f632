#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kobelin::site {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// A private key with its certificate: what a server presents, or what a CA signs with.
struct Identity {
    Key key;
    Certificate certificate;
};

// A self-signed certificate authority, valid from a day ago for a year.
Identity make_ca(const std::string& common_name);

// A CA that `issuer` signed, valid from a day ago for half a year.
Identity make_intermediate_ca(const Identity& issuer, const std::string& common_name);

struct ServerCertificateRequest {
    std::vector<std::string> dns_names;
    std::vector<std::string> ip_addresses;
    // Validity relative to now; a negative end makes an expired certificate.
    std::chrono::hours valid_from{-24};
    std::chrono::hours valid_until{24 * 30};
};

// A server certificate with the given names, signed by `issuer`.
Identity make_server_identity(const Identity& issuer, const ServerCertificateRequest& request);

// The names a loopback server answers to: 127.0.0.1 and localhost.
ServerCertificateRequest loopback_request();

std::string certificate_pem(const X509* certificate);
std::string private_key_pem(const EVP_PKEY* key);

// An identity read back from the PEM texts that certificate_pem and private_key_pem give.
// Throws std::runtime_error when either does not parse or the key does not match.
Identity identity_from_pem(const std::string& certificate, const std::string& key);

// True when the certificate is valid now and still will be after `margin`.
bool valid_for(const X509* certificate, std::chrono::hours margin);

// Writes text to a file, throwing std::runtime_error when it cannot.
void write_text_file(const std::filesystem::path& path, const std::string& text);

}  // namespace kobelin::site
