/*
 * Reads and edits a print ticket's XML through MSXML. CXmlDom holds the document, its root and a
 * namespace manager, and turns a namespace and local name into the prefixed name the document
 * uses; CPrintTicketDom builds the Print Schema's elements and searches on that, and the node
 * wrappers each hold one element and forward to it. Lookups report a missing element as S_FALSE, a
 * success code, so callers compare with S_OK; the wrappers turn it into nullptr or false.
 * CPTDocument owns the CPrintTicketDom that the wrappers it hands out point to, so it has to
 * outlive their use.
 */
#include "ui/entry/print_ticket_dom.h"

#include <string>

namespace Zqpf {

// MakeQName looks these URIs up as exact text among the namespaces in scope at the root, so a
// changed character would stop the prefix from being found.
const WCHAR kPrintSchemaFrameworkNs[] =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
const WCHAR kPrintSchemaKeywordsNs[] =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
// Gives the type names of values (string, QName, integer), while the instance namespace below
// qualifies the type attribute that carries them.
const WCHAR kXmlSchemaNs[] = u"http://www.w3.org/2001/XMLSchema";
const WCHAR kXmlSchemaInstanceNs[] = u"http://www.w3.org/2001/XMLSchema-instance";

namespace {

// The length of a text, refused past the helpers' limit.
HRESULT Measure(const WCHAR* text, size_t& length) {
    // Set before the null check, so a null text fails with a length of zero.
    length = 0;
    if (text == nullptr) return E_INVALIDARG;
    while (text[length] != 0) {
        // A text of exactly kPtMaxTextChars characters passes and one more is refused. The scan
        // stops there, so an unterminated text is not followed without end.
        if (++length > kPtMaxTextChars) return E_INVALIDARG;
    }
    return S_OK;
}

// A counted string for the document model's methods; released on scope exit.
class Bstr {
  public:
    // A failed allocation leaves a null value instead of throwing, which is why users test get()
    // before passing the string on.
    explicit Bstr(const std::u16string& text)
        : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(value_); }
    // A copy would hold the same BSTR, and both destructors would free it.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return value_; }
    // For out parameters: the old string is freed first, because the callee overwrites the pointer
    // without looking at it.
    BSTR* out() {
        SysFreeString(value_);
        value_ = nullptr;
        return &value_;
    }
    // Takes the length from the BSTR rather than from a terminator; a null BSTR, which stands for
    // an empty string, gives empty text.
    std::u16string text() const {
        return value_ != nullptr ? std::u16string(value_, SysStringLen(value_)) : std::u16string();
    }

  private:
    BSTR value_ = nullptr;
};

// Clearing the pointer makes a second call harmless. Init's failure path and the CPTDocument and
// CPTNode destructors, which both release m_element, rely on this.
template <typename T>
void Release(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// The first element of a list, as an element.
HRESULT FirstElement(IXMLDOMNodeList* list, LONG index, IXMLDOMElement** element) {
    // The index is zero-based, and one past the end comes back as S_FALSE with no node. The
    // element is not written in that case, so callers null it beforehand.
    IXMLDOMNode* node = nullptr;
    HRESULT hr = list->get_item(index, &node);
    if (hr != S_OK) return hr == S_FALSE ? S_FALSE : hr;
    hr = node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
    // QueryInterface took its own reference for the caller, so the one from get_item has to go
    // whether or not the query worked.
    node->Release();
    return hr;
}

// Sizes count characters including the terminator. A null or too small buffer gets false and the
// needed size, so a caller can ask first and fetch second: "A4" asks for 3. On success the size
// keeps the value passed in, not the length copied.
bool CopyText(const std::u16string& text, WCHAR* buffer, size_t* size) {
    if (size == nullptr) return false;
    if (buffer == nullptr || *size < text.size() + 1) {
        *size = text.size() + 1;
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return true;
}

}  // namespace

// ---- CXmlDom ---------------------------------------------------------------------------------

CXmlDom::~CXmlDom() {
    Release(m_root);
    Release(m_namespaces);
    Release(m_document);
}

// Can be called again, since what an earlier call held is dropped first. The caller keeps its own
// reference to the document; the core helper is used only during the call and not kept.
HRESULT CXmlDom::Init(IXMLDOMDocument2* document, IPrintCoreHelper* core) {
    if (document == nullptr || core == nullptr) return E_INVALIDARG;
    Release(m_root);
    Release(m_namespaces);
    Release(m_document);
    m_document = document;
    m_document->AddRef();
    HRESULT hr = core->CreateInstanceOfMSXMLObject(CLSID_MXNamespaceManager60, nullptr,
                                                   CLSCTX_INPROC_SERVER, IID_IMXNamespaceManager,
                                                   reinterpret_cast<LPVOID*>(&m_namespaces));
    // Guards against a success code that comes without an object, which MakeQName would otherwise
    // report only later.
    if (SUCCEEDED(hr) && m_namespaces == nullptr) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        hr = m_document->get_documentElement(&m_root);
        // MSXML answers S_FALSE for a document without a root element. That has to become a real
        // failure, as every later lookup starts from the root.
        if (hr == S_FALSE || m_root == nullptr) hr = E_FAIL;
    }
    // All or nothing: after a failure no member is set, so GetRoot and MakeQName answer E_FAIL
    // instead of working on half the state.
    if (FAILED(hr)) {
        Release(m_root);
        Release(m_namespaces);
        Release(m_document);
    }
    return hr;
}

// The root comes back with an added reference that the caller releases; without a root the result
// is null and E_FAIL.
HRESULT CXmlDom::GetRoot(IXMLDOMElement** root) const {
    if (root == nullptr) return E_INVALIDARG;
    *root = m_root;
    if (m_root == nullptr) return E_FAIL;
    m_root->AddRef();
    return S_OK;
}

// Joins the prefix that the document binds to the namespace with the local name: if the root binds
// the keywords namespace to psk, ISOA4 becomes psk:ISOA4. Elements, attribute names and attribute
// values all get their names here, so written and searched names agree. The result stays empty on
// failure.
HRESULT CXmlDom::MakeQName(const WCHAR* ns, const WCHAR* local, std::u16string& qname) const {
    qname.clear();
    size_t nsLength = 0;
    size_t localLength = 0;
    if (FAILED(Measure(ns, nsLength)) || FAILED(Measure(local, localLength))) return E_INVALIDARG;
    if (m_namespaces == nullptr || m_root == nullptr) return E_FAIL;
    // The lookup sees the namespaces in scope at the root, so a prefix declared only on a lower
    // element is not considered.
    HRESULT hr = m_namespaces->pushNodeContext(m_root, VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    std::u16string prefix(kPtMaxTextChars + 1, u'\0');
    // The length goes in as the buffer's capacity and comes out as the prefix's length, which the
    // resize below uses.
    INT length = static_cast<INT>(prefix.size());
    hr = m_namespaces->getPrefix(ns, 0, prefix.data(), &length);
    // Popped before the result is checked, so that each successful push is undone on the failure
    // path too and contexts do not pile up in the shared manager.
    m_namespaces->popContext();
    if (FAILED(hr)) return hr;
    prefix.resize(static_cast<size_t>(length));
    // An empty prefix means the default namespace, where the name stands without a colon.
    qname = prefix.empty() ? std::u16string(local) : prefix + u":" + local;
    return S_OK;
}

// Searches all descendants of the parent, not just its children, and in document order; a null
// parent means the root. The match is on the prefixed name as text, so an element that uses
// another prefix for the same namespace is not found.
HRESULT CXmlDom::GetElementsByTagName(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                      IXMLDOMNodeList** list) const {
    if (list == nullptr) return E_INVALIDARG;
    *list = nullptr;
    std::u16string qname;
    HRESULT hr = MakeQName(ns, name, qname);
    if (FAILED(hr)) return hr;
    IXMLDOMElement* from = parent != nullptr ? parent : m_root;
    if (from == nullptr) return E_FAIL;
    Bstr tag(qname);
    if (tag.get() == nullptr) return E_OUTOFMEMORY;
    return from->getElementsByTagName(tag.get(), list);
}

// Counts matches at any depth, as the search does, so options of nested features count towards the
// outer one.
HRESULT CXmlDom::CountElements(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                               LONG* count) const {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    IXMLDOMNodeList* list = nullptr;
    HRESULT hr = GetElementsByTagName(parent, ns, name, &list);
    if (FAILED(hr)) return hr;
    hr = list->get_length(count);
    list->Release();
    return hr;
}

// The index is zero-based in document order. Past the last match the result is S_FALSE and a null
// element; on S_OK the caller owns a reference.
HRESULT CXmlDom::GetNthElement(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                               LONG index, IXMLDOMElement** element) const {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    IXMLDOMNodeList* list = nullptr;
    HRESULT hr = GetElementsByTagName(parent, ns, name, &list);
    if (FAILED(hr)) return hr;
    hr = FirstElement(list, index, element);
    list->Release();
    return hr;
}

// Returns the first element whose attribute has exactly this text. A QName is thus compared with
// its prefix, so the wanted value has to come from MakeQName. No match gives S_FALSE and a null
// element.
HRESULT CXmlDom::FindElementByAttribute(IXMLDOMNodeList* list, const WCHAR* attribute,
                                        const WCHAR* value, IXMLDOMElement** element) const {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    size_t length = 0;
    if (list == nullptr || FAILED(Measure(attribute, length)) || FAILED(Measure(value, length))) {
        return E_INVALIDARG;
    }
    LONG count = 0;
    HRESULT hr = list->get_length(&count);
    if (FAILED(hr)) return hr;
    // The braces matter: with parentheses this line would declare a function named name instead of
    // a string.
    Bstr name{std::u16string(attribute)};
    if (name.get() == nullptr) return E_OUTOFMEMORY;
    const std::u16string wanted = value;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMElement* candidate = nullptr;
        // An item that cannot be had as an element is passed over and does not end the search.
        if (FirstElement(list, i, &candidate) != S_OK) continue;
        Bstr text;
        // Only S_OK counts, because a missing attribute is reported as S_FALSE and would otherwise
        // compare as empty text. On a match the candidate's reference passes to the caller; the
        // others are released below.
        if (candidate->getAttribute(name.get(), text.out()) == S_OK && text.text() == wanted) {
            *element = candidate;
            return S_OK;
        }
        candidate->Release();
    }
    return S_FALSE;
}

// Passes on MSXML's own result, which is S_FALSE with a null attribute when the element has none
// of that name.
HRESULT CXmlDom::GetAttribute(IXMLDOMElement* element, const WCHAR* name,
                              IXMLDOMAttribute** attribute) const {
    if (attribute == nullptr) return E_INVALIDARG;
    *attribute = nullptr;
    size_t length = 0;
    if (element == nullptr || FAILED(Measure(name, length))) return E_INVALIDARG;
    Bstr text{std::u16string(name)};
    if (text.get() == nullptr) return E_OUTOFMEMORY;
    return element->getAttributeNode(text.get(), attribute);
}

// Appends the new element as the last child of the parent, or of the root when the parent is null.
// The returned element carries a reference for the caller besides the one the tree holds.
HRESULT CXmlDom::CreateElement(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                               IXMLDOMElement** element) {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    std::u16string qname;
    HRESULT hr = MakeQName(ns, name, qname);
    if (FAILED(hr)) return hr;
    IXMLDOMElement* to = parent != nullptr ? parent : m_root;
    if (to == nullptr || m_document == nullptr) return E_FAIL;
    Bstr tag(qname);
    Bstr uri{std::u16string(ns)};
    if (tag.get() == nullptr || uri.get() == nullptr) return E_OUTOFMEMORY;
    IXMLDOMNode* node = nullptr;
    // createNode is used because it takes the namespace URI; the prefix in the tag alone would not
    // bind the element to its namespace.
    hr = m_document->createNode(NODE_ELEMENT, tag.get(), uri.get(), &node);
    if (FAILED(hr)) return hr;
    hr = to->appendChild(node, nullptr);
    if (SUCCEEDED(hr)) {
        hr = node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
    }
    node->Release();
    return hr;
}

// The value is always a QName built from valueNs and valueName, never free text. An existing
// attribute of the same name is overwritten, which is how the SetName methods rename.
HRESULT CXmlDom::CreateAttribute(IXMLDOMElement* element, const WCHAR* ns, const WCHAR* name,
                                 const WCHAR* valueNs, const WCHAR* valueName) {
    if (element == nullptr) return E_INVALIDARG;
    std::u16string attributeName;
    HRESULT hr = S_OK;
    // Without a namespace the attribute name is written bare, as the schema's name and constrained
    // attributes are; with one it gets a prefix, as the type attribute of a value does.
    if (ns != nullptr && *ns != 0) {
        hr = MakeQName(ns, name, attributeName);
    } else {
        size_t length = 0;
        hr = Measure(name, length);
        if (SUCCEEDED(hr)) attributeName = name;
    }
    if (FAILED(hr)) return hr;
    std::u16string value;
    hr = MakeQName(valueNs, valueName, value);
    if (FAILED(hr)) return hr;
    Bstr a(attributeName);
    Bstr v(value);
    if (a.get() == nullptr || v.get() == nullptr) return E_OUTOFMEMORY;
    return element->setAttribute(a.get(), v.get());
}

// The child has to be a direct child of the parent, or of the root when the parent is null,
// because the DOM's removeChild refuses other nodes. The caller's reference to the child stays
// valid and still has to be released.
HRESULT CXmlDom::RemoveChild(IXMLDOMElement* parent, IXMLDOMNode* child) {
    IXMLDOMElement* from = parent != nullptr ? parent : m_root;
    if (from == nullptr || child == nullptr) return E_INVALIDARG;
    return from->removeChild(child, nullptr);
}

// The reverse of MakeQName's prefix lookup, but made in the scope of the given node, so
// declarations on it or its ancestors count. A name without a colon is looked up with an empty
// prefix.
HRESULT CXmlDom::GetNamespaceOfQName(IXMLDOMNode* node, const WCHAR* qname,
                                     std::u16string& uri) const {
    uri.clear();
    if (node == nullptr || m_namespaces == nullptr) return E_INVALIDARG;
    std::u16string prefix;
    HRESULT hr = GetPrefix(qname, prefix);
    if (FAILED(hr)) return hr;
    std::u16string buffer(kPtMaxTextChars + 1, u'\0');
    INT length = static_cast<INT>(buffer.size());
    hr = m_namespaces->getURI(prefix.c_str(), node, buffer.data(), &length);
    // An unknown prefix may come back as a success code other than S_OK; it is turned into E_FAIL
    // so that callers can test with SUCCEEDED.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    uri.assign(buffer.data(), static_cast<size_t>(length));
    return S_OK;
}

// Cuts at the first colon: psk:ISOA4 gives ISOA4, and a name without a colon is returned whole.
// The output is left as it was when the text is refused.
HRESULT CXmlDom::GetLocalName(const WCHAR* qname, std::u16string& local) {
    size_t length = 0;
    HRESULT hr = Measure(qname, length);
    if (FAILED(hr)) return hr;
    std::u16string text(qname, length);
    size_t colon = text.find(u':');
    local = colon == std::u16string::npos ? text : text.substr(colon + 1);
    return S_OK;
}

// Counterpart of GetLocalName: psk:ISOA4 gives psk, and a name without a colon gives an empty
// prefix with S_OK.
HRESULT CXmlDom::GetPrefix(const WCHAR* qname, std::u16string& prefix) {
    size_t length = 0;
    HRESULT hr = Measure(qname, length);
    if (FAILED(hr)) return hr;
    std::u16string text(qname, length);
    size_t colon = text.find(u':');
    prefix = colon == std::u16string::npos ? std::u16string() : text.substr(0, colon);
    return S_OK;
}

// ---- CPrintTicketDom ---------------------------------------------------------------------------

HRESULT CPrintTicketDom::CreateNamed(IXMLDOMElement* parent, const WCHAR* kind, const WCHAR* ns,
                                     const WCHAR* name, IXMLDOMElement** element) {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    IXMLDOMElement* made = nullptr;
    HRESULT hr = CreateElement(parent, kPrintSchemaFrameworkNs, kind, &made);
    if (FAILED(hr)) return hr;
    // The element itself lies in the framework namespace, while ns qualifies only the value of its
    // name attribute, so keyword names and a vendor's own names go the same way.
    hr = CreateAttribute(made, nullptr, u"name", ns, name);
    if (FAILED(hr)) {
        RemoveChild(nullptr, made);
        made->Release();
        return hr;
    }
    *element = made;
    return S_OK;
}

HRESULT CPrintTicketDom::CreateFeature(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                       IXMLDOMElement** element) {
    return CreateNamed(parent, u"Feature", ns, name, element);
}

HRESULT CPrintTicketDom::CreateProperty(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                        IXMLDOMElement** element) {
    return CreateNamed(parent, u"Property", ns, name, element);
}

HRESULT CPrintTicketDom::CreateScoredProperty(IXMLDOMElement* parent, const WCHAR* ns,
                                              const WCHAR* name, IXMLDOMElement** element) {
    return CreateNamed(parent, u"ScoredProperty", ns, name, element);
}

HRESULT CPrintTicketDom::CreateOption(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                      const WCHAR* constrainedNs, const WCHAR* constrainedName,
                                      IXMLDOMElement** element) {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    IXMLDOMElement* made = nullptr;
    HRESULT hr = CreateElement(parent, kPrintSchemaFrameworkNs, u"Option", &made);
    if (FAILED(hr)) return hr;
    // Both attributes are optional: a null or empty name leaves the option unnamed, and GetName
    // then looks for an OptionName scored property instead.
    if (name != nullptr && *name != 0) hr = CreateAttribute(made, nullptr, u"name", ns, name);
    if (SUCCEEDED(hr) && constrainedName != nullptr && *constrainedName != 0) {
        hr = CreateAttribute(made, nullptr, u"constrained", constrainedNs, constrainedName);
    }
    if (FAILED(hr)) {
        RemoveChild(nullptr, made);
        made->Release();
        return hr;
    }
    *element = made;
    return S_OK;
}

HRESULT CPrintTicketDom::CreateValue(IXMLDOMElement* parent, const WCHAR* typeNs,
                                     const WCHAR* typeName, const WCHAR* text,
                                     IXMLDOMElement** element) {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    size_t length = 0;
    // The text is checked before anything is created, so a null or overlong text adds nothing to
    // the document. An empty text is accepted.
    if (FAILED(Measure(text, length))) return E_INVALIDARG;
    IXMLDOMElement* made = nullptr;
    HRESULT hr = CreateElement(parent, kPrintSchemaFrameworkNs, u"Value", &made);
    if (FAILED(hr)) return hr;
    if (typeName != nullptr && *typeName != 0) {
        // Writes the type as a QName, for example xsi:type="xsd:integer" when the root binds those
        // prefixes. With no type name the attribute is left out.
        hr = CreateAttribute(made, kXmlSchemaInstanceNs, u"type", typeNs, typeName);
    }
    if (SUCCEEDED(hr)) {
        Bstr value{std::u16string(text, length)};
        hr = value.get() == nullptr ? E_OUTOFMEMORY : made->put_text(value.get());
    }
    if (FAILED(hr)) {
        RemoveChild(nullptr, made);
        made->Release();
        return hr;
    }
    *element = made;
    return S_OK;
}

HRESULT CPrintTicketDom::CreateIntegerValue(IXMLDOMElement* parent, const WCHAR* typeNs,
                                            const WCHAR* typeName, LONG number,
                                            IXMLDOMElement** element) {
    const std::string digits = std::to_string(number);
    // The digits and the minus sign are ASCII, so widening each char gives the right UTF-16 text:
    // -5 becomes the two characters of "-5".
    std::u16string text(digits.begin(), digits.end());
    return CreateValue(parent, typeNs, typeName, text.c_str(), element);
}

HRESULT CPrintTicketDom::FindNamed(IXMLDOMElement* parent, const WCHAR* kind, const WCHAR* ns,
                                   const WCHAR* name, IXMLDOMElement** element) const {
    if (element == nullptr) return E_INVALIDARG;
    *element = nullptr;
    std::u16string qname;
    // Builds the name the same way as CreateNamed writes it, which makes the text comparison below
    // find elements added here.
    HRESULT hr = MakeQName(ns, name, qname);
    if (FAILED(hr)) return hr;
    IXMLDOMNodeList* list = nullptr;
    hr = GetElementsByTagName(parent, kPrintSchemaFrameworkNs, kind, &list);
    if (FAILED(hr)) return hr;
    hr = FindElementByAttribute(list, u"name", qname.c_str(), element);
    list->Release();
    return hr;
}

HRESULT CPrintTicketDom::FindFeature(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                     IXMLDOMElement** element) const {
    return FindNamed(parent, u"Feature", ns, name, element);
}

HRESULT CPrintTicketDom::FindProperty(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                      IXMLDOMElement** element) const {
    return FindNamed(parent, u"Property", ns, name, element);
}

HRESULT CPrintTicketDom::FindScoredProperty(IXMLDOMElement* parent, const WCHAR* ns,
                                            const WCHAR* name, IXMLDOMElement** element) const {
    return FindNamed(parent, u"ScoredProperty", ns, name, element);
}

HRESULT CPrintTicketDom::FindOption(IXMLDOMElement* feature, const WCHAR* ns, const WCHAR* name,
                                    IXMLDOMElement** element) const {
    // A null parent would make the search start at the root and could return an option of some
    // other feature, so it is refused here.
    if (feature == nullptr) return E_INVALIDARG;
    return FindNamed(feature, u"Option", ns, name, element);
}

// First in document order among all descendants, so an option inside a nested feature that comes
// earlier is the one returned.
HRESULT CPrintTicketDom::GetFirstOption(IXMLDOMElement* parent, IXMLDOMElement** element) const {
    return GetNthElement(parent, kPrintSchemaFrameworkNs, u"Option", 0, element);
}

HRESULT CPrintTicketDom::GetFirstValue(IXMLDOMElement* parent, IXMLDOMElement** element) const {
    return GetNthElement(parent, kPrintSchemaFrameworkNs, u"Value", 0, element);
}

// ---- The node wrappers
// ---------------------------------------------------------------------------

CPTNode::CPTNode(CPrintTicketDom* dom, IXMLDOMElement* element) : m_dom(dom), m_element(element) {}

// Releases the reference handed to the constructor, which takes it over without adding one.
CPTNode::~CPTNode() { Release(m_element); }

bool CPTNode::GetQName(WCHAR* ns, size_t nsSize, WCHAR* local, size_t localSize) const {
    if (m_element == nullptr) return false;
    Bstr uri;
    Bstr name;
    if (FAILED(m_element->get_namespaceURI(uri.out())) ||
        FAILED(m_element->get_baseName(name.out()))) {
        return false;
    }
    // CopyText writes the needed size through its pointer, so it gets copies. The caller learns
    // only that a buffer was too small, not how large it has to be.
    size_t a = nsSize;
    size_t b = localSize;
    const bool nsOk = CopyText(uri.text(), ns, &a);
    // Both copies are tried before the result is formed, so on false one of the two buffers may
    // still have been filled.
    const bool localOk = CopyText(name.text(), local, &b);
    return nsOk && localOk;
}

namespace {

// Turns a lookup or creation result into a wrapper that takes over the element's reference.
// Nothing found (S_FALSE) and failure both give nullptr. A wrapper must not hold a null element,
// since the helpers would take it as the root.
template <typename Node>
std::unique_ptr<Node> Made(CPrintTicketDom* dom, HRESULT hr, IXMLDOMElement* element) {
    if (hr != S_OK || element == nullptr) {
        Release(element);
        return nullptr;
    }
    return std::make_unique<Node>(dom, element);
}

// Consumes the reference to the found element on every path; false means nothing was found or the
// parent refused the removal.
bool RemoveFound(CPrintTicketDom* dom, HRESULT hr, IXMLDOMElement* parent, IXMLDOMElement* found) {
    if (hr != S_OK || found == nullptr) {
        Release(found);
        return false;
    }
    const bool removed = SUCCEEDED(dom->RemoveChild(parent, found));
    found->Release();
    return removed;
}

}  // namespace

// The base starts with nulls because m_ownDom is built after it; m_dom is set in the body. If Init
// fails, m_element stays null and the feature methods stop at their IsValid check.
CPTDocument::CPTDocument(IXMLDOMDocument2* document, IPrintCoreHelper* core)
    : CPTNode(nullptr, nullptr), m_ownDom(std::make_unique<CPrintTicketDom>()) {
    m_dom = m_ownDom.get();
    if (FAILED(m_dom->Init(document, core))) return;
    m_dom->GetRoot(&m_element);
}

// The body runs before m_ownDom is destroyed, so the root reference goes before the DOM helper
// does. The base destructor then finds a null pointer.
CPTDocument::~CPTDocument() { Release(m_element); }

std::unique_ptr<CPTFeature> CPTDocument::AddFeature(const WCHAR* ns, const WCHAR* name) {
    if (!IsValid()) return nullptr;
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateFeature(m_element, ns, name, &element);
    return Made<CPTFeature>(m_dom, hr, element);
}

// The search covers the whole tree below the root, so a nested feature of that name is found as
// well, whichever comes first in the document.
std::unique_ptr<CPTFeature> CPTDocument::FindFeature(const WCHAR* ns, const WCHAR* name) {
    if (!IsValid()) return nullptr;
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->FindFeature(m_element, ns, name, &element);
    return Made<CPTFeature>(m_dom, hr, element);
}

bool CPTDocument::RemoveFeature(const WCHAR* ns, const WCHAR* name) {
    if (!IsValid()) return false;
    IXMLDOMElement* found = nullptr;
    HRESULT hr = m_dom->FindFeature(m_element, ns, name, &found);
    return RemoveFound(m_dom, hr, m_element, found);
}

// Overwrites the name attribute in place; the feature's options and properties stay as they are.
bool CPTFeature::SetName(const WCHAR* ns, const WCHAR* name) {
    return SUCCEEDED(m_dom->CreateAttribute(m_element, nullptr, u"name", ns, name));
}

std::unique_ptr<CPTFeature> CPTFeature::AddFeature(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateFeature(m_element, ns, name, &element);
    return Made<CPTFeature>(m_dom, hr, element);
}

std::unique_ptr<CPTFeature> CPTFeature::FindFeature(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->FindFeature(m_element, ns, name, &element);
    return Made<CPTFeature>(m_dom, hr, element);
}

bool CPTFeature::RemoveFeature(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* found = nullptr;
    HRESULT hr = m_dom->FindFeature(m_element, ns, name, &found);
    return RemoveFound(m_dom, hr, m_element, found);
}

// Creates a Property element, while an option's AddScoredProperty creates a ScoredProperty; both
// come back as CPTProperty because their values are handled alike.
std::unique_ptr<CPTProperty> CPTFeature::AddProperty(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateProperty(m_element, ns, name, &element);
    return Made<CPTProperty>(m_dom, hr, element);
}

std::unique_ptr<CPTOption> CPTFeature::AddOption(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateOption(m_element, ns, name, nullptr, nullptr, &element);
    return Made<CPTOption>(m_dom, hr, element);
}

std::unique_ptr<CPTOption> CPTFeature::FindOption(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->FindOption(m_element, ns, name, &element);
    return Made<CPTOption>(m_dom, hr, element);
}

std::unique_ptr<CPTOption> CPTFeature::GetFirstOption() {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->GetFirstOption(m_element, &element);
    return Made<CPTOption>(m_dom, hr, element);
}

bool CPTFeature::RemoveOption(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* found = nullptr;
    HRESULT hr = m_dom->FindOption(m_element, ns, name, &found);
    return RemoveFound(m_dom, hr, m_element, found);
}

// Takes away one option per call and returns false once none is found.
bool CPTFeature::RemoveFirstOption() {
    IXMLDOMElement* found = nullptr;
    HRESULT hr = m_dom->GetFirstOption(m_element, &found);
    return RemoveFound(m_dom, hr, m_element, found);
}

std::unique_ptr<CPTProperty> CPTOption::AddScoredProperty(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateScoredProperty(m_element, ns, name, &element);
    return Made<CPTProperty>(m_dom, hr, element);
}

std::unique_ptr<CPTProperty> CPTOption::FindScoredProperty(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->FindScoredProperty(m_element, ns, name, &element);
    return Made<CPTProperty>(m_dom, hr, element);
}

bool CPTOption::RemoveScoredProperty(const WCHAR* ns, const WCHAR* name) {
    IXMLDOMElement* found = nullptr;
    HRESULT hr = m_dom->FindScoredProperty(m_element, ns, name, &found);
    return RemoveFound(m_dom, hr, m_element, found);
}

// Gives the name as written, prefix included. The name attribute wins; only an option without one
// is read through its OptionName scored property. With neither, the result is false and the size
// is untouched, unlike with a short buffer, where the size becomes the one needed.
bool CPTOption::GetName(WCHAR* buffer, size_t* size) {
    Bstr attribute{std::u16string(u"name")};
    Bstr name;
    if (attribute.get() != nullptr &&
        m_element->getAttribute(attribute.get(), name.out()) == S_OK) {
        return CopyText(name.text(), buffer, size);
    }
    auto property = FindScoredProperty(kPrintSchemaKeywordsNs, u"OptionName");
    if (property == nullptr) return false;
    auto value = property->GetValue();
    return value != nullptr && value->GetText(buffer, size);
}

// Splits only the name attribute, without GetName's fallback to OptionName. For psk:ISOA4 it gives
// the URI bound to psk at this element and ISOA4.
bool CPTOption::GetNameParts(std::u16string& ns, std::u16string& local) {
    ns.clear();
    local.clear();
    Bstr attribute{std::u16string(u"name")};
    Bstr name;
    if (attribute.get() == nullptr ||
        m_element->getAttribute(attribute.get(), name.out()) != S_OK) {
        return false;
    }
    const std::u16string qname = name.text();
    return SUCCEEDED(m_dom->GetNamespaceOfQName(m_element, qname.c_str(), ns)) &&
           SUCCEEDED(CXmlDom::GetLocalName(qname.c_str(), local));
}

bool CPTOption::SetName(const WCHAR* ns, const WCHAR* name) {
    Bstr attribute{std::u16string(u"name")};
    Bstr old;
    // Noted before the attribute is written, since afterwards every option would seem to have had
    // a name.
    const bool hadName =
        attribute.get() != nullptr && m_element->getAttribute(attribute.get(), old.out()) == S_OK;
    if (FAILED(m_dom->CreateAttribute(m_element, nullptr, u"name", ns, name))) return false;
    // An option that was named through OptionName would now carry two names, so the property goes,
    // but only once the attribute is in place. It need not exist, hence the ignored result.
    if (!hadName) RemoveScoredProperty(kPrintSchemaKeywordsNs, u"OptionName");
    return true;
}

// Adds a further Value after those present and replaces none. GetValue returns the first, so
// changing a value means calling RemoveValue before adding.
std::unique_ptr<CPTValue> CPTProperty::AddStringValue(const WCHAR* text) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateValue(m_element, kXmlSchemaNs, u"string", text, &element);
    return Made<CPTValue>(m_dom, hr, element);
}

std::unique_ptr<CPTValue> CPTProperty::AddQNameValue(const WCHAR* ns, const WCHAR* name) {
    std::u16string qname;
    // The name is resolved up front, because the value is stored as prefixed text and depends on
    // the prefixes in scope at the root.
    if (FAILED(m_dom->MakeQName(ns, name, qname))) return nullptr;
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateValue(m_element, kXmlSchemaNs, u"QName", qname.c_str(), &element);
    return Made<CPTValue>(m_dom, hr, element);
}

std::unique_ptr<CPTValue> CPTProperty::AddIntegerValue(LONG number) {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->CreateIntegerValue(m_element, kXmlSchemaNs, u"integer", number, &element);
    return Made<CPTValue>(m_dom, hr, element);
}

std::unique_ptr<CPTValue> CPTProperty::GetValue() {
    IXMLDOMElement* element = nullptr;
    HRESULT hr = m_dom->GetFirstValue(m_element, &element);
    return Made<CPTValue>(m_dom, hr, element);
}

bool CPTProperty::RemoveValue() {
    IXMLDOMElement* found = nullptr;
    HRESULT hr = m_dom->GetFirstValue(m_element, &found);
    return RemoveFound(m_dom, hr, m_element, found);
}

// Follows CopyText's size rule, so a call with a null buffer returns false and reports the needed
// size; for an empty value that is 1.
bool CPTValue::GetText(WCHAR* buffer, size_t* size) {
    Bstr text;
    if (FAILED(m_element->get_text(text.out()))) return false;
    return CopyText(text.text(), buffer, size);
}

}  // namespace Zqpf
