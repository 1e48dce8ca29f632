/*
 * Makes up the contents of a search result page and leaves the markup to
 * site::realistic_page_html. result_page seeds one Rng from the request and fills the listings in
 * order from it, then adds the pager links and one last draw as the seed for the page's noise. As
 * the listings are drawn one after another, a page of 10 and a page of 100 with the same seed
 * begin with the same ten listings. Adding or moving a draw changes the values that follow.
 */
#include "bench/page_generator.h"

#include "site/markup.h"
#include "site/result_page.h"

#include <array>
#include <string_view>

namespace kobelin::bench {
namespace {

using site::grouped;
using site::Rng;

constexpr std::string_view origin = "https://auction.example";

// Includes an ampersand, quotes, a comma and symbols on purpose, so titles exercise escaping and
// CSV quoting. The values are passed on as plain text here. Keep the array size equal to the list,
// since a larger size would leave empty entries.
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

// Repeats act as weights: days and hours hold three of the eight places each.
constexpr std::array<std::string_view, 8> time_units = {"日",   "時間", "分", "日",
                                                        "時間", "日",   "秒", "時間"};

constexpr std::array<std::string_view, 8> seller_stems = {
    "tk_shop", "mizuho", "kura-ya", "retro_box", "hanabi", "sora", "kobo", "nagare"};

std::string title_of(Rng& rng) {
    std::string title;
    const int words = rng.between(4, 8);
    for (int i = 0; i < words; ++i) {
        if (i > 0) title += ' ';
        title += rng.pick(title_words);
    }
    return title;
}

// A current price, and four times in ten a buy-it-now price, twice "即決 -" (none set).
std::vector<std::string> price_texts(Rng& rng) {
    const int current = rng.between(1, 250000);
    // Label and amount are separated by a line break, unlike the unset form below, which uses a
    // space and a dash.
    std::vector<std::string> texts = {"現在\n" + grouped(current) + "円"};
    const int kind = rng.between(1, 10);
    if (kind <= 4) {
        // The added amount starts at 0, so this price can equal the current one but never fall
        // below it.
        texts.push_back("即決\n" + grouped(current + rng.between(0, 50000)) + "円");
    } else if (kind <= 6) {
        texts.emplace_back("即決 -");
    }
    return texts;
}

site::Listing listing(Rng& rng, int index) {
    site::Listing item;
    // The offset keeps the number at ten digits, and the largest sum, 1999999999, fits a 32-bit
    // int.
    const std::string id = "k" + std::to_string(1000000000 + rng.between(0, 999999999));
    item.link = std::string(origin) + "/jp/auction/" + id;
    item.title = title_of(rng);
    item.image = "https://img.auction.example/i/" + id + "/" + std::to_string(index) +
                 "_1.jpg?w=300&h=300&q=80";
    item.price_texts = price_texts(rng);
    item.bids = std::to_string(rng.between(0, 180));
    item.time_left = std::to_string(rng.between(1, 59)) + std::string(rng.pick(time_units));
    // The names below are appended, so anything a new Listing already holds has to go first;
    // otherwise it would stay in front of the drawn ones.
    item.categories.clear();
    const int categories = rng.between(1, 4);
    for (int i = 0; i < categories; ++i) item.categories.emplace_back(rng.pick(category_names));
    item.seller = std::string(rng.pick(seller_stems)) + std::to_string(rng.between(1, 9999));
    if (rng.chance(10)) {
        // Stands for a seller without a rating. The reset is explicit so that no initial value of
        // the field remains.
        item.rating.reset();
    } else {
        // The whole part drops the last digit of its draw, and the decimal is drawn apart: 957 and
        // 3 give 95.3.
        item.rating =
            std::to_string(rng.between(900, 1000) / 10) + "." + std::to_string(rng.between(0, 9));
    }
    return item;
}

// The five numbered links are the same whatever the page holds, and do not follow the number of
// listings. Only the last link depends on the request, so a reader must go by it, not by the
// numbers, to know whether another page follows.
std::vector<site::PagerLink> pager(const std::optional<std::string>& next) {
    std::vector<site::PagerLink> links;
    for (int page = 1; page <= 5; ++page) {
        // The b value is the position of a page's first item at 100 per page: page 1 gives 1, page
        // 3 gives 201.
        links.push_back({std::to_string(page),
                         std::string(origin) +
                             "/search?p=k&b=" + std::to_string((page - 1) * 100 + 1) + "&n=100"});
    }
    // Tests presence, not content: an empty string that was set still produces a link.
    if (next) links.push_back({"次へ", *next});
    return links;
}

}  // namespace

std::string result_page(const PageSpec& shape) {
    Rng rng(shape.seed);
    std::vector<site::Listing> listings;
    // Counts from 1, and the index ends up in the image path. A count of zero or less gives no
    // listings.
    for (int index = 1; index <= shape.listings; ++index) listings.push_back(listing(rng, index));
    // The noise draws from a stream of its own, so that the listings do not depend on it.
    return site::realistic_page_html(listings, pager(shape.next), rng.next());
}

}  // namespace kobelin::bench
