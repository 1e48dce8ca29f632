/*
 * Feeds tables of texts to read_integer and read_prices and compares the results as text. An
 * accepted integer is expected in normalised decimal form, not as a number, which lets thirty
 * digits through. A labelled span yields the current or the fixed price, a price without a
 * recognised label stays nullopt, and a labelled text that holds no integer must raise
 * ListingError.
 */
#include "extraction/price.h"
#include "extraction/errors.h"

#include <gtest/gtest.h>

namespace kobelin {
namespace {

struct IntegerCase {
    const char* text;
    const char* value;  // null: the text is not an integer
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntegerCase. Without it a failing case would print as the raw bytes of two pointers.
void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text));
}

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, ReadsOrRejects) {
    const IntegerCase& c = GetParam();
    if (c.value == nullptr) {
        EXPECT_THROW(read_integer(c.text), ListingError) << c.text;
    } else {
        // Equal numbers are not enough here: "007" has to come back as "7", and "-0" without its
        // sign.
        EXPECT_EQ(read_integer(c.text), c.value) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadInteger,
    testing::Values(IntegerCase{"980", "980"}, IntegerCase{"  980\t", "980"},
                    IntegerCase{"\u3000"
                                "980"
                                "\u3000",
                                "980"},  // ideographic spaces
                    IntegerCase{"\u00A0"
                                "12"
                                "\u2003",
                                "12"},                                // no-break and em space
                    IntegerCase{"\uFF11\uFF19\uFF18\uFF10", "1980"},  // full-width digits
                    IntegerCase{"\u0661\u0662", "12"},                // Arabic-Indic digits
                    IntegerCase{"+5", "5"}, IntegerCase{"-5", "-5"}, IntegerCase{"007", "7"},
                    IntegerCase{"-0", "0"}, IntegerCase{"0", "0"},
                    IntegerCase{"123456789012345678901234567890", "123456789012345678901234567890"},
                    IntegerCase{"", nullptr}, IntegerCase{"   ", nullptr},
                    IntegerCase{"+", nullptr}, IntegerCase{"1 2", nullptr},
                    IntegerCase{"1.5", nullptr}, IntegerCase{"1_000", nullptr},
                    IntegerCase{"--1", nullptr},
                    IntegerCase{"\u2460", nullptr},  // circled one is a digit, not decimal
                    IntegerCase{"\u00B2", nullptr},  // superscript two likewise
                    IntegerCase{"12\xFF", nullptr}, IntegerCase{"即決", nullptr}));

// A nullopt means that the spans gave no such price, which differs from "0", the fixed price
// expected for a lone hyphen.
struct PricesCase {
    std::vector<std::string> spans;
    Price current;
    Price fixed;
};

void PrintTo(const PricesCase& c, std::ostream* os) { *os << testing::PrintToString(c.spans); }

class ReadPrices : public testing::TestWithParam<PricesCase> {};

TEST_P(ReadPrices, FollowsTheSpanRules) {
    const PricesCase& c = GetParam();
    const ListingPrices prices = read_prices(c.spans);
    EXPECT_EQ(prices.currentprice, c.current);
    EXPECT_EQ(prices.fixedprice, c.fixed);
}

// The label has to be unbroken: a line break after 現在 is skipped, but one inside it, as in the
// last case, leaves the span unrecognised and its 7 unread.
INSTANTIATE_TEST_SUITE_P(
    Spans, ReadPrices,
    testing::Values(PricesCase{{}, std::nullopt, std::nullopt},
                    PricesCase{{"現在\n980円"}, "980", std::nullopt},
                    PricesCase{{"現在\n1,980円"}, "1980", std::nullopt},
                    PricesCase{{"即決\n-"}, std::nullopt, "0"},
                    PricesCase{{"即決 2,500 円"}, std::nullopt, "2500"},
                    PricesCase{{"現在 100円", "即決 300円"}, "100", "300"},
                    PricesCase{{"現在 100円", "現在 200円"}, "200", std::nullopt},  // later wins
                    PricesCase{{"送料無料", "現在 50円"}, "50", std::nullopt},      // passed over
                    PricesCase{{"現\n在 7円"}, std::nullopt, std::nullopt}));

// One bad span fails the whole call, even after a good one: in the last case the 100 already read
// is not returned.
TEST(ReadPrices, RejectsTextsThatAreNotIntegers) {
    EXPECT_THROW(read_prices({"現在 即決 100円"}), ListingError);  // 即決 stays behind
    EXPECT_THROW(read_prices({"現在 価格未定"}), ListingError);
    EXPECT_THROW(read_prices({"現在 100円", "即決 なし"}), ListingError);
}

}  // namespace
}  // namespace kobelin
