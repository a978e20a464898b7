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

#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {

class CQsbAdapterOwner : public CDeviceModelMgrDdm {
  public:
    // `target` is not owned and must outlive the owner.
    explicit CQsbAdapterOwner(IDeviceModelMgr* target);
    ~CQsbAdapterOwner() override;

    IDeviceModelMgr* Target() const { return m_target; }

    // Never builds adapters of its own.
    void BuildAdapters() override {}

    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
    void SetDescription(CDeviceDescription_PlugIn* description) override;
    void SetPublicModelSource(DEVMODEW* devmode) override;
    void SetDevmode(BYTE* privateBlock) override;
    HRESULT Initialize(BYTE mode) override;
    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override;
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override;
    HRESULT GetOptionString(const std::string& feature, std::string& option) override;
    HRESULT GetOption(const char* feature, const char** option) override;
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char** option) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* data, DWORD size) override;
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override;
    HRESULT SetOptionInt(const std::string& feature, LONG value) override;
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override;
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) override;
    HRESULT SetOption(const char* feature, const char* option, DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                               const char* option) override;
    HRESULT GetFeatureNameList(std::vector<std::string>& names) override;
    HRESULT GetFeatureNameVector(std::list<std::string>& names) override;
    HRESULT EnumFeatures(const char* const** features, DWORD* count) override;
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD selector) override;
    HRESULT GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                DWORD selector) override;
    HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count,
                        DWORD selector) override;
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override;
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) override;
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override;
    HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                const BYTE** data, DWORD* size) override;
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override;
    LONG IsPrinterPropertyStr(const std::string& feature) override;
    LONG IsPrinterProperty(const char* feature) override;
    BYTE GetInputTypeStr(const std::string& feature) override;
    BYTE GetInputType(const char* feature) override;
    DWORD GetOptionIndexStr(const std::string& feature, const std::string& option) override;
    DWORD GetOptionIndex(const char* feature, const char* option) override;
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override;
    HRESULT GetFeatureDisplayName(const char* feature, const char16_t** name) override;
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override;
    HRESULT GetOptionDisplayName(const char* feature, const char* option,
                                 const char16_t** name) override;
    std::map<std::string, std::string>* SaveCurrentOptions() override;
    void RestoreOptions(const std::map<std::string, std::string>& options) override;
    HRESULT SaveSettings(HANDLE printer, LONG sourceType) override;
    HRESULT LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                         bool paperDefaults) override;
    void SetPrinterHandle(HANDLE printer) override;
    HANDLE GetPrinterHandle() override;
    CDeviceDescription_PlugIn* GetDescription() override;
    bool IsSettingsLoaded() override;
    HRESULT GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) override;
    HRESULT SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) override;
    DEVMODEW* GetPublicModelSource() override;
    HRESULT GetDeviceFontNames(std::vector<std::string>& names) override;
    HRESULT GetDeviceFontSubstitutes(const std::string& font,
                                     std::vector<std::string>& names) override;
    HRESULT GetDeviceFontAttributeList(const std::string& font, const std::string& name,
                                       std::vector<std::string>& values) override;
    HRESULT GetDeviceFontAttribute(const char* font, const char* name, DWORD* type,
                                   const BYTE** data, DWORD* size) override;
    LONG GetLastLoadSource() override;
    BYTE GetInitMode() override;
    bool IsDevmodeEmulationOn() override;
    CQsbInfo* GetQsbInfo() override;
    bool IsCustomizedDriver() override;
    LONG GetDmeValues(WORD* paperSize, LONG* paperSizeField) override;

  private:
    IDeviceModelMgr* m_target;
};

}  // namespace Zqpf
