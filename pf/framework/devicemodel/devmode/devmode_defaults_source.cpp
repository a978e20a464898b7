/*
 * Adapts the borrowed manager to the interface through which the block handler asks for defaults.
 * Each call goes to the manager method of the same name with its arguments unchanged, and the
 * HRESULT comes back as it is. Nothing is cached here, so the lifetime of returned pointers is the
 * manager's affair.
 */
#include "framework/devicemodel/devmode/devmode_defaults_source.h"

namespace Zqpf {

HRESULT CDevmodeDefaultsSource::EnumFeatures(const char* const** features, DWORD* count) {
    return m_manager.EnumFeatures(features, count);
}

HRESULT CDevmodeDefaultsSource::GetFeatureAttribute(const char* feature, const char* name,
                                                    DWORD* type, const BYTE** data, DWORD* size) {
    return m_manager.GetFeatureAttribute(feature, name, type, data, size);
}

HRESULT CDevmodeDefaultsSource::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                           const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                           DWORD* written, DWORD* result) {
    return m_manager.SetOptions(devmode, size, resolve, pairs, count, written, result);
}

HRESULT CDevmodeDefaultsSource::GetGlobalAttributeString(const std::string& keyword,
                                                         std::string& text) {
    return m_manager.GetGlobalAttributeString(keyword, text);
}

}  // namespace Zqpf
