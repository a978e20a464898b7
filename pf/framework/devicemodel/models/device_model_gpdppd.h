// The device models of the core driver's own features: the GPD file's under
// the Unidrv core driver, the PPD file's under the PostScript one.  They hold
// no settings of their own; every question goes to the helper interface the
// core driver published.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/models/device_model.h"

namespace Zqpf {

class CDeviceModel_GpdPpd : public CDeviceModel {
  public:
    CDeviceModel_GpdPpd() = default;
    ~CDeviceModel_GpdPpd() override;

    HRESULT EnumFeatureNodes(std::vector<DxdEntryRef>& nodes) override;
    HRESULT NotImplemented1() override;
    HRESULT EnumFeatures(const char* const** features, DWORD* count) override;
    HRESULT EnumOptionsOfNode(const DxdEntryRef& feature, const char* const** options,
                              DWORD* count) override;
    HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count) override;
    HRESULT GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) override;
    HRESULT GetOptionBinary(const char* feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetOption(const char* feature, const char** option) override;
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char** option) override;
    HRESULT SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) override;
    HRESULT SetOptionBinary(const char* feature, const BYTE* bytes, DWORD size) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION& pair, DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const PRINT_FEATURE_OPTION& pair,
                               DWORD* result) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT GetFeatureAttributeOfNode(const DxdEntryRef& feature, const char* keyword, DWORD* type,
                                      const BYTE** data, DWORD* size) override;
    HRESULT GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                const BYTE** data, DWORD* size) override = 0;
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override = 0;
    HRESULT GetOptionAttributeOfNode(const DxdEntryRef& feature, const char* option,
                                     const char* keyword, DWORD* type, const BYTE** data,
                                     DWORD* size) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* keyword,
                               DWORD* type, const BYTE** data, DWORD* size) override = 0;
    HRESULT NotImplemented2() override;
    bool SaveSettings(HANDLE printer, LONG sourceType) override;
    bool LoadSettings(HANDLE printer, LONG sourceType) override;
    void SaveNamedSettings(HANDLE printer, const std::u16string& name) override;
    void LoadNamedSettings(HANDLE printer, const std::u16string& name) override;
    HRESULT NotImplemented3() override;
    LONG QueryStore(LONG kind, const char* keyword) override;

    // The features a named setting set holds: the core driver's, less the
    // public DEVMODE features and the installable options; false when the
    // features cannot be listed.
    virtual bool GetNamedSettingFeatures(std::vector<std::string>& features);

  protected:
    // The helper, borrowed: the core driver owns it and the model never
    // touches its reference count.
    IPrintCoreHelper* m_helper = nullptr;
    // "DisplayName" answers made for the core driver's own "%" features.
    std::vector<std::unique_ptr<char16_t[]>> m_convertedNames;

    // The keyword itself as wide text, kept by the model; false when it is
    // not a "%" feature's display name.
    bool AnswerPercentName(const char* feature, const char* text, const char* attribute,
                           DWORD* type, const BYTE** data, DWORD* size);
};

class CDeviceModel_Ppd : public CDeviceModel_GpdPpd {
  public:
    HRESULT GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                const BYTE** data, DWORD* size) override;
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* keyword,
                               DWORD* type, const BYTE** data, DWORD* size) override;
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;

  private:
    IPrintCoreHelperPS* m_helperPS = nullptr;
};

// The Unidrv core driver's helper offers no attributes.
class CDeviceModel_Gpd : public CDeviceModel_GpdPpd {
  public:
    HRESULT GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                const BYTE** data, DWORD* size) override;
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* keyword,
                               DWORD* type, const BYTE** data, DWORD* size) override;
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
};

}  // namespace Zqpf
