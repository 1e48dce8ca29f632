#pragma once

#include "extraction/item_row.h"

#include <string>

namespace kobelin {

inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Appends the header row, CRLF-ended, to `out`.
void append_header(std::string& out);

// Appends one CRLF-ended row per item, quoting fields that hold a comma, a double quote, a CR
// or a LF.
void append_rows(std::string& out, const ItemList& rows);

}  // namespace kobelin
