// A shared library whose clean-up waits for a lock, as a library's clean-up may when the
// process ends while a worker is inside one of its calls.
#include "tests/platform/end_probe_library.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace kobelin::harness {
namespace {

std::mutex library_lock;

struct CleanUp {
    ~CleanUp() {
        const std::lock_guard<std::mutex> hold(library_lock);
        std::fputs("the library's clean-up ran\n", stderr);
        std::fflush(stderr);
    }
} clean_up;

}  // namespace

void hold_the_library_lock() {
    std::promise<void> held;
    std::thread([&held] {
        const std::lock_guard<std::mutex> hold(library_lock);
        held.set_value();
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    held.get_future().wait();
}

}  // namespace kobelin::harness
