/*
 * Builds a small made-up auction site in which a listing's number decides its text, prices and
 * seller, so a page comes out the same on each request. A request's offset goes through page_at to
 * a page number, page_html gathers that page's listings and pager links, and
 * site::result_page_html turns them into the answer. page_url writes the offsets that page_at
 * reads back, so the two must keep the same formula.
 */
#include "tools/sample_pages.h"

#include "extraction/run.h"
#include "site/markup.h"

#include <cstddef>
#include <string_view>

namespace kobelin::sample {
namespace {

using site::full_width;
using site::grouped;

constexpr std::array<std::string_view, 12> subjects = {
    "腕時計 自動巻き",  "一眼レフカメラ",    "単焦点レンズ 50mm", "万年筆 14K",
    "着物 正絹 訪問着", "LPレコード 帯付き", "陶器 花瓶",         "フィギュア 初版",
    "ゲーム機 本体",    "鉄道模型 Nゲージ",  "茶道具 棗",         "ラジオ 真空管"};
constexpr std::array<std::string_view, 6> conditions = {
    "美品", "動作確認済み", "ジャンク", "新品未開封", "未使用, 保管品", "昭和レトロ"};
constexpr std::array<std::string_view, 9> categories = {
    "アンティーク、コレクション", "家電、AV、カメラ",   "ファッション",
    "おもちゃ、ゲーム",           "本、雑誌",           "音楽",
    "住まい、インテリア",         "ホビー、カルチャー", "腕時計、アクセサリー"};
constexpr std::array<std::string_view, 6> sellers = {"kura_ya",  "mizuho-shop", "retro_box",
                                                     "hanabi77", "sora_kobo",   "nagare"};

template <std::size_t N>
std::string_view nth(const std::array<std::string_view, N>& words, int n) {
    // Wraps round the end of the list. n must not be negative: the cast would make it a huge
    // number before the remainder is taken.
    return words[static_cast<std::size_t>(n) % N];
}

std::vector<std::string> price_texts(int n) {
    // The product is taken first, so the price lies between 500 and 48499. For n = 8 it is 500 +
    // 1096 = 1596, and 8 % 6 = 2 picks both forms, buy-it-now at 4596.
    const int current = 500 + n * 137 % 48000;
    const std::string now = "現在\n" + grouped(current) + "円";
    const std::string buy = "即決\n" + grouped(current + 3000) + "円";
    switch (n % 6) {
        case 0:
            return {now, "送料無料"};
        case 1:
            return {buy};
        case 2:
            return {now, buy};
        case 3:
            return {now, "即決 -"};
        case 4:
            return {full_width(now), full_width(buy)};
        default:
            return {};
    }
}

site::Listing listing(int n, const std::string& origin) {
    const std::string id = "s" + std::to_string(100000 + n);
    site::Listing item;
    // 5 shares no factor with the 12 subjects, so twelve listings in a row show them all: 7 gives
    // index 35 % 12 = 11.
    item.title = std::string(nth(conditions, n)) + " " + std::string(nth(subjects, n * 5)) +
                 " No." + std::to_string(n);
    item.link = origin + "/item/" + id;
    item.price_texts = price_texts(n);
    item.bids = std::to_string(n * 7 % 41);
    item.time_left = std::to_string(n % 23 + 1) + (n % 2 == 0 ? "時間" : "日");
    item.categories.clear();
    // One to three categories, without repeats, as steps of 4 in a list of 9 land apart: 8 takes
    // indexes 8, 3 and 7.
    for (int c = 0; c <= n % 3; ++c) item.categories.emplace_back(nth(categories, n + c * 4));
    item.image = origin + "/img/" + id + ".jpg";
    item.seller = std::string(nth(sellers, n)) + std::to_string(n % 50);
    if (n % 9 == 0) {
        item.rating.reset();  // a new seller without a rating yet
    } else {
        item.rating = std::to_string(90 + n % 10) + "." + std::to_string(n % 10);
    }
    return item;
}

}  // namespace

std::vector<site::Listing> page_listings(int page, const std::string& origin) {
    int first = 1;
    // Page 3 starts at 1 + 100 + 100 = 201. at() throws std::out_of_range for a page past the
    // last, and below for one under 1.
    for (int p = 1; p < page; ++p) first += listings_per_page.at(static_cast<std::size_t>(p - 1));
    std::vector<site::Listing> listings;
    for (int i = 0; i < listings_per_page.at(static_cast<std::size_t>(page - 1)); ++i) {
        listings.push_back(listing(first + i, origin));
    }
    return listings;
}

std::string page_url(int page, const std::string& origin, const std::string& keyword) {
    std::string url = search_url(origin, keyword);
    // Pages 2 and 3 get 101 and 201. This matches the numbering in page_listings only while each
    // page but the last is as long as the first.
    if (page > 1) url += "&b=" + std::to_string((page - 1) * listings_per_page[0] + 1);
    return url;
}

std::string page_html(int page, const std::string& origin, const std::string& keyword) {
    std::vector<site::PagerLink> pager;
    for (int p = 1; p <= static_cast<int>(listings_per_page.size()); ++p) {
        pager.push_back({std::to_string(p), page_url(p, origin, keyword)});
    }
    if (page < static_cast<int>(listings_per_page.size())) {
        pager.push_back({"次へ", page_url(page + 1, origin, keyword)});
    }
    return site::result_page_html(page_listings(page, origin), pager);
}

namespace {

// The page an offset stands for, as page_url writes it; 0 for any other offset.
int page_at(const std::string& offset) {
    if (offset.empty()) return 1;
    for (int page = 2; page <= static_cast<int>(listings_per_page.size()); ++page) {
        // Compared as text, so only the spelling page_url writes counts: "101" is page 2, while
        // "1", "0101" and "150" end in 0.
        if (offset == std::to_string((page - 1) * listings_per_page[0] + 1)) return page;
    }
    return 0;
}

}  // namespace

site::HttpsServer::Handler pages_handler(const std::string& origin) {
    return [origin](const httplib::Request& request, httplib::Response& response) {
        const int page =
            request.path == "/search/search" ? page_at(request.get_param_value("b")) : 0;
        const std::string content_type(site::html_utf8);
        if (page == 0) {
            response.status = 404;
            response.set_content(site::result_page_html({}), content_type.c_str());
            return;
        }
        response.set_content(page_html(page, origin, request.get_param_value("p")),
                             content_type.c_str());
    };
}

void serve(site::HttpsServer& server) { server.set_fallback(pages_handler(server.origin())); }

}  // namespace kobelin::sample
