/*
 * Fills an edit box with a text summary of the finishing settings: stapling, punching, folding,
 * Z-folding and collation. Refresh calls one Build method per topic; each writes its line and
 * returns whether it belongs in the text, and Refresh joins the accepted lines. The builders get
 * values and names through Read, OptionName and FeatureName, which turn a missing data manager or
 * an std::invalid_argument into false or an empty name, so one unknown setting does not stop the
 * rest of the summary. For a fax job the box is emptied.
 */
#include "ui/featurecontrols/finishing_summary.h"

#include <stdexcept>
#include <utility>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

namespace {

// A Windows multi-line edit control breaks lines at a carriage return plus line feed; a line feed
// alone would not do.
constexpr char16_t kLineBreak[] = u"\r\n";

}  // namespace

// The option is cleared first and again after an exception, so callers that ignore the result do
// not see a value left from an earlier read. Exceptions other than std::invalid_argument pass
// through.
bool CEditBox_FinishingSummary::Read(const std::string& feature, std::string& option) {
    option.clear();
    if (m_data == nullptr) return false;
    try {
        return m_data->GetOptionString(feature, option) == S_OK;
    } catch (const std::invalid_argument&) {
        option.clear();
        return false;
    }
}

// Unlike FeatureName, this leaves access-key marks in the name; callers that need them gone remove
// them themselves.
std::u16string CEditBox_FinishingSummary::OptionName(const std::string& feature,
                                                     const std::string& option) {
    std::u16string name;
    if (m_data == nullptr) return name;
    try {
        if (!m_data->GetOptionDisplayNameStr(feature, option, name)) name.clear();
    } catch (const std::invalid_argument&) {
        name.clear();
    }
    return TranslateText(name);
}

std::u16string CEditBox_FinishingSummary::FeatureName(const std::string& feature) {
    std::u16string name;
    if (m_data == nullptr) return name;
    try {
        if (!m_data->GetFeatureDisplayNameStr(feature, name)) name.clear();
    } catch (const std::invalid_argument&) {
        name.clear();
    }
    return RemoveMnemonicMarks(TranslateText(name));
}

// Only a readable "False" counts. If the setting cannot be read the answer is false, and the lines
// then omit their position or orientation.
bool CEditBox_FinishingSummary::MixedSizesOff() {
    std::string value;
    return Read("EnableMixSizePrint", value) && value == "False";
}

// `none` is the option that means the feature is not used; it, like an unreadable feature, yields
// no line. Otherwise the option's name is the line, and while mixed sizes are off a colon, a line
// break and the position's name follow, so one entry can cover several lines of the box.
bool CEditBox_FinishingSummary::BuildPositionedLine(const std::string& feature,
                                                    const std::string& none,
                                                    const std::string& positionFeature,
                                                    std::u16string& line) {
    line.clear();
    std::string option;
    if (!Read(feature, option) || option == none) return false;
    line = OptionName(feature, option);
    if (MixedSizesOff()) {
        std::string position;
        // An unreadable position leaves the line without its position part.
        if (Read(positionFeature, position)) {
            const std::u16string name = InsertLineBreaks(OptionName(positionFeature, position));
            line += u":\r\n" + RemoveMnemonicMarks(name);
        }
    }
    return true;
}

bool CEditBox_FinishingSummary::BuildStapleLine(std::u16string& line) {
    std::string option;
    // "Staple1" takes its position from the feature "1Staple"; other options use "2Staple". A
    // failed read also picks "2Staple", but has no effect, because BuildPositionedLine reads
    // StapleInMenu again and decides whether there is a line.
    const std::string position = Read("StapleInMenu", option) && option == "Staple1"
                                     ? std::string("1Staple")
                                     : std::string("2Staple");
    return BuildPositionedLine("StapleInMenu", "Off", position, line);
}

bool CEditBox_FinishingSummary::BuildPunchLine(std::u16string& line) {
    // The punch position is read from "2Staple", the same feature that gives the position for
    // staple options other than "Staple1".
    return BuildPositionedLine("PunchHoleInMenu", "None", "2Staple", line);
}

bool CEditBox_FinishingSummary::BuildFoldingLine(std::u16string& line) {
    line.clear();
    std::string option;
    if (!Read("FoldingType", option) || option == "Off") return false;
    // Pairs a folding option with the feature whose display name heads the line. Inside and
    // outside variants share a title: "CTriFoldSingleInside" and "CTriFoldSingleOutside" both use
    // "CTriFoldSingleTitle".
    static const std::pair<const char*, const char*> kTitles[] = {
        {"BiFoldSingleInside", "BiFoldSingleTitle"},
        {"BiFoldSingleOutside", "BiFoldSingleTitle"},
        {"BiFoldMutiple", "BiFoldMultipleTitle"},
        {"BiFoldAndStapleMultiple", "BiFoldMultipleTitle"},
        {"CTriFoldSingleInside", "CTriFoldSingleTitle"},
        {"CTriFoldSingleOutside", "CTriFoldSingleTitle"},
        {"ZTriFoldSingleInside", "ZTriFoldSingleTitle"},
        {"ZTriFoldSingleOutside", "ZTriFoldSingleTitle"},
    };
    // An option that is not in the table serves as its own title feature.
    std::string title = option;
    for (const auto& [folding, entry] : kTitles)
        if (option == folding) title = entry;
    std::u16string titleName;
    if (m_data != nullptr) {
        try {
            if (!m_data->GetFeatureDisplayNameStr(title, titleName)) titleName.clear();
        } catch (const std::invalid_argument&) {
            titleName.clear();
        }
    }
    line =
        TranslateText(titleName) + u": " + RemoveMnemonicMarks(OptionName("FoldingType", option));
    return true;
}

bool CEditBox_FinishingSummary::BuildZFoldLine(std::u16string& line) {
    line.clear();
    std::string option;
    if (!Read("ZFoldHalfSheet", option) || option == "Off") return false;
    line = FeatureName("ZFoldHalfSheet");
    // The orientation is added only while mixed sizes are off; otherwise the line is just the
    // setting's name.
    if (MixedSizesOff()) {
        std::string orientation;
        Read("ZFoldHalfSheetOrientation", orientation);
        line += u": " + RemoveMnemonicMarks(OptionName("ZFoldHalfSheetOrientation", orientation));
    }
    return true;
}

bool CEditBox_FinishingSummary::BuildCollateLine(std::u16string& line) {
    std::string option;
    Read("Collate", option);
    // The option alone ("On") would not say what is on: the setting's name
    // comes first, as on the other lines.
    const std::u16string name = FeatureName("Collate");
    line = name.empty() ? OptionName("Collate", option)
                        : name + u": " + RemoveMnemonicMarks(OptionName("Collate", option));
    // Collation has no "off" case: the result is true whatever the option, so the summary of a job
    // other than a fax ends with this line.
    return true;
}

int CEditBox_FinishingSummary::Refresh(CMsgInfo&) {
    CEditBox::UpdateText(1, false);
    std::u16string text;
    std::string jobType;
    Read("JobType", jobType);
    if (jobType != "Fax") {
        std::u16string line;
        // The lambda shares `line` with the builders. A builder runs as the argument, before the
        // lambda's body, so `line` already holds its result here. The break goes in front of a
        // line only when text precedes it, which avoids one at the start or the end.
        const auto add = [&](bool made) {
            if (!made) return;
            if (!text.empty()) text += kLineBreak;
            text += line;
        };
        add(BuildStapleLine(line));
        add(BuildPunchLine(line));
        add(BuildFoldingLine(line));
        add(BuildZFoldLine(line));
        add(BuildCollateLine(line));
    }
    if (m_window != nullptr) SetWindowTextW(m_window, text.c_str());
    ApplyState();
    return 1;
}

std::string CEditBox_FinishingSummary::GetMenuName() {
    std::u16string library;
    UINT id = 0;
    // The menu is offered only while its button exists and is enabled; an empty name means no
    // menu. If the layout has no resource number for the button, the check is skipped and the name
    // is returned.
    if (GetLayoutResourceId(m_data, "BTN_T003_SelectFinishing", "Resource", library, id)) {
        HWND button = GetDlgItem(m_dialog, static_cast<int>(id));
        if (button == nullptr || !IsWindowEnabled(button)) return {};
    }
    return "MN_SelectFinishing";
}

}  // namespace Zqpf
