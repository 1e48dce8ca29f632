#pragma once

#include "site/certificates.h"

#include <filesystem>

namespace kobelin::sample {

// The CA certificate a program built for the sample site trusts (its KOBELIN_CA_BUNDLE).
std::filesystem::path ca_file(const std::filesystem::path& state);

// The sample site's certificate authority, kept in the state folder: made on first use, read
// back afterwards, and made anew when the kept one is unreadable or about to expire. The CA's
// key is readable by its owner only.
site::Identity sample_ca(const std::filesystem::path& state);

}  // namespace kobelin::sample
