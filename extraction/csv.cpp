/*
 * Turns listings into CSV text by appending to a string the caller owns, so header and rows can be
 * gathered in one buffer. The column order in append_row must stay that of header_row.
 */
#include "extraction/csv.h"

namespace kobelin {
namespace {

void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    // Inner quotes are doubled: a"b becomes "a""b".
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Needs no quoting, since a price is decimal text or "-".
void append_price(std::string& out, const Price& price) { out += price ? *price : "-"; }

// An absent value adds nothing; append_row still writes the commas around it, so later columns
// keep their places.
void append_optional(std::string& out, const std::optional<std::string>& value) {
    if (value) append_field(out, *value);
}

void append_row(std::string& out, const ItemRow& row) {
    append_field(out, row.name);
    out += ',';
    append_price(out, row.currentprice);
    out += ',';
    append_price(out, row.fixedprice);
    for (const std::string* text : {&row.label, &row.lefttime}) {
        out += ',';
        append_field(out, *text);
    }
    out += ',';
    append_optional(out, row.link);
    out += ',';
    append_optional(out, row.sellerID);
    for (const std::string* text : {&row.rating, &row.cate1, &row.cate2, &row.cate3}) {
        out += ',';
        append_field(out, *text);
    }
    out += ',';
    append_optional(out, row.photoLink);
    out += "\r\n";
}

}  // namespace

void append_header(std::string& out) { out += header_row; }

void append_rows(std::string& out, const ItemList& rows) {
    for (const ItemRow& row : rows) append_row(out, row);
}

}  // namespace kobelin
