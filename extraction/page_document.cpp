#include "extraction/page_document.h"

#include "extraction/text_decoding.h"
#include "platform/errors.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>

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

bool has_html_space(std::string_view text) {
    return std::any_of(text.begin(), text.end(), is_html_space);
}

// Looks for the token itself and then checks its neighbours, rather than splitting the value
// into words: most class values hold a few words and most searches miss.
bool has_token(std::string_view value, std::string_view token) {
    if (value == token) return true;
    if (token.empty() || has_html_space(token)) return false;
    for (std::size_t at = value.find(token); at != std::string_view::npos;
         at = value.find(token, at + 1)) {
        const std::size_t end = at + token.size();
        if ((at == 0 || is_html_space(value[at - 1])) &&
            (end == value.size() || is_html_space(value[end]))) {
            return true;
        }
    }
    return false;
}

// Whether a name from the tree equals `expected`, without measuring the name first: this runs
// for every node of every search.
bool same_name(const xmlChar* name, std::string_view expected) {
    if (name == nullptr) return expected.empty();
    for (char c : expected) {
        if (static_cast<char>(*name) != c) return false;
        ++name;
    }
    return *name == '\0';
}

}  // namespace

bool has_tag(const xmlNode* node, std::string_view tag) {
    return node->type == XML_ELEMENT_NODE && same_name(node->name, tag);
}

const xmlNode* next_descendant(const xmlNode* node, const xmlNode* scope) {
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) return node->children;
    while (node != scope) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
    }
    return nullptr;
}

const xmlNode* first_descendant(const xmlNode* scope) {
    return scope->type == XML_ELEMENT_NODE || scope->type == XML_DOCUMENT_NODE ||
                   scope->type == XML_HTML_DOCUMENT_NODE
               ? scope->children
               : nullptr;
}

namespace {

struct ParserContextDeleter {
    void operator()(htmlParserCtxt* context) const { htmlFreeParserCtxt(context); }
};

// The parser stops at an allocation that fails and gives what it has read so far: a page cut
// short there would lose its later listings without a word, so it fails instead.
bool ran_out_of_memory(htmlParserCtxt* context) {
    const xmlError* error = xmlCtxtGetLastError(context);
    return error != nullptr && error->code == XML_ERR_NO_MEMORY;
}

}  // namespace

PageDocument parse_html(std::string_view utf8) {
    if (utf8.size() > INT_MAX) throw Failure("ページが大きすぎて読めません");
    PageDocument page;
    if (!utf8.empty()) {
        std::unique_ptr<htmlParserCtxt, ParserContextDeleter> context(htmlNewParserCtxt());
        if (!context) throw Failure("HTML パーサーを初期化できません");
        page.doc.reset(htmlCtxtReadMemory(context.get(), utf8.data(), static_cast<int>(utf8.size()),
                                          nullptr, "UTF-8", html_parse_options));
        if (ran_out_of_memory(context.get())) {
            throw Failure("ページを読むメモリが足りません");
        }
    }
    // The parser gives no document for input without any markup: that is an empty page.
    if (!page.doc) page.doc.reset(htmlNewDocNoDtD(nullptr, nullptr));
    return page;
}

PageDocument parse_page(std::string_view body, std::string_view charset) {
    std::string converted;
    return parse_html(utf8_text(body, charset, converted));
}

bool has_class_token(const xmlNode* element, std::string_view cls) {
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        if (!same_name(attr->name, "class")) continue;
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
    for (const xmlNode* node = first_descendant(scope); node != nullptr;
         node = next_descendant(node, scope)) {
        if (has_tag(node, tag) && has_class_token(node, cls)) return node;
    }
    return nullptr;
}

std::vector<const xmlNode*> all_elements(const xmlNode* scope, std::string_view tag,
                                         std::string_view cls) {
    std::vector<const xmlNode*> found;
    for (const xmlNode* node = first_descendant(scope); node != nullptr;
         node = next_descendant(node, scope)) {
        if (has_tag(node, tag) && has_class_token(node, cls)) found.push_back(node);
    }
    return found;
}

// Appends straight into one string: asking the library for the content would allocate and
// copy it once more for every field of every listing.
std::string text_content(const xmlNode* element) {
    std::string text;
    for (const xmlNode* node = first_descendant(element); node != nullptr;
         node = next_descendant(node, element)) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            text += view(node->content);
        }
    }
    return text;
}

std::optional<std::string> attribute(const xmlNode* element, const char* name) {
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        if (!same_name(attr->name, name)) continue;
        const xmlNode* value = attr->children;
        if (value == nullptr) return std::string();
        if (value->next == nullptr && value->type == XML_TEXT_NODE) {
            return std::string(view(value->content));
        }
        XmlString joined(xmlNodeListGetString(element->doc, value, 1));
        return std::string(view(joined.get()));
    }
    return std::nullopt;
}

}  // namespace kobelin
