#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobelin {

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// One result page parsed into an element tree.
struct PageDocument {
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc;

    // The search scope for the whole page: the document node itself.
    const xmlNode* top() const { return reinterpret_cast<const xmlNode*>(doc.get()); }
};

// Parses UTF-8 text with the HTML parser, recovering from any malformed markup. Text that holds
// no HTML at all gives an empty document.
PageDocument parse_html(std::string_view utf8);

// Decodes a body by its declared charset (see decode_to_utf8) and parses it.
PageDocument parse_page(std::string_view body, std::string_view charset);

// True when `cls` is one of the white-space-separated words of the element's class attribute,
// or the attribute's whole value.
bool has_class_token(const xmlNode* element, std::string_view cls);

// The first descendant of `scope` (itself excluded) in document order with tag name `tag`
// and class token `cls`, or null.
const xmlNode* first_element(const xmlNode* scope, std::string_view tag, std::string_view cls);

// Every such descendant, in document order.
std::vector<const xmlNode*> all_elements(const xmlNode* scope, std::string_view tag,
                                         std::string_view cls);

// All text below the element, concatenated in document order, references decoded.
std::string text_content(const xmlNode* element);

// The attribute's decoded value, or absent when the element lacks it.
std::optional<std::string> attribute(const xmlNode* element, const char* name);

}  // namespace kobelin
