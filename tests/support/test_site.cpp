// kobelin_test_site: a stand-in for the auction site on loopback, for end-to-end runs of the
// program (the window shell's test, sample sites).
//
//   kobelin_test_site --port PORT --ca-out FILE --pages DIR [--hold NAME]
//
// Makes a throwaway CA and a server certificate for 127.0.0.1 and localhost, writes the CA
// certificate as PEM to FILE (use it as the program's CA bundle) and serves HTTPS on
// 127.0.0.1:PORT (1-65535):
//   GET /search/search?<any query>  ->  DIR/page1.html
//   GET /NAME                       ->  DIR/NAME, a regular file directly inside DIR
//   anything else                   ->  404
// A request for the NAME given to --hold prints "held /NAME" on stdout as it comes, then waits
// for SIGUSR1 (or the end) before it is answered as above.
// Files are read on every request and sent as "text/html; charset=UTF-8". Once listening it
// prints the line "ready" on stdout (flushed), then runs until SIGTERM or SIGINT and exits 0.
// Bad arguments exit 2, any other failure exits 1, each with a message on stderr.
#include "site/certificates.h"
#include "site/https_server.h"

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>

namespace {

namespace fs = std::filesystem;
using kobelin::site::HttpsServer;

struct Options {
    int port = 0;
    fs::path ca_out;
    fs::path pages;
    std::string held;  // a request path, or empty
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--port") {
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), options.port);
            if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
        } else if (name == "--ca-out") {
            options.ca_out = value;
        } else if (name == "--pages") {
            options.pages = value;
        } else if (name == "--hold") {
            options.held = "/" + std::string(value);
        } else {
            return std::nullopt;
        }
    }
    if ((argc != 7 && argc != 9) || options.port < 1 || options.port > 65535 ||
        options.ca_out.empty() || !fs::is_directory(options.pages)) {
        return std::nullopt;
    }
    return options;
}

// A file directly inside the pages folder, never one outside it.
std::optional<fs::path> page_file(const fs::path& pages, const std::string& request_path) {
    if (request_path == "/search/search") return pages / "page1.html";
    const std::string name = request_path.substr(1);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        return std::nullopt;
    }
    return pages / name;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void serve_page(const fs::path& pages, const httplib::Request& request,
                httplib::Response& response) {
    const std::optional<fs::path> file = page_file(pages, request.path);
    const std::optional<std::string> body =
        request.method == "GET" && file ? read_file(*file) : std::nullopt;
    if (body) {
        response.set_content(*body, std::string(kobelin::site::html_utf8).c_str());
    } else {
        response.status = 404;
        response.set_content("not found\n", "text/plain; charset=UTF-8");
    }
}

// Holding a request until told, rather than answering it late, lets a test act while a run
// is surely in the middle of a fetch, however slow the machine.
void hold_requests(HttpsServer& server, const std::string& path, const fs::path& pages) {
    server.add_handler(
        path, [&server, path, pages](const httplib::Request& request, httplib::Response& response) {
            {
                static std::mutex output;
                const std::lock_guard lock(output);
                std::cout << "held " << path << std::endl;
            }
            server.wait_for_release();
            serve_page(pages, request, response);
        });
}

int run(const Options& options) {
    // Blocked before the server's threads start, so that only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const kobelin::site::Identity ca = kobelin::site::make_ca("Kobelin test site CA");
    const kobelin::site::Identity identity =
        kobelin::site::make_server_identity(ca, kobelin::site::loopback_request());
    kobelin::site::write_text_file(options.ca_out,
                                   kobelin::site::certificate_pem(ca.certificate.get()));
    HttpsServer server(identity, options.port);
    server.set_fallback([&options](const httplib::Request& request, httplib::Response& response) {
        serve_page(options.pages, request, response);
    });
    if (!options.held.empty()) hold_requests(server, options.held, options.pages);
    std::cout << "ready" << std::endl;

    for (int received = SIGUSR1; received == SIGUSR1;) {
        sigwait(&signals, &received);
        if (received == SIGUSR1) server.release_stalls();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::cerr
            << "usage: kobelin_test_site --port PORT --ca-out FILE --pages DIR [--hold NAME]\n";
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::cerr << "kobelin_test_site: " << error.what() << '\n';
        return 1;
    }
}
