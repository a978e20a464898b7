// The favourites edit dialog's controls: the list of favourites, the name
// and comment boxes, and the up, down, delete, import and export buttons.
// Every control works on the dialog's working copy (`CFavoriteDataCache`,
// the dialog's display context) and shows its current entry; each action
// ends with one refresh, after which every control reads the copy again.
// Which of them may act is answered from the copy by a constraint handler
// of the dialog's own (`CCstHandler_EditSetting`).
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_list.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

class CFavoriteDataCache;
class CCtrlBase;
class CSystemUIInfo;
class IDataMgr;

// The icon of a user favourite in the list, and the icon group whose
// library holds the favourites' icons.
constexpr UINT kFavoriteUserIcon = 20642;
constexpr UINT kFavoriteIconLibraryProbe = 20503;
// Captions and texts of the file messages: a file of another printer, a
// file of this printer that cannot be read, an export that failed.
constexpr UINT kFavoriteOtherModelCaption = 4093;
constexpr UINT kFavoriteOtherModelText = 4094;
constexpr UINT kFavoriteUnreadableCaption = 4087;
constexpr UINT kFavoriteUnreadableText = 4088;
// "The file ... cannot be imported: WHY."
constexpr UINT kFavoriteRefusedText = 4169;
constexpr UINT kFavoriteUnwritableCaption = 42500;
constexpr UINT kFavoriteUnwritableText = 42501;
// The sub-folder string of the favourite files' folder.
constexpr UINT kFavoriteFolderString = 26106;
// File-dialog flags of the export (overwrite prompt, path must exist) and of
// the import (hide read-only, path and file must exist).
constexpr DWORD kFavoriteSaveFlags = 0x802;
constexpr DWORD kFavoriteOpenFlags = 0x1804;

// The dialog's pseudo-features' states come from the working copy; every
// other question goes to the handler it wraps (none answered without one).
class CCstHandler_EditSetting : public CCstHandler_Override {
  public:
    CCstHandler_EditSetting(ICstHandler* wrapped, IDataMgr* data, CFavoriteDataCache* cache)
        : CCstHandler_Override(wrapped), m_wrapped(wrapped), m_data(data), m_cache(cache) {}

    LONG GetFeatureState(const std::string& feature) override;

    bool CollectConstrainedFeatures(void* reserved, DWORD reservedValue,
                                    CCstFeaturesInfo* features) override;
    bool CollectConstrainedOptions(void* reserved, DWORD reservedValue, const std::string& feature,
                                   CCstOptionsInfo* options) override;
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckWithSwitchTrace(void* reserved, DWORD reservedValue, const std::string& feature,
                              const std::string& option, CWhyCstInfo* why) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;
    bool RefreshFeatureStates() override;
    bool EvaluateMacro(const std::string& macro, const std::string& feature,
                       OptionList& options) override;
    CCstDMM* GetCstDMM() override;
    bool IsChangeAllowed(LONG action) override;

  private:
    ICstHandler* m_wrapped;
    IDataMgr* m_data;
    CFavoriteDataCache* m_cache;
};

// The list's options are the entries' names in list order; its selection is
// the current entry, and a pick makes the picked entry current.
class CDspInfo_SelectFavoriteList : public CDspInfo_Select {
  public:
    CDspInfo_SelectFavoriteList(IDataMgr* data, ICstHandler* handler, CFavoriteDataCache* cache)
        : CDspInfo_Select(data, handler), m_cache(cache) {}

    bool SetFeature(const std::string& feature) override;
    // The names are read again; true when their number or any name changed.
    bool UpdateOptionStates() override { return ReloadOptions(); }
    bool UpdateValue() override;
    bool CommitValue() override { return false; }
    bool OnUserSelect(CCstMessageCreator* creator, DWORD position) override;
    bool LoadOptions(OptionList& options) override;

  private:
    CFavoriteDataCache* m_cache;
};

// The current entry's name; "FavoriteNameEdit" follows it at every refresh.
class CDspInfo_FavoriteNameEdit : public CDspInfo_Text {
  public:
    CDspInfo_FavoriteNameEdit(IDataMgr* data, ICstHandler* handler, CFavoriteDataCache* cache)
        : CDspInfo_Text(data, handler), m_cache(cache) {}

    bool UpdateValue() override;
    bool CommitValue() override { return false; }

  private:
    CFavoriteDataCache* m_cache;
};

// The current entry's comment; a committed text is written to
// "FavoriteCommentEdit" and to the entry.
class CDspInfo_FavoriteCommentEdit : public CDspInfo_Text {
  public:
    CDspInfo_FavoriteCommentEdit(IDataMgr* data, ICstHandler* handler, CFavoriteDataCache* cache)
        : CDspInfo_Text(data, handler), m_cache(cache) {}

    bool UpdateValue() override;
    bool CommitValue() override;

  private:
    CFavoriteDataCache* m_cache;
};

class CListBox_FavoriteList : public CListBox {
  public:
    CListBox_FavoriteList(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                          CFavoriteDataCache* cache);
    ~CListBox_FavoriteList() override;

    bool Initialize(CToolTip* toolTip) override;
    void Update(BYTE flags, bool valueChanged) override;
    void UpdateValue() override;
    void DrawStateIcon(DRAWITEMSTRUCT* item) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    void SetItemHeights(HDC dc) override;

    // The icon number of the row's favourite: the user icon, or the first
    // "*Bitmap:" value of a built-in favourite's option; 0 for none.
    UINT IconNumber(DWORD row);

  private:
    CFavoriteDataCache* m_cache;
    std::unique_ptr<CCstHandler_EditSetting> m_handler;
    int m_rowHeight = 0;
};

class CEditBox_SettingName : public CEditBoxMBCS {
  public:
    CEditBox_SettingName(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                         CFavoriteDataCache* cache);
    ~CEditBox_SettingName() override;

    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    int OnUpdate(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    // The length limits and the character check, and not blanks only.
    bool IsInRange(const std::u16string& text) override;

  private:
    // Shows the message while the box's own leave check is suppressed.
    void ShowNameTaken(const std::u16string& name);
    void ShowRefused();
    std::u16string CurrentName() const;
    bool IsOkFocused() const;

    CFavoriteDataCache* m_cache;
    std::unique_ptr<CCstHandler_EditSetting> m_handler;
};

class CEditBox_CommentEdit : public CEditBoxMBCS {
  public:
    CEditBox_CommentEdit(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                         CFavoriteDataCache* cache);
    ~CEditBox_CommentEdit() override;

    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    int OnUpdate(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    // Blank text is a comment too.
    bool IsInRange(const std::u16string& text) override { return CEditBox::IsInRange(text); }

  private:
    std::u16string CurrentComment() const;
    bool IsOkFocused() const;

    CFavoriteDataCache* m_cache;
    std::unique_ptr<CCstHandler_EditSetting> m_handler;
};

// The buttons' common part: the display state from the dialog's handler,
// and the click.
class CButton_FavoriteBase : public CButton {
  public:
    CButton_FavoriteBase(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                         const std::string& display, CFavoriteDataCache* cache);
    ~CButton_FavoriteBase() override;

    bool Initialize(CToolTip* toolTip) override;
    int OnCommand(CMsgInfo& message) override;
    // A button about to be disabled while it has the focus hands the focus
    // on first.
    void UpdateValue() override;
    virtual void OnClicked(CMsgInfo& message) = 0;

  protected:
    CFavoriteDataCache* m_cache;
    std::unique_ptr<CCstHandler_EditSetting> m_handler;
};

class CButton_FavoriteUp : public CButton_FavoriteBase {
  public:
    using CButton_FavoriteBase::CButton_FavoriteBase;
    void OnClicked(CMsgInfo& message) override;
};

class CButton_FavoriteDown : public CButton_FavoriteBase {
  public:
    using CButton_FavoriteBase::CButton_FavoriteBase;
    void OnClicked(CMsgInfo& message) override;
};

class CButton_FavoriteDelete : public CButton_FavoriteBase {
  public:
    using CButton_FavoriteBase::CButton_FavoriteBase;
    void OnClicked(CMsgInfo& message) override;
};

class CButton_FavoriteFileRead : public CButton_FavoriteBase {
  public:
    using CButton_FavoriteBase::CButton_FavoriteBase;
    const std::u16string& GetTitleText() override { return OpenerTitleText(); }
    void OnClicked(CMsgInfo& message) override;
};

class CButton_OpenFavoriteFileSave : public CButton_FavoriteBase {
  public:
    using CButton_FavoriteBase::CButton_FavoriteBase;
    const std::u16string& GetTitleText() override { return OpenerTitleText(); }
    void OnClicked(CMsgInfo& message) override;
};

// The favourite files' filter text and pattern, and their folder.
void GetFavoriteFileFilter(IDataMgr* data, std::u16string& description, std::u16string& pattern);
std::u16string GetFavoriteFileFolder(IDataMgr* data);

// The favourites dialogs' controls by their layout names: the save dialog's,
// and the editor's over its working copy (`context`); none for any other
// name, or for the editor's without a working copy.
CCtrlBase* CreateFavoriteEditControl(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                     HWND dialog, const std::string& display, void* context);

}  // namespace Zqpf
