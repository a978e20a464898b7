/*
 * Builds the tree that lists what the currently selected favourite holds, one line per setting,
 * with a "*" before a value that differs from its default. A rebuild first copies the favourite's
 * savable values from the cache into the data manager, then grows nodes downwards from the
 * property sheet's tabs, puts them into the tree window and finally restores the sheet's own
 * settings. A node collects records of the layout elements below it, and the creator turns a
 * record into the node class that knows how to word it, or into nothing. Nodes read their values
 * from the shared cache, while some wording also depends on options read from the data manager, so
 * nodes must be built between the copy and the restore. A changed flag set while a node's text is
 * made travels up through the parents and opens them.
 */
#include "ui/favorites/favorite_tree.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "framework/base/description/pre_config_info.h"
#include "framework/base/system/system_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/jobcontrol/doc_mon_client.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/logfont.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/controls/tool_tip.h"
#include "ui/dialogs/booklet/trim_width.h"
#include "ui/entry/dsp_base.h"
#include "ui/favorites/favorite_data_cache.h"
#include "ui/specialpages/sp_element.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/tabs/paper_summary.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

namespace {

// These are the numbers GetLayoutTypeID answers with. The same seven are written out as text in
// CollectChildElements, so a change here has to be made there as well.
constexpr LONG kKindTab = 1;
constexpr LONG kKindDialog = 2;
constexpr LONG kKindPropSheet = 3;
constexpr LONG kKindPropPage = 4;
constexpr LONG kKindMenuElement = 26;
constexpr LONG kKindTreeElement = 29;
constexpr LONG kKindNodeElement = 30;
constexpr char16_t kSeparator[] = u" : ";

// The lookup reports an unknown name either by returning false or by throwing invalid_argument.
// Both become an empty string here, as do a null manager and an empty name, so callers need only
// test for empty.
std::string LayoutFeatureOf(IDataMgr* data, const std::string& name) {
    std::string feature;
    if (data == nullptr || name.empty()) return feature;
    try {
        if (!data->GetLayoutFeature(name, feature)) feature.clear();
    } catch (const std::invalid_argument&) {
        feature.clear();
    }
    return feature;
}

// 0 stands for "no kind" and matches none of the constants above, so an unknown element is treated
// as an ordinary control rather than as a container.
LONG LayoutKindOf(IDataMgr* data, const std::string& name) {
    if (data == nullptr || name.empty()) return 0;
    try {
        return data->GetLayoutTypeID(name);
    } catch (const std::invalid_argument&) {
        return 0;
    }
}

// True means that the attribute exists, even when it has no values; the value is then empty. On
// false the caller's string is left as it was, so callers pass in a fresh or empty one.
bool FirstAttribute(IDataMgr* data, const std::string& feature, const std::string& attribute,
                    std::string& value) {
    std::vector<std::string> values;
    if (data == nullptr || feature.empty() ||
        data->GetFeatureDDAttribute(feature, attribute, values) != S_OK)
        return false;
    value = values.empty() ? std::string() : values.front();
    return true;
}

// A setting a favourite holds.
bool IsFavoriteFeature(IDataMgr* data, const std::string& feature) {
    // These four count as settings by name alone, whatever attributes they carry.
    if (feature == "SeparatorLocations" || feature == "MixPageSize" || feature == "Booklet" ||
        feature == "WarningDisplaying")
        return true;
    // For the two keyword maps it is enough that the attribute is present; its content is not
    // looked at. The data type is the other way round: "NODATA" and "TEMPORARY" rule the feature
    // out, while an empty type still passes.
    std::string value;
    if (FirstAttribute(data, feature, "*GPDKeywordMap:", value) ||
        FirstAttribute(data, feature, "*PPDKeywordMap:", value))
        return true;
    return FirstAttribute(data, feature, "*OEMDataType:", value) && value != "NODATA" &&
           value != "TEMPORARY";
}

// Works in two steps: the layout attribute gives a resource library and a string number, and only
// then is the string loaded. False from either step lets callers try another attribute.
bool LayoutString(IDataMgr* data, const std::string& element, const char* attribute,
                  std::u16string& text) {
    std::u16string library;
    UINT id = 0;
    return GetLayoutResourceId(data, element, attribute, library, id) &&
           data->LoadResourceString(library, id, text);
}

std::u16string Decimal(long long value) { return Utf8ToWide(std::to_string(value)); }

bool OneOf(const std::string& value, std::initializer_list<const char*> values) {
    for (const char* candidate : values)
        if (value == candidate) return true;
    return false;
}

// The features whose numbers are lengths: the divisor to thousandths of a
// millimetre, and the decimals in millimetres and in inches.
struct LengthRule {
    // FormatNumber multiplies the stored number by this. With 100, a stored 25 is 2500
    // micrometres, or 2.5 mm; with 10, the same 25 is 250 micrometres, or 0.25 mm.
    LONG toMicrometres;
    int mmPlaces;
    int inchPlaces;
};

// False means that the number is not a length and is printed as a plain integer. The rule is
// filled in only when the result is true.
bool LengthRuleOf(const std::string& feature, LengthRule& rule) {
    static const char* const kTenthsOneTwo[] = {
        "LeftRightShift", "UpDownShift",    "Margins_Left", "Margins_Right",
        "Margins_Top",    "Margins_Bottom", "TrimWidth",    "TabMarginShiftValue"};
    for (const char* name : kTenthsOneTwo) {
        if (feature == name) {
            rule = {100, 1, 2};
            return true;
        }
    }
    // The length test comes first because it makes the reads at 12 and 13 and the substr(14)
    // valid. In "MarginsEntry3_Left" position 12 is '3', position 13 is '_' and the rest is
    // "Left". Entries run from 1 to 6.
    if (feature.rfind("MarginsEntry", 0) == 0 && feature.size() > 13 && feature[12] >= '1' &&
        feature[12] <= '6' && feature[13] == '_' &&
        OneOf(feature.substr(14), {"Left", "Right", "Top", "Bottom"})) {
        rule = {100, 1, 2};
        return true;
    }
    if (OneOf(feature, {"MarginShiftSide1", "MarginShiftSide2", "wmHorizontal", "wmVertical",
                        "CenterMarginWidth", "CreepMarginSize"})) {
        // Stored in the same tenths of a millimetre as the margins above, but shown with one
        // decimal fewer in both units.
        rule = {100, 0, 1};
        return true;
    }
    if (OneOf(feature, {"NormalPaperCreepSize", "ThickPaperCreepSize", "CreepSize"})) {
        rule = {10, 2, 3};
        return true;
    }
    return false;
}

}  // namespace

// ---- The nodes -------------------------------------------------------------------------------

CNodeItem_Favorite::CNodeItem_Favorite(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                       const std::string& name, HWND tree,
                                       CFavoriteDataCache* cache)
    : CNodeItem(info, data, dialog, name, kTitleSuffixColon), m_cache(cache) {
    m_treeWindow = tree;
    // Needed only for the IndependentScaling check in CollectChildElements, which treats a missing
    // object as "not shown".
    if (data != nullptr) m_preConfig = std::make_unique<CPreConfigInfo>(data->GetPrinterHandle());
}

CNodeItem_Favorite::~CNodeItem_Favorite() { DeleteChildren(); }

// Translation runs first so that mnemonic marks which come in with the translated text are removed
// too.
std::u16string CNodeItem_Favorite::Clean(const std::u16string& text) {
    return RemoveMnemonicMarks(TranslateText(text));
}

// A favourite-specific name in the layout wins over the feature's general display name. An empty
// result means that there is nothing to label, and the value nodes that use this title then give
// an empty text.
std::u16string CNodeItem_Favorite::Title() {
    if (m_data == nullptr) return {};
    std::u16string text;
    if (!LayoutString(m_data, m_name, "FavoriteName", text)) {
        const std::string feature = LayoutFeature();
        if (feature.empty() || !m_data->GetFeatureDisplayNameStr(feature, text)) return {};
    }
    return Clean(text);
}

// This does more than return a prefix: it also records the node as changed, and nothing here
// clears that flag again. Call it only once the text is certain to be shown, as the callers do by
// placing it in their final return expression.
std::u16string CNodeItem_Favorite::Marker(bool isDefault) {
    if (isDefault) return {};
    m_changed = true;
    return u"*";
}

// isDefault is set to true before the read, so a value that cannot be read is never taken for a
// changed one. An element without a feature has no value and gives false.
bool CNodeItem_Favorite::Value(std::u16string& value, bool& isDefault) {
    isDefault = true;
    const std::string feature = LayoutFeature();
    return m_cache != nullptr && !feature.empty() && m_cache->GetValue(feature, value, isDefault);
}

// For nodes whose presence or wording depends on some other feature of the favourite. The default
// flag is dropped, so looking at that feature marks nothing as changed.
bool CNodeItem_Favorite::ValueOf(const std::string& feature, std::string& value) {
    bool isDefault = true;
    return m_cache != nullptr && m_cache->GetValueUtf8(feature, value, isDefault);
}

// The plain node is a heading: it has no value and sets no mark of its own, and it becomes changed
// only through its children in InsertTreeItem.
std::u16string CNodeItem_Favorite::GetNodeText() {
    if (m_data == nullptr) return {};
    std::u16string text;
    if (!LayoutString(m_data, m_name, "FavoriteName", text) &&
        !LayoutString(m_data, m_name, "Name", text))
        return {};
    return Clean(text);
}

// Turns the layout elements below this node into records, in layout order, leaving out what the
// tree should not repeat or show. The list is cleared first, so it is empty when there is no
// manager or the enumeration throws.
void CNodeItem_Favorite::CollectChildElements(std::vector<FavoriteElementRecord>& records) {
    records.clear();
    if (m_data == nullptr) return;
    const bool sheet = LayoutKindOf(m_data, m_name) == kKindPropSheet;
    std::vector<std::string> elements;
    try {
        // Below a property sheet the descendants are themselves the things to open, so each
        // becomes its own target. Elsewhere an element gets a target only through its "*Action:"
        // attribute.
        if (sheet) {
            m_data->EnumDescendants(m_name, elements, false);
        } else {
            m_data->EnumLayout(m_name, elements, true);
        }
    } catch (const std::invalid_argument&) {
        return;
    }
    const std::string own = LayoutFeature();
    // Holds feature names and target names together, so that the first control met for either one
    // wins.
    std::vector<std::string> seen;
    bool scalingChecked = false;
    for (const std::string& element : elements) {
        FavoriteElementRecord record;
        record.kind = LayoutKindOf(m_data, element);
        record.element = element;
        record.feature = LayoutFeatureOf(m_data, element);
        if (sheet) {
            record.target = element;
        } else if (!record.feature.empty()) {
            // The action needs at least two parts: the first says what is done and the second
            // names the dialog or menu. "OpenDialog" followed by a dialog's name makes that dialog
            // the target, and its contents then appear below the node. Other actions leave the
            // target empty.
            std::vector<std::string> action;
            if (m_data->GetFeatureDDAttribute(record.feature, "*Action:", action) == S_OK &&
                action.size() >= 2 && (action[0] == "OpenDialog" || action[0] == "OpenMenu") &&
                !action[1].empty())
                record.target = action[1];
        }
        // Dropped before anything goes into the seen list, so such an element cannot hide a later
        // one that shares its feature.
        if (record.kind >= 20 && record.kind <= 23) continue;
        // Only an element with a feature and no target has to be a favourite setting. One with
        // neither passes as a heading, and one with a target passes for the sake of what it opens.
        if (record.target.empty() && !record.feature.empty() &&
            !IsFavoriteFeature(m_data, record.feature))
            continue;
        // A control that shows the node's own setting again adds nothing.
        if (!own.empty() && record.feature == own && record.target.empty()) continue;
        // Tabs, dialogs, sheets, pages and the menu, tree and node elements are exempt from the
        // repeat check in both directions: they are not dropped as repeats, and they do not cause
        // a later control to be dropped.
        const bool always =
            OneOf(std::to_string(record.kind), {"30", "29", "26", "1", "3", "4", "2"});
        if (!always) {
            auto met = [&](const std::string& name) {
                return !name.empty() && std::find(seen.begin(), seen.end(), name) != seen.end();
            };
            // A match on either name is enough to drop the element. Empty names never match, so
            // elements that have neither are all kept.
            if (met(record.feature) || met(record.target)) continue;
            if (!record.feature.empty()) seen.push_back(record.feature);
            if (!record.target.empty()) seen.push_back(record.target);
        }
        // Listed only where the printer's configuration shows this feature. The check sits after
        // the seen list is updated, so a control left out here still counts as met.
        if (!scalingChecked && record.feature == "IndependentScaling") {
            scalingChecked = true;
            if (m_preConfig == nullptr || !m_preConfig->IsShown("IndependentScaling")) continue;
        }
        records.push_back(std::move(record));
    }
}

// A record may come to nothing in two ways: the creator returns null, or the new node's Initialize
// returns false. In both cases the node is dropped here; otherwise m_children takes ownership of
// it.
void CNodeItem_Favorite::CreateChildren() {
    std::vector<FavoriteElementRecord> records;
    CollectChildElements(records);
    CFavNodeCreator creator(m_info, m_data, m_cache);
    for (const FavoriteElementRecord& record : records) {
        std::unique_ptr<CNodeItem_Favorite> node =
            creator.CreateNode(m_dialog, record, m_treeWindow);
        if (node != nullptr && node->Initialize(nullptr)) m_children.push_back(std::move(node));
    }
}

// The base call must come first, because TVM_EXPAND works on an item that is already in the
// control. Setting m_changed at the end lets the parent that looks at this node in its own pass
// find it changed, which is how the path to a changed setting is opened.
void CNodeItem_Favorite::InsertTreeItem(HTREEITEM parent) {
    CNodeItem::InsertTreeItem(parent);
    bool changed = false;
    for (const auto& child : m_children) {
        const auto* node = dynamic_cast<const CNodeItem_Favorite*>(child.get());
        if (node != nullptr && node->IsChanged()) changed = true;
    }
    if (!changed) return;
    if (m_treeWindow != nullptr && m_treeItem != nullptr)
        SendMessageW(m_treeWindow, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(m_treeItem));
    m_changed = true;
}

// Without a title or a value the text is empty. A missing option name is milder: the line still
// appears, with nothing after the separator.
std::u16string CNodeItem_Favorite_PickOne::GetNodeText() {
    std::u16string value;
    bool isDefault = true;
    const std::u16string title = Title();
    if (title.empty() || !Value(value, isDefault)) return {};
    const std::string feature = LayoutFeature();
    std::u16string shown;
    if (m_data == nullptr || !m_data->GetOptionDisplayNameStr(feature, WideToUtf8(value), shown))
        shown.clear();
    // For these paper sizes the literal name "unknown" is blanked; for other features it is shown
    // like any other name. The comparison uses the raw name, before Clean can translate it.
    if (shown == u"unknown" &&
        OneOf(feature, {"PaperSize", "OutputPaperSize", "BookletOutputPaperSize",
                        "wmPreviewPaperSize", "SPPaperSize", "SPPaperSize2nd"}))
        shown.clear();
    return Marker(isDefault) + title + kSeparator + Clean(shown);
}

// Only the title goes through Clean. The value is shown as the cache gives it, neither translated
// nor stripped of mnemonic marks.
std::u16string CNodeItem_Favorite_Text::GetNodeText() {
    std::u16string value;
    bool isDefault = true;
    const std::u16string title = Title();
    if (title.empty() || !Value(value, isDefault)) return {};
    // A null manager cannot reach this point, since it would already have given an empty title.
    std::string security;
    // A secret is never shown, only its length.
    if (FirstAttribute(m_data, LayoutFeature(), "*Security:", security) && security == "Encrypt")
        value.assign(value.size(), u'*');
    return Marker(isDefault) + title + kSeparator + value;
}

// Picks one of three forms: hundredths for the two scales, a length in the current unit for
// features with a length rule, and a plain integer for the rest.
std::u16string CNodeItem_Favorite_Number::FormatNumber(const std::string& feature, LONG number) {
    if (feature == "ScaleHorizontal" || feature == "ScaleVertical") {
        // The sign is written separately because it would be lost in the division: -50 gives 0 for
        // the whole part and 50 for the rest, and must read "-0.50". Likewise -1250 reads
        // "-12.50". Widening to 64 bits first lets the lowest LONG have a magnitude.
        const long long magnitude = std::llabs(static_cast<long long>(number));
        char text[32];
        std::snprintf(text, sizeof text, "%s%lld.%02lld", number < 0 ? "-" : "", magnitude / 100,
                      magnitude % 100);
        return Utf8ToWide(text);
    }
    LengthRule rule{};
    if (!LengthRuleOf(feature, rule)) return Decimal(number);
    if (feature == "TrimWidth") number = GetTrimWidthUpperLimit(number, m_data);
    std::string units;
    // The unit comes from the data manager, not from the cache. During a rebuild the manager
    // already holds the favourite's savable settings.
    if (m_data == nullptr || m_data->GetOptionString("Units", units) != S_OK) units.clear();
    int unit = 0;
    int places = 0;
    // This feature is in millimetres with one decimal whatever the Units option says, so it is
    // tested before the option.
    if (feature == "TabMarginShiftValue") {
        unit = 1;
        places = 1;
    } else if (units == "Inches") {
        unit = 2;
        places = rule.inchPlaces;
    } else if (units == "Millimeter") {
        unit = 1;
        places = rule.mmPlaces;
    } else {
        // With neither unit known the number is left out, and the caller still shows the title and
        // the separator.
        return {};
    }
    // Worked out in 64 bits: the largest magnitude, 2147483648, times 100 would not fit in 32. The
    // sign is left aside here and put back in front of the finished text.
    const std::uint64_t micrometres =
        static_cast<std::uint64_t>(std::llabs(static_cast<long long>(number))) *
        static_cast<std::uint64_t>(rule.toMicrometres);
    LengthValue length;
    length.separator = '.';
    // The field has 32 bits, so a larger length is held at the maximum instead of wrapping round
    // to a small one.
    length.micrometres =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(micrometres, 0xFFFFFFFFu));
    // Counts hundred-thousandths of an inch: 25400 micrometres, one inch, gives 25400 * 1000000 /
    // 254000 = 100000. Multiplying before dividing keeps the precision, and even the largest input
    // stays within 64 bits.
    length.inchUnits = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(micrometres * 1000000u / 254000u, 0xFFFFFFFFu));
    length.round = true;
    char buffer[64] = {};
    try {
        FormatLengthInUnit(length, buffer, places, unit);
    } catch (const std::invalid_argument&) {
        return {};
    }
    return (number < 0 ? u"-" : u"") + Utf8ToWide(buffer);
}

std::u16string CNodeItem_Favorite_Number::GetNodeText() {
    std::u16string title = Title();
    if (title.empty() || m_cache == nullptr) return {};
    // The title without its "%s" and bracketed range.
    for (size_t at; (at = title.find(u"%s")) != std::u16string::npos;) title.erase(at, 2);
    // Each pass removes at least the opening bracket, so the loop ends. In "Left [0-30]" the
    // brackets are at 5 and 10, and 10 - 5 + 1 = 6 characters go. A bracket that is never closed
    // takes the rest of the title with it.
    for (size_t open; (open = title.find(u'[')) != std::u16string::npos;) {
        const size_t close = title.find(u']', open);
        title.erase(open, close == std::u16string::npos ? std::u16string::npos : close - open + 1);
    }
    const std::string feature = LayoutFeature();
    DWORD number = 0;
    bool isDefault = true;
    if (!m_cache->GetValueNumber(feature, number, isDefault)) return {};
    // The cache hands the number out unsigned; the cast back to LONG recovers negative values, so
    // 0xFFFFFFF6 is shown as -10 and not as a huge number.
    return Marker(isDefault) + title + kSeparator +
           FormatNumber(feature, static_cast<LONG>(number));
}

// Uses the feature's display name directly and so does not look for a "FavoriteName" in the layout
// as Title does.
std::u16string CNodeItem_Favorite_DelayedPrintTime::GetNodeText() {
    std::u16string name;
    const std::string feature = LayoutFeature();
    if (m_data == nullptr || m_cache == nullptr || !m_data->GetFeatureDisplayNameStr(feature, name))
        return {};
    DWORD number = 0;
    bool isDefault = true;
    if (!m_cache->GetValueNumber(feature, number, isDefault)) return {};
    // Two numbers are packed into one: the second byte stands before the colon and the lowest byte
    // after it. 0x0E1E gives 14 and 30, shown as "14:30". Higher bytes are ignored.
    return Marker(isDefault) + Clean(name) + kSeparator + Decimal((number >> 8) & 0xFF) + u":" +
           Decimal(number & 0xFF);
}

// One line stands for twenty separate features, from "SeparatorLocation01" to
// "SeparatorLocation20". The node's own feature supplies only the name.
std::u16string CNodeItem_Favorite_SeparatorLocations::GetNodeText() {
    std::u16string name;
    const std::string feature = LayoutFeature();
    if (m_data == nullptr || m_cache == nullptr || !m_data->GetFeatureDisplayNameStr(feature, name))
        return {};
    std::vector<std::string> locations;
    for (int i = 1; i <= 20; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "SeparatorLocation%02d", i);
        locations.emplace_back(key);
    }
    std::u16string joined;
    JoinFeatureNumbers(joined, locations, *m_cache);
    // There is no single default flag for the twenty, so an empty joined list counts as the
    // default and any content counts as a change.
    return Marker(joined.empty()) + Clean(name) + kSeparator + joined;
}

namespace {

constexpr UINT kDefaultHFFontString = 20540;

}  // namespace

// Returning false keeps the node out of the tree. Each test hides the entry only when the
// favourite really holds the value; a value that cannot be read leaves the entry in.
bool CNodeItem_Favorite_MarginsEntry::Initialize(CToolTip* toolTip) {
    std::string margins, bySize, own;
    if (ValueOf("SpecifyMargins", margins) && margins == "Off") return false;
    if (ValueOf("SpecifyMarginsPaperSize", bySize) && bySize == "Off") return false;
    if (ValueOf(LayoutFeature(), own) && own == "NotDefined") return false;
    return CNodeItem_Favorite::Initialize(toolTip);
}

// The line is the option's name alone, without title or separator. A missing name and the literal
// "unknown" both leave it blank.
std::u16string CNodeItem_Favorite_MarginsEntry::GetNodeText() {
    std::u16string value;
    bool isDefault = true;
    if (!Value(value, isDefault) || m_data == nullptr) return {};
    std::u16string shown;
    if (!m_data->GetOptionDisplayNameStr(LayoutFeature(), WideToUtf8(value), shown) ||
        shown == u"unknown")
        shown.clear();
    return Marker(isDefault) + Clean(shown);
}

// Unlike the numbered entries, this node stays when SpecifyMarginsPaperSize is off; that setting
// changes only its wording in GetNodeText.
bool CNodeItem_Favorite_MarginsEntryOtherSize::Initialize(CToolTip* toolTip) {
    std::string margins;
    if (ValueOf("SpecifyMargins", margins) && margins == "Off") return false;
    return CNodeItem_Favorite::Initialize(toolTip);
}

// Both wordings are headings without a mark, so this node becomes changed only through its
// children.
std::u16string CNodeItem_Favorite_MarginsEntryOtherSize::GetNodeText() {
    std::string bySize;
    std::u16string name;
    if (ValueOf("SpecifyMarginsPaperSize", bySize) && bySize == "On" && m_data != nullptr &&
        m_data->GetFeatureDisplayNameStr("MarginsEntry_OtherSize", name))
        return TranslateText(name);
    return CNodeItem_Favorite::GetNodeText();
}

// The value shown is not stored anywhere: it is the partner of the favourite's PaperSize. The mark
// therefore follows whether PaperSize is at its default. A size without a partner leaves the part
// after the separator empty.
std::u16string CNodeItem_Favorite_MixPageSize::GetNodeText() {
    const std::u16string title = Title();
    if (title.empty() || m_cache == nullptr || m_data == nullptr) return {};
    std::string paper;
    bool isDefault = true;
    if (!m_cache->GetValueUtf8("PaperSize", paper, isDefault)) return {};
    std::string partner;
    std::u16string shown;
    if (GetMixSizePartnerPaper(paper, partner) &&
        !m_data->GetOptionDisplayNameStr("PaperSize", partner, shown))
        shown.clear();
    return Marker(isDefault) + title + kSeparator + shown;
}

std::u16string CNodeItem_Favorite_HFFont::GetNodeText() {
    const std::u16string title = Title();
    std::u16string value;
    bool isDefault = true;
    if (title.empty() || !Value(value, isDefault)) return {};
    std::u16string fallback;
    if (m_data == nullptr || !m_data->LoadDescriptionString(kDefaultHFFontString, fallback))
        fallback.clear();
    // An empty value stands for the default font, so that font's name is shown and no mark is set.
    if (value.empty()) return title + kSeparator + fallback;
    // A value that spells out the default font's name is not marked either, even when the cache
    // reports it as changed.
    return Marker(isDefault || value == fallback) + title + kSeparator + value;
}

// The title may run over several lines; only the part before the first line feed is kept, so that
// the entry fits on one tree line.
std::u16string CNodeItem_Favorite_Density::GetNodeText() {
    std::u16string title = Title();
    if (title.empty() || m_cache == nullptr) return {};
    const size_t feed = title.find(u'\n');
    if (feed != std::u16string::npos) title.erase(feed);
    DWORD number = 0;
    bool isDefault = true;
    if (!m_cache->GetValueNumber(LayoutFeature(), number, isDefault)) return {};
    return Marker(isDefault) + title + kSeparator + Decimal(static_cast<LONG>(number));
}

namespace {

constexpr UINT kStrFontFace = 20629;
constexpr UINT kStrFontHeight = 20630;
constexpr UINT kStrFontStyle = 20631;
constexpr UINT kStrStyleRegular = 20632;
constexpr UINT kStrStyleItalic = 20633;
constexpr UINT kStrStyleBold = 20634;
constexpr UINT kStrStyleBoldItalic = 20635;
constexpr UINT kStrOrderTwoUpRegular = 13423;
constexpr UINT kStrOrderTwoUpConverse = 13424;

// A null manager or a failed load gives an empty text, so a caller can put the result straight
// into a longer string.
std::u16string Described(IDataMgr* data, UINT id) {
    std::u16string text;
    if (data == nullptr || !data->LoadDescriptionString(id, text)) text.clear();
    return text;
}

// The font record held as hexadecimal text; text that does not decode, or
// holds more than one record, reads as an all-zero record.
LOGFONTW DecodeFont(const std::string& hex) {
    LOGFONTW font{};
    // Decoding goes into a separate buffer, so a failure part way through cannot leave a
    // half-filled record in font.
    BYTE bytes[sizeof(LOGFONTW)] = {};
    DWORD size = sizeof bytes;
    if (HexTextToBytes(hex, bytes, &size) == S_OK) std::memcpy(&font, bytes, sizeof font);
    return font;
}

// The name may fill all LF_FACESIZE characters without a closing zero, so the scan is bounded by
// the array and the string is built from the counted length.
std::u16string FaceName(const LOGFONTW& font) {
    size_t length = 0;
    while (length < static_cast<size_t>(LF_FACESIZE) && font.lfFaceName[length] != 0) ++length;
    return std::u16string(font.lfFaceName, length);
}

// Weight 0 (FW_DONTCARE) is treated like 400, the regular weight. Only 400 and 700 have names,
// each with an italic form; any other weight gives 0, which is none of the string numbers above.
UINT StyleString(const LOGFONTW& font) {
    const bool italic = font.lfItalic != 0;
    if (font.lfWeight == 400 || font.lfWeight == 0)
        return italic ? kStrStyleItalic : kStrStyleRegular;
    if (font.lfWeight == 700) return italic ? kStrStyleBoldItalic : kStrStyleBold;
    return 0;
}

}  // namespace

std::u16string CNodeItem_Favorite_ProfileName::GetNodeText() {
    const std::u16string title = Title();
    const std::string feature = LayoutFeature();
    if (title.empty() || m_cache == nullptr || m_data == nullptr) return {};
    std::string current;
    // Read from the data manager, which during a rebuild answers for the favourite. It decides
    // whether an option name or a file setting is shown.
    if (m_data->GetOptionString(feature, current) != S_OK) current.clear();
    const char* substitute = nullptr;
    if (current == "FileName") {
        if (feature == "ProfileInputImage") substitute = "InputImageICCSetting";
        if (feature == "ProfileMonitor") substitute = "MonitorICCSetting";
    }
    std::u16string value;
    bool isDefault = true;
    // With "FileName" chosen, the option's own name would say little, so the value of the matching
    // ICC setting is shown instead. The default flag then comes from that setting and not from
    // this feature.
    if (substitute != nullptr) {
        if (!m_cache->GetValue(substitute, value, isDefault)) return {};
        return Marker(isDefault) + title + kSeparator + value;
    }
    if (!Value(value, isDefault)) return {};
    std::u16string shown;
    if (!m_data->GetOptionDisplayNameStr(feature, WideToUtf8(value), shown)) shown.clear();
    return Marker(isDefault) + title + kSeparator + Clean(shown);
}

std::u16string CNodeItem_Favorite_ImageOrder::GetNodeText() {
    const std::u16string title = Title();
    std::u16string value;
    bool isDefault = true;
    if (title.empty() || m_data == nullptr || !Value(value, isDefault)) return {};
    const std::string option = WideToUtf8(value);
    std::string multipleUp;
    // The two horizontal orders have a wording of their own when two pages share a sheet. Any
    // other combination falls through to the option's ordinary display name.
    if (m_data->GetOptionString("MultipleUp", multipleUp) != S_OK) multipleUp.clear();
    std::u16string shown;
    if (multipleUp == "2Up" && option == "Regular_Horz") {
        shown = Described(m_data, kStrOrderTwoUpRegular);
    } else if (multipleUp == "2Up" && option == "Converse_Horz") {
        shown = Described(m_data, kStrOrderTwoUpConverse);
    } else if (!m_data->GetOptionDisplayNameStr(LayoutFeature(), option, shown)) {
        shown.clear();
    }
    return Marker(isDefault) + title + kSeparator + Clean(shown);
}

// Splits one setting into several child lines. Each child is a node for the same element and
// feature, told apart only by its component number, and the number's order in the list is the
// order in the tree.
void CNodeItem_Favorite_Components::CreateComponentChildren(
    std::initializer_list<LONG> components) {
    // Stops the recursion: a component node is created through the same class and must not split
    // itself again.
    if (m_component != 0) return;
    CFavNodeCreator creator(m_info, m_data, m_cache);
    for (LONG component : components) {
        // The record repeats this node's own element and feature, so the creator's test on the
        // feature name leads back to the same class.
        FavoriteElementRecord record;
        record.kind = LayoutKindOf(m_data, m_name);
        record.element = m_name;
        record.feature = LayoutFeature();
        std::unique_ptr<CNodeItem_Favorite> node =
            creator.CreateNode(m_dialog, record, m_treeWindow, {component, nullptr});
        if (node != nullptr && node->Initialize(nullptr)) m_children.push_back(std::move(node));
    }
}

// Uses m_data without a test; callers must have checked it, as both GetNodeText methods do.
std::u16string CNodeItem_Favorite_Components::ParentText() {
    std::u16string name;
    if (!m_data->GetFeatureDisplayNameStr(LayoutFeature(), name)) return {};
    return Clean(name);
}

void CNodeItem_Favorite_Color::CreateChildren() { CreateComponentChildren({1, 2, 3}); }

std::u16string CNodeItem_Favorite_Color::GetNodeText() {
    const std::string feature = LayoutFeature();
    if (m_data == nullptr || feature.empty()) return {};
    if (m_component == 0) return ParentText();
    if (m_component < 1 || m_component > 3 || m_cache == nullptr) return {};
    DWORD number = 0;
    bool isDefault = true;
    if (!m_cache->GetValueNumber(feature, number, isDefault)) return {};
    // The cache's flag covers the whole colour, so the default is fetched as well, to find out
    // which of the three parts really differ.
    const DWORD standard =
        StringToUInt(WideToUtf8(m_cache->GetCommand().GetDefaultOptionW(feature)));
    // Components 1, 2 and 3 are the lowest, second and third byte. For 0x00FF8000 they are R 0, G
    // 128 and B 255; against a default of 0 the G and B lines are marked and the R line is not.
    const int shift = 8 * (m_component - 1);
    const DWORD byte = (number >> shift) & 0xFF;
    static const char16_t* const kNames[] = {u"R", u"G", u"B"};
    return Marker(isDefault || byte == ((standard >> shift) & 0xFF)) + kNames[m_component - 1] +
           kSeparator + Decimal(byte);
}

void CNodeItem_Favorite_Font::CreateChildren() {
    // The face, then the style, then the height.
    CreateComponentChildren({1, 3, 2});
}

// Component 0 is the parent line with the feature's name; 1, 2 and 3 are face, height and style.
// The cache's default flag is read but not used for the mark, because it covers the whole record,
// while each line compares only its own fields.
std::u16string CNodeItem_Favorite_Font::GetNodeText() {
    const std::string feature = LayoutFeature();
    if (m_data == nullptr || feature.empty()) return {};
    if (m_component == 0) return ParentText();
    if (m_component < 1 || m_component > 3 || m_cache == nullptr) return {};
    std::string hex;
    bool isDefault = true;
    if (!m_cache->GetValueUtf8(feature, hex, isDefault)) return {};
    const LOGFONTW font = DecodeFont(hex);
    const LOGFONTW standard =
        DecodeFont(WideToUtf8(m_cache->GetCommand().GetDefaultOptionW(feature)));
    switch (m_component) {
        case 1:
            return Marker(FaceName(font) == FaceName(standard)) + Described(m_data, kStrFontFace) +
                   kSeparator + FaceName(font);
        case 2:
            return Marker(font.lfHeight == standard.lfHeight) + Described(m_data, kStrFontHeight) +
                   kSeparator + Decimal(font.lfHeight);
        // The comparison covers more than the text shows: a difference in underline, strikeout or
        // character set marks the line although the style name is the same.
        default: {
            const bool same =
                font.lfWeight == standard.lfWeight && font.lfItalic == standard.lfItalic &&
                font.lfUnderline == standard.lfUnderline &&
                font.lfStrikeOut == standard.lfStrikeOut && font.lfCharSet == standard.lfCharSet;
            return Marker(same) + Described(m_data, kStrFontStyle) + kSeparator +
                   Described(m_data, StyleString(font));
        }
    }
}

// Replaces the base initialisation, so it has to store the text itself. A page node is flagged as
// changed simply because it exists, which makes its parents open; it gets no children, since
// CreateChildren returns at once for it.
bool CNodeItem_Favorite_SpecialPages::Initialize(CToolTip*) {
    m_nodeText = GetNodeText();
    const std::string feature = LayoutFeature();
    if (!feature.empty() && !IsFeatureAvailable()) return false;
    if (!m_top) m_changed = true;
    CreateChildren();
    return true;
}

void CNodeItem_Favorite_SpecialPages::CreateChildren() {
    if (!m_top || m_data == nullptr) return;
    CSP_ListViewDisplayInfo* list = GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 1);
    if (list == nullptr) return;
    // The declared size is the buffer's capacity. The read replaces size with the length of the
    // data, and a length of zero or above the capacity is rejected below.
    const DWORD declared = GetSPSummaryRecordSize(m_data);
    std::vector<BYTE> bytes(declared, 0);
    DWORD size = declared;
    // A value that cannot be read whole is no special pages, never a part
    // of a list.
    if (m_data->GetOptionBinary("SpecialPagesSummary", bytes.data(), &size) != S_OK || size == 0 ||
        size > declared) {
        list->Reset();
    } else {
        // Cuts the buffer to what was really read, so the parser does not take the zero padding
        // for data.
        bytes.resize(size);
        list->ParseSummary(m_data, std::move(bytes));
    }
    const LONG kind = LayoutKindOf(m_data, m_name);
    CFavNodeCreator creator(m_info, m_data, m_cache);
    for (const auto& element : list->GetElements()) {
        // Naming this node as the target, with no feature, brings the creator back to this class.
        // What makes the result a page line rather than another top node is the element passed in
        // the extra argument.
        FavoriteElementRecord record;
        record.kind = kind;
        record.target = m_name;
        // The node receives a bare pointer and does not keep the element alive. The list must not
        // be reset or parsed again while a node may still use it.
        std::unique_ptr<CNodeItem_Favorite> node =
            creator.CreateNode(m_dialog, record, m_treeWindow, {0, element.get()});
        if (node != nullptr && node->Initialize(nullptr)) m_children.push_back(std::move(node));
    }
}

// The top node has an ordinary heading. A page node joins three parts from its element: pages,
// type and settings; without an element it gives an empty text.
std::u16string CNodeItem_Favorite_SpecialPages::GetNodeText() {
    if (m_top) return CNodeItem_Favorite::GetNodeText();
    if (m_element == nullptr) return {};
    return m_element->GetPageText(m_data) + kSeparator + m_element->GetTypeText(m_data) +
           kSeparator + m_element->GetSettingsText(m_data);
}

// ---- The creator -----------------------------------------------------------------------------

std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::CreateNode(HWND dialog,
                                                                const FavoriteElementRecord& record,
                                                                HWND tree,
                                                                FavoriteNodeExtra extra) {
    // Null means "no node for this record", and callers just skip it. Every exclusion has to come
    // before the special classes and the general rules below, which would otherwise build a node
    // for these names.
    if (OneOf(record.target, {"DLG_D018_SaveSetting", "DLG_D019_LoadSetting",
                              "DLG_D048_EditSetting", "DLG_D058_SaveSetting"}) ||
        OneOf(record.element, {"CMB_T003_SelectFavoriteName", "TXT_T016_OutputBin"}))
        return nullptr;
    // The watermark branch is built only when a watermark is named; a failed read counts as no
    // name.
    if (record.target == "MN_SelectWatermark" || record.element == "ND_T014_OpenEditWatermark") {
        std::string name;
        if (m_data == nullptr || m_data->GetOptionString("wmName", name) != S_OK || name.empty())
            return nullptr;
    }
    // The monitor setting means something only where its client library can
    // be reached.
    if (record.element == "ND_T007_UseDocumentMonitor_Favorite" &&
        record.feature == "UseDocumentMonitor") {
        // The session is opened only to find out whether it can be, and is closed again at once. A
        // result of 0 means failure and must not be passed to the closing call.
        const ULONG_PTR monitor = DocMonInitialize(0);
        if (monitor == 0) return nullptr;
        DocMonUninitialize(monitor);
    }
    // This element gets a node only on systems before Windows version 6.
    if (record.element == "ND_T007_CheckBufferSize_Favorite" &&
        record.feature == "CheckBufferSize" && IsOSVersion6OrLater())
        return nullptr;
    if (OneOf(record.element, {"LST_T017_DualColorHue", "RBN_T017_DualColorMode",
                               "CMB_T011_DualColorHue", "RBN_T011_DualColorMode"}))
        return nullptr;
    // Must precede the test on the target: the special pages are recognised by their target and
    // would otherwise become a plain heading node.
    if (auto special = CreateSpecialNode(dialog, record, tree, extra)) return special;
    if (!record.target.empty()) {
        // A layout may name another layout to be listed in its place through "*FavoriteID:". The
        // chosen name becomes the node's name, and so decides which children CollectChildElements
        // finds. A missing, empty or failed lookup falls back to the target.
        std::vector<std::string> id;
        try {
            if (m_data != nullptr) m_data->GetLayoutAttrID(id, "*FavoriteID:", record.target);
        } catch (const std::invalid_argument&) {
            id.clear();
        }
        const std::string name = !id.empty() && !id.front().empty() ? id.front() : record.target;
        return std::make_unique<CNodeItem_Favorite>(m_info, m_data, dialog, name, tree, m_cache);
    }
    // With neither target nor feature the element is a container: the node is named after it and
    // lists what lies below it.
    if (record.feature.empty())
        return std::make_unique<CNodeItem_Favorite>(m_info, m_data, dialog, record.element, tree,
                                                    m_cache);
    return CreateNodeByInputType(dialog, record, tree);
}

std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::CreateSpecialNode(
    HWND dialog, const FavoriteElementRecord& record, HWND tree, FavoriteNodeExtra extra) {
    // The first match wins, and null sends the record on to the general rules. The component
    // number matters only to colour and font, and the element pointer only to special pages.
    const std::string& f = record.feature;
    if (f == "wmColor")
        return std::make_unique<CNodeItem_Favorite_Color>(m_info, m_data, dialog, record.element,
                                                          tree, m_cache, extra.component);
    if (f == "wmLogfont")
        return std::make_unique<CNodeItem_Favorite_Font>(m_info, m_data, dialog, record.element,
                                                         tree, m_cache, extra.component);
    if (f == "DelayedPrintTime")
        return std::make_unique<CNodeItem_Favorite_DelayedPrintTime>(m_info, m_data, dialog,
                                                                     record.element, tree, m_cache);
    if (f == "SeparatorLocations")
        return std::make_unique<CNodeItem_Favorite_SeparatorLocations>(
            m_info, m_data, dialog, record.element, tree, m_cache);
    if (f == "OutputPaperSize")
        return std::make_unique<CNodeItem_Favorite_PickOne>(m_info, m_data, dialog, record.element,
                                                            tree, m_cache);
    // Named after the target, not the element, because the tab records and the page records made
    // in this code leave the element empty.
    if (record.target == "TAB_T010_SpecialPages" || record.target == "DLG_D045_SpecialPages")
        return std::make_unique<CNodeItem_Favorite_SpecialPages>(
            m_info, m_data, dialog, record.target, tree, m_cache, extra.element);
    if (f == "MixPageSize")
        return std::make_unique<CNodeItem_Favorite_MixPageSize>(m_info, m_data, dialog,
                                                                record.element, tree, m_cache);
    // 23 is 12 for "MarginsEntry", 1 for the digit and 10 for "_PaperSize", as in
    // "MarginsEntry3_PaperSize". Checking the size first makes the read at position 12 valid.
    if (f.size() == 23 && f.rfind("MarginsEntry", 0) == 0 && f[12] >= '1' && f[12] <= '6' &&
        f.compare(13, 10, "_PaperSize") == 0)
        return std::make_unique<CNodeItem_Favorite_MarginsEntry>(m_info, m_data, dialog,
                                                                 record.element, tree, m_cache);
    if (record.element == "ND_D071_Margins_PaperSize")
        return std::make_unique<CNodeItem_Favorite_MarginsEntryOtherSize>(
            m_info, m_data, dialog, record.element, tree, m_cache);
    if (f == "ProfileInputImage" || f == "ProfileMonitor")
        return std::make_unique<CNodeItem_Favorite_ProfileName>(m_info, m_data, dialog,
                                                                record.element, tree, m_cache);
    if (f == "ImageOrder")
        return std::make_unique<CNodeItem_Favorite_ImageOrder>(m_info, m_data, dialog,
                                                               record.element, tree, m_cache);
    if (f == "HFFont")
        return std::make_unique<CNodeItem_Favorite_HFFont>(m_info, m_data, dialog, record.element,
                                                           tree, m_cache);
    // The colour is whatever follows the first underscore, so "LowDensity_Cyan" is tested as
    // "Cyan". The prefix tests ensure that there is an underscore to find.
    if ((f.rfind("LowDensity_", 0) == 0 || f.rfind("MiddleDensity_", 0) == 0 ||
         f.rfind("HighDensity_", 0) == 0) &&
        OneOf(f.substr(f.find('_') + 1), {"Black", "Cyan", "Magenta", "Yellow"}))
        return std::make_unique<CNodeItem_Favorite_Density>(m_info, m_data, dialog, record.element,
                                                            tree, m_cache);

    return nullptr;
}

std::unique_ptr<CNodeItem_Favorite> CFavNodeCreator::CreateNodeByInputType(
    HWND dialog, const FavoriteElementRecord& record, HWND tree) {
    std::string type;
    // The result can be ignored: without the attribute the type stays empty, which is the case the
    // option list is consulted for below.
    FirstAttribute(m_data, record.feature, "*InputType:", type);
    if (type == "Integer")
        return std::make_unique<CNodeItem_Favorite_Number>(m_info, m_data, dialog, record.element,
                                                           tree, m_cache);
    // A feature the core driver maps (two-sided printing, resolution) names
    // no input type but lists options: it is shown by their display names,
    // as its combo shows it.
    std::vector<std::string> options;
    // The options are asked for only when no type is named. A type other than "Integer" and
    // "PickOne", or no type and no options, ends in the text node.
    if (type == "PickOne" ||
        (type.empty() && m_data != nullptr &&
         m_data->GetOptionNameList(record.feature, options, 0) == S_OK && !options.empty()))
        return std::make_unique<CNodeItem_Favorite_PickOne>(m_info, m_data, dialog, record.element,
                                                            tree, m_cache);
    return std::make_unique<CNodeItem_Favorite_Text>(m_info, m_data, dialog, record.element, tree,
                                                     m_cache);
}

// ---- The tree ------------------------------------------------------------------------------

bool CTreeView_Favorite::Initialize(CToolTip* toolTip) {
    // The control is itself the tree, and this handle is passed to the nodes it creates. It must
    // be set before the first rebuild, or they would have no window to insert into.
    m_treeWindow = m_window;
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    return m_window != nullptr;
}

// Returns a reference to m_text, which the next call overwrites; copy it if it must last. A suffix
// number of 0 means that there is no suffix.
const std::u16string& CTreeView_Favorite::GetTitleText() {
    std::u16string text;
    if (m_data == nullptr || !LayoutString(m_data, m_name, "Name", text)) text.clear();
    std::u16string suffix;
    if (m_data != nullptr && m_titleSuffixId != 0)
        m_data->LoadDescriptionString(static_cast<UINT>(m_titleSuffixId), suffix);
    m_text = TranslateText(text) + suffix;
    return m_text;
}

// Asking also records the answer: after a 1, the same favourite gives 0 on the next call, so
// whoever receives the 1 has to do the rebuild. Favourites are compared by stored name alone.
BYTE CTreeView_Favorite::GetChangeFlags() {
    const FavoriteEntry* entry =
        m_cache != nullptr ? m_cache->GetEntry(static_cast<size_t>(m_cache->GetCurrentIndex()))
                           : nullptr;
    const std::u16string stored = entry != nullptr ? entry->storedName : std::u16string();
    // m_built tells "never built" apart from "built for an empty name", which is what a missing
    // entry gives.
    if (m_built && stored == m_builtFor) return 0;
    m_built = true;
    m_builtFor = stored;
    return 1;
}

int CTreeView_Favorite::OnActivate(CMsgInfo& message) {
    UpdateTitle();
    return Refresh(message);
}

int CTreeView_Favorite::Refresh(CMsgInfo&) {
    if (GetChangeFlags() != 0) Rebuild();
    return 0;
}

// The top level is one node for each tab of the "DOCPROP" sheet. Only kind and target are filled
// in, so a tab becomes either the special pages node or a heading that collects its own children.
void CTreeView_Favorite::CreateChildren() {
    if (m_data == nullptr) return;
    std::vector<std::string> tabs;
    m_data->EnumTabs("DOCPROP", tabs);
    CFavNodeCreator creator(m_info, m_data, m_cache);
    for (const std::string& tab : tabs) {
        FavoriteElementRecord record;
        record.kind = kKindTab;
        record.target = tab;
        std::unique_ptr<CNodeItem_Favorite> node =
            creator.CreateNode(m_dialog, record, m_treeWindow);
        if (node != nullptr && node->Initialize(nullptr)) m_children.push_back(std::move(node));
    }
}

void CTreeView_Favorite::Rebuild() {
    if (m_data == nullptr || m_cache == nullptr) return;
    // Everything the build asks answers for the favourite; the sheet's
    // settings come back afterwards.
    CUICmd_SettingsBackup backup(m_data);
    // Has to run before the loop below, which overwrites the very settings being saved.
    backup.Execute();
    // A feature that the cache cannot supply keeps the sheet's current value while the tree is
    // built.
    for (const std::string& feature : m_cache->GetCommand().GetSavableFeatures()) {
        std::u16string value;
        bool isDefault = true;
        if (m_cache->GetValue(feature, value, isDefault)) m_data->SetOptionW(feature, value);
    }
    // The old nodes and the old window items both go before new ones are made; deleting TVI_ROOT
    // empties the whole control.
    DeleteChildren();
    if (m_treeWindow != nullptr)
        SendMessageW(m_treeWindow, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // Runs while the manager still holds the favourite's settings, because node creation reads
    // options such as the watermark name, the units and the pages per sheet from it.
    CreateChildren();
    // Without any node the control is hidden rather than shown empty.
    ShowState(m_children.empty() ? kShowHidden : kShowNormal, nullptr);
    for (const auto& child : m_children) child->InsertTreeItem(TVI_ROOT);
    if (m_treeWindow != nullptr) {
        // Opening changed branches during insertion can scroll the view, so the first root item is
        // brought back to the top. TVGN_FIRSTVISIBLE only scrolls and does not change the
        // selection.
        const LRESULT first = SendMessageW(m_treeWindow, TVM_GETNEXTITEM, TVGN_ROOT, 0);
        if (first != 0) SendMessageW(m_treeWindow, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, first);
    }
    // Comes last, after the nodes are built and inserted. A return added between Execute and here
    // would skip this call.
    backup.Restore();
}

}  // namespace Zqpf
