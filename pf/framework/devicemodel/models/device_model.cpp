/*
 * Supplies the fallback answers a model inherits for operations it does not override. Most report
 * E_FAIL, a few report success without doing anything, and the setters without a result are empty.
 * None of these bodies reads or writes its arguments, so output variables keep what the caller put
 * in them and should be initialised before a call.
 */
#include "framework/devicemodel/models/device_model.h"

namespace Zqpf {

// The header's extern declaration gives this const array external linkage, so that include must
// stay. The size is fixed at 18: an extra name fails to compile, but a missing one would leave a
// null pointer at the end.
const char* const kPublicDevmodeFeatures[18] = {
    "DMFields",     "dmPaperSize", "PaperLength", "PaperWidth", "dmFormName",   "InputBin",
    "AppZoomValue", "Copies",      "ColorMode",   "TTOption",   "ICMMethod",    "ICMIntent",
    "Orientation",  "Duplex",      "Collate",     "PaperType",  "PrintQuality", "YResolution"};

CDeviceModel::~CDeviceModel() = default;

HRESULT CDeviceModel::EnumFeatureNodes(std::vector<DxdEntryRef>&) { return E_FAIL; }
HRESULT CDeviceModel::NotImplemented1() { return S_OK; }
// In ListedFeatures this failure simply means that the public pass adds nothing.
HRESULT CDeviceModel::EnumFeatures(const char* const**, DWORD*) { return E_FAIL; }
HRESULT CDeviceModel::EnumOptionsOfNode(const DxdEntryRef&, const char* const**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::EnumOptions(const char*, const char* const**, DWORD*) { return E_FAIL; }
// Success here does not mean a substitute was found: deviceFont is left unwritten, so a caller has
// to set it to null beforehand to tell.
HRESULT CDeviceModel::GetFontSubstitution(LPCWSTR, LPCWSTR*) { return S_OK; }
HRESULT CDeviceModel::GetOptionBinary(const char*, BYTE*, DWORD*) { return E_FAIL; }
// In the private settings dump this failure becomes the line saying the setting could not be read.
HRESULT CDeviceModel::GetOption(const char*, const char**) { return E_FAIL; }
HRESULT CDeviceModel::GetOptionFromDevmode(DEVMODEW*, DWORD, const char*, const char**) {
    return E_FAIL;
}
// Accepts the pair and drops it; a later GetFontSubstitution on this base will not give it back.
HRESULT CDeviceModel::SetFontSubstitution(LPCWSTR, LPCWSTR) { return S_OK; }
HRESULT CDeviceModel::SetOptionBinary(const char*, const BYTE*, DWORD) { return E_FAIL; }
HRESULT CDeviceModel::SetOption(const PRINT_FEATURE_OPTION&, DWORD*) { return E_FAIL; }
HRESULT CDeviceModel::SetOptionInDevmode(DEVMODEW*, DWORD, const PRINT_FEATURE_OPTION&, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                                 DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetFeatureAttributeOfNode(const DxdEntryRef&, const char*, DWORD*,
                                                const BYTE**, DWORD*) {
    return E_FAIL;
}
// A model that keeps this fallback has no readable "DefaultOption" for "PDLKind", so
// DumpPrivateDevmode still tries "BypassPaperType".
HRESULT CDeviceModel::GetFeatureAttribute(const char*, const char*, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetGlobalAttribute(const char*, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetOptionAttributeOfNode(const DxdEntryRef&, const char*, const char*, DWORD*,
                                               const BYTE**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetOptionAttribute(const char*, const char*, const char*, DWORD*,
                                         const BYTE**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::NotImplemented2() { return S_OK; }
HRESULT CDeviceModel::GetGlobalAttributeValues(const char*, CDDAttribute&) { return E_FAIL; }
HRESULT CDeviceModel::GetNodeAttributeValues(const DxdEntryRef&, const char*, CDDAttribute&) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetFeatureAttributeValues(const char*, const char*, CDDAttribute&) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetOptionAttributeValuesOfNode(const DxdEntryRef&, const char*, const char*,
                                                     CDDAttribute&) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetOptionAttributeValues(const char*, const char*, const char*,
                                               CDDAttribute&) {
    return E_FAIL;
}
// These two answer bool, so success is true, unlike the HRESULT calls around them, where success
// is S_OK, which is 0.
bool CDeviceModel::SaveSettings(HANDLE, LONG) { return true; }
bool CDeviceModel::LoadSettings(HANDLE, LONG) { return true; }
// The pointer is not stored, so a model that reads the DEVMODE must override this and keep it
// itself.
void CDeviceModel::SetPublicModelSource(DEVMODEW*) {}
void CDeviceModel::SetDevmode(BYTE*) {}
void CDeviceModel::SetCoreHelperPS(IPrintCoreHelperPS*) {}
void CDeviceModel::SetCoreHelperUni(IPrintCoreHelperUni*) {}
void CDeviceModel::SaveNamedSettings(HANDLE, const std::u16string&) {}
void CDeviceModel::LoadNamedSettings(HANDLE, const std::u16string&) {}
HRESULT CDeviceModel::EnumDeviceFonts(const char* const**, DWORD*) { return E_FAIL; }
HRESULT CDeviceModel::NotImplemented3() { return E_FAIL; }
HRESULT CDeviceModel::GetDeviceFontAttribute(const char*, const char*, DWORD*, const BYTE**,
                                             DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetDeviceFontAttributeValues(const char*, const char*, CDDAttribute&) {
    return E_FAIL;
}
// The same answer for any kind and keyword, so it says nothing about whether the feature exists.
LONG CDeviceModel::QueryStore(LONG, const char*) { return 3; }

}  // namespace Zqpf
