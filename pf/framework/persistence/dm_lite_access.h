// Light settings access: single feature values of one job read and changed
// straight from its private DEVMODE block, the printer's driver data, the
// public DEVMODE and the core driver, without building a device-model
// manager.  The DEVMODE handler uses it while it merges or initialises a
// DEVMODE; the public-DEVMODE synchronisation can run over it.
//
// Where each private value lives comes from the store layouts that the
// settings stores cached in printer data; while those are stale or missing
// the layouts are rebuilt from the description.  Every private read and
// write is bounded by the block's size: an entry that does not lie wholly
// inside the block is refused, never read.
//
// Codes: 0 success, E_FAIL failure, 1 (S_FALSE) a change refused because a
// customized driver fixes the feature to another option.
#pragma once

#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "platform/devmode.h"
#include "platform/printcore.h"
#include "platform/types.h"

namespace Zqpf {

class CDMLiteAccess {
  public:
    // One feature of a layout.  The order text is the feature's "*DMOrder:"
    // value (empty when absent or for an entry read from a cache); the offset
    // is set only in the private layout.
    struct LayoutEntry {
        std::string order;
        std::string keyword;
        DxdEntryRef feature;
        DWORD size = 0;
        DWORD offset = 0;
    };

    // All five are borrowed.  The private block's extent is its own size
    // field (the caller has checked that the block lies inside its DEVMODE);
    // `privateBlockSize`, when not 0, bounds it further.
    CDMLiteAccess(HANDLE printer, CDeviceDescription_PlugIn* description, DEVMODEW* publicDevmode,
                  BYTE* privateBlock, IPrintCoreHelper* coreHelper, DWORD privateBlockSize = 0);
    CDMLiteAccess(const CDMLiteAccess&) = delete;
    CDMLiteAccess& operator=(const CDMLiteAccess&) = delete;
    virtual ~CDMLiteAccess();

    // Reads the layouts; must run before use.
    virtual bool Initialize(bool externalPrinterData);
    virtual HRESULT GetFeatureInt(const std::string& feature, LONG* value);
    virtual HRESULT GetFeatureString(const std::string& feature, std::string& option);
    virtual HRESULT SetFeatureInt(const std::string& feature, LONG value);
    virtual HRESULT SetFeatureString(const std::string& feature, const std::string& option);
    virtual HRESULT GetOptionList(const std::string& feature, std::vector<std::string>& options);
    virtual HRESULT GetFeatureAttribute(const std::string& feature, const std::string& keyword,
                                        std::vector<std::string>& values);
    virtual HRESULT GetOptionAttribute(const std::string& feature, const std::string& option,
                                       const std::string& keyword,
                                       std::vector<std::string>& values);
    virtual HRESULT GetGlobalValue(const std::string& keyword, std::string& text);
    virtual DEVMODEW* GetPublicDevmode();
    virtual bool IsCustomizedDriver();
    virtual HRESULT ReadDescriptionAttribute(const std::string& feature, const std::string& keyword,
                                             std::vector<std::string>& values);

    // The handler re-points the access at the DEVMODE it works on next.
    void SetPublicDevmode(DEVMODEW* publicDevmode) { m_publicDevmode = publicDevmode; }
    void SetPrivateBlock(BYTE* privateBlock, DWORD privateBlockSize = 0);

    const std::vector<LayoutEntry>& PrivateLayout() const { return m_privateLayout; }
    const std::vector<LayoutEntry>& PrinterDataLayout() const { return m_printerDataLayout; }
    const std::vector<LayoutEntry>& PublicEntryLayout() const { return m_publicLayout; }

  protected:
    // The first value of `keyword` below `level` (null: the top level), with
    // its length including the terminator.  No resource references are
    // resolved.
    HRESULT ReadValue(DxdLevel level, const std::string& keyword, const char** text, DWORD* length);
    // The option a customized driver fixes the feature to; false when the
    // driver is not customized or the feature is not fixed.
    bool GetFixedOption(const std::string& feature, std::string& option);
    bool CanChange(const std::string& feature, const std::string& option);
    // The core driver's keyword of the feature (or of its option, when given).
    std::string CoreKeyword(const std::string& feature, const std::string* option);
    DWORD PublicDevmodeBytes() const;
    // Where the entry's value lies in the block; null when there is no block
    // or the entry does not lie wholly inside it.
    BYTE* PrivateValue(const LayoutEntry& entry) const;

  private:
    bool LoadCachedLayout(const char16_t* name, std::vector<LayoutEntry>& layout);
    void AddFromDescription(const DxdEntryRef& feature, std::vector<LayoutEntry>& layout);
    bool IsKeptByCoreDriver(const DxdEntryRef& feature);
    static const LayoutEntry* Find(const std::vector<LayoutEntry>& layout,
                                   const std::string& feature);

    CDeviceDescription_PlugIn* m_description;
    HANDLE m_printer;
    DEVMODEW* m_publicDevmode;
    BYTE* m_privateBlock;
    DWORD m_privateBlockLimit;
    IPrintCoreHelper* m_coreHelper;
    std::vector<LayoutEntry> m_privateLayout;
    std::vector<LayoutEntry> m_printerDataLayout;
    std::vector<LayoutEntry> m_publicLayout;
    bool m_customized = false;
    bool m_customizedKnown = false;
};

}  // namespace Zqpf
