#pragma once

namespace kobelin {

// Starts OpenSSL and libcurl; call once from the entry before any worker starts (later calls do
// nothing). Throws Failure when either cannot start: then no page can be fetched.
void initialise_network();

}  // namespace kobelin
