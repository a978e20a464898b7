// Items that identify the driver, the model and the DEVMODE, items that are
// public DEVMODE fields themselves, and device settings with a conversion
// of their own: bidirectional communication, installed memory, the default
// and header/footer font sizes, and the fixed answers for features a
// model's description leaves without an item.
#pragma once

#include <string>
#include <vector>

#include "framework/items/adapters/ddm_adapter.h"
#include "framework/items/adapters/ddm_adapters.h"

namespace Zqpf {

// The driver version "6.6.7.1" packed into 16 bits: four bits of the first
// field, six of the second and six of the third.
LONG PackedDriverVersion(const char* version);

// Item 1: dmDeviceName of the DEVMODE given, or else of the manager's
// public DEVMODE.  Read-only.
class CDdmAdpt_DeviceName : public CDdmAdapter {
  public:
    explicit CDdmAdpt_DeviceName(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_DeviceName"; }
};

// Item 2: dmSpecVersion.  Read-only.
class CDdmAdpt_SpecVersion : public CDdmAdapter {
  public:
    explicit CDdmAdpt_SpecVersion(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_SpecVersion"; }
};

// Item 3: dmDriverVersion.  Read-only.
class CDdmAdpt_DMDriverVersion : public CDdmAdapter {
  public:
    explicit CDdmAdpt_DMDriverVersion(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_DMDriverVersion"; }
};

// Item 14: dmPrintQuality in the high half, dmYResolution in the low half.
class CDdmAdpt_PrintQuality : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PrintQuality(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_PrintQuality"; }
};

// Items 20 (dmPrintQuality) and 21 (dmYResolution).
class CDdmAdpt_ResolutionPQYR : public CDdmAdapter {
  public:
    explicit CDdmAdpt_ResolutionPQYR(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_ResolutionPQYR"; }
};

// Item 258: the packed driver version.  Read-only.
class CDdmAdpt_DriverVersion : public CDdmAdapter {
  public:
    explicit CDdmAdpt_DriverVersion(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_DriverVersion"; }
};

// Items 257, 8204 and 1793: the low 16 bits of item 258.  Read-only.
class CDdmAdpt_DMStructVersion : public CDdmAdapter {
  public:
    explicit CDdmAdpt_DMStructVersion(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_DMStructVersion"; }
};

// Item 259: the printer's driver name, when it fits the item.  Read-only.
class CDdmAdpt_ModelName : public CDdmAdapter {
  public:
    explicit CDdmAdpt_ModelName(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_ModelName"; }
};

// Item 5137: the description's "*ModelID:".  Read-only.
class CDdmAdpt_ModelID : public CDdmAdapter {
  public:
    explicit CDdmAdpt_ModelID(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_ModelID"; }
};

// Item 5199: bidirectional communication, kept in a feature that depends
// on the model's feature set.
class CDdmAdpt_ConfigEnableBidi : public CDdmAdapter {
  public:
    explicit CDdmAdpt_ConfigEnableBidi(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_ConfigEnableBidi"; }
};

// Item 4355: the position of the "InstalledMemory" option in its list.
class CDdmAdpt_MemorySelect : public CDdmAdapter {
  public:
    explicit CDdmAdpt_MemorySelect(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_MemorySelect"; }
};

// Item 385: the default font size in tenths of a point, kept as a decimal
// text in points.
class CDdmAdpt_DefaultFontSize : public CDdmAdapter {
  public:
    explicit CDdmAdpt_DefaultFontSize(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_DefaultFontSize"; }
};

// Item 359: the header and footer font size, kept as a decimal text.
class CDdmAdpt_HeaderLFHeight : public CDdmAdapter {
  public:
    explicit CDdmAdpt_HeaderLFHeight(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_HeaderLFHeight"; }
};

// The fixed answers of the six items whose features the description does
// not map itself; writes are accepted and change nothing.
class CDdmAdpt_RequisiteFixedValues : public CDdmAdpt_RequisiteFeatures {
  public:
    explicit CDdmAdpt_RequisiteFixedValues(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
};

}  // namespace Zqpf
