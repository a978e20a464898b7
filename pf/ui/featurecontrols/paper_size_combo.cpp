#include "ui/featurecontrols/paper_size_combo.h"

#include <memory>

#include "ui/featurecontrols/paper_size_zoom_info.h"

namespace Zqpf {

CComboBox_PaperSize::~CComboBox_PaperSize() = default;

bool CComboBox_PaperSize::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // Bound to the layout's feature by the change check of the first
    // refresh, as every display information is.
    SetDspInfo(std::make_unique<CDspInfo_PaperSize>(m_data));
    SetToolTip(toolTip);
    if (!IsFeatureAvailable()) {
        ApplyState();
        return false;
    }
    return true;
}

}  // namespace Zqpf
