/*
 * Checks how a parsed result page becomes item rows and how the link to the next page is chosen,
 * with markup built in memory. Markup runs from listing_parts through listing and page into crawl,
 * which parses it and hands the tree to Pagecrawling; next_link does the same for Checkpage. The
 * parameterised cases swap one part of a good listing, then compare the row with an edited
 * expected_row or expect a ListingError. listing_parts and expected_row describe the same listing,
 * so a change to one needs the matching change in the other.
 */
#include "extraction/page_reader.h"
#include "extraction/errors.h"

#include <gtest/gtest.h>

#include <map>

namespace kobelin {
namespace {

// The parts of one listing's markup; a test replaces or empties one part to show its rule.
std::map<std::string, std::string> listing_parts() {
    // Line breaks inside these raw strings belong to the markup: "家電" followed by a line feed has
    // to be read as "家電". The link's title attribute differs from its text, which shows that the
    // name comes from the attribute.
    return {
        {"title", R"(<a class="Product__titleLink js-link" href="https://x.example/item/1" )"
                  R"(title="腕時計 &amp; ベルト">腕時計</a>)"},
        {"prices", R"(<div class="Product__priceInfo"><span class="Product__price">現在
<em>1,980</em>円</span><span class="Product__price">即決 2,500円</span></div>)"},
        {"other", R"(<div class="Product__otherInfo"><a class="Product__bid" href="#">
12</a><span class="Product__time">3日
</span></div>)"},
        {"categories", R"(<ul class="Product__categoryItems"><li class="Product__categoryItem">家電
</li><li class="Product__categoryItem">時計</li></ul>)"},
        {"image", R"(<img class="Product__imageData" src="https://x.example/i/1.jpg">)"},
        {"seller", R"(<div class="Product__seller"><a class="Product__sellerLink" title="shop_a">)"
                   R"(shop</a><span class="Product__ratingValue">99.5%</span></div>)"},
    };
}

std::string listing(const std::map<std::string, std::string>& parts) {
    // The extra div keeps the parts from being direct children of the li, so the reader has to
    // look deeper among its descendants.
    std::string html = R"(<li class="Product"><div class="wrap">)";
    // The order is spelled out because the map would iterate alphabetically, with categories first
    // and title last. A part is left out by setting it to an empty string; erasing its key would
    // make at() throw.
    for (const char* key : {"title", "prices", "other", "categories", "image", "seller"}) {
        html += parts.at(key);
    }
    return html + "</div></li>";
}

std::string page(const std::string& body) {
    return "<!DOCTYPE html><html><head><title>t</title></head><body><ul>" + body +
           "</ul></body></html>";
}

ItemList crawl(const std::string& html) { return Pagecrawling(parse_html(html)); }

ItemRow expected_row() {
    // The values follow the field order of ItemRow. "現在", a line feed and "1,980円" become "1980":
    // marker, comma, currency sign and line feed are gone. The third category is an empty string
    // because the listing has only two.
    return ItemRow{"腕時計 & ベルト", "1980",  "2500", "12",   "3日", "https://x.example/item/1",
                   "shop_a",          "99.5%", "家電", "時計", "",    "https://x.example/i/1.jpg"};
}

TEST(Pagecrawling, ReadsEveryValueOfAListing) {
    const ItemList rows = crawl(page(listing(listing_parts())));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], expected_row());
}

TEST(Pagecrawling, ListingsComeInDocumentOrder) {
    auto second = listing_parts();
    second["title"] = R"(<a class="Product__titleLink" title="二番目">x</a>)";
    // Neither the plain li nor the one with class "Productx" counts as a listing, so two rows come
    // from four li elements.
    const ItemList rows = crawl(page(listing(listing_parts()) + "<li>not a listing</li>" +
                                     listing(second) + R"(<li class="Productx">no</li>)"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "腕時計 & ベルト");
    EXPECT_EQ(rows[1].name, "二番目");
    // A missing href leaves the link without a value, which is distinct from an empty string.
    EXPECT_EQ(rows[1].link, std::nullopt);
}

TEST(Pagecrawling, PagesWithoutListingsGiveNoRows) {
    for (const char* html :
         {"", "   ", "plain text", "<html><body><p>none</p></body></html>", "\x00\x01<<<>>>"}) {
        // Finding no listing is a normal result, an empty list. A missing part is an error only
        // inside a listing.
        EXPECT_TRUE(crawl(html).empty()) << html;
    }
}

struct VariantCase {
    const char* what;
    const char* part;
    const char* markup;
    // Edits a copy of expected_row, so fields it leaves alone must still match. It has to cover
    // everything the new markup drops: a seller block without a rating also needs rating set to
    // "".
    std::function<void(ItemRow&)> expect;  // how the expected row differs
};

// GoogleTest finds this through the argument's namespace and shows the case's name instead of the
// struct's raw bytes.
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.what; }

class ListingVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(ListingVariants, GiveTheirRow) {
    const VariantCase& c = GetParam();
    auto parts = listing_parts();
    parts[c.part] = c.markup;
    ItemRow want = expected_row();
    c.expect(want);
    const ItemList rows = crawl(page(listing(parts)));
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0], want) << c.what;
}

// Some cases turn on small differences. In a title "\r\n" and "\n" each become one space, while a
// bid text of "1\r\n2" loses only the line feed and gives "1\r2". A tab separates class names, so
// the 7円 span is read and the Product__priceX span with 5円 is not. An absent seller title, href or
// src gives no value, whereas an absent rating or category gives "".
INSTANTIATE_TEST_SUITE_P(
    Markup, ListingVariants,
    testing::Values(
        VariantCase{
            "one category", "categories",
            R"(<ul class="Product__categoryItems"><li class="Product__categoryItem">本</li></ul>)",
            [](ItemRow& r) { r.cate1 = "本", r.cate2 = ""; }},
        VariantCase{
            "four categories, the fourth ignored", "categories",
            R"(<ul class="Product__categoryItems"><li class="Product__categoryItem">a</li>)"
            R"(<li class="Product__categoryItem">b</li><li class="Product__categoryItem">c</li>)"
            R"(<li class="Product__categoryItem">d</li></ul>)",
            [](ItemRow& r) { r.cate1 = "a", r.cate2 = "b", r.cate3 = "c"; }},
        VariantCase{
            "no rating", "seller",
            R"(<div class="Product__seller"><a class="Product__sellerLink" title="shop_a">s</a></div>)",
            [](ItemRow& r) { r.rating = ""; }},
        VariantCase{
            "rating keeps its line feed", "seller",
            "<div class=\"Product__seller\"><a class=\"Product__sellerLink\" title=\"shop_a\">s</a>"
            "<span class=\"Product__ratingValue\">99\n%</span></div>",
            [](ItemRow& r) { r.rating = "99\n%"; }},
        VariantCase{"seller link without title", "seller",
                    R"(<div class="Product__seller"><a class="Product__sellerLink">s</a></div>)",
                    [](ItemRow& r) { r.sellerID = std::nullopt, r.rating = ""; }},
        VariantCase{"title link without href, title with line breaks", "title",
                    "<a class=\"Product__titleLink\" title=\"上\r\n下\n端\">x</a>",
                    [](ItemRow& r) { r.name = "上 下 端", r.link = std::nullopt; }},
        VariantCase{"image without src", "image", R"(<img class="Product__imageData">)",
                    [](ItemRow& r) { r.photoLink = std::nullopt; }},
        VariantCase{"empty attributes are present", "image",
                    R"(<img class="Product__imageData" src="">)",
                    [](ItemRow& r) { r.photoLink = ""; }},
        VariantCase{"no price spans", "prices", R"(<div class="Product__priceInfo">-</div>)",
                    [](ItemRow& r) { r.currentprice = std::nullopt, r.fixedprice = std::nullopt; }},
        VariantCase{
            "buy-it-now hyphen is zero", "prices",
            "<div class=\"Product__priceInfo\"><span class=\"Product__price\">即決\n-</span></div>",
            [](ItemRow& r) { r.currentprice = std::nullopt, r.fixedprice = "0"; }},
        VariantCase{
            "class tokens, not substrings", "prices",
            R"(<div class="x Product__priceInfo"><span class="Product__priceX">現在 5円</span>)"
            R"(<span class="a	Product__price">現在 7円</span></div>)",
            [](ItemRow& r) { r.currentprice = "7", r.fixedprice = std::nullopt; }},
        VariantCase{"bid and time keep carriage returns, lose line feeds", "other",
                    "<div class=\"Product__otherInfo\"><a class=\"Product__bid\">1\r\n2</a>"
                    "<span class=\"Product__time\">残り<b>1</b>時間&#10;</span></div>",
                    [](ItemRow& r) { r.label = "1\r2", r.lefttime = "残り1時間"; }}));

struct FailureCase {
    const char* what;
    const char* part;
    const char* markup;
    const char* description;  // what the error says after the listing's number
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class BrokenListings : public testing::TestWithParam<FailureCase> {};

TEST_P(BrokenListings, FailTheWholePage) {
    const FailureCase& c = GetParam();
    auto parts = listing_parts();
    parts[c.part] = c.markup;
    try {
        // The good listing comes first, so the error must name number 2, counting from one, and
        // the row already readable is not returned.
        crawl(page(listing(listing_parts()) + listing(parts)));
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << c.what << ": the page was read";
    } catch (const ListingError& error) {
        EXPECT_EQ(std::string(error.what()), std::string("2 件目の出品: ") + c.description);
    }
}

// An empty markup string removes the whole block. A missing price block is an error, although a
// block without price spans is accepted above. The price messages quote what remains once the
// leading marker and 円 are taken off: "現在 即決 5円" leaves " 即決 5", with its leading space.
INSTANTIATE_TEST_SUITE_P(
    Markup, BrokenListings,
    testing::Values(
        FailureCase{"no title link", "title", "<a class=\"Other\" title=\"t\">x</a>",
                    "出品の a.Product__titleLink が見つかりません"},
        FailureCase{"title link without title", "title", "<a class=\"Product__titleLink\">x</a>",
                    "出品の題名リンクに title 属性がありません"},
        FailureCase{"no price block", "prices", "",
                    "出品の div.Product__priceInfo が見つかりません"},
        FailureCase{"no other-info block", "other", "",
                    "出品の div.Product__otherInfo が見つかりません"},
        FailureCase{
            "no bid link", "other",
            R"(<div class="Product__otherInfo"><span class="Product__time">1日</span></div>)",
            "出品の a.Product__bid が見つかりません"},
        FailureCase{"no time left", "other",
                    R"(<div class="Product__otherInfo"><a class="Product__bid">1</a></div>)",
                    "出品の span.Product__time が見つかりません"},
        FailureCase{"no category list", "categories", "",
                    "出品の ul.Product__categoryItems が見つかりません"},
        FailureCase{"empty category list", "categories",
                    R"(<ul class="Product__categoryItems"></ul>)",
                    "出品のカテゴリが一つもありません"},
        FailureCase{"no image", "image", "<img src=\"a.jpg\">",
                    "出品の img.Product__imageData が見つかりません"},
        FailureCase{"no seller block", "seller", "", "出品の div.Product__seller が見つかりません"},
        FailureCase{"no seller link", "seller", R"(<div class="Product__seller">s</div>)",
                    "出品の a.Product__sellerLink が見つかりません"},
        FailureCase{
            "price that is not a number", "prices",
            R"(<div class="Product__priceInfo"><span class="Product__price">現在 未定</span></div>)",
            "価格を数値として読めません: \" 未定\""},
        FailureCase{
            "current and buy-it-now in one span", "prices",
            R"(<div class="Product__priceInfo"><span class="Product__price">現在 即決 5円</span></div>)",
            "価格を数値として読めません: \" 即決 5\""}));

std::optional<std::string> next_link(const std::string& pager) {
    // The pager markup follows the closing html tag, so these tests rely on the parser still
    // placing it in the tree.
    return Checkpage(pager_links(parse_html(page("") + pager)));
}

TEST(Checkpage, TakesTheFirstLinkReadingExactlyNext) {
    EXPECT_EQ(
        next_link(
            R"(<a class="Pager__link" href="/p1">1</a><a class="Pager__link" href="/n1">次へ</a>)"
            R"(<a class="Pager__link" href="/n2">次へ</a>)"),
        "/n1");
    // The text is joined across nested elements, so 次 and へ in a span read as 次へ, and &amp; in the
    // href is decoded.
    EXPECT_EQ(
        next_link(
            R"(<a class="Pager__link" href="https://x.example/?b=2&amp;c=3">次<span>へ</span></a>)"),
        "https://x.example/?b=2&c=3");
}

TEST(Checkpage, FindsNoNextPage) {
    EXPECT_EQ(next_link(""), std::nullopt);
    // Spaces around the text are not trimmed, so this link does not match.
    EXPECT_EQ(next_link(R"(<a class="Pager__link" href="/n"> 次へ </a>)"), std::nullopt);
    EXPECT_EQ(next_link(R"(<a class="Other" href="/n">次へ</a>)"), std::nullopt);
    // The first matching link decides: having no href, it ends the search with no value, and the
    // second link's "/n" is not used.
    EXPECT_EQ(
        next_link(R"(<a class="Pager__link">次へ</a><a class="Pager__link" href="/n">次へ</a>)"),
        std::nullopt);
}

}  // namespace
}  // namespace kobelin
