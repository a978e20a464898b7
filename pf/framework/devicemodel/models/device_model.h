// The device-model base class: one printer context's settings seen as
// features with options and attributes.  The plug-in model (the maker's
// description), the core driver's GPD or PPD model and the public model (the
// public DEVMODE fields) all answer through these operations, so feature
// objects and the manager need not know which model holds a feature.
//
// Attribute answers are a triple: a data type (EATTRIBUTE_DATATYPE), a
// pointer to the data and its size in bytes.  The buffer belongs to the
// model that answered (or to what that model reads: its description, the
// core driver); callers never free it.
#pragma once

#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "platform/devmode.h"
#include "platform/printcore.h"
#include "platform/types.h"

namespace Zqpf {

class CDDAttribute;

class CDeviceModel {
  public:
    CDeviceModel() = default;
    CDeviceModel(const CDeviceModel&) = delete;
    CDeviceModel& operator=(const CDeviceModel&) = delete;
    virtual ~CDeviceModel();

    // Unless a model says otherwise, an operation it does not serve answers
    // E_FAIL (or does nothing).
    virtual HRESULT EnumFeatureNodes(std::vector<DxdEntryRef>& nodes);
    virtual HRESULT NotImplemented1();  // 0
    virtual HRESULT EnumFeatures(const char* const** features, DWORD* count);
    virtual HRESULT EnumOptionsOfNode(const DxdEntryRef& feature, const char* const** options,
                                      DWORD* count);
    virtual HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count);
    virtual HRESULT GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont);  // 0
    virtual HRESULT GetOptionBinary(const char* feature, BYTE* buffer, DWORD* size);
    virtual HRESULT GetOption(const char* feature, const char** option);
    virtual HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                         const char** option);
    virtual HRESULT SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont);  // 0
    virtual HRESULT SetOptionBinary(const char* feature, const BYTE* bytes, DWORD size);
    virtual HRESULT SetOption(const PRINT_FEATURE_OPTION& pair, DWORD* result);
    virtual HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size,
                                       const PRINT_FEATURE_OPTION& pair, DWORD* result);
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                               DWORD* result);
    virtual HRESULT GetFeatureAttributeOfNode(const DxdEntryRef& feature, const char* keyword,
                                              DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                        const BYTE** data, DWORD* size);
    virtual HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                                       DWORD* size);
    virtual HRESULT GetOptionAttributeOfNode(const DxdEntryRef& feature, const char* option,
                                             const char* keyword, DWORD* type, const BYTE** data,
                                             DWORD* size);
    virtual HRESULT GetOptionAttribute(const char* feature, const char* option, const char* keyword,
                                       DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT NotImplemented2();  // 0
    virtual HRESULT GetGlobalAttributeValues(const char* keyword, CDDAttribute& values);
    virtual HRESULT GetNodeAttributeValues(const DxdEntryRef& entry, const char* keyword,
                                           CDDAttribute& values);
    virtual HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                              CDDAttribute& values);
    virtual HRESULT GetOptionAttributeValuesOfNode(const DxdEntryRef& feature, const char* option,
                                                   const char* keyword, CDDAttribute& values);
    virtual HRESULT GetOptionAttributeValues(const char* feature, const char* option,
                                             const char* keyword, CDDAttribute& values);
    // True: a model without stores has nothing to save or load.
    virtual bool SaveSettings(HANDLE printer, LONG sourceType);
    virtual bool LoadSettings(HANDLE printer, LONG sourceType);
    virtual void SetPublicModelSource(DEVMODEW* devmode);
    virtual void SetDevmode(BYTE* privateBlock);
    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper);
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper);
    // Named setting sets ("favorites") below the printer's per-user key.
    virtual void SaveNamedSettings(HANDLE printer, const std::u16string& name);
    virtual void LoadNamedSettings(HANDLE printer, const std::u16string& name);
    virtual HRESULT EnumDeviceFonts(const char* const** fonts, DWORD* count);
    virtual HRESULT NotImplemented3();  // E_FAIL
    virtual HRESULT GetDeviceFontAttribute(const char* font, const char* keyword, DWORD* type,
                                           const BYTE** data, DWORD* size);
    virtual HRESULT GetDeviceFontAttributeValues(const char* font, const char* keyword,
                                                 CDDAttribute& values);
    // The state of the feature's value in the store of that kind; 3 when the
    // model keeps no stores.
    virtual LONG QueryStore(LONG kind, const char* keyword);
};

// The eighteen public DEVMODE features, in the public model's order.  Named
// setting sets of the core driver's model leave them out, since the public
// model saves them.
extern const char* const kPublicDevmodeFeatures[18];

}  // namespace Zqpf
