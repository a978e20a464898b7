// The plug-in's print-ticket provider: it declares the driver's private
// print-ticket namespace, marks a DEVMODE made from a print ticket, and
// takes out of the core driver's tickets and capabilities the two features
// the driver does not offer through them.
#pragma once

#include <atomic>

#include "platform/printcore.h"
#include "platform/printoem.h"

namespace Zqpf {

// The driver's private print-ticket namespace.
extern const WCHAR kPrivatePrintTicketNs[];

class CPrintTicketProvider final : public IPrintOemPrintTicketProvider {
  public:
    CPrintTicketProvider();
    CPrintTicketProvider(const CPrintTicketProvider&) = delete;
    CPrintTicketProvider& operator=(const CPrintTicketProvider&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetSupportedVersions(HANDLE printer, DWORD** versions, DWORD* count) override;
    HRESULT BindPrinter(HANDLE printer, DWORD version, OEMPTOPTS* options, DWORD* namespaceCount,
                        BSTR** namespaces) override;
    HRESULT PublishPrintTicketHelperInterface(IUnknown* helper) override;
    HRESULT QueryDeviceDefaultNamespace(BSTR* uri) override;
    HRESULT ConvertPrintTicketToDevMode(IXMLDOMDocument2* ticket, ULONG devmodeSize,
                                        PDEVMODEW devmode, ULONG privateSize,
                                        PVOID privateDevmode) override;
    HRESULT ConvertDevModeToPrintTicket(ULONG devmodeSize, PDEVMODEW devmode, ULONG privateSize,
                                        PVOID privateDevmode, IXMLDOMDocument2* ticket) override;
    HRESULT CompletePrintCapabilities(IXMLDOMDocument2* ticket,
                                      IXMLDOMDocument2* capabilities) override;
    HRESULT ExpandIntentOptions(IXMLDOMDocument2* ticket) override;
    HRESULT ValidatePrintTicket(IXMLDOMDocument2* ticket) override;

  private:
    ~CPrintTicketProvider();
    // Takes the two features out of a ticket or capabilities document.
    void RemoveUnofferedFeatures(IXMLDOMDocument2* document);

    std::atomic<LONG> m_refs{1};
    HANDLE m_printer = nullptr;
    IPrintCoreHelper* m_coreHelper = nullptr;
    bool m_postScript = false;
};

// What the class factory makes for the provider's class.
IUnknown* MakePrintTicketProvider();

}  // namespace Zqpf
