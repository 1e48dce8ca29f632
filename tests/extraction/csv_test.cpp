/*
 * Fixes the exact bytes that append_header and append_rows add to a string: column order, line
 * ends, absent values and quoting. Comparing the whole output with a literal also catches a stray
 * separator or a lost quote.
 */
#include "extraction/csv.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

constexpr const char* header =
    "商品名,現在価格,即決価格,入札件数,残り時間,商品URL,セラーID,評価,カテゴリ1,カテゴリ2,"
    "カテゴリ3,画像URL\r\n";

ItemRow full_row() {
    return ItemRow{"時計",    "1980", "-12",  "3",    "2日",    "https://x.example/a",
                   "seller1", "99",   "家電", "時計", "腕時計", "https://x.example/i.jpg"};
}

TEST(Csv, HeaderIsTheTwelveTitlesEndedByCrLf) {
    std::string out;
    append_header(out);
    EXPECT_EQ(out, header);
}

TEST(Csv, RowsAreWrittenInColumnOrder) {
    std::string out;
    // Two rows show that each one ends itself with CR LF and that no header comes between them.
    append_rows(out, {full_row(), full_row()});
    const std::string row =
        "時計,1980,-12,3,2日,https://x.example/a,seller1,99,家電,時計,腕時計,"
        "https://x.example/i.jpg\r\n";
    EXPECT_EQ(out, row + row);
}

TEST(Csv, AbsentValuesAreEmptyAndMissingPricesAreHyphens) {
    ItemRow row;
    row.cate1 = "本";
    std::string out;
    append_rows(out, {row});
    // Twelve fields, so eleven commas: the hyphens are columns 2 and 3, and the first category is
    // column 9.
    EXPECT_EQ(out, ",-,-,,,,,,本,,,\r\n");
}

TEST(Csv, QuotesOnlyFieldsThatNeedIt) {
    struct Case {
        std::string name;
        std::string written;
    };
    // A comma, a quote, a line feed or a lone carriage return calls for quotes, and inner quotes
    // are doubled; an apostrophe or a tab does not.
    for (const Case& c : std::vector<Case>{{"a,b", "\"a,b\""},
                                           {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                           {"line\nfeed", "\"line\nfeed\""},
                                           {"cr\rhere", "\"cr\rhere\""},
                                           {"plain 'text'\t", "plain 'text'\t"},
                                           {"", ""}}) {
        ItemRow row;
        row.name = c.name;
        std::string out;
        append_rows(out, {row});
        EXPECT_EQ(out, c.written + ",-,-,,,,,,,,,\r\n") << c.name;
    }
}

TEST(Csv, RatingKeepsItsLineFeedInsideQuotes) {
    ItemRow row;
    row.rating = "99\n(評価)";
    row.link = "https://x.example/?a=1,2";
    std::string out;
    append_rows(out, {row});
    // The line feed inside the field stays bare; only the record ends in CR LF.
    EXPECT_EQ(out, ",-,-,,,\"https://x.example/?a=1,2\",,\"99\n(評価)\",,,,\r\n");
}

}  // namespace
}  // namespace kobelin
