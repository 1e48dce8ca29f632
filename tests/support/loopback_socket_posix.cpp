/*
 * Implements the loopback socket functions with POSIX calls, a connection being a plain file
 * descriptor. The constructor leaves a socket bound, and listening if asked; accept_within and
 * connect_to_loopback then yield descriptors that the free functions read, write and close. Those
 * functions keep no state between calls, so closing each connection exactly once is up to the
 * caller.
 */
#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace kobelin::support {

LoopbackSocket::LoopbackSocket(Mode mode) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // The zeroed struct leaves the port at 0, which lets the system choose one; getsockname then
    // overwrites address with the chosen port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (mode == Mode::listening && ::listen(fd_, 16) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot open a socket on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackSocket::~LoopbackSocket() { ::close(fd_); }

int LoopbackSocket::accept_within(std::chrono::milliseconds wait) const {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(wait.count())) <= 0) return -1;
    // An accepted socket does not take over the listener's close-on-exec flag, so it is set again
    // here.
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

void close_connection(int connection) { ::close(connection); }

void close_with_reset(int connection) {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    const linger abort_on_close{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    ::close(connection);
}

int connect_to_loopback(int port) {
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connection >= 0 &&
        ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return connection;
    }
    if (connection >= 0) ::close(connection);
    return -1;
}

long receive_some(int connection, char* buffer, std::size_t size) {
    return static_cast<long>(::recv(connection, buffer, size, 0));
}

bool send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone raises SIGPIPE, which by default
        // ends the process. A send may also take only part: 4 of 10 bytes leaves 6 for the next
        // pass.
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void shut_down(int connection, bool both) { ::shutdown(connection, both ? SHUT_RDWR : SHUT_WR); }

bool readable_within(int connection, std::chrono::milliseconds wait) {
    pollfd waiting{connection, POLLIN, 0};
    return ::poll(&waiting, 1, static_cast<int>(wait.count())) > 0;
}

void set_receive_timeout(int connection, std::chrono::milliseconds patience) {
    // Split into whole seconds and microseconds: 2500 ms becomes 2 and 500000.
    const timeval wait{static_cast<time_t>(patience.count() / 1000),
                       static_cast<suseconds_t>(patience.count() % 1000 * 1000)};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

}  // namespace kobelin::support
