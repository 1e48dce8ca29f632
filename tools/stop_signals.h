#pragma once

#include <functional>

namespace kobelin::sample {

// The signals that steer the site's process: SIGTERM and SIGINT stop it, SIGUSR1 releases held
// requests. Construct before any thread starts, so that only wait() ever sees them.
class StopSignals {
  public:
    StopSignals();
    // Returns at SIGTERM or SIGINT, calling `on_release` for each SIGUSR1 until then.
    void wait(const std::function<void()>& on_release) const;
};

}  // namespace kobelin::sample
