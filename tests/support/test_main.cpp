// The main of every GoogleTest binary: file names and clocks in the tests are written for UTC,
// whatever zone the machine runs in. (ctest cannot carry two variables through
// gtest_discover_tests, whose property lists split at the semicolon.)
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

}  // namespace

int main(int argc, char** argv) {
    use_utc();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
