// Fuzz target of the print tickets and capabilities documents the print
// machinery hands the user-interface plug-in: the system's XML document
// model parses them under its rules for untrusted text, the plug-in's
// provider takes its two features out of them, and the print-schema helpers
// look up and add features.  A refused document is a fine answer; a crash,
// a sanitizer report, a hang, a blow-up, or a written document that cannot
// be read back is a failure.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/msxml.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = [] {
        CoInitialize(nullptr);
        return true;
    }();
    (void)initialised;

    // Bytes as UTF-8, each byte outside ASCII taken as its own character.
    std::u16string text(data, data + size);
    IXMLDOMDocument2* doc = NewDocument();
    if (!Load(doc, text)) {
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
