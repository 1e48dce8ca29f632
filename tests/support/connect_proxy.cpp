#include "tests/support/connect_proxy.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace kobelin::support {
namespace {

using namespace std::chrono_literals;

// The request head and whatever came after it in the same reads; empty when the client gave up.
std::pair<std::string, std::string> read_head(int connection) {
    // The head keeps its blank line, and bytes after it are returned apart: "...\r\n\r\nabc" gives
    // "abc" as the second part. A timeout, an early end or 65536 bytes without a blank line give
    // two empty strings.
    std::string bytes;
    char buffer[4096];
    std::size_t end = std::string::npos;
    while ((end = bytes.find("\r\n\r\n")) == std::string::npos && bytes.size() < 65536) {
        const long got = receive_some(connection, buffer, sizeof buffer);
        if (got <= 0) return {};
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (end == std::string::npos) return {};
    return {bytes.substr(0, end + 4), bytes.substr(end + 4)};
}

// The port of a "host:port" target on loopback; 0 for any other host.
int loopback_port(const std::string& target) {
    const std::size_t colon = target.rfind(':');
    if (colon == std::string::npos) return 0;
    const std::string host = target.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost") return 0;
    // stoi throws on a missing or oversized number, which becomes 0 here; "localhost:8443" gives
    // 8443.
    try {
        return std::stoi(target.substr(colon + 1));
    } catch (const std::exception&) {
        return 0;
    }
}

void relay(int from, int to) {
    char buffer[16384];
    long got = 0;
    while ((got = receive_some(from, buffer, sizeof buffer)) > 0) {
        if (!send_all(to, std::string_view(buffer, static_cast<std::size_t>(got)))) break;
    }
    // Passes the end of one direction on to the receiver while the opposite direction may still
    // carry bytes.
    shut_down(to, false);
}

// The scheme of the request head's Proxy-Authorization; empty without one.
std::string sign_in_scheme(const std::string& head) {
    // Header names are case-insensitive, so the search runs on a lowered copy; offsets are the
    // same in both, and the scheme is cut from the original with its case kept.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\nproxy-authorization:");
    if (at == std::string::npos) return {};
    // 22 is the length of the searched text, line break and colon included, so
    // "Proxy-Authorization: NTLM abc" yields "NTLM".
    std::size_t start = head.find_first_not_of(' ', at + 22);
    const std::size_t end = head.find_first_of(" \r", start);
    return head.substr(start, end - start);
}

}  // namespace

// The accepting thread starts inside the initializer list and uses the other members at once, so
// thread_ must stay the last one declared.
ConnectProxy::ConnectProxy(std::string script, SignIn sign_in)
    : script_(std::move(script)), sign_in_(sign_in), thread_([this] { accept_loop(); }) {}

// The order matters: once the accepting thread is joined no worker can be added, then the shutdown
// makes blocked receives return, and only then are the workers joined. The lock is released before
// that, because a finishing worker needs it in close().
ConnectProxy::~ConnectProxy() {
    stopping_ = true;
    thread_.join();
    {
        const std::lock_guard lock(mutex_);
        for (const int connection : open_) shut_down(connection, true);
    }
    for (std::thread& worker : workers_) worker.join();
}

// Returns a copy made under the lock, as workers may be appending meanwhile; the two getters below
// do the same.
std::vector<std::string> ConnectProxy::tunnels() const {
    const std::lock_guard lock(mutex_);
    return tunnels_;
}

std::vector<std::string> ConnectProxy::other_requests() const {
    const std::lock_guard lock(mutex_);
    return others_;
}

std::vector<std::string> ConnectProxy::sign_ins() const {
    const std::lock_guard lock(mutex_);
    return sign_ins_;
}

void ConnectProxy::accept_loop() {
    while (!stopping_) {
        // The short wait bounds how long the destructor waits for this loop to see stopping_.
        const int connection = listener_.accept_within(20ms);
        if (connection < 0) continue;
        // Must come before the worker starts, since close() expects to find the connection in the
        // list.
        keep(connection);
        workers_.emplace_back([this, connection] { serve(connection); });
    }
}

void ConnectProxy::keep(int connection) {
    const std::lock_guard lock(mutex_);
    open_.push_back(connection);
}

void ConnectProxy::close(int connection) {
    // Erasing and closing under one lock keeps the destructor from shutting down a number that the
    // system has already given to another socket. The connection must have been passed to keep()
    // first.
    const std::lock_guard lock(mutex_);
    open_.erase(std::find(open_.begin(), open_.end(), connection));
    close_connection(connection);
}

void ConnectProxy::serve(int client) {
    set_receive_timeout(client, 2s);  // a client that never finishes its head
    auto [head, rest] = read_head(client);
    std::string line = head.substr(0, head.find("\r\n"));
    // The sign-in's rounds are on one connection.
    while (sign_in_ != SignIn::none && line.starts_with("CONNECT ")) {
        const std::string scheme = sign_in_scheme(head);
        if (!scheme.empty()) {
            const std::lock_guard lock(mutex_);
            sign_ins_.push_back(scheme);
        }
        if (!scheme.empty() && (sign_in_ == SignIn::windows || scheme == "NTLM")) break;
        if (!send_all(client,
                      "HTTP/1.1 407 Proxy Authentication Required\r\n"
                      "Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n"
                      "Content-Length: 0\r\n\r\n")) {
            break;
        }
        std::tie(head, rest) = read_head(client);
        line = head.substr(0, head.find("\r\n"));
    }
    if (line.starts_with("CONNECT ")) {
        const std::string target = line.substr(8, line.find(' ', 8) - 8);
        {
            const std::lock_guard lock(mutex_);
            tunnels_.push_back(target);
        }
        set_receive_timeout(client, 0ms);  // from here on, idle between a client's requests
        tunnel(client, target, rest);
    } else if (!line.empty()) {
        {
            const std::lock_guard lock(mutex_);
            others_.push_back(line);
        }
        const bool script = line.starts_with("GET /proxy.pac ") && !script_.empty();
        send_all(client, script ? "HTTP/1.1 200 OK\r\nContent-Type: "
                                  "application/x-ns-proxy-autoconfig\r\nContent-Length: " +
                                      std::to_string(script_.size()) +
                                      "\r\nConnection: close\r\n\r\n" + script_
                                : std::string("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: "
                                              "0\r\nConnection: close\r\n\r\n"));
    }
    close(client);
}

void ConnectProxy::tunnel(int client, const std::string& target, const std::string& early_bytes) {
    const int port = loopback_port(target);
    const int server = port > 0 ? connect_to_loopback(port) : -1;
    if (server < 0) {
        send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // Listed so that the destructor can also end a receive waiting on the target.
    keep(server);
    // Bytes that arrived along with the CONNECT head go to the target before the relay starts,
    // which keeps the client's stream in order.
    if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
        send_all(server, early_bytes)) {
        std::thread back([client, server] { relay(server, client); });
        relay(client, server);
        // Both directions must be over before the target is closed here and the client in serve().
        back.join();
    }
    close(server);
}

}  // namespace kobelin::support
