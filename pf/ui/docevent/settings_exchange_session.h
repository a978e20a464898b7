// The settings-exchange session of the user-interface plug-in: the
// framework's session, which also reaches the printer's font substitution
// table, the predefined and user watermarks and the device-capability cache
// that live in the plug-in.
#pragma once

#include <memory>

#include "framework/items/ddm_escape_session.h"

namespace Zqpf {

class CDataMgr;

class CSettingsExchangeSession : public CDdmEscapeSession {
  public:
    CSettingsExchangeSession(HANDLE printer, IPrintCoreHelper* core, int32_t mode)
        : CDdmEscapeSession(printer, core, mode) {}

    // The escape's session for the plug-in (null as the framework's Create).
    static std::unique_ptr<CDdmEscapeSession> Create(HANDLE printer, IPrintCoreHelper* core,
                                                     DWORD escape, BYTE* record, DWORD recordSize);

  protected:
    void LoadFontSubstitutions() override;
    void SaveFontSubstitutions(HANDLE printer) override;
    void LoadWatermarks() override;
    void SaveUserWatermarks() override;
    bool ReadCurrentWatermark(WatermarkRecord& record) override;
    bool WriteCurrentWatermark(const WatermarkRecord& record) override;
    void RefreshDeviceCaps(HANDLE printer, LONG value) override;

  private:
    // A data manager over the session's manager for one call, with the
    // session's printer and the description's resource libraries.
    std::unique_ptr<CDataMgr> MakeDataMgr(HANDLE printer);
};

}  // namespace Zqpf
