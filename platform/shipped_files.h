#pragma once

#include <filesystem>

namespace kobelin {

// The PEM file of root certificates the program carries with it (see trust_for): on Windows,
// ca-certificates.crt beside the program; empty where it carries none.
std::filesystem::path shipped_roots_file();

}  // namespace kobelin
