/*
 * Holds what a control shows of one feature and carries the user's changes back to the data
 * manager. Create picks the kind from the description, SetFeature binds it and loads its options
 * or limits, UpdateState and UpdateOptionStates turn constraint actions into display states, and
 * UpdateValue copies the feature's value into the object. Changes go back by two routes:
 * OnUserSelect and OnUserValue pass the constraint handler along, while CommitValue writes the
 * held value directly. SetFeature has to come first, because the other steps work on the bound
 * feature and the loaded list.
 */
#include "ui/entry/dsp_info.h"

#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/value_limits.h"

namespace Zqpf {

namespace {

// The option accessors return references, so an index outside the list needs an object that
// outlives the call; a temporary string would leave the caller with a dangling reference.
const std::string kNoKeyword;
const std::u16string kNoText;

// Constraint actions of the engine, as far as a display cares.
constexpr LONG kActionNormal = 0;
constexpr LONG kActionSilentChange = 1;
constexpr LONG kActionChange = 2;
constexpr LONG kActionSelectionChange = 3;
constexpr LONG kActionSelection = 4;
constexpr LONG kActionNotAllow = 5;
constexpr LONG kActionShow = 6;
constexpr LONG kActionChecked = 7;
// Actions and option states are separate scales, and an action must pass through OptionStateOf:
// dim-out is 8 here but 6 as an option state, while 6 here means show. Storing an action directly
// as a state would disable a shown option.
constexpr LONG kActionDimOut = 8;
constexpr LONG kActionHide = 9;

// The option state an action gives; false when the option keeps its state.
bool OptionStateOf(LONG action, bool warnings, LONG* state) {
    // `state` is written only when the answer is true, so a caller can preset it with the present
    // state. With warnings off, both change actions give the silent state 1; with warnings on,
    // kActionChange gives 2 and kActionSelectionChange gives 3. kActionSelection gives 3 either
    // way.
    switch (action) {
        case kActionNormal:
        case kActionShow:
            *state = kOptStateNormal;
            return true;
        case kActionSilentChange:
            *state = kOptStateSilentChange;
            return true;
        case kActionChange:
            *state = warnings ? kOptStateWarning : kOptStateSilentChange;
            return true;
        case kActionSelectionChange:
            *state = warnings ? kOptStateMustChoose : kOptStateSilentChange;
            return true;
        case kActionSelection:
            *state = kOptStateMustChoose;
            return true;
        case kActionNotAllow:
            *state = kOptStateNotAllowed;
            return true;
        case kActionDimOut:
            *state = kOptStateDisabled;
            return true;
        case kActionHide:
            *state = kOptStateHidden;
            return true;
        default:
            return false;
    }
}

// The description's limits are read by the framework's one reader, which
// also serves the callers that refuse values outside them.
bool ReadFirstValue(IDataMgr* data, const std::string& feature, const char* name,
                    std::string* text) {
    return ReadFirstFeatureValue(data, feature, name, text);
}

LONG DecimalOf(const std::string& text) { return DescriptionDecimal(text); }

DWORD LengthLimit(IDataMgr* data, const std::string& feature, const char* name) {
    return ReadLengthLimit(data, feature, name);
}

}  // namespace

// ---- CDspInfo --------------------------------------------------------------------

CDspInfo::CDspInfo(IDataMgr* data, ICstHandler* handler) : m_data(data), m_handler(handler) {}

CDspInfo::~CDspInfo() = default;

std::unique_ptr<CDspInfo> CDspInfo::Create(IDataMgr* data, const std::string& feature,
                                           ICstHandler* handler) {
    if (data == nullptr) return std::make_unique<CDspInfo>(data, handler);
    std::string text;
    // Read before the options because the answer is needed twice: it separates the two list kinds,
    // and later free text from the plain base. "*MaxValue:" is tried in between, so a feature
    // without options that has both entries becomes a number.
    const bool hasMaxLength = ReadFirstValue(data, feature, "*MaxLength:", &text);
    std::vector<std::string> options;
    if (data->GetOptionNameList(feature, options, 0) == S_OK && !options.empty()) {
        if (hasMaxLength) return std::make_unique<CDspInfo_SelectText>(data, handler);
        return std::make_unique<CDspInfo_Select>(data, handler);
    }
    if (ReadFirstValue(data, feature, "*MaxValue:", &text))
        return std::make_unique<CDspInfo_Value>(data, handler);
    if (hasMaxLength) return std::make_unique<CDspInfo_Text>(data, handler);
    return std::make_unique<CDspInfo>(data, handler);
}

bool CDspInfo::SetFeature(const std::string& feature) {
    if (feature == m_feature) return false;
    m_feature = feature;
    m_displayName.clear();
    if (m_data == nullptr || !m_data->GetFeatureDisplayNameStr(feature, m_displayName))
        m_displayName.clear();
    // The old feature's state must not carry over, because UpdateState leaves m_state alone for
    // actions it does not map; without the reset, a feature bound after a hidden one could stay
    // hidden.
    m_state = kDspStateNormal;
    return true;
}

bool CDspInfo::UpdateState() {
    ICstHandler* handler = GetCstHandler();
    if (handler == nullptr) return false;
    const LONG before = m_state;
    switch (handler->GetFeatureState(m_feature)) {
        case kActionNormal:
        case kActionShow:
            m_state = kDspStateNormal;
            break;
        case kActionChecked:
            m_state = kDspStateChecked;
            break;
        case kActionDimOut:
            m_state = kDspStateDisabled;
            break;
        case kActionHide:
            m_state = kDspStateHidden;
            break;
        default:
            break;
    }
    return m_state != before;
}

bool CDspInfo::Update(const std::string& feature) {
    // The three results are stored before they are joined, because calls inside the || would stop
    // at the first true and leave the later states stale. The binding runs first: UpdateState asks
    // for m_feature, and a list lays its option states over the options that SetFeature loaded.
    const bool bound = SetFeature(feature);
    const bool state = UpdateState();
    const bool options = UpdateOptionStates();
    return bound || state || options;
}

bool CDspInfo::OnUserValue(CCstMessageCreator*, LONG) { return false; }

bool CDspInfo::OnUserSelect(CCstMessageCreator*, DWORD) { return false; }

const std::string& CDspInfo::GetOptionKeyword(DWORD) const { return m_valueKeyword; }

const std::u16string& CDspInfo::GetOptionDisplayName(DWORD) { return m_valueText; }

LONG CDspInfo::GetOptionState(DWORD) const { return kOptStateNormal; }

void CDspInfo::SetSelection(DWORD) {}

void CDspInfo::SetText(const std::u16string&) {}

void CDspInfo::SetValue(LONG) {}

DWORD CDspInfo::CountShownBefore(DWORD) const { return 0; }

DWORD CDspInfo::ShownToOptionIndex(DWORD) const { return 0; }

DWORD CDspInfo::FindOptionByDisplayName(const std::u16string&) const { return 0; }

ICstHandler* CDspInfo::GetCstHandler() const {
    if (m_handler != nullptr) return m_handler;
    return m_data == nullptr ? nullptr : m_data->GetCstHandler();
}

// ---- CDspInfo_Select -------------------------------------------------------------

CDspInfo_Select::CDspInfo_Select(IDataMgr* data, ICstHandler* handler) : CDspInfo(data, handler) {}

CDspInfo_Select::~CDspInfo_Select() = default;

bool CDspInfo_Select::SetFeature(const std::string& feature) {
    const bool bound = CDspInfo::SetFeature(feature);
    // Only a repeated call for the same feature can skip the reload; after a new binding the held
    // list belongs to the old feature. The skip needs a readable attribute whose first byte is 0,
    // so a missing, empty or non-zero one leads to a reload.
    if (!bound && m_data != nullptr) {
        DWORD type = 0, size = 0;
        const BYTE* value = nullptr;
        if (m_data->GetFeatureAttribute(m_feature.c_str(), "NeedOptionUpdate", &type, &value,
                                        &size) == S_OK &&
            value != nullptr && size >= 1 && value[0] == 0)
            return false;
    }
    const bool reloaded = ReloadOptions();
    return bound || reloaded;
}

bool CDspInfo_Select::UpdateOptionStates() {
    ICstHandler* handler = GetCstHandler();
    if (handler == nullptr) return false;
    CCstOptionsInfo constrained;
    if (!handler->CollectConstrainedOptions(nullptr, 0, m_feature, &constrained)) return false;
    IDeviceModelMgr* manager = m_data == nullptr ? nullptr : m_data->GetDeviceModelMgr();
    const bool warnings = IsWarningDisplayOn(manager);
    CCustomizeInfo customize(manager);
    bool changed = false;
    for (DspOption& option : m_options) {
        // An option the engine does not list counts as normal, which is how an earlier restriction
        // is lifted: an option held at state 7 and no longer listed gets action 0, so its state
        // returns to 0 and `changed` becomes true. When a keyword is listed twice, the first entry
        // decides.
        LONG action = kActionNormal;
        for (const COptionEntry& entry : constrained.GetList()) {
            if (entry.option == option.keyword) {
                action = entry.action;
                break;
            }
        }
        LONG state = option.state;
        if (!OptionStateOf(action, warnings, &state)) continue;
        // The option that customisation pins the feature to stays in view:
        // hiding it would leave the list without its only allowed entry.
        if (action == kActionHide && customize.IsFixedTo(m_feature, option.keyword)) continue;
        if (state != option.state) {
            option.state = state;
            changed = true;
        }
    }
    return changed;
}

bool CDspInfo_Select::UpdateValue() {
    if (m_data == nullptr) return false;
    std::string current;
    if (m_data->GetOptionString(m_feature, current) != S_OK) return false;
    DWORD index = 0;
    for (DWORD i = 0; i < m_options.size(); ++i) {
        if (m_options[i].keyword == current) {
            index = i;
            break;
        }
    }
    if (index == m_selection) return false;
    m_selection = index;
    return true;
}

bool CDspInfo_Select::CommitValue() {
    // The selection may equal the option count, meaning that nothing is selected; the range test
    // then ends the commit without a write and also guards the m_options access below.
    if (m_data == nullptr || m_selection >= m_options.size()) return false;
    std::string current;
    m_data->GetOptionString(m_feature, current);
    const std::string& selected = m_options[m_selection].keyword;
    if (selected == current) return false;
    return SUCCEEDED(m_data->SetOptionString(m_feature, selected));
}

bool CDspInfo_Select::OnUserSelect(CCstMessageCreator* creator, DWORD position) {
    // `position` counts shown entries only, while m_selection and m_options use the full list.
    // With option 1 hidden, position 1 is index 2.
    const DWORD index = ShownToOptionIndex(position);
    if (index == m_selection || index >= m_options.size()) return false;
    ICstHandler* handler = GetCstHandler();
    // The engine must judge every user change; without it nothing is changed.
    if (m_data == nullptr || handler == nullptr) return false;
    m_selection = index;
    return m_data->ChangeOption(m_feature, m_options[index].keyword, handler, creator);
}

const std::string& CDspInfo_Select::GetOptionKeyword(DWORD index) const {
    return index < m_options.size() ? m_options[index].keyword : kNoKeyword;
}

const std::u16string& CDspInfo_Select::GetOptionDisplayName(DWORD index) {
    return index < m_options.size() ? m_options[index].displayName : kNoText;
}

LONG CDspInfo_Select::GetOptionState(DWORD index) const {
    return index < m_options.size() ? m_options[index].state : kOptStateNormal;
}

// The inverse of ShownToOptionIndex for a shown option: it turns a list index into the position
// among the shown entries. With states 0, 7, 0, 0 a count of 2 gives 1, and ShownToOptionIndex(1)
// gives back 2.
DWORD CDspInfo_Select::CountShownBefore(DWORD count) const {
    DWORD shown = 0;
    for (DWORD i = 0; i < count && i < m_options.size(); ++i)
        if (m_options[i].state != kOptStateHidden) ++shown;
    return shown;
}

DWORD CDspInfo_Select::ShownToOptionIndex(DWORD position) const {
    DWORD shown = 0;
    for (DWORD i = 0; i < m_options.size(); ++i) {
        if (m_options[i].state == kOptStateHidden) continue;
        if (shown == position) return i;
        ++shown;
    }
    // A position past the last shown entry also answers 0, so 0 alone does not prove that an entry
    // was found.
    return 0;
}

DWORD CDspInfo_Select::FindOptionByDisplayName(const std::u16string& text) const {
    for (DWORD i = 0; i < m_options.size(); ++i)
        if (m_options[i].displayName == text) return i;
    // No match answers 0, just like a match on the first option; a caller that must tell them
    // apart has to compare the name of option 0. Of several equal names the first wins.
    return 0;
}

// Walks forward from the selection and wraps round at the end. With four options and selection 2
// it looks at 3, 0 and 1, then stops on coming back to 2. States 0 to 3 qualify, so options that
// are not allowed (4), disabled (6) or hidden (7) are passed over; if none qualifies, the
// selection itself is the answer.
DWORD CDspInfo_Select::NextSelectableOption() const {
    const DWORD count = static_cast<DWORD>(m_options.size());
    if (count == 0) return m_selection;
    for (DWORD step = 1; step <= count; ++step) {
        const DWORD i = (m_selection + step) % count;
        if (i == m_selection) break;
        if (m_options[i].state >= kOptStateNormal && m_options[i].state <= kOptStateMustChoose)
            return i;
    }
    return m_selection;
}

void CDspInfo_Select::AddOption(const std::string& keyword, const std::u16string& displayName,
                                LONG state) {
    m_options.push_back({keyword, displayName, state});
}

void CDspInfo_Select::InsertOptionFront(const std::string& keyword,
                                        const std::u16string& displayName, LONG state) {
    // The existing options move up by one index while m_selection stays, so a caller that wants
    // the same option selected has to move the selection too.
    m_options.insert(m_options.begin(), DspOption{keyword, displayName, state});
}

void CDspInfo_Select::ClearOptions() {
    if (m_options.empty()) return;
    m_options.clear();
    m_selection = 0;
}

bool CDspInfo_Select::ReloadOptions() {
    OptionList fresh;
    // The new list is built aside, so a failed load leaves the held options as they were.
    if (!LoadOptions(fresh)) return false;
    bool same = fresh.size() == m_options.size();
    for (size_t i = 0; same && i < fresh.size(); ++i)
        same = fresh[i].keyword == m_options[i].keyword &&
               fresh[i].displayName == m_options[i].displayName;
    if (same) return false;
    // The records from LoadOptions carry state 0, so the states set by constraints are lost here
    // and UpdateOptionStates has to run again, as it does in Update. The kept selection index may
    // name another option until UpdateValue runs.
    m_options = std::move(fresh);
    return true;
}

bool CDspInfo_Select::LoadOptions(OptionList& options) {
    if (m_data == nullptr) return false;
    std::vector<std::string> keywords;
    if (m_data->GetOptionNameList(m_feature, keywords, 0) != S_OK) return false;
    for (const std::string& keyword : keywords) {
        std::u16string name;
        // An option whose display name cannot be read stays in the list with an empty name;
        // dropping it would make its keyword impossible to pick and shift the indexes after it.
        if (!m_data->GetOptionDisplayNameStr(m_feature, keyword, name)) name.clear();
        options.push_back({keyword, name, kOptStateNormal});
    }
    return true;
}

// ---- CDspInfo_SelectText ---------------------------------------------------------

namespace {

// The feature's current text; false on a failed read.
bool ReadText(IDataMgr* data, const std::string& feature, std::u16string* text) {
    return data != nullptr && data->GetOptionW(feature, *text) == S_OK;
}

// Writes `held` when the feature's text differs; a failed read counts as a
// difference, so the held text still reaches the feature.
bool CommitText(IDataMgr* data, const std::string& feature, const std::u16string& held) {
    if (data == nullptr) return false;
    std::u16string current;
    if (data->GetOptionW(feature, current) == S_OK && current == held) return false;
    return SUCCEEDED(data->SetOptionW(feature, held));
}

}  // namespace

CDspInfo_SelectText::CDspInfo_SelectText(IDataMgr* data, ICstHandler* handler)
    : CDspInfo_Select(data, handler) {}

CDspInfo_SelectText::~CDspInfo_SelectText() = default;

bool CDspInfo_SelectText::SetFeature(const std::string& feature) {
    if (!CDspInfo_Select::SetFeature(feature)) return false;
    // With the held text emptied, a non-empty feature text counts as changed in the next
    // UpdateValue, which then matches it against the new options.
    m_text.clear();
    m_maxLength = LengthLimit(m_data, m_feature, "*MaxLength:");
    m_minLength = LengthLimit(m_data, m_feature, "*MinLength:");
    return true;
}

bool CDspInfo_SelectText::UpdateValue() {
    std::u16string text;
    if (!ReadText(m_data, m_feature, &text)) return false;
    const DWORD count = GetOptionCount();
    SetSelection(count);
    if (text == m_text) return false;
    m_text = std::move(text);
    for (DWORD i = 0; i < count; ++i) {
        // The qualified call bypasses overrides, so the text is compared with the names stored in
        // the list even if a derived kind displays something else.
        if (CDspInfo_Select::GetOptionDisplayName(i) == m_text) {
            SetSelection(i);
            break;
        }
    }
    return true;
}

// Replaces the list's commit: the text is written, not an option keyword, so typed text that
// matches no option still reaches the feature.
bool CDspInfo_SelectText::CommitValue() { return CommitText(m_data, m_feature, m_text); }

// ---- CDspInfo_Text ---------------------------------------------------------------

CDspInfo_Text::CDspInfo_Text(IDataMgr* data, ICstHandler* handler) : CDspInfo(data, handler) {}

CDspInfo_Text::~CDspInfo_Text() = default;

bool CDspInfo_Text::SetFeature(const std::string& feature) {
    if (!CDspInfo::SetFeature(feature)) return false;
    m_text.clear();
    m_maxLength = LengthLimit(m_data, m_feature, "*MaxLength:");
    m_minLength = LengthLimit(m_data, m_feature, "*MinLength:");
    return true;
}

bool CDspInfo_Text::UpdateValue() {
    std::u16string text;
    if (!ReadText(m_data, m_feature, &text) || text == m_text) return false;
    m_text = std::move(text);
    return true;
}

bool CDspInfo_Text::CommitValue() { return CommitText(m_data, m_feature, m_text); }

// ---- CDspInfo_Value --------------------------------------------------------------

CDspInfo_Value::CDspInfo_Value(IDataMgr* data, ICstHandler* handler) : CDspInfo(data, handler) {}

CDspInfo_Value::~CDspInfo_Value() = default;

bool CDspInfo_Value::SetFeature(const std::string& feature) {
    if (!CDspInfo::SetFeature(feature)) return false;
    // Reset before reading, because the new feature may lack either limit and must not inherit the
    // old range. m_value is not touched here; UpdateValue fetches it.
    m_maxValue = m_minValue = 0;
    m_maxWidth = m_minWidth = 1;
    std::string maxText;
    if (ReadFirstValue(m_data, m_feature, "*MaxValue:", &maxText)) {
        m_maxValue = DecimalOf(maxText);
        m_maxWidth = static_cast<DWORD>(maxText.size());
    }
    std::string minText;
    if (ReadFirstValue(m_data, m_feature, "*MinValue:", &minText)) {
        m_minValue = DecimalOf(minText);
        // The entry must hold the longer of the two range texts.
        if (minText.size() > maxText.size()) m_maxWidth = static_cast<DWORD>(minText.size());
    }
    return true;
}

bool CDspInfo_Value::UpdateValue() {
    if (m_data == nullptr) return false;
    LONG value = 0;
    if (m_data->GetOptionInt(m_feature, &value) != S_OK || value == m_value) return false;
    m_value = value;
    return true;
}

bool CDspInfo_Value::CommitValue() {
    if (m_data == nullptr) return false;
    LONG current = 0;
    // A failed read falls through to the write, so the held value still reaches the feature.
    // Neither the range nor the constraints are consulted on this route.
    if (m_data->GetOptionInt(m_feature, &current) == S_OK && current == m_value) return false;
    return SUCCEEDED(m_data->SetOptionInt(m_feature, m_value));
}

bool CDspInfo_Value::OnUserValue(CCstMessageCreator* creator, LONG value) {
    if (value == m_value) return false;
    m_value = value;
    if (m_data == nullptr) return false;
    return m_data->ChangeOptionInt(m_feature, value, GetCstHandler(), creator);
}

}  // namespace Zqpf
