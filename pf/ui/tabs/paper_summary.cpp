/*
 * Composes the multi-line text of the paper summary box from the current options. Refresh drives
 * it: it first collects the size names that several trays share, then asks one builder per line
 * and joins the lines that were made. The tray builders turn an input bin into a tray number and
 * read the size, colour and type features carrying that number. The free functions give the
 * display text of a single feature and can be used without the box. A lookup that fails or throws
 * std::invalid_argument in the local helpers becomes an empty text or a missing line.
 */
#include "ui/tabs/paper_summary.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/window.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr UINT kMixedSizeLabel = 3038;
constexpr UINT kTrayLabel = 3039;
constexpr UINT kFrontCoverLabel = 3040;
constexpr UINT kBackCoverLabel = 3041;
constexpr UINT kSeparatorLabel = 3042;
constexpr UINT kTransparencyLabel = 3043;
constexpr UINT kTransparencyAuto = 3044;
constexpr UINT kFeedDirectionFirst = 35089;
constexpr UINT kFeedDirectionSecond = 35090;
// The description strings under these two ids hold the bracket pair itself: RemoveBracketedText
// takes the first character as the opening mark and the second as the closing one.
constexpr UINT kSizeBrackets = 35091;
constexpr UINT kTypeBrackets = 35092;
const char16_t kLineBreak[] = u"\r\n";

// Presence is judged by whether the current option can be read; its value does not matter. A
// thrown std::invalid_argument counts as absent, like a failing result.
bool HasFeature(IDataMgr* data, const std::string& feature) {
    std::string option;
    try {
        return data != nullptr && data->GetOptionString(feature, option) == S_OK;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// Gives an empty name on any failure, but passes the literal name "unknown" through; callers that
// must not show it test for it themselves.
std::u16string DisplayName(IDataMgr* data, const std::string& feature, const std::string& option) {
    std::u16string name;
    if (data == nullptr || option.empty()) return name;
    try {
        if (!data->GetOptionDisplayNameStr(feature, option, name)) name.clear();
    } catch (const std::invalid_argument&) {
        name.clear();
    }
    return name;
}

// Besides labels this also supplies the bracket characters, which are the display names of
// "Parentheses_Left" and "Parentheses_Right".
std::u16string FeatureName(IDataMgr* data, const std::string& feature) {
    std::u16string name;
    if (data == nullptr) return name;
    try {
        if (!data->GetFeatureDisplayNameStr(feature, name)) name.clear();
    } catch (const std::invalid_argument&) {
        name.clear();
    }
    return name;
}

// Copied from the list into a vector because callers need positions: the index of an input bin is
// also the index passed to GetOptionState.
std::vector<std::string> Options(IDataMgr* data, const std::string& feature) {
    std::list<std::string> names;
    if (data == nullptr) return {};
    try {
        if (data->GetOptionNameVector(feature, names, 0) != S_OK) names.clear();
    } catch (const std::invalid_argument&) {
        names.clear();
    }
    return {names.begin(), names.end()};
}

std::u16string Ascii(const std::string& text) { return Utf8ToWide(text); }

// Talking to the device is allowed (not a protected process) and switched on.
bool IsBidiAllowedAndOn(IDataMgr* data) {
    if (CurrentOptionOrEmpty(data, "IsIEProtectedProcess") == "True") return false;
    std::string feature;
    if (data == nullptr || GetBidiCommFeatureName(data, feature) != S_OK || feature.empty())
        return false;
    return CurrentOptionOrEmpty(data, feature) == "On";
}

}  // namespace

// Tries the GPD attribute and then the PPD one; an exception for the first only moves on to the
// second. Just the first entry of the map is compared, so "MediaType" further back does not count.
bool MapsOntoCoreMediaType(IDataMgr* data, const std::string& feature) {
    if (data == nullptr) return false;
    for (const char* keyword : {"*GPDKeywordMap:", "*PPDKeywordMap:"}) {
        std::vector<std::string> map;
        try {
            if (data->GetFeatureDDAttribute(feature, keyword, map) == S_OK && !map.empty() &&
                map.front() == "MediaType")
                return true;
        } catch (const std::invalid_argument&) {
        }
    }
    return false;
}

// The paper type the job is printed on is the one the core driver gets:
// where the model's own "PaperType" is not the feature mapped onto the
// core's "MediaType" but another feature is, the summary shows that one, so
// that it reads what the paper tab's combo and the job hold.
std::string SummaryPaperTypeFeature(IDataMgr* data) {
    if (!MapsOntoCoreMediaType(data, "PaperType") && HasFeature(data, "MediaType") &&
        MapsOntoCoreMediaType(data, "MediaType"))
        return "MediaType";
    // Also the answer when neither feature is mapped, or when the model has no "MediaType".
    return "PaperType";
}

// Each pair stands in the table in both directions, so searching the left column is enough: "A3"
// gives "A4" and "A4" gives "A3". A size outside the table clears partner and returns false.
bool GetMixSizePartnerPaper(const std::string& paper, std::string& partner) {
    static const std::pair<const char*, const char*> kPartners[] = {{"A3", "A4"},
                                                                    {"A4", "A3"},
                                                                    {"B4", "B5"},
                                                                    {"B5", "B4"},
                                                                    {"Tabloid", "Letter"},
                                                                    {"Letter", "Tabloid"},
                                                                    {"8KAI", "16KAI"},
                                                                    {"16KAI", "8KAI"},
                                                                    {"8KAI_GCO", "16KAI_GCO"},
                                                                    {"16KAI_GCO", "8KAI_GCO"}};
    for (const auto& [left, right] : kPartners) {
        if (paper == left) {
            partner = right;
            return true;
        }
    }
    partner.clear();
    return false;
}

void RemoveBracketedText(std::u16string& text, UINT id, IDataMgr* data) {
    std::u16string marks;
    if (data == nullptr || !data->LoadDescriptionString(id, marks) || marks.size() < 2) return;
    // Both searches run from the end, so only the last bracketed part goes. With the marks "()",
    // "A4 (210x297mm)" becomes "A4" and "Plain (A) (B)" becomes "Plain (A)". If a mark is absent,
    // or the last closing one stands before the last opening one, the text stays as it is.
    const size_t open = text.rfind(marks[0]);
    const size_t close = text.rfind(marks[1]);
    if (open == std::u16string::npos || close == std::u16string::npos || open >= close) return;
    std::u16string before = text.substr(0, open);
    // One blank before the bracket goes with it, so that the shortened name has no trailing space
    // and can be compared exactly.
    if (!before.empty() && before.back() == u' ') before.pop_back();
    text = before + text.substr(close + 1);
}

// Handles two kinds of option. A custom size carries its measures in the option itself, as
// "*Size:width,length", and is formatted from them; any other option is looked up by name and
// shortened unless the short name is in ambiguousNames. On false the text is empty.
bool GetPaperSizeDisplayText(const std::string& feature, std::u16string& text, IDataMgr* data,
                             const std::u16string& ambiguousNames) {
    text.clear();
    const std::string option = CurrentOptionOrEmpty(data, feature);
    if (option.empty()) return false;
    const std::string kCustom = "*Size:";
    if (option.compare(0, kCustom.size(), kCustom) == 0) {
        const size_t colon = option.find(':');
        const size_t comma = option.find(',');
        if (colon == std::string::npos || comma == std::string::npos || comma < colon) return false;
        LONG width = 0;
        LONG length = 0;
        if (!ParseDecimalDigits(option.substr(colon + 1, comma - colon - 1), width) ||
            !ParseDecimalDigits(option.substr(comma + 1), length))
            return false;
        std::vector<std::string> units;
        // The unit comes from the default option of "Units", not its current one. A failed read
        // ends without text; any value but "Inches", or an empty list, gives millimetres.
        if (data->GetFeatureDDAttribute("Units", "DefaultOption", units) != S_OK) return false;
        char buffer[64];
        if (!units.empty() && units.front() == "Inches") {
            // Measures are in micrometres, 25400 to the inch. For 215900, whole is 2159000 /
            // 254000 = 8 and digit is (8500 - 8000) / 100 = 5, giving 8.5. Further digits are cut,
            // not rounded: 210000 gives 8.2.
            const auto inch = [](long value, long& whole, long& digit) {
                whole = value * 10 / 254000;
                digit = (value * 10 / 254 - whole * 1000) / 100;
            };
            long w = 0, wd = 0, l = 0, ld = 0;
            inch(width, w, wd);
            inch(length, l, ld);
            std::snprintf(buffer, sizeof(buffer), "%ld.%ldx%ld.%ld\"", w, wd, l, ld);
        } else {
            // Whole millimetres, with the remainder cut: "*Size:210000,297000" becomes
            // "210x297mm".
            std::snprintf(buffer, sizeof(buffer), "%dx%dmm", width / 1000, length / 1000);
        }
        text = Ascii(buffer);
        return true;
    }
    std::vector<std::string> base;
    // The name is looked up under "PaperSize" whatever feature was passed in, because a tray's
    // size feature holds an option of "PaperSize".
    if (data->GetOptionDDAttribute("PaperSize", option, "DisplayNameBase", base) != S_OK ||
        base.empty() || base.front() == "unknown")
        return false;
    const std::u16string full = Utf8ToWide(base.front());
    std::u16string shortName = full;
    RemoveBracketedText(shortName, kSizeBrackets, data);
    // The bars on both sides make this a whole-name match: "|A4|" is not found in "|A4 Extra|". A
    // short name shared by several trays would not tell them apart, so the full one is kept.
    text = ambiguousNames.find(u"|" + shortName + u"|") != std::u16string::npos ? full : shortName;
    return true;
}

bool GetFeedDirectionText(const std::string& feature, std::u16string& text, IDataMgr* data) {
    text.clear();
    const std::string direction = CurrentOptionOrEmpty(data, "pfsst_FeedDirection");
    const std::string option = CurrentOptionOrEmpty(data, feature);
    if (option != "LEF" && option != "SEF") return false;
    const bool fb = direction == "FB";
    // The second text belongs to LEF with "FB" and to SEF with any other direction; the two
    // remaining combinations take the first. An unreadable direction counts as not "FB".
    const UINT id = (option == "LEF") == fb ? kFeedDirectionSecond : kFeedDirectionFirst;
    return data->LoadDescriptionString(id, text);
}

namespace {

// The option is read from feature, often one tray's, while its display name is looked up under
// base, which owns the names.
bool TypeOrColourText(const std::string& feature, const std::string& base, std::u16string& text,
                      IDataMgr* data, bool brackets) {
    text.clear();
    const std::string option = CurrentOptionOrEmpty(data, feature);
    if (option.empty()) return false;
    // Custom names are tried first; if none is found, the option goes on to the ordinary display
    // name below.
    if (option.compare(0, 6, "Custom") == 0 && GetCustomOptionName(data, option, text)) return true;
    text = DisplayName(data, base, option);
    if (text.empty() || text == u"unknown") {
        text.clear();
        return false;
    }
    if (brackets) RemoveBracketedText(text, kTypeBrackets, data);
    return true;
}

}  // namespace

bool GetPaperTypeDisplayText(const std::string& feature, std::u16string& text, IDataMgr* data) {
    return TypeOrColourText(feature, "PaperType", text, data, true);
}

// Colour names keep their bracketed part; only type names are shortened.
bool GetPaperColorDisplayText(const std::string& feature, std::u16string& text, IDataMgr* data) {
    return TypeOrColourText(feature, "PaperColor", text, data, false);
}

// Collects the short size names that occur in more than one visible tray, each between bars. If
// two trays both shorten to "A4" and a third to "A3", the list is "|A4|", and the size texts then
// show the full name for A4 only.
void BuildTrayDisplayList(std::u16string& list, IDataMgr* data) {
    list.clear();
    if (data == nullptr) return;
    // Hidden trays are those the rules hide now.
    auto bins = CDspInfo::Create(data, "InputBin");
    std::map<std::u16string, int> counts;
    DWORD counter = 1;
    const std::vector<std::string> options = Options(data, "InputBin");
    for (DWORD i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        // State 7 marks a hidden option. Without the info object, or past its option count, a tray
        // counts as visible.
        const bool hidden = bins && i < bins->GetOptionCount() && bins->GetOptionState(i) == 7;
        if (option == "Auto" || option == "Auto_Type_Color" || hidden) continue;
        if (option != "Bypass") {
            // counter is the one-based place among the visible bins that are not automatic, and
            // the mapping turns it into the number in the feature name. The bypass has no size
            // read here but still takes a place, so trays after it count on from there.
            const std::string tray =
                "PaperSize_Tray" + std::to_string(MapTrayIndexForComposition(data, counter));
            const std::string size = CurrentOptionOrEmpty(data, tray);
            // Custom sizes are left out because they are shown by their measures and have no name
            // to share.
            if (!size.empty() && size.compare(0, 6, "*Size:") != 0) {
                std::u16string name = DisplayName(data, "PaperSize", size);
                if (!name.empty() && name != u"unknown") {
                    RemoveBracketedText(name, kTypeBrackets, data);
                    ++counts[name];
                }
            }
        }
        ++counter;
    }
    for (const auto& [name, count] : counts)
        if (count > 1) list += u"|" + name + u"|";
}

// ---- CEditBox_PaperSummary ----------------------------------------------------------

CEditBox_PaperSummary::CEditBox_PaperSummary(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                             const std::string& name)
    : CEditBox_Summary(info, data, dialog, name), m_inputBin(CDspInfo::Create(data, "InputBin")) {}

CEditBox_PaperSummary::~CEditBox_PaperSummary() = default;

std::u16string CEditBox_PaperSummary::Label(const std::u16string& text) {
    // The marks are removed after translating, so those in the translated text go too.
    return RemoveMnemonicMarks(TranslateText(text));
}

std::u16string CEditBox_PaperSummary::DescriptionLabel(UINT id) {
    std::u16string text;
    if (m_data == nullptr || !m_data->LoadDescriptionString(id, text)) text.clear();
    return Label(text);
}

std::string CEditBox_PaperSummary::Read(const std::string& feature) {
    return CurrentOptionOrEmpty(m_data, feature);
}

std::u16string CEditBox_PaperSummary::OptionName(const std::string& feature,
                                                 const std::string& option) {
    return TranslateText(DisplayName(m_data, feature, option));
}

// The type's translated name, followed by the tab number when the option is one of the tab stocks.
std::u16string CEditBox_PaperSummary::TypeText(const std::string& feature) {
    const std::string option = Read(feature);
    std::u16string text = OptionName(feature, option);
    AppendTabNumber(option, text);
    return text;
}

int CEditBox_PaperSummary::Refresh(CMsgInfo&) {
    // Must come before the tray lines, because GetTrayPaperSizeText reads m_ambiguousNames to
    // choose between short and full names.
    BuildTrayDisplayList(m_ambiguousNames, m_data);
    CEditBox::UpdateText(1, false);
    std::u16string text;
    std::u16string line;
    BuildFeatureLine("PaperSize", text);
    // A fax job shows the paper size alone.
    if (Read("JobType") != "Fax") {
        // The builder runs as the argument, so line is already filled when add looks at it. Each
        // added line brings its own break in front; a builder that returns false leaves no blank
        // line.
        const auto add = [&](bool made) {
            if (made) text += kLineBreak + line;
        };
        add(BuildMixedSizeLine(line));
        add(BuildFeatureLine("PaperColor", line));
        add(BuildFeatureLine(SummaryPaperTypeFeature(m_data), line));
        add(BuildTrayLine(line));
        add(BuildCoverLine("AddFrontCover", "FrontCoverTray", kFrontCoverLabel, line));
        add(BuildCoverLine("AddBackCover", "BackCoverTray", kBackCoverLabel, line));
        add(BuildCoverLine("InsertSeparators", "SeparatorTray", kSeparatorLabel, line));
        add(BuildTransparencySeparatorLine(line));
    }
    // Without a window the text is dropped, but the state is still applied.
    if (m_window != nullptr) SetWindowTextW(m_window, text.c_str());
    ApplyState();
    return 1;
}

bool CEditBox_PaperSummary::BuildFeatureLine(const std::string& feature, std::u16string& line) {
    line.clear();
    // A feature the model does not have makes no line.
    if (!HasFeature(m_data, feature)) return false;
    const std::string bin = Read("InputBin");
    const bool autoBin = bin == "Auto" || bin == "Auto_Type_Color";
    // Colour is shown only for automatic tray choice; with a fixed tray it can appear in the
    // tray's bracketed paper information instead.
    if (feature == "PaperColor" && !autoBin) return false;
    const bool type = feature == "PaperType" || feature == "MediaType";
    if (type) {
        const std::string device = Read("pfsst_DeviceType");
        // With automatic choice the type always gets a line. With a fixed tray it gets one only on
        // a "Printer" device, and not for the bypass, whose type BuildTrayLine already writes. So
        // "Tray1" on a "Printer" shows the type but not the colour.
        if (!autoBin && device != "Printer") return false;
        if (bin == "Bypass" && device == "Printer") return false;
    }
    const std::string option = Read(feature);
    std::u16string value = OptionName(feature, option);
    if (type) AppendTabNumber(option, value);
    line = Label(FeatureName(m_data, feature)) + u": " + value;
    return true;
}

void CEditBox_PaperSummary::AppendTabNumber(const std::string& option, std::u16string& text) {
    // Other options leave the text untouched. A tab stock gains the sequence number in brackets,
    // for example "(5)", and a number that cannot be read is shown as 0.
    if (option != "Tab1" && option != "Tab2" && option != "Tab3" && option != "Tab4") return;
    LONG number = 0;
    if (m_data == nullptr || m_data->GetOptionInt("NumberInSequence", &number) != S_OK) number = 0;
    text += FeatureName(m_data, "Parentheses_Left") + Ascii(std::to_string(number)) +
            FeatureName(m_data, "Parentheses_Right");
}

bool CEditBox_PaperSummary::BuildMixedSizeLine(std::u16string& line) {
    line.clear();
    if (Read("EnableMixSizePrint") != "True") return false;
    line = DescriptionLabel(kMixedSizeLabel) + u": ";
    std::string partner;
    // A size without a partner still makes a line, with the label and colon alone.
    if (GetMixSizePartnerPaper(Read("PaperSize"), partner))
        line += OptionName("PaperSize", partner);
    return true;
}

void CEditBox_PaperSummary::AppendTray(const std::string& tray, std::u16string& line) {
    std::u16string info;
    // When nothing is known about the tray's paper, no empty brackets are added.
    if (BuildTrayPaperInfo(tray, info))
        line += FeatureName(m_data, "Parentheses_Left") + info +
                FeatureName(m_data, "Parentheses_Right");
}

bool CEditBox_PaperSummary::BuildTrayLine(std::u16string& line) {
    line.clear();
    const std::string bin = Read("InputBin");
    // Automatic choice makes no tray line; the colour and type lines describe the paper in that
    // case.
    if (bin.empty() || bin == "Auto" || bin == "Auto_Type_Color") return false;
    const std::u16string name = DisplayName(m_data, "InputBin", bin);
    if (bin == "Bypass") {
        // The bypass line has no label and names the paper type from an option, not from tray
        // information. The feature that holds this type depends on "PDLKind".
        line = name + u", " + TypeText(Read("PDLKind") == "PS" ? "PaperType" : "BypassPaperType");
        return true;
    }
    line = DescriptionLabel(kTrayLabel) + u": " + name;
    AppendTray(bin, line);
    return true;
}

bool CEditBox_PaperSummary::BuildCoverLine(const std::string& switchFeature,
                                           const std::string& trayFeature, UINT labelId,
                                           std::u16string& line) {
    line.clear();
    const std::string on = Read(switchFeature);
    // A switch that cannot be read counts as off, so a model without this cover or separator gets
    // no line.
    if (on.empty() || on == "Off") return false;
    line = DescriptionLabel(labelId) + u": ";
    const std::string tray = Read(trayFeature);
    line += OptionName(trayFeature, tray);
    if (tray == "Bypass") {
        line += u", " + TypeText("BypassPaperType");
    } else if (tray == "Interposer") {
        // For the interposer only tab stock is named; any other paper leaves just the tray name.
        if (Read("InterposerPaperType") == "TabStock")
            line += u", " + OptionName("InterposerPaperType", "TabStock");
    } else {
        AppendTray(tray, line);
    }
    return true;
}

bool CEditBox_PaperSummary::BuildTransparencySeparatorLine(std::u16string& line) {
    line.clear();
    // Without the feature the model has no transparency separators at all.
    if (!HasFeature(m_data, "SeparatorOptions") || Read("SeparatorOptions") == "None") return false;
    line = DescriptionLabel(kTransparencyLabel) + u": ";
    const std::string tray = Read("OHPPaperTray");
    // Automatic choice uses a description string of its own in place of the option's name. If it
    // cannot be loaded, the line ends after the label.
    if (tray == "Auto") {
        std::u16string text;
        if (m_data != nullptr && m_data->LoadDescriptionString(kTransparencyAuto, text))
            line += text;
    } else if (tray == "Bypass") {
        line += OptionName("OHPPaperTray", tray) + u", " +
                TypeText(Read("PDLKind") == "PS" ? "OHPPaperType" : "BypassPaperType");
    } else {
        line += OptionName("OHPPaperTray", tray);
        AppendTray(tray, line);
    }
    return true;
}

// Finds the number of an input bin, then joins the size, colour and type read under that number.
// False, with an empty text, means that there is nothing to put in brackets.
bool CEditBox_PaperSummary::BuildTrayPaperInfo(const std::string& tray, std::u16string& text) {
    text.clear();
    // The paper in a tray is known only from the device's read-back, which
    // is shown only while talking to the device is allowed and switched on.
    if (!IsBidiAllowedAndOn(m_data)) return false;
    const std::vector<std::string> options = Options(m_data, "InputBin");
    const auto at = std::find(options.begin(), options.end(), tray);
    if (at == options.end() || !m_inputBin) return false;
    // m_inputBin lives as long as the box, so it is updated before its states are read; the count
    // below depends on which bins are hidden now.
    m_inputBin->Update("InputBin");
    const DWORD position = static_cast<DWORD>(at - options.begin());
    DWORD count = 0;
    for (DWORD i = 0; i < position; ++i)
        if (m_inputBin->GetOptionState(i) != 7) ++count;
    // The visible bins before the tray give its one-based number because "Auto" takes the place of
    // the one; "Auto_Type_Color" would add another and is taken off. With Auto, Auto_Type_Color,
    // Tray1 and Tray2 all visible, Tray2 has three before it, less one is 2.
    if (std::find(options.begin(), options.end(), "Auto_Type_Color") != options.end() && count > 0)
        --count;
    const DWORD mapped = MapTrayIndexForComposition(m_data, count);
    // A mapped number above 99 is taken as having no paper information, before any feature name is
    // made from it.
    if (mapped > 99) return false;
    const std::string number = std::to_string(mapped);
    std::u16string part;
    // Parts that are missing or empty leave no stray comma: size and type without a colour read as
    // "A4, Plain".
    const auto add = [&](bool made) {
        if (!made || part.empty()) return;
        if (!text.empty()) text += u", ";
        text += part;
    };
    add(GetTrayPaperSizeText("PaperSize_Tray" + number, part));
    add(GetTrayPaperColorText("PaperColor_Tray" + number, part));
    add(GetTrayPaperTypeText("PaperType_Tray" + number, part));
    return !text.empty();
}

bool CEditBox_PaperSummary::GetTrayPaperSizeText(const std::string& feature, std::u16string& text) {
    text.clear();
    const std::string option = Read(feature);
    if (option.empty()) return false;
    // Only custom sizes go to the shared function. Named ones are handled below with the option's
    // display name, where that function uses the "DisplayNameBase" attribute.
    if (option.compare(0, 6, "*Size:") == 0)
        return GetPaperSizeDisplayText(feature, text, m_data, m_ambiguousNames);
    const std::u16string full = DisplayName(m_data, "PaperSize", option);
    if (full.empty() || full == u"unknown") return false;
    std::u16string shortName = full;
    RemoveBracketedText(shortName, kSizeBrackets, m_data);
    text =
        m_ambiguousNames.find(u"|" + shortName + u"|") != std::u16string::npos ? full : shortName;
    return true;
}

bool CEditBox_PaperSummary::GetTrayPaperTypeText(const std::string& feature, std::u16string& text) {
    // The tab number is added here, since the shared type text does not include it.
    if (!GetPaperTypeDisplayText(feature, text, m_data)) return false;
    AppendTabNumber(Read(feature), text);
    return true;
}

bool CEditBox_PaperSummary::GetTrayPaperColorText(const std::string& feature,
                                                  std::u16string& text) {
    return GetPaperColorDisplayText(feature, text, m_data);
}

std::string CEditBox_PaperSummary::GetMenuName() {
    // Only the control with this name offers the menu; others of the class return an empty name.
    if (m_name != "EDT_T003_PaperSummary") return {};
    std::u16string library;
    UINT id = 0;
    if (GetLayoutResourceId(m_data, "BTN_T003_SelectPaper", "Resource", library, id)) {
        HWND button = GetDlgItem(m_dialog, static_cast<int>(id));
        // The menu follows the select-paper button: if that is missing from the dialog or
        // disabled, there is no menu. If the layout gives no resource id for the button, this test
        // is skipped and the menu is offered.
        if (button == nullptr || !IsWindowEnabled(button)) return {};
    }
    return "MN_SelectPaper";
}

}  // namespace Zqpf
