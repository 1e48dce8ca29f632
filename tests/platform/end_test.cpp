// The program's end: at once, with the status, whatever its workers are doing, and nothing
// that was printed lost.
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kobelin {
namespace {

// Waits for the child, but stops it if it has not ended within the time: a process stuck in
// clean-up would otherwise hang the test.
int wait_at_most(support::ChildProcess& child, std::chrono::seconds limit) {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, limit, [&] { return ended; })) child.kill();
    });
    const int status = child.wait();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    changed.notify_one();
    watchdog.join();
    return status;
}

TEST(EndAtOnce, EndsWithTheStatusRunningNoCleanUpAndKeepsWhatWasPrinted) {
    const support::TempFolder folder;
    const auto errors = folder.path() / "stderr.txt";
    for (const int status : {0, 23}) {
        support::ChildProcess probe(KOBELIN_END_PROBE, {std::to_string(status)},
                                    support::ChildOutput::dropped, errors.string());
        const int ended = wait_at_most(probe, std::chrono::seconds(60));
        EXPECT_NE(ended, support::killed_status) << "still not ended after a minute: stuck in "
                                                 << "clean-up that waits for a worker's lock";
        EXPECT_EQ(ended, status);
        EXPECT_EQ(support::read_file(errors), "written before the end\n");
    }
}

}  // namespace
}  // namespace kobelin
