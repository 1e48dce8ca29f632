#pragma once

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
// listing and the pager links after them.
std::string result_page_html(const std::vector<Listing>& listings,
                             const std::vector<PagerLink>& pager = {},
                             std::string_view charset = "UTF-8");

}  // namespace kobelin::site
