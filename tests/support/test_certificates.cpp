/*
 * Builds one throwaway CA and four server identities, starting from requests that differ in one
 * respect each, and saves them as PEM files in a folder the caller owns. The process-wide set is
 * made on first use and shares its lifetime with a temporary folder, so the file path in it stays
 * usable until the process ends.
 */
#include "tests/support/test_certificates.h"

#include "tests/support/temp_folder.h"

namespace kobelin::support {

TestCertificates make_test_certificates(const std::filesystem::path& folder) {
    TestCertificates set;
    set.ca = site::make_ca("Kobelin test CA");
    set.good = site::make_server_identity(set.ca, site::loopback_request());

    site::ServerCertificateRequest expired = site::loopback_request();
    // Both ends lie in the past, a day apart, so the validity is over by 24 hours and a small
    // clock difference cannot bring it back.
    expired.valid_from = std::chrono::hours(-48);
    expired.valid_until = std::chrono::hours(-24);
    set.expired = site::make_server_identity(set.ca, expired);

    site::ServerCertificateRequest other_host;
    other_host.dns_names = {"other.example"};
    set.other_host = site::make_server_identity(set.ca, other_host);

    // This CA stays local: its certificate is neither kept in the set nor written to the folder.
    const site::Identity stranger = site::make_ca("Unknown test CA");
    set.untrusted = site::make_server_identity(stranger, site::loopback_request());

    set.ca_file = folder / "ca.pem";
    site::write_text_file(set.ca_file, site::certificate_pem(set.ca.certificate.get()));
    const auto write_identity = [&](const std::string& stem, const site::Identity& identity) {
        // The stem "server" gives server.pem and server-key.pem.
        site::write_text_file(folder / (stem + ".pem"),
                              site::certificate_pem(identity.certificate.get()));
        site::write_text_file(folder / (stem + "-key.pem"),
                              site::private_key_pem(identity.key.get()));
    };
    write_identity("server", set.good);
    write_identity("expired", set.expired);
    write_identity("other-host", set.other_host);
    write_identity("untrusted", set.untrusted);
    return set;
}

const TestCertificates& certificates() {
    // Declared before the set, whose files go into it; statics are destroyed in reverse order, so
    // the folder goes last.
    static const TempFolder folder("kobelin-certificates");
    static const TestCertificates set = make_test_certificates(folder.path());
    return set;
}

}  // namespace kobelin::support
