#include "tests/support/short_timeouts.h"

#include "tests/support/test_certificates.h"

namespace kobelin::support {

using namespace std::chrono_literals;

FetchSettings short_timeouts() {
    FetchSettings settings;
    settings.ca_bundle = certificates().ca_file.string();
    // Long enough for a handshake, or a first byte, on a loaded machine under a sanitizer; the
    // silent-server and stall tests wait this long.
    settings.connect_timeout = 3s;
    settings.stall_timeout = 3s;
    settings.total_timeout = 10s;
    return settings;
}

}  // namespace kobelin::support
