#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace kobelin {

// The proxy-script lookups that failed lately, so that a script that is not there is not
// waited for on every run, while one that failed for a moment (the Wi-Fi or the VPN not up
// yet, a laptop waking at the office, a time-out) is looked for again: a failure counts for
// `bound`, and none counts once the network has changed. Safe to use from any thread: the
// network's word comes on one of the system's own.
class LookupFailures {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit LookupFailures(std::chrono::seconds bound, Clock now = std::chrono::steady_clock::now);

    void failed(const std::string& setting);
    bool failed_lately(const std::string& setting);
    void network_changed();

  private:
    const std::chrono::seconds bound_;
    const Clock now_;
    std::mutex mutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> failed_at_;
};

}  // namespace kobelin
