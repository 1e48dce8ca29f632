#include "extraction/page_document.h"

#include "extraction/errors.h"
#include "extraction/text_decoding.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/SAX2.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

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
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
        // A walk over a large page waits on memory at every node; fetching the sibling that
        // follows this subtree now overlaps that wait with the walk through the subtree.
        if (node->next != nullptr) __builtin_prefetch(node->next);
        return node->children;
    }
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

// Keyed by the name string the parser passes, which lives only as long as the parse.
using NotedElements = std::unordered_map<const xmlChar*, std::vector<const xmlNode*>>;

struct Notes {
    NotedElements elements;
    bool out_of_memory = false;
};

// The parser's own element handler, followed by a note of the element it made. Elements are
// only ever appended to the tree, so the order of making is document order.
void note_element(void* user, const xmlChar* name, const xmlChar** attributes) {
    auto* context = static_cast<htmlParserCtxt*>(user);
    const xmlNode* before = context->node;
    xmlSAX2StartElement(user, name, attributes);
    if (context->node != nullptr && context->node != before) {
        auto* notes = static_cast<Notes*>(context->_private);
        try {
            notes->elements[name].push_back(context->node);
        } catch (...) {
            notes->out_of_memory = true;  // the page fails below, never half-read
            xmlStopParser(context);
        }
    }
}

// The parser names an element it implies (html, body, p) by a string of its own, so one tag
// may arrive under two names whose order among each other is unknown: the tree decides then.
std::vector<TaggedElements> by_tag(NotedElements& noted) {
    std::vector<TaggedElements> tagged;
    for (auto& [name, elements] : noted) {
        const std::string tag(view(name));
        const auto same = std::find_if(tagged.begin(), tagged.end(),
                                       [&](const TaggedElements& t) { return t.tag == tag; });
        if (same == tagged.end()) {
            tagged.push_back({tag, std::move(elements), true});
        } else {
            same->in_document_order = false;
        }
    }
    return tagged;
}

}  // namespace

PageDocument parse_html(std::string_view utf8) {
    if (utf8.size() > INT_MAX) throw ExtractionError("ページが大きすぎて読めません");
    PageDocument page;
    if (!utf8.empty()) {
        std::unique_ptr<htmlParserCtxt, ParserContextDeleter> context(htmlNewParserCtxt());
        if (!context) throw ExtractionError("HTML パーサーを初期化できません");
        Notes notes;
        context->sax->startElement = note_element;
        context->_private = &notes;
        page.doc.reset(htmlCtxtReadMemory(context.get(), utf8.data(), static_cast<int>(utf8.size()),
                                          nullptr, "UTF-8", html_parse_options));
        if (notes.out_of_memory || context->errNo == XML_ERR_NO_MEMORY) {
            throw ExtractionError("ページを読むメモリが足りません");
        }
        page.elements_by_tag = by_tag(notes.elements);
    }
    // The parser gives no document for input without any markup: that is an empty page.
    if (!page.doc) {
        page.doc.reset(htmlNewDocNoDtD(nullptr, nullptr));
        page.elements_by_tag.clear();
    }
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

std::vector<const xmlNode*> page_elements(const PageDocument& page, std::string_view tag,
                                          std::string_view cls) {
    const auto noted = std::find_if(page.elements_by_tag.begin(), page.elements_by_tag.end(),
                                    [&](const TaggedElements& t) { return t.tag == tag; });
    if (noted == page.elements_by_tag.end()) return {};
    if (!noted->in_document_order) return all_elements(page.top(), tag, cls);
    std::vector<const xmlNode*> found;
    for (const xmlNode* element : noted->elements) {
        if (has_class_token(element, cls)) found.push_back(element);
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
