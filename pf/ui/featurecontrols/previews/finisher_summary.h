// The finisher summary pictures of the paper tab: picture A shows folding,
// Z-folding, booklet finishing or stapling (the collation when none of
// these is chosen), picture B the hole punching.  Each turns the current
// settings into one bitmap number of the layout library; 0 draws nothing.
// The output-tray text lets the output-tray rules correct the tray at every
// refresh of its page.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/featurecontrols/previews/nup_booklet_preview.h"

namespace Zqpf {

// The mixed-size second pattern: Z-fold pictures are then the left-bound ones.
bool IsMixSizeSecondPattern(const PictureSettingReader& read);

class CBitmapCtrl_FinisherSummaryA : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    LONG GetBitmapID() override;
    // The picture for the settings `read` gives (0 for none).
    static LONG ChooseBitmapID(const PictureSettingReader& read);
};

class CBitmapCtrl_FinisherSummaryB : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    LONG GetBitmapID() override;
    static LONG ChooseBitmapID(const PictureSettingReader& read);
};

class CCstHandler_OutputBin;

class CStaticText_OutputBin : public CStaticText {
  public:
    CStaticText_OutputBin(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                          const std::string& display);
    ~CStaticText_OutputBin() override;

    bool Initialize(CToolTip* toolTip) override;
    // Sets the one tray the rules propose (none or several change nothing),
    // then shows the current value.
    int Refresh(CMsgInfo& message) override;

  private:
    std::unique_ptr<CCstHandler_OutputBin> m_handler;
};

}  // namespace Zqpf
