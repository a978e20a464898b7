/*
 * Binds a picture control to its option list and derives the bitmap number from that list's
 * current selection; Initialize has to run first, because without a bound list GetBitmapID can
 * only pass the question to the base class.
 */
#include "ui/featurecontrols/specialpages/sp_no_change_bitmap.h"

#include <memory>
#include <vector>

#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_info.h"
#include "ui/featurecontrols/specialpages/sp_dialog_controls.h"
#include "ui/specialpages/sp_paper_display_info.h"

namespace Zqpf {

bool CSelectOptionBitmap_NoChange::IsMultiEdit() { return IsSPMultiEdit(); }

bool CSelectOptionBitmap_NoChange::Initialize(CToolTip* toolTip) {
    // A list that is already bound is kept, whichever kind it is.
    if (!HasDspInfo()) {
        if (IsMultiEdit())
            SetDspInfo(std::make_unique<CDspInfo_NoChange>(m_data));
        else
            SetDspInfo(CDspInfo::Create(m_data, LayoutFeature()));
    }
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    if (!IsFeatureAvailable()) {
        ApplyState();
        return false;
    }
    return true;
}

LONG CSelectOptionBitmap_NoChange::GetBitmapID() {
    CDspInfo* info = GetDspInfo();
    if (info == nullptr) return CSelectOptionBitmap::GetBitmapID();
    const DWORD count = info->GetOptionCount();
    const DWORD selection = info->GetSelection();
    // The range test comes first, so a selection at or past the count is not used to look up a
    // keyword.
    if (selection >= count || info->GetOptionKeyword(selection) != kSPNoChangeOption)
        return CSelectOptionBitmap::GetBitmapID();
    for (DWORD i = 0; i < count; ++i) {
        const std::string& keyword = info->GetOptionKeyword(i);
        if (keyword == kSPNoChangeOption) continue;
        std::vector<std::string> values;
        // The loop ends at the first real option: for the list no-change, A, B only A is asked,
        // and the content of values is not used.
        return OptionValues(keyword, "*Bitmap:", values) ? kSPNoChangeBitmapId : 0;
    }
    return 0;
}

}  // namespace Zqpf
