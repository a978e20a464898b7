// The special-pages list of the special-pages tab and dialog, and the
// buttons beside it.  The list shows the process-wide working list (key 0)
// as a three-column report: page, kind and settings of every cover, insert
// and exception.  The buttons add through the add dialogs, edit the
// selection, delete it (after a Yes/No question), delete everything, move a
// block of inserts and undo the last change.  Every change is written back
// at once as the binary setting "SpecialPagesSummary" and followed by a
// refresh of the page.
#pragma once

#include <string>

#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_list.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/tabs/tab_controls.h"

namespace Zqpf {

class CDspDlg;

// Description strings of the three column titles.
constexpr UINT kSPStrColumnPage = 54432;
constexpr UINT kSPStrColumnKind = 54433;
constexpr UINT kSPStrColumnSettings = 54434;
// The questions of the two deletions (caption, text).
constexpr UINT kSPMsgDeleteCaption = 4057;
constexpr UINT kSPMsgDeleteText = 4058;
constexpr UINT kSPMsgDeleteAllCaption = 4059;
constexpr UINT kSPMsgDeleteAllText = 4060;

// The working list the tab, the dialogs and their controls share.
CSP_ListViewDisplayInfo* GetWorkingSPList();

// The add or edit dialog of an element kind; empty for none (kind 5).
std::string SPDialogForKind(SPElementKind kind);

// Writes the list's summary as "SpecialPagesSummary".  False, with the
// stored value left as it was, when the list does not fit in the value.
bool WriteSPSummary(IDataMgr* data, CSP_ListViewDisplayInfo* list);

// Opens the named special-pages dialog modally over `parent`: the settings
// are backed up and restored when it is cancelled.  1 when it ended with
// OK, 0 for an empty or unknown name or any other end.
LONG OpenSpecialPagesDialog(CSystemUIInfo* info, IDataMgr* data, HWND parent,
                            const std::string& name);

// Opens an add or edit dialog in `mode` (1 covers, 2 inserts, 3 exceptions,
// 4 edit) and records the operation: on OK the mode's code (only when the
// list changed, with `onlyWhenChanged`), else the code it had before.
LONG RunSPActionDialog(CSystemUIInfo* info, IDataMgr* data, HWND parent, const std::string& name,
                       LONG mode, bool onlyWhenChanged);

class CListView_SP_Summary : public CListView {
  public:
    CListView_SP_Summary(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);
    // Empties the working list: the next page starts from the setting.
    ~CListView_SP_Summary() override;

    bool Initialize(CToolTip* toolTip) override;
    int Refresh(CMsgInfo& message) override;
    int OnToolTipText(CMsgInfo&) override { return 1; }
    int OnClick(CMsgInfo& message) override;
    int OnDoubleClick(CMsgInfo& message) override;
    int OnListKeyDown(CMsgInfo& message) override { return OnKeyDown(message); }
    virtual int OnKeyDown(CMsgInfo& message);

    virtual void InsertColumns();
    // Rebuilds every row from the list.
    virtual void FillRows();
    // Rewrites the rows in place (same count only): a move keeps the scroll.
    virtual void RefreshRows();
    virtual void RefreshTabPaperRows();
    virtual LONG OpenEditDialog(const std::string& dialog);
    // "<column title> page;  kind;  settings" of the row, empty past the
    // entries.
    virtual std::u16string GetRowToolTip(int row);

    bool IsKeyboardSelection() const { return m_keyboard; }

  private:
    void SetRow(int row, const CSPElement& element, bool insert);
    void CopyRowSelectionToList();

    bool m_keyboard = false;
    LONG m_previousState = kShowNormal;
};

class CButton_SP_Edit : public CButton_DOT {
  public:
    using CButton_DOT::CButton_DOT;
    void ApplyState() override;
    int OnCommand(CMsgInfo& message) override;
    virtual LONG OpenActionDialog(const std::string& dialog);
};

class CButton_SP_Delete : public CButton {
  public:
    using CButton::CButton;
    void ApplyState() override;
    int OnCommand(CMsgInfo& message) override;
};

class CButton_SP_DeleteAll : public CButton {
  public:
    using CButton::CButton;
    void ApplyState() override;
    int OnCommand(CMsgInfo& message) override;
};

// Moves the selected block of inserts towards the start (0) or the end (1).
class CButton_SP_Move : public CButton {
  public:
    CButton_SP_Move(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                    const std::string& display, int direction)
        : CButton(info, data, dialog, name, display), m_direction(direction) {}
    int GetDirection() const { return m_direction; }
    void ApplyState() override;
    int OnCommand(CMsgInfo& message) override;
    virtual bool CanMove();
    virtual bool Move();

    // Set when a move button lost the focus by becoming disabled; the other
    // one takes it at its next enabled refresh.
    static bool& FocusLostFlag();

  private:
    int m_direction;
};

class CButton_SP_Undo : public CButton {
  public:
    using CButton::CButton;
    void ApplyState() override;
    int OnCommand(CMsgInfo& message) override;
};

// The add buttons open only their own dialog.
class CButton_SP_AddCovers : public CButton {
  public:
    using CButton::CButton;
    void OpenDialogAction(const std::string& dialog) override { OpenActionDialog(dialog); }
    virtual LONG OpenActionDialog(const std::string& dialog);
};

class CButton_SP_AddInserts : public CButton {
  public:
    using CButton::CButton;
    void ApplyState() override;
    void OpenDialogAction(const std::string& dialog) override { OpenActionDialog(dialog); }
    virtual LONG OpenActionDialog(const std::string& dialog);
};

class CButton_SP_AddExceptions : public CButton {
  public:
    using CButton::CButton;
    void ApplyState() override;
    void OpenDialogAction(const std::string& dialog) override { OpenActionDialog(dialog); }
    virtual LONG OpenActionDialog(const std::string& dialog);
};

// The pictures beside the add buttons open the same dialogs; the inserts
// and exceptions pictures do nothing (and show no hand) while the list is
// full.
class CActionBitmap_Covers : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    LONG OpenDialog(const std::string& dialog) override { return OpenActionDialog(dialog); }
    virtual LONG OpenActionDialog(const std::string& dialog);
};

class CActionBitmap_Inserts : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    int OnSetCursor(CMsgInfo& message) override;
    int OnBitmapClick(CMsgInfo& message) override;
    LONG OpenDialog(const std::string& dialog) override { return OpenActionDialog(dialog); }
    virtual LONG OpenActionDialog(const std::string& dialog);
};

class CActionBitmap_Exceptions : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;
    int OnSetCursor(CMsgInfo& message) override;
    int OnBitmapClick(CMsgInfo& message) override;
    LONG OpenDialog(const std::string& dialog) override { return OpenActionDialog(dialog); }
    virtual LONG OpenActionDialog(const std::string& dialog);
};

// Takes the focus once after an undo (the Undo button has just become
// disabled); it never changes its own state.
class CButton_SP_Help : public CButton {
  public:
    using CButton::CButton;
    void ApplyState() override;

  private:
    bool m_tookFocus = false;
};

}  // namespace Zqpf
