// The custom-form dialog's remaining controls: the list of stored forms, the
// range and size texts, the width and length boxes, the outline preview,
// the add and share check boxes, and the OK and Cancel buttons that change
// in the printer property sheet.  The rule handlers here only ever raise
// the sheet handler's level for the dialog's own settings (to disabled),
// or, for "AddCustomForm", add the stores' room to the conflict the rules
// report.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "framework/persistence/custom_form.h"
#include "platform/controls.h"
#include "platform/gdi_draw.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_list.h"
#include "ui/controls/ctrl_spin.h"

namespace Zqpf {

class IDataMgr;

// ---- Texts and sizes the controls show (no window needed) ----------------------------

// Units of the range text: 0 millimetres, 1 inches, 2 points.
int CustomFormUnitOf(const std::string& units);

// A value in 1/divisor units through the number pattern ("%1.%2" with the
// first "." replaced by `separator`); the fraction has two digits for a
// divisor of 100.  A divisor of 0 or below gives the plain number.
std::u16string FormatFormDecimal(LONG value, LONG divisor, const std::u16string& pattern,
                                 const std::u16string& separator);

// A length in tenths of a millimetre shown in `unit`: millimetres with one
// decimal, inches with two, points as a whole number.
std::u16string FormatFormLength(LONG tenthsMm, int unit, const std::u16string& pattern,
                                const std::u16string& separator);

// The range pattern's six inserts: minimum and maximum width, unit name,
// minimum and maximum length, unit name.  Empty when the pattern does not
// take them.
std::u16string FormatFormRange(const std::u16string& pattern, const std::u16string& minWidth,
                               const std::u16string& maxWidth, const std::u16string& minLength,
                               const std::u16string& maxLength, const std::u16string& unitName);

// The preview's outline, from (0, 0): the frame (maxWidth x maxLength) grows
// by a tenth while the form reaches or passes it, and the larger of its
// sides maps onto the larger client side.  A frame side of 0 or less (no
// maximum) is taken as the form's own size, and nothing is drawn for a
// form of no size.
RECT CustomFormOutline(double width, double length, double maxWidth, double maxLength,
                       int clientWidth, int clientHeight);

// The largest control size within (width x height) of the ratio
// maxWidth : maxLength: each side is tried shrinking one pixel at a time
// while the ratio error does not grow.  The start size when no candidate
// fits or the ratio is unknown.
SIZE FitCustomFormPreview(int width, int height, double maxWidth, double maxLength);

// ---- Rule handlers ------------------------------------------------------------------------

class CCstHandler_DeleteCustomForm : public CCstHandler_Override {
  public:
    CCstHandler_DeleteCustomForm(ICstHandler* wrapped, IDataMgr* data, CForm* forms)
        : CCstHandler_Override(wrapped), m_data(data), m_forms(forms) {}
    // Disabled for a shared form the user may not change, and for a
    // printer form where forms can only be added.
    LONG GetFeatureState(const std::string& feature) override;

  private:
    IDataMgr* m_data;
    CForm* m_forms;
};

class CCstHandler_AddCustomForm : public CCstHandler_Override {
  public:
    CCstHandler_AddCustomForm(ICstHandler* wrapped, IDataMgr* data, CForm* forms)
        : CCstHandler_Override(wrapped), m_data(data), m_forms(forms) {}
    // Ticking "AddCustomForm": a full store becomes the conflict's kind,
    // forced change and message.
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;

  private:
    IDataMgr* m_data;
    CForm* m_forms;
};

class CCstHandler_ShareCustomForm : public CCstHandler_Override {
  public:
    CCstHandler_ShareCustomForm(ICstHandler* wrapped, CForm* forms, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_forms(forms), m_data(data) {}
    LONG GetFeatureState(const std::string& feature) override;

  private:
    CForm* m_forms;
    IDataMgr* m_data;
};

class CCstHandler_Decimal_CustomForm : public CCstHandler_Override {
  public:
    CCstHandler_Decimal_CustomForm(ICstHandler* wrapped, CForm* forms, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_forms(forms), m_data(data) {}
    LONG GetFeatureState(const std::string& feature) override;

  private:
    CForm* m_forms;
    IDataMgr* m_data;
};

// ---- Controls -----------------------------------------------------------------------------

class CListView_FormList : public CListView {
  public:
    CListView_FormList(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                       CForm* forms)
        : CListView(info, data, dialog, name), m_forms(forms) {}
    ~CListView_FormList() override;

    bool Initialize(CToolTip* toolTip) override;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    int OnItemChanged(CMsgInfo& message) override;

    const FormList& GetCachedForms() const { return m_cache; }

  private:
    void Rebuild();
    void SetColumnWidths();

    FormList m_cache;
    HIMAGELIST m_images = nullptr;
    CForm* m_forms;
    bool m_columns = false;
    // Set while the rows are rebuilt: the selection they restore mirrors
    // the setting and must not load the form again.
    bool m_rebuilding = false;
};

class CStaticText_FormInfo : public CStaticText {
  public:
    using CStaticText::CStaticText;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;

    const std::u16string& GetRangeText() const { return m_rangeText; }

  private:
    bool ReadLimits();
    std::u16string FormatRangeText(int unit);
    std::u16string FormatValueInUnit(LONG value, int unit, std::u16string& unitName);
    void Show();

    LONG m_minWidth = 0;
    LONG m_maxWidth = 0;
    LONG m_minLength = 0;
    LONG m_maxLength = 0;
    bool m_haveLimits = false;
    int m_unit = -1;
    std::u16string m_rangeText;
};

class CStaticText_FormSizeInfo : public CStaticText {
  public:
    CStaticText_FormSizeInfo(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                             const std::string& name, const std::string& display, CForm* forms)
        : CStaticText(info, data, dialog, name, display, 0), m_forms(forms) {}
    int Refresh(CMsgInfo& message) override;

  private:
    CForm* m_forms;
};

class CSpinEditBox_Decimal_CustomForm : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_Decimal_CustomForm(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                    const std::string& name, CForm* forms)
        : CSpinEditBox_Decimal(info, data, dialog, name, 1, 10, true), m_forms(forms) {}
    ~CSpinEditBox_Decimal_CustomForm() override;

    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    bool CheckInput() override { return CSpinEditBox_Decimal::Validate(); }
    int Refresh(CMsgInfo& message) override;
    int OnCommand(CMsgInfo& message) override;
    int OnDeltaPos(CMsgInfo& message) override;
    int OnKillFocus(CMsgInfo& message) override;
    LONG GetStoredMin() override { return GetMinimum(); }
    LONG GetStoredMax() override { return GetMaximum(); }
    LONG ClampValue(LONG value, LONG maximum, LONG minimum, LONG divisor, int places) override;

    virtual LONG GetMinimum();
    virtual LONG GetMaximum();

    // True while one of the boxes shows a message: its own focus changes
    // must not re-enter the kill-focus handling.
    static bool IsMessageShowing();

  private:
    bool UsePostScriptLimits();

    CForm* m_forms;
    LONG m_psMinimum = 0;
    LONG m_psMaximum = 0;
    std::u16string m_lastText;
    std::unique_ptr<CCstHandler_Decimal_CustomForm> m_handler;
};

class CBitmapCtrl_CustomFormPreview : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    LRESULT OnPaint() override;

    // The outline the last paint drew.
    const RECT& GetOutline() const { return m_outline; }

  private:
    HBRUSH m_background = nullptr;
    double m_maxWidth = 0;
    double m_maxLength = 0;
    RECT m_outline{};
};

class CCheckBox_AddCustomForm : public CCheckBox {
  public:
    CCheckBox_AddCustomForm(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                            const std::string& name, CForm* forms)
        : CCheckBox(info, data, dialog, name), m_forms(forms) {}
    ~CCheckBox_AddCustomForm() override;
    bool Initialize(CToolTip* toolTip) override;
    int OnCommand(CMsgInfo& message) override;

  private:
    CForm* m_forms;
    std::unique_ptr<CCstHandler_AddCustomForm> m_handler;
};

class CCheckBox_ShareCustomForm : public CCheckBox {
  public:
    CCheckBox_ShareCustomForm(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                              const std::string& name, CForm* forms)
        : CCheckBox(info, data, dialog, name), m_forms(forms) {}
    ~CCheckBox_ShareCustomForm() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    CForm* m_forms;
    std::unique_ptr<CCstHandler_ShareCustomForm> m_handler;
};

// OK: hidden in the printer property sheet, where the dialog only manages
// the stores.
class CButton_CustomFormOK : public CButton {
  public:
    using CButton::CButton;
    bool Initialize(CToolTip* toolTip) override;
    void ApplyState() override;
};

// Cancel: titled "Close" (string 4008) in the printer property sheet.
class CButton_CustomFormCancel : public CButton {
  public:
    using CButton::CButton;
    const std::u16string& GetTitleText() override;

  private:
    std::u16string m_closeText;
};

}  // namespace Zqpf
