// The creep settings of the creep and poster/booklet dialogs: the creep size
// follows the creep paper type; the creep unit buttons dim while creep is
// off.
#pragma once

#include <string>

#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/dialogs/booklet/booklet_options.h"

namespace Zqpf {

// Dimmed while "Creep" is "Off".
class CCstHandler_CreepSettingUnits : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    LONG GetFeatureState(const std::string& feature) override;
};

class CRadioButtons_CreepSettingUnits
    : public CCtrlWithHandler<CRadioButtons_Units, CCstHandler_CreepSettingUnits> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

// "CreepSize" takes the normal or thick paper's creep size of the chosen
// paper type, at every refresh and after every choice; a size that cannot
// be read is never applied.  The sizes are read each time: the creep size
// box keeps what the user enters as the size of the paper type.
class CComboBox_CreepPaperType : public CComboBox {
  public:
    using CComboBox::CComboBox;
    void ApplyState() override;
    int OnSelEndOk(CMsgInfo& message) override;
    void ApplyCreepSize();
};

// The creep size, two decimals of a millimetre.  What the user enters or
// steps is also the creep size of the chosen paper type, since the paper
// type puts its own size back at the next refresh: without it the size
// entered would be replaced by the paper type's the next time the dialog
// opens, without a word.
class CSpinEditBox_CreepSize : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_CreepSize(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                           const std::string& name)
        : CSpinEditBox_Decimal(info, data, dialog, name, 2, 100, true) {}
    int OnKillFocus(CMsgInfo& message) override;
    bool Validate() override;
    int OnDeltaPos(CMsgInfo& message) override;

  private:
    void KeepForPaperType();
};

// A limit moved outward to the next half step of the shown places: with
// `scale` the box's display divisor and `places` its shown decimals.
LONG RoundLimitOutward(LONG limit, LONG scale, int places);

class CSpinEditBox_CreepMarginSize : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_CreepMarginSize(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name)
        : CSpinEditBox_Decimal(info, data, dialog, name, 0, 10, true) {}
    void GetRange(LONG& maximum, LONG& minimum) override;
};

}  // namespace Zqpf
