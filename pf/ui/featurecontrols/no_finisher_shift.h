// The paper tab's controls below the finisher summary move up on a model
// without finisher (the summary pictures leave their room empty): the
// output-colour picture and the favourites' picture, text and buttons.
// The move happens once, at page initialisation, before the control is
// bound; a control whose feature the model lacks is hidden.
#pragma once

#include "ui/controls/ctrl_base.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_button.h"

namespace Zqpf {

// Moves the control window up by the no-finisher offset; false when the
// model has a finisher (nothing moves).
bool ShiftForNoFinisher(CCtrlBase& control, IDataMgr* data);

template <typename Base>
class CNoFinisherShifted : public Base {
  public:
    using Base::Base;
    bool Initialize(CToolTip* toolTip) override { return InitializeShiftedOrHidden(toolTip); }

    bool InitializeShiftedOrHidden(CToolTip* toolTip) {
        if (this->HasDspInfo()) return Base::Initialize(toolTip);
        ShiftForNoFinisher(*this, this->GetDataMgr());
        if (this->IsFeatureAvailable()) return Base::Initialize(toolTip);
        this->ShowState(kShowHidden, nullptr);
        return false;
    }
};

// The bases of the shifted favourites' text and buttons.
using CShiftedButton = CNoFinisherShifted<CButton>;
using CShiftedStaticText = CNoFinisherShifted<CStaticText>;

class CBitmapCtrl_Favorites : public CNoFinisherShifted<CBitmapCtrl> {
  public:
    using CNoFinisherShifted<CBitmapCtrl>::CNoFinisherShifted;
};

class CBitmapCtrl_OutputColor : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    bool Initialize(CToolTip* toolTip) override;

  private:
    [[maybe_unused]] BYTE m_reserved = 0;  // kept for the picture's state
};

}  // namespace Zqpf
