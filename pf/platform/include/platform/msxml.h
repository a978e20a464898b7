// The system's XML document object model, as the print-ticket machinery and
// its plug-ins use it: documents, elements, attributes, node lists and the
// namespace manager.  Only the methods the driver calls are declared, with
// the platform's names; automation variants are replaced by the plain types
// they carry here.
//
// Both classes are the system's own: CoCreateInstance makes them without a
// registry entry.  Documents are parsed by a well-kept XML library under the
// system's rules for untrusted text: no document type declarations (so no
// entities of their own), no network, at most 256 levels and 16 MiB of
// text; a refused text leaves the document as it was and answers S_FALSE.
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"

// ---- Class and interface ids -----------------------------------------------------------

PF_DEFINE_GUID(CLSID_DOMDocument60, 0x88D96A05, 0xF192, 0x11D4, 0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32,
               0x51, 0xE5);
PF_DEFINE_GUID(CLSID_MXNamespaceManager60, 0x88D96A11, 0xF192, 0x11D4, 0xA6, 0x5F, 0x00, 0x40, 0x96,
               0x32, 0x51, 0xE5);
PF_DEFINE_GUID(IID_IXMLDOMNode, 0x2933BF80, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98,
               0x3E, 0x60);
PF_DEFINE_GUID(IID_IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98,
               0x3E, 0x60);
PF_DEFINE_GUID(IID_IXMLDOMNodeList, 0x2933BF82, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98,
               0x3E, 0x60);
PF_DEFINE_GUID(IID_IXMLDOMAttribute, 0x2933BF85, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98,
               0x3E, 0x60);
PF_DEFINE_GUID(IID_IXMLDOMElement, 0x2933BF86, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98,
               0x3E, 0x60);
PF_DEFINE_GUID(IID_IXMLDOMDocument2, 0x2933BF95, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98,
               0x3E, 0x60);
PF_DEFINE_GUID(IID_IXMLDOMParseError, 0x3EFAA426, 0x272F, 0x11D2, 0x83, 0x6F, 0x00, 0x00, 0xF8,
               0x7A, 0x77, 0x82);
PF_DEFINE_GUID(IID_IMXNamespaceManager, 0xC90352F6, 0x643C, 0x4FBC, 0xBB, 0x23, 0xE9, 0x96, 0xEB,
               0x2D, 0x51, 0xFD);

enum DOMNodeType : LONG {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

struct IXMLDOMDocument;
struct IXMLDOMNodeList;

// Every BSTR a method answers is the caller's to free with SysFreeString;
// every interface it answers carries a reference for the caller.  Null out
// pointers give E_INVALIDARG; a node of another document or of no document
// model of the system gives E_INVALIDARG too.
struct IXMLDOMNode : IUnknown {
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // The qualified name as written ("psf:Feature"); "#text", "#document" ...
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // The namespace URI, the prefix and the local name; empty texts when
    // the node has none.
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    virtual HRESULT get_baseName(BSTR* name) = 0;
    // The text of the node and all its descendants; setting it replaces the
    // node's children by one text node holding exactly `text`.
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    // S_FALSE and null when there is none.
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    // Moves `child` (made by this document, or taken out of it) to the end
    // of this node's children; `added` may be null.  Namespace declarations
    // the child repeats from its new parent are dropped.
    virtual HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** added) = 0;
    // Takes a direct child out of the tree (it stays usable and may be
    // appended again); E_INVALIDARG when it is not a child of this node.
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) = 0;
    // The node written as XML text.
    virtual HRESULT get_xml(BSTR* text) = 0;

  protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMAttribute : IXMLDOMNode {
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT put_value(BSTR value) = 0;

  protected:
    ~IXMLDOMAttribute() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT get_tagName(BSTR* name) = 0;
    // The value of the attribute of that qualified name; S_FALSE and null
    // when the element has none.
    virtual HRESULT getAttribute(BSTR name, BSTR* value) = 0;
    // Sets (or adds) the attribute of that qualified name.  A prefix binds
    // as the element's scope declares it; "xmlns" and "xmlns:p" declare a
    // namespace on the element.
    virtual HRESULT setAttribute(BSTR name, BSTR value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    // S_FALSE and null when the element has no such attribute.
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
    // The element's descendants whose qualified name is `name` ("*" for
    // all), in document order.
    virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;

  protected:
    ~IXMLDOMElement() = default;
};

// A list taken when it was asked for: later changes to the tree do not
// change it.
struct IXMLDOMNodeList : IUnknown {
    virtual HRESULT get_length(LONG* length) = 0;
    // S_FALSE and null for an index outside the list.
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;

  protected:
    ~IXMLDOMNodeList() = default;
};

// Why the last loadXML of a document refused its text: errorCode 0 and an
// empty reason after a load that took, or before any load.
struct IXMLDOMParseError : IUnknown {
    virtual HRESULT get_errorCode(LONG* code) = 0;
    // One sentence of what was wrong ("it holds more than ... nodes").
    virtual HRESULT get_reason(BSTR* reason) = 0;

  protected:
    ~IXMLDOMParseError() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    // S_FALSE and null for an empty document.
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    // A new element of the document, outside the tree until it is appended.
    // `uri` (may be null or empty) is its namespace; a prefix of `name` not
    // bound to it where the element lands is declared on the element.  Only
    // NODE_ELEMENT and NODE_TEXT nodes are made (E_INVALIDARG otherwise).
    virtual HRESULT createNode(DOMNodeType type, BSTR name, BSTR uri, IXMLDOMNode** node) = 0;
    virtual HRESULT createElement(BSTR name, IXMLDOMElement** element) = 0;
    virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** list) = 0;
    // Parses `text` into the document, replacing what it held; *ok says
    // whether it did.  A refused or malformed text answers S_FALSE and
    // VARIANT_FALSE and leaves the document unchanged.
    virtual HRESULT loadXML(BSTR text, VARIANT_BOOL* ok) = 0;
    // What the last loadXML refused, as a parse error object.
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;

  protected:
    ~IXMLDOMDocument() = default;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
  protected:
    ~IXMLDOMDocument2() = default;
};

// Namespace contexts on a stack.  The base context binds only "xml".
// Texts are answered into caller buffers: `*length` holds the buffer's size
// in characters on entry and the text's length (without its zero) on exit;
// a null buffer only measures; a buffer too small answers
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with the needed length.
struct IMXNamespaceManager : IUnknown {
    virtual HRESULT pushContext() = 0;
    // A new context holding the declarations of `node` (and, with `deep`,
    // every declaration in scope there).
    virtual HRESULT pushNodeContext(IXMLDOMNode* node, VARIANT_BOOL deep) = 0;
    // E_FAIL when only the base context is left.
    virtual HRESULT popContext() = 0;
    virtual HRESULT declarePrefix(const WCHAR* prefix, const WCHAR* uri) = 0;
    // The index-th prefix bound to `uri` in the current scope, innermost
    // first ("" for a default namespace); E_INVALIDARG past the last one.
    virtual HRESULT getPrefix(const WCHAR* uri, LONG index, WCHAR* prefix, INT* length) = 0;
    // The URI bound to `prefix` in the current scope (with `context`, in
    // that node's scope instead); S_FALSE with an empty text when unbound.
    virtual HRESULT getURI(const WCHAR* prefix, IXMLDOMNode* context, WCHAR* uri, INT* length) = 0;

  protected:
    ~IMXNamespaceManager() = default;
};
