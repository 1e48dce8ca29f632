/*
 * Holds loopback connections open unanswered on a thread of its own. The destructor sets the flag
 * and joins that thread before closing them, so accepted_ needs no lock.
 */
#include "tests/support/silent_listener.h"

namespace kobelin::support {

SilentListener::SilentListener() : thread_([this] { accept_loop(); }) {}

SilentListener::~SilentListener() {
    stopping_ = true;
    thread_.join();
    for (int connection : accepted_) close_connection(connection);
}

void SilentListener::accept_loop() {
    using namespace std::chrono_literals;
    while (!stopping_) {
        const int connection = listener_.accept_within(20ms);
        if (connection >= 0) accepted_.push_back(connection);  // held open, never answered
    }
}

}  // namespace kobelin::support
