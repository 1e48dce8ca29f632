#include "bench/page_generator.h"

#include "bench/markup.h"

namespace kobelin::bench {

std::string result_page(const PageSpec& shape) {
    Rng rng(shape.seed);
    std::string out;
    out.reserve(static_cast<std::size_t>(shape.listings) * 10'000 + 200'000);
    append_page_start(out, rng, shape.listings);
    for (int index = 1; index <= shape.listings; ++index) append_listing(out, rng, index);
    append_page_end(out, rng, shape.next);
    return out;
}

}  // namespace kobelin::bench
