// The copies box of the basic tab: a sample job needs at least two copies,
// so one copy is refused (typed or stepped to) while "JobType" is
// "SamplePrint", with the conflict message naming the job type.
#pragma once

#include <string>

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
    void ShowSampleConflict();
};

}  // namespace Zqpf
