// kobelin_bench [--iterations N] [--decode] FILE...
// Times reading each result page (parse, Pagecrawling, the CSV rows in memory) against the HTML
// parser alone on the same bytes, interleaved so both share the machine's noise. The files are
// UTF-8 text, as the fetch step hands it on; --decode adds that step's decoding of the raw body
// (declared UTF-8) to the timed read.

#include "extraction/csv.h"
#include "extraction/page_document.h"
#include "extraction/page_reader.h"

#include <libxml/HTMLparser.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int iterations = 21;
    bool decode = false;
    std::vector<std::string> files;
};

Options parse_arguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--decode") {
            options.decode = true;
            continue;
        }
        if (argument != "--iterations") {
            options.files.emplace_back(argument);
            continue;
        }
        const std::string_view value = i + 1 < argc ? argv[++i] : "";
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), options.iterations);
        if (error != std::errc{} || end != value.data() + value.size() || options.iterations < 1) {
            throw std::invalid_argument("--iterations needs a positive number");
        }
    }
    if (options.files.empty()) throw std::invalid_argument("no page files given");
    return options;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (!file) throw std::runtime_error("cannot read " + path);
    return std::move(bytes).str();
}

// Kept out of line so that an instruction profiler can attribute each measured step by name.
[[gnu::noinline]] std::size_t run_pipeline(std::string_view bytes, bool decode) {
    const kobelin::PageDocument page =
        decode ? kobelin::parse_page(bytes, "UTF-8") : kobelin::parse_html(bytes);
    const kobelin::ItemList rows = kobelin::Pagecrawling(page);
    std::string csv;
    kobelin::append_header(csv);
    kobelin::append_rows(csv, rows);
    return rows.size();
}

[[gnu::noinline]] void run_parse_only(std::string_view bytes) {
    if (bytes.size() > INT_MAX) throw std::runtime_error("page too large for the parser");
    xmlDoc* doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                 kobelin::html_parse_options);
    if (doc == nullptr) throw std::runtime_error("the parser gave no document");
    xmlFreeDoc(doc);
}

template <typename Step>
std::int64_t microseconds(Step&& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

std::int64_t median(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void measure(const std::string& path, int iterations, bool decode) {
    const std::string bytes = read_file(path);
    // One untimed round of each warms caches and the decoder's converter tables.
    const std::size_t rows = run_pipeline(bytes, decode);
    run_parse_only(bytes);

    std::vector<std::int64_t> pipeline;
    std::vector<std::int64_t> parse_only;
    for (int i = 0; i < iterations; ++i) {
        // Alternating which goes first keeps drift from favouring one of them.
        const auto time_pipeline = [&] {
            pipeline.push_back(microseconds([&] { run_pipeline(bytes, decode); }));
        };
        const auto time_parse = [&] {
            parse_only.push_back(microseconds([&] { run_parse_only(bytes); }));
        };
        if (i % 2 == 0) {
            time_pipeline();
            time_parse();
        } else {
            time_parse();
            time_pipeline();
        }
    }
    std::cout << path << " rows=" << rows << " median_us=" << median(pipeline)
              << " min_us=" << *std::min_element(pipeline.begin(), pipeline.end())
              << " parse_only_median_us=" << median(parse_only) << std::endl;
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_arguments(argc, argv);
        xmlInitParser();
        for (const std::string& file : options.files)
            measure(file, options.iterations, options.decode);
        std::cout << "peak_rss_kb=" << peak_rss_kb() << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kobelin_bench: " << error.what()
                  << "\nusage: kobelin_bench [--iterations N] [--decode] FILE...\n";
        return 1;
    }
}
