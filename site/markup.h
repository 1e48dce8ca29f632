#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace kobelin::site {

// A small deterministic generator (splitmix64): the standard distributions differ between
// library versions, and generated pages must stay byte-identical for a given seed.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [low, high].
    int between(int low, int high);
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename Pool>
    const auto& pick(const Pool& pool) {
        return pool[static_cast<std::size_t>(between(0, static_cast<int>(std::size(pool)) - 1))];
    }

  private:
    std::uint64_t state_;
};

using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Text with the characters that markup reserves written as character references.
std::string escaped(std::string_view text);

// Appends a start tag; attribute values are escaped here, so callers pass plain text.
void open(std::string& out, std::string_view tag, Attributes attributes = {});
void close(std::string& out, std::string_view tag);
// Appends an element holding escaped text.
void element(std::string& out, std::string_view tag, Attributes attributes, std::string_view text);

// "1,980": digits grouped by three, as the site shows prices.
std::string grouped(int value);

// The ASCII digits of the text as full-width ones (U+FF10 to U+FF19).
std::string full_width(std::string_view text);

}  // namespace kobelin::site
