// kobelin_e2e_files: what the end-to-end scripts serve and compare, made by the site library's
// page markup and the writer's own header rather than copied into the scripts.
//
//   kobelin_e2e_files ORIGIN DIR
//
// Writes DIR/header.csv, the start of every result file, and a folder of pages per scenario of
// the window's end-to-end test, for the stand-in site at ORIGIN to serve with --pages:
//   DIR/done    page1.html (listings 1 and 2, next: page2.html), page2.html (listing 3)
//   DIR/failed  page1.html (listing 4, whose seller block is missing: the run fails)
//   DIR/slow    as done, and page2.html links to page3.html (listing 3 again)
// Listing i is titled "ウィジェット i" and costs i00 yen, 2,000 to buy now. Exits 0, or 1 with a
// message on stderr, 2 on bad arguments.
#include "extraction/csv.h"
#include "site/certificates.h"
#include "site/result_page.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kobelin::site::Listing;
using kobelin::site::PagerLink;

Listing widget(int i) {
    const std::string n = std::to_string(i);
    Listing listing;
    listing.title = "ウィジェット " + n;
    listing.link = "https://auction.example/item/" + n;
    listing.price_texts = {"現在\n" + n + "00円", "即決\n2,000円"};
    listing.bids = n;
    listing.image = "https://img.example/" + n + ".jpg";
    listing.seller = "seller" + n;
    listing.rating = "99." + n;
    return listing;
}

void write_page(const fs::path& folder, int page, const std::vector<Listing>& listings,
                const std::string& next = {}) {
    fs::create_directories(folder);
    std::vector<PagerLink> pager;
    if (!next.empty()) pager.push_back({"次へ", next});
    kobelin::site::write_text_file(folder / ("page" + std::to_string(page) + ".html"),
                                   kobelin::site::result_page_html(listings, pager));
}

void write_files(const std::string& origin, const fs::path& dir) {
    fs::create_directories(dir);
    kobelin::site::write_text_file(dir / "header.csv", std::string(kobelin::file_header));
    write_page(dir / "done", 1, {widget(1), widget(2)}, origin + "/page2.html");
    write_page(dir / "done", 2, {widget(3)});
    Listing sellerless = widget(4);
    sellerless.has_seller_block = false;
    write_page(dir / "failed", 1, {sellerless});
    write_page(dir / "slow", 1, {widget(1), widget(2)}, origin + "/page2.html");
    write_page(dir / "slow", 2, {widget(3)}, origin + "/page3.html");
    write_page(dir / "slow", 3, {widget(3)});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kobelin_e2e_files ORIGIN DIR\n";
        return 2;
    }
    try {
        write_files(argv[1], argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kobelin_e2e_files: " << error.what() << '\n';
        return 1;
    }
}
