// The booklet, folding and shift settings of the option dialogs: the unit
// buttons and unit labels that dim or hide with their settings group (print
// position, booklet centre margin, tab-margin shift), the tab-margin
// templates that force the shift's unit and value, the booklet-creation
// controls, and the subset limit: while a booklet is divided into custom
// subsets and finished by folding and stapling, one subset holds at most the
// model's maximum booklet number of sheets.  A change that would break the
// limit goes through and brings the sheet count down in the same change.
//
// Every control here binds its feature to a handler of its own, which it
// owns; the handler wraps the data manager's constraint handler.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/ui_command_default.h"

namespace Zqpf {

class IDataMgr;

// The number after the last underscore of the current "MaxBookletNumber"
// option (the whole keyword without one), its leading digits; 0 when it has
// none or the feature cannot be read.
LONG GetMaxBookletNumber(IDataMgr* data);

// Booklet, custom subsets, fold-and-staple finishing and more sheets per
// subset than the maximum booklet number, on the stored settings.
bool IsSubsetLimitExceeded(IDataMgr* data);

// The centre margin's inch conversions.  The box shows whole millimetres or
// inches with one decimal (hundredths of an inch as the shown number) and
// stores tenths of a millimetre.  An inch entry is stored to the whole
// millimetre; a stored width is shown to the tenth of an inch, cut instead
// of rounded at the range's ends.  The sign is not kept.
LONG CenterMarginInchesToStored(LONG hundredthsInch);
LONG CenterMarginStoredToInches(LONG tenthsMillimetre, bool cut);

// The stored "TabMarginShiftValue" a tab template forces (tenths of a
// millimetre); -1 for "Custom" and any other option, which keep the value.
LONG TabTemplateShiftValue(const std::string& option);
// The unit a tab template forces on the unit buttons; empty for none.
const char* TabTemplateUnit(const std::string& option);

// A handler that keeps the data manager besides the wrapped handler.
class CCstHandler_WithData : public CCstHandler_Override {
  public:
    CCstHandler_WithData(ICstHandler* wrapped, IDataMgr* data)
        : CCstHandler_Override(wrapped), m_data(data) {}

  protected:
    // The feature's current option; false when it cannot be read.
    bool Read(const char* feature, std::string& option) const;
    bool Is(const char* feature, const char* option) const;

    IDataMgr* m_data;
};

// Hidden while "PrintPosition" is "NotAdjust".
class CCstHandler_PrintPositionUnits : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    LONG GetFeatureState(const std::string& feature) override;
};

// Dimmed while "PageLayout" is readable and not "Booklet".
class CCstHandler_BookletCreationUnits : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    LONG GetFeatureState(const std::string& feature) override;
};
class CCstHandler_BookletFinishingUnits : public CCstHandler_BookletCreationUnits {
  public:
    using CCstHandler_BookletCreationUnits::CCstHandler_BookletCreationUnits;
};

// Dimmed while "CenterMargin" is readable and "Off".
class CCstHandler_BookletCreationUnitsText : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    LONG GetFeatureState(const std::string& feature) override;
};
class CCstHandler_BookletFinishingUnitsText : public CCstHandler_BookletCreationUnitsText {
  public:
    using CCstHandler_BookletCreationUnitsText::CCstHandler_BookletCreationUnitsText;
};

// Dimmed unless "TabMarginShift" is "Custom".
class CCstHandler_TabMarginShift : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    LONG GetFeatureState(const std::string& feature) override;
};

// The subset limit on a change of one feature: the change is made silently
// (or, for "Divide" on a page-description driver, as a selection change
// naming its causes) and the solve brings "SheetsPerSubsets" down to the
// maximum.  A change the wrapped rules refuse stays refused.
class CCstHandler_SubsetLimit : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;

    // The change would put more sheets in a subset than the maximum.
    virtual bool ExceedsSubsetLimit(const std::string& feature, const std::string& option) = 0;

  protected:
    // The present booklet settings and sheet count break the limit once
    // `changed` is set too ("Divide", "BookletFinishing" or neither).
    bool LimitBrokenWith(const char* changed) const;
    // Marks the explanation of a change that breaks the limit.
    virtual void MarkChange(CWhyCstInfo* why);
};

class CCstHandler_Divide : public CCstHandler_SubsetLimit {
  public:
    using CCstHandler_SubsetLimit::CCstHandler_SubsetLimit;
    bool ExceedsSubsetLimit(const std::string& feature, const std::string& option) override;

  protected:
    void MarkChange(CWhyCstInfo* why) override;
};

// Only on a "PS" driver.
class CCstHandler_BookletFinishing : public CCstHandler_SubsetLimit {
  public:
    using CCstHandler_SubsetLimit::CCstHandler_SubsetLimit;
    bool ExceedsSubsetLimit(const std::string& feature, const std::string& option) override;
};

// The folding types: folding and stapling several sheets obeys the subset
// limit on a "PS" driver, and the four group titles dim when every folding
// type of their group is dimmed.
class CCstHandler_FoldingType : public CCstHandler_SubsetLimit {
  public:
    using CCstHandler_SubsetLimit::CCstHandler_SubsetLimit;
    bool ExceedsSubsetLimit(const std::string& feature, const std::string& option) override;
    LONG GetFeatureState(const std::string& feature) override;
};

// The folding types of a group title feature; null for any other feature.
const char* const* FoldingGroupOptions(const std::string& titleFeature);

// A control whose display information judges through its own handler of
// class `Handler`, made around the data manager's constraint handler when
// the control is first initialised (after its base's initialisation).
template <class Base, class Handler>
class CCtrlWithHandler : public Base {
  public:
    using Base::Base;
    ~CCtrlWithHandler() override {
        // The display information refers to the handler: it goes first.
        this->SetDspInfo(nullptr);
    }

    bool Initialize(CToolTip* toolTip) override {
        if (this->HasDspInfo()) return true;
        if (!Base::Initialize(toolTip)) return false;
        if (this->m_data == nullptr) return false;
        auto handler = std::make_unique<Handler>(this->m_data->GetCstHandler(), this->m_data);
        this->SetDspInfo(CDspInfo::Create(this->m_data, this->LayoutFeature(), handler.get()));
        m_handler = std::move(handler);
        return true;
    }

    Handler* GetOwnHandler() const { return m_handler.get(); }

  private:
    std::unique_ptr<Handler> m_handler;
};

// ---- Print position -----------------------------------------------------------------

class CRadioButtons_PrintPositionUnits
    : public CCtrlWithHandler<CRadioButtons_Units, CCstHandler_PrintPositionUnits> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

class CStaticText_PrintPositionUnits
    : public CCtrlWithHandler<CStaticText_Units, CCstHandler_PrintPositionUnits> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

// Defaults of a page, except the print-position picture.
class CUICmd_Default_PrintPosition : public CUICmd_Default {
  public:
    using CUICmd_Default::CUICmd_Default;
    void CollectFeatures(std::vector<std::string>& features) override;
};

class CButton_PrintPosition_Default : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
};

// ---- Booklet centre margin units ---------------------------------------------------

class CRadioButtons_BookletFinishingUnits
    : public CCtrlWithHandler<CRadioButtons_Units, CCstHandler_BookletFinishingUnits> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

class CStaticText_BookletFinishingUnits
    : public CCtrlWithHandler<CStaticText_Units, CCstHandler_BookletFinishingUnitsText> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

class CRadioButtons_BookletCreationUnits
    : public CCtrlWithHandler<CRadioButtons_Units, CCstHandler_BookletCreationUnits> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

class CStaticText_BookletCreationUnits
    : public CCtrlWithHandler<CStaticText_Units, CCstHandler_BookletCreationUnitsText> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

// ---- Tab-margin shift ---------------------------------------------------------------

// At every refresh the unit a tab template forces is selected and written;
// the buttons are redrawn each time.
class CRadioButtons_TabMarginShiftUnits
    : public CCtrlWithHandler<CRadioButtons_Units, CCstHandler_TabMarginShift> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
    BYTE GetChangeFlags() override;
};

// At every refresh the value a tab template forces is written first.
class CSpinEditBox_TabMarginShiftValue
    : public CCtrlWithHandler<CSpinEditBox_Decimal, CCstHandler_TabMarginShift> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
    int Refresh(CMsgInfo& message) override;
};

class CStaticText_TabMarginShiftUnitsText
    : public CCtrlWithHandler<CStaticText_Units, CCstHandler_TabMarginShift> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

// Choosing a template writes its value at once; the unit follows at the
// next refresh.
class CComboBox_TabMarginShift : public CComboBox {
  public:
    using CComboBox::CComboBox;
    int OnSelEndOk(CMsgInfo& message) override;
};

// ---- Booklet creation ----------------------------------------------------------------

class CRadioButtons_Divide : public CCtrlWithHandler<CRadioButtons, CCstHandler_Divide> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

class CRadioButtons_BookletFinishing
    : public CCtrlWithHandler<CRadioButtons, CCstHandler_BookletFinishing> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

// A sheet count typed beyond the limit turns fold-and-staple finishing and
// folding off.
class CEditBox_SheetsPerSubsets : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    int OnKillFocus(CMsgInfo& message) override;
};

// The centre margin: whole millimetres, or inches to the tenth.
class CSpinEditBox_CenterMarginWidth : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_CenterMarginWidth(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                   const std::string& name)
        : CSpinEditBox_Decimal(info, data, dialog, name, 0, 10, true) {}
    LONG ToInternal(LONG shown) override;
    LONG ToDisplay(LONG stored) override;
};

// ---- Folding ----------------------------------------------------------------------

class CRadioButtons_FoldingType : public CCtrlWithHandler<CRadioButtons, CCstHandler_FoldingType> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

class CStaticTextTitle_FoldingType
    : public CCtrlWithHandler<CStaticTextTitle, CCstHandler_FoldingType> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

}  // namespace Zqpf
