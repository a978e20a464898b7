/*
 * Lets the user type separator pages as a comma-separated list and keeps them in numbered
 * settings, one page each, with 0 for an unused one. ParseSeparatorLocations checks and splits the
 * text, and FormatSeparatorLocations builds it back from the settings. The edit box checks its
 * text on validation and on losing focus; a good list is committed through its display object,
 * whose CommitText sorts and stores it, while a bad one is replaced by the stored list and
 * reported.
 */
#include "ui/featurecontrols/separator_locations.h"

#include <algorithm>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/window.h"
#include "ui/controls/tool_tip.h"

namespace Zqpf {

namespace {

// Page 1 is refused, so the stored 0 can never be mistaken for a typed page.
constexpr LONG kFirstPage = 2;
constexpr LONG kLastPage = 9999;

}  // namespace

const std::vector<std::string>& SeparatorLocationFeatures() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (size_t i = 1; i <= kSeparatorLocationCount; ++i) {
            std::string name = "SeparatorLocation";
            // Pads to two digits, giving SeparatorLocation01 and so on up to the count.
            if (i < 10) name += '0';
            name += std::to_string(i);
            list.push_back(name);
        }
        return list;
    }();
    return names;
}

// Empty text is a valid, empty list. Use the numbers only on kSeparatorListOk: after an
// out-of-range entry the vector still holds those before it. Duplicates are kept and counted.
int ParseSeparatorLocations(const std::u16string& text, std::vector<LONG>* numbers) {
    if (numbers != nullptr) numbers->clear();
    if (text.empty()) return kSeparatorListOk;
    for (char16_t c : text) {
        if (c != u',' && (c < u'0' || c > u'9')) return kSeparatorListBadCharacter;
    }
    if (text.find_first_not_of(u',') == std::u16string::npos) return kSeparatorListOnlyCommas;
    size_t count = 0;
    // Runs of commas are skipped, so ",3,,5," gives 3 and 5.
    size_t at = text.find_first_not_of(u", ");
    while (at != std::u16string::npos) {
        const size_t end = std::min(text.find(u',', at), text.size());
        // Digits only (checked above); saturated so that a long run of
        // digits is out of range, not an overflow.
        long long number = 0;
        for (size_t i = at; i < end; ++i) {
            // Stops growing once past 9999: 123456 stays at 12345, which the range check refuses.
            // Leading zeros do no harm, 0002 being 2.
            if (number <= kLastPage) number = number * 10 + (text[i] - u'0');
        }
        if (number < kFirstPage || number > kLastPage) return kSeparatorListOutOfRange;
        ++count;
        if (numbers != nullptr) numbers->push_back(static_cast<LONG>(number));
        if (end >= text.size()) break;
        at = text.find_first_not_of(u", ", end + 1);
    }
    // Checked after the loop, so an out-of-range number anywhere is reported ahead of a list that
    // is too long.
    if (count > kSeparatorLocationCount) {
        if (numbers != nullptr) numbers->clear();
        return kSeparatorListTooMany;
    }
    return kSeparatorListOk;
}

std::u16string FormatSeparatorLocations(const std::vector<std::string>& features, IDataMgr* data) {
    std::u16string text;
    if (data == nullptr) return text;
    for (const std::string& feature : features) {
        LONG value = 0;
        // Unreadable and unused settings leave no empty place between commas.
        if (data->GetOptionInt(feature, &value) != S_OK || value == 0) continue;
        if (!text.empty()) text += u',';
        for (char c : std::to_string(value)) text += static_cast<char16_t>(c);
    }
    return text;
}

void ShowSeparatorLocationsError(int code, IDataMgr* data, HWND owner) {
    if (code == kSeparatorListOk) return;
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    if (code == kSeparatorListTooMany) {
        CCstMessage_70 message(data, context, owner);
        message.Show();
        return;
    }
    // Bad characters, commas alone and out-of-range numbers share this message.
    CCstMessage_68 message(data, context, owner);
    message.Show();
}

// ---- CDspInfo_SeparatorLocations ----------------------------------------------------------

bool CDspInfo_SeparatorLocations::CommitText() {
    std::vector<LONG> numbers;
    // Both checks come before the first write, so a refused list leaves the settings as they were.
    if (ParseSeparatorLocations(GetText(), &numbers) != kSeparatorListOk) return false;
    if (m_data == nullptr) return false;
    std::sort(numbers.begin(), numbers.end());
    const std::vector<std::string>& features = SeparatorLocationFeatures();
    // Writes every setting, with zeros after the last page, so a shorter list leaves no old pages
    // behind. "9,3" stores 3, 9 and then zeros; empty text clears them all.
    for (size_t i = 0; i < features.size(); ++i)
        m_data->SetOptionInt(features[i], i < numbers.size() ? numbers[i] : 0);
    // The box's own feature keeps the list as it now stands, so that what
    // the settings show under it is what the pages are.
    if (!GetFeatureName().empty()) {
        std::string list;
        for (char16_t c : FormatSeparatorLocations(features, m_data)) list += static_cast<char>(c);
        m_data->SetOptionString(GetFeatureName(), list);
    }
    return true;
}

// Text already in the box wins while any page is stored; it is dropped only when the settings hold
// none. True means the text was set from the settings.
bool CDspInfo_SeparatorLocations::ReloadText() {
    const std::u16string stored = FormatSeparatorLocations(SeparatorLocationFeatures(), m_data);
    if (stored.empty()) SetText(u"");
    if (!GetText().empty()) return false;
    SetText(stored);
    return true;
}

// ---- CEditBox_SeparatorLocations -------------------------------------------------------

bool CEditBox_SeparatorLocations::Initialize(CToolTip* toolTip) {
    // A repeated call keeps the existing display object and does not add the tooltip again.
    if (HasDspInfo()) return true;
    SetDspInfo(std::make_unique<CDspInfo_SeparatorLocations>(m_data));
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

void CEditBox_SeparatorLocations::Refuse(int code) {
    // The stored list goes back first, so it already stands in the box when the message appears;
    // the focus returns after that.
    SetWindowTextW(m_window, FormatSeparatorLocations(SeparatorLocationFeatures(), m_data).c_str());
    ShowSeparatorLocationsError(code, m_data, m_dialog);
    SetFocus(m_window);
}

bool CEditBox_SeparatorLocations::Validate() {
    // A box in any state but normal never blocks the dialog, and its text is not stored.
    if (m_dspInfo && m_dspInfo->GetState() != kDspStateNormal) return true;
    const int code = ParseSeparatorLocations(GetWindowText(), nullptr);
    if (code == kSeparatorListOk) {
        if (m_dspInfo) {
            // CommitText parses the display object's text, not the window's, so the window's text
            // must be copied in first.
            m_dspInfo->SetText(GetWindowText());
            m_dspInfo->CommitValue();
        }
        return true;
    }
    Refuse(code);
    return false;
}

int CEditBox_SeparatorLocations::OnKillFocus(CMsgInfo&) {
    if (!m_dspInfo || m_dspInfo->GetState() != kDspStateNormal) return 1;
    // Checks the display object's text here, where Validate reads the window.
    const int code = ParseSeparatorLocations(m_dspInfo->GetText(), nullptr);
    if (code == kSeparatorListOk) {
        m_dspInfo->CommitValue();
    } else {
        Refuse(code);
    }
    return 1;
}

}  // namespace Zqpf
