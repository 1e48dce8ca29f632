#include "site/result_page.h"

namespace kobelin::site {
namespace {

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
        if (link.href) html += " href=\"" + escaped(*link.href) + "\"";
        html += ">" + escaped(link.text) + "</a></li>\n";
    }
    html += "</ul></div>\n</body></html>\n";
    return html;
}

}  // namespace kobelin::site
