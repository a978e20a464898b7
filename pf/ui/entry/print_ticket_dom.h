// Helpers over the system's XML document model that read and build print
// tickets and print capabilities: features, options, properties, scored
// properties and values.  Names are written as qualified names whose prefix
// is the one the document declares for the namespace; a namespace the
// document does not declare has no qualified name, so nothing of it is
// found or made.
#pragma once

#include <memory>
#include <string>

#include "platform/msxml.h"
#include "platform/printcore.h"

namespace Zqpf {

// The namespaces of the print schema and of XML schemas.
extern const WCHAR kPrintSchemaFrameworkNs[];
extern const WCHAR kPrintSchemaKeywordsNs[];
extern const WCHAR kXmlSchemaNs[];
extern const WCHAR kXmlSchemaInstanceNs[];

// Texts given to the helpers are measured up to this many characters; a
// longer one is refused with E_INVALIDARG.
constexpr size_t kPtMaxTextChars = 10000;

// One XML document: its root element and a namespace manager made through
// the core driver's helper.  Every pointer it answers carries a reference
// for the caller.
class CXmlDom {
  public:
    CXmlDom() = default;
    virtual ~CXmlDom();
    CXmlDom(const CXmlDom&) = delete;
    CXmlDom& operator=(const CXmlDom&) = delete;

    // Keeps the document, makes the namespace manager and takes the root;
    // on any failure keeps none of the three.
    HRESULT Init(IXMLDOMDocument2* document, IPrintCoreHelper* core);

    HRESULT GetRoot(IXMLDOMElement** root) const;
    // prefix:local, or local alone for an empty or missing prefix; fails for
    // a namespace the root's scope does not declare.
    HRESULT MakeQName(const WCHAR* ns, const WCHAR* local, std::u16string& qname) const;
    // Descendants of the parent (the root when null) with that name.
    HRESULT GetElementsByTagName(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                 IXMLDOMNodeList** list) const;
    HRESULT CountElements(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                          LONG* count) const;
    HRESULT GetNthElement(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name, LONG index,
                          IXMLDOMElement** element) const;
    // The first element of the list whose attribute text equals `value`;
    // S_FALSE when none does.
    HRESULT FindElementByAttribute(IXMLDOMNodeList* list, const WCHAR* attribute,
                                   const WCHAR* value, IXMLDOMElement** element) const;
    // S_FALSE and null when the element has no such attribute.
    HRESULT GetAttribute(IXMLDOMElement* element, const WCHAR* name,
                         IXMLDOMAttribute** attribute) const;
    // A new element appended to the parent (the root when null).
    HRESULT CreateElement(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                          IXMLDOMElement** element);
    // Sets the attribute (ns, name) to the qualified name (valueNs, valueName).
    HRESULT CreateAttribute(IXMLDOMElement* element, const WCHAR* ns, const WCHAR* name,
                            const WCHAR* valueNs, const WCHAR* valueName);
    HRESULT RemoveChild(IXMLDOMElement* parent, IXMLDOMNode* child);
    // The URI bound to the prefix of `qname` in the node's scope.
    HRESULT GetNamespaceOfQName(IXMLDOMNode* node, const WCHAR* qname, std::u16string& uri) const;
    // The parts after and before the first ":" (all of it, or empty, when
    // there is none).
    static HRESULT GetLocalName(const WCHAR* qname, std::u16string& local);
    static HRESULT GetPrefix(const WCHAR* qname, std::u16string& prefix);

  protected:
    IXMLDOMDocument2* m_document = nullptr;
    IXMLDOMElement* m_root = nullptr;
    IMXNamespaceManager* m_namespaces = nullptr;
};

// The print schema's element kinds over one document.
class CPrintTicketDom : public CXmlDom {
  public:
    HRESULT CreateFeature(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                          IXMLDOMElement** element);
    HRESULT CreateProperty(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                           IXMLDOMElement** element);
    HRESULT CreateScoredProperty(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                                 IXMLDOMElement** element);
    // "name" when a name is given, "constrained" when a constrained name is.
    HRESULT CreateOption(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                         const WCHAR* constrainedNs, const WCHAR* constrainedName,
                         IXMLDOMElement** element);
    // A "Value" typed by the qualified name (typeNs, typeName) when one is
    // given, holding `text`.
    HRESULT CreateValue(IXMLDOMElement* parent, const WCHAR* typeNs, const WCHAR* typeName,
                        const WCHAR* text, IXMLDOMElement** element);
    HRESULT CreateIntegerValue(IXMLDOMElement* parent, const WCHAR* typeNs, const WCHAR* typeName,
                               LONG number, IXMLDOMElement** element);

    // The first element of the kind below the parent (the root when null)
    // whose "name" is the qualified name; S_FALSE when none is.
    HRESULT FindFeature(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                        IXMLDOMElement** element) const;
    HRESULT FindProperty(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                         IXMLDOMElement** element) const;
    HRESULT FindScoredProperty(IXMLDOMElement* parent, const WCHAR* ns, const WCHAR* name,
                               IXMLDOMElement** element) const;
    HRESULT FindOption(IXMLDOMElement* feature, const WCHAR* ns, const WCHAR* name,
                       IXMLDOMElement** element) const;
    // The first "Option" / "Value" below the parent; S_FALSE when none.
    HRESULT GetFirstOption(IXMLDOMElement* parent, IXMLDOMElement** element) const;
    HRESULT GetFirstValue(IXMLDOMElement* parent, IXMLDOMElement** element) const;

  private:
    HRESULT CreateNamed(IXMLDOMElement* parent, const WCHAR* kind, const WCHAR* ns,
                        const WCHAR* name, IXMLDOMElement** element);
    HRESULT FindNamed(IXMLDOMElement* parent, const WCHAR* kind, const WCHAR* ns, const WCHAR* name,
                      IXMLDOMElement** element) const;
};

class CPTFeature;
class CPTOption;
class CPTProperty;
class CPTValue;

// One element of a print-schema document.
class CPTNode {
  public:
    CPTNode(CPrintTicketDom* dom, IXMLDOMElement* element);
    virtual ~CPTNode();
    CPTNode(const CPTNode&) = delete;
    CPTNode& operator=(const CPTNode&) = delete;

    // The element's namespace URI and local name; false when a buffer is
    // too small (sizes in characters, zero included).
    virtual bool GetQName(WCHAR* ns, size_t nsSize, WCHAR* local, size_t localSize) const;
    virtual IXMLDOMElement* GetElement() const { return m_element; }
    virtual CPrintTicketDom* GetDom() const { return m_dom; }

  protected:
    CPrintTicketDom* m_dom;
    IXMLDOMElement* m_element;
};

// The root of a print ticket or print capabilities document; it owns its
// document helper.
class CPTDocument : public CPTNode {
  public:
    CPTDocument(IXMLDOMDocument2* document, IPrintCoreHelper* core);
    ~CPTDocument() override;
    // Whether the helper and the root were made.
    bool IsValid() const { return m_element != nullptr; }

    std::unique_ptr<CPTFeature> AddFeature(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTFeature> FindFeature(const WCHAR* ns, const WCHAR* name);
    // True only when the feature was found and taken out.
    bool RemoveFeature(const WCHAR* ns, const WCHAR* name);

  private:
    std::unique_ptr<CPrintTicketDom> m_ownDom;
};

class CPTFeature : public CPTNode {
  public:
    using CPTNode::CPTNode;
    bool SetName(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTFeature> AddFeature(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTFeature> FindFeature(const WCHAR* ns, const WCHAR* name);
    bool RemoveFeature(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTProperty> AddProperty(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTOption> AddOption(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTOption> FindOption(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTOption> GetFirstOption();
    bool RemoveOption(const WCHAR* ns, const WCHAR* name);
    bool RemoveFirstOption();
};

class CPTOption : public CPTNode {
  public:
    using CPTNode::CPTNode;
    std::unique_ptr<CPTProperty> AddScoredProperty(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTProperty> FindScoredProperty(const WCHAR* ns, const WCHAR* name);
    bool RemoveScoredProperty(const WCHAR* ns, const WCHAR* name);
    // The "name" attribute's text, else the value of the scored property
    // "OptionName"; a buffer shorter than the text and its zero gets the
    // needed size in *size and false.
    bool GetName(WCHAR* buffer, size_t* size);
    bool GetNameParts(std::u16string& ns, std::u16string& local);
    // Sets "name"; an option that had none loses its "OptionName" property.
    bool SetName(const WCHAR* ns, const WCHAR* name);
};

class CPTProperty : public CPTNode {
  public:
    using CPTNode::CPTNode;
    std::unique_ptr<CPTValue> AddStringValue(const WCHAR* text);
    std::unique_ptr<CPTValue> AddQNameValue(const WCHAR* ns, const WCHAR* name);
    std::unique_ptr<CPTValue> AddIntegerValue(LONG number);
    std::unique_ptr<CPTValue> GetValue();
    bool RemoveValue();
};

class CPTValue : public CPTNode {
  public:
    using CPTNode::CPTNode;
    // Same buffer rule as CPTOption::GetName.
    bool GetText(WCHAR* buffer, size_t* size);
};

}  // namespace Zqpf
