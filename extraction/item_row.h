#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kobelin {

// A listed price. Absent when the listing shows none (written as "-"); otherwise the
// integer as canonical decimal text ("-12", "0", "1980"), so no size limit applies.
using Price = std::optional<std::string>;

// The twelve values of one listing, in the column order of the result file.
struct ItemRow {
    std::string name;
    Price currentprice;
    Price fixedprice;
    std::string label;
    std::string lefttime;
    std::optional<std::string> link;
    std::optional<std::string> sellerID;
    std::string rating;
    std::string cate1;
    std::string cate2;
    std::string cate3;
    std::optional<std::string> photoLink;

    bool operator==(const ItemRow&) const = default;
};

using ItemList = std::vector<ItemRow>;

}  // namespace kobelin
