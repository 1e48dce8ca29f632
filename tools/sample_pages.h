#pragma once

#include "site/https_server.h"
#include "site/result_page.h"

#include <array>
#include <string>
#include <vector>

namespace kobelin::sample {

// Listings on each of the sample site's result pages: two full pages and a short last one.
inline constexpr std::array<int, 3> listings_per_page = {100, 100, 37};

// The listings of page `page` (1-based), numbered across the pages. Their titles are Japanese
// and their prices take turns through every form the site shows: current only, buy-it-now
// only, both, a buy-it-now of "即決 -", full-width digits, and none at all.
std::vector<site::Listing> page_listings(int page, const std::string& origin);

// The address of page `page` of the results for `keyword`, as the pager links to it: the
// search URL with the offset of the page's first listing (page 1 has none).
std::string page_url(int page, const std::string& origin, const std::string& keyword);

// Page `page` of the results for `keyword`; every page but the last links "次へ" to the next.
std::string page_html(int page, const std::string& origin, const std::string& keyword);

// Answers the search path with the sample pages of the site at `origin`, whatever the keyword,
// and anything else with 404.
site::HttpsServer::Handler pages_handler(const std::string& origin);

// Serves the sample pages on every path the server has no route for.
void serve(site::HttpsServer& server);

}  // namespace kobelin::sample
