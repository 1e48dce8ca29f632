#include "tests/platform/proxy_setting.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace kobelin::harness {

// Every variable that could name a proxy for the run's requests, so that none from the shell
// that started the tests comes between.
struct ProxySetting::Saved {
    std::vector<std::pair<std::string, std::optional<std::string>>> variables;
};

ProxySetting::ProxySetting(const std::string& proxy, const std::string& direct_host)
    : saved_(std::make_unique<Saved>()) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        saved_->variables.emplace_back(
            name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    const std::string url = proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
    setenv("https_proxy", url.c_str(), 1);
    setenv("no_proxy", direct_host.c_str(), 1);
}

ProxySetting::~ProxySetting() {
    for (const auto& [name, value] : saved_->variables) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

}  // namespace kobelin::harness
