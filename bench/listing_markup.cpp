/*
 * Writes one made-up auction listing as a single HTML list item, appended to the caller's string.
 * append_listing first draws the values that several blocks share, then calls one helper per block
 * in page order and writes the wrapping elements itself. Blocks refer to each other through ids
 * built from the listing's id, so the prefixes have to agree between helpers. The random values
 * come from one Rng passed by reference, so adding, dropping or moving a draw changes what is
 * drawn after it.
 */
#include "bench/markup.h"

#include <array>
#include <string>

namespace kobelin::bench {
namespace {

// Paths are appended starting with a slash, so this must not end in one.
constexpr std::string_view origin = "https://auction.example";

// The mix is deliberate input for escaping and parsing: an ampersand, double quotes, a comma,
// inner spaces, and the symbols that with_references rewrites. The array size must follow the
// list, because a size larger than the list compiles and leaves empty entries at the end.
constexpr std::array<std::string_view, 32> title_words = {
    "美品",       "【希少】",   "ヴィンテージ", "腕時計",     "動作確認済み", "送料無料",
    "限定モデル", "一眼レフ",   "単焦点レンズ", "フィギュア", "本体のみ",     "箱付き",
    "ジャンク",   "新品未開封", "まとめ売り",   "着物 正絹",  "陶器 花瓶",    "万年筆 14K",
    "LPレコード", "ゲーム機",   "★美品★",       "KOBA & Co.", "\"初版\"",     "Lサイズ",
    "No.1024",    "昭和レトロ", "純銀",         "手作り",     "1円スタート",  "未使用, 保管品",
    "現状品",     "委託品"};

constexpr std::array<std::string_view, 18> category_names = {"ファッション",
                                                             "腕時計、アクセサリー",
                                                             "メンズ腕時計",
                                                             "アナログ（自動巻き）",
                                                             "家電、AV、カメラ",
                                                             "カメラ、光学機器",
                                                             "レンズ",
                                                             "おもちゃ、ゲーム",
                                                             "フィギュア",
                                                             "本、雑誌",
                                                             "アンティーク、コレクション",
                                                             "和装",
                                                             "着物",
                                                             "音楽",
                                                             "レコード",
                                                             "文房具",
                                                             "筆記具",
                                                             "住まい、インテリア"};

// Repeated entries weight the draw: days and hours fill three of the eight places each, minutes
// and seconds one each. The units are written unescaped.
constexpr std::array<std::string_view, 8> time_units = {"日",   "時間", "分", "日",
                                                        "時間", "日",   "秒", "時間"};

// These go into the markup unescaped, so they must hold no markup characters. One phrase contains
// 入札, the word that also labels the bid count, so that word alone does not identify the bid field.
constexpr std::array<std::string_view, 12> description_phrases = {
    "ご覧いただきありがとうございます。",
    "目立った傷や汚れはありませんが、",
    "中古品であることをご理解のうえ入札をお願いいたします。",
    "付属品は写真に写っているものが全てです。",
    "発送は入金確認後、二営業日以内に行います。",
    "ノークレーム・ノーリターンでお願いします。",
    "同梱のご相談も承ります。",
    "神経質な方はご遠慮ください。",
    "保管に伴うスレや小傷がございます。",
    "専門知識がないため詳細は不明です。",
    "落札後のキャンセルはお受けできません。",
    "質問にはできる限りお答えします。"};

// Written unescaped into element text, attributes and a JSON string, so an entry must hold no
// quote, backslash, ampersand or angle bracket. One entry contains 即決, the label of the buy-it-now
// price.
constexpr std::array<std::string_view, 10> badges = {"新着",     "送料無料", "値下げ",   "注目",
                                                     "即決あり", "ストア",   "アプリ割", "匿名配送",
                                                     "ポイント", "返品可"};

// Character references as the site writes some of its symbols.
std::string with_references(std::string text) {
    // One hexadecimal and two decimal references, so a page exercises both notations.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> symbols = {
        {{"★", "&#x2605;"}, {"【", "&#12304;"}, {"】", "&#12305;"}}};
    for (const auto& [symbol, reference] : symbols) {
        // Positions and sizes count bytes, not characters: the star takes three bytes in UTF-8 and
        // its reference eight. The search resumes after the inserted reference, so inserted text
        // is never scanned again.
        for (std::size_t at = text.find(symbol); at != std::string::npos;
             at = text.find(symbol, at + reference.size())) {
            text.replace(at, symbol.size(), reference);
        }
    }
    return text;
}

// Each word is drawn independently, so a title can repeat one. Some entries contain a space
// themselves, so splitting a title at spaces does not give back the words drawn.
std::string title_of(Rng& rng) {
    std::string title;
    const int words = rng.between(4, 8);
    for (int i = 0; i < words; ++i) {
        if (i > 0) title += ' ';
        title += rng.pick(title_words);
    }
    return title;
}

// The values that more than one block of the same listing needs. They are kept unescaped, because
// HTML attributes and the JSON block need different treatment; the id is only a letter and digits
// and goes in as it is.
struct Listing {
    std::string id;
    std::string url;
    std::string title;
    std::string image;
};

Listing make_listing(Rng& rng, int index) {
    Listing listing;
    listing.id.push_back('k');
    // Adding to 1000000000 keeps the number at ten digits without padding: a draw of 42 gives
    // k1000000042. The largest sum, 1999999999, still fits a 32-bit int.
    listing.id += std::to_string(1000000000 + rng.between(0, 999999999));
    listing.url = std::string(origin) + "/jp/auction/" + listing.id;
    listing.title = title_of(rng);
    // The query holds bare ampersands, which matter in HTML attributes but must stay as they are
    // in the JSON that append_data writes.
    listing.image = "https://img.auction.example/i/" + listing.id + "/" + std::to_string(index) +
                    "_1.jpg?w=300&h=300&q=80";
    return listing;
}

// Mixes the open and close helpers with literal markup. The outer div and the badge list are
// opened through open but closed by the literal at the end, so a new wrapper here needs its
// closing tag added there. The img is a void element and has no closing tag.
void append_image(std::string& out, Rng& rng, const Listing& listing) {
    open(out, "div", {{"class", "Product__image u-relative"}, {"data-index", "0"}});
    open(out, "a",
         {{"class", "Product__imageLink js-rapid-link"},
          {"href", listing.url},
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
    open(out, "ul", {{"class", "Product__badges"}, {"aria-label", "特徴"}});
    const int count = rng.between(1, 4);
    for (int i = 0; i < count; ++i) {
        out += "<li class=\"Product__badge Badge Badge--" + std::to_string(i) + "\">";
        out += rng.pick(badges);
        out += "</li>";
    }
    out += "</ul></div>\n";
}

void append_title(std::string& out, const Listing& listing) {
    // The references go in after escaping; the other way round, an escaper that rewrites
    // ampersands would turn them into visible text. The result serves both as the title attribute
    // and as the link text.
    const std::string title = with_references(escaped(listing.title));
    out += "<h3 class=\"Product__title\" id=\"title-" + listing.id + "\">";
    out += "<a class=\"Product__titleLink js-rapid-link js-browseHistory-add u-textEllipsis\"";
    out += " href=\"" + escaped(listing.url) + "\" title=\"" + title + "\"";
    out += " data-auction-id=\"" + listing.id + "\" data-ylk=\"rsec:itm;slk:tc;pos:1\"";
    // Must name the id that append_prices puts on its block.
    out += " aria-describedby=\"price-" + listing.id + "\">";
    out += title + "</a></h3>\n";
}

// Nothing is escaped here, so callers pass only fixed labels and formatted amounts. The line break
// between label and value is part of the element's text, which a reader sees as white space
// between the two.
void append_price_span(std::string& out, std::string_view label, std::string_view value,
                       std::string_view modifier) {
    out += "<span class=\"Product__price Product__price--";
    out += modifier;
    out += "\"><span class=\"Product__label\">";
    out += label;
    out += "</span>\n<span class=\"Product__priceValue u-textRed\">";
    out += value;
    out += "</span></span>\n";
}

void append_prices(std::string& out, Rng& rng, const Listing& listing) {
    out += "<div class=\"Product__priceInfo u-flex u-flexWrap\" id=\"price-" + listing.id +
           "\" data-currency=\"JPY\">\n";
    const int current = rng.between(1, 250000);
    append_price_span(out, "現在", grouped(current) + "円", "current");
    // Three cases from one draw: 1 to 4 give an amount, 5 and 6 the label with a dash, and
    // anything higher no buy-it-now element at all.
    const int kind = rng.between(1, 10);
    if (kind <= 4) {
        // The added amount is never negative, so the buy-it-now price is at least the current one.
        append_price_span(out, "即決", grouped(current + rng.between(0, 50000)) + "円", "buynow");
    } else if (kind <= 6) {
        // A buy-it-now price the seller has not set.
        out += "<span class=\"Product__price Product__price--buynow\">即決 -</span>\n";
    }
    // Integer division comes first and drops the last digit: a current price of 12345 gives 1234 *
    // 11 = 13574. This puts a further yen amount beside the real prices, under a class of its own.
    out += "<span class=\"Product__priceTax u-textGray\">（税込 " + grouped(current / 10 * 11) +
           "&nbsp;円）</span>\n";
    out += "<span class=\"Product__postage\" data-postage=\"" +
           std::to_string(rng.between(0, 2000)) + "\">送料&nbsp;&yen;" +
           grouped(rng.between(0, 2000)) + "</span>\n</div>\n";
}

void append_other_info(std::string& out, Rng& rng, const Listing& listing) {
    out += "<div class=\"Product__otherInfo u-flex\">\n";
    out += "<dl class=\"Product__bidWrap\"><dt class=\"Product__label\">入札</dt><dd>";
    // The fragment is added after the URL has been escaped and contains nothing that needs
    // escaping.
    out += "<a class=\"Product__bid js-bid-count\" href=\"" + escaped(listing.url) +
           "#bidHistory\" aria-label=\"入札履歴\">" + std::to_string(rng.between(0, 180)) +
           "</a></dd></dl>\n";
    out += "<dl class=\"Product__timeWrap\"><dt class=\"Product__label\">残り</dt><dd>";
    out += "<span class=\"Product__time u-textBold\" data-end=\"" +
           std::to_string(1700000000 + rng.between(0, 9999999)) + "\">" +
           std::to_string(rng.between(1, 59)) + std::string(rng.pick(time_units)) +
           "</span></dd></dl>\n</div>\n";
}

// Number and name are drawn separately, so the same name can appear under different numbers, and
// data-level is only the position in the list, not a real hierarchy.
void append_categories(std::string& out, Rng& rng) {
    out += "<ul class=\"Product__categoryItems u-flex\" aria-label=\"カテゴリ\">\n";
    const int count = rng.between(1, 4);
    for (int i = 0; i < count; ++i) {
        const int category = rng.between(2000000, 2099999);
        out += "<li class=\"Product__categoryItem\" data-level=\"" + std::to_string(i) + "\">";
        // The ampersand is already written as a reference, because this literal does not pass
        // through escaped.
        out += "<a class=\"Product__categoryLink\" href=\"" + std::string(origin) +
               "/category/list/" + std::to_string(category) + "/?o1=a&amp;s1=end\">";
        out += escaped(rng.pick(category_names));
        out += "</a></li>\n";
    }
    out += "</ul>\n";
}

void append_seller(std::string& out, Rng& rng) {
    static constexpr std::array<std::string_view, 8> stems = {
        "tk_shop", "mizuho", "kura-ya", "retro_box", "hanabi", "sora", "kobo", "nagare"};
    // The stems use only letters, underscores and hyphens, so with digits added the name fits a
    // URL path, an attribute and text without escaping.
    const std::string seller = std::string(rng.pick(stems)) + std::to_string(rng.between(1, 9999));
    out += "<div class=\"Product__seller u-flex\" data-seller=\"" + seller + "\">\n";
    out += "<span class=\"Product__sellerLabel\">出品者</span>";
    out += "<a class=\"Product__sellerLink u-textEllipsis\" href=\"" + std::string(origin) +
           "/seller/" + seller + "\" title=\"" + seller + "\" rel=\"nofollow\">" + seller + "</a>";
    // Some sellers get no rating element at all, rather than an empty one, so a reader has to cope
    // with its absence.
    if (!rng.chance(10)) {
        out += "<span class=\"Product__rating\"><span class=\"Product__ratingValue\">";
        // The whole part is an integer division and the decimal a separate draw: 957 gives 95, and
        // a 3 after it makes 95.3.
        out +=
            std::to_string(rng.between(900, 1000) / 10) + "." + std::to_string(rng.between(0, 9));
        out += "</span>%</span>";
    }
    out += "\n</div>\n";
}

void append_icons(std::string& out, Rng& rng) {
    out += "<ul class=\"Product__icons u-flex\" role=\"list\">";
    for (int i = 0; i < 14; ++i) {
        // Drawn once into a local because the label, the tooltip and the text must all show the
        // same badge. Fourteen draws from ten badges mean that names repeat.
        const auto name = std::string(rng.pick(badges));
        out += "<li class=\"Product__icon Product__icon--" + std::to_string(i) +
               (rng.chance(50) ? " is-active" : "") + "\" role=\"listitem\" data-icon=\"" +
               std::to_string(i) + "\" aria-label=\"" + name + "\" title=\"" + name + "\">" + name +
               "</li>";
    }
    out += "</ul>\n";
}

void append_description(std::string& out, Rng& rng) {
    out += "<div class=\"Product__description is-collapsed\" aria-hidden=\"true\"><p>";
    const int phrases = rng.between(30, 44);
    for (int i = 0; i < phrases; ++i) {
        out += rng.pick(description_phrases);
        // Breaks the line after each fourth phrase, at i = 3, 7, 11 and so on, so 30 phrases get
        // seven breaks.
        if (i % 4 == 3) out += "<br>\n";
    }
    out += "</p></div>\n";
}

// Takes no Rng: apart from the id the block is constant, so editing it leaves the drawn values of
// the page alone.
void append_actions(std::string& out, const Listing& listing) {
    out +=
        "<div class=\"Product__actions\"><button class=\"Button Button--watch js-watch\" "
        "type=\"button\" data-auction-id=\"" +
        listing.id +
        "\" aria-pressed=\"false\" aria-label=\"ウォッチリストに追加\">"
        "<svg class=\"Icon Icon--heart\" viewBox=\"0 0 24 24\" width=\"20\" height=\"20\" "
        "aria-hidden=\"true\" focusable=\"false\"><path d=\"M12 21.4l-1.5-1.3C5.4 15.4 2 12.3 "
        "2 8.5 2 5.4 4.4 3 7.5 3c1.7 0 3.4.8 4.5 2.1C13.1 3.8 14.8 3 16.5 3 19.6 3 22 5.4 22 "
        "8.5c0 3.8-3.4 6.9-8.6 11.6L12 21.4z\"></path></svg><span class=\"Button__text\">"
        "ウォッチ</span></button></div>\n";
}

// The JSON sits in a script element, whose content HTML parsers do not decode for character
// references. The image URL therefore goes in unescaped; an escaped ampersand would become part of
// the JSON value. The position here is a draw of its own, not the index given to append_listing.
void append_data(std::string& out, Rng& rng, const Listing& listing) {
    out += "<script type=\"application/json\" class=\"js-product-data\">{\"id\":\"" + listing.id +
           "\",\"pos\":" + std::to_string(rng.between(1, 100)) +
           ",\"cid\":" + std::to_string(rng.between(2000000, 2099999)) + ",\"img\":\"" +
           listing.image + "\",\"flags\":{\"free_ship\":" + (rng.chance(30) ? "true" : "false") +
           ",\"store\":false,\"new\":true},\"tags\":[";
    for (int i = 0; i < 12; ++i) {
        if (i > 0) out += ',';
        out += '"';
        out += rng.pick(badges);
        out += '"';
    }
    // The remainder limits the last number to at most eight digits.
    out += "],\"rapid\":\"rsec:itm;slk:tc;pos:" + std::to_string(rng.between(1, 100)) +
           ";cat:" + std::to_string(rng.between(2000000, 2099999)) +
           ";sid:" + std::to_string(rng.next() % 100000000) + "\"}</script>\n";
}

}  // namespace

void append_listing(std::string& out, Rng& rng, int index) {
    // Drawn before any markup, because the opening tag already needs the id. Its aria-labelledby
    // names the heading that append_title writes.
    const Listing listing = make_listing(rng, index);
    out += "<li class=\"Product Product--list js-product\" data-auction-id=\"" + listing.id +
           "\" data-position=\"" + std::to_string(index) + "\" aria-labelledby=\"title-" +
           listing.id + "\">\n";
    out += "<div class=\"Product__inner u-flex\"><div class=\"Product__column\">\n";
    append_image(out, rng, listing);
    out += "<div class=\"Product__detail\"><div class=\"Product__detailInner\">\n";
    append_title(out, listing);
    append_prices(out, rng, listing);
    append_other_info(out, rng, listing);
    append_categories(out, rng);
    append_seller(out, rng);
    append_icons(out, rng);
    append_description(out, rng);
    append_actions(out, listing);
    // Closes the two detail divs only. The JSON block that follows still belongs to the column,
    // which the last literal closes together with the inner div and the list item.
    out += "</div></div>\n";
    append_data(out, rng, listing);
    out += "</div></div>\n</li>\n";
}

}  // namespace kobelin::bench
