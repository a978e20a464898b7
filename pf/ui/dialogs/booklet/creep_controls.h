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
// be read is never applied.
class CComboBox_CreepPaperType : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip) override;
    void ApplyState() override;
    int OnSelEndOk(CMsgInfo& message) override;
    void ApplyCreepSize();

  private:
    LONG m_normal = 0;
    LONG m_thick = 0;
    bool m_normalRead = false;
    bool m_thickRead = false;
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
