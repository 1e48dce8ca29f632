/*
 * Parks each worker inside its run until a test gives the ending, then holds the test until that
 * worker is through with the receiver. One mutex guards the run list, and one condition variable
 * signals start, ending and finish alike. Waiters therefore recheck their own predicate, and each
 * change notifies all of them.
 */
#include "tests/window/scripted_runs.h"

#include <chrono>

namespace kobelin::testing {

RunFunction ScriptedRuns::function() {
    return [this](const std::string& keyword, const OutcomeReceiver& receiver) {
        std::unique_lock lock(mutex_);
        // A deque's emplace_back keeps references to its elements valid, so run survives later
        // starts.
        Run& run = runs_.emplace_back(Run{keyword, std::nullopt, false});
        changed_.notify_all();
        changed_.wait(lock, [&run] { return run.ending.has_value(); });
        const std::optional<Outcome> outcome = *run.ending;
        // Unlocked, so that a slow receiver cannot hold up other runs or the test on this mutex.
        lock.unlock();
        if (outcome) receiver(*outcome);
        lock.lock();
        run.finished = true;
        changed_.notify_all();
    };
}

bool ScriptedRuns::wait_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return runs_.size() >= count; });
}

std::optional<std::string> ScriptedRuns::keyword(std::size_t index) {
    const std::lock_guard lock(mutex_);
    if (index >= runs_.size()) return std::nullopt;
    return runs_[index].keyword;
}

void ScriptedRuns::finish(const std::string& keyword, std::optional<Outcome> outcome) {
    std::unique_lock lock(mutex_);
    // Indices, not iterators: runs that start meanwhile grow the deque.
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].keyword == keyword && !runs_[i].ending) return end(runs_[i], outcome, lock);
    }
}

void ScriptedRuns::finish_all() {
    std::unique_lock lock(mutex_);
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (!runs_[i].ending) end(runs_[i], std::nullopt, lock);
    }
}

void ScriptedRuns::end(Run& run, std::optional<Outcome> outcome,
                       std::unique_lock<std::mutex>& lock) {
    run.ending = outcome;
    changed_.notify_all();
    // Waiting frees the mutex, which the worker needs to finish.
    changed_.wait(lock, [&run] { return run.finished; });
}

}  // namespace kobelin::testing
