// The adapters of the paper items: the public DEVMODE's field mask and form
// name, the output paper size (with the fit-to-page switch), the tray module
// composition, the paper loaded in each of up to 20 tray positions, and the
// sizes and names of the user's custom forms.
#pragma once

#include <string>

#include "framework/items/adapters/ddm_adapter.h"
#include "framework/persistence/custom_form.h"

namespace Zqpf {

// Item 6: dmFields of the DEVMODE given, or of the manager's public one.
class CDdmAdpt_DMFields : public CDdmAdapter {
  public:
    explicit CDdmAdpt_DMFields(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_DMFields"; }
};

// Item 19: dmFormName of the DEVMODE given, or of the manager's public one.
class CDdmAdpt_FormName : public CDdmAdapter {
  public:
    explicit CDdmAdpt_FormName(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    // A name that does not fit (32 characters or more) is refused, not cut.
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_FormName"; }
};

// Item 262 for the page-description kinds other than PostScript: a paper
// number, or 267 for printing on the paper size itself.
class CDdmAdpt_OutputPaperSize : public CDdmAdapter {
  public:
    explicit CDdmAdpt_OutputPaperSize(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_OutputPaperSize"; }
};

// Item 262 for PostScript, where a booklet has its own output size.
class CDdmAdpt_OutputPaperSize_PS : public CDdmAdapter {
  public:
    explicit CDdmAdpt_OutputPaperSize_PS(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_OutputPaperSize_PS"; }
};

// Item 4357: the position of the "TrayComposition" option.  A position
// outside the option list is refused.
class CDdmAdpt_TrayModuleSelect : public CDdmAdapter {
  public:
    explicit CDdmAdpt_TrayModuleSelect(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_TrayModuleSelect"; }
};

// Item 4357 of the older models: 1 four trays, 2 four trays with the
// high-capacity feeder.
class CDdmAdpt_TrayModuleSelect_Kisyu : public CDdmAdapter {
  public:
    explicit CDdmAdpt_TrayModuleSelect_Kisyu(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_TrayModuleSelect_Kisyu"; }
};

// One tray item: its attribute kind (1 size, 2 feed direction, 3 type,
// 4 width, 5 length, 6 colour), its tray position (1 to 20) and the tray's
// feature (empty for a position without one).
struct TrayItem {
    WORD itemId;
    std::string feature;
    LONG kind;
    int position;
};

// Base of the adapters that read the custom-form list.
class CDdmFormListUser {
  public:
    virtual ~CDdmFormListUser() = default;

  protected:
    // The forms of the spooler's database followed by the user's own.
    virtual FormList CustomForms(CDeviceModelMgrDdm* owner);
};

// Items 6145 to 6314: the paper of each tray position.
class CDdmAdpt_PaperInDevice : public CDdmAdapter, protected CDdmFormListUser {
  public:
    explicit CDdmAdpt_PaperInDevice(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_PaperInDevice"; }

    // 120 rows (kind by kind, positions 1 to 15 then 16 to 20) and an end
    // row whose item is 0.
    static const std::vector<TrayItem>& TrayItemTable();
    static const TrayItem* LookupTrayItem(WORD itemId);
    // The item of a kind at a position; 0 when there is none.
    static WORD TrayItemAt(LONG kind, int position);
    // The item that stands in for `itemId` under the "HCFTray" option.
    static WORD ExchangeTrayItem(const std::string& hcfOption, WORD itemId);

  private:
    struct Context {
        WORD item = 0;       // the item asked for
        WORD exchanged = 0;  // the item after the high-capacity exchange
        const TrayItem* row = nullptr;
        int exchangeKind = 0;
    };
    HRESULT Prepare(DEVMODEW* dm, DWORD size, WORD itemId, Context& context);

    HRESULT GetTrayPaperSize(DEVMODEW* dm, DWORD size, const Context& c, bool fourTrayHc,
                             LONG* value);
    HRESULT GetTrayPaperDirection(DEVMODEW* dm, DWORD size, const Context& c, LONG* value);
    HRESULT GetTrayPaperType(DEVMODEW* dm, DWORD size, const Context& c, LONG* value);
    HRESULT GetTrayPaperDimension(DEVMODEW* dm, DWORD size, const Context& c, bool fourTrayHc,
                                  LONG* value);
    HRESULT GetTrayPaperColor(DEVMODEW* dm, DWORD size, const Context& c, LONG* value);

    HRESULT SetTrayPaperSize(DEVMODEW* dm, DWORD size, const Context& c, LONG value);
    HRESULT SetTrayPaperDirection(DEVMODEW* dm, DWORD size, const Context& c, LONG value);
    HRESULT SetTrayPaperType(DEVMODEW* dm, DWORD size, const Context& c, LONG value);
    HRESULT SetTrayPaperDimension(DEVMODEW* dm, DWORD size, const Context& c, LONG value);
    HRESULT SetTrayPaperColor(DEVMODEW* dm, DWORD size, const Context& c, LONG value);
};

// Items 5889 to 5908 (widths) and 5909 to 5928 (lengths) of the custom
// forms in tenths of a millimetre; read only.
class CDdmAdpt_CustomPaperSize : public CDdmAdapter, protected CDdmFormListUser {
  public:
    explicit CDdmAdpt_CustomPaperSize(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_CustomPaperSize"; }
};

// Items 5929 to 5948: the names of the custom forms; read only.
class CDdmAdpt_CustomPaperName : public CDdmAdapter, protected CDdmFormListUser {
  public:
    explicit CDdmAdpt_CustomPaperName(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_CustomPaperName"; }
};

}  // namespace Zqpf
