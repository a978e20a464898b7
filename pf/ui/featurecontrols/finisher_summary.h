// The finisher summary pictures of the paper tab: picture A shows folding,
// Z-folding, booklet finishing or stapling (the collation when none of
// these is chosen), picture B the hole punching.  Each turns the current
// settings into one bitmap number of the layout library; 0 draws nothing.
#pragma once

#include <string>

#include "ui/featurecontrols/nup_booklet_preview.h"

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

}  // namespace Zqpf
