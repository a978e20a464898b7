// The favourites combo box of the basic and paper/output tabs: it lists the
// favourites, applies the chosen one through the constraint engine, marks
// the selection ("IsFavoriteChanged") when the settings no longer match it,
// and the paper/output defaults button empties the selection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

class CUICmd_Favorite;

// Whether a value loaded from outside the sheet (a favourite) may be set:
// false only on a customised driver when the value differs from the current
// one and either the feature is locked to another value or the constraint
// check of the change would alter a locked feature.
bool ReapplyConstraintsAfterLoad(IDataMgr* data, const std::string& feature,
                                 const std::string& option);

// The combo's options: the favourite names in their stored order, with
// empty keywords.  The selection follows "FavoriteCurrentSelName".
class CDspInfo_SelectFavoriteName : public CDspInfo_Select {
  public:
    CDspInfo_SelectFavoriteName(IDataMgr* data, CUICmd_Favorite* command);

    // Both report a reload the next refresh has not seen yet, so that the
    // combo's rows follow the names (those loaded before the first refresh
    // included).
    bool SetFeature(const std::string& feature) override;
    bool UpdateOptionStates() override;
    bool UpdateValue() override { return UpdateSelection(); }
    // The choice is applied by the combo, never written as an option.
    bool CommitValue() override { return false; }
    bool OnUserSelect(CCstMessageCreator*, DWORD) override { return false; }

    virtual void LoadOptions(const std::vector<std::u16string>& names);
    // True when the names differed from the options and were reloaded.
    virtual bool ReloadOptionsIfChanged();
    // True when the current index moved.
    virtual bool UpdateSelection();

  private:
    bool TakeUnreportedReload();

    CUICmd_Favorite* m_command;
    bool m_unreported = false;
};

class CComboBox_SelectFavoriteName : public CComboBox {
  public:
    // What applying a favourite ended with.
    enum class ApplyResult {
        Missing,         // no such favourite: nothing applied
        Unchanged,       // applied, no solution changed anything: no message
        Refused,         // a stored value was refused: message 112
        DefaultChanged,  // a built-in favourite needed changes: message 60
        StoredUpdated,   // a stored favourite needed changes, the user kept them in it (59)
        StoredKept,      // ... the user declined: the favourite stays as it was (59)
    };

    CComboBox_SelectFavoriteName(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name);
    ~CComboBox_SelectFavoriteName() override;

    bool Initialize(CToolTip* toolTip) override;
    int Refresh(CMsgInfo& message) override;
    int OnSelEndOk(CMsgInfo& message) override;
    void UpdateToolTipText() override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    // The row's favourite icon beside its text.
    void DrawIcons(DRAWITEMSTRUCT* item) override;
    // Loads the icon of the row's favourite and hands it to DrawFavoriteIcon.
    void DrawItemIcon(DRAWITEMSTRUCT* item) override;
    // Draws the icon at the row's left edge, one pixel above its top, at the
    // system's small icon size, then destroys it.
    virtual void DrawFavoriteIcon(DRAWITEMSTRUCT* item, HICON icon);

    // The option's text as drawn: in the edit field of a changed selection
    // it carries the changed mark and is cut to the name's byte limit.
    virtual std::u16string GetItemDisplayText(DWORD option, bool editField);

    // The icon number of the favourite: its built-in option's icon
    // attribute, else that of "FavoriteDefaultList" itself (the second
    // value of either); 0 when there is none.
    virtual UINT GetFavoriteIconID(const std::u16string& name);
    // The icon from the layout's resource library; null when it is missing.
    virtual HICON LoadFavoriteIcon(UINT id);

    // Applies the favourite to the current settings.
    virtual ApplyResult ApplyFavorite(const std::u16string& name);
    // Recomputes "IsFavoriteChanged"; true when the settings differ from the
    // selected favourite.
    virtual bool UpdateChangedMark();
    // The text the edit field draws now.
    const std::u16string& GetFieldText() const { return m_fieldText; }

    const std::string& GetBitmapAttribute() const { return m_bitmapAttribute; }
    const std::u16string& GetComment() const { return m_comment; }
    CUICmd_Favorite* GetFavoriteCommand() const { return m_command.get(); }

  protected:
    std::string m_bitmapAttribute = "*Bitmap:";

  private:
    // Names the text the edit field draws on the window, for the host's
    // text view of the sheet (an owner-drawn field has no text of its own).
    void PublishFieldText();

    std::u16string m_comment;
    // What the edit field draws: the name, with the changed mark when the
    // settings no longer match the favourite.
    std::u16string m_fieldText;
    std::unique_ptr<CUICmd_Favorite> m_command;
};

// The larger rows of the other tab design: the icon at its own size, a
// wider icon column and taller rows, all scaled to the screen.
class CComboBox_SelectFavoriteName_Marten : public CComboBox_SelectFavoriteName {
  public:
    CComboBox_SelectFavoriteName_Marten(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                        const std::string& name)
        : CComboBox_SelectFavoriteName(info, data, dialog, name) {
        m_bitmapAttribute = "*Bitmap2:";
    }

    void DrawFavoriteIcon(DRAWITEMSTRUCT* item, HICON icon) override;
    void SetTextLeft(RECT& rect) override;
    int GetItemHeight(HDC dc) override;
    // Moves the row's rectangle to where the icon goes.
    virtual void GetIconPosition(RECT& rect);
};

// Empties the favourite selection (PCL and GWL) before the reset.
class CButton_DefaultPaperOutput : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
};

}  // namespace Zqpf
