#include "ui/featurecontrols/no_finisher_shift.h"

#include "ui/tabs/main_tabs.h"

namespace Zqpf {

bool ShiftForNoFinisher(CCtrlBase& control, IDataMgr* data) {
    NoFinisherOffset offset;
    if (!GetNoFinisherOffset(data, offset)) return false;
    if (control.GetWindow() != nullptr)
        control.OffsetWindow(offset.horizontal, offset.vertical, control.GetWindow());
    return true;
}

bool CBitmapCtrl_OutputColor::Initialize(CToolTip* toolTip) {
    // Moved once: a second initialisation of a bound control keeps its place.
    if (!HasDspInfo()) ShiftForNoFinisher(*this, m_data);
    return CCtrlBase::Initialize(toolTip);
}

}  // namespace Zqpf
