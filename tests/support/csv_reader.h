#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobelin::support {

using CsvRecord = std::vector<std::string>;

// Reads comma-separated records, each ended by CRLF, by the strict rules of RFC 4180: a quoted
// field is quoted as a whole, doubles its inner quotes and may hold anything else; a bare field
// holds no quote, CR or LF. Absent when the text breaks any rule (a stray quote, an unterminated
// quoted field, text after a closing quote, a bare CR or LF, a last record without its CRLF), so
// that it judges the writer rather than forgiving it. Written apart from extraction/csv.cpp.
std::optional<std::vector<CsvRecord>> read_csv(std::string_view text);

}  // namespace kobelin::support
