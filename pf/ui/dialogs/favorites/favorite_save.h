// The save dialog of the favourites: the sheet's current settings are
// stored under a name the user types or picks among the stored favourites
// (which it then replaces), with a comment.  Nothing is stored before the
// dialog's window goes after OK (CDlgFavoriteSaveSetting).
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_edit_combo.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

class CUICmd_Favorite;

// The name box's options are the stored favourites that carry a comment, in
// stored order; its text is the typed or picked name.
class CDspInfo_SaveSettings_EditComboBox : public CDspInfo_SelectText {
  public:
    CDspInfo_SaveSettings_EditComboBox(IDataMgr* data, CUICmd_Favorite* command)
        : CDspInfo_SelectText(data), m_command(command) {}

    // The names are read again; true when their number or any name changed.
    bool UpdateOptionStates() override { return ReloadOptions(); }
    // A pick takes the picked name as the text; no constraint is involved.
    bool OnUserSelect(CCstMessageCreator* creator, DWORD position) override;
    bool LoadOptions(OptionList& options) override;

  private:
    CUICmd_Favorite* m_command;
};

class CEditComboBox_Favoriate_PCLGWL : public CEditComboBox_Favorite {
  public:
    CEditComboBox_Favoriate_PCLGWL(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                   const std::string& name);
    ~CEditComboBox_Favoriate_PCLGWL() override;

    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    bool CheckInput() override { return true; }
    int OnActivate(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    int OnSelEndOk(CMsgInfo& message) override;
    int OnEditUpdate(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    DWORD GetMaxLength() override;
    DWORD GetMinLength() override;

    const std::u16string& GetLastAccepted() const { return m_lastAccepted; }

  private:
    // Shows a message while the box's own leave check is suppressed.
    template <typename Show>
    void WithMessageOpen(Show show);
    void FocusEdit();

    std::unique_ptr<CUICmd_Favorite> m_command;
    std::u16string m_context;
    std::u16string m_lastAccepted;
};

// The comment box starts from the comment of the favourite last chosen.
class CEditBox_CommentSave : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    int OnActivate(CMsgInfo& message) override;
    // A comment typed and confirmed with OK at once is kept.
    bool Validate() override;
};

// Stores the sheet's savable settings as the favourite named by
// "FavoriteNameSelect" (its old values go first when it exists), with the
// comment "FavoriteCommentSave", and makes it the chosen favourite.
void SaveCurrentSettingsAsFavorite(IDataMgr* data);

}  // namespace Zqpf
