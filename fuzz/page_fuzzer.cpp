// A result page from arbitrary bytes: decoding, parsing, reading the listings and the pager,
// and writing the rows as CSV. The first byte picks the declared charset.
#include "check.h"
#include "reference_reader.h"
#include "utf8.h"

#include "extraction/csv.h"
#include "extraction/errors.h"
#include "extraction/page_reader.h"
#include "extraction/text_decoding.h"
#include "tests/support/csv_reader.h"

#include <libxml/parser.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace kobelin::fuzz {
namespace {

// The first byte is taken modulo the size of this list, so byte 8 picks index 2, Shift_JIS. Adding
// or reordering entries changes which charset a saved input runs under. "bogus" stands for a
// charset nobody knows, which falls back to UTF-8.
constexpr std::array<std::string_view, 6> charsets = {"",       "UTF-8",      "Shift_JIS",
                                                      "EUC-JP", "ISO-8859-1", "bogus"};

// Every href of every "a" element, found by a plain walk of the tree rather than through the
// element search under test.
bool is_some_href(const xmlNode* node, const std::string& value) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char*>(node->name), "a") == 0) {
            if (attribute(node, "href") == value) return true;
        }
        if (is_some_href(node->children, value)) return true;
    }
    return false;
}

// An absent price is written as "-", which is_canonical rejects as a number, so absence cannot
// pass for a price in the CSV.
std::string price_field(const Price& price) { return price ? *price : "-"; }

// The field order here is the column order of the CSV and has to follow append_rows. An absent
// optional field and an empty one both become an empty field, so the CSV round trip cannot tell
// them apart; the row comparison with the reference reader is separate from it.
support::CsvRecord expected_record(const ItemRow& row) {
    return {row.name,
            price_field(row.currentprice),
            price_field(row.fixedprice),
            row.label,
            row.lefttime,
            row.link.value_or(""),
            row.sellerID.value_or(""),
            row.rating,
            row.cate1,
            row.cate2,
            row.cate3,
            row.photoLink.value_or("")};
}

// Accepts an absent price, "0", or an optional minus and digits without a leading zero. "-15"
// passes; "-0", "007" and "+5" do not.
bool is_canonical(const Price& price) {
    if (!price || *price == "0") return true;
    std::string_view digits = *price;
    if (digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || digits[0] < '1' || digits[0] > '9') return false;
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

void check_row(const ItemRow& row) {
    for (const std::string& field : expected_record(row)) {
        require(is_valid_utf8(field), "a row field is not valid UTF-8");
    }
    require(row.name.find_first_of("\r\n") == std::string::npos, "name keeps a line break");
    // Only line feeds are barred from these fields, so a carriage return may remain, whereas the
    // name may hold neither.
    for (const std::string* text :
         {&row.label, &row.lefttime, &row.cate1, &row.cate2, &row.cate3}) {
        require(text->find('\n') == std::string::npos, "a line feed was not removed");
    }
    require(is_canonical(row.currentprice) && is_canonical(row.fixedprice),
            "a price is not canonical decimal");
}

// Writes the rows and reads them back with the strict reader. An empty list is checked too: it
// must give exactly one record, the header.
void check_csv(const ItemList& rows) {
    std::string out;
    append_header(out);
    append_rows(out, rows);
    require(is_valid_utf8(out), "the CSV output is not valid UTF-8");
    const std::optional<std::vector<support::CsvRecord>> records = support::read_csv(out);
    require(records.has_value(), "the CSV output breaks RFC 4180");
    // The extra record is the header. This check has to precede the indexing below, which relies
    // on that many records being there.
    require(records->size() == rows.size() + 1, "the CSV output has the wrong number of records");
    require((*records)[0].size() == 12, "the header has not twelve fields");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        require((*records)[i + 1] == expected_record(rows[i]),
                "a row does not read back as written");
    }
}

void check_pager(const PageDocument& page) {
    const std::optional<std::string> next = Checkpage(pager_links(page));
    if (!next) return;
    require(is_valid_utf8(*next), "the next-page link is not valid UTF-8");
    // The comparison is exact, so the link must be an href as the tree holds it, neither resolved
    // nor trimmed.
    require(is_some_href(page.top()->children, *next), "the next-page link is no href of the page");
}

}  // namespace
}  // namespace kobelin::fuzz

// libFuzzer calls this once, before the first input, so libxml2's global state is set up a single
// time rather than inside a measured run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kobelin;
    using namespace kobelin::fuzz;
    if (size == 0) return 0;
    const std::string_view charset = charsets[data[0] % charsets.size()];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string decoded = decode_to_utf8(body, charset);
    require(is_valid_utf8(decoded), "decoded text is not valid UTF-8");
    require(decoded.find('\0') == std::string::npos, "decoded text holds NUL");

    // The parser gets the raw body and the charset, not the text decoded above, so its own path
    // through decoding is exercised as well.
    const PageDocument page = parse_page(body, charset);
    require(page.doc != nullptr, "parse_page gave no document");
    ItemList rows;
    bool read = true;
    try {
        // When this throws, the assignment never happens and rows stays empty. Only ListingError
        // counts as an expected refusal; another exception type leaves the function uncaught and
        // ends the run as a finding.
        rows = Pagecrawling(page);
    } catch (const ListingError& error) {
        read = false;
        require(is_valid_utf8(error.what()), "an error description is not valid UTF-8");
    }
    const std::optional<ItemList> reference = reference_rows(page.doc.get());
    // Both readers must agree on whether the page fails before their rows are compared. With that
    // settled, read being true also means that reference holds a value, which the next line
    // dereferences.
    require(reference.has_value() == read, "Pagecrawling and the plain reading differ on failing");
    require(!read || *reference == rows, "Pagecrawling and the plain reading give different rows");
    for (const ItemRow& row : rows) check_row(row);
    check_csv(rows);
    check_pager(page);
    return 0;
}
