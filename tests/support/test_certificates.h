#pragma once

#include "site/certificates.h"

#include <filesystem>

namespace kobelin::support {

// The identities the tests need, made once: a trusted CA (its PEM at `ca_file`) and server
// identities that pass or fail verification in one particular way each.
struct TestCertificates {
    site::Identity ca;
    site::Identity good;        // 127.0.0.1 and localhost, signed by the CA
    site::Identity expired;     // the same names, validity over
    site::Identity other_host;  // issued for other.example only
    site::Identity untrusted;   // the right names, signed by a CA nobody trusts
    std::filesystem::path ca_file;
};

// Makes the set and writes every certificate and key as PEM files into `folder`.
TestCertificates make_test_certificates(const std::filesystem::path& folder);

// The one set of a test process, made at its first use in a temporary folder that lives as long
// as the process.
const TestCertificates& certificates();

}  // namespace kobelin::support
