#pragma once

#include "site/markup.h"
#include "site/result_page.h"

#include <string>
#include <string_view>
#include <vector>

namespace kobelin::site {

// What a real result page carries around the parts the reader looks at: a large head of
// metadata, styles and scripts, a site header, a filter side bar, a footer, and on every listing
// badges, icons, a hidden description, a button and a data script. Drawn from a seeded
// generator, so that the same seed always gives the same bytes.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : rng_(seed) {}

    Rng& rng() { return rng_; }

    // The document from its doctype to the opening of the result list.
    void page_start(std::string& out, int listings);
    // From the end of the result list, through the pager, to the end of the document.
    void page_end(std::string& out, const std::vector<PagerLink>& pager);

    void badges(std::string& out);
    void tax_and_postage(std::string& out);
    void icons(std::string& out);
    void description(std::string& out);
    void actions(std::string& out, std::string_view id);
    void data(std::string& out, std::string_view id, std::string_view image);

  private:
    Rng rng_;
};

}  // namespace kobelin::site
