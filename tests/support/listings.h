#pragma once

#include "site/result_page.h"

#include <string>
#include <vector>

namespace kobelin::support {

// Listings titled "<prefix>-1" ... "<prefix>-<count>"; listing i has current price 100 + i,
// buy-it-now price 2,000 and link and image URLs named after its title.
std::vector<site::Listing> numbered_listings(const std::string& prefix, int count);

// The CSV row (without its CRLF) that numbered listing "<prefix>-<i>" gives.
std::string numbered_row(const std::string& prefix, int i);

// A pager as the site shows it: page numbers, then "次へ" linking to `next`.
std::vector<site::PagerLink> pager_to(const std::string& next);

}  // namespace kobelin::support
