/*
 * Answers the print system's ticket calls for the plug-in and edits the XML documents it is handed
 * in place. BindPrinter and QueryDeviceDefaultNamespace hand out the private namespace, while
 * PublishPrintTicketHelperInterface stores the core helper that later calls work through. Without
 * a stored helper the conversions still check their arguments and succeed, but change nothing. The
 * conversions, the capabilities call and validation check the root element of the document they
 * work on first. Feature removal is shared by the DEVMODE-to-ticket and the capabilities call.
 */
#include "ui/entry/print_ticket_provider.h"

#include <memory>
#include <string>

#include "platform/msxml.h"
#include "ui/entry/print_ticket_dom.h"
#include "ui/entry/ui_plugin.h"

namespace Zqpf {

const WCHAR kPrivatePrintTicketNs[] = u"http://schemas.zqpf.org/printing/2005/08/printticket";

namespace {

// Whether the document's root is the Print Schema element `root`
// ("PrintTicket", "PrintCapabilities") of the framework namespace.  Any
// other document reaching the provider (an HTML page, a ticket without its
// namespace, an empty document) is refused before it is read or changed.
bool IsPrintSchemaDocument(IXMLDOMDocument2* document, const char16_t* root) {
    // For an empty document MSXML returns S_FALSE and a null element, which SUCCEEDED would let
    // through; hence the comparison with S_OK.
    IXMLDOMElement* element = nullptr;
    if (document->get_documentElement(&element) != S_OK || element == nullptr) return false;
    BSTR name = nullptr;
    BSTR uri = nullptr;
    // Base name and namespace URI are compared, not the qualified name, so any prefix bound to the
    // framework namespace passes. An element without a namespace leaves uri null, which must be
    // tested before a string is built from it.
    const bool ok = SUCCEEDED(element->get_baseName(&name)) &&
                    SUCCEEDED(element->get_namespaceURI(&uri)) && name != nullptr &&
                    uri != nullptr && std::u16string(name, SysStringLen(name)) == root &&
                    std::u16string(uri, SysStringLen(uri)) == kPrintSchemaFrameworkNs;
    // Runs on success and failure alike, since the chain above may stop with only one string
    // fetched; SysFreeString accepts null.
    SysFreeString(name);
    SysFreeString(uri);
    element->Release();
    return ok;
}

}  // namespace

CPrintTicketProvider::CPrintTicketProvider() { UiObjectCreated(); }

CPrintTicketProvider::~CPrintTicketProvider() {
    // Gives back the reference QueryInterface added when the helper was stored.
    if (m_coreHelper != nullptr) m_coreHelper->Release();
    UiObjectDestroyed();
}

HRESULT CPrintTicketProvider::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemPrintTicketProvider)) {
        *ppv = static_cast<IPrintOemPrintTicketProvider*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CPrintTicketProvider::AddRef() { return static_cast<ULONG>(++m_refs); }

ULONG CPrintTicketProvider::Release() {
    // The count starts at 1, so the creator holds the first reference. The new count is kept in a
    // local because m_refs no longer exists after the delete.
    const LONG left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CPrintTicketProvider::GetSupportedVersions(HANDLE, DWORD** versions, DWORD* count) {
    if (versions == nullptr || count == nullptr) return E_INVALIDARG;
    *versions = static_cast<DWORD*>(CoTaskMemAlloc(sizeof(DWORD)));
    if (*versions == nullptr) {
        *count = 0;
        return E_OUTOFMEMORY;
    }
    (*versions)[0] = 1;
    *count = 1;
    return S_OK;
}

HRESULT CPrintTicketProvider::BindPrinter(HANDLE printer, DWORD version, OEMPTOPTS* options,
                                          DWORD* namespaceCount, BSTR** namespaces) {
    // Both outputs are cleared before any check, so every failure below leaves the caller with a
    // null list and a count of 0.
    if (namespaces != nullptr) *namespaces = nullptr;
    if (namespaceCount != nullptr) *namespaceCount = 0;
    if (printer == nullptr || options == nullptr || namespaceCount == nullptr ||
        namespaces == nullptr) {
        return E_INVALIDARG;
    }
    if (version != 1) return E_VERSION_NOT_SUPPORTED;
    m_printer = printer;
    *options = OEMPT_DEFAULT;
    auto* list = static_cast<BSTR*>(CoTaskMemAlloc(sizeof(BSTR)));
    if (list == nullptr) return E_OUTOFMEMORY;
    list[0] = SysAllocString(kPrivatePrintTicketNs);
    // The list is published only once its string exists; until then it still belongs to this
    // method and must be freed here. On success the caller takes over both the array and the
    // string.
    if (list[0] == nullptr) {
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
    }
    *namespaces = list;
    *namespaceCount = 1;
    return S_OK;
}

HRESULT CPrintTicketProvider::PublishPrintTicketHelperInterface(IUnknown* helper) {
    if (helper == nullptr) return E_INVALIDARG;
    // The first helper stays for the object's lifetime; a second call succeeds without replacing
    // it, so no reference is lost.
    if (m_coreHelper != nullptr) return S_OK;
    void* found = nullptr;
    // The Unidrv interface is asked for first, and PostScript only if that fails. The pointer must
    // be cast to exactly the interface that was queried before it converts to the common base. The
    // reference from QueryInterface is kept, so no AddRef follows.
    if (SUCCEEDED(helper->QueryInterface(IID_IPrintCoreHelperUni, &found)) && found != nullptr) {
        m_coreHelper = static_cast<IPrintCoreHelperUni*>(found);
        m_postScript = false;
        return S_OK;
    }
    found = nullptr;
    if (SUCCEEDED(helper->QueryInterface(IID_IPrintCoreHelperPS, &found)) && found != nullptr) {
        m_coreHelper = static_cast<IPrintCoreHelperPS*>(found);
        m_postScript = true;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CPrintTicketProvider::QueryDeviceDefaultNamespace(BSTR* uri) {
    if (uri == nullptr) return E_INVALIDARG;
    *uri = SysAllocString(kPrivatePrintTicketNs);
    return *uri == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CPrintTicketProvider::ConvertPrintTicketToDevMode(IXMLDOMDocument2* ticket,
                                                          ULONG devmodeSize, PDEVMODEW devmode,
                                                          ULONG privateSize, PVOID privateDevmode) {
    if (ticket == nullptr || devmodeSize == 0 || devmode == nullptr || privateSize == 0 ||
        privateDevmode == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsPrintSchemaDocument(ticket, u"PrintTicket")) return E_PRINTTICKET_FORMAT;
    if (m_coreHelper != nullptr) {
        // The device model reads the mark back when it takes the public
        // DEVMODE's fields; a helper that refuses it changes nothing.
        const PRINT_FEATURE_OPTION mark{"IsSetByPrintTicket", "True"};
        m_coreHelper->SetOptions(devmode, devmodeSize, TRUE, &mark, 1, nullptr, nullptr);
    }
    return S_OK;
}

void CPrintTicketProvider::RemoveUnofferedFeatures(IXMLDOMDocument2* document) {
    // PostScript tickets keep both features; without a helper there is nothing to build the
    // CPTDocument with.
    if (m_postScript || m_coreHelper == nullptr) return;
    auto dom = std::make_unique<CPTDocument>(document, m_coreHelper);
    if (!dom->IsValid()) return;
    // A feature that is not there is simply skipped.
    dom->RemoveFeature(kPrintSchemaKeywordsNs, u"JobNUpAllDocumentsContiguously");
    dom->RemoveFeature(kPrivatePrintTicketNs, u"JobIsSetByPrintTicket");
}

// The DEVMODE arguments are only checked, never read here: the method's whole effect is to take
// features out of the ticket it was handed.
HRESULT CPrintTicketProvider::ConvertDevModeToPrintTicket(ULONG devmodeSize, PDEVMODEW devmode,
                                                          ULONG privateSize, PVOID privateDevmode,
                                                          IXMLDOMDocument2* ticket) {
    if (devmodeSize == 0 || devmode == nullptr || privateSize == 0 || privateDevmode == nullptr ||
        ticket == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsPrintSchemaDocument(ticket, u"PrintTicket")) return E_PRINTTICKET_FORMAT;
    RemoveUnofferedFeatures(ticket);
    return S_OK;
}

HRESULT CPrintTicketProvider::CompletePrintCapabilities(IXMLDOMDocument2*,
                                                        IXMLDOMDocument2* capabilities) {
    if (capabilities == nullptr) return E_INVALIDARG;
    // A wrong root gets the capabilities error code here, not the ticket one the other calls
    // return.
    if (!IsPrintSchemaDocument(capabilities, u"PrintCapabilities"))
        return E_PRINTCAPABILITIES_FORMAT;
    RemoveUnofferedFeatures(capabilities);
    return S_OK;
}

HRESULT CPrintTicketProvider::ExpandIntentOptions(IXMLDOMDocument2*) { return S_OK; }

// Checks the root only and leaves the ticket unchanged, so a ticket that passes is reported as
// free of conflicts.
HRESULT CPrintTicketProvider::ValidatePrintTicket(IXMLDOMDocument2* ticket) {
    if (ticket == nullptr) return E_INVALIDARG;
    if (!IsPrintSchemaDocument(ticket, u"PrintTicket")) return E_PRINTTICKET_FORMAT;
    return S_PT_NO_CONFLICT;
}

// Returns null when memory runs out; otherwise the caller owns the single reference the object
// starts with.
IUnknown* MakePrintTicketProvider() {
    return static_cast<IPrintOemPrintTicketProvider*>(new (std::nothrow) CPrintTicketProvider());
}

}  // namespace Zqpf
