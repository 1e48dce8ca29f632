#pragma once

#include "site/certificates.h"
#include "tests/support/loopback_socket.h"

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace kobelin::support {

// How a scripted connection ends.
enum class Ending {
    reset_at_accept,  // a TCP reset before the TLS handshake
    reset,            // the reply bytes, then a TCP reset
    eof,              // the reply bytes, then a plain close without TLS close_notify
    announced_close,  // the reply bytes, then close_notify and a close: a whole reply
};

// A TLS server on 127.0.0.1 that answers each request with the same raw bytes and then ends
// the connection the way an ordinary HTTP server never would: faults that a well-behaved
// server library cannot produce.
class ScriptedTlsServer {
  public:
    ScriptedTlsServer(const site::Identity& identity, std::string reply, Ending ending);
    ~ScriptedTlsServer();
    ScriptedTlsServer(const ScriptedTlsServer&) = delete;
    ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

    std::string url(std::string_view path) const { return listener_.https_url(path); }
    int connections() const { return connections_; }

  private:
    void serve();
    void answer(int connection);

    const site::Identity& identity_;
    std::string reply_;
    Ending ending_;
    support::LoopbackSocket listener_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kobelin::support
