// The public device model: eighteen fields of the public DEVMODE presented
// as features with options, so that settings code reads and writes them by
// keyword like any other feature.  Every field access is bounded by the
// DEVMODE's own dmSize: a field that ends beyond it is absent, and reads and
// writes of it are refused with E_INVALIDARG.
#pragma once

#include <list>
#include <map>
#include <string>

#include "framework/devicemodel/models/device_model.h"

class CDeviceModel_public : public Zqpf::CDeviceModel {
  public:
    // The public DEVMODE is borrowed; none is allowed.
    explicit CDeviceModel_public(DEVMODEW* publicDevmode);
    ~CDeviceModel_public() override;

    HRESULT EnumFeatures(const char* const** features, DWORD* count) override;
    HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count) override;
    HRESULT GetOption(const char* feature, const char** option) override;
    // `size`, when not 0, bounds the DEVMODE's buffer further; dmSize always
    // does.
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char** option) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION& pair, DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const PRINT_FEATURE_OPTION& pair,
                               DWORD* result) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                const BYTE** data, DWORD* size) override;
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* keyword,
                               DWORD* type, const BYTE** data, DWORD* size) override;
    void SetPublicModelSource(DEVMODEW* devmode) override;
    void SaveNamedSettings(HANDLE printer, const std::u16string& name) override;
    void LoadNamedSettings(HANDLE printer, const std::u16string& name) override;

    DEVMODEW* GetPublicDevmode() const { return m_devmode; }

  private:
    const char16_t* KeepWide(const std::string& text);

    DEVMODEW* m_devmode;
    // The last value text read per feature; answered options point here.
    std::map<std::string, std::string> m_values;
    std::list<std::u16string> m_keptTexts;
};
