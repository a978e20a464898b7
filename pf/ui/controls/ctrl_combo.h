// Combo boxes: a drop-down list shows the visible options of one pick-one
// feature by display name and keeps its selection on the current option.
// A pick goes to the constraint check with its messages; the refresh that
// follows (also at CBN_CLOSEUP) puts a refused pick back on the option the
// feature still holds.  Owner-drawn lists draw dimmed options in gray and
// mark options a change would affect with a small state icon.  The iconic
// kind adds the picture each option names in "*Icon:".
#pragma once

#include <string>

#include "platform/gdi_draw.h"
#include "ui/controls/ctrl_base.h"

struct DRAWITEMSTRUCT;

namespace Zqpf {

// The owner-drawn row colours of the combo and list boxes: the text colour
// of a disabled or selected row, and the row's background filled; each
// answers the colour it replaced.
void SetOwnerDrawTextColour(DRAWITEMSTRUCT* item, COLORREF& previous);
// The option a list row shows (row n is the n-th option that is not
// hidden); the option count for a negative row or one past them.
DWORD ShownRowOption(const CDspInfo* info, int row);
void FillOwnerDrawBackground(DRAWITEMSTRUCT* item, COLORREF& previous);

class CComboBox : public CCtrlBase {
  public:
    CComboBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {}
    ~CComboBox() override;

    bool Initialize(CToolTip* toolTip) override;
    bool IsControlWindow(HWND window) const override;
    int OnActivate(CMsgInfo& message) override;
    int OnCommand(CMsgInfo& message) override;
    int OnDrawItem(LPARAM record) override;
    bool IsToolTipEnabled() override;
    void Update(BYTE flags, bool valueChanged) override;

    virtual int OnSelEndOk(CMsgInfo& message);
    virtual void SetItemTextColour(DRAWITEMSTRUCT* item, COLORREF& previous);
    virtual void FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& previous);
    virtual void DrawIcons(DRAWITEMSTRUCT* item);
    virtual void DrawStateIcon(DRAWITEMSTRUCT* item);
    virtual void DrawItemIcon(DRAWITEMSTRUCT*) {}
    virtual void DrawItemText(DRAWITEMSTRUCT* item);
    virtual void SetItemHeights();
    virtual void OffsetStateIcon(RECT&) {}
    virtual void OffsetItemIcon(RECT& rect) { rect.left += 1; }
    virtual void SetTextLeft(RECT& rect);
    virtual int GetItemHeight(HDC dc) { return GetTextHeight(dc); }
    virtual int GetTextHeight(HDC dc);
    virtual void SetToolTip(CToolTip* toolTip);
    virtual CToolTip* GetToolTip() const { return m_toolTip; }
    virtual void UpdateToolTipText();
    virtual void GetCurrentOptionText(std::u16string& text);
    virtual HICON LoadStateIcon(int systemIcon, int width, int height);
    virtual void LimitIconSize(int& width, int& height);
    virtual int ApplyDroppedWidth();
    virtual void SetDroppedWidth(int widest);
    virtual int MeasureText(const std::u16string& text);

    int GetDroppedWidth() const { return m_droppedWidth; }
    bool IsListWide() const { return m_wideList; }

  protected:
    // The option a list row shows; the option count when the row shows none.
    DWORD RowOption(int row) const;
    // Whether a feature-set switch is "On".
    bool SwitchOn(const char* name) const;
    bool IsOwnerDrawn() const;
    // Sets the window's greyed-rows property to the rows' present states.
    void MarkGreyedRows();

    int m_droppedWidth = 0;
    bool m_wideList = false;
    HICON m_infoIcon = nullptr;
    HICON m_warningIcon = nullptr;
    CToolTip* m_toolTip = nullptr;
    // One mark a listed row, '1' where the row is drawn greyed: the value of
    // the window's greyed-rows property (platform/controls.h).
    std::u16string m_greyedRows;
};

class CIconicComboBox : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CIconicComboBox() override;

    void Update(BYTE flags, bool valueChanged) override;
    void DrawIcons(DRAWITEMSTRUCT* item) override;
    void DrawItemIcon(DRAWITEMSTRUCT* item) override;
    void OffsetStateIcon(RECT& rect) override;
    void OffsetItemIcon(RECT& rect) override;
    void SetTextLeft(RECT& rect) override;
    int GetItemHeight(HDC dc) override;
};

}  // namespace Zqpf
