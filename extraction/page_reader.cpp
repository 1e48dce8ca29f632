#include "extraction/page_reader.h"

#include "extraction/errors.h"
#include "extraction/price.h"

#include <array>
#include <string>

namespace kobelin {
namespace {

struct Part {
    std::string_view tag;
    std::string_view cls;
};

// The markup the reader depends on, in the order of the ItemRow fields it gives. A listing's
// parts are all required but the rating; of each, the first in its block is read, of the
// plural ones all.
// clang-format off
//                             tag     class token                  in            gives
constexpr Part listings        {"li",   "Product"};                // the page     one row each
constexpr Part title_link      {"a",    "Product__titleLink"};     // listing      name, link
constexpr Part price_block     {"div",  "Product__priceInfo"};     // listing
constexpr Part price_spans     {"span", "Product__price"};         // price block  the prices
constexpr Part other_info      {"div",  "Product__otherInfo"};     // listing
constexpr Part bid_link        {"a",    "Product__bid"};           // other info   label
constexpr Part time_left       {"span", "Product__time"};          // other info   lefttime
constexpr Part seller_block    {"div",  "Product__seller"};        // listing
constexpr Part seller_link     {"a",    "Product__sellerLink"};    // seller block sellerID
constexpr Part seller_rating   {"span", "Product__ratingValue"};   // seller block rating
constexpr Part category_list   {"ul",   "Product__categoryItems"}; // listing
constexpr Part category_items  {"li",   "Product__categoryItem"};  // categories   cate1 to cate3
constexpr Part image           {"img",  "Product__imageData"};     // listing      photoLink
constexpr Part pager_link_part {"a",    "Pager__link"};            // the page     next page link
// clang-format on

// The blocks of a listing, every one required.
constexpr std::array<Part, 6> listing_parts = {title_link,   price_block,   other_info,
                                               seller_block, category_list, image};

[[noreturn]] void missing(const Part& part) {
    throw ListingError("出品の " + std::string(part.tag) + "." + std::string(part.cls) +
                       " が見つかりません");
}

const xmlNode* required(const xmlNode* scope, const Part& part) {
    const xmlNode* found = first_element(scope, part.tag, part.cls);
    if (found == nullptr) missing(part);
    return found;
}

// The first of each listing part, found in one walk over the listing rather than one walk
// per part: the same elements first_element would give, at a sixth of the cost.
std::array<const xmlNode*, 6> find_listing_parts(const xmlNode* listing) {
    std::array<const xmlNode*, 6> found{};
    std::size_t still_missing = found.size();
    for (const xmlNode* node = first_descendant(listing); node != nullptr && still_missing > 0;
         node = next_descendant(node, listing)) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i] == nullptr && has_tag(node, listing_parts[i].tag) &&
                has_class_token(node, listing_parts[i].cls)) {
                found[i] = node;
                --still_missing;
            }
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i] == nullptr) missing(listing_parts[i]);
    }
    return found;
}

std::string without_line_feeds(std::string text) {
    std::erase(text, '\n');
    return text;
}

std::string text_without_line_feeds(const xmlNode* element) {
    return without_line_feeds(text_content(element));
}

void read_categories(const xmlNode* list, ItemRow& row) {
    const auto items = all_elements(list, category_items.tag, category_items.cls);
    if (items.empty()) throw ListingError("出品のカテゴリが一つもありません");
    row.cate1 = text_without_line_feeds(items[0]);
    if (items.size() > 1) row.cate2 = text_without_line_feeds(items[1]);
    if (items.size() > 2) row.cate3 = text_without_line_feeds(items[2]);
}

void read_price_block(const xmlNode* block, ItemRow& row) {
    std::vector<std::string> texts;
    for (const xmlNode* span : all_elements(block, price_spans.tag, price_spans.cls)) {
        texts.push_back(text_content(span));
    }
    ListingPrices prices = read_prices(texts);
    row.currentprice = std::move(prices.currentprice);
    row.fixedprice = std::move(prices.fixedprice);
}

void read_seller(const xmlNode* seller, ItemRow& row) {
    row.sellerID = attribute(required(seller, seller_link), "title");
    if (const xmlNode* rating = first_element(seller, seller_rating.tag, seller_rating.cls)) {
        row.rating = text_content(rating);
    }
}

ItemRow read_listing(const xmlNode* listing) {
    const auto [title, prices, other, seller, categories, picture] = find_listing_parts(listing);
    ItemRow row;
    const std::optional<std::string> name = attribute(title, "title");
    if (!name) throw ListingError("出品の題名リンクに title 属性がありません");
    row.name = clean_name(*name);
    row.link = attribute(title, "href");
    read_price_block(prices, row);
    row.label = text_without_line_feeds(required(other, bid_link));
    row.lefttime = text_without_line_feeds(required(other, time_left));
    read_seller(seller, row);
    read_categories(categories, row);
    row.photoLink = attribute(picture, "src");
    return row;
}

}  // namespace

ItemList Pagecrawling(const PageDocument& page) {
    ItemList item_list;
    for (const xmlNode* listing : all_elements(page.top(), listings.tag, listings.cls)) {
        try {
            item_list.push_back(read_listing(listing));
        } catch (const ListingError& error) {
            // Which of a hundred listings broke is what the person reading the line needs.
            throw ListingError(std::to_string(item_list.size() + 1) +
                               " 件目の出品: " + error.what());
        }
    }
    return item_list;
}

std::vector<const xmlNode*> pager_links(const PageDocument& page) {
    return all_elements(page.top(), pager_link_part.tag, pager_link_part.cls);
}

std::optional<std::string> Checkpage(const std::vector<const xmlNode*>& links) {
    for (const xmlNode* link : links) {
        if (text_content(link) == "次へ") return attribute(link, "href");
    }
    return std::nullopt;
}

std::string clean_name(std::string_view title) {
    std::string name;
    name.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '\r' && i + 1 < title.size() && title[i + 1] == '\n') continue;
        name += title[i] == '\r' || title[i] == '\n' ? ' ' : title[i];
    }
    return name;
}

}  // namespace kobelin
