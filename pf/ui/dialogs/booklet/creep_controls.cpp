#include "ui/dialogs/booklet/creep_controls.h"

#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

constexpr LONG kActionDimOut = 8;

}  // namespace

LONG CCstHandler_CreepSettingUnits::GetFeatureState(const std::string& feature) {
    if (Is("Creep", "Off")) return kActionDimOut;
    return CCstHandler_Override::GetFeatureState(feature);
}

bool CComboBox_CreepPaperType::Initialize(CToolTip* toolTip) {
    m_normalRead =
        m_data != nullptr && m_data->GetOptionInt("NormalPaperCreepSize", &m_normal) == S_OK;
    m_thickRead =
        m_data != nullptr && m_data->GetOptionInt("ThickPaperCreepSize", &m_thick) == S_OK;
    return CComboBox::Initialize(toolTip);
}

void CComboBox_CreepPaperType::ApplyCreepSize() {
    if (m_data == nullptr) return;
    const std::string feature = GetFeatureName();
    std::string type;
    if (feature.empty() || m_data->GetOptionString(feature, type) != S_OK) return;
    if (type == "Normal" && m_normalRead) m_data->SetOptionInt("CreepSize", m_normal);
    if (type == "Thick" && m_thickRead) m_data->SetOptionInt("CreepSize", m_thick);
}

void CComboBox_CreepPaperType::ApplyState() {
    ApplyCreepSize();
    CComboBox::ApplyState();
}

int CComboBox_CreepPaperType::OnSelEndOk(CMsgInfo& message) {
    const int result = CComboBox::OnSelEndOk(message);
    ApplyCreepSize();
    return result;
}

LONG RoundLimitOutward(LONG limit, LONG scale, int places) {
    int digits = 0;
    for (LONG rest = scale; rest >= 10; rest /= 10) ++digits;
    if (places >= digits || limit == 0) return limit;
    LONG step = 1;
    for (int i = 0; i < digits - places - 1; ++i) step *= 10;
    if (limit >= 1) return limit + 5 * step;
    if (limit < 0) return limit - 5 * step;
    return limit;
}

void CSpinEditBox_CreepMarginSize::GetRange(LONG& maximum, LONG& minimum) {
    CSpinEditBox_Decimal::GetRange(maximum, minimum);
    maximum = RoundLimitOutward(maximum, GetDivisor(), GetDecimalDigits());
    minimum = RoundLimitOutward(minimum, GetDivisor(), GetDecimalDigits());
}

}  // namespace Zqpf
