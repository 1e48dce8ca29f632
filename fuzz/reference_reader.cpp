/*
 * Reads listings from a parsed libxml2 tree into rows, as the yardstick for the page reader. For
 * each matching listing, reference_rows calls read_listing, which finds the parts by tag and class
 * through matching and first, then copies their attributes and text. A missing required part or a
 * refused price throws Failed, which reference_rows turns into an absent result for the whole
 * page. Prices go through the same read_prices as the extraction code, so comparing the two
 * readers tests how spans are found, not how a price text is read.
 */
#include "reference_reader.h"

#include "extraction/errors.h"
#include "extraction/price.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kobelin::fuzz {
namespace {

// Thrown and caught within this file only; it carries no reason, because callers learn just that
// the page failed.
struct Failed {};

// libxml2 hands out these strings from its own allocator, so they must go back through xmlFree,
// not delete.
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

// Keeps a missing attribute (absent) apart from one that is present but empty (an empty string).
// xmlGetProp returns a copy that the caller owns, hence the XmlText.
std::optional<std::string> property(const xmlNode* element, const char* name) {
    auto* node = const_cast<xmlNode*>(element);
    if (xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) == nullptr) return std::nullopt;
    XmlText value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
}

std::string text_of(const xmlNode* element) {
    XmlText text(xmlNodeGetContent(element));
    return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

// Compares whole class tokens: "Product featured" has the class "Product", but "Product__seller"
// does not.
bool has_class(const xmlNode* element, const std::string& cls) {
    const std::optional<std::string> value = property(element, "class");
    if (!value) return false;
    if (*value == cls) return true;
    std::size_t at = 0;
    while ((at = value->find_first_not_of(" \t\n\f\r", at)) != std::string::npos) {
        const std::size_t end = value->find_first_of(" \t\n\f\r", at);
        if (value->substr(at, end - at) == cls) return true;
        // After the last token end is npos, and the next search from there finds nothing, which
        // ends the loop.
        at = end;
    }
    return false;
}

// Every descendant element of `scope` in document order, by an explicit stack: pages may nest
// deeper than a recursive walk should go.
std::vector<const xmlNode*> matching(const xmlNode* scope, const char* tag, const char* cls) {
    std::vector<const xmlNode*> found;
    std::vector<const xmlNode*> pending;
    // Children are pushed last to first so that the first is popped first. With children A and B,
    // and C inside A, the visits run A, C, B, which is document order. The scope itself is not
    // tested.
    for (const xmlNode* child = scope->last; child != nullptr; child = child->prev) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        if (node->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char*>(node->name), tag) == 0 &&
            has_class(node, cls)) {
            found.push_back(node);
        }
        // A match is still searched inside, so a listing nested in another is found as well, after
        // the outer one.
        for (const xmlNode* child = node->last; child != nullptr; child = child->prev) {
            pending.push_back(child);
        }
    }
    return found;
}

const xmlNode* first(const xmlNode* scope, const char* tag, const char* cls) {
    const std::vector<const xmlNode*> found = matching(scope, tag, cls);
    if (found.empty()) throw Failed{};
    return found.front();
}

// Removes line feeds alone; a carriage return stays.
std::string without_line_feeds(std::string text) {
    std::erase(text, '\n');
    return text;
}

std::string one_line(const std::string& title) {
    std::string name;
    for (std::size_t i = 0; i < title.size(); ++i) {
        // Steps onto the line feed of a CRLF pair so that the pair gives one space: "a\r\nb"
        // becomes "a b", while two line feeds in a row give two spaces.
        if (title[i] == '\r' && i + 1 < title.size() && title[i + 1] == '\n') ++i;
        name += title[i] == '\r' || title[i] == '\n' ? ' ' : title[i];
    }
    return name;
}

ItemRow read_listing(const xmlNode* listing) {
    ItemRow row;
    const xmlNode* title = first(listing, "a", "Product__titleLink");
    const xmlNode* prices = first(listing, "div", "Product__priceInfo");
    const xmlNode* other = first(listing, "div", "Product__otherInfo");
    const xmlNode* categories = first(listing, "ul", "Product__categoryItems");
    const xmlNode* image = first(listing, "img", "Product__imageData");
    const xmlNode* seller = first(listing, "div", "Product__seller");
    const std::optional<std::string> name = property(title, "title");
    // An empty title attribute is accepted; only a missing one fails the listing.
    if (!name) throw Failed{};
    row.name = one_line(*name);
    row.link = property(title, "href");

    std::vector<std::string> texts;
    for (const xmlNode* span : matching(prices, "span", "Product__price")) {
        texts.push_back(text_of(span));
    }
    try {
        ListingPrices read = read_prices(texts);
        row.currentprice = read.currentprice;
        row.fixedprice = read.fixedprice;
    } catch (const ListingError&) {
        // Other exception types are not translated and pass on to the caller.
        throw Failed{};
    }

    row.label = without_line_feeds(text_of(first(other, "a", "Product__bid")));
    row.lefttime = without_line_feeds(text_of(first(other, "span", "Product__time")));
    // The seller link must exist, but its title may be missing, which leaves sellerID absent.
    row.sellerID = property(first(seller, "a", "Product__sellerLink"), "title");
    const std::vector<const xmlNode*> rating = matching(seller, "span", "Product__ratingValue");
    // The rating is optional and, unlike the label and time, keeps its line feeds.
    if (!rating.empty()) row.rating = text_of(rating.front());

    const std::vector<const xmlNode*> items = matching(categories, "li", "Product__categoryItem");
    if (items.empty()) throw Failed{};
    std::string* cates[] = {&row.cate1, &row.cate2, &row.cate3};
    // One category is required and items past the third are ignored; with two items, cate3 keeps
    // its initial value.
    for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
        *cates[i] = without_line_feeds(text_of(items[i]));
    }
    row.photoLink = property(image, "src");
    return row;
}

}  // namespace

// One failing listing discards the rows already read. A page without listings is no failure: it
// gives an empty list.
std::optional<ItemList> reference_rows(const xmlDoc* doc) {
    ItemList rows;
    try {
        // libxml2 documents and nodes begin with the same fields, and matching reads only the last
        // child of its scope, so the document can stand in for a node here.
        for (const xmlNode* listing :
             matching(reinterpret_cast<const xmlNode*>(doc), "li", "Product")) {
            rows.push_back(read_listing(listing));
        }
    } catch (const Failed&) {
        return std::nullopt;
    }
    return rows;
}

}  // namespace kobelin::fuzz
