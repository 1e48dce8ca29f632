#include "bench/page_generator.h"

#include "bench/markup.h"

namespace kobelin::bench {

std::string result_page(const PageSpec& spec) {
    Rng rng(spec.seed);
    std::string out;
    out.reserve(static_cast<std::size_t>(spec.listings) * 10'000 + 200'000);
    append_page_start(out, rng, spec.listings);
    for (int index = 1; index <= spec.listings; ++index) append_listing(out, rng, index);
    append_page_end(out, rng, spec.next);
    return out;
}

}  // namespace kobelin::bench
