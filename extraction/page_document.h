#pragma once

#include <libxml/HTMLparser.h>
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

// Without XML_PARSE_HUGE the parser stops silently at a text node over 10 MB or at markup
// nested deeper than 256 elements, and every listing after that point would be lost. The body
// is already bounded by the fetch limit, so the parser needs no limits of its own.
inline constexpr int html_parse_options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                          HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                          HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;

// Parses UTF-8 text with the HTML parser, recovering from any malformed markup. Text that holds
// no HTML at all gives an empty document.
PageDocument parse_html(std::string_view utf8);

// Decodes a body by its declared charset (see decode_to_utf8) and parses it.
PageDocument parse_page(std::string_view body, std::string_view charset);

// Walks the descendants of `scope` (itself excluded) in document order: first_descendant gives
// the first, next_descendant the one after `node`; null at the end.
const xmlNode* first_descendant(const xmlNode* scope);
const xmlNode* next_descendant(const xmlNode* node, const xmlNode* scope);

// True for an element whose tag name is `tag`.
bool has_tag(const xmlNode* node, std::string_view tag);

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
