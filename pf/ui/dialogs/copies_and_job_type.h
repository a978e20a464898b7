// The copies box and job-type list of the basic tab: a sample job needs at
// least two copies, so one copy is refused (typed or stepped to) while
// "JobType" is "SamplePrint", with the conflict message naming the job
// type, and the sample job is refused (message 106) while one copy is set.
#pragma once

#include <string>

#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_spin.h"

namespace Zqpf {

class CSpinEditBox_Copies : public CSpinEditBox {
  public:
    using CSpinEditBox::CSpinEditBox;
    int OnDeltaPos(CMsgInfo& message) override;
    bool FilterNumericText(std::u16string& text) override;
    void ShowInputError() override;

  private:
    bool IsSampleJob();
    bool IsRefusedOneCopy(std::u16string text);
    void ShowSampleConflict();
};

// The digits of the larger box stand in the middle of its height.
class CSpinEditBox_Copies_Marten : public CSpinEditBox_Copies {
  public:
    using CSpinEditBox_Copies::CSpinEditBox_Copies;
    bool Initialize(CToolTip* toolTip) override;
};

// Sample print with one copy is refused and the list goes back to the
// present job type.
class CComboBox_JobType : public CComboBox {
  public:
    using CComboBox::CComboBox;
    int OnSelEndOk(CMsgInfo& message) override;
};

// The inset that centres a line of `fontHeight` pixels (already scaled to
// the screen) in a client area `clientHeight` high.
int CenteredTextInset(int clientHeight, int fontHeight);

}  // namespace Zqpf
