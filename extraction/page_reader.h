#pragma once

#include "extraction/item_row.h"
#include "extraction/page_document.h"

#include <optional>
#include <string>
#include <vector>

namespace kobelin {

// The page's listings in document order. Throws ListingError, giving no rows at all, when a
// listing lacks a required part or a price cannot be read.
ItemList Pagecrawling(const PageDocument& page);

// The pager links of a page ("a" elements with class Pager__link), in document order.
std::vector<const xmlNode*> pager_links(const PageDocument& page);

// The href of the first pager link whose text is exactly "次へ"; absent when there is none or
// that link has no href.
std::optional<std::string> Checkpage(const std::vector<const xmlNode*>& links);

// The clean-up of a title: every line break (CRLF, CR or LF) becomes one space.
std::string clean_name(std::string_view title);

}  // namespace kobelin
