#include "framework/items/qsb_adapter_owner.h"

namespace Zqpf {

CQsbAdapterOwner::CQsbAdapterOwner(IDeviceModelMgr* target) : m_target(target) {}

CQsbAdapterOwner::~CQsbAdapterOwner() = default;

void CQsbAdapterOwner::SetCoreHelperPS(IPrintCoreHelperPS* helper) {
    m_target->SetCoreHelperPS(helper);
}

void CQsbAdapterOwner::SetCoreHelperUni(IPrintCoreHelperUni* helper) {
    m_target->SetCoreHelperUni(helper);
}

void CQsbAdapterOwner::SetDescription(CDeviceDescription_PlugIn* description) {
    m_target->SetDescription(description);
}

void CQsbAdapterOwner::SetPublicModelSource(DEVMODEW* devmode) {
    m_target->SetPublicModelSource(devmode);
}

void CQsbAdapterOwner::SetDevmode(BYTE* privateBlock) { m_target->SetDevmode(privateBlock); }

HRESULT CQsbAdapterOwner::Initialize(BYTE mode) { return m_target->Initialize(mode); }

HRESULT CQsbAdapterOwner::GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) {
    return m_target->GetOptionBinary(feature, buffer, size);
}

HRESULT CQsbAdapterOwner::GetOptionW(const std::string& feature, std::u16string& option) {
    return m_target->GetOptionW(feature, option);
}

HRESULT CQsbAdapterOwner::GetOptionInt(const std::string& feature, LONG* value) {
    return m_target->GetOptionInt(feature, value);
}

HRESULT CQsbAdapterOwner::GetOptionString(const std::string& feature, std::string& option) {
    return m_target->GetOptionString(feature, option);
}

HRESULT CQsbAdapterOwner::GetOption(const char* feature, const char** option) {
    return m_target->GetOption(feature, option);
}

HRESULT CQsbAdapterOwner::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                               const char** option) {
    return m_target->GetOptionFromDevmode(devmode, size, feature, option);
}

HRESULT CQsbAdapterOwner::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                     const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                                     DWORD* result) {
    return m_target != nullptr
               ? m_target->SetOptions(devmode, size, resolve, pairs, count, written, result)
               : E_FAIL;
}

HRESULT CQsbAdapterOwner::SetOptionBinary(const std::string& feature, const BYTE* data,
                                          DWORD size) {
    return m_target->SetOptionBinary(feature, data, size);
}

HRESULT CQsbAdapterOwner::SetOptionW(const std::string& feature, const std::u16string& option) {
    return m_target->SetOptionW(feature, option);
}

HRESULT CQsbAdapterOwner::SetOptionInt(const std::string& feature, LONG value) {
    return m_target->SetOptionInt(feature, value);
}

HRESULT CQsbAdapterOwner::SetOptionString(const std::string& feature, const std::string& option) {
    return m_target->SetOptionString(feature, option);
}

HRESULT CQsbAdapterOwner::SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    return m_target->SetOptionPair(pair, result);
}

HRESULT CQsbAdapterOwner::SetOption(const char* feature, const char* option, DWORD* result) {
    return m_target->SetOption(feature, option, result);
}

HRESULT CQsbAdapterOwner::SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                             const char* option) {
    return m_target->SetOptionInDevmode(devmode, size, feature, option);
}

HRESULT CQsbAdapterOwner::GetFeatureNameList(std::vector<std::string>& names) {
    return m_target->GetFeatureNameList(names);
}

HRESULT CQsbAdapterOwner::GetFeatureNameVector(std::list<std::string>& names) {
    return m_target->GetFeatureNameVector(names);
}

HRESULT CQsbAdapterOwner::EnumFeatures(const char* const** features, DWORD* count) {
    return m_target->EnumFeatures(features, count);
}

HRESULT CQsbAdapterOwner::GetOptionNameList(const std::string& feature,
                                            std::vector<std::string>& names, DWORD selector) {
    return m_target->GetOptionNameList(feature, names, selector);
}

HRESULT CQsbAdapterOwner::GetOptionNameVector(const std::string& feature,
                                              std::list<std::string>& names, DWORD selector) {
    return m_target->GetOptionNameVector(feature, names, selector);
}

HRESULT CQsbAdapterOwner::EnumOptions(const char* feature, const char* const** options,
                                      DWORD* count, DWORD selector) {
    return m_target->EnumOptions(feature, options, count, selector);
}

HRESULT CQsbAdapterOwner::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    return m_target->GetGlobalAttributeString(keyword, text);
}

HRESULT CQsbAdapterOwner::GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    return m_target->GetGlobalAttribute(keyword, type, data, size);
}

HRESULT CQsbAdapterOwner::GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) {
    return m_target->GetGlobalAttributeValues(keyword, values);
}

HRESULT CQsbAdapterOwner::GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                                std::vector<std::string>& values) {
    return m_target->GetFeatureDDAttribute(feature, name, values);
}

HRESULT CQsbAdapterOwner::GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    return m_target->GetFeatureAttribute(feature, name, type, data, size);
}

HRESULT CQsbAdapterOwner::GetOptionDDAttribute(const std::string& feature,
                                               const std::string& option, const std::string& name,
                                               std::vector<std::string>& values) {
    return m_target->GetOptionDDAttribute(feature, option, name, values);
}

HRESULT CQsbAdapterOwner::GetOptionAttribute(const char* feature, const char* option,
                                             const char* name, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    return m_target != nullptr
               ? m_target->GetOptionAttribute(feature, option, name, type, data, size)
               : E_FAIL;
}

LONG CQsbAdapterOwner::IsPrinterPropertyStr(const std::string& feature) {
    return m_target->IsPrinterPropertyStr(feature);
}

LONG CQsbAdapterOwner::IsPrinterProperty(const char* feature) {
    return m_target->IsPrinterProperty(feature);
}

BYTE CQsbAdapterOwner::GetInputTypeStr(const std::string& feature) {
    return m_target->GetInputTypeStr(feature);
}

BYTE CQsbAdapterOwner::GetInputType(const char* feature) { return m_target->GetInputType(feature); }

DWORD CQsbAdapterOwner::GetOptionIndexStr(const std::string& feature, const std::string& option) {
    return m_target->GetOptionIndexStr(feature, option);
}

DWORD CQsbAdapterOwner::GetOptionIndex(const char* feature, const char* option) {
    return m_target->GetOptionIndex(feature, option);
}

bool CQsbAdapterOwner::GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) {
    return m_target->GetFeatureDisplayNameStr(feature, name);
}

HRESULT CQsbAdapterOwner::GetFeatureDisplayName(const char* feature, const char16_t** name) {
    return m_target->GetFeatureDisplayName(feature, name);
}

bool CQsbAdapterOwner::GetOptionDisplayNameStr(const std::string& feature,
                                               const std::string& option, std::u16string& name) {
    return m_target->GetOptionDisplayNameStr(feature, option, name);
}

HRESULT CQsbAdapterOwner::GetOptionDisplayName(const char* feature, const char* option,
                                               const char16_t** name) {
    return m_target->GetOptionDisplayName(feature, option, name);
}

std::map<std::string, std::string>* CQsbAdapterOwner::SaveCurrentOptions() {
    return m_target->SaveCurrentOptions();
}

void CQsbAdapterOwner::RestoreOptions(const std::map<std::string, std::string>& options) {
    m_target->RestoreOptions(options);
}

HRESULT CQsbAdapterOwner::SaveSettings(HANDLE printer, LONG sourceType) {
    return m_target->SaveSettings(printer, sourceType);
}

HRESULT CQsbAdapterOwner::LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                                       bool paperDefaults) {
    return m_target != nullptr
               ? m_target->LoadSettings(printer, sourceType, markLoaded, paperDefaults)
               : E_FAIL;
}

void CQsbAdapterOwner::SetPrinterHandle(HANDLE printer) { m_target->SetPrinterHandle(printer); }

HANDLE CQsbAdapterOwner::GetPrinterHandle() { return m_target->GetPrinterHandle(); }

CDeviceDescription_PlugIn* CQsbAdapterOwner::GetDescription() { return m_target->GetDescription(); }

bool CQsbAdapterOwner::IsSettingsLoaded() { return m_target->IsSettingsLoaded(); }

HRESULT CQsbAdapterOwner::GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) {
    return m_target->GetFontSubstitution(trueTypeFont, deviceFont);
}

HRESULT CQsbAdapterOwner::SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) {
    return m_target->SetFontSubstitution(trueTypeFont, deviceFont);
}

DEVMODEW* CQsbAdapterOwner::GetPublicModelSource() { return m_target->GetPublicModelSource(); }

HRESULT CQsbAdapterOwner::GetDeviceFontNames(std::vector<std::string>& names) {
    return m_target->GetDeviceFontNames(names);
}

HRESULT CQsbAdapterOwner::GetDeviceFontSubstitutes(const std::string& font,
                                                   std::vector<std::string>& names) {
    return m_target->GetDeviceFontSubstitutes(font, names);
}

HRESULT CQsbAdapterOwner::GetDeviceFontAttributeList(const std::string& font,
                                                     const std::string& name,
                                                     std::vector<std::string>& values) {
    return m_target->GetDeviceFontAttributeList(font, name, values);
}

HRESULT CQsbAdapterOwner::GetDeviceFontAttribute(const char* font, const char* name, DWORD* type,
                                                 const BYTE** data, DWORD* size) {
    return m_target->GetDeviceFontAttribute(font, name, type, data, size);
}

LONG CQsbAdapterOwner::GetLastLoadSource() { return m_target->GetLastLoadSource(); }

BYTE CQsbAdapterOwner::GetInitMode() { return m_target->GetInitMode(); }

bool CQsbAdapterOwner::IsDevmodeEmulationOn() { return m_target->IsDevmodeEmulationOn(); }

CQsbInfo* CQsbAdapterOwner::GetQsbInfo() { return m_target->GetQsbInfo(); }

bool CQsbAdapterOwner::IsCustomizedDriver() { return m_target->IsCustomizedDriver(); }

LONG CQsbAdapterOwner::GetDmeValues(WORD* paperSize, LONG* paperSizeField) {
    return m_target->GetDmeValues(paperSize, paperSizeField);
}

}  // namespace Zqpf
