/*
 * Keeps "CreepSize" and the size stored for the chosen paper type in step. The paper type combo
 * copies its type's size into "CreepSize" on refresh and on choice; the size box copies
 * "CreepSize" back after an edit or a step, so the next refresh restores the user's number. Both
 * directions share one lookup from type to feature, and where input arrives the base handler runs
 * before the copy.
 */
#include "ui/dialogs/booklet/creep_controls.h"

#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

constexpr LONG kActionDimOut = 8;

// The creep size feature of a paper type; none for another type.
const char* PaperTypeCreepSize(const std::string& type) {
    if (type == "Normal") return "NormalPaperCreepSize";
    if (type == "Thick") return "ThickPaperCreepSize";
    return nullptr;
}

}  // namespace

LONG CCstHandler_CreepSettingUnits::GetFeatureState(const std::string& feature) {
    if (Is("Creep", "Off")) return kActionDimOut;
    return CCstHandler_Override::GetFeatureState(feature);
}

void CComboBox_CreepPaperType::ApplyCreepSize() {
    if (m_data == nullptr) return;
    const std::string feature = GetFeatureName();
    std::string type;
    if (feature.empty() || m_data->GetOptionString(feature, type) != S_OK) return;
    LONG size = 0;
    // A type other than Normal or Thick has no size of its own, so "CreepSize" keeps its value; a
    // failed read leaves it alone too.
    if (const char* source = PaperTypeCreepSize(type);
        source != nullptr && m_data->GetOptionInt(source, &size) == S_OK)
        m_data->SetOptionInt("CreepSize", size);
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

void CSpinEditBox_CreepSize::KeepForPaperType() {
    if (m_data == nullptr) return;
    std::string type;
    LONG size = 0;
    LONG kept = 0;
    if (m_data->GetOptionString("CreepPaperType", type) != S_OK ||
        m_data->GetOptionInt("CreepSize", &size) != S_OK)
        return;
    const char* target = PaperTypeCreepSize(type);
    // No write is made here when the stored size already matches.
    if (target != nullptr && m_data->GetOptionInt(target, &kept) == S_OK && kept != size)
        m_data->SetOptionInt(target, size);
}

int CSpinEditBox_CreepSize::OnKillFocus(CMsgInfo& message) {
    const int result = CSpinEditBox_Decimal::OnKillFocus(message);
    KeepForPaperType();
    return result;
}

bool CSpinEditBox_CreepSize::Validate() {
    if (!CSpinEditBox_Decimal::Validate()) return false;
    KeepForPaperType();
    return true;
}

int CSpinEditBox_CreepSize::OnDeltaPos(CMsgInfo& message) {
    const int result = CSpinEditBox_Decimal::OnDeltaPos(message);
    KeepForPaperType();
    return result;
}

LONG RoundLimitOutward(LONG limit, LONG scale, int places) {
    int digits = 0;
    for (LONG rest = scale; rest >= 10; rest /= 10) ++digits;
    if (places >= digits || limit == 0) return limit;
    // 5 * step is half of the last shown place. Scale 100 with no decimals gives step 10, so a
    // limit moves by 50; scale 10 gives step 1, so 37 becomes 42 and -37 becomes -42.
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
