/*
 * Builds numbered test listings and the CSV rows expected from them, so a test can compare an
 * extraction with known values. The two are written separately and must be changed together.
 */
#include "tests/support/listings.h"

namespace kobelin::support {

std::vector<site::Listing> numbered_listings(const std::string& prefix, int count) {
    std::vector<site::Listing> listings;
    for (int i = 1; i <= count; ++i) {
        site::Listing listing;
        listing.title = prefix + "-" + std::to_string(i);
        listing.link = "https://auction.example/item/" + listing.title;
        listing.image = "https://auction.example/img/" + listing.title + ".jpg";
        // Listing 2 shows "102円" and "2,000円", which numbered_row writes as plain 102 and 2000.
        listing.price_texts = {"現在\n" + std::to_string(100 + i) + "円", "即決\n2,000円"};
        listing.bids = "3";
        listings.push_back(std::move(listing));
    }
    return listings;
}

std::string numbered_row(const std::string& prefix, int i) {
    const std::string title = prefix + "-" + std::to_string(i);
    // Time left, seller, rating and category are not set by numbered_listings, so these constants
    // must agree with what a fresh Listing holds.
    return title + "," + std::to_string(100 + i) + ",2000,3,1日,https://auction.example/item/" +
           title + ",seller,99.5,本,,,https://auction.example/img/" + title + ".jpg";
}

std::vector<site::PagerLink> pager_to(const std::string& next) {
    // The "2" and "次へ" entries share one target; "1" leads nowhere.
    return {{"1", "#"}, {"2", next}, {"次へ", next}};
}

}  // namespace kobelin::support
