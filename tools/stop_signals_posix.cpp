// Signals are received by sigwait on the main thread rather than by a handler: the server's
// threads stay free of signal handling, and a release is acted on at once, not at a poll.
#include "tools/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace kobelin::sample {
namespace {

sigset_t steering_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    return signals;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t signals = steering_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void StopSignals::wait(const std::function<void()>& on_release) const {
    const sigset_t signals = steering_signals();
    for (int received = SIGUSR1; received == SIGUSR1;) {
        if (sigwait(&signals, &received) != 0) return;
        if (received == SIGUSR1) on_release();
    }
}

}  // namespace kobelin::sample
