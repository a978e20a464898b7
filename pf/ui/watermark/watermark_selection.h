// Choosing the current watermark on the sheets: the list of names the menus
// and list boxes show (no watermark first, then the watermark list's
// names), the check made when a watermark tab is shown, the summary text,
// and the New, Edit, Delete and Defaults commands of the watermark tabs and
// menus.  New and Edit set "IsNewWatermark" for the edit dialog, which
// their ordinary button or menu action then opens.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_list.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/ui_command_default.h"

namespace Zqpf {

class CWaterMarkList;

// Entry 0 is no watermark (the display name of the default option of
// "Watermark"); entries 1 to n the names of the watermark list.  Keywords
// are empty: the entries are told apart by their names.
class CDspInfo_WaterMarkList : public CDspInfo_Select {
  public:
    explicit CDspInfo_WaterMarkList(IDataMgr* data, ICstHandler* handler = nullptr);

    // Binds the feature; a change rebuilds the entries.
    bool SetFeature(const std::string& feature) override;
    // Rebuilds the entries when the names changed; true then.
    virtual bool UpdateOptions();
    // The entry whose name is "wmName"; a name found nowhere selects no
    // watermark.  True when the selection moved.
    bool UpdateValue() override;
    // The pick takes effect in OnUserSelect: nothing to write.
    bool CommitValue() override { return false; }
    // Selects the watermark and sets "Watermark" to "None" through the
    // constraint engine.  False when it is the selection already.
    bool OnUserSelect(CCstMessageCreator* creator, DWORD position) override;
    virtual void RebuildOptions();

    CWaterMarkList* GetList() const { return m_list; }

  private:
    std::u16string DefaultEntryName();

    CWaterMarkList* m_list;
};

// When a watermark tab is shown: a "wmName" that is no known watermark is
// added as a user watermark (or, with the list full, dropped); a user
// watermark whose settings differ from the stored ones is stored or
// reloaded as the user answers.
void ReconcileCurrentWatermark(IDataMgr* data, HWND parent);

// The summary box's text: the current name, or the display name of the
// default option of "Watermark".  A named watermark turns a
// "UniversalEmphasisPrint" other than "None" to "None".
std::u16string RefreshWatermarkSummary(IDataMgr* data);

// New: true (and "IsNewWatermark" "True") when there is room; otherwise
// the full-list message and false.
bool PrepareNewWatermark(IDataMgr* data, CWaterMarkList* list, HWND parent);
// Delete after the question; S_FALSE when the user declined, E_FAIL when
// the name is no user watermark.
HRESULT ConfirmAndDeleteWatermark(IDataMgr* data, CWaterMarkList* list, HWND parent);
// A state other than disabled or hidden becomes disabled while "wmName"
// is a predefined watermark.
LONG LimitDeleteState(IDataMgr* data, CWaterMarkList* list, LONG state);

// Every setting the edit dialog shows, found through all descendants of
// its layout elements, back to its default.
class CUICmd_Default_T014 : public CUICmd_Default {
  public:
    using CUICmd_Default::CUICmd_Default;
    void CollectDisplayFeatures(const std::string& display,
                                std::vector<std::string>& features) override;
};

class CButton_NewWM : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
    // Missing access rights disable it although it opens a dialog.
    LONG LimitStateByAccess(LONG state) override { return CCtrlBase::LimitStateByAccess(state); }
};

class CButton_EditWM : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
};

class CButton_DelWM : public CButton {
  public:
    using CButton::CButton;
    void ShowState(LONG state, HWND window) override;
    int OnCommand(CMsgInfo& message) override;
};

class CButton_DefaultT014 : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
};

class CMenuAction_NewWM : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    bool OnMenuCommand(WORD id) override;
    UINT GetItemState() override;
};

class CMenuAction_EditWM : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    bool OnMenuCommand(WORD id) override;
};

class CMenuAction_DelWM : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    bool OnMenuCommand(WORD id) override;
    UINT GetItemState() override;
};

// The watermark entry of a menu: no watermark, then every watermark by
// name; picking one makes it current.
class CMenuItems_Watermark : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
    // Binds the watermark names before the items are built.
    void Build() override;
};

// The read-only box that shows the current watermark's name and opens the
// watermark menu when it receives the focus.
class CEditBox_WatermarkSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;
    int Refresh(CMsgInfo& message) override;
    // No menu while the layout's watermark button is there and disabled.
    std::string GetMenuName() override;
};

// The watermark list of the watermark/form tab.  It also guards the rule
// that a watermark and "UniversalEmphasisPrint" exclude each other.
class CListBox_WaterMark : public CListBox {
  public:
    using CListBox::CListBox;
    bool Initialize(CToolTip* toolTip) override;
    int OnCommand(CMsgInfo& message) override;
    void Update(BYTE flags, bool valueChanged) override;
    // A double click presses the Edit button while it is enabled; 0 when
    // the layout has no Edit button.
    virtual int OnDoubleClick();
    // Asks whether to turn emphasis printing off for the watermark; true
    // when the user declined and the watermark was taken away.
    virtual bool CheckEmphasisConflict();

    // Dialog item of a layout element of this tab; 0 when it has none.
    int FindItemId(const char* element) const;
};

}  // namespace Zqpf
