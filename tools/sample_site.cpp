// kobelin_sample_site: a stand-in for the auction site on loopback, so that a build of the
// program pointed at it shows whole runs without any network. scripts/run starts it with the
// sample pages; the end-to-end tests start it with pages of their own.
//
//   kobelin_sample_site --port PORT --state DIR [--pages FOLDER] [--hold NAME] [--busy NAME]
//
// Serves HTTPS on 127.0.0.1:PORT (1-65535) with a certificate from a CA kept in DIR (DIR/ca.pem,
// made on first use; the program's CA bundle). Without --pages it serves three result pages
// (100, 100 and 37 listings) for any keyword. With --pages it serves the files in FOLDER:
//   GET /search/search?<any query>  ->  FOLDER/page1.html
//   GET /NAME                       ->  FOLDER/NAME, a regular file directly inside FOLDER
//   anything else                   ->  404
// A request for /NAME, the NAME given to --hold, prints "held /NAME" on stdout as it comes,
// then waits for SIGUSR1 (or the end) before it is answered as above. A request for /NAME, the
// NAME given to --busy, prints "busy /NAME" and is answered 503 with "Retry-After: 60".
// Once listening it prints "ready https://127.0.0.1:PORT" (flushed), then runs until SIGTERM
// or SIGINT and exits 0. Bad arguments exit 2, any other failure exits 1, each with a message
// on stderr.
#include "tools/page_folder.h"
#include "tools/sample_pages.h"
#include "tools/sample_state.h"
#include "tools/stop_signals.h"

#include <charconv>
#include <iostream>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using kobelin::site::HttpsServer;

struct Options {
    int port = 0;
    fs::path state;
    fs::path pages;    // empty: the sample pages
    std::string held;  // a request path, or empty
    std::string busy;  // a request path, or empty
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    if (argc % 2 != 1) return std::nullopt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--port") {
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), options.port);
            if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
        } else if (name == "--state") {
            options.state = value;
        } else if (name == "--pages") {
            options.pages = value;
            if (!fs::is_directory(options.pages)) return std::nullopt;
        } else if (name == "--hold") {
            options.held = "/" + std::string(value);
        } else if (name == "--busy") {
            options.busy = "/" + std::string(value);
        } else {
            return std::nullopt;
        }
    }
    if (options.port < 1 || options.port > 65535 || options.state.empty()) return std::nullopt;
    return options;
}

void say(const std::string& line) {
    static std::mutex output;
    const std::lock_guard lock(output);
    std::cout << line << std::endl;
}

// Holding a request until told, rather than answering it late, lets a test act while a run
// is surely in the middle of a fetch, however slow the machine.
HttpsServer::Handler held(HttpsServer& server, const std::string& path,
                          HttpsServer::Handler answer) {
    return [&server, path, answer](const httplib::Request& request, httplib::Response& response) {
        say("held " + path);
        server.wait_for_release();
        answer(request, response);
    };
}

// A site that asks to be asked again in a minute, every time.
HttpsServer::Handler busy(const std::string& path) {
    return [path](const httplib::Request&, httplib::Response& response) {
        say("busy " + path);
        response.status = 503;
        response.set_header("Retry-After", "60");
    };
}

int run(const Options& options) {
    const kobelin::sample::StopSignals signals;
    const kobelin::site::Identity ca = kobelin::sample::sample_ca(options.state);
    HttpsServer server(kobelin::site::make_server_identity(ca, kobelin::site::loopback_request()),
                       options.port);
    const HttpsServer::Handler pages = options.pages.empty()
                                           ? kobelin::sample::pages_handler(server.origin())
                                           : kobelin::sample::folder_handler(options.pages);
    server.set_fallback(pages);
    if (!options.held.empty()) server.add_handler(options.held, held(server, options.held, pages));
    if (!options.busy.empty()) server.add_handler(options.busy, busy(options.busy));
    std::cout << "ready " << server.origin() << std::endl;
    signals.wait([&server] { server.release_stalls(); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: kobelin_sample_site --port PORT --state DIR [--pages FOLDER] "
                     "[--hold NAME] [--busy NAME]\n";
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::cerr << "kobelin_sample_site: " << error.what() << '\n';
        return 1;
    }
}
