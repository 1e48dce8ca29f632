// The main of every GoogleTest binary: file names and clocks in the tests are written for UTC,
// whatever zone the machine runs in. (ctest cannot carry two variables through
// gtest_discover_tests, whose property lists split at the semicolon.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
