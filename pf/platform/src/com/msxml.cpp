// The system's XML document object model over libxml2, and the counted
// strings of the automation library.
//
// A document's tree lives in one libxml2 document kept by a shared holder;
// every wrapper handed out keeps that holder alive, so a node taken out of
// the tree (or made and never appended) stays valid while someone holds it.
// Loading a new text gives the document a new holder; wrappers of the old
// tree keep theirs.

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com_object.h"
#include "libxml2_calls.h"
#include "machine/utf8.h"
#include "platform/machine.h"
#include "platform/msxml.h"

// ---- Counted strings ---------------------------------------------------------------------

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The block holds a byte count, the characters and a terminator, and the caller gets a pointer
    // to the characters. Three characters make a count of 6 and a block of 4 + 6 + 2 = 12 bytes.
    // When PfTakeFault answers true the caller sees the same null as when memory runs out.
    DWORD fault = 0;
    if (PfTakeFault("SysAllocString", &fault)) return nullptr;
    // At this limit the text takes 0x7FFFFFE0 bytes, so the byte count still fits its UINT and the
    // sum for malloc does not wrap.
    if (length > 0x3FFFFFF0u) return nullptr;
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(UINT) + bytes + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const UINT byteLength = static_cast<UINT>(bytes);
    std::memcpy(block, &byteLength, sizeof(UINT));
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(UINT));
    // Without a text the characters are zeroed, which gives the caller a buffer of the asked
    // length to fill.
    if (text != nullptr) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    // Null stays null, while an empty text gives a real string of length 0. The text ends at its
    // first null; one with nulls inside needs SysAllocStringLen.
    if (text == nullptr) return nullptr;
    UINT length = 0;
    while (text[length] != 0) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text == nullptr) return;
    // Steps back over the count to the address malloc gave. Only a pointer from the two allocation
    // functions above may come here.
    std::free(reinterpret_cast<unsigned char*>(text) - sizeof(UINT));
}

UINT SysStringLen(BSTR text) {
    // A null string counts as empty. The length comes from the stored count, not from a search for
    // the terminator, so nulls inside the text are included.
    if (text == nullptr) return 0;
    UINT bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(UINT), sizeof(UINT));
    return bytes / sizeof(OLECHAR);
}

// ---- The document model ----------------------------------------------------------------

HRESULT PfXmlClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);

namespace {

// libxml2's option for dropping declarations the parent already makes; its
// header keeps the name private.
constexpr int kRemoveRedundantDeclarations = 1 << 0;
// Counted in UTF-16 units, as loadXML receives the text; ParseUntrusted allows three UTF-8 bytes
// for each.
constexpr size_t kMaxTextChars = 16u * 1024u * 1024u;
// Per element, as for the depth: the parser checks an element's attributes
// and namespace declarations against each other, at a cost that grows with
// the square of their number, and looks every prefix up among the
// declarations in scope.  No document of this system comes near these.
constexpr size_t kMaxAttributesPerElement = 256;  // namespace declarations included
constexpr size_t kMaxNamespacesPerElement = 64;
// Sums the declarations of all elements open at one point: four nested elements with 64 each just
// reach it, and one more declaration below them is refused.
constexpr size_t kMaxNamespacesInScope = 256;
// The nodes of a document (elements, attributes, texts, comments and
// processing instructions): each costs the document model a few hundred
// bytes, so a text of tiny elements at the size limit would take gigabytes.
// The count stops the parser as it passes the limit, before the rest of the
// tree is built.  A full capabilities document holds a few thousand.
constexpr size_t kMaxNodes = 256u * 1024u;
// A private interface that hands a wrapper's own object back, so a node
// given to a method is known to be one of ours.
PF_DEFINE_GUID(IID_PfXmlNodeSelf, 0x5E0A3C41, 0x9B7D, 0x4C21, 0x8E, 0x11, 0x3A, 0x52, 0x6F, 0x90,
               0x1D, 0x07);

// For names and values, where nothing is refused: a lone surrogate becomes U+FFFD and a null text
// an empty string. DocumentToUtf8 below is the strict counterpart.
std::string ToUtf8(const WCHAR* text) {
    std::string out;
    if (text == nullptr) return out;
    size_t n = 0;
    while (text[n] != 0) ++n;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = pf_utf8::NextCodePoint(text, n, i);
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        pf_utf8::AppendUtf8(out, c);
    }
    return out;
}

// The same for a document's text, which must be whole: false when it holds a
// lone surrogate, which no character of a document can be.
bool DocumentToUtf8(const WCHAR* text, size_t n, std::string* out) {
    out->clear();
    out->reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = pf_utf8::NextCodePoint(text, n, i);
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        pf_utf8::AppendUtf8(*out, c);
    }
    return true;
}

// Decodes by hand, so malformed input costs one replacement character instead of failing the call.
// For the bytes E2 82 AC the lead gives 2, then 2 << 6 | 0x02 = 0x82, then 0x82 << 6 | 0x2C =
// 0x20AC.
std::u16string FromUtf8(const char* text) {
    std::u16string out;
    if (text == nullptr) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    const size_t n = std::strlen(text);
    while (i < n) {
        unsigned char b = s[i];
        // Stays U+FFFD when the byte can start no sequence, such as a continuation byte on its
        // own; extra is then 0, so just that byte is consumed.
        char32_t c = 0xFFFD;
        size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        }
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            // Catches both a sequence cut off by the end of the text and one broken by a byte that
            // does not continue it.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Only the lead byte is given up. Reading resumes at the byte after it, so a good
        // character that interrupted a sequence is kept.
        if (!ok) {
            c = 0xFFFD;
            extra = 0;
        }
        i += extra + 1;
        // Characters above U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
        // bits give 0xD83D and lower ten 0xDE00. Lead bytes can also encode values past U+10FFFF,
        // which the next branch replaces.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else if (c > 0x10FFFF) {
            out += u'\xFFFD';
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// The common way out for strings: the caller owns the result and frees it with SysFreeString. An
// empty text is still an allocated string, so a null result can only mean that the allocation
// failed.
HRESULT Answer(const std::u16string& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// A null text, as libxml2 gives for a missing prefix or content, is answered as an empty string.
HRESULT AnswerUtf8(const xmlChar* text, BSTR* out) {
    return Answer(FromUtf8(reinterpret_cast<const char*>(text)), out);
}

// The pointer is good only while the string lives and is unchanged, so the string must outlast the
// call it is passed to.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// One libxml2 document and the nodes made for it outside its tree.
struct Holder {
    xmlDocPtr doc = nullptr;
    std::vector<xmlNodePtr> loose;
    explicit Holder(xmlDocPtr d) : doc(d) {}
    ~Holder() {
        // A node may be listed twice, or sit inside another loose tree: the
        // trees outside the document are found before any is freed.
        std::sort(loose.begin(), loose.end());
        loose.erase(std::unique(loose.begin(), loose.end()), loose.end());
        std::vector<xmlNodePtr> roots;
        for (xmlNodePtr node : loose) {
            // A loose node that was later appended has a parent, and is freed with the tree it now
            // sits in; freeing it here as well would free it twice.
            if (node->parent == nullptr) roots.push_back(node);
        }
        // The loose trees go before the document because xmlFreeNode looks at the node's document,
        // for the dictionary that may own its names.
        for (xmlNodePtr node : roots) xmlFreeNode(node);
        xmlFreeDoc(doc);
    }
    // Makes the holder responsible for a node that sits in no tree. Nothing takes the node off the
    // list when it is appended; the destructor tells by its parent.
    void KeepLoose(xmlNodePtr node) { loose.push_back(node); }
};
using HolderPtr = std::shared_ptr<Holder>;

IXMLDOMNode* Wrap(const HolderPtr& holder, xmlNodePtr node);

class NodeSelf;

// Gives null for a null pointer and for an object that does not know the private id, such as
// another implementation's node. The result carries no reference, so it is valid only while the
// caller holds `node` and must not be released.
NodeSelf* SelfOf(IUnknown* node) {
    if (node == nullptr) return nullptr;
    void* self = nullptr;
    if (FAILED(node->QueryInterface(IID_PfXmlNodeSelf, &self))) return nullptr;
    return static_cast<NodeSelf*>(self);
}

// What every wrapper knows: its holder and its libxml2 node.
class NodeSelf {
  public:
    // The interfaces reach their objects by COM pointer only, so this plain base is what lets one
    // wrapper read another's holder and node whatever interface it implements.
    virtual ~NodeSelf() = default;
    virtual HolderPtr HolderOf() const = 0;
    virtual xmlNodePtr NodeOf() const = 0;
};

// The only kinds appendChild accepts as a parent.
bool IsContainer(xmlNodePtr node) {
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

// The name as written, "p:local", rebuilt from the two parts libxml2 stores. Prefixes are compared
// as text everywhere in this model, so two prefixes bound to one URI count as different names.
std::string QualifiedName(xmlNodePtr node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
        node->ns != nullptr && node->ns->prefix != nullptr) {
        name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
    }
    return name;
}

// Finds the elements below root, root itself left out; "*" takes them all. In
// <a><b><c/></b><d/></a> the walk from a visits b, goes down to c, climbs back to b, steps to d
// and ends when the climb reaches a.
void CollectByName(xmlNodePtr root, const std::string& name, std::vector<xmlNodePtr>& out) {
    // Document order, without recursion: trees from the API may be deep.
    xmlNodePtr node = root->children;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE && (name == "*" || QualifiedName(node) == name)) {
            out.push_back(node);
        }
        // Goes down before sideways, which is what gives document order. Only elements are
        // entered; a leaf falls through to the climb below.
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
        // The climb ended at root, so everything below it has been visited. Going on to root's own
        // sibling would leave the subtree.
        if (node == nullptr || node == root) break;
        node = node->next;
    }
}

// A list fixed at the moment of the search: elements added to the tree later do not show up in it.
// Wrappers are made only when an item is asked for, and the holder keeps the document alive for as
// long as the list is.
class NodeList final : public pfcom::ComObject<IXMLDOMNodeList> {
  public:
    NodeList(HolderPtr holder, std::vector<xmlNodePtr> nodes)
        : holder_(std::move(holder)), nodes_(std::move(nodes)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return Serve(riid, ppv, IsEqualIID(riid, IID_IXMLDOMNodeList));
    }
    HRESULT get_length(LONG* length) override {
        if (length == nullptr) return E_INVALIDARG;
        *length = static_cast<LONG>(nodes_.size());
        return S_OK;
    }
    HRESULT get_item(LONG index, IXMLDOMNode** node) override {
        if (node == nullptr) return E_INVALIDARG;
        *node = nullptr;
        // An index outside the list is a success code with a null node, so callers must test for
        // S_OK or for the null, not for failure.
        if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return S_FALSE;
        *node = Wrap(holder_, nodes_[static_cast<size_t>(index)]);
        return *node == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** node) override {
        // The position moves only when a node was handed out. At the end each further call answers
        // S_FALSE again, and after a failed allocation the same node can be asked for again.
        HRESULT hr = get_item(static_cast<LONG>(next_), node);
        if (hr == S_OK) ++next_;
        return hr;
    }
    HRESULT reset() override {
        next_ = 0;
        return S_OK;
    }

  private:
    ~NodeList() override = default;
    HolderPtr holder_;
    std::vector<xmlNodePtr> nodes_;
    size_t next_ = 0;
};

// The node methods, shared by the element, attribute, text and document
// wrappers.
template <typename I>
class Node : public pfcom::ComObject<I>, public NodeSelf {
  public:
    // The node must belong to the holder's document, which nothing checks here; appendChild relies
    // on it when it compares holders.
    Node(HolderPtr holder, xmlNodePtr node) : holder_(std::move(holder)), node_(node) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Unlike every other answer this adds no reference, to match SelfOf. The cast matters:
        // SelfOf turns the void pointer back into a NodeSelf, which sits at another address in the
        // object than the interface does.
        if (ppv != nullptr && IsEqualIID(riid, IID_PfXmlNodeSelf)) {
            *ppv = static_cast<NodeSelf*>(this);
            return S_OK;
        }
        // Each wrapper class adds its own ids through Serves; IXMLDOMNode is common to them all.
        return this->Serve(riid, ppv, IsEqualIID(riid, IID_IXMLDOMNode) || Serves(riid));
    }

    HolderPtr HolderOf() const override { return holder_; }
    xmlNodePtr NodeOf() const override { return node_; }

    HRESULT get_nodeType(DOMNodeType* type) override {
        if (type == nullptr) return E_INVALIDARG;
        switch (node_->type) {
            case XML_ELEMENT_NODE:
                *type = NODE_ELEMENT;
                break;
            case XML_ATTRIBUTE_NODE:
                *type = NODE_ATTRIBUTE;
                break;
            case XML_TEXT_NODE:
                *type = NODE_TEXT;
                break;
            case XML_CDATA_SECTION_NODE:
                *type = NODE_CDATA_SECTION;
                break;
            case XML_PI_NODE:
                *type = NODE_PROCESSING_INSTRUCTION;
                break;
            case XML_COMMENT_NODE:
                *type = NODE_COMMENT;
                break;
            case XML_DOCUMENT_NODE:
                *type = NODE_DOCUMENT;
                break;
            // Kinds the model has no number for are reported, not refused.
            default:
                *type = NODE_INVALID;
                break;
        }
        return S_OK;
    }
    // Nodes without a name of their own answer with the fixed names of the DOM; elements,
    // attributes and processing instructions answer with the qualified name.
    HRESULT get_nodeName(BSTR* name) override {
        switch (node_->type) {
            case XML_TEXT_NODE:
                return Answer(u"#text", name);
            case XML_CDATA_SECTION_NODE:
                return Answer(u"#cdata-section", name);
            case XML_COMMENT_NODE:
                return Answer(u"#comment", name);
            case XML_DOCUMENT_NODE:
                return Answer(u"#document", name);
            default:
                return Answer(FromUtf8(QualifiedName(node_).c_str()), name);
        }
    }
    // A node without a namespace answers S_OK with an empty string, as get_prefix does.
    HRESULT get_namespaceURI(BSTR* uri) override {
        const xmlNs* ns = NamespaceOf();
        return AnswerUtf8(ns != nullptr ? ns->href : nullptr, uri);
    }
    HRESULT get_prefix(BSTR* prefix) override {
        const xmlNs* ns = NamespaceOf();
        return AnswerUtf8(ns != nullptr ? ns->prefix : nullptr, prefix);
    }
    HRESULT get_baseName(BSTR* name) override {
        // Only elements and attributes have a local name here; for the rest it is empty even where
        // get_nodeName gives a name.
        if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) {
            return Answer(u"", name);
        }
        return AnswerUtf8(node_->name, name);
    }
    HRESULT get_text(BSTR* text) override {
        if (text == nullptr) return E_INVALIDARG;
        // Collects the text of the whole subtree into a string of libxml2's, so it is copied and
        // then freed with the library's own deallocator.
        xmlChar* content = xmlNodeGetContent(node_);
        HRESULT hr = AnswerUtf8(content, text);
        xmlFree(content);
        return hr;
    }
    HRESULT put_text(BSTR text) override {
        if (node_->type == XML_DOCUMENT_NODE) return E_FAIL;
        std::string utf8 = ToUtf8(text);
        if (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) {
            // Replace the children by one text node: the text is taken as it
            // stands, never as markup or entity references.
            xmlNodePtr child = node_->children;
            while (child != nullptr) {
                xmlNodePtr next = child->next;
                xmlUnlinkNode(child);
                xmlFreeNode(child);
                child = next;
            }
            xmlNodePtr textNode = xmlNewDocText(holder_->doc, X(utf8));
            if (textNode == nullptr) return E_OUTOFMEMORY;
            if (xmlAddChild(node_, textNode) == nullptr) {
                xmlFreeNode(textNode);
                return E_FAIL;
            }
            return S_OK;
        }
        // For a text, comment or similar node the content is emptied first, because
        // xmlNodeAddContent appends. It takes the text literally, so an ampersand stays an
        // ampersand.
        xmlNodeSetContentLen(node_, nullptr, 0);
        xmlNodeAddContent(node_, X(utf8));
        return S_OK;
    }
    HRESULT get_parentNode(IXMLDOMNode** parent) override {
        return Related(node_->type == XML_DOCUMENT_NODE ? nullptr : node_->parent, parent);
    }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return Related(node_->children, child); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
        return Related(node_->type == XML_DOCUMENT_NODE ? nullptr : node_->next, sibling);
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override {
        if (document == nullptr) return E_INVALIDARG;
        *document = nullptr;
        // Makes another wrapper of the same document, not the one the node came from. A later
        // loadXML on either gives a new tree to that wrapper alone.
        IXMLDOMNode* node = Wrap(holder_, reinterpret_cast<xmlNodePtr>(holder_->doc));
        if (node == nullptr) return E_OUTOFMEMORY;
        HRESULT hr = node->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(document));
        node->Release();
        return hr;
    }
    HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** added) override {
        if (added != nullptr) *added = nullptr;
        NodeSelf* self = SelfOf(child);
        // The child must be a wrapper of ours from the same holder: a node of another document is
        // owned, and one day freed, by that document's holder. A document that has been loaded
        // again counts as another one.
        if (self == nullptr || self->HolderOf() != holder_ || !IsContainer(node_)) {
            return E_INVALIDARG;
        }
        xmlNodePtr node = self->NodeOf();
        // Attributes are set through the element's own methods; a document cannot sit inside a
        // tree.
        if (node->type == XML_DOCUMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
            return E_INVALIDARG;
        }
        // A node cannot go below itself.
        for (xmlNodePtr up = node_; up != nullptr; up = up->parent) {
            // Starts at the parent itself, so appending a node to itself is caught as well.
            // Without the test the tree would become a ring and walks over it would not end.
            if (up == node) return E_INVALIDARG;
        }
        // A document has one root element. The test comes before the unlinking, so a refused child
        // stays where it was; comments and instructions may still be added beside the root.
        if (node_->type == XML_DOCUMENT_NODE && node->type == XML_ELEMENT_NODE &&
            xmlDocGetRootElement(holder_->doc) != nullptr) {
            return E_FAIL;
        }
        xmlUnlinkNode(node);
        if (xmlAddChild(node_, node) == nullptr) return E_FAIL;
        // An element's names point at namespace declarations that may belong to its old
        // surroundings, so they are bound anew to those in scope at the new place.
        if (node->type == XML_ELEMENT_NODE) {
            xmlDOMWrapReconcileNamespaces(nullptr, node, kRemoveRedundantDeclarations);
        }
        // Hands back the caller's own wrapper with one more reference, which the caller has to
        // release.
        if (added != nullptr) {
            *added = child;
            child->AddRef();
        }
        return S_OK;
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override {
        if (removed != nullptr) *removed = nullptr;
        NodeSelf* self = SelfOf(child);
        // Only a direct child can be removed. An attribute's parent is the element too, so it
        // passes the parent test and has to be turned away by its type.
        if (self == nullptr || self->HolderOf() != holder_ || self->NodeOf()->parent != node_ ||
            self->NodeOf()->type == XML_ATTRIBUTE_NODE) {
            return E_INVALIDARG;
        }
        xmlNodePtr node = self->NodeOf();
        // Declarations the subtree used from above go with it.
        if (node->type == XML_ELEMENT_NODE) {
            xmlDOMWrapCtxtPtr wrap = xmlDOMWrapNewCtxt();
            // Unlinked first, so the search for declarations ends at the subtree's top and the
            // missing ones are made there. From <a xmlns:p="u"><p:b/></a> the removed p:b comes
            // away with its own xmlns:p.
            xmlUnlinkNode(node);
            if (wrap != nullptr) {
                xmlDOMWrapReconcileNamespaces(wrap, node, 0);
                xmlDOMWrapFreeCtxt(wrap);
            }
        } else {
            xmlUnlinkNode(node);
        }
        // The tree no longer owns the node, and wrappers do not free nodes, so the holder takes it
        // over.
        holder_->KeepLoose(node);
        if (removed != nullptr) {
            *removed = child;
            child->AddRef();
        }
        return S_OK;
    }
    HRESULT get_xml(BSTR* text) override {
        if (text == nullptr) return E_INVALIDARG;
        xmlBufferPtr buffer = xmlBufferCreate();
        if (buffer == nullptr) return E_OUTOFMEMORY;
        // The XML declaration is left out: the result is handed on as UTF-16, and a declared
        // encoding would not fit it.
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
        if (save == nullptr) {
            xmlBufferFree(buffer);
            return E_OUTOFMEMORY;
        }
        if (node_->type == XML_DOCUMENT_NODE) {
            xmlSaveDoc(save, holder_->doc);
        } else {
            xmlSaveTree(save, node_);
        }
        // Closing writes out what the save context still keeps back, so the buffer may be read
        // only after this line.
        xmlSaveClose(save);
        HRESULT hr = AnswerUtf8(xmlBufferContent(buffer), text);
        xmlBufferFree(buffer);
        return hr;
    }

  protected:
    ~Node() override = default;
    virtual bool Serves(REFIID) const { return false; }

    // The gate in front of the namespace field for get_namespaceURI and get_prefix: kinds that
    // carry no namespace answer as having none.
    const xmlNs* NamespaceOf() const {
        if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) return nullptr;
        return node_->ns;
    }
    // Turns a tree pointer into an answer: a null pointer gives S_FALSE with a null *out, a node
    // gives a new wrapper the caller owns.
    HRESULT Related(xmlNodePtr node, IXMLDOMNode** out) {
        if (out == nullptr) return E_INVALIDARG;
        *out = nullptr;
        // Namespace and DTD nodes are not part of this model.
        while (node != nullptr && node->type != XML_ELEMENT_NODE && node->type != XML_TEXT_NODE &&
               node->type != XML_CDATA_SECTION_NODE && node->type != XML_COMMENT_NODE &&
               node->type != XML_PI_NODE) {
            node = node->next;
        }
        if (node == nullptr) return S_FALSE;
        *out = Wrap(holder_, node);
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT ListByName(BSTR name, IXMLDOMNodeList** list) {
        if (list == nullptr || name == nullptr) return E_INVALIDARG;
        *list = nullptr;
        std::vector<xmlNodePtr> nodes;
        // The search starts below this node, so an element does not find itself. No match gives an
        // empty list with S_OK, not an error.
        CollectByName(node_, ToUtf8(name), nodes);
        *list = new (std::nothrow) NodeList(holder_, std::move(nodes));
        return *list == nullptr ? E_OUTOFMEMORY : S_OK;
    }

    // These two belong together: the holder keeps alive the document that the node is part of.
    // Only Document::loadXML replaces them, and it replaces both.
    HolderPtr holder_;
    xmlNodePtr node_;
};

class TextNode final : public Node<IXMLDOMNode> {
  public:
    using Node::Node;
};

class Attribute final : public Node<IXMLDOMAttribute> {
  public:
    using Node::Node;
    // The value is the text of the attribute's children, so the node's text methods serve
    // unchanged.
    HRESULT get_value(BSTR* value) override { return get_text(value); }
    HRESULT put_value(BSTR value) override { return put_text(value); }

  private:
    bool Serves(REFIID riid) const override { return IsEqualIID(riid, IID_IXMLDOMAttribute); }
};

// Splits "p:local" at its first colon.
std::pair<std::string, std::string> SplitName(const std::string& name) {
    // "xsi:type" gives "xsi" and "type", a plain name an empty prefix. "a:b:c" gives "b:c" as its
    // second part, and the callers refuse a name whose second part still has a colon.
    size_t colon = name.find(':');
    if (colon == std::string::npos) return {std::string(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// Looks for the name as written, prefix included. Namespace declarations are kept apart from the
// attributes, in nsDef, so asking for "xmlns" or "xmlns:p" finds nothing here. The cast works
// because libxml2's attribute and node structures begin with the same fields.
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qname) {
    for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) {
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == qname) return a;
    }
    return nullptr;
}

class Element final : public Node<IXMLDOMElement> {
  public:
    using Node::Node;
    HRESULT get_tagName(BSTR* name) override { return get_nodeName(name); }
    HRESULT getAttribute(BSTR name, BSTR* value) override {
        if (name == nullptr || value == nullptr) return E_INVALIDARG;
        *value = nullptr;
        xmlAttrPtr a = FindAttribute(node_, ToUtf8(name));
        // An absent attribute is S_FALSE with a null value; one that is present but empty is S_OK
        // with an empty string.
        if (a == nullptr) return S_FALSE;
        xmlChar* content = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
        HRESULT hr = AnswerUtf8(content, value);
        xmlFree(content);
        return hr;
    }
    HRESULT setAttribute(BSTR name, BSTR value) override {
        if (name == nullptr || *name == 0) return E_INVALIDARG;
        const std::string qname = ToUtf8(name);
        const std::string text = ToUtf8(value);
        auto [prefix, local] = SplitName(qname);
        // These names declare a namespace and must not become ordinary attributes: "xmlns"
        // declares the default one, and "xmlns:p" splits into "xmlns" and the prefix p that is
        // passed on.
        if (qname == "xmlns" || prefix == "xmlns") {
            return Declare(qname == "xmlns" ? std::string() : local, text);
        }
        if (local.empty() || local.find(':') != std::string::npos) return E_INVALIDARG;
        xmlAttrPtr existing = FindAttribute(node_, qname);
        if (existing != nullptr) {
            xmlNodePtr child = existing->children;
            while (child != nullptr) {
                xmlNodePtr next = child->next;
                xmlUnlinkNode(child);
                xmlFreeNode(child);
                child = next;
            }
            xmlNodePtr textNode = xmlNewDocText(holder_->doc, X(text));
            if (textNode == nullptr) return E_OUTOFMEMORY;
            xmlAddChild(reinterpret_cast<xmlNodePtr>(existing), textNode);
            return S_OK;
        }
        xmlNsPtr ns = nullptr;
        if (!prefix.empty()) {
            // With the prefix declared on this element or above, "xsi:type" is stored as "type" in
            // that namespace. Otherwise the whole "xsi:type" is the local name. QualifiedName
            // gives the same text in both cases, so FindAttribute finds either form.
            ns = xmlSearchNs(holder_->doc, node_, X(prefix));
            // An undeclared prefix is kept as part of the name, as written.
            if (ns == nullptr) local = qname;
        }
        // Made without a value, which is then added as a text node, the same shape an existing
        // attribute gets when its value is replaced.
        xmlAttrPtr a = xmlNewNsProp(node_, ns, X(local), nullptr);
        if (a == nullptr) return E_OUTOFMEMORY;
        xmlNodePtr textNode = xmlNewDocText(holder_->doc, X(text));
        if (textNode == nullptr) return E_OUTOFMEMORY;
        xmlAddChild(reinterpret_cast<xmlNodePtr>(a), textNode);
        return S_OK;
    }
    HRESULT removeAttribute(BSTR name) override {
        if (name == nullptr) return E_INVALIDARG;
        xmlAttrPtr a = FindAttribute(node_, ToUtf8(name));
        if (a == nullptr) return S_FALSE;
        xmlRemoveProp(a);
        return S_OK;
    }
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override {
        if (name == nullptr || attribute == nullptr) return E_INVALIDARG;
        *attribute = nullptr;
        xmlAttrPtr a = FindAttribute(node_, ToUtf8(name));
        if (a == nullptr) return S_FALSE;
        // Wrap returns the general node interface, so the attribute interface is asked for and the
        // first reference dropped; the wrapper lives on through the one in *attribute.
        IXMLDOMNode* node = Wrap(holder_, reinterpret_cast<xmlNodePtr>(a));
        if (node == nullptr) return E_OUTOFMEMORY;
        HRESULT hr =
            node->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(attribute));
        node->Release();
        return hr;
    }
    HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) override {
        return ListByName(name, list);
    }

  private:
    bool Serves(REFIID riid) const override { return IsEqualIID(riid, IID_IXMLDOMElement); }

    HRESULT Declare(const std::string& prefix, const std::string& uri) {
        // A prefix cannot be bound to nothing in XML namespaces 1.0; only the default namespace
        // may be given an empty URI.
        if (uri.empty() && !prefix.empty()) return E_INVALIDARG;
        // Only this element's own declarations are compared, so a prefix declared further up may
        // be bound to another URI here. Repeating a declaration with the same URI succeeds without
        // adding a second one.
        for (xmlNsPtr ns = node_->nsDef; ns != nullptr; ns = ns->next) {
            const std::string have =
                ns->prefix != nullptr ? reinterpret_cast<const char*>(ns->prefix) : std::string();
            if (have == prefix) {
                // Rebinding a prefix the element already declares would move
                // every name that uses it; the model refuses that.
                return reinterpret_cast<const char*>(ns->href) == uri ? S_OK : E_FAIL;
            }
        }
        // Adds the declaration only. The element and the names already below it keep the namespace
        // they had.
        xmlNsPtr ns = xmlNewNs(node_, X(uri), prefix.empty() ? nullptr : X(prefix));
        return ns == nullptr ? E_OUTOFMEMORY : S_OK;
    }
};

// The parser's rules for untrusted text: a document type declaration stops it.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*);

// Whether every element keeps to the limits on attributes and namespace
// declarations.  One pass over the text, before the parser sees it: the
// parser's own checks of an element's attributes against each other are what
// costs too much, so they must not run at all on an element past the limits.
// The scan reads the markup as the parser does (comments, character data,
// processing instructions and declarations skipped, quoted values taken
// whole); a text it cannot follow is left to the parser, which refuses it.
std::string KeepsToElementLimits(const std::string& text) {
    // The result is the reason for a refusal. It is empty both for a text within the limits and
    // for one the scan gives up on, so an empty result does not mean well formed.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Jumps to each place where the first character occurs and compares from there; null when the
    // rest of the text is too short or holds no match.
    auto find = [end](const char* from, const char* what) -> const char* {
        const size_t length = std::strlen(what);
        for (const char* p = from; p + length <= end; ++p) {
            p = static_cast<const char*>(std::memchr(p, what[0], static_cast<size_t>(end - p)));
            if (p == nullptr || p + length > end) return nullptr;
            if (std::memcmp(p, what, length) == 0) return p;
        }
        return nullptr;
    };
    auto startsWith = [end](const char* p, const char* what) {
        const size_t length = std::strlen(what);
        return static_cast<size_t>(end - p) >= length && std::memcmp(p, what, length) == 0;
    };
    // One entry for each open element, with the number of declarations it made; inScope is kept as
    // the sum of the entries. An end tag can thus take its element's share off again without
    // knowing its name.
    std::vector<size_t> declaredPerLevel;
    size_t inScope = 0;
    const char* p = begin;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        ++p;
        const char* close = nullptr;
        // Inside comments, character data and instructions a "<" or "=" is only text, so each is
        // skipped to its own end mark before tags are considered.
        if (startsWith(p, "!--")) {
            close = find(p + 3, "-->");
        } else if (startsWith(p, "![CDATA[")) {
            close = find(p + 8, "]]>");
        } else if (startsWith(p, "?")) {
            close = find(p + 1, "?>");
        } else if (startsWith(p, "!")) {
            close = find(p + 1, ">");  // a declaration: the parser refuses a document type
        } else if (startsWith(p, "/")) {
            // An end tag without an open element is passed over, which keeps the sum from going
            // below zero; the parser refuses such a text.
            if (!declaredPerLevel.empty()) {
                inScope -= declaredPerLevel.back();
                declaredPerLevel.pop_back();
            }
            close = find(p + 1, ">");
        } else {
            // A start tag: each "=" outside a quoted value is one attribute;
            // the name before it tells a namespace declaration.
            size_t attributes = 0;
            size_t declarations = 0;
            const char* q = p;
            char last = 0;  // the last character outside a value
            while (q < end && *q != '>') {
                // Jumps past the whole value, so a ">" or "=" inside quotes does not end the tag
                // or count as an attribute. The mark left in `last` stands for the value: in <a
                // href=x> style tags the last bare character is used instead.
                if (*q == '"' || *q == '\'') {
                    const void* quote = std::memchr(q + 1, *q, static_cast<size_t>(end - q - 1));
                    if (quote == nullptr) return {};
                    q = static_cast<const char*>(quote) + 1;
                    last = '"';
                    continue;
                }
                if (*q == '=') {
                    // Declarations count here as well, so the 257th "=" of a tag refuses the text,
                    // whatever its name is. Returning at once also bounds the work spent on one
                    // element.
                    if (++attributes > kMaxAttributesPerElement)
                        return "an element holds more than " +
                               std::to_string(kMaxAttributesPerElement) + " attributes";
                    const char* nameEnd = q;
                    // Blanks may stand between a name and its "=", as in xmlns:a = "u", so they
                    // are stepped over before the name is measured backwards.
                    while (nameEnd > p && (nameEnd[-1] == ' ' || nameEnd[-1] == '\t' ||
                                           nameEnd[-1] == '\r' || nameEnd[-1] == '\n'))
                        --nameEnd;
                    const char* nameStart = nameEnd;
                    // A quote or "=" also ends the search, so the name is still found when an
                    // attribute follows the last value with no blank between.
                    while (nameStart > p && nameStart[-1] != ' ' && nameStart[-1] != '\t' &&
                           nameStart[-1] != '\r' && nameStart[-1] != '\n' && nameStart[-1] != '"' &&
                           nameStart[-1] != '\'' && nameStart[-1] != '=')
                        --nameStart;
                    const size_t length = static_cast<size_t>(nameEnd - nameStart);
                    // Exactly "xmlns" or "xmlns" with a colon; a name such as "xmlnsx" is an
                    // ordinary attribute.
                    if (length >= 5 && std::memcmp(nameStart, "xmlns", 5) == 0 &&
                        (length == 5 || nameStart[5] == ':')) {
                        // inScope does not yet hold this element's own declarations, so they are
                        // added for the test. With 250 in scope from above, the seventh one here
                        // is refused.
                        if (++declarations > kMaxNamespacesPerElement ||
                            inScope + declarations > kMaxNamespacesInScope)
                            return "an element holds more than " +
                                   std::to_string(kMaxNamespacesPerElement) +
                                   " namespace declarations, or more than " +
                                   std::to_string(kMaxNamespacesInScope) + " are in scope";
                    }
                }
                if (*q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') last = *q;
                ++q;
            }
            if (q >= end) return {};
            // An element closed by "/>" has no end tag to take its share off again and nothing
            // below it, so it is not put on the stack. A slash inside a value does not count,
            // since `last` then holds the quote.
            if (last != '/') {
                declaredPerLevel.push_back(declarations);
                inScope += declarations;
            }
            close = q;
        }
        if (close == nullptr) return {};
        p = close + 1;
    }
    return {};
}

// The count of the nodes the parser has made, kept by callbacks laid over
// the tree builder's own: each counts, then hands on.  Set only while
// ParseUntrusted runs, on its thread.
struct NodeCount {
    xmlSAXHandler builder;  // the tree builder's callbacks
    xmlParserCtxtPtr parser = nullptr;
    size_t nodes = 0;
    // True while consecutive pieces of text belong to one run, so that the run is counted as one
    // node. Every other counted event and each end tag ends it.
    bool inText = false;  // a text goes to the builder in pieces
    bool over = false;
    bool doctype = false;
};
// The callbacks receive only the parser, so the counts are reached through this pointer. Being per
// thread, it lets several threads parse at once without sharing a count.
thread_local NodeCount* t_count = nullptr;

// Stands in for both subset callbacks, so no DTD is built. The flag lets ParseUntrusted tell this
// refusal from broken markup, as stopping the parser alone would look the same.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (t_count != nullptr) t_count->doctype = true;
    parser->wellFormed = 0;
    xmlStopParser(parser);
}

// A fatal error refuses the document: the parse stops there instead of
// scanning on to the end, raising and formatting one more error for nearly
// every character after it (seconds for a few megabytes).
void StopAtFatalError(void* context, xmlErrorPtr error) {
    // Warnings and recoverable errors do not stop the parse. The context is the parser itself, as
    // for the other callbacks.
    if (error == nullptr || error->level != XML_ERR_FATAL) return;
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->wellFormed = 0;
    xmlStopParser(parser);
}

// Answers whether the node may be built. 262144 nodes pass; the next one marks the document as
// over the limit and stops the parser, and the callers then do not hand it to the builder.
bool CountNode() {
    NodeCount* count = t_count;
    count->inText = false;
    if (++count->nodes <= kMaxNodes) return true;
    count->over = true;
    count->parser->wellFormed = 0;
    xmlStopParser(count->parser);
    return false;
}

bool CountText() {
    if (t_count->inText) return true;
    const bool counted = CountNode();
    // Set after CountNode, which clears it. Text pieces that follow find it set and pass without
    // being counted.
    t_count->inText = true;
    return counted;
}

// Counts 1 + attributes + namespaces: an element with two attributes and one declaration takes
// four. The element is handed on only when all of them fit.
void CountedStartElement(void* context, const xmlChar* local, const xmlChar* prefix,
                         const xmlChar* uri, int namespaces, const xmlChar** declarations,
                         int attributes, int defaulted, const xmlChar** values) {
    // The element, its attributes and its namespace declarations.
    for (int i = 0; i <= attributes + namespaces; ++i)
        if (!CountNode()) return;
    t_count->builder.startElementNs(context, local, prefix, uri, namespaces, declarations,
                                    attributes, defaulted, values);
}

void CountedEndElement(void* context, const xmlChar* local, const xmlChar* prefix,
                       const xmlChar* uri) {
    // Text after an end tag is a new node: <a>x<b/>y</a> counts four, namely a, x, b and y.
    t_count->inText = false;
    t_count->builder.endElementNs(context, local, prefix, uri);
}

void CountedCharacters(void* context, const xmlChar* text, int length) {
    if (CountText()) t_count->builder.characters(context, text, length);
}

void CountedWhitespace(void* context, const xmlChar* text, int length) {
    if (CountText()) t_count->builder.ignorableWhitespace(context, text, length);
}

// A CDATA section is a node of its own, so it is counted each time and also ends the text run
// before it.
void CountedCdata(void* context, const xmlChar* text, int length) {
    if (CountNode()) t_count->builder.cdataBlock(context, text, length);
}

void CountedComment(void* context, const xmlChar* text) {
    if (CountNode()) t_count->builder.comment(context, text);
}

void CountedInstruction(void* context, const xmlChar* target, const xmlChar* data) {
    if (CountNode()) t_count->builder.processingInstruction(context, target, data);
}

// The document of an untrusted text; null with the reason when it is
// refused.
xmlDocPtr ParseUntrusted(const std::string& text, std::string* reason) {
    // 16 Mi units of UTF-16 take at most 48 MiB as UTF-8, three bytes each; a pair takes four
    // bytes for its two units. The second test protects the cast to int below.
    if (text.size() > kMaxTextChars * 3 || text.size() > static_cast<size_t>(INT32_MAX)) {
        *reason = "it is larger than 16 MiB";
        return nullptr;
    }
    *reason = KeepsToElementLimits(text);
    if (!reason->empty()) return nullptr;
    xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (parser == nullptr) {
        *reason = "there is not enough memory to read it";
        return nullptr;
    }
    parser->sax->internalSubset = &RefuseDoctype;
    parser->sax->externalSubset = &RefuseDoctype;
    // The text is UTF-8 whatever its declaration says: it was decoded before
    // it came here.
    xmlCtxtUseOptions(
        parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
    // Set on this parser's own handler table, so it affects no other parse.
    parser->sax->serror = &StopAtFatalError;
    NodeCount count;
    // The copy is taken before the counting callbacks are laid over the table. Taken later it
    // would hold those callbacks, and each would call itself without end.
    count.builder = *parser->sax;
    count.parser = parser;
    xmlSAXHandler* sax = parser->sax;
    // A callback is replaced only where the builder has one, so the counting functions can call
    // the saved pointer without testing it.
    if (sax->startElementNs != nullptr) sax->startElementNs = &CountedStartElement;
    if (sax->endElementNs != nullptr) sax->endElementNs = &CountedEndElement;
    if (sax->characters != nullptr) sax->characters = &CountedCharacters;
    if (sax->ignorableWhitespace != nullptr) sax->ignorableWhitespace = &CountedWhitespace;
    if (sax->cdataBlock != nullptr) sax->cdataBlock = &CountedCdata;
    if (sax->comment != nullptr) sax->comment = &CountedComment;
    if (sax->processingInstruction != nullptr) sax->processingInstruction = &CountedInstruction;
    // The count lives on this stack frame, so the pointer is set just for the parse and cleared
    // right after it.
    t_count = &count;
    xmlParseDocument(parser);
    t_count = nullptr;
    // The tree is taken out of the parser before the parser is freed. From here on this function
    // owns it, and frees it below or hands it to the caller.
    xmlDocPtr doc = parser->myDoc;
    const bool doctype =
        count.doctype ||
        (doc != nullptr && (doc->intSubset != nullptr || doc->extSubset != nullptr));
    // A stopped parser can leave half a tree behind, so having a document is not enough:
    // wellFormed must still be set, and the callbacks that stop the parse clear it.
    const bool ok = parser->wellFormed != 0 && doc != nullptr && !doctype;
    parser->myDoc = nullptr;
    xmlFreeParserCtxt(parser);
    if (!ok) {
        if (doc != nullptr) xmlFreeDoc(doc);
        // Both special refusals also clear wellFormed, so they are tested first; what is left is
        // an error the parser found by itself.
        if (count.over)
            *reason = "it holds more than " + std::to_string(kMaxNodes) +
                      " nodes (elements, attributes, texts and comments)";
        else if (doctype)
            *reason = "it holds a document type declaration";
        else
            *reason = "it is not well formed XML, or is nested deeper than 256 levels";
        return nullptr;
    }
    return doc;
}

class ParseError final : public pfcom::ComObject<IXMLDOMParseError> {
  public:
    // Keeps its own copy of the reason, so an error object already handed out does not change with
    // the next load. An empty reason means no error, and get_errorCode then gives 0.
    explicit ParseError(std::string reason) : reason_(std::move(reason)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return Serve(riid, ppv, IsEqualIID(riid, IID_IXMLDOMParseError));
    }
    HRESULT get_errorCode(LONG* code) override {
        if (code == nullptr) return E_INVALIDARG;
        *code = reason_.empty() ? 0 : static_cast<LONG>(E_FAIL);
        return S_OK;
    }
    HRESULT get_reason(BSTR* reason) override { return Answer(FromUtf8(reason_.c_str()), reason); }

  private:
    ~ParseError() override = default;
    std::string reason_;
};

class Document final : public Node<IXMLDOMDocument2> {
  public:
    // The wrapped node is the document itself: libxml2's document structure begins with the same
    // fields as a node, so the shared node methods work on it.
    explicit Document(HolderPtr holder) : Node(holder, reinterpret_cast<xmlNodePtr>(holder->doc)) {}

    HRESULT get_documentElement(IXMLDOMElement** element) override {
        if (element == nullptr) return E_INVALIDARG;
        *element = nullptr;
        xmlNodePtr root = xmlDocGetRootElement(holder_->doc);
        // A document made new and not yet loaded has no root; that is S_FALSE with a null element,
        // not a failure.
        if (root == nullptr) return S_FALSE;
        IXMLDOMNode* node = Wrap(holder_, root);
        if (node == nullptr) return E_OUTOFMEMORY;
        HRESULT hr = node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
        node->Release();
        return hr;
    }
    // Makes texts and elements only. For a text, `name` is its content and the URI is not used.
    // The node starts outside the tree, and appendChild puts it in.
    HRESULT createNode(DOMNodeType type, BSTR name, BSTR uri, IXMLDOMNode** out) override {
        if (out == nullptr) return E_INVALIDARG;
        *out = nullptr;
        const std::string qname = ToUtf8(name);
        xmlNodePtr node = nullptr;
        if (type == NODE_TEXT) {
            node = xmlNewDocText(holder_->doc, X(qname));
        } else if (type == NODE_ELEMENT) {
            auto [prefix, local] = SplitName(qname);
            if (local.empty() || local.find(':') != std::string::npos) return E_INVALIDARG;
            const std::string href = ToUtf8(uri);
            // A prefix needs a URI to stand for, so "p:x" without one is refused. A plain name
            // with a URI is accepted and makes that URI the default namespace of the element.
            if (!prefix.empty() && href.empty()) return E_INVALIDARG;
            node = xmlNewDocNode(holder_->doc, nullptr, X(local), nullptr);
            if (node != nullptr && !href.empty()) {
                // The declaration is made on the new element itself, as it has no parent to find
                // one on. appendChild drops it again where the parent already makes the same one.
                xmlNsPtr ns = xmlNewNs(node, X(href), prefix.empty() ? nullptr : X(prefix));
                if (ns == nullptr) {
                    xmlFreeNode(node);
                    return E_OUTOFMEMORY;
                }
                xmlSetNs(node, ns);
            }
        } else {
            return E_INVALIDARG;
        }
        if (node == nullptr) return E_OUTOFMEMORY;
        // Handed to the holder before it is wrapped, so the node still has an owner if there is no
        // memory for the wrapper.
        holder_->KeepLoose(node);
        *out = Wrap(holder_, node);
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT createElement(BSTR name, IXMLDOMElement** element) override {
        if (element == nullptr) return E_INVALIDARG;
        *element = nullptr;
        IXMLDOMNode* node = nullptr;
        // No URI is passed on, so a name with a prefix is refused here; such an element has to be
        // made with createNode.
        HRESULT hr = createNode(NODE_ELEMENT, name, nullptr, &node);
        if (FAILED(hr)) return hr;
        hr = node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
        node->Release();
        return hr;
    }
    HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) override {
        return ListByName(name, list);
    }
    HRESULT loadXML(BSTR text, VARIANT_BOOL* ok) override {
        if (ok != nullptr) *ok = VARIANT_FALSE;
        if (text == nullptr) return E_INVALIDARG;
        // Reads the stored length, so the text must be a counted string, and nulls inside it do
        // not cut it short. The size is tested before the conversion allocates anything.
        if (SysStringLen(text) > kMaxTextChars) {
            reason_ = "it is larger than 16 MiB";
            return S_FALSE;
        }
        xmlDocPtr doc = nullptr;
        {
            // The inner block ends the life of the UTF-8 copy, up to 48 MiB, as soon as the tree
            // is built.
            std::string utf8;
            if (!DocumentToUtf8(text, SysStringLen(text), &utf8)) {
                reason_ = "it holds a character that is not whole (a lone surrogate)";
                return S_FALSE;
            }
            doc = ParseUntrusted(utf8, &reason_);
        }
        // A refused text answers S_FALSE with *ok false, and the reason waits for get_parseError.
        // The old tree has not been touched and stays loaded.
        if (doc == nullptr) return S_FALSE;
        reason_.clear();
        auto holder = std::make_shared<Holder>(doc);
        // Replacing the holder lets go of the old tree, which is freed now unless some node or
        // list of it is still held. From here on appendChild refuses those older nodes.
        holder_ = holder;
        node_ = reinterpret_cast<xmlNodePtr>(doc);
        if (ok != nullptr) *ok = VARIANT_TRUE;
        return S_OK;
    }

    HRESULT get_parseError(IXMLDOMParseError** error) override {
        if (error == nullptr) return E_INVALIDARG;
        *error = new (std::nothrow) ParseError(reason_);
        return *error == nullptr ? E_OUTOFMEMORY : S_OK;
    }

  private:
    bool Serves(REFIID riid) const override {
        return IsEqualIID(riid, IID_IXMLDOMDocument) || IsEqualIID(riid, IID_IXMLDOMDocument2);
    }
    // Why the last load refused its text; empty after one that took.
    std::string reason_;
};

// Makes a new wrapper on every call, with one reference for the caller, so two wrappers of one
// node are different objects and pointers cannot be compared to tell nodes apart. `node` must not
// be null; the result is null when memory runs out.
IXMLDOMNode* Wrap(const HolderPtr& holder, xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
            return new (std::nothrow) Element(holder, node);
        case XML_ATTRIBUTE_NODE:
            return new (std::nothrow) Attribute(holder, node);
        case XML_DOCUMENT_NODE:
            return new (std::nothrow) Document(holder);
        // Texts, CDATA sections, comments and processing instructions share the plain wrapper;
        // get_nodeType tells them apart.
        default:
            return new (std::nothrow) TextNode(holder, node);
    }
}

// *length goes in as the buffer's size and comes out as the text's length without its terminator,
// also when the buffer is too small. "xsi" needs a size of 4 and reports 3. A null buffer only
// asks for the length.
HRESULT CopyOut(const std::u16string& text, WCHAR* buffer, INT* length) {
    if (length == nullptr) return E_INVALIDARG;
    const INT size = *length;
    *length = static_cast<INT>(text.size());
    if (buffer == nullptr) return S_OK;
    if (size < 0 || static_cast<size_t>(size) < text.size() + 1) {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return S_OK;
}

class NamespaceManager final : public pfcom::ComObject<IMXNamespaceManager> {
  public:
    // The lowest context holds the binding of "xml" that every document has. popContext does not
    // remove it, so there is always a context for declarePrefix to write to.
    NamespaceManager() { contexts_.push_back({{u"xml", u"http://www.w3.org/XML/1998/namespace"}}); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return Serve(riid, ppv, IsEqualIID(riid, IID_IMXNamespaceManager));
    }
    HRESULT pushContext() override {
        contexts_.emplace_back();
        return S_OK;
    }
    HRESULT pushNodeContext(IXMLDOMNode* node, VARIANT_BOOL deep) override {
        NodeSelf* self = SelfOf(node);
        if (self == nullptr) return E_INVALIDARG;
        // Copies the bindings as they are now; later changes to the node do not reach this
        // context. The deep form also takes in those of the elements above.
        contexts_.push_back(ScopeOf(self->HolderOf()->doc, self->NodeOf(), deep != VARIANT_FALSE));
        return S_OK;
    }
    HRESULT popContext() override {
        if (contexts_.size() <= 1) return E_FAIL;
        contexts_.pop_back();
        return S_OK;
    }
    HRESULT declarePrefix(const WCHAR* prefix, const WCHAR* uri) override {
        if (uri == nullptr) return E_INVALIDARG;
        std::u16string p = prefix != nullptr ? prefix : u"";
        // Both prefixes are fixed by the namespaces standard and cannot be bound again.
        if (p == u"xml" || p == u"xmlns") return E_INVALIDARG;
        auto& top = contexts_.back();
        // A prefix occurs once in a context, so declaring it again replaces its URI. A binding of
        // the same prefix in a lower context is left alone and returns with popContext.
        for (auto& binding : top) {
            if (binding.first == p) {
                binding.second = uri;
                return S_OK;
            }
        }
        top.emplace_back(p, uri);
        return S_OK;
    }
    HRESULT getPrefix(const WCHAR* uri, LONG index, WCHAR* prefix, INT* length) override {
        if (uri == nullptr || length == nullptr) return E_INVALIDARG;
        const std::u16string wanted = uri;
        // Prefixes met so far, innermost context first. A prefix is noted whatever URI it has, so
        // an inner binding to another URI hides the outer one.
        std::vector<std::u16string> seen;
        LONG found = 0;
        for (auto context = contexts_.rbegin(); context != contexts_.rend(); ++context) {
            for (const auto& [p, u] : *context) {
                bool shadowed = false;
                for (const auto& s : seen) shadowed = shadowed || s == p;
                if (shadowed) continue;
                seen.push_back(p);
                if (u != wanted) continue;
                // Index 0 is the innermost match. With a and b bound to the wanted URI below, and
                // a bound elsewhere on top, index 0 gives b and index 1 finds nothing.
                if (found++ == index) return CopyOut(p, prefix, length);
            }
        }
        return E_INVALIDARG;
    }
    HRESULT getURI(const WCHAR* prefix, IXMLDOMNode* context, WCHAR* uri, INT* length) override {
        if (length == nullptr) return E_INVALIDARG;
        const std::u16string wanted = prefix != nullptr ? prefix : u"";
        // With a node given, only the declarations in scope at that node are searched, and the
        // manager's own contexts are left aside.
        if (context != nullptr) {
            NodeSelf* self = SelfOf(context);
            if (self == nullptr) return E_INVALIDARG;
            for (const auto& [p, u] : ScopeOf(self->HolderOf()->doc, self->NodeOf(), true)) {
                if (p == wanted) return CopyOut(u, uri, length);
            }
            CopyOut(u"", uri, length);
            return S_FALSE;
        }
        for (auto c = contexts_.rbegin(); c != contexts_.rend(); ++c) {
            for (const auto& [p, u] : *c) {
                if (p == wanted) return CopyOut(u, uri, length);
            }
        }
        // An unknown prefix gives an empty text and S_FALSE, so the caller's buffer and length are
        // still set.
        CopyOut(u"", uri, length);
        return S_FALSE;
    }

  private:
    using Context = std::vector<std::pair<std::u16string, std::u16string>>;
    ~NamespaceManager() override = default;

    // Collects the bindings seen from an element, nearest first. A document stands for its root
    // element; other kinds of node, and a document without a root, give an empty context.
    static Context ScopeOf(xmlDocPtr doc, xmlNodePtr node, bool deep) {
        Context context;
        if (node->type == XML_DOCUMENT_NODE) node = xmlDocGetRootElement(doc);
        if (node == nullptr || node->type != XML_ELEMENT_NODE) return context;
        for (xmlNodePtr n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
            for (xmlNsPtr ns = n->nsDef; ns != nullptr; ns = ns->next) {
                std::u16string p = FromUtf8(reinterpret_cast<const char*>(ns->prefix));
                bool have = false;
                for (const auto& b : context) have = have || b.first == p;
                // The walk goes outward, so the first binding met for a prefix is the one in force
                // and later ones are hidden by it. The default namespace takes part with an empty
                // prefix.
                if (!have) {
                    context.emplace_back(std::move(p),
                                         FromUtf8(reinterpret_cast<const char*>(ns->href)));
                }
            }
            // The shallow form ends after the node's own declarations.
            if (!deep) break;
        }
        return context;
    }

    // Innermost context last. The searches run from the back, and pushing and popping work there
    // too.
    std::vector<Context> contexts_;
};

// A new document is an empty tree, so nodes can be made and appended without loading a text first.
// The holder owns the tree from the start and frees it when no wrapper is made.
IUnknown* MakeDocument() {
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (doc == nullptr) return nullptr;
    auto holder = std::make_shared<Holder>(doc);
    return static_cast<IXMLDOMDocument2*>(new (std::nothrow) Document(holder));
}

IUnknown* MakeNamespaceManager() {
    return static_cast<IMXNamespaceManager*>(new (std::nothrow) NamespaceManager());
}

}  // namespace

// The class object of the system's XML classes; CLASS_E_CLASSNOTAVAILABLE
// for any other class.
HRESULT PfXmlClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualCLSID(clsid, CLSID_DOMDocument60)) {
        // No document without the parser library.
        if (pf_libxml2::Calls() == nullptr) return REGDB_E_CLASSNOTREG;
        return pfcom::ServeClassObject(&MakeDocument, riid, ppv);
    }
    // Needs no check for the library: the manager calls libxml2 only for a node it is given, and
    // such a node exists only once a document could be made.
    if (IsEqualCLSID(clsid, CLSID_MXNamespaceManager60)) {
        return pfcom::ServeClassObject(&MakeNamespaceManager, riid, ppv);
    }
    // Tells BuiltinClassObject to go on to the added servers, and after them CoGetClassObject to
    // the registry.
    return CLASS_E_CLASSNOTAVAILABLE;
}
