// kobelin_pagegen --listings N [--next URL] [--seed S] --out FILE
// Writes one generated result page, for the benchmark and for trying the reader by hand.

#include "bench/page_generator.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Accepts the text only if the whole of it is a number. Empty text, a leading plus or space, and
// overflow make from_chars fail, while "12x" stops before the end. A minus sign parses for int and
// is caught by the comparison; for an unsigned type from_chars itself refuses it.
template <typename Number>
Number number_argument(std::string_view option, std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) {
        throw std::invalid_argument(std::string(option) + " needs a non-negative number, got '" +
                                    std::string(text) + "'");
    }
    return value;
}

struct Options {
    kobelin::bench::PageSpec shape;
    std::string out;
};

Options parse_options(int argc, char** argv) {
    Options options;
    // Needed because PageSpec already defaults to 100 listings, so the value cannot show whether
    // the option was given.
    bool has_listings = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) throw std::invalid_argument(std::string(option) + " needs a value");
        // Takes the next argument whatever it looks like, even one starting with dashes. A
        // repeated option overwrites the earlier value.
        const std::string_view value = argv[++i];
        if (option == "--listings") {
            options.shape.listings = number_argument<int>(option, value);
            has_listings = true;
        } else if (option == "--next") {
            options.shape.next = std::string(value);
        } else if (option == "--seed") {
            options.shape.seed = number_argument<std::uint64_t>(option, value);
        } else if (option == "--out") {
            options.out = value;
        } else {
            throw std::invalid_argument("unknown option " + std::string(option));
        }
    }
    if (!has_listings || options.out.empty()) {
        throw std::invalid_argument("--listings and --out are required");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_options(argc, argv);
        // The page is complete before the file is opened, so bad arguments or a failed generation
        // leave an existing file untouched.
        const std::string page = kobelin::bench::result_page(options.shape);
        std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
        file.write(page.data(), static_cast<std::streamsize>(page.size()));
        // Closing flushes the buffer, so the check after it also catches an error that appears
        // only then, such as a full disk, as well as a failed open or write.
        file.close();
        if (!file) throw std::runtime_error("cannot write " + options.out);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kobelin_pagegen: " << error.what()
                  << "\nusage: kobelin_pagegen --listings N [--next URL] [--seed S] --out FILE\n";
        return 2;
    }
}
