// The document-event state under the Unidrv core driver.  Its core driver
// keeps the size of its private DEVMODE part 8 bytes behind the public part.
#pragma once

#include "ui/docevent/doc_event.h"

namespace Zqpf {

class CDocEventPCLGWL : public CDocEvent {
  public:
    explicit CDocEventPCLGWL(HANDLE printer,
                             std::unique_ptr<IDeviceModelMgr> settingsView = nullptr)
        : CDocEvent(printer, kDriverKindUni, std::move(settingsView)) {}
    ~CDocEventPCLGWL() override = default;

    void LocateOemDevmode() override;
    // The uint16 8 bytes behind the public part when dmDriverExtra is above
    // 10, else 0.
    WORD GetCorePrivateSize(const DEVMODEW* devmode) override;
    DWORD GetDevmodeQueryCode() override { return kModeQueryDevmodeUni; }
};

}  // namespace Zqpf
