// kobelin_sample_site: a small stand-in for the auction site on loopback, so that a build of
// the program pointed at it shows a whole run without any network (scripts/run starts it).
//
//   kobelin_sample_site --state DIR --port PORT
//
// Serves three result pages (100, 100 and 37 listings) for any keyword over HTTPS on
// 127.0.0.1:PORT, with a certificate from a CA kept in DIR (DIR/ca.pem, made on first use).
// Once listening it prints "ready https://127.0.0.1:PORT" (flushed), then runs until SIGTERM
// or SIGINT and exits 0. Bad arguments exit 2, any other failure exits 1.
#include "tools/sample_pages.h"
#include "tools/sample_state.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

namespace {

namespace fs = std::filesystem;

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) { stop_requested = 1; }

struct Options {
    fs::path state;
    int port = 0;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    if (argc != 5) return std::nullopt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--state") {
            options.state = value;
        } else if (name == "--port") {
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), options.port);
            if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (options.state.empty() || options.port < 1 || options.port > 65535) return std::nullopt;
    return options;
}

int run(const Options& options) {
    std::signal(SIGTERM, request_stop);
    std::signal(SIGINT, request_stop);
    const kobelin::site::Identity ca = kobelin::sample::sample_ca(options.state);
    const kobelin::site::Identity identity =
        kobelin::site::make_server_identity(ca, kobelin::site::loopback_request());
    kobelin::site::HttpsServer server(identity, options.port);
    kobelin::sample::serve(server);
    std::cout << "ready " << server.origin() << std::endl;
    // The handler only sets a flag; polling it keeps the stop portable and the server's
    // threads free of signal handling.
    while (stop_requested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: kobelin_sample_site --state DIR --port PORT\n";
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::cerr << "kobelin_sample_site: " << error.what() << '\n';
        return 1;
    }
}
