/*
 * Walks the text once with a single position shared by both functions: read_field consumes one
 * field and stops on the character after it, and read_csv decides from that character whether the
 * record goes on, ends or breaks the rules. One violation discards all records read so far.
 */
#include "tests/support/csv_reader.h"

namespace kobelin::support {
namespace {

// Reads one field starting at `at`, leaving `at` on the character after it.
std::optional<std::string> read_field(std::string_view text, std::size_t& at) {
    std::string field;
    if (at < text.size() && text[at] == '"') {
        for (++at; at < text.size(); ++at) {
            if (text[at] != '"') {
                field += text[at];
            } else if (at + 1 < text.size() && text[at + 1] == '"') {
                // A doubled quote stands for one: "a""b" in quotes reads as a"b. The extra step
                // skips the second of the pair.
                field += '"';
                ++at;
            } else {
                ++at;
                return field;
            }
        }
        return std::nullopt;  // the closing quote is missing
    }
    // Stopping at the end of the text is no error here; read_csv rejects it for want of a CRLF.
    while (at < text.size() && text[at] != ',' && text[at] != '\r') {
        if (text[at] == '"' || text[at] == '\n') return std::nullopt;
        field += text[at++];
    }
    return field;
}

}  // namespace

std::optional<std::vector<CsvRecord>> read_csv(std::string_view text) {
    std::vector<CsvRecord> records;
    std::size_t at = 0;
    // Empty text gives no records, while a lone CRLF gives one record with one empty field.
    while (at < text.size()) {
        CsvRecord record;
        for (;;) {
            std::optional<std::string> field = read_field(text, at);
            if (!field) return std::nullopt;
            record.push_back(std::move(*field));
            if (at < text.size() && text[at] == ',') {
                ++at;
                // A comma promises another field, so "a,\r\n" gives two, the second empty.
                continue;
            }
            if (text.substr(at, 2) != "\r\n") return std::nullopt;
            at += 2;
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace kobelin::support
