// The duplex picture of the exceptions dialog.  While several exceptions
// are edited together its list leads with a no-change entry, which shows a
// picture of its own when the feature's options have pictures at all.
#pragma once

#include <string>

#include "ui/controls/ctrl_bitmap.h"

namespace Zqpf {

class CToolTip;

// The picture shown for the no-change entry.
constexpr LONG kSPNoChangeBitmapId = 54227;

class CSelectOptionBitmap_NoChange : public CSelectOptionBitmap {
  public:
    using CSelectOptionBitmap::CSelectOptionBitmap;

    // Binds a no-change list in multi-edit, else the feature's own kind;
    // false (and the state applied) when the feature is not available.
    bool Initialize(CToolTip* toolTip) override;
    // A real option's "*Bitmap:" number; for the no-change entry the
    // no-change picture when the first real option has a "*Bitmap:", else 0.
    LONG GetBitmapID() override;
    virtual bool IsMultiEdit();
};

}  // namespace Zqpf
