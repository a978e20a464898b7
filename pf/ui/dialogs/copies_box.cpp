/*
 * Guards the copies box against one copy while the stored job type is "SamplePrint". Steps are
 * checked before the base performs them and typed text before the base filters it; whatever is not
 * refused here goes on to the base class.
 */
#include "ui/dialogs/copies_box.h"

#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/data_mgr.h"
#include "platform/controls.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {
constexpr LONG kActionNotAllow = 5;
}  // namespace

bool CSpinEditBox_Copies::IsSampleJob() {
    std::string job;
    return m_data != nullptr && m_data->GetOptionString("JobType", job) == S_OK &&
           job == "SamplePrint";
}

// The job type is given as the single cause, and the refused value is "1" even for a step that
// would land lower.
void CSpinEditBox_Copies::ShowSampleConflict() {
    const FeatureOptionEntries causes{{"JobType", "SamplePrint", kActionNotAllow}};
    CCstMessage_07 message(m_data, MessageContext(), m_dialog);
    message.ShowConflict("Copies", "1", causes);
}

int CSpinEditBox_Copies::OnDeltaPos(CMsgInfo& message) {
    auto* record = reinterpret_cast<NMUPDOWN*>(message.GetLParam());
    if (record != nullptr && m_dspInfo && IsSampleJob()) {
        // The position the step starts from is the box's text, as for any
        // step of the box.
        const LONG position = ToInternal(ParseSignedDecimal(GetWindowText()));
        // A step of -1 from 2 gives 1 and is refused, while +1 from 1 gives 2 and passes. The
        // wider type keeps the sum from overflowing.
        if (static_cast<long long>(position) + record->iDelta < 2) {
            if (position < 2) SetTextAndSelect(FormatValue(ToDisplay(m_dspInfo->GetValue())));
            ShowSampleConflict();
            message.PostRefresh();
            return 1;
        }
    }
    return CSpinEditBox::OnDeltaPos(message);
}

bool CSpinEditBox_Copies::FilterNumericText(std::u16string& text) {
    if (IsSampleJob() && text == u"1") return true;
    return CSpinEditBox::FilterNumericText(text);
}

void CSpinEditBox_Copies::ShowInputError() {
    if (IsSampleJob() && GetWindowText() == u"1") {
        ShowSampleConflict();
        return;
    }
    CSpinEditBox::ShowInputError();
}

}  // namespace Zqpf
