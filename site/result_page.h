#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobelin::site {

// The values one listing shows, as they appear on a result page.
struct Listing {
    std::string title = "item";
    std::string link = "https://auction.example/item/1";
    std::vector<std::string> price_texts = {"現在\n980円"};  // one price span each
    std::string bids = "0";
    std::string time_left = "1日";
    std::vector<std::string> categories = {"本"};
    std::string image = "https://auction.example/img/1.jpg";
    bool has_seller_block = true;
    std::string seller = "seller";
    std::optional<std::string> rating = "99.5";
};

struct PagerLink {
    std::string text;
    std::optional<std::string> href;
};

// A whole result page, UTF-8, declaring `charset` in a meta element, with one li.Product per
// listing and the pager links after them: only the markup the reader looks at.
std::string result_page_html(const std::vector<Listing>& listings,
                             const std::vector<PagerLink>& pager = {},
                             std::string_view charset = "UTF-8");

// The same listings and pager as a real site's page holds them, in UTF-8: the parts the reader
// looks at carry more classes and attributes and nest deeper, among about 10 kB of markup per
// listing it passes over, after a head of about 150 kB (see page_noise.h). The same seed always
// gives the same bytes; the rows read from the page are those of result_page_html.
std::string realistic_page_html(const std::vector<Listing>& listings,
                                const std::vector<PagerLink>& pager, std::uint64_t noise_seed);

}  // namespace kobelin::site
