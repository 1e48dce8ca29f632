#include "tests/support/scripted_tls_server.h"

#include <openssl/ssl.h>

#include <memory>

namespace kobelin::support {
namespace {

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Reads until the blank line that ends the request head; false when the client gave up.
bool read_request_head(SSL* ssl) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) return false;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

ScriptedTlsServer::ScriptedTlsServer(const site::Identity& identity, std::string reply,
                                     Ending ending)
    : identity_(identity),
      reply_(std::move(reply)),
      ending_(ending),
      thread_([this] { serve(); }) {}

ScriptedTlsServer::~ScriptedTlsServer() {
    stopping_ = true;
    thread_.join();
}

void ScriptedTlsServer::serve() {
    using namespace std::chrono_literals;
    while (!stopping_) {
        const int connection = listener_.accept_within(20ms);
        if (connection < 0) continue;
        ++connections_;
        if (ending_ == Ending::reset_at_accept) {
            support::close_with_reset(connection);
            continue;
        }
        // A client that stops talking must not hold the server thread forever.
        support::set_receive_timeout(connection, 2s);
        answer(connection);
    }
}

void ScriptedTlsServer::answer(int connection) {
    const std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate(context.get(), identity_.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), identity_.key.get()) != 1) {
        support::close_connection(connection);
        return;
    }
    const std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    SSL_set_fd(ssl.get(), connection);
    if (SSL_accept(ssl.get()) == 1 && read_request_head(ssl.get())) {
        SSL_write(ssl.get(), reply_.data(), static_cast<int>(reply_.size()));
        // Gives the client time to take the bytes in before the connection goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ending_ == Ending::reset) {
        support::close_with_reset(connection);
    } else if (ending_ == Ending::announced_close) {
        SSL_shutdown(ssl.get());
        support::close_connection(connection);
    } else {
        support::close_connection(connection);  // no SSL_shutdown: the peer never sees close_notify
    }
}

}  // namespace kobelin::support
