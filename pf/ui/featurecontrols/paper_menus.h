// The paper tab's menus and the buttons that open them over a summary box.
// The paper-size lines keep at most one separator, between the standard
// sizes and the first size of another form kind, and the custom-size line
// shows the current custom size.  Tray lines name the paper the device
// reports in each tray.  The three dialog lines carry a check mark while
// their feature is in use.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_menu.h"

namespace Zqpf {

// A summary button whose menu opens over its summary box (over the button
// itself when the layout places no summary box).
class CButton_SelectPaper : public CButtonSummary {
  public:
    using CButtonSummary::CButtonSummary;

    void OpenMenu(const std::string& menu) override;
    virtual void SetSelection(LONG selection) { m_selection = selection; }
    LONG GetSelection() const { return m_selection; }

  protected:
    LONG m_selection = 0;
};

class CButton_SPSelectPaper : public CButtonSummary {
  public:
    using CButtonSummary::CButtonSummary;

    void OpenMenu(const std::string& menu) override;
};

// Opens `menu` over the window of the summary box `summary` of the dialog
// (over `button` when the layout gives the box no dialog item).
void OpenSummaryMenu(CCtrlBase& control, HWND button, const std::string& summary,
                     const std::string& menu);

class CMenuItems_PaperSize : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;

    bool OnMenuCommand(WORD id) override;
    std::u16string GetItemText(DWORD index) override;
    bool HasSeparatorAfter(DWORD index) override;
    DWORD GetDisplayIndex(WORD id) override;

    WORD GetSeparatorPosition() const { return m_separator; }

  protected:
    // The option's "FormType"; false when it cannot be read.
    bool ReadFormType(DWORD index, LONG& type);

    WORD m_separator = 0;
};

class CMenuItems_InputBin : public CMenuItems {
  public:
    CMenuItems_InputBin(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                        WORD firstId);

    std::u16string GetItemText(DWORD index) override;

  protected:
    std::u16string m_ambiguousNames;
};

class CMenuAction_TransparencySeparators : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    UINT GetItemState() override;
};

class CMenuAction_MixedSizeSettings : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    UINT GetItemState() override;
};

class CMenuAction_SeparatorsCovers : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    UINT GetItemState() override;
};

// Formats a display text that holds "%s" placeholders with the given
// values, first placeholder first; the text is never used as a format
// string, extra placeholders stay as they are, and the result is cut to
// `limit` characters.
std::u16string FillTextPlaceholders(const std::u16string& format, const std::u16string& first,
                                    const std::u16string& second, size_t limit);

}  // namespace Zqpf
