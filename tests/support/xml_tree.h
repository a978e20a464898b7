// XML documents compared by their trees: each element as {namespace}local,
// its attributes sorted with their values, its children in order, texts
// trimmed and blank ones left out.  Two documents whose prefixes,
// declarations or layout differ but whose trees are the same give the same
// text.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kel_test {

inline std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

inline std::string Qualified(const xmlNs* ns, const xmlChar* name) {
    std::string out = "{";
    if (ns != nullptr && ns->href != nullptr) out += reinterpret_cast<const char*>(ns->href);
    out += "}";
    out += reinterpret_cast<const char*>(name);
    return out;
}

// An attribute value that is a qualified name of the element's scope
// ("psk:ISOA4") is written with its namespace, so prefixes do not count.
inline std::string ResolvedValue(xmlDocPtr doc, xmlNodePtr element, const std::string& value) {
    const auto colon = value.find(':');
    if (colon == std::string::npos || value.find(' ') != std::string::npos) return value;
    const std::string prefix = value.substr(0, colon);
    xmlNsPtr ns = xmlSearchNs(doc, element, reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (ns == nullptr) return value;
    return "{" + std::string(reinterpret_cast<const char*>(ns->href)) + "}" +
           value.substr(colon + 1);
}

inline void TreeText(xmlDocPtr doc, xmlNodePtr node, int depth, std::string& out) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            xmlChar* content = xmlNodeGetContent(node);
            const std::string text = Trimmed(reinterpret_cast<const char*>(content));
            xmlFree(content);
            if (!text.empty()) out += std::string(depth * 2, ' ') + "\"" + text + "\"\n";
            continue;
        }
        if (node->type != XML_ELEMENT_NODE) continue;
        std::vector<std::string> attributes;
        for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
            attributes.push_back(Qualified(a->ns, a->name) + "=" +
                                 ResolvedValue(doc, node, reinterpret_cast<const char*>(value)));
            xmlFree(value);
        }
        std::sort(attributes.begin(), attributes.end());
        out += std::string(depth * 2, ' ') + Qualified(node->ns, node->name);
        for (const auto& a : attributes) out += " " + a;
        out += "\n";
        TreeText(doc, node->children, depth + 1, out);
    }
}

// The tree of a document's text; "unreadable" when it does not parse.
inline std::string XmlTree(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return "unreadable";
    std::string out;
    TreeText(doc, doc->children, 0, out);
    xmlFreeDoc(doc);
    return out;
}

}  // namespace kel_test
