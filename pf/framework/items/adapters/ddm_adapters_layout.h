// The adapters of the page-layout, output and stamp items: pages per sheet
// and their order, page composition, offset stacking, folding, the
// orientation of mixed-size pages, the watermark placement and the stamp
// name, colour and scale.  Features are read and written on the DEVMODE in
// hand; other items go through the owning manager.
#pragma once

#include "framework/items/adapters/ddm_adapter.h"
#include "framework/items/adapters/ddm_adapters.h"

namespace Zqpf {

// Item 264: the pages per sheet and their order as 0 to 6.  A write sets the
// order only; the number of pages is the user's choice elsewhere.  (Which
// models list the item is the base's rule.)
class CDdmAdpt_NupTypeValues final : public CDdmAdpt_NupType {
  public:
    explicit CDdmAdpt_NupTypeValues(CDeviceModelMgrDdm* owner) : CDdmAdpt_NupType(owner) {}
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
};

// Item 321: 0 none, 1 poster (not for PostScript), 2 booklet.
class CDdmAdpt_PageComposeType : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PageComposeType(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_PageComposeType"; }
};

// Items 331 (per set or job) and 474 (per page or collated set, only while
// 331 is 0).  Values outside the items' lists are ignored.
class CDdmAdpt_OffsetCatch : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_OffsetCatch(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    const char* Name() const override { return "CDdmAdpt_OffsetCatch"; }
};

// Items 448 (fold kind) and 450 (fold side); each write keeps the other.
class CDdmAdpt_FoldingType : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_FoldingType(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    const char* Name() const override { return "CDdmAdpt_FoldingType"; }

  private:
    // Writes the row `side` rows below the first row of the fold kind.
    HRESULT WriteKindAndSide(DEVMODEW* dm, DWORD size, LONG kind, LONG side);
};

// Item 328: landscape as 2 (0 for the special model classes), portrait as 1.
class CDdmAdpt_MixPageOrientation : public CDdmAdapter {
  public:
    explicit CDdmAdpt_MixPageOrientation(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_MixPageOrientation"; }
};

// Items 1287 (transparent) and 1338 (behind the page).
class CDdmAdpt_WatermarkOptions : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_WatermarkOptions(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    const char* Name() const override { return "CDdmAdpt_WatermarkOptions"; }
};

// Item 298: the stamp name, kept by the item one below it.
class CDdmAdpt_StampNameList : public CDdmAdapter {
  public:
    explicit CDdmAdpt_StampNameList(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_StampNameList"; }
};

// Item 301: the stamp colour, kept by item 1855.
class CDdmAdpt_StampColor : public CDdmAdapter {
  public:
    explicit CDdmAdpt_StampColor(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_StampColor"; }
};

// Item 1856: "wmScale" in tenths (the option holds whole units).
class CDdmAdpt_StampScale : public CDdmAdapter {
  public:
    explicit CDdmAdpt_StampScale(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_StampScale"; }
};

}  // namespace Zqpf
