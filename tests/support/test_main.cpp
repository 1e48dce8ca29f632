// The main of every GoogleTest binary: file names and clocks in the tests are written for UTC,
// whatever zone the machine runs in; and the tests' servers are on loopback, where a proxy
// named in the environment of whoever runs them must not take their requests. (ctest cannot carry
// two variables through gtest_discover_tests, whose property lists split at the semicolon.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The C library reads TZ from its own copy of the environment: setenv on POSIX, _putenv_s in
// the Windows C runtime, which has no setenv.
void use_utc() {
#ifdef _WIN32
    _putenv_s("TZ", "UTC");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
}

// libcurl reads these when no proxy is set, as the Linux build leaves it to; the tests that
// need a proxy set their own.
void use_no_proxy_from_the_environment() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
#ifdef _WIN32
        _putenv_s(name, "");
#else
        unsetenv(name);
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    use_utc();
    use_no_proxy_from_the_environment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
