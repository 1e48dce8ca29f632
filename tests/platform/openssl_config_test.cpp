// Whether the program's start-up reads an OpenSSL configuration file, here one that OPENSSL_CONF
// names and that changes a default anyone can query. On Windows none is ever read (a planted one
// could name DLLs to load); on Linux the administrator's is, as by every program there. OpenSSL
// starts once per process: this program holds this test alone, and links nothing else that
// could start it first (the test server's library does, as it is loaded).
#include "platform/network_start.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kobelin {
namespace {

void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
    ASSERT_EQ(_putenv_s(name, value.c_str()), 0);
#else
    ASSERT_EQ(setenv(name, value.c_str(), 1), 0);
#endif
}

TEST(OpenSslStartUp, ReadsAConfigurationOnlyOnLinux) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path config = std::filesystem::temp_directory_path() /
                                         ("kobelin-openssl-" + std::to_string(stamp) + ".cnf");
    std::ofstream(config) << "openssl_conf = start\n"
                             "[start]\n"
                             "alg_section = algorithms\n"
                             "[algorithms]\n"
                             "default_properties = fips=yes\n";
    set_environment("OPENSSL_CONF", config.string());

    initialise_network();
    // As OpenSSL itself asks when a TLS connection is first set up.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);

    const bool read = EVP_default_properties_is_fips_enabled(nullptr) == 1;
    std::filesystem::remove(config);
    EXPECT_EQ(read, this_platform == Platform::posix);
}

}  // namespace
}  // namespace kobelin
