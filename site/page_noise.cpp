/*
 * Writes the parts of a search page that surround the listings, in two halves. The first runs from
 * the doctype to an open result list, and the second closes that list and what encloses it, so
 * listings must be appended between the two calls. The blocks go one after another into the same
 * output string, and those that vary draw from the one generator the Noise object holds. A draw
 * moves that generator on, so the order of the blocks and the number of draws in them decide the
 * later bytes.
 */
#include "site/page_noise.h"

#include <array>
#include <string>

namespace kobelin::site {
namespace {

constexpr std::array<std::string_view, 10> css_properties = {"margin:0 0 8px",
                                                             "padding:4px 12px",
                                                             "color:#333",
                                                             "font-size:13px",
                                                             "line-height:1.5",
                                                             "display:flex",
                                                             "border-bottom:1px solid #e5e5e5",
                                                             "background:#f7f7f7",
                                                             "white-space:nowrap",
                                                             "overflow:hidden"};

// Written unescaped both as text in the side bar and inside single-quoted script strings, so a
// name must hold no single quote, backslash, < or &.
constexpr std::array<std::string_view, 12> filter_names = {"新品",
                                                           "中古",
                                                           "未使用に近い",
                                                           "目立った傷や汚れなし",
                                                           "やや傷や汚れあり",
                                                           "全体的に状態が悪い",
                                                           "送料無料",
                                                           "ストア",
                                                           "個人",
                                                           "即決価格あり",
                                                           "値下げ交渉あり",
                                                           "匿名配送"};

void append_meta(std::string& out, Rng& rng) {
    out +=
        "<meta charset=\"UTF-8\">\n<meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\">\n<title>検索結果 - オークション</title>\n";
    for (int i = 0; i < 24; ++i) {
        // The attributes view temporary strings, which live until this statement ends; keeping the
        // list in a variable would leave the views dangling. open() also escapes the & in the
        // content.
        open(out, "meta",
             {{"property", "og:extra" + std::to_string(i)},
              {"content", "検索結果の一覧 & 関連する出品 " + std::to_string(rng.next())}});
        out += '\n';
    }
    for (int i = 0; i < 16; ++i) {
        open(out, "link",
             {{"rel", "preload"},
              {"as", i % 2 == 0 ? "script" : "style"},
              {"href", "https://s.auction.example/assets/" + std::to_string(i) + "/bundle." +
                           std::to_string(rng.next() % 1000000) + ".js"},
              {"crossorigin", "anonymous"}});
        out += '\n';
    }
}

// About 40 kB of rules, as a site's inlined critical styles.
void append_styles(std::string& out, Rng& rng) {
    out += "<style type=\"text/css\" data-critical=\"true\">\n";
    for (int i = 0; i < 700; ++i) {
        out += ".Product__x" + std::to_string(i) + " > .u-m" + std::to_string(rng.between(0, 99)) +
               ",.Sidebar__item--" + std::to_string(i) + "{";
        // The first declaration goes by index, so rule 13 gets entry 3, font-size:13px; the second
        // is drawn and may repeat it.
        out += css_properties[static_cast<std::size_t>(i) % css_properties.size()];
        out += ';';
        out += rng.pick(css_properties);
        out += "}\n";
    }
    out += "</style>\n";
}

// Inline scripts with a configuration object; they hold no closing-tag sequence.
void append_scripts(std::string& out, Rng& rng, int count) {
    // The script takes up an existing configuration object if there is one. page_end() writes the
    // block again with a smaller count, so when run it would replace k0 to k119 and keep k120 to
    // k299.
    out += "<script type=\"text/javascript\">\n(function(w,d){'use strict';var c=w.__cfg||{};\n";
    for (int i = 0; i < count; ++i) {
        out += "c.k" + std::to_string(i) + "={id:" + std::to_string(rng.next() % 100000) +
               ",on:function(e){return e&&e.k" + std::to_string(i) +
               ">0?d.querySelector('.js-product'):null},label:'" +
               std::string(rng.pick(filter_names)) + "'};\n";
    }
    out += "w.__cfg=c;})(window,document);\n</script>\n";
}

void append_structured_data(std::string& out, Rng& rng) {
    out +=
        "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
        "\"@type\":\"ItemList\",\"itemListElement\":[";
    for (int i = 0; i < 40; ++i) {
        if (i > 0) out += ',';
        // Positions count from 1. The remainder keeps the number to at most ten digits, without
        // padding, so its length can vary.
        out += "{\"@type\":\"ListItem\",\"position\":" + std::to_string(i + 1) +
               ",\"url\":\"https://auction.example/jp/auction/k" +
               std::to_string(rng.next() % 10000000000) + "\"}";
    }
    out += "]}</script>\n";
}

// Makes no draw, so the header does not depend on the seed. The text bypasses escaped(), so the &
// in the search value has to be written as a character reference here.
void append_site_header(std::string& out) {
    out +=
        "<header class=\"Header u-flex\" role=\"banner\"><div class=\"Header__inner\">"
        "<a class=\"Header__logo\" href=\"https://auction.example/\" aria-label=\"トップへ\">"
        "オークション</a><form class=\"SearchBox\" action=\"/search\" method=\"get\" "
        "role=\"search\"><input class=\"SearchBox__input\" type=\"search\" name=\"p\" "
        "value=\"腕時計 &amp; カメラ\" aria-label=\"キーワード\" autocomplete=\"off\">"
        "<button class=\"SearchBox__button\" type=\"submit\">検索</button></form>"
        "<nav class=\"Header__nav\" aria-label=\"メニュー\"><ul>";
    for (std::string_view item : {"マイページ", "出品", "ウォッチ", "閲覧履歴", "ヘルプ"}) {
        out += "<li class=\"Header__navItem\"><a class=\"Header__navLink\" href=\"#\">";
        out += item;
        out += "</a></li>";
    }
    out += "</ul></nav></div></header>\n";
}

// The filter side bar: many small form controls, as result pages carry.
void append_sidebar(std::string& out, Rng& rng) {
    out += "<aside class=\"Sidebar\" aria-label=\"絞り込み\"><div class=\"Sidebar__inner\">\n";
    for (int group = 0; group < 12; ++group) {
        out += "<section class=\"Sidebar__group\" data-group=\"" + std::to_string(group) +
               "\"><h2 class=\"Sidebar__title\">" + std::string(rng.pick(filter_names)) +
               "</h2><ul class=\"Sidebar__list\">\n";
        for (int item = 0; item < 12; ++item) {
            std::string id = "f";
            // The underscore keeps the ids apart: group 1 item 11 gives f1_11 and group 11 item 1
            // gives f11_1, which would otherwise both be f111. The label's for attribute needs the
            // id to be unique.
            id += std::to_string(group) + "_" + std::to_string(item);
            out += "<li class=\"Sidebar__item Sidebar__item--" + std::to_string(item) +
                   "\"><label class=\"Check\" for=\"" + id +
                   "\"><input class=\"Check__input\" "
                   "type=\"checkbox\" id=\"" +
                   id + "\" name=\"" + id +
                   "\" value=\"1\" "
                   "data-rapid=\"slk:filter;pos:" +
                   std::to_string(item) + "\">" + "<span class=\"Check__label\">" +
                   std::string(rng.pick(filter_names)) + "&nbsp;(" +
                   grouped(rng.between(0, 99999)) + ")</span></label></li>\n";
        }
        out += "</ul></section>\n";
    }
    out += "</div></aside>\n";
}

// The text alone decides if a link is the next link. The first link is marked current unless it is
// the next link, and the page number is the index plus one. For 1 without href, then 2 and 次へ with
// one, the anchors carry data-page 1, data-page 2 and the next link's data-ylk.
void append_pager(std::string& out, const std::vector<PagerLink>& pager) {
    out +=
        "<div class=\"Pager\" role=\"navigation\" aria-label=\"ページ送り\"><ul "
        "class=\"Pager__lists\">\n";
    for (std::size_t i = 0; i < pager.size(); ++i) {
        const PagerLink& link = pager[i];
        const std::string number = std::to_string(i + 1);
        const bool next = link.text == "次へ";
        out += next ? "<li class=\"Pager__list Pager__list--next\">" : "<li class=\"Pager__list\">";
        const std::string_view cls =
            next ? "Pager__link u-textBold" : (i == 0 ? "Pager__link is-current" : "Pager__link");
        if (next && link.href) {
            open(out, "a",
                 {{"class", cls},
                  {"href", *link.href},
                  {"data-ylk", "rsec:pagination;slk:next"},
                  {"aria-label", "次のページ"}});
        } else if (link.href) {
            open(out, "a", {{"class", cls}, {"href", *link.href}, {"data-page", number}});
        } else {
            // Without a target the href is left out altogether, since an empty one would link to
            // the page itself. A next link without a target also comes here, keeps its bold class
            // and gets a data-page.
            open(out, "a", {{"class", cls}, {"data-page", number}});
        }
        out += escaped(link.text);
        out += "</a></li>\n";
    }
    out += "</ul></div>\n";
}

void append_footer(std::string& out) {
    out += "<footer class=\"Footer\" role=\"contentinfo\"><ul class=\"Footer__links\">";
    for (std::string_view item :
         {"利用規約", "プライバシー", "ガイドライン", "お問い合わせ", "会社概要"}) {
        out += "<li><a href=\"#\">";
        out += item;
        out += "</a></li>";
    }
    out += "</ul><p class=\"Footer__copy\">&copy; Kobelin sample pages</p></footer>\n";
}

}  // namespace

// The calls share rng_, so swapping two that draw changes the bytes of a given seed. On return six
// elements inside body are still open: two wrapper divs, main, the search result, the product box
// and the list. page_end() has to close just these.
void Noise::page_start(std::string& out, int listings) {
    out += "<!DOCTYPE html>\n<html lang=\"ja\" class=\"no-js\">\n<head>\n";
    append_meta(out, rng_);
    append_styles(out, rng_);
    append_scripts(out, rng_, 300);
    append_structured_data(out, rng_);
    out +=
        "</head>\n<body class=\"Page Page--search\" data-page=\"search\">\n"
        "<div id=\"wrapper\" class=\"l-wrapper\"><div class=\"l-contents u-flex\">\n";
    append_site_header(out);
    append_sidebar(out, rng_);
    // The total shown is only a multiple of the listings passed in: 50 of them give 1,850.
    out +=
        "<main class=\"l-main\" role=\"main\"><div class=\"SearchResult\">"
        "<p class=\"SearchResult__count\">" +
        grouped(listings * 37) +
        "件</p>\n<div class=\"Products Products--list\"><ul class=\"Products__items\">\n";
}

// Closes what page_start() left open, from the inside out. The pager goes between the end of the
// product box and the end of the search result, so it lands inside main, while the footer comes
// after both wrappers.
void Noise::page_end(std::string& out, const std::vector<PagerLink>& pager) {
    out += "</ul></div>\n";
    append_pager(out, pager);
    out += "</div></main>\n</div></div>\n";
    append_footer(out);
    append_scripts(out, rng_, 120);
    out += "</body>\n</html>\n";
}

}  // namespace kobelin::site
