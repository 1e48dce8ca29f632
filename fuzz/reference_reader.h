#pragma once

#include "extraction/item_row.h"

#include <libxml/tree.h>

#include <optional>

namespace kobelin::fuzz {

// The listings of a parsed page, read the slow, obvious way: its own tree walk, its own class
// token split, one search per part. The page reader is tuned for speed; this is what it must
// agree with. Absent when the page fails.
std::optional<ItemList> reference_rows(const xmlDoc* doc);

}  // namespace kobelin::fuzz
