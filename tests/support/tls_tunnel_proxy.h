#pragma once

#include "site/certificates.h"
#include "tests/support/loopback_socket.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kobelin::support {

// An https:// proxy on 127.0.0.1: the client's connection to it is TLS, inside which each
// CONNECT opens a tunnel to a port on loopback, recorded. When the far end closes, the proxy
// ends its own TLS the proper way, with close_notify, as a well-behaved proxy does whatever
// became of the site's connection. One connection at a time.
class TlsTunnelProxy {
  public:
    explicit TlsTunnelProxy(const site::Identity& identity);
    ~TlsTunnelProxy();
    TlsTunnelProxy(const TlsTunnelProxy&) = delete;
    TlsTunnelProxy& operator=(const TlsTunnelProxy&) = delete;

    std::string url() const { return "https://127.0.0.1:" + std::to_string(listener_.port()); }
    std::vector<std::string> tunnels() const;  // the target ("host:port") of each CONNECT

  private:
    void serve();
    void answer(int client);

    const site::Identity& identity_;
    LoopbackSocket listener_;
    mutable std::mutex mutex_;
    std::vector<std::string> tunnels_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kobelin::support
