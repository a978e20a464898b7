// The about box: the model's name, the plug-in's version, a product
// comment and the legal notice, put together from the plug-in's version
// record, the printer driver's, global attributes of the model description
// and numbered strings of the resource library; and a button that opens
// the maker's web site.
//
// The plug-in's own module is a shared object, which carries no resources
// here: its version record is the VERSION resource of the resource library
// that holds its dialogs (the layout library the about box's template comes
// from).  A missing record, attribute or string leaves its piece empty; the
// box always opens.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/logfont.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_button.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

struct ModuleVersion {
    DWORD productMS = 0;
    DWORD productLS = 0;
    std::u16string legalCopyRight;
};

// The product version and "LegalCopyRight" of a version record, the string
// looked up for its first translation; false when the record or the string
// is missing or does not hold together.
bool ParseVersionRecord(const void* record, DWORD size, ModuleVersion& out);
// The plug-in's own record (resource 1 of the version type), from the
// resource library of the about box's template.
bool ReadModuleVersion(IDataMgr* data, ModuleVersion& out);

// The pieces of the texts.
bool GetModelNameText(IDataMgr* data, std::u16string& text);
std::u16string GetVersionInfoText(IDataMgr* data, const ModuleVersion& version, LONG context);
std::u16string GetProductIDText(IDataMgr* data);
bool GetDriverVersionText(IDataMgr* data, std::u16string& text);
std::u16string GetLegalNoticeText(IDataMgr* data, const ModuleVersion& version);
COLORREF GetLogoTextColor(IDataMgr* data);
std::u16string EscapeAmpersands(const std::u16string& text);

// printf-like: "%d" and "%u" take the next argument as a number, "%s" as a
// text, whichever the argument is; "%%" is a percent sign.  The result is
// cut to `limit` - 1 characters, as into a buffer of that size.
using FormatArgument = std::variant<LONG, std::u16string>;
std::u16string FormatVersionLine(const std::u16string& format,
                                 const std::vector<FormatArgument>& arguments, size_t limit);

class CStaticText_VersionInfo : public CStaticText {
  public:
    CStaticText_VersionInfo(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                            const std::string& name, const std::string& display);
    ~CStaticText_VersionInfo() override;
    int Refresh(CMsgInfo& message) override;
    INT_PTR OnCtlColorStatic(CMsgInfo& message) override;
    LONG GetDisplayState() override;

    const std::u16string& GetVersionText() const { return m_versionText; }
    const LOGFONTW& GetLogFont() const { return m_logFont; }

  private:
    std::u16string m_versionText;
    LOGFONTW m_logFont{};
    LONG m_pointHeight = 10;
    HFONT m_font = nullptr;
};

class CButton_ExecuteWebSite : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
    LONG LimitStateByAccess(LONG state) override { return state; }
};

// The maker's logo at the top of the about box.  On activation the dialog
// grows to the logo's size and the texts below move down with it; the
// product-identification text is drawn over the logo.
class CBitmapCtrl_CorporationLogo : public CBitmapCtrl {
  public:
    CBitmapCtrl_CorporationLogo(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                const std::string& name);
    ~CBitmapCtrl_CorporationLogo() override;

    int OnActivate(CMsgInfo& message) override;
    LRESULT OnPaint() override;

    // A dialog item's window rectangle in the dialog's client coordinates;
    // false when the item does not exist.
    bool GetChildRect(int item, RECT& rect);
    // Moves a dialog item, keeping its size.
    bool OffsetControl(int item, int dx, int dy);
    // Moves a dialog item to its own rectangle scaled to 96 dots per inch
    // and makes it dw wider and dh higher.
    bool ResizeControl(int item, int dw, int dh);
    // Copies the logo to the control's corner, clipped to the control, and
    // draws the product text over it.
    void DrawLogo(HDC dc);
    // Where the product text goes, in the control's client coordinates: item
    // 3807, its bottom one pixel above item 3805; false without item 3807.
    bool GetTextRect(RECT& rect);

    const std::u16string& GetProductText() const { return m_productText; }
    HBITMAP GetLogo() const { return m_logo; }

  private:
    std::u16string m_productText;
    HBITMAP m_logo = nullptr;
};

// Opens the web address of string 8311 with the shell's "open".
int OpenCorporationWebSite(IDataMgr* data, HWND owner);

class CDlgAbout : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR InitControls(CMsgInfo& message) override;
};

}  // namespace Zqpf
