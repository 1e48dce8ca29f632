#include "extraction/fetch.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

// Without a bundle, a Windows build must ask for the certificate store: libcurl over OpenSSL
// has no roots of its own there, and every request would fail verification.
TEST(Trust, UsesTheBundleWhenSetAndElseTheSystemsRoots) {
    struct Case {
        Platform platform;
        std::string bundle;
        std::string ca_file;
        bool native_store;
    };
    const std::vector<Case> cases = {
        {Platform::posix, "", "", false},
        {Platform::posix, "/state/ca.pem", "/state/ca.pem", false},
        {Platform::windows, "", "", true},
        {Platform::windows, "C:/state/ca.pem", "C:/state/ca.pem", false},
    };
    for (const Case& c : cases) {
        const Trust trust = trust_for(c.bundle, c.platform);
        EXPECT_EQ(trust.ca_file, c.ca_file) << c.bundle;
        EXPECT_EQ(trust.native_store, c.native_store)
            << (c.platform == Platform::windows ? "windows " : "posix ") << c.bundle;
    }
}

}  // namespace
}  // namespace kobelin
