// The device-model manager as the source of a new default private block: the
// block handler lists the features, reads their defaults and sets them into
// a DEVMODE through the manager of the printer context.
#pragma once

#include <string>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/devmode_handler.h"

namespace Zqpf {

class CDevmodeDefaultsSource : public IDevmodeDefaultsSource {
  public:
    // Borrows the manager, which must outlive this object and be initialised
    // for the printer before the handler asks.
    explicit CDevmodeDefaultsSource(IDeviceModelMgr& manager) : m_manager(manager) {}

    HRESULT EnumFeatures(const char* const** features, DWORD* count) override;
    HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                const BYTE** data, DWORD* size) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override;

  private:
    IDeviceModelMgr& m_manager;
};

}  // namespace Zqpf
