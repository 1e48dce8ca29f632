#include "tests/support/result_page.h"

#include <iconv.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace kobelin::support {
namespace {

// Works in a single pass, so the ampersands it adds are not escaped again: a<b&c becomes
// a&lt;b&amp;c. Going byte by byte is fine for UTF-8, where the bytes of a multi-byte character
// never equal an ASCII one.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string listing_html(const Listing& listing) {
    std::string html = "<li class=\"Product\">\n";
    html += "<div class=\"Product__image\"><a href=\"" + escaped(listing.link) +
            "\"><img class=\"Product__imageData\" src=\"" + escaped(listing.image) +
            "\" alt=\"\"></a></div>\n";
    html += "<div class=\"Product__detail\">\n<h3 class=\"Product__title\">";
    html += "<a class=\"Product__titleLink\" href=\"" + escaped(listing.link) + "\" title=\"" +
            escaped(listing.title) + "\">" + escaped(listing.title) + "</a></h3>\n";
    html += "<div class=\"Product__priceInfo\">\n";
    // One span per text in the order given; a line break inside a price stays in the markup as it
    // is.
    for (const std::string& price : listing.price_texts) {
        html += "<span class=\"Product__price\">" + escaped(price) + "</span>\n";
    }
    html += "</div>\n<div class=\"Product__otherInfo\">\n";
    html += "<a class=\"Product__bid\" href=\"" + escaped(listing.link) + "#bid\">" +
            escaped(listing.bids) + "</a>\n";
    html += "<span class=\"Product__time\">" + escaped(listing.time_left) + "</span>\n</div>\n";
    html += "<ul class=\"Product__categoryItems\">\n";
    for (const std::string& category : listing.categories) {
        html += "<li class=\"Product__categoryItem\"><a href=\"#\">" + escaped(category) +
                "</a></li>\n";
    }
    html += "</ul>\n";
    // Without the block the rating is left out too, even if it is set, because it is nested
    // inside.
    if (listing.has_seller_block) {
        html +=
            "<div class=\"Product__seller\"><a class=\"Product__sellerLink\" href=\"#\" "
            "title=\"" +
            escaped(listing.seller) + "\">" + escaped(listing.seller) + "</a>";
        if (listing.rating) {
            html += "<span class=\"Product__ratingValue\">" + escaped(*listing.rating) + "</span>";
        }
        html += "</div>\n";
    }
    html += "</div>\n</li>\n";
    return html;
}

// iconv_t is a handle, while unique_ptr holds a pointer, so the handle sits in a heap cell: this
// closes the handle first and then frees the cell.
struct IconvClose {
    void operator()(iconv_t* converter) const {
        iconv_close(*converter);
        delete converter;
    }
};

}  // namespace

std::string result_page_html(const std::vector<Listing>& listings,
                             const std::vector<PagerLink>& pager, std::string_view charset) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"" +
                       std::string(charset) + "\"><title>検索結果</title></head>\n<body>\n";
    html += "<ul class=\"Products__items\">\n";
    for (const Listing& listing : listings) html += listing_html(listing);
    html += "</ul>\n<div class=\"Pager\"><ul class=\"Pager__lists\">\n";
    for (const PagerLink& link : pager) {
        html += "<li class=\"Pager__list\"><a class=\"Pager__link\"";
        // An entry without a target keeps its anchor element but gets no href attribute, unlike
        // one with an empty target.
        if (link.href) html += " href=\"" + escaped(*link.href) + "\"";
        html += ">" + escaped(link.text) + "</a></li>\n";
    }
    html += "</ul></div>\n</body></html>\n";
    return html;
}

std::vector<Listing> numbered_listings(const std::string& prefix, int count) {
    std::vector<Listing> listings;
    // Numbering starts at 1, so a count of 0 gives an empty list; listing 3 is titled "<prefix>-3"
    // and shows 103円.
    for (int i = 1; i <= count; ++i) {
        Listing listing;
        listing.title = prefix + "-" + std::to_string(i);
        listing.link = "https://auction.example/item/" + listing.title;
        listing.image = "https://auction.example/img/" + listing.title + ".jpg";
        listing.price_texts = {"現在\n" + std::to_string(100 + i) + "円", "即決\n2,000円"};
        listing.bids = "3";
        listings.push_back(std::move(listing));
    }
    return listings;
}

std::string numbered_row(const std::string& prefix, int i) {
    const std::string title = prefix + "-" + std::to_string(i);
    // Must follow numbered_listings field by field. Time left, seller, rating and category are not
    // set there, so the constants here have to match a fresh Listing.
    return title + "," + std::to_string(100 + i) + ",2000,3,1日,https://auction.example/item/" +
           title + ",seller,99.5,本,,,https://auction.example/img/" + title + ".jpg";
}

std::vector<PagerLink> pager_to(const std::string& next) {
    // Both the page number and "次へ" lead to the same page, while "1" has the placeholder "#".
    return {{"1", "#"}, {"2", next}, {"次へ", next}};
}

std::string encode_as(std::string_view utf8, const char* charset) {
    std::unique_ptr<iconv_t, IconvClose> converter(new iconv_t(iconv_open(charset, "UTF-8")));
    // iconv_open reports failure as -1 cast to the handle type, not as null.
    if (*converter == reinterpret_cast<iconv_t>(-1)) {
        converter.release();
        throw std::runtime_error(std::string("iconv cannot encode ") + charset);
    }
    // iconv takes a pointer to non-const input and moves it along, so it works on a copy.
    std::string in(utf8);
    // Four output bytes per input byte plus some slack for short text; running out of room would
    // raise the same exception as an unrepresentable character.
    std::string out(in.size() * 4 + 16, '\0');
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    if (iconv(*converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
        throw std::runtime_error(std::string("text not representable in ") + charset);
    }
    // out_left counts the unused bytes: "現在" is 6 bytes, so the buffer has 40, and Shift_JIS uses
    // 4, leaving 36 to cut off.
    out.resize(out.size() - out_left);
    return out;
}

std::string gzip(std::string_view bytes) {
    z_stream stream{};
    // 15 is zlib's largest window, and adding 16 asks for a gzip header and trailer in place of
    // the zlib ones.
    constexpr int gzip_window = 15 + 16;
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip_window, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Asked after deflateInit2, so the bound counts the gzip wrapper; with that much room a single
    // Z_FINISH call can complete the stream.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    // zlib may declare its input pointer non-const, but deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Comes before the check so that the stream's memory is freed on failure too; total_out stays
    // readable afterwards.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

}  // namespace kobelin::support
