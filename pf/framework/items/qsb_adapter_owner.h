// The manager that the security-marking bridge gives its adapters: every
// setting, attribute and store operation goes to the printer's own
// device-model manager, so the adapters see the printer's current settings;
// it keeps no adapters and serves no numbered items itself, so an adapter
// that reads another item through it gets a failure and keeps its start
// value.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/feature_settings_forwarder.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {

class CQsbAdapterOwner : public TFeatureSettingsForwarder<CDeviceModelMgrDdm> {
  public:
    // `target` is not owned and must outlive the owner.
    explicit CQsbAdapterOwner(IDeviceModelMgr* target);
    ~CQsbAdapterOwner() override;

    IDeviceModelMgr* Target() const { return m_target; }

    // Never builds adapters of its own.
    void BuildAdapters() override {}

    HRESULT Initialize(BYTE mode) override;
    HRESULT GetOption(const char* feature, const char** option) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                               const char* option) override;
    HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count,
                        DWORD selector) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                         bool paperDefaults) override;
    CDeviceDescription_PlugIn* GetDescription() override;
    LONG GetLastLoadSource() override;
    BYTE GetInitMode() override;
    bool IsDevmodeEmulationOn() override;
    CQsbInfo* GetQsbInfo() override;
    bool IsCustomizedDriver() override;
    LONG GetDmeValues(WORD* paperSize, LONG* paperSizeField) override;

  protected:
    IFeatureSettings* ForwardTarget() override { return m_target; }

  private:
    IDeviceModelMgr* m_target;
};

}  // namespace Zqpf
