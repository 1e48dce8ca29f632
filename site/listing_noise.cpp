// The parts of a real listing's markup that the reader passes over.
#include "site/page_noise.h"

#include <array>

namespace kobelin::site {
namespace {

// Entries are appended as they stand, so they must hold no characters that markup reserves.
// Changing their number or order changes the page drawn from a given seed.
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

// Shared by badges(), icons() and data(), which write the names unescaped into text, quoted
// attributes and JSON strings. A name with a double quote, a backslash, < or & would break one of
// these.
constexpr std::array<std::string_view, 10> badge_names = {
    "新着",   "送料無料", "値下げ",   "注目",     "即決あり",
    "ストア", "アプリ割", "匿名配送", "ポイント", "返品可"};

}  // namespace

void Noise::badges(std::string& out) {
    open(out, "ul", {{"class", "Product__badges"}, {"aria-label", "特徴"}});
    // The count is drawn first, then one name per badge, so the same name can come twice; the
    // index in the class still tells the entries apart.
    const int count = rng_.between(1, 4);
    for (int i = 0; i < count; ++i) {
        out += "<li class=\"Product__badge Badge Badge--" + std::to_string(i) + "\">";
        out += rng_.pick(badge_names);
        out += "</li>";
    }
    out += "</ul>";
}

void Noise::tax_and_postage(std::string& out) {
    out += "<span class=\"Product__priceTax u-textGray\">（税込 " +
           grouped(rng_.between(1, 275000)) + "&nbsp;円）</span>\n";
    // The attribute and the visible amount are separate draws and need not agree.
    out += "<span class=\"Product__postage\" data-postage=\"" +
           std::to_string(rng_.between(0, 2000)) + "\">送料&nbsp;&yen;" +
           grouped(rng_.between(0, 2000)) + "</span>\n";
}

void Noise::icons(std::string& out) {
    out += "<ul class=\"Product__icons u-flex\" role=\"list\">";
    for (int i = 0; i < 14; ++i) {
        // One draw serves the label, the title and the text, so the three agree within an entry.
        const auto name = std::string(rng_.pick(badge_names));
        out += "<li class=\"Product__icon Product__icon--" + std::to_string(i) +
               (rng_.chance(50) ? " is-active" : "") + "\" role=\"listitem\" data-icon=\"" +
               std::to_string(i) + "\" aria-label=\"" + name + "\" title=\"" + name + "\">" + name +
               "</li>";
    }
    out += "</ul>\n";
}

void Noise::description(std::string& out) {
    out += "<div class=\"Product__description is-collapsed\" aria-hidden=\"true\"><p>";
    const int phrases = rng_.between(30, 44);
    for (int i = 0; i < phrases; ++i) {
        out += rng_.pick(description_phrases);
        // A break follows every fourth phrase, at i = 3, 7, 11 and so on: 30 phrases get 7 breaks.
        if (i % 4 == 3) out += "<br>\n";
    }
    out += "</p></div>\n";
}

// Makes no draw, so it leaves the generator's sequence as it was. id goes in unescaped and must be
// fit for a double-quoted attribute.
void Noise::actions(std::string& out, std::string_view id) {
    out +=
        "<div class=\"Product__actions\"><button class=\"Button Button--watch js-watch\" "
        "type=\"button\" data-auction-id=\"";
    out += id;
    out +=
        "\" aria-pressed=\"false\" aria-label=\"ウォッチリストに追加\">"
        "<svg class=\"Icon Icon--heart\" viewBox=\"0 0 24 24\" width=\"20\" height=\"20\" "
        "aria-hidden=\"true\" focusable=\"false\"><path d=\"M12 21.4l-1.5-1.3C5.4 15.4 2 12.3 "
        "2 8.5 2 5.4 4.4 3 7.5 3c1.7 0 3.4.8 4.5 2.1C13.1 3.8 14.8 3 16.5 3 19.6 3 22 5.4 22 "
        "8.5c0 3.8-3.4 6.9-8.6 11.6L12 21.4z\"></path></svg><span class=\"Button__text\">"
        "ウォッチ</span></button></div>\n";
}

// The JSON is put together by hand. Character references are not decoded inside a script, so id
// and image go in raw; they must hold no double quote, backslash or closing script tag.
void Noise::data(std::string& out, std::string_view id, std::string_view image) {
    out += "<script type=\"application/json\" class=\"js-product-data\">{\"id\":\"" +
           std::string(id) + "\",\"pos\":" + std::to_string(rng_.between(1, 100)) +
           ",\"cid\":" + std::to_string(rng_.between(2000000, 2099999)) + ",\"img\":\"" +
           std::string(image) +
           "\",\"flags\":{\"free_ship\":" + (rng_.chance(30) ? "true" : "false") +
           ",\"store\":false,\"new\":true},\"tags\":[";
    for (int i = 0; i < 12; ++i) {
        // The comma precedes each tag but the first, since JSON allows no trailing one.
        if (i > 0) out += ',';
        out += '"';
        out += rng_.pick(badge_names);
        out += '"';
    }
    out += "],\"rapid\":\"rsec:itm;slk:tc;pos:" + std::to_string(rng_.between(1, 100)) +
           ";cat:" + std::to_string(rng_.between(2000000, 2099999)) +
           ";sid:" + std::to_string(rng_.next() % 100000000) + "\"}</script>\n";
}

}  // namespace kobelin::site
