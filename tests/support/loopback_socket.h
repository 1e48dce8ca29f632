#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace kobelin::support {

// A TCP socket on 127.0.0.1 at a port the system picked, closed with its owner: the listening
// end of the hand-made servers, or, unlistened, a port known to refuse connections.
class LoopbackSocket {
  public:
    enum class Mode { listening, bound_only };

    explicit LoopbackSocket(Mode mode = Mode::listening);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int port() const { return port_; }
    std::string https_url(std::string_view path) const {  // "https://127.0.0.1:PORT" + path
        return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // The next connection (the caller closes it), or -1 when none came within `wait`, so that
    // an accepting thread can look at its stop flag between tries.
    int accept_within(std::chrono::milliseconds wait) const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

// What the hand-made servers do to a connection that accept_within gave. A connection is an
// int on every platform: a Winsock handle fits, as OpenSSL's SSL_set_fd takes it.
void close_connection(int connection);
void close_with_reset(int connection);  // a TCP reset instead of an orderly close
// The other end of a hand-made server's connection: a connection to 127.0.0.1:port, or -1 when
// nothing answers there.
int connect_to_loopback(int port);
// The bytes that came, at most `size`; 0 once the peer has ended its sending, -1 on a failure.
long receive_some(int connection, char* buffer, std::size_t size);
bool send_all(int connection, std::string_view bytes);
// Ends the sending half, telling the peer that no more comes; with `both`, the receiving half
// too, so that a receive blocked on it returns.
void shut_down(int connection, bool both);
// True when a receive would not wait: bytes, or the peer's end, came within `wait`.
bool readable_within(int connection, std::chrono::milliseconds wait);
// A read that waits longer than `patience` fails, so that a silent client cannot hold a server.
void set_receive_timeout(int connection, std::chrono::milliseconds patience);

// A port on 127.0.0.1 where nothing listens: bound, never listening, and closed again.
inline int closed_port() { return LoopbackSocket(LoopbackSocket::Mode::bound_only).port(); }

}  // namespace kobelin::support
