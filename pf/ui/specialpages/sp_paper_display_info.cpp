#include "ui/specialpages/sp_paper_display_info.h"

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/entry/text_placeholders.h"

namespace Zqpf {

namespace {

// Tenths of a millimetre as whole millimetres; a size that cannot be read
// counts 0.
std::u16string WholeMillimetres(IDataMgr* data, const char* feature) {
    LONG tenths = 0;
    if (data == nullptr || data->GetOptionInt(feature, &tenths) != S_OK) tenths = 0;
    return Utf8ToWide(std::to_string(tenths / 10));
}

}  // namespace

std::u16string SPPaperOptionText(IDataMgr* data, const std::string& keyword,
                                 const std::u16string& displayName) {
    if (keyword != "SpecifySize") return displayName;
    // The first paper's size serves every list, the second paper's included:
    // the second paper has no custom size of its own.
    return FillTextPlaceholders(
        displayName,
        std::vector<std::u16string>{WholeMillimetres(data, "SPCustomPageWidth"),
                                    WholeMillimetres(data, "SPCustomPageLength")},
        kSPCustomSizeTextCapacity);
}

// ---- CDspInfo_SPPaper --------------------------------------------------------------

CDspInfo_SPPaper::CDspInfo_SPPaper(IDataMgr* data, ICstHandler* handler)
    : CDspInfo_Select(data, handler) {}

CDspInfo_SPPaper::~CDspInfo_SPPaper() = default;

const std::u16string& CDspInfo_SPPaper::GetOptionDisplayName(DWORD index) {
    const std::u16string& name = CDspInfo_Select::GetOptionDisplayName(index);
    if (GetOptionKeyword(index) != "SpecifySize") return name;
    m_text = SPPaperOptionText(m_data, "SpecifySize", name);
    return m_text;
}

// ---- CDspInfo_NoChange -------------------------------------------------------------

CDspInfo_NoChange::CDspInfo_NoChange(IDataMgr* data, ICstHandler* handler)
    : CDspInfo_Select(data, handler) {}

CDspInfo_NoChange::~CDspInfo_NoChange() = default;

bool CDspInfo_NoChange::SetFeature(const std::string& feature) {
    const bool changed = CDspInfo_Select::SetFeature(feature);
    m_flagName = feature + "NoChange";
    // A feature whose options cannot be listed still offers the entry.
    if (GetOptionCount() == 0 || GetOptionKeyword(0) != kSPNoChangeOption) {
        std::u16string text;
        if (m_data == nullptr || !m_data->LoadDescriptionString(kSPNoChangeTextId, text))
            text.clear();
        InsertOptionFront(kSPNoChangeOption, text, kOptStateNormal);
        return true;
    }
    return changed;
}

bool CDspInfo_NoChange::LoadOptions(OptionList& options) {
    OptionList listed;
    if (!CDspInfo_Select::LoadOptions(listed)) return false;
    std::u16string text;
    if (m_data == nullptr || !m_data->LoadDescriptionString(kSPNoChangeTextId, text)) text.clear();
    options.push_back({kSPNoChangeOption, text, kOptStateNormal});
    options.insert(options.end(), listed.begin(), listed.end());
    return true;
}

bool CDspInfo_NoChange::IsFlagOn() const {
    std::string flag;
    return m_data != nullptr && m_data->GetOptionString(m_flagName, flag) == S_OK && flag == "On";
}

bool CDspInfo_NoChange::UpdateValue() {
    if (!IsFlagOn()) {
        const DWORD before = GetSelection();
        CDspInfo_Select::UpdateValue();
        // A current option that is not listed falls to the first real
        // option: the no-change entry stands only for the flag "On", and a
        // later commit of it would turn the flag on unasked.
        if (GetSelection() == 0 && GetOptionCount() > 1) SetSelection(1);
        return GetSelection() != before;
    }
    if (GetSelection() == 0) return false;
    SetSelection(0);
    return true;
}

bool CDspInfo_NoChange::CommitValue() {
    if (m_data == nullptr) return false;
    if (GetSelection() == 0) {
        if (IsFlagOn()) return false;
        m_data->SetOptionString(m_flagName, "On");
        return true;
    }
    // Leaving the no-change state is itself a change worth reporting.
    const bool wasOn = IsFlagOn();
    m_data->SetOptionString(m_flagName, "Off");
    const bool written = CDspInfo_Select::CommitValue();
    return written || wasOn;
}

bool CDspInfo_NoChange::OnUserSelect(CCstMessageCreator* creator, DWORD position) {
    const DWORD index = ShownToOptionIndex(position);
    if (index == GetSelection() || m_data == nullptr) return false;
    if (index == 0) {
        m_data->SetOptionString(m_flagName, "On");
        SetSelection(0);
        return true;
    }
    // Without an engine to judge the change nothing is changed, the flag
    // included.
    if (GetCstHandler() == nullptr) return false;
    m_data->SetOptionString(m_flagName, "Off");
    return CDspInfo_Select::OnUserSelect(creator, position);
}

const std::u16string& CDspInfo_NoChange::GetOptionDisplayName(DWORD index) {
    const std::u16string& name = CDspInfo_Select::GetOptionDisplayName(index);
    if (GetOptionKeyword(index) != "SpecifySize") return name;
    m_text = SPPaperOptionText(m_data, "SpecifySize", name);
    return m_text;
}

}  // namespace Zqpf
