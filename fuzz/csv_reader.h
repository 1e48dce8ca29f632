#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobelin::fuzz {

using CsvRecord = std::vector<std::string>;

// Reads comma-separated records, each ended by CRLF, by the strict rules of RFC 4180: a quoted
// field is quoted as a whole and doubles its inner quotes; a bare field holds no quote, CR or
// LF. Absent when the text breaks any rule, so that it judges the writer rather than forgiving.
std::optional<std::vector<CsvRecord>> read_csv(std::string_view text);

}  // namespace kobelin::fuzz
