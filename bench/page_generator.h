#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kobelin::bench {

// What one generated result page holds.
struct PageSpec {
    int listings = 100;
    std::optional<std::string> next;  // the pager's "次へ" target; absent on a last page
    std::uint64_t seed = 1;
};

// A whole result page in UTF-8, about 10 kB of markup per listing after a large head. The same
// options always give the same bytes.
std::string result_page(const PageSpec& shape);

}  // namespace kobelin::bench
