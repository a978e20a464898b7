// The feature classes of the manager's ordinary features: described ones
// (the maker's description, which may tie a feature to the core driver's
// GPD or PPD feature through a keyword map), the core driver's own ones,
// and the read-only system features.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/devicemodel/features/feature.h"

namespace Zqpf {

// A feature of the maker's description.  When tied ("*GPDKeywordMap:" on a
// Unidrv core, "*PPDKeywordMap:" on a PostScript one), its current option
// lives in the core driver's settings and options are translated both ways.
class CFeature_PlugIn : public CFeature {
  public:
    CFeature_PlugIn(IDeviceModelMgr* manager, CDeviceModelContainer* container, const char* keyword,
                    const DxdEntryRef& entry, BYTE needOptionUpdate);
    ~CFeature_PlugIn() override;

    HRESULT GetAttributeValues(const char* keyword, CDDAttribute& values) override;
    HRESULT GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    HRESULT GetOptionAttributeValues(const char* option, const char* keyword,
                                     CDDAttribute& values) override;
    LONG IsPrinterProperty() override;
    BYTE GetInputType() override;
    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
    HRESULT GetOptionBinaryImpl(BYTE* buffer, DWORD* size) override;
    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionBinaryImpl(const BYTE* data, DWORD size) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;
    HRESULT EnumOptionsFromModel(const char* const** options, DWORD* count) override;

    // `out` becomes the option's GPD/PPD counterpart (the option itself when
    // the map has none); true when the map holds it.
    virtual bool MapOption(const std::string& option, std::string& out);
    virtual std::string GetMappedKeyword();
    virtual HRESULT BuildKeywordMap(CDeviceModelContainer* container);
    virtual HRESULT EnumMappedOptions(const char* const** options, DWORD* count);
    virtual HRESULT EnumOwnOptions(const char* const** options, DWORD* count);

    // The plug-in option whose mapping (walked in key order) is `*option`;
    // false leaves the pointer.
    bool UnmapOption(const char** option);
    const DxdEntryRef& GetEntry() const { return m_entry; }

  protected:
    const char* MapKeyword() const;

    std::map<std::string, std::string> m_keywordMap;
    std::string m_mappedKeyword;
    std::vector<const char*> m_ownOptions;
    DxdEntryRef m_entry;

  private:
    HRESULT WriteTied(DEVMODEW* devmode, DWORD size, BOOL resolve, bool devmodeForm,
                      const char* option, DWORD* written, DWORD* result);
};

// A feature that only the core driver's GPD or PPD knows.
class CFeature_GpdPpd : public CFeature {
  public:
    CFeature_GpdPpd(IDeviceModelMgr* manager, CDeviceModelContainer* container, const char* keyword,
                    LONG kind, BYTE needOptionUpdate);
    LONG IsPrinterProperty() override;
    BYTE GetInputType() override { return 6; }
};

// Read-only features of the running system, answered without any store.
class CFeature_System : public CFeature {
  public:
    CFeature_System(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                    const char* keyword);

    HRESULT GetAttributeValues(const char* keyword, CDDAttribute& values) override;
    HRESULT GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    HRESULT GetOptionAttributeValues(const char* option, const char* keyword,
                                     CDDAttribute& values) override;
    LONG IsPrinterProperty() override { return 0; }
    BYTE GetInputType() override { return 11; }
    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
    HRESULT GetOptionBinaryImpl(BYTE* buffer, DWORD* size) override;
    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                     const char** option) override = 0;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionBinaryImpl(const BYTE* data, DWORD size) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;
};

class CFeature_OSType : public CFeature_System {
  public:
    CFeature_OSType(IDeviceModelMgr* manager, CDeviceModelContainer* container);
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
    HRESULT EnumOptionsFromModel(const char* const** options, DWORD* count) override;
};

class CFeature_CPUType : public CFeature_System {
  public:
    CFeature_CPUType(IDeviceModelMgr* manager, CDeviceModelContainer* container);
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
    HRESULT EnumOptionsFromModel(const char* const** options, DWORD* count) override;
};

class CFeature_PluginType : public CFeature_System {
  public:
    CFeature_PluginType(IDeviceModelMgr* manager, CDeviceModelContainer* container);
    HRESULT GetOptionList(const char* const** options, DWORD* count, DWORD selector) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
};

}  // namespace Zqpf
