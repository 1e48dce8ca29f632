/*
 * Keeps one certificate authority across runs in two PEM files. sample_ca first lets kept_ca read
 * both back; a file that cannot be opened, a std::runtime_error from parsing or too little
 * validity left comes out as an empty optional, and then a new authority is made, stored by keep
 * and returned.
 */
#include "tools/sample_state.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace kobelin::sample {
namespace {

namespace fs = std::filesystem;

// A kept CA must outlast any server certificate issued from it.
constexpr std::chrono::hours remaining_validity{24 * 31};

fs::path key_file(const fs::path& state) { return state / "ca-key.pem"; }

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<site::Identity> kept_ca(const fs::path& state) {
    const std::optional<std::string> certificate = read_text(ca_file(state));
    const std::optional<std::string> key = read_text(key_file(state));
    if (!certificate || !key) return std::nullopt;
    try {
        site::Identity ca = site::identity_from_pem(*certificate, *key);
        if (!site::valid_for(ca.certificate.get(), remaining_validity)) return std::nullopt;
        return ca;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

void keep(const site::Identity& ca, const fs::path& state) {
    fs::create_directories(state);
    const fs::path key = key_file(state);
    // The file is narrowed to its owner while still empty; with the key written first, others
    // could read it until the permissions changed.
    site::write_text_file(key, "");
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    site::write_text_file(key, site::private_key_pem(ca.key.get()));
    // The certificate goes last: if the first run is cut short before this, kept_ca finds no
    // certificate and the next run makes a new pair.
    site::write_text_file(ca_file(state), site::certificate_pem(ca.certificate.get()));
}

}  // namespace

fs::path ca_file(const fs::path& state) { return state / "ca.pem"; }

site::Identity sample_ca(const fs::path& state) {
    if (std::optional<site::Identity> ca = kept_ca(state)) return std::move(*ca);
    site::Identity ca = site::make_ca("Kobelin sample site CA");
    keep(ca, state);
    return ca;
}

}  // namespace kobelin::sample
