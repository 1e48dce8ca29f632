#pragma once

#include "extraction/item_row.h"

#include <string_view>

namespace kobelin {

// Reads text as an integer: Unicode white space at either end is ignored; between lies an
// optional sign and one or more Unicode decimal digits. Gives canonical decimal text.
// Throws ListingError for anything else.
std::string read_integer(std::string_view text);

// The two prices of one listing from the texts of its price spans, in document order.
struct ListingPrices {
    Price currentprice;
    Price fixedprice;
};
ListingPrices read_prices(const std::vector<std::string>& span_texts);

}  // namespace kobelin
