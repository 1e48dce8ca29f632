#include "platform/system_proxy.h"

namespace kobelin {

// The system's setting here is the environment's https_proxy, no_proxy and their kin, which
// libcurl reads for each connection it makes, redirects included, as other programs do.
struct SystemProxy::Settings {};

SystemProxy::SystemProxy() = default;
SystemProxy::~SystemProxy() = default;

ProxyRoute SystemProxy::route_for(const std::string&, std::chrono::milliseconds) { return {}; }

}  // namespace kobelin
