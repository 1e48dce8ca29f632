#include "site/https_server.h"

#include "site/gzip.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kobelin::site {
namespace {

// httplib gives each connection a worker for as long as it stays open, its keep-alive waits
// between requests included, and by default has as many workers as cores less one, 8 at least.
// Runs that keep their connections between pages then took every worker, and the handshakes of
// the runs after them waited in the queue towards their connect time-out. Workers for more
// connections than the tests and benchmarks hold open at once (20 runs in the latency
// benchmark), whatever the machine's cores.
constexpr std::size_t workers = 32;

// httplib compresses a text body itself on every request, and where it is built with Brotli
// (Debian's build is) takes Brotli whenever the client offers it, as libcurl does, at Brotli's
// slowest setting: seconds of work for each large page, which kept every worker busy when many
// runs fetched at once. The site compresses with gzip at zlib's fastest setting instead, when
// the client takes gzip, and hands httplib the bytes to send as they are: httplib leaves a body
// of known length alone. A body a handler encoded itself is sent as it is too: Debian 13's
// httplib would compress it once more under the handler's Content-Encoding.
void send_as_is(const httplib::Request& request, httplib::Response& response) {
    if (response.body.empty()) return;
    const bool encoded = response.has_header("Content-Encoding");
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    if (!encoded && takes_gzip(request.get_header_value("Accept-Encoding"))) {
        *body = gzip(*body);
        response.set_header("Content-Encoding", "gzip");
    }
    response.set_header("Vary", "Accept-Encoding");
    // A content provider sets the Content-Type again, and httplib's headers allow repeats.
    const std::string content_type = response.get_header_value("Content-Type");
    response.headers.erase("Content-Type");
    response.set_content_provider(
        body->size(), content_type,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, std::min(length, body->size() - offset));
        });
}

}  // namespace

struct HttpsServer::Routes {
    mutable std::mutex mutex;
    std::map<std::string, Handler> by_path;
    Handler fallback;
    std::vector<RecordedRequest> requests;
    std::condition_variable released_changed;
    bool released = false;
};

HttpsServer::HttpsServer(const Identity& identity, int port)
    : routes_(std::make_unique<Routes>()),
      server_(
          std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get())) {
    if (!server_->is_valid()) throw std::runtime_error("loopback server: TLS context not valid");
    server_->new_task_queue = [] { return new httplib::ThreadPool(workers); };
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return dispatch(request, response) ? httplib::Server::HandlerResponse::Handled
                                               : httplib::Server::HandlerResponse::Unhandled;
        });
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", port)) {
        port_ = port;
    }
    if (port_ <= 0) throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the accept loop runs would be lost, and the destructor would then hang.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() {
    release_stalls();
    server_->stop();
    thread_.join();
}

std::string HttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string HttpsServer::url(std::string_view path) const { return origin() + std::string(path); }

bool HttpsServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    Handler handler;
    {
        const std::lock_guard lock(routes_->mutex);
        routes_->requests.push_back(
            RecordedRequest{request.target, std::chrono::steady_clock::now(), request.remote_port,
                            request.get_header_value("User-Agent")});
        const auto route = routes_->by_path.find(request.path);
        handler = route != routes_->by_path.end() ? route->second : routes_->fallback;
    }
    if (!handler) return false;
    handler(request, response);
    send_as_is(request, response);
    return true;
}

void HttpsServer::add_page(const std::string& path, std::string body, std::string content_type) {
    add_handler(path, [body = std::move(body), content_type = std::move(content_type)](
                          const httplib::Request&, httplib::Response& response) {
        response.set_content(body, content_type.c_str());
    });
}

void HttpsServer::add_handler(const std::string& path, Handler handler) {
    const std::lock_guard lock(routes_->mutex);
    routes_->by_path[path] = std::move(handler);
}

void HttpsServer::set_fallback(Handler handler) {
    const std::lock_guard lock(routes_->mutex);
    routes_->fallback = std::move(handler);
}

void HttpsServer::add_redirect(const std::string& path, std::string location, int status) {
    add_handler(path, [location = std::move(location), status](const httplib::Request&,
                                                               httplib::Response& response) {
        response.set_redirect(location, status);
    });
}

void HttpsServer::add_stall(const std::string& path) {
    add_handler(path, [this](const httplib::Request&, httplib::Response& response) {
        wait_for_release();
        response.status = 503;
    });
}

void HttpsServer::add_stalled_body(const std::string& path, std::string first_part) {
    add_handler(path, [this, first_part = std::move(first_part)](const httplib::Request&,
                                                                 httplib::Response& response) {
        const std::size_t promised = first_part.size() + 4096;
        response.set_content_provider(
            promised, std::string(html_utf8).c_str(),
            [this, first_part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) return sink.write(first_part.data(), first_part.size());
                wait_for_release();
                return false;  // abandons the response: the rest never comes
            });
    });
}

void HttpsServer::wait_for_release() {
    std::unique_lock lock(routes_->mutex);
    routes_->released_changed.wait(lock, [this] { return routes_->released; });
}

void HttpsServer::release_stalls() {
    {
        const std::lock_guard lock(routes_->mutex);
        routes_->released = true;
    }
    routes_->released_changed.notify_all();
}

std::vector<RecordedRequest> HttpsServer::requests() const {
    const std::lock_guard lock(routes_->mutex);
    return routes_->requests;
}

}  // namespace kobelin::site
