/*
 * Lets the user pick a form file through a file dialog, and keeps typed form names and font sizes
 * within the limits that the feature descriptions give. Browse runs the dialog in a loop, strips
 * the extension, has CheckSelection judge the result and then writes the folder and name options.
 * The font-size functions are free functions over a FontSizeRules value, and
 * CEditComboBox_FontSize fills one from its separator, its display information and its range.
 * UpdateText loads that range and separator, so it has to run before Validate or OnKillFocus can
 * judge a size correctly. Refused sizes are replaced by the stored text around the range message.
 */
#include "ui/featurecontrols/form_browse.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/base/system/system_info.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/controls/file_dialogs.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// The first "*MaxLength:" value of a feature; false without one.
bool MaxLength(IDataMgr* data, const std::string& feature, size_t& length) {
    // The attribute comes back as a list of texts, of which the first counts. On any failure
    // length keeps its old value, so callers must test the result before using it.
    std::vector<std::string> values;
    if (data == nullptr || feature.empty() ||
        data->GetFeatureDDAttribute(feature, "*MaxLength:", values) != S_OK || values.empty())
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(values.front().c_str(), &end, 10);
    // strtoul leaves end at the start when it finds no number, which tells a text without digits
    // from a real 0.
    if (end == values.front().c_str()) return false;
    length = value;
    return true;
}

std::u16string FeatureName(IDataMgr* data, const std::string& feature) {
    std::u16string name;
    if (data == nullptr || !data->GetFeatureDisplayNameStr(feature, name)) name.clear();
    return name;
}

}  // namespace

std::u16string RemoveExtension(const std::u16string& name) {
    // The last dot decides: "a.b.frm" becomes "a.b", and a name that starts with its only dot
    // becomes empty.
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// ---- The browse button ----------------------------------------------------------------

std::string CButton_BrowseForm::GetNameFeature() const {
    if (m_name == "BTN_D047_Browse") return "FormName";
    if (m_name == "BTN_D053_Browse") return "FormOverlayName";
    return {};
}

const std::u16string& CButton_BrowseForm::GetTitleText() { return OpenerTitleText(); }

int CButton_BrowseForm::OnCommand(CMsgInfo& message) {
    // The focus returns to the button and a refresh is posted even after a cancelled dialog, since
    // Browse reports no outcome.
    Browse();
    if (m_window != nullptr) SetFocus(m_window);
    message.PostRefresh();
    return 1;
}

bool CButton_BrowseForm::CheckSelection(const std::u16string& folder, const std::u16string& name) {
    // An entirely empty selection passes, and Browse then leaves without writing it.
    if (folder.empty() && name.empty()) return true;
    size_t limit = 0;
    // A folder without a readable "*MaxLength:" has no limit. Lengths are counted in UTF-16 units,
    // and a text exactly at the limit passes.
    if (MaxLength(m_data, "FormFolder", limit) && folder.size() > limit) return false;
    const std::string feature = GetNameFeature();
    // A button that has no name feature can accept nothing but the empty selection, because there
    // are no rules to check a name against.
    if (m_data == nullptr || feature.empty()) return false;
    CCheckStringCode check(m_data->GetDeviceModelMgr(), feature);
    if (!check.CheckWideString(name, true)) return false;
    if (MaxLength(m_data, feature, limit) && name.size() > limit) return false;
    return true;
}

void CButton_BrowseForm::Browse() {
    if (m_data == nullptr) return;
    CCommOpenFileDlg dialog(GetWindow(), m_data);
    std::u16string filter;
    if (!m_data->LoadDescriptionString(20413, filter)) filter.clear();
    const std::u16string pattern = FeatureName(m_data, "FormBrowseFilter");
    // The filter text carries a "%s" that the pattern takes the place of: "Forms (%s)" with
    // "*.abc" becomes "Forms (*.abc)". The 2 is the length of "%s", and just the first one is
    // replaced.
    const size_t at = filter.find(u"%s");
    if (at != std::u16string::npos) filter.replace(at, 2, pattern);
    dialog.AddFilter(filter, pattern);
    std::u16string folder;
    if (m_data->GetOptionW("FormFolder", folder) != S_OK) folder.clear();
    dialog.SetInitialFolder(folder);
    dialog.SetTitle(FeatureName(m_data, "FormBrowseTitle"));
    // The first button may name a file that does not exist yet, as long as its folder does; any
    // other button needs an existing file.
    DWORD flags =
        m_name == "BTN_D047_Browse" ? OFN_PATHMUSTEXIST : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    if (!IsOSVersion6OrLater()) flags |= OFN_HIDEREADONLY;
    dialog.SetFlags(flags);
    std::u16string chosenFolder;
    std::u16string name;
    // Each refusal shows a message and opens the same dialog again, so the loop ends by an
    // accepted selection or by cancelling. Both texts are emptied at the start of a round so that
    // nothing from a refused choice carries over.
    for (;;) {
        chosenFolder.clear();
        name.clear();
        if (!dialog.Show(chosenFolder, name)) {
            // Cancelled: nothing is written.
            chosenFolder.clear();
            name.clear();
            break;
        }
        // The extension goes before the check, so the length and character rules apply to the bare
        // name that will be stored.
        name = RemoveExtension(name);
        if (CheckSelection(chosenFolder, name)) break;
        std::u16string context;
        m_data->GetLayoutText("String", context);
        CCstMessage_48 message(m_data, context, GetWindow());
        message.Show();
    }
    // Cancelling arrives here with both texts empty, which keeps the stored folder and name as
    // they were.
    if (chosenFolder.empty() && name.empty()) return;
    const std::string feature = GetNameFeature();
    m_data->SetOptionW("FormFolder", chosenFolder);
    if (!feature.empty()) m_data->SetOptionW(feature, name);
}

// ---- The name boxes -------------------------------------------------------------------

bool CEditBox_FormName::IsInRange(const std::u16string& text) {
    if (text.empty()) return true;
    return CEditBoxSBCS::IsInRange(text);
}

void CEditBox_FormName::ShowInputError() {
    CCstMessage_41 message(m_data, MessageContext(), m_dialog, GetFeatureName());
    message.Show();
}

int CEditBox_FormOverlayName::OnKillFocus(CMsgInfo& message) {
    if (m_dspInfo) {
        m_dspInfo->SetText(GetWindowText());
        // The text is handed over without a check, and a refresh is posted only when CommitValue
        // reports true.
        if (m_dspInfo->CommitValue()) message.PostRefresh();
    }
    return 1;
}

void CEditBox_FormOverlayName::ShowInputError() {
    CCstMessage_05 message(m_data, MessageContext(), m_dialog, GetFeatureName());
    message.ShowEx(RemoveMnemonicMarks(TranslateText(GetFeatureText())));
}

LRESULT CEditBox_FormOverlayName::HandleHotKey(CMsgInfo& message) {
    // No hot keys of its own: E_FAIL when the box is not subclassed.
    if (m_previous == nullptr) return static_cast<LRESULT>(static_cast<LONG>(0x80004005));
    // The message goes straight to the window procedure that was in place before subclassing.
    return CallWindowProcW(m_previous, m_window, message.GetMessage(), message.GetWParam(),
                           message.GetLParam());
}

// ---- Font sizes ---------------------------------------------------------------------------

bool IsValidFontSize(const std::u16string& text, const FontSizeRules& rules) {
    // Characters are tested one by one, so this alone would let "1..5" or an empty text through;
    // the parse further down has to settle the form.
    for (char16_t c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && rules.separator.find(c) == std::u16string::npos) return false;
    }
    if (text.size() < rules.minLength) return false;
    if (rules.maxLength != 0 && text.size() > rules.maxLength) return false;
    LONG value = 0;
    // The parsed value is in tenths of a point, so "10.5" gives 105.
    if (text.empty() || !ParseDecimalText(text, value, 10, 1, rules.separator, false)) return false;
    // The limits are whole points and both are included: with 8 to 72 the value must lie within 80
    // and 720, so "72" passes and "72.1" does not.
    return value >= rules.minimum * 10 && value <= rules.maximum * 10;
}

bool NormalizeFontSize(const std::u16string& text, const FontSizeRules& rules,
                       std::u16string& shown) {
    if (!IsValidFontSize(text, rules)) return false;
    LONG value = 0;
    // The result needs no test, because IsValidFontSize has just parsed the same text with the
    // same arguments.
    ParseDecimalText(text, value, 10, 1, rules.separator, false);
    const LONG tenth = value % 10;
    // Tenths of 0 and 5 stay as they are. 12.4 is 124 and loses 4 to give 120; 12.9 is 129 and
    // gains 5 - 9 = -4 to give 125. Rounding down cannot fall below the minimum, which is a whole
    // point.
    if (tenth >= 1 && tenth <= 4) value -= tenth;
    if (tenth >= 6 && tenth <= 9) value += 5 - tenth;
    shown = FormatDecimalValue(value, 10, 1, rules.separator, true);
    return true;
}

std::u16string TranslateFontSizeText(const std::u16string& text, const std::u16string& separator) {
    // An empty separator means that the point stays in use, so the text needs no change.
    if (separator.empty() || separator == u".") return text;
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'.') {
            out += separator;
        } else {
            out += c;
        }
    }
    return out;
}

// ---- CEditComboBox_FontSize ---------------------------------------------------------------

namespace {

// The first value of a numeric attribute as a decimal integer; false
// without one.
bool FirstInteger(IDataMgr* data, const std::string& feature, const char* keyword, LONG& value) {
    std::vector<std::string> values;
    if (data == nullptr || feature.empty() ||
        data->GetFeatureDDAttribute(feature, keyword, values) != S_OK || values.empty())
        return false;
    // Reading stops at the first character that is no digit, so "8.5" would give 8. Without any
    // number value is left alone, which lets UpdateText keep the limit it had.
    char* end = nullptr;
    const long parsed = std::strtol(values.front().c_str(), &end, 10);
    if (end == values.front().c_str()) return false;
    value = static_cast<LONG>(parsed);
    return true;
}

std::u16string DecimalText(LONG value) {
    // std::to_string yields plain ASCII, so widening it character by character is correct.
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

bool CEditComboBox_FontSize::Initialize(CToolTip* toolTip) {
    // Display information already in place marks a box that was set up before; it is not replaced.
    if (HasDspInfo()) return true;
    SetDspInfo(std::make_unique<CDspInfo_Text>(m_data));
    SetToolTip(toolTip);
    if (!IsFeatureAvailable()) {
        ShowState(kShowHidden, nullptr);
        return false;
    }
    return true;
}

void CEditComboBox_FontSize::ReadSeparator() {
    m_separator.clear();
    if (m_data != nullptr && m_data->GetOptionW("DecimalComma", m_separator) != S_OK)
        m_separator.clear();
}

void CEditComboBox_FontSize::UpdateText(BYTE, bool) {
    UpdateTitle();
    // The typing limit is the same maximum length that Rules hands to the validity check.
    if (m_dspInfo)
        SendDlgItemMessageW(m_dialog, m_controlId, CB_LIMITTEXT, m_dspInfo->GetMaxLength(), 0);
    const std::string feature = LayoutFeature();
    LONG value = 0;
    // A limit the feature does not give keeps its former value. Both start at 0, so before the
    // first update no size above 0 is within range.
    if (FirstInteger(m_data, feature, "*MinValue:", value)) m_minimum = value;
    if (FirstInteger(m_data, feature, "*MaxValue:", value)) m_maximum = value;
    ReadSeparator();
}

std::u16string CEditComboBox_FontSize::TranslateText(const std::u16string& text) {
    // The list texts can be asked for before UpdateText has read the separator, so it is fetched
    // here on demand.
    if (m_separator.empty()) ReadSeparator();
    return TranslateFontSizeText(text, m_separator);
}

FontSizeRules CEditComboBox_FontSize::Rules() {
    FontSizeRules rules;
    // Without a separator of its own the user writes the point.
    rules.separator = m_separator.empty() ? std::u16string(u".") : m_separator;
    if (m_dspInfo) {
        rules.minLength = m_dspInfo->GetMinLength();
        rules.maxLength = m_dspInfo->GetMaxLength();
    }
    rules.minimum = m_minimum;
    rules.maximum = m_maximum;
    return rules;
}

bool CEditComboBox_FontSize::IsValidFontSize(const std::u16string& text) {
    // The member hides the free function of the same name, hence the namespace in front.
    return Zqpf::IsValidFontSize(text, Rules());
}

void CEditComboBox_FontSize::ShowRangeMessage() {
    // The flag is raised before the message opens, because the message takes the focus from the
    // box, and lowered once it has closed.
    m_checkFlags |= kEditComboCheckOpen;
    std::u16string context;
    if (m_data != nullptr) m_data->GetLayoutText("String", context);
    CCstMessage_01 message(m_data, context, m_dialog);
    message.ShowEx(RemoveMnemonicMarks(TranslateText(GetFeatureText())), DecimalText(m_minimum),
                   DecimalText(m_maximum));
    m_checkFlags &= static_cast<BYTE>(~kEditComboCheckOpen);
}

bool CEditComboBox_FontSize::Validate() {
    // A box in any state but the normal one passes unchecked, so a wrong text the user cannot
    // correct does not hold up the dialog.
    if (m_dspInfo && m_dspInfo->GetState() != kShowNormal) return true;
    std::u16string text;
    GetEditText(text);
    if (IsValidFontSize(text)) return true;
    m_checkFlags |= kEditComboCheckOpen;
    // The stored text replaces the refused one before the message appears. A valid text is not
    // stored here; that happens in OnKillFocus.
    if (m_dspInfo) SetTextAndSelect(m_dspInfo->GetText());
    ShowRangeMessage();
    if (m_window != nullptr) SetFocus(m_window);
    m_checkFlags &= static_cast<BYTE>(~kEditComboCheckOpen);
    return false;
}

int CEditComboBox_FontSize::OnKillFocus(CMsgInfo& message) {
    std::u16string text;
    GetEditText(text);
    std::u16string shown;
    // A valid size is committed in its rounded form, so the box shows what is stored: "12.9" is
    // committed as 12.5.
    if (NormalizeFontSize(text, Rules(), shown)) {
        CommitShownText(shown, message);
        return 1;
    }
    // When no check is due, the invalid text stays in the box and is not committed.
    if (ShouldCheckOnKillFocus(&message)) {
        // The stored text goes back first: the message takes the focus, and
        // the box must not be checked again when the focus returns.
        if (m_dspInfo) SetTextAndSelect(m_dspInfo->GetText());
        ShowRangeMessage();
        if (m_dspInfo) SetTextAndSelect(m_dspInfo->GetText());
        if (m_window != nullptr) SetFocus(m_window);
    }
    return 1;
}

}  // namespace Zqpf
