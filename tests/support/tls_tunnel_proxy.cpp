/*
 * Runs a TLS proxy on a thread of its own: it accepts a client, completes the handshake, reads the
 * CONNECT head, notes the target, dials loopback and copies bytes until one side ends or the proxy
 * is being destroyed. Both the accept loop and the relay poll the stop flag between short waits,
 * which lets the destructor join the thread. The mutex guards the list of targets, which a test
 * may read while the thread adds to it.
 */
#include "tests/support/tls_tunnel_proxy.h"

#include <openssl/ssl.h>

#include <memory>

namespace kobelin::support {
namespace {

using namespace std::chrono_literals;

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// The CONNECT request's head; empty when the client gave up first.
std::string read_head(SSL* ssl) {
    std::string head;
    char buffer[4096];
    // A head that reaches 64 KiB without its blank line is returned as it stands, so the loop
    // cannot grow without end.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) return {};
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

// The port of a CONNECT to 127.0.0.1 or localhost; 0 for anything else.
int loopback_target(const std::string& target) {
    const std::size_t colon = target.rfind(':');
    const std::string host = target.substr(0, colon);
    if (colon == std::string::npos || (host != "127.0.0.1" && host != "localhost")) return 0;
    try {
        // "localhost:8443" gives 8443. stoi throws on an empty, non-numeric or too large port, and
        // that becomes 0, which the caller answers with 502.
        return std::stoi(target.substr(colon + 1));
    } catch (const std::exception&) {
        return 0;
    }
}

// Bytes both ways on one thread, as one TLS object cannot be read and written at once. The
// site's end ends the tunnel, and the proxy's TLS with its close_notify.
void relay(SSL* client_tls, int client, int server, const std::atomic<bool>& stopping) {
    char buffer[16384];
    while (!stopping) {
        // Bytes OpenSSL has already decrypted no longer show on the socket, so they are asked for
        // first; waiting on the socket alone could leave them stuck.
        if (SSL_pending(client_tls) > 0 || readable_within(client, 5ms)) {
            const int got = SSL_read(client_tls, buffer, sizeof buffer);
            if (got <= 0) return;
            if (!send_all(server, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
        }
        if (readable_within(server, 5ms)) {
            const long got = receive_some(server, buffer, sizeof buffer);
            if (got <= 0) {
                SSL_shutdown(client_tls);
                return;
            }
            if (SSL_write(client_tls, buffer, static_cast<int>(got)) <= 0) return;
        }
    }
}

}  // namespace

// The identity is kept by reference and must outlive the proxy. The thread is the last member
// declared, so all that serve() uses exists before it starts.
TlsTunnelProxy::TlsTunnelProxy(const site::Identity& identity)
    : identity_(identity), thread_([this] { serve(); }) {}

TlsTunnelProxy::~TlsTunnelProxy() {
    stopping_ = true;
    thread_.join();
}

std::vector<std::string> TlsTunnelProxy::tunnels() const {
    const std::lock_guard lock(mutex_);
    return tunnels_;
}

void TlsTunnelProxy::serve() {
    while (!stopping_) {
        const int client = listener_.accept_within(20ms);
        if (client < 0) continue;
        set_receive_timeout(client, 2s);  // a client that never finishes its handshake or head
        answer(client);
        close_connection(client);
    }
}

void TlsTunnelProxy::answer(int client) {
    const std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate(context.get(), identity_.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), identity_.key.get()) != 1) {
        return;
    }
    const std::unique_ptr<SSL, SslFree> tls(SSL_new(context.get()));
    SSL_set_fd(tls.get(), client);
    if (SSL_accept(tls.get()) != 1) return;
    const std::string head = read_head(tls.get());
    if (!head.starts_with("CONNECT ")) return;
    // Skips the 8 characters of "CONNECT " and stops at the next space: "CONNECT localhost:8443
    // HTTP/1.1" gives "localhost:8443".
    const std::string target = head.substr(8, head.find(' ', 8) - 8);
    {
        const std::lock_guard lock(mutex_);
        // Recorded before the target is checked or dialled, so a refused CONNECT is listed too.
        tunnels_.push_back(target);
    }
    const int port = loopback_target(target);
    const int server = port > 0 ? connect_to_loopback(port) : -1;
    const std::string_view reply = server >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                               : "HTTP/1.1 502 Bad Gateway\r\n\r\n";
    const bool sent = SSL_write(tls.get(), reply.data(), static_cast<int>(reply.size())) > 0;
    if (server < 0) return;
    // Replaces the 2 s set for the handshake and head, now that the tunnel is open.
    set_receive_timeout(client, 0ms);
    if (sent) relay(tls.get(), client, server, stopping_);
    close_connection(server);
}

}  // namespace kobelin::support
