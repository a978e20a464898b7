// The document-event state under the PostScript core driver.  Its core
// driver keeps the size of its private DEVMODE part 114 bytes behind the
// public part; the page work of this path overrides OnStartPage.
#pragma once

#include "ui/docevent/doc_event.h"

namespace Zqpf {

class CDocEventPS : public CDocEvent {
  public:
    explicit CDocEventPS(HANDLE printer, std::unique_ptr<IDeviceModelMgr> settingsView = nullptr)
        : CDocEvent(printer, kDriverKindPS, std::move(settingsView)) {}
    ~CDocEventPS() override = default;

    // A ResetDC inside the document is caught up at the next page start:
    // this core driver does not ask for ENDPAGE.
    int OnStartPage(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;
    void LocateOemDevmode() override;
    // The uint16 114 bytes behind the public part when dmDriverExtra is
    // above 116, else 0.
    WORD GetCorePrivateSize(const DEVMODEW* devmode) override;
    DWORD GetDevmodeQueryCode() override { return kModeQueryDevmodePS; }
};

}  // namespace Zqpf
