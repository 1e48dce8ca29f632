/*
 * Implements the loopback socket functions with Winsock, casting between its SOCKET handles and
 * the int that callers hold. Sockets made here come from new_socket, which starts Winsock first,
 * while accepted ones come from a listener that already exists. As in any Winsock code, handles
 * are closed with closesocket, and the caller closes each connection it was given.
 */
#include "tests/support/loopback_socket.h"

#include <winsock2.h>

#include <stdexcept>

namespace kobelin::support {
namespace {

// Winsock works only between WSAStartup and WSACleanup; the tests' sockets live until the
// process ends, so it starts once and never stops.
void start_winsock() {
    // A static local is initialised once even when threads race to it, and the result is kept:
    // after a failed start, each later call throws too.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

// Not inherited: a child process started meanwhile must not hold a test's connection open.
SOCKET new_socket() {
    start_winsock();
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace

LoopbackSocket::LoopbackSocket(Mode mode) : fd_(static_cast<int>(new_socket())) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // The round trip through int keeps the failure value: INVALID_SOCKET has all bits set, narrows
    // to -1 and widens by sign extension to INVALID_SOCKET again.
    const auto socket = static_cast<SOCKET>(fd_);
    if (socket == INVALID_SOCKET ||
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (mode == Mode::listening && ::listen(socket, 16) != 0) ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        if (socket != INVALID_SOCKET) ::closesocket(socket);
        throw std::runtime_error("cannot open a socket on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackSocket::~LoopbackSocket() { ::closesocket(static_cast<SOCKET>(fd_)); }

int LoopbackSocket::accept_within(std::chrono::milliseconds wait) const {
    WSAPOLLFD waiting{static_cast<SOCKET>(fd_), POLLRDNORM, 0};
    // A timeout (0) and a failed poll (negative) both come back as -1, so the caller cannot tell
    // them apart.
    if (::WSAPoll(&waiting, 1, static_cast<int>(wait.count())) <= 0) return -1;
    const SOCKET connection = ::accept(static_cast<SOCKET>(fd_), nullptr, nullptr);
    if (connection == INVALID_SOCKET) return -1;
    // The no-inherit flag given in new_socket covers only the socket made there, so an accepted
    // handle has it cleared separately.
    SetHandleInformation(reinterpret_cast<HANDLE>(connection), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(connection);
}

void close_connection(int connection) { ::closesocket(static_cast<SOCKET>(connection)); }

void close_with_reset(int connection) {
    const linger abort_on_close{1, 0};
    ::setsockopt(static_cast<SOCKET>(connection), SOL_SOCKET, SO_LINGER,
                 reinterpret_cast<const char*>(&abort_on_close), sizeof abort_on_close);
    ::closesocket(static_cast<SOCKET>(connection));
}

int connect_to_loopback(int port) {
    // Throws rather than returning -1 when Winsock cannot start; -1 covers a failed socket or
    // connect.
    const SOCKET connection = new_socket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (connection != INVALID_SOCKET &&
        ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return static_cast<int>(connection);
    }
    if (connection != INVALID_SOCKET) ::closesocket(connection);
    return -1;
}

long receive_some(int connection, char* buffer, std::size_t size) {
    return ::recv(static_cast<SOCKET>(connection), buffer, static_cast<int>(size), 0);
}

bool send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const int sent = ::send(static_cast<SOCKET>(connection), bytes.data(),
                                static_cast<int>(bytes.size()), 0);
        // Bytes sent before a failure are not reported, so after false the caller cannot know how
        // much left.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void shut_down(int connection, bool both) {
    ::shutdown(static_cast<SOCKET>(connection), both ? SD_BOTH : SD_SEND);
}

bool readable_within(int connection, std::chrono::milliseconds wait) {
    WSAPOLLFD waiting{static_cast<SOCKET>(connection), POLLRDNORM, 0};
    // A hang-up or socket error also makes the count positive, so true promises only that a
    // receive returns at once, perhaps with 0 or -1.
    return ::WSAPoll(&waiting, 1, static_cast<int>(wait.count())) > 0;
}

void set_receive_timeout(int connection, std::chrono::milliseconds patience) {
    // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval: 2 s is passed as
    // 2000.
    const auto wait = static_cast<DWORD>(patience.count());
    ::setsockopt(static_cast<SOCKET>(connection), SOL_SOCKET, SO_RCVTIMEO,
                 reinterpret_cast<const char*>(&wait), sizeof wait);
}

}  // namespace kobelin::support
