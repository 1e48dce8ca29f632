#pragma once

#include "tests/support/loopback_socket.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kobelin::support {

// An HTTP proxy on 127.0.0.1 as an office network has one: each CONNECT request opens a tunnel
// to a port on loopback (and nowhere else) and is recorded; the bytes through it are relayed
// unread, as a TLS client's are. A GET of /proxy.pac answers with the auto-config script it was
// given; any other request gets a 405. One that asks for a sign-in answers a CONNECT without
// credentials with a 407 that offers Negotiate and NTLM, and takes any credentials it is given
// on the same connection: it checks that they came, not whose they are. One that takes NTLM
// only turns Negotiate's down with another 407, as a proxy does where Kerberos fails.
class ConnectProxy {
  public:
    enum class SignIn { none, windows, ntlm_only };
    explicit ConnectProxy(std::string script = "", SignIn sign_in = SignIn::none);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return listener_.port(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
    std::string script_url() const { return "http://" + address() + "/proxy.pac"; }

    std::vector<std::string> tunnels() const;         // the target ("host:port") of each CONNECT
    std::vector<std::string> other_requests() const;  // the request line of anything else
    // The scheme of each Proxy-Authorization a CONNECT came with ("Negotiate", "NTLM"), taken
    // or not.
    std::vector<std::string> sign_ins() const;

  private:
    void accept_loop();
    void serve(int client);
    void tunnel(int client, const std::string& target, const std::string& early_bytes);
    void keep(int connection);
    void close(int connection);

    LoopbackSocket listener_;
    const std::string script_;
    const SignIn sign_in_;
    mutable std::mutex mutex_;
    std::vector<std::string> tunnels_;
    std::vector<std::string> others_;
    std::vector<std::string> sign_ins_;
    std::vector<int> open_;  // ended by the destructor, so that no relay waits on a peer
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kobelin::support
