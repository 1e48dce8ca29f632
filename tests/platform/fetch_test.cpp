// A client that cannot be set up.
#include "platform/fetch.h"

#include "platform/errors.h"
#include "platform/network_start.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

// libcurl refuses a string option longer than it takes; unchecked, the client would go on
// with the system's roots in place of the bundle it was given.
TEST(Fetcher, AnOptionLibcurlRefusesStopsTheClient) {
    initialise_network();
    FetchSettings settings;
    settings.ca_bundle = "/" + std::string(9'000'000, 'x');
    try {
        Fetcher fetcher(settings);
        ADD_FAILURE() << "the client was made";
    } catch (const Failure& error) {
        EXPECT_TRUE(std::string_view(error.what())
                        .starts_with("HTTP クライアントを設定できません (CURLOPT_CAINFO): "))
            << error.what();
    }
}

}  // namespace
}  // namespace kobelin
