/*
 * Drives controls of the graphics and colour pages from the current options. The print-position
 * box turns its options into text at each refresh, and the toner-save controls pass their state on
 * to a title text that the layout assigns to one of them. The colour-correction list reads its
 * feature states through a handler of its own that can hide them. The preview combines option
 * codes into a numeric key and looks the picture up in a map filled at construction, so the codes,
 * the keys built by PreviewKey and the rows of InitBitmapMap must change together. The Defaults
 * buttons empty the profile paths before the base restores the page.
 */
#include "ui/featurecontrols/graphics_controls.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// Copies byte by byte, which is right for ASCII alone; FormatValue passes it nothing but digits
// and a point.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool ReadOption(IDataMgr* data, const std::string& feature, std::string& option) {
    option.clear();
    return data != nullptr && data->GetOptionString(feature, option) == S_OK;
}

LONG ReadInteger(IDataMgr* data, const std::string& feature) {
    std::string value;
    // An option that cannot be read counts as 0, and so does one that does not begin with a
    // number.
    if (!ReadOption(data, feature, value)) return 0;
    return static_cast<LONG>(std::strtol(value.c_str(), nullptr, 10));
}

std::u16string FeatureName(IDataMgr* data, const std::string& feature) {
    std::u16string name;
    if (data == nullptr || !data->GetFeatureDisplayNameStr(feature, name)) name.clear();
    return name;
}

// Shows the title text "TXT_T005_TonerSave" in `state` when the layout
// gives it to the feature `owner`.
void ShowSharedTonerTitle(CCtrlBase& control, IDataMgr* data, const char* owner, LONG state) {
    if (data == nullptr) return;
    std::string feature;
    // A layout without this title may answer false or throw; both mean that there is nothing to
    // show.
    try {
        if (!data->GetLayoutFeature("TXT_T005_TonerSave", feature)) return;
    } catch (const std::invalid_argument&) {
        return;
    }
    // The check box and the combo box both come through here. Without this test the one refreshed
    // last would decide the title's state, even if the title belongs to the other.
    if (feature != owner) return;
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(data, "TXT_T005_TonerSave", "Resource", library, id)) return;
    if (HWND title = GetDlgItem(control.GetDlgWindow(), static_cast<int>(id)); title != nullptr)
        control.ShowState(state, title);
}

}  // namespace

// ---- The print-position summary ----------------------------------------------------------

bool CEditBox_ImageShiftSummary::IsInches() {
    std::vector<std::string> units;
    return m_data != nullptr &&
           m_data->GetFeatureDDAttribute("Units", "DefaultOption", units) == S_OK &&
           !units.empty() && units.front() == "Inches";
}

LONG CEditBox_ImageShiftSummary::ToDisplayUnits(LONG value, bool inches) {
    if (!inches) return value;
    // Working on the magnitude rounds negative shifts like positive ones, and 64 bits hold the
    // negated lowest LONG as well as the product below.
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    // 254 tenths of a millimetre are one inch, so the inner division gives thousandths of an inch,
    // and adding 5 before dividing by 10 rounds to hundredths. For 25 (2.5 mm): 25000 / 254 = 98,
    // 103 / 10 = 10, shown as 0.10.
    const int64_t shown = (magnitude * 1000 / 254 + 5) / 10;
    return static_cast<LONG>(value < 0 ? -shown : shown);
}

std::u16string CEditBox_ImageShiftSummary::FormatValue(LONG value, bool inches) const {
    // Inches take one decimal more than millimetres, to match the hundredths that ToDisplayUnits
    // returns.
    const int decimals = m_decimals + (inches ? 1 : 0);
    const int64_t divisor = decimals >= 2 ? 100 : 10;
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    char text[256] = {};
    // The fraction is padded to two digits in inches, so 5 becomes "0.05" and not "0.5".
    std::snprintf(text, sizeof text, decimals >= 2 ? "%lld.%02lld" : "%lld.%1lld",
                  static_cast<long long>(magnitude / divisor),
                  static_cast<long long>(magnitude % divisor));
    // The sign is written apart from the number, because the whole part of a small negative value
    // is 0 and would lose it: -5 in millimetres gives "-0.5".
    std::u16string out = value < 0 ? u"-" : u"";
    return out + Widen(text);
}

std::u16string CEditBox_ImageShiftSummary::BuildSummary() {
    std::u16string summary;
    std::string position;
    // Without a readable position this line is left out, but the shifts below can still appear.
    if (ReadOption(m_data, "SpecifyPrintPosition", position)) {
        std::u16string option;
        if (!m_data->GetOptionDisplayNameStr("SpecifyPrintPosition", position, option))
            option.clear();
        summary += RemoveMnemonicMarks(FeatureName(m_data, "PrintPositionTitle"));
        summary += u": " + option + u"\r\n";
    }
    // The shifts are listed just for an adjusted position, for example "X:1.0mm, Y:-0.5mm" after
    // the feature's name. A shift that cannot be read shows as zero.
    if (IsCurrentOption(m_data, "PrintPosition", "Adjust")) {
        const bool inches = IsInches();
        const std::u16string unit = inches ? u"\"" : u"mm";
        summary += FeatureName(m_data, "AdjustPrintPosition") + u": X:";
        summary +=
            FormatValue(ToDisplayUnits(ReadInteger(m_data, "LeftRightShift"), inches), inches);
        summary += unit + u", Y:";
        summary += FormatValue(ToDisplayUnits(ReadInteger(m_data, "UpDownShift"), inches), inches);
        summary += unit;
    }
    return summary;
}

int CEditBox_ImageShiftSummary::Refresh(CMsgInfo&) {
    const BYTE flags = GetChangeFlags();
    UpdateText(flags, false);
    // The text is built anew at each refresh whatever the change flags say; they go to UpdateText
    // alone.
    const std::u16string summary = BuildSummary();
    if (m_window != nullptr) SetWindowTextW(m_window, summary.c_str());
    ApplyState();
    return 1;
}

// ---- The application zoom ------------------------------------------------------------------

void CSliderCtrl_AppZoomValue::ApplyState() {
    const LONG state = GetDisplayState();
    // The labels are found by consecutive control ids, so these must stay in one run. A dialog
    // that lacks some of them is no error.
    for (int label = 10533; label <= 10537; ++label)
        if (HWND window = GetDlgItem(m_dialog, label); window != nullptr) ShowState(state, window);
    ApplyStateTo(nullptr);
}

bool CEditBox_AppZoomValue::Validate() {
    std::string display;
    // The tab's name need only occur somewhere in the value. If the value cannot be read or
    // another tab is shown, the box passes, so a text on a tab out of view cannot block the
    // dialog.
    if (!ReadOption(m_data, "CurrentDisplay", display) ||
        display.find("TAB_T005_Graphics") == std::string::npos)
        return true;
    return CEditBox_Value::Validate();
}

// ---- Toner save ----------------------------------------------------------------------------

void CCheckBox_TonerSave::ApplyState() {
    // The owner name differs from the combo box's, so at most one of the two controls moves the
    // title.
    ShowSharedTonerTitle(*this, m_data, "TonerSaveTitle", GetDisplayState());
    ApplyStateTo(nullptr);
}

void CComboBox_TonerSave::ApplyState() {
    ShowSharedTonerTitle(*this, m_data, "TonerSaveTitleComboBox", GetDisplayState());
    ApplyStateTo(nullptr);
}

// ---- The colour-correction lists -----------------------------------------------------------

LONG CCstHandler_GraphicsMode::GetFeatureState(const std::string& feature) {
    const LONG state = CCstHandler_Override::GetFeatureState(feature);
    // The feature's name plays no part here: whatever is asked about through this handler is
    // hidden in the general mode. In other modes the wrapped handler's answer stands.
    if (IsCurrentOption(m_data, "GraphicsMode", "General")) return kCstActionHide;
    return state;
}

// C++ destroys m_handler before the base class part, so the base would otherwise be left holding
// display information that points to a destroyed handler.
CListBox_GraphicsMode::~CListBox_GraphicsMode() {
    // The display information uses the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CListBox_GraphicsMode::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    // The list owns this wrapper and passes it on as a plain pointer, so it must live as long as
    // the display information built over it.
    m_handler = std::make_unique<CCstHandler_GraphicsMode>(m_data->GetCstHandler(), m_data);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

// ---- The image-type preview ----------------------------------------------------------------

CBitmapCtrl_ImageTypePreview::CBitmapCtrl_ImageTypePreview(CSystemUIInfo* info, IDataMgr* data,
                                                           HWND dialog, const std::string& name)
    : CBitmapCtrl(info, data, dialog, name) {
    InitBitmapMap();
    InitOptionMap();
}

void CBitmapCtrl_ImageTypePreview::InitOptionMap() {
    // One table serves several features, so a keyword has the same code wherever it is used, while
    // different features may share a code, as "Photo" and "Saturation" do. The quality codes 0 to
    // 4 fit in the low three bits and the other codes are multiples of 8, so a quality can be
    // combined with them by "or" without a clash.
    static const std::pair<const char*, DWORD> kCodes[] = {
        {"Gray", 0},
        {"Auto", 128},
        {"Standard", 0},
        {"Photo", 8},
        {"Presentation", 16},
        {"Web", 24},
        {"CAD", 32},
        {"POP", 40},
        {"HighSpeed", 1},
        {"HighResolution", 2},
        {"HighQuality", 3},
        {"HalfSpeed", 4},
        {"General", 0},
        {"Expert", 64},
        {"Perceptual", 0},
        {"Saturation", 8},
        {"RelativeColorimetric", 16},
        {"AbsoluteColorimetric", 24},
        {"Recommended", 0},
        {"ICMAdjustment", 256},
        {"CMSAdjustment", 512},
        {"ComplementaryColorConversion", 768},
    };
    for (const auto& [keyword, code] : kCodes) m_options[keyword] = code;
}

void CBitmapCtrl_ImageTypePreview::InitBitmapMap() {
    // The kind is read here, at construction, and decides which set of pictures the map holds from
    // then on.
    const bool ps = IsCurrentOption(m_data, "PDLKind", "PS");
    // The pictures of the qualities 0 to 4 of one key base: standard and
    // high speed share the first, high quality and half speed the third.
    auto row = [this](DWORD base, DWORD standard, DWORD resolution, DWORD quality) {
        const DWORD pictures[5] = {standard, standard, resolution, quality, quality};
        // The bases are multiples of 8, so "or" works like addition: base 136 fills the keys 136
        // to 140.
        for (DWORD q = 0; q < 5; ++q) m_bitmaps[base | q] = pictures[q];
    };
    row(0, 59029, 59030, 59031);
    if (ps) {
        row(128, 59026, 59027, 59028);
        row(136, 59032, 59033, 59034);
        row(144, 59035, 59036, 59037);
        row(152, 59038, 59039, 59040);
        row(160, 59041, 59042, 59043);
        row(168, 59044, 59045, 59046);
        // The bases from 192 up belong to the expert mode, 128 | 64 with the colour-correction
        // code added. This row and the one for 208 reuse the pictures of 152 and 136.
        row(192, 59038, 59039, 59040);
        row(208, 59032, 59033, 59034);
    } else {
        // In this set the resolution picture has the higher id of the last two, unlike the set
        // above, so the third argument exceeds the fourth in each row.
        row(128, 59063, 59065, 59064);
        row(136, 59066, 59068, 59067);
        row(144, 59072, 59074, 59073);
        row(152, 59078, 59080, 59079);
        row(160, 59075, 59077, 59076);
        row(168, 59069, 59071, 59070);
        row(192, 59078, 59080, 59079);
        row(208, 59066, 59068, 59067);
    }
    row(200, 59047, 59048, 59049);
    row(216, 59050, 59051, 59052);
    // These are the adjustment codes 256, 512 and 768 combined with 128. Quality is not part of
    // such a key, so one entry each is enough.
    m_bitmaps[384] = 59054;
    m_bitmaps[640] = 59053;
    m_bitmaps[896] = 59055;
}

DWORD CBitmapCtrl_ImageTypePreview::OptionCode(const std::string& keyword) {
    // Looking up an unlisted keyword adds it to the map with code 0, which is why the function
    // cannot be const.
    return m_options[keyword];
}

DWORD CBitmapCtrl_ImageTypePreview::BitmapOf(DWORD key) { return m_bitmaps[key]; }

DWORD CBitmapCtrl_ImageTypePreview::Code(const std::string& feature) {
    std::string option;
    ReadOption(m_data, feature, option);
    return OptionCode(option);
}

LONG CBitmapCtrl_ImageTypePreview::PreviewKey() {
    std::string kind;
    ReadOption(m_data, "PDLKind", kind);
    const DWORD quality = Code("ImageQuality");
    if (kind == "PS") {
        // An output colour with code 0, such as "Gray", makes the key the bare quality and ignores
        // the image type.
        if (Code("OutputColor") == 0) return static_cast<LONG>(quality);
        // With "Photo" and "HighQuality" the key is 8 | 128 | 3 = 139, which leads to picture
        // 59034.
        if (Code("GraphicsMode") == 0) return static_cast<LONG>(Code("ImageType") | 128 | quality);
        // In the expert mode the colour correction takes the image type's place: "Saturation" with
        // "HighQuality" gives 8 | 192 | 3 = 203, picture 59049.
        return static_cast<LONG>(Code("RGBColorCorrection") | 192 | quality);
    }
    if (kind == "GWL" || kind == "PCL") {
        if (Code("OutputColor") == 0) return static_cast<LONG>(quality);
        // An adjustment other than the recommended one outranks image type and quality:
        // "ICMAdjustment" gives 256 | 128 = 384.
        if (const DWORD adjustment = Code("ImageAdjustmentMode"); adjustment != 0)
            return static_cast<LONG>(adjustment | 128);
        return static_cast<LONG>(Code("ImageType") | 128 | quality);
    }
    return -1;
}

LONG CBitmapCtrl_ImageTypePreview::GetBitmapID() {
    const LONG key = PreviewKey();
    // The sign is tested before the cast, since -1 as a DWORD would become a huge key and leave a
    // useless entry in the map.
    return key < 0 ? 0 : static_cast<LONG>(BitmapOf(static_cast<DWORD>(key)));
}

// ---- Defaults of the colour pages ---------------------------------------------------------

void ForgetProfileFiles(IDataMgr* data) {
    if (data == nullptr) return;
    // The paths are wide text features: they are emptied as the page
    // empties them.
    data->SetOptionW("MonitorICCSetting", u"");
    data->SetOptionW("InputImageICCSetting", u"");
}

int CButton_DefaultColor::RunDefault() {
    // Emptying comes first so that any path the base's defaults do set is not wiped afterwards.
    ForgetProfileFiles(m_data);
    return CButton::RunDefault();
}

int CButton_DefaultProFile::RunDefault() {
    ForgetProfileFiles(m_data);
    return CButton::RunDefault();
}

}  // namespace Zqpf
