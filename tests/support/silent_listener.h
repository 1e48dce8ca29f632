#pragma once

#include "tests/support/loopback_socket.h"

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kobelin::support {

// A TCP listener on 127.0.0.1 that accepts connections and never sends a byte: a server that
// has gone silent, before or during the TLS handshake.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return listener_.port(); }
    std::string url(std::string_view path) const { return listener_.https_url(path); }

  private:
    void accept_loop();

    LoopbackSocket listener_;
    std::atomic<bool> stopping_{false};
    std::vector<int> accepted_;
    std::thread thread_;
};

}  // namespace kobelin::support
