// The small save and load dialogs of the favourites ("DLG_D018_SaveSetting"
// and "DLG_D019_LoadSetting").  Both list the printer's stored favourites in
// one combo box, followed by one extra entry (the display text of the first
// option of the box's setting) that stands for "no stored favourite"; both
// can delete the favourite shown (button or Alt+D), and both keep the chosen
// name in "SettingName".  Saving and loading go through the data manager's
// named-set source (kind 5), which finds the favourite by "SettingName".
//
// Each dialog owns a `CDspFavoriteInfo`, its display context: the stored
// names (`CFavoriteRegInfo`) and the name limits (`CFavoriteUIInfo`).  The
// control builder hands both to the combo boxes and the delete buttons.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "framework/persistence/printer_user_registry.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit_combo.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

// The limits of a favourite's name and of the stored list, read once from
// the description, and the flag that asks the combo box to read its list
// again.
class CFavoriteUIInfo {
  public:
    CFavoriteUIInfo(IDataMgr* data, LONG comboId);
    virtual ~CFavoriteUIInfo() = default;

    virtual LONG GetComboID() { return m_comboId; }
    virtual LONG GetMaxNameLength() { return m_maxLength; }
    virtual LONG GetMinNameLength() { return m_minLength; }
    virtual LONG GetMaxFavoriteCount() { return m_maxCount; }
    virtual bool IsListStale() { return m_listStale != 0; }
    virtual void SetListStale(bool stale) { m_listStale = stale ? 1 : 0; }

    // Alt+D refused by the name box: the delete that the same key press
    // reaches through the button's access key does nothing.  Cleared when
    // the key is released.
    void SetDeleteRefused(bool refused) { m_deleteRefused = refused; }
    bool IsDeleteRefused() const { return m_deleteRefused; }

  private:
    LONG m_comboId;
    LONG m_maxLength;
    LONG m_minLength;
    LONG m_maxCount;
    BYTE m_listStale = 1;
    bool m_deleteRefused = false;
};

class CDspFavoriteInfo {
  public:
    // The stored names are read at once.
    CDspFavoriteInfo(IDataMgr* data, LONG comboId, HANDLE printer);
    ~CDspFavoriteInfo() = default;
    CDspFavoriteInfo(const CDspFavoriteInfo&) = delete;
    CDspFavoriteInfo& operator=(const CDspFavoriteInfo&) = delete;

    CFavoriteUIInfo* GetUIInfo() const { return m_uiInfo.get(); }
    CFavoriteRegInfo* GetRegInfo() const { return m_regInfo.get(); }

  private:
    std::unique_ptr<CFavoriteUIInfo> m_uiInfo;
    std::unique_ptr<CFavoriteRegInfo> m_regInfo;
};

// The save dialog: OK stores the current settings as the favourite that
// "SettingName" names, after asking before one is replaced and refusing a
// new one when the list is full.
class CDlgSaveSetting : public CDspDlg {
  public:
    CDlgSaveSetting(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDlgSaveSetting() override;

    INT_PTR OnOK(CMsgInfo& message) override;
    virtual void ReleaseFavoriteInfo();
    CDspFavoriteInfo* GetFavoriteInfo() const { return m_favorite.get(); }

  private:
    std::unique_ptr<CDspFavoriteInfo> m_favorite;
};

// The load dialog: OK loads the favourite "SettingName" names into the
// job's settings, puts locked document settings back to their defaults and
// lets the rules adjust the rest; adjusted settings may be stored back.
class CDlgLoadSetting : public CDspDlg {
  public:
    CDlgLoadSetting(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDlgLoadSetting() override;

    INT_PTR OnOK(CMsgInfo& message) override;
    virtual void ReleaseFavoriteInfo();
    CDspFavoriteInfo* GetFavoriteInfo() const { return m_favorite.get(); }

  private:
    // The document settings whose customisation locks them go back to
    // their "DefaultOption"; message 112 once when any was set.
    void ResetLockedDocumentFeatures();

    std::unique_ptr<CDspFavoriteInfo> m_favorite;
};

// The save dialog's name box.  Entries 0..n-1 are stored names (n bounded
// by the list's maximum), entry n the extra entry.
class CEditComboBox_Favorite_PS : public CEditComboBox_Favorite {
  public:
    CEditComboBox_Favorite_PS(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                              const std::string& name, CFavoriteRegInfo* regInfo,
                              CFavoriteUIInfo* uiInfo);
    ~CEditComboBox_Favorite_PS() override;

    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    bool CheckInput() override;
    int OnActivate(CMsgInfo& message) override;
    BYTE GetChangeFlags() override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    void Update(BYTE flags, bool valueChanged) override;
    int OnSelEndOk(CMsgInfo& message) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    int OnEditUpdate(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    LRESULT OnEditMessage(CMsgInfo& message) override;
    DWORD GetMaxLength() override;
    DWORD GetMinLength() override;

    DWORD GetListedCount() const { return m_listed; }

  protected:
    // "SettingName" from an entry: the stored name, or empty for the extra
    // entry (and beyond).
    void SetSettingNameFromEntry(DWORD entry);
    // The entry of the stored favourite with that name, else the extra one.
    DWORD EntryOfName(const std::u16string& name) const;
    const std::u16string& ExtraText();
    // Selects the entry in the display information (and its text).
    void SelectEntry(DWORD entry);
    // The box has a field for typing (the save dialog's).
    bool IsEditable() const;
    std::u16string SettingName();
    std::u16string Context();
    template <typename Show>
    void WithMessageOpen(Show show);

    CFavoriteRegInfo* m_regInfo;
    CFavoriteUIInfo* m_uiInfo;
    DWORD m_listed = 0;
    bool m_lastCheckFailed = false;
};

// The load dialog's list: the same list, opened at the favourite that
// "SettingName" names.
class CComboBox_Favorite_PS : public CEditComboBox_Favorite_PS {
  public:
    using CEditComboBox_Favorite_PS::CEditComboBox_Favorite_PS;
    int OnActivate(CMsgInfo& message) override;
};

// The delete button's state: greyed unless "SettingName" names a stored
// favourite.
class CCstHandler_DeleteSetting : public CCstHandler_Override {
  public:
    CCstHandler_DeleteSetting(CFavoriteRegInfo* regInfo, IDataMgr* data, ICstHandler* wrapped)
        : CCstHandler_Override(wrapped), m_regInfo(regInfo), m_data(data) {}
    LONG GetFeatureState(const std::string& feature) override;
    LONG GetValueByName(const std::string& feature) { return GetFeatureState(feature); }

  private:
    CFavoriteRegInfo* m_regInfo;
    IDataMgr* m_data;
};

class CButton_DeleteSetting : public CButton {
  public:
    CButton_DeleteSetting(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                          const std::string& display, CFavoriteRegInfo* regInfo,
                          CFavoriteUIInfo* uiInfo)
        : CButton(info, data, dialog, name, display), m_regInfo(regInfo), m_uiInfo(uiInfo) {}
    ~CButton_DeleteSetting() override;
    bool Initialize(CToolTip* toolTip) override;
    int OnCommand(CMsgInfo& message) override;

  private:
    CFavoriteRegInfo* m_regInfo;
    CFavoriteUIInfo* m_uiInfo;
    std::unique_ptr<CCstHandler_DeleteSetting> m_handler;
};

// The save dialog's OK: enabled only while the name box holds a name (not
// empty, not the extra entry's text).
class CButton_FavoriteOk_PS : public CButton {
  public:
    CButton_FavoriteOk_PS(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                          const std::string& display, CFavoriteUIInfo* uiInfo)
        : CButton(info, data, dialog, name, display), m_uiInfo(uiInfo) {}
    int OnActivate(CMsgInfo& message) override;
    void Update(BYTE flags, bool valueChanged) override;

  private:
    CFavoriteUIInfo* m_uiInfo;
};

// The controls of the two dialogs by their layout names; none for any other
// name or display, or without the dialog's context.
CCtrlBase* CreateFavoritePSControls(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                    HWND dialog, const std::string& display, void* context);

}  // namespace Zqpf
