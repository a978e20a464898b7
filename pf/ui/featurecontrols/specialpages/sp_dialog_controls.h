// The controls of the special-pages add dialogs (covers, inserts,
// exceptions) and of their paper dialogs: the paper summary boxes and their
// select-paper buttons, the page-list box with its checks, the insert
// position and cover option lists with their constraint handlers, the OK
// button that waits for a page list, the lists that show a no-change entry
// while several elements are edited together, and the defaults button.
#pragma once

#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/entry/dsp_info.h"
// CButton_SPSelectPaper, the select-paper buttons of these dialogs.
#include "ui/featurecontrols/paper_menus.h"

namespace Zqpf {

// The description string that stands for "each element keeps its own".
constexpr UINT kSPStrNoChangeText = 54210;

// Page-list check results.
constexpr int kSPPagesOk = 0;
constexpr int kSPPagesBadCharacter = 1;
constexpr int kSPPagesNoDigit = 2;
constexpr int kSPPagesOutOfRange = 3;
constexpr int kSPPagesReversed = 4;
constexpr int kSPPagesTwoOpenRanges = 5;

// Checks a page list against the lowest and highest page.  `allowed` is the
// character check of the box's feature (null: every character passes).
// The empty text is acceptable.
int CheckSPPageList(const std::u16string& text, LONG lowest, LONG highest,
                    bool (*allowed)(void* context, const std::u16string& text) = nullptr,
                    void* context = nullptr);

// Several selected inserts or exceptions are being edited together.
bool IsSPMultiEdit();

// Sets a feature to "Off" when it reads "On".
void SwitchOffWhenOn(IDataMgr* data, const char* feature);

// Copies paper features, each to its twin of the same index (wide text).
void CopySPPaper(IDataMgr* data, const char* const* from, const char* const* to, size_t count);

class CEditBox_SPPaperSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;
    int Refresh(CMsgInfo& message) override;
    std::string GetMenuName() override;
    // The text the box shows for its identifier.
    virtual std::u16string ComposeText();

  private:
    std::u16string Line(const std::string& feature);
    std::u16string PaperText(bool second);
};

// Lets every feature pass as the wrapped handler says, except while several
// elements are edited together: the page list and the insert position are
// then dimmed.
class CCstHandler_InsertOptions : public CCstHandler_Override {
  public:
    using CCstHandler_Override::CCstHandler_Override;
    LONG GetFeatureState(const std::string& feature) override;
};

// A page-list feature with its lowest and highest page.
class CDspInfo_Pages : public CDspInfo_Text {
  public:
    using CDspInfo_Text::CDspInfo_Text;
    bool SetFeature(const std::string& feature) override;
    LONG GetMaxValue() const override { return m_highest; }
    LONG GetMinValue() const override { return m_lowest; }

  private:
    LONG m_highest = 0;
    LONG m_lowest = 0;
};

class CEditBox_Pages : public CEditBox {
  public:
    CEditBox_Pages(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);
    ~CEditBox_Pages() override;
    bool Initialize(CToolTip* toolTip) override;
    void ApplyState() override;
    bool Validate() override;
    int OnUpdate(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    virtual int CheckPages(const std::u16string& text);
    // Message 90 for a refused page list (nothing for 0 or an unknown code).
    virtual void ShowPageError(int code);

  private:
    // The check on leaving the box or on OK: true when the text was stored.
    bool CheckAndCommit(CMsgInfo* message);

    std::unique_ptr<CCstHandler_InsertOptions> m_handler;
};

class CComboBox_InsertOptions : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CComboBox_InsertOptions() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_InsertOptions> m_handler;
};

// Switching the covers to one paper for both ("Both") from the front-only
// or the two-paper choice makes the back paper equal to the front paper in
// the same change.
class CCstHandler_CoverOptions : public CCstHandler_Override {
  public:
    CCstHandler_CoverOptions(ICstHandler* wrapped, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_data(data) {}
    // A switch to one paper is never a plain change: it is solved, so that
    // the back paper's settings join it.
    bool CheckAndReset(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CWhyCstInfo* why) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;
    bool SwitchesToOnePaper(const std::string& feature, const std::string& option);

  private:
    IDataMgr* m_data;
};

class CComboBox_CoverOptions : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CComboBox_CoverOptions() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_CoverOptions> m_handler;
};

// Disabled while the dialog's page list is empty and pages are needed.
class CButton_AddSPPages : public CButton {
  public:
    using CButton::CButton;
    // The button is the dialog's OK item, which the dialog handles.
    void ApplyState() override;
};

// A paper list that leads with a no-change entry in multi-edit.
class CComboBox_NoChange : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip) override;
    int OnSelEndOk(CMsgInfo& message) override;
    virtual bool IsMultiEdit() { return IsSPMultiEdit(); }
};

// Resets its dialog's settings; in multi-edit the paper keeps its
// no-change marks, so the edited elements keep their own papers.
class CButton_DefaultSPPaper : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
    virtual bool IsMultiEdit() { return IsSPMultiEdit(); }
};

// The control of the special-pages dialogs' own classes for the layout
// identifier (owned by the caller), or none.
CCtrlBase* CreateSpecialPagesDialogControl(CSystemUIInfo* info, IDataMgr* data,
                                           const std::string& name, HWND dialog,
                                           const std::string& display);

}  // namespace Zqpf
