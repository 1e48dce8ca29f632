#include "extraction/page_document.h"

#include "extraction/text_decoding.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <climits>
#include <cstring>

namespace kobelin {
namespace {

struct XmlCharDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlString = std::unique_ptr<xmlChar, XmlCharDeleter>;

std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view{}
                           : std::string_view(reinterpret_cast<const char*>(text));
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool has_token(std::string_view value, std::string_view token) {
    if (value == token) return true;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_html_space(value[i])) ++i;
        std::size_t end = i;
        while (end < value.size() && !is_html_space(value[end])) ++end;
        if (end > i && value.substr(i, end - i) == token) return true;
        i = end;
    }
    return false;
}

bool is_element(const xmlNode* node, std::string_view tag) {
    return node->type == XML_ELEMENT_NODE && view(node->name) == tag;
}

// The next node after `node` in document order that is still inside `scope`.
const xmlNode* next_in(const xmlNode* node, const xmlNode* scope) {
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) return node->children;
    while (node != scope) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
    }
    return nullptr;
}

const xmlNode* first_child(const xmlNode* scope) {
    return scope->type == XML_ELEMENT_NODE || scope->type == XML_DOCUMENT_NODE ||
                   scope->type == XML_HTML_DOCUMENT_NODE
               ? scope->children
               : nullptr;
}

}  // namespace

PageDocument parse_html(std::string_view utf8) {
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
    xmlDoc* doc = nullptr;
    if (!utf8.empty() && utf8.size() <= INT_MAX) {
        doc = htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
    }
    // The parser gives no document for input without any markup: that is an empty page.
    if (doc == nullptr) doc = htmlNewDocNoDtD(nullptr, nullptr);
    return PageDocument{std::unique_ptr<xmlDoc, XmlDocDeleter>(doc)};
}

PageDocument parse_page(std::string_view body, std::string_view charset) {
    return parse_html(decode_to_utf8(body, charset));
}

bool has_class_token(const xmlNode* element, std::string_view cls) {
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        if (view(attr->name) != "class") continue;
        const xmlNode* value = attr->children;
        if (value == nullptr) return cls.empty();
        if (value->next == nullptr && value->type == XML_TEXT_NODE) {
            return has_token(view(value->content), cls);
        }
        XmlString joined(xmlNodeListGetString(element->doc, value, 1));
        return has_token(view(joined.get()), cls);
    }
    return false;
}

const xmlNode* first_element(const xmlNode* scope, std::string_view tag, std::string_view cls) {
    for (const xmlNode* node = first_child(scope); node != nullptr; node = next_in(node, scope)) {
        if (is_element(node, tag) && has_class_token(node, cls)) return node;
    }
    return nullptr;
}

std::vector<const xmlNode*> all_elements(const xmlNode* scope, std::string_view tag,
                                         std::string_view cls) {
    std::vector<const xmlNode*> found;
    for (const xmlNode* node = first_child(scope); node != nullptr; node = next_in(node, scope)) {
        if (is_element(node, tag) && has_class_token(node, cls)) found.push_back(node);
    }
    return found;
}

std::string text_content(const xmlNode* element) {
    XmlString text(xmlNodeGetContent(element));
    return std::string(view(text.get()));
}

std::optional<std::string> attribute(const xmlNode* element, const char* name) {
    if (xmlHasProp(element, reinterpret_cast<const xmlChar*>(name)) == nullptr) return std::nullopt;
    XmlString value(xmlGetProp(element, reinterpret_cast<const xmlChar*>(name)));
    return std::string(view(value.get()));
}

}  // namespace kobelin
