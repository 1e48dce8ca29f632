#pragma once

#include "extraction/item_row.h"

#include <string>
#include <string_view>

namespace kobelin {

// How every result file begins: the UTF-8 byte order mark, then the header row, CRLF-ended.
inline constexpr std::string_view file_header =
    "\xEF\xBB\xBF商品名,現在価格,即決価格,入札件数,残り時間,商品URL,セラーID,評価,カテゴリ1,"
    "カテゴリ2,カテゴリ3,画像URL\r\n";
inline constexpr std::string_view utf8_bom = file_header.substr(0, 3);
inline constexpr std::string_view header_row = file_header.substr(utf8_bom.size());

// Appends the header row, CRLF-ended, to `out`.
void append_header(std::string& out);

// Appends one CRLF-ended row per item, quoting fields that hold a comma, a double quote, a CR
// or a LF.
void append_rows(std::string& out, const ItemList& rows);

}  // namespace kobelin
