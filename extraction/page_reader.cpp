#include "extraction/page_reader.h"

#include "extraction/errors.h"
#include "extraction/price.h"

namespace kobelin {
namespace {

const xmlNode* required(const xmlNode* scope, std::string_view tag, std::string_view cls) {
    const xmlNode* found = first_element(scope, tag, cls);
    if (found == nullptr) {
        throw ExtractionError("出品の " + std::string(tag) + "." + std::string(cls) +
                              " が見つかりません");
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

void read_categories(const xmlNode* listing, ItemRow& row) {
    const auto items = all_elements(required(listing, "ul", "Product__categoryItems"), "li",
                                    "Product__categoryItem");
    if (items.empty()) throw ExtractionError("出品のカテゴリが一つもありません");
    row.cate1 = text_without_line_feeds(items[0]);
    if (items.size() > 1) row.cate2 = text_without_line_feeds(items[1]);
    if (items.size() > 2) row.cate3 = text_without_line_feeds(items[2]);
}

void read_price_block(const xmlNode* listing, ItemRow& row) {
    std::vector<std::string> texts;
    for (const xmlNode* span :
         all_elements(required(listing, "div", "Product__priceInfo"), "span", "Product__price")) {
        texts.push_back(text_content(span));
    }
    ListingPrices prices = read_prices(texts);
    row.currentprice = std::move(prices.currentprice);
    row.fixedprice = std::move(prices.fixedprice);
}

void read_seller(const xmlNode* listing, ItemRow& row) {
    const xmlNode* seller = required(listing, "div", "Product__seller");
    row.sellerID = attribute(required(seller, "a", "Product__sellerLink"), "title");
    if (const xmlNode* rating = first_element(seller, "span", "Product__ratingValue")) {
        row.rating = text_content(rating);
    }
}

ItemRow read_listing(const xmlNode* listing) {
    ItemRow row;
    const xmlNode* title = required(listing, "a", "Product__titleLink");
    const std::optional<std::string> name = attribute(title, "title");
    if (!name) throw ExtractionError("出品の題名リンクに title 属性がありません");
    row.name = clean_name(*name);
    row.link = attribute(title, "href");
    read_price_block(listing, row);
    const xmlNode* other = required(listing, "div", "Product__otherInfo");
    read_categories(listing, row);
    row.photoLink = attribute(required(listing, "img", "Product__imageData"), "src");
    read_seller(listing, row);
    row.label = text_without_line_feeds(required(other, "a", "Product__bid"));
    row.lefttime = text_without_line_feeds(required(other, "span", "Product__time"));
    return row;
}

}  // namespace

ItemList Pagecrawling(const PageDocument& page) {
    ItemList item_list;
    for (const xmlNode* listing : all_elements(page.top(), "li", "Product")) {
        item_list.push_back(read_listing(listing));
    }
    return item_list;
}

std::vector<const xmlNode*> pager_links(const PageDocument& page) {
    return all_elements(page.top(), "a", "Pager__link");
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
