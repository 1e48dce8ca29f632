#pragma once

#include "window/shell.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace kobelin::testing {

// Runs that the test ends by hand: each one's worker waits until the test gives its ending.
class ScriptedRuns {
  public:
    ScriptedRuns() = default;
    ScriptedRuns(const ScriptedRuns&) = delete;
    ScriptedRuns& operator=(const ScriptedRuns&) = delete;
    // Ends the runs still waiting as stopped early, so that no worker outlives the shell.
    ~ScriptedRuns() { finish_all(); }

    RunFunction function();

    // Waits (up to a few seconds) until `count` runs have started; false if they did not.
    bool wait_started(std::size_t count);
    std::optional<std::string> keyword(std::size_t index);

    // Ends the run started with `keyword` with that outcome, or stopped early when none, and
    // returns once its worker is done.
    void finish(const std::string& keyword, std::optional<Outcome> outcome);
    void finish_all();

  private:
    struct Run {
        std::string keyword;
        std::optional<std::optional<Outcome>> ending;
        bool finished = false;
    };

    void end(Run& run, std::optional<Outcome> outcome, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Run> runs_;
};

}  // namespace kobelin::testing
