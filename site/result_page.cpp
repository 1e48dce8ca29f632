/*
 * Turns listings and pager links into one HTML page, either bare or set in the bulky markup of a
 * large site. Both forms take the same path for a listing, where a null Noise pointer selects the
 * bare markup and a non-null one adds attributes, nesting and filler. The two branches keep the
 * classes and texts of the listing's fields alike, so a change to one may need its match in the
 * other. The bulky form draws from a single generator, which makes the order of the append calls
 * part of its output.
 */
#include "site/result_page.h"

#include "site/markup.h"
#include "site/page_noise.h"

#include <array>

namespace kobelin::site {
namespace {

// The last part of a listing's link, the id a real page repeats in its attributes.
std::string_view id_of(std::string_view link) { return link.substr(link.find_last_of('/') + 1); }

// Character references, as a real page writes some of its symbols.
std::string with_references(std::string text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> symbols = {
        {{"★", "&#x2605;"}, {"【", "&#12304;"}, {"】", "&#12305;"}}};
    for (const auto& [symbol, reference] : symbols) {
        // at counts bytes. After a replacement the search resumes behind the reference, which is
        // longer than the 3-byte symbol it took the place of.
        for (std::size_t at = text.find(symbol); at != std::string::npos;
             at = text.find(symbol, at + reference.size())) {
            text.replace(at, symbol.size(), reference);
        }
    }
    return text;
}

// The bare branch joins strings and calls escaped() itself; the other passes plain values to
// open(), which escapes them, so escaping beforehand would double it.
void append_image(std::string& out, const Listing& listing, Noise* noise) {
    if (!noise) {
        out += "<div class=\"Product__image\"><a href=\"" + escaped(listing.link) +
               "\"><img class=\"Product__imageData\" src=\"" + escaped(listing.image) +
               "\" alt=\"\"></a></div>\n";
        return;
    }
    open(out, "div", {{"class", "Product__image u-relative"}, {"data-index", "0"}});
    open(out, "a",
         {{"class", "Product__imageLink js-rapid-link"},
          {"href", listing.link},
          {"data-ylk", "rsec:itm;slk:img;pos:1;atype:ex"},
          {"tabindex", "-1"},
          {"aria-hidden", "true"}});
    open(out, "img",
         {{"class", "Product__imageData is-lazy"},
          {"src", listing.image},
          {"alt", listing.title},
          {"width", "300"},
          {"height", "300"},
          {"loading", "lazy"},
          {"decoding", "async"},
          {"data-original", listing.image}});
    close(out, "a");
    // The link is closed by now, so the badge list lies in the image block but outside the anchor.
    // img is a void element and gets no end tag.
    noise->badges(out);
    out += "</div>\n";
}

void append_title(std::string& out, const Listing& listing, Noise* noise) {
    if (!noise) {
        out += "<h3 class=\"Product__title\"><a class=\"Product__titleLink\" href=\"" +
               escaped(listing.link) + "\" title=\"" + escaped(listing.title) + "\">" +
               escaped(listing.title) + "</a></h3>\n";
        return;
    }
    // The id is what follows the last slash: a link ending in /item/1 gives 1, one without a slash
    // is taken whole, and one ending in a slash gives an empty id. It goes into the attributes
    // unescaped.
    const std::string id(id_of(listing.link));
    // Escaping has to come first: in the other order the & that starts each reference would itself
    // be escaped, and the reference would show as text.
    const std::string title = with_references(escaped(listing.title));
    out += "<h3 class=\"Product__title\" id=\"title-" + id + "\">";
    out += "<a class=\"Product__titleLink js-rapid-link js-browseHistory-add u-textEllipsis\"";
    out += " href=\"" + escaped(listing.link) + "\" title=\"" + title + "\"";
    out += " data-auction-id=\"" + id + "\" data-ylk=\"rsec:itm;slk:tc;pos:1\"";
    // Points at the id that append_prices() puts on the price block, just as append_listing()
    // points at the title's id; the prefixes must stay in step. Two listings with the same last
    // link part would share both ids.
    out += " aria-describedby=\"price-" + id + "\">";
    out += title + "</a></h3>\n";
}

// A real page puts a price's label and value in spans of their own; the text stays the same.
void append_price(std::string& out, std::string_view text, Noise* noise) {
    if (!noise) {
        out += "<span class=\"Product__price\">" + escaped(text) + "</span>\n";
        return;
    }
    const std::string_view kind = text.starts_with("現在") ? "current" : "buynow";
    out += "<span class=\"Product__price Product__price--";
    out += kind;
    out += "\">";
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) {
        out += escaped(text);
    } else {
        // The text is cut at its first line break, and a break is written between the two spans:
        // 現在, break, 980円 becomes the label 現在 and the value 980円, with the same text overall.
        out += "<span class=\"Product__label\">" + escaped(text.substr(0, line_end)) +
               "</span>\n<span class=\"Product__priceValue u-textRed\">" +
               escaped(text.substr(line_end + 1)) + "</span>";
    }
    out += "</span>\n";
}

void append_prices(std::string& out, const Listing& listing, Noise* noise) {
    if (noise) {
        out += "<div class=\"Product__priceInfo u-flex u-flexWrap\" id=\"price-" +
               std::string(id_of(listing.link)) + "\" data-currency=\"JPY\">\n";
    } else {
        out += "<div class=\"Product__priceInfo\">\n";
    }
    for (const std::string& price : listing.price_texts) append_price(out, price, noise);
    if (noise) noise->tax_and_postage(out);
    out += "</div>\n";
}

void append_other_info(std::string& out, const Listing& listing, Noise* noise) {
    if (!noise) {
        out += "<div class=\"Product__otherInfo\">\n<a class=\"Product__bid\" href=\"" +
               escaped(listing.link) + "#bid\">" + escaped(listing.bids) +
               "</a>\n<span class=\"Product__time\">" + escaped(listing.time_left) +
               "</span>\n</div>\n";
        return;
    }
    out += "<div class=\"Product__otherInfo u-flex\">\n";
    // The label stands in a dt of its own, so the text of the Product__bid element is the bids
    // value alone, as in the bare form.
    out += "<dl class=\"Product__bidWrap\"><dt class=\"Product__label\">入札</dt><dd>";
    out += "<a class=\"Product__bid js-bid-count\" href=\"" + escaped(listing.link) +
           "#bidHistory\" aria-label=\"入札履歴\">" + escaped(listing.bids) + "</a></dd></dl>\n";
    out += "<dl class=\"Product__timeWrap\"><dt class=\"Product__label\">残り</dt><dd>";
    // data-end is drawn at random and has no tie to time_left. The largest sum, 1709999999, still
    // fits a 32-bit int.
    out += "<span class=\"Product__time u-textBold\" data-end=\"" +
           std::to_string(1700000000 + noise->rng().between(0, 9999999)) + "\">" +
           escaped(listing.time_left) + "</span></dd></dl>\n</div>\n";
}

void append_categories(std::string& out, const Listing& listing, Noise* noise) {
    out += noise ? "<ul class=\"Product__categoryItems u-flex\" aria-label=\"カテゴリ\">\n"
                 : "<ul class=\"Product__categoryItems\">\n";
    for (std::size_t i = 0; i < listing.categories.size(); ++i) {
        if (noise) {
            out += "<li class=\"Product__categoryItem\" data-level=\"" + std::to_string(i) +
                   "\"><a class=\"Product__categoryLink\" "
                   "href=\"https://auction.example/category/list/" +
                   std::to_string(noise->rng().between(2000000, 2099999)) + "/?o1=a&amp;s1=end\">";
        } else {
            out += "<li class=\"Product__categoryItem\"><a href=\"#\">";
        }
        out += escaped(listing.categories[i]) + "</a></li>\n";
    }
    out += "</ul>\n";
}

void append_seller(std::string& out, const Listing& listing, Noise* noise) {
    // Without a seller block the rating is dropped too, even if it is set.
    if (!listing.has_seller_block) return;
    const std::string seller = escaped(listing.seller);
    if (noise) {
        out +=
            "<div class=\"Product__seller u-flex\" data-seller=\"" + seller +
            "\">\n<span class=\"Product__sellerLabel\">出品者</span><a class=\"Product__sellerLink "
            "u-textEllipsis\" href=\"https://auction.example/seller/" +
            seller + "\" title=\"" + seller + "\" rel=\"nofollow\">" + seller + "</a>";
        if (listing.rating) {
            // The percent sign stays outside the inner span, so that span holds just the rating,
            // such as 99.5, in both forms.
            out += "<span class=\"Product__rating\"><span class=\"Product__ratingValue\">" +
                   escaped(*listing.rating) + "</span>%</span>";
        }
        out += "\n</div>\n";
        return;
    }
    out += "<div class=\"Product__seller\"><a class=\"Product__sellerLink\" href=\"#\" title=\"" +
           seller + "\">" + seller + "</a>";
    if (listing.rating) {
        out += "<span class=\"Product__ratingValue\">" + escaped(*listing.rating) + "</span>";
    }
    out += "</div>\n";
}

// position is written only when there is noise. The nesting is balanced by hand: the inner and
// column divs open first, and the two detail divs after the image. The detail pair closes after
// the actions, the data script then goes into the column, and the last line closes column, inner
// and list item.
void append_listing(std::string& out, const Listing& listing, int position, Noise* noise) {
    const std::string id(id_of(listing.link));
    if (noise) {
        out += "<li class=\"Product Product--list js-product\" data-auction-id=\"" + id +
               "\" data-position=\"" + std::to_string(position) + "\" aria-labelledby=\"title-" +
               id + "\">\n<div class=\"Product__inner u-flex\"><div class=\"Product__column\">\n";
    } else {
        out += "<li class=\"Product\">\n";
    }
    append_image(out, listing, noise);
    out += noise ? "<div class=\"Product__detail\"><div class=\"Product__detailInner\">\n"
                 : "<div class=\"Product__detail\">\n";
    append_title(out, listing, noise);
    append_prices(out, listing, noise);
    append_other_info(out, listing, noise);
    append_categories(out, listing, noise);
    append_seller(out, listing, noise);
    if (!noise) {
        out += "</div>\n</li>\n";
        return;
    }
    noise->icons(out);
    noise->description(out);
    noise->actions(out, id);
    out += "</div></div>\n";
    noise->data(out, id, listing.image);
    out += "</div></div>\n</li>\n";
}

void append_plain_pager(std::string& out, const std::vector<PagerLink>& pager) {
    out += "<div class=\"Pager\"><ul class=\"Pager__lists\">\n";
    for (const PagerLink& link : pager) {
        out += "<li class=\"Pager__list\"><a class=\"Pager__link\"";
        if (link.href) out += " href=\"" + escaped(*link.href) + "\"";
        out += ">" + escaped(link.text) + "</a></li>\n";
    }
    out += "</ul></div>\n";
}

}  // namespace

std::string result_page_html(const std::vector<Listing>& listings,
                             const std::vector<PagerLink>& pager, std::string_view charset) {
    // charset is only declared, not applied: the text is not converted to it, so a caller that
    // needs another encoding has to convert the returned bytes.
    std::string html = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"" +
                       std::string(charset) + "\"><title>検索結果</title></head>\n<body>\n";
    html += "<ul class=\"Products__items\">\n";
    for (const Listing& listing : listings) append_listing(html, listing, 0, nullptr);
    html += "</ul>\n";
    append_plain_pager(html, pager);
    html += "</body></html>\n";
    return html;
}

std::string realistic_page_html(const std::vector<Listing>& listings,
                                const std::vector<PagerLink>& pager, std::uint64_t noise_seed) {
    // One Noise serves the whole page. A new one per listing with the same seed would repeat the
    // same draws for each.
    Noise noise(noise_seed);
    std::string html;
    // An estimate that spares regrowth: 50 listings reserve 700,000 bytes. A longer page still
    // works, as the string grows.
    html.reserve(listings.size() * 10'000 + 200'000);
    noise.page_start(html, static_cast<int>(listings.size()));
    for (std::size_t i = 0; i < listings.size(); ++i) {
        append_listing(html, listings[i], static_cast<int>(i + 1), &noise);
    }
    noise.page_end(html, pager);
    return html;
}

}  // namespace kobelin::site
