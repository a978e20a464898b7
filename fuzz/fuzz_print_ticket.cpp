// Fuzz target of the print tickets and capabilities documents the print
// machinery hands the user-interface plug-in: the system's XML document
// model parses them under its rules for untrusted text, the plug-in's
// provider takes its two features out of them, and the print-schema helpers
// look up and add features.  A refused document is a fine answer; a crash,
// a sanitizer report, a hang, a blow-up, or a written document that cannot
// be read back is a failure.  So is a verdict on the limits per element
// (attributes, namespace declarations, declarations in scope) that differs
// from what the parser's own tree of the same text shows, and a text with a
// lone surrogate that loads.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/msxml.h"
#include "platform/nls.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "ui/entry/print_ticket_dom.h"
#include "ui/entry/print_ticket_provider.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_print_ticket: %s\n", what);
    std::abort();
}

// The core driver's helper as the provider needs it: the XML classes only.
class Helper final : public IPrintCoreHelperUni {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPrintCoreHelper &&
            riid != IID_IPrintCoreHelperUni) {
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IPrintCoreHelperUni*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetOption(const DEVMODEW*, DWORD, LPCSTR, LPCSTR*) override { return E_FAIL; }
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                       DWORD*) override {
        return S_OK;
    }
    HRESULT EnumFeatures(LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT EnumOptions(LPCSTR, LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFontSubstitution(LPCWSTR, LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT SetFontSubstitution(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                        LPVOID* ppv) override {
        return CoCreateInstance(clsid, outer, context, riid, ppv);
    }
};

IXMLDOMDocument2* NewDocument() {
    IXMLDOMDocument2* doc = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc)))) {
        Fail("no document");
    }
    return doc;
}

bool Load(IXMLDOMDocument2* doc, const std::u16string& text) {
    BSTR xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = doc->loadXML(xml, &ok);
    SysFreeString(xml);
    return hr == S_OK && ok == VARIANT_TRUE;
}

// The loader's limits, as the document model keeps them.
constexpr size_t kMaxAttributes = 256;
constexpr size_t kMaxDeclarations = 64;
constexpr size_t kMaxInScope = 256;

// Whether the tree libxml2 makes of the text passes the limits (0), keeps
// well within them (1: a few below each, as the tree leaves out a
// declaration of the "xml" prefix that the text holds), or lies in between
// (2); -1 when libxml2 itself refuses the text or meets a document type,
// which the model refuses before any limit.
int TreeKeepsToLimits(const std::string& utf8) {
    xmlDocPtr doc = xmlReadMemory(
        utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
    if (doc == nullptr) return -1;
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        xmlFreeDoc(doc);
        return -1;
    }
    constexpr size_t kMargin = 4;
    bool keeps = true;
    bool well = true;
    struct Level {
        xmlNodePtr node;
        size_t inScope;
    };
    std::vector<Level> stack;
    for (xmlNodePtr n = doc->children; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) stack.push_back({n, 0});
    while (!stack.empty() && keeps) {
        const Level level = stack.back();
        stack.pop_back();
        size_t attributes = 0, declarations = 0;
        for (xmlAttrPtr a = level.node->properties; a != nullptr; a = a->next) ++attributes;
        for (xmlNsPtr ns = level.node->nsDef; ns != nullptr; ns = ns->next) ++declarations;
        const size_t inScope = level.inScope + declarations;
        if (attributes + declarations > kMaxAttributes || declarations > kMaxDeclarations ||
            inScope > kMaxInScope)
            keeps = false;
        if (attributes + declarations + kMargin > kMaxAttributes ||
            declarations + kMargin > kMaxDeclarations || inScope + kMargin > kMaxInScope)
            well = false;
        for (xmlNodePtr c = level.node->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE) stack.push_back({c, inScope});
    }
    xmlFreeDoc(doc);
    return !keeps ? 0 : well ? 1 : 2;
}

// The text as the document model hands it to libxml2.
std::string Utf8(const std::u16string& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = [] {
        CoInitialize(nullptr);
        return true;
    }();
    (void)initialised;

    // The same bytes as UTF-16: a lone surrogate never loads.
    if (size % 2 == 0 && size > 0) {
        std::u16string wide(size / 2, u'\0');
        bool lone = false;
        for (size_t i = 0; i < wide.size(); ++i) {
            wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        }
        for (size_t i = 0; i < wide.size(); ++i) {
            const char16_t c = wide[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                wide[i + 1] <= 0xDFFF) {
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                lone = true;
            }
        }
        if (wide.find(u'\0') == std::u16string::npos) {
            IXMLDOMDocument2* utf16 = NewDocument();
            if (Load(utf16, wide) && lone) Fail("a text with a lone surrogate loaded");
            utf16->Release();
        }
    }

    // Bytes as UTF-8, each byte outside ASCII taken as its own character.
    std::u16string text(data, data + size);
    IXMLDOMDocument2* doc = NewDocument();
    const bool loaded = Load(doc, text);
    // The limits per element, against the parser's own tree of the text.
    if (text.find(u'\0') == std::u16string::npos) {
        const int keeps = TreeKeepsToLimits(Utf8(text));
        if (keeps == 0 && loaded) Fail("an element past the limits loaded");
        if (keeps == 1 && !loaded) Fail("a document within the limits was refused");
    }
    if (!loaded) {
        doc->Release();
        return 0;
    }

    Helper helper;
    auto* provider = static_cast<IPrintOemPrintTicketProvider*>(Zqpf::MakePrintTicketProvider());
    provider->PublishPrintTicketHelperInterface(&helper);
    DEVMODEW devmode{};
    BYTE privatePart[8] = {};
    provider->ConvertDevModeToPrintTicket(sizeof devmode, &devmode, sizeof privatePart, privatePart,
                                          doc);
    provider->CompletePrintCapabilities(nullptr, doc);
    provider->Release();

    {
        Zqpf::CPTDocument ticket(doc, &helper);
        if (ticket.IsValid()) {
            if (auto feature = ticket.FindFeature(Zqpf::kPrintSchemaKeywordsNs, u"PageMediaSize")) {
                if (auto option = feature->GetFirstOption()) {
                    WCHAR name[64];
                    size_t length = 64;
                    option->GetName(name, &length);
                    std::u16string ns, local;
                    option->GetNameParts(ns, local);
                }
            }
            if (auto added = ticket.AddFeature(Zqpf::kPrintSchemaKeywordsNs, u"PageDuplex")) {
                added->AddOption(Zqpf::kPrintSchemaKeywordsNs, u"OneSided");
            }
        }
    }

    // What the model writes, it reads back.
    BSTR written = nullptr;
    if (doc->get_xml(&written) != S_OK) Fail("cannot write the document");
    IXMLDOMDocument2* again = NewDocument();
    const bool reread = Load(again, std::u16string(written, SysStringLen(written)));
    SysFreeString(written);
    again->Release();
    doc->Release();
    if (!reread) Fail("a written document does not read back");
    return 0;
}
