#include "platform/lookup_failures.h"

namespace kobelin {

LookupFailures::LookupFailures(std::chrono::seconds bound, Clock now)
    : bound_(bound), now_(std::move(now)) {}

void LookupFailures::failed(const std::string& setting) {
    const std::lock_guard lock(mutex_);
    failed_at_[setting] = now_();
}

bool LookupFailures::failed_lately(const std::string& setting) {
    const std::lock_guard lock(mutex_);
    const auto failure = failed_at_.find(setting);
    if (failure == failed_at_.end()) return false;
    if (now_() - failure->second < bound_) return true;
    failed_at_.erase(failure);
    return false;
}

void LookupFailures::network_changed() {
    const std::lock_guard lock(mutex_);
    failed_at_.clear();
}

}  // namespace kobelin
