/*
 * Brings the watermark settings into line before CDspTab::OnSetActive runs; without m_data the tab
 * goes straight to the base class.
 */
#include "ui/watermark/watermark_tab.h"

#include "ui/watermark/watermark_list.h"
#include "ui/watermark/watermark_selection.h"

namespace Zqpf {

INT_PTR CTabLayoutWatermark::OnSetActive(CMsgInfo& message) {
    if (m_data != nullptr) {
        ReconcileCurrentWatermark(m_data, GetWindow());
        InitWatermarkPreviewSettings(m_data);
    }
    return CDspTab::OnSetActive(message);
}

}  // namespace Zqpf
