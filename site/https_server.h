#pragma once

#include "site/certificates.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kobelin::site {

inline constexpr std::string_view html_utf8 = "text/html; charset=UTF-8";

struct RecordedRequest {
    std::string target;  // path and query exactly as the request line held them
    std::chrono::steady_clock::time_point time;
    int remote_port = -1;  // the same port for two requests: one reused connection
    std::string user_agent;
};

// An HTTPS server on 127.0.0.1 that runs on its own thread from construction to destruction.
// Routes are exact paths (the query is ignored); a path without a route gets 404 unless a
// fallback is set. Every request that arrives is recorded, routed or not.
class HttpsServer {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Port 0 picks a free one.
    explicit HttpsServer(const Identity& identity, int port = 0);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int port() const { return port_; }
    std::string origin() const;                    // "https://127.0.0.1:PORT"
    std::string url(std::string_view path) const;  // origin + path

    void add_page(const std::string& path, std::string body,
                  std::string content_type = std::string(html_utf8));
    void add_handler(const std::string& path, Handler handler);
    void set_fallback(Handler handler);
    void add_redirect(const std::string& path, std::string location, int status = 302);
    // Answers that path with a Content-Type, no body and no end, until the stalls are released.
    void add_stall(const std::string& path);
    // Sends the headers and `first_part` of a longer body, then nothing until released. The
    // client's speed meter averages over a few seconds, so a small first part is noticed soonest.
    void add_stalled_body(const std::string& path, std::string first_part);
    // Lets every stalled handler return; the destructor does this before stopping.
    void release_stalls();
    // Blocks a handler of one's own until the stalls are released.
    void wait_for_release();

    std::vector<RecordedRequest> requests() const;

  private:
    struct Routes;
    bool dispatch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<Routes> routes_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace kobelin::site
