/*
 * Shows and edits the trim width as a distance measured from half the paper's long edge. One
 * function, half the edge minus a value, turns the stored number into the shown one and back, and
 * the display information uses it for updates, commits and limits. The spin box and the range text
 * each create their own such information, while the trimming size text reads the stored
 * "TrimWidth" directly. Values stay in tenths of a millimetre and are converted to hundredths of
 * an inch for display. The check box also picks an output paper size for the "PS" driver.
 */
#include "ui/dialogs/booklet/trim_width.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/paper_info.h"
#include "platform/dialog.h"
#include "platform/format.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"

namespace Zqpf {

namespace {

constexpr size_t kFormatLimit = 128;

std::u16string Decimal(long long number) {
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

LONG GetTrimWidthUpperLimit(LONG value, IDataMgr* data) {
    if (data == nullptr) return 0;
    std::string trim;
    if (data->GetOptionString("BookletTrim", trim) != S_OK) return 0;
    long long longEdge = 0;
    // With trimming on, the edge comes from the paper: "StandardPaperSize" holds the name of
    // another feature, and that feature's option is the paper. With trimming off, the stored edge
    // size is used instead. A setting that cannot be read, or a paper without a size, gives 0.
    if (trim != "Off") {
        std::string standard;
        std::string paper;
        if (data->GetOptionString("StandardPaperSize", standard) != S_OK || standard.empty() ||
            data->GetOptionString(standard, paper) != S_OK || paper.empty())
            return 0;
        CPaperInfo info(data->GetDeviceModelMgr(), paper);
        const long long edge = std::max(info.width, info.length);
        if (edge <= 0) return 0;
        // Rounds to the nearest hundred while scaling down: an edge of 420000 becomes 4200.
        longEdge = (edge + 50) / 100;
    } else {
        LONG stored = 0;
        if (data->GetOptionInt("TrimWidthLongEdgeSize", &stored) != S_OK) return 0;
        longEdge = stored;
    }
    // Applying this twice gives the value back as long as the edge stays the same: with an edge of
    // 4200, 100 becomes 2000 and 2000 becomes 100. An odd edge loses its half, 2101 giving 1050.
    // The subtraction is done in 64 bits and clamped, since the result may not fit a LONG.
    const long long limit = longEdge / 2 - value;
    return static_cast<LONG>(std::clamp<long long>(limit, std::numeric_limits<LONG>::min(),
                                                   std::numeric_limits<LONG>::max()));
}

LONG TenthsMillimetreToHundredthsInch(LONG tenths) {
    const long long magnitude = std::llabs(static_cast<long long>(tenths));
    // The first division keeps one digit more than needed, and adding 5 rounds it: 2100 gives
    // 8267, then 827, which is 8.27 inches. Working on the magnitude makes halves round away from
    // zero for both signs.
    const long long inches = (magnitude * 1000 / 254 + 5) / 10;
    return static_cast<LONG>(tenths < 0 ? -inches : inches);
}

std::u16string FormatTrimValue(LONG value, bool inches, const std::u16string& separator) {
    const long long magnitude = std::llabs(static_cast<long long>(value));
    const long long divisor = inches ? 100 : 10;
    std::u16string fraction = Decimal(magnitude % divisor);
    // Without the padding, 805 hundredths would read "8.5" instead of "8.05". Tenths have a single
    // digit and need none.
    if (inches && fraction.size() < 2) fraction.insert(0, 1, u'0');
    return Decimal(magnitude / divisor) + separator + fraction;
}

std::u16string FormatString128(const std::u16string& format,
                               std::initializer_list<std::u16string> arguments) {
    std::u16string out;
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size() && out.size() < kFormatLimit; ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u's') {
                // A "%s" beyond the last argument is dropped from the text. Arguments are copied
                // as they are, so a "%" inside one is not expanded again.
                if (next != arguments.end()) out += *next++;
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    // The loop tests the length before each step, so one long argument can still overshoot the
    // limit; the cut here brings it back to 128.
    if (out.size() > kFormatLimit) out.resize(kFormatLimit);
    return out;
}

// ---- The trim width's display information and controls ----------------------------

namespace {

bool InInches(IDataMgr* data) {
    std::string units;
    // Units that cannot be read count as millimetres.
    return data != nullptr && data->GetOptionString("Units", units) == S_OK && units == "Inches";
}

std::u16string DecimalSeparator(IDataMgr* data) {
    std::u16string separator;
    if (data == nullptr || data->GetOptionW("DecimalComma", separator) != S_OK) separator = u".";
    return separator;
}

std::u16string DisplayName(IDataMgr* data, const char* feature) {
    std::u16string name;
    if (data == nullptr || !data->GetFeatureDisplayNameStr(feature, name)) name.clear();
    return name;
}

// Binds a new trim-width information; false when the feature is missing.
template <class Control>
bool BindTrimWidth(Control& control, std::unique_ptr<CDspInfo> info, CToolTip* toolTip) {
    control.SetDspInfo(std::move(info));
    if (toolTip != nullptr && control.GetWindow() != nullptr) toolTip->AddTool(control.GetWindow());
    // An unavailable feature still gets its state applied, so the control reflects that before the
    // caller learns of the failure.
    if (!control.IsFeatureAvailable()) {
        control.ApplyState();
        return false;
    }
    return true;
}

}  // namespace

bool CDspInfo_TrimWidth::UpdateValue() {
    LONG stored = 0;
    // An unreadable setting counts as 0, which shows as half the long edge. The result tells
    // whether the shown value changed.
    if (m_data == nullptr || m_data->GetOptionInt(m_feature, &stored) != S_OK) stored = 0;
    const LONG shown = GetTrimWidthUpperLimit(stored, m_data);
    if (shown == GetValue()) return false;
    SetValue(shown);
    return true;
}

bool CDspInfo_TrimWidth::CommitValue() {
    if (m_data == nullptr) return false;
    LONG stored = 0;
    if (m_data->GetOptionInt(m_feature, &stored) != S_OK) stored = 0;
    // Compared in shown terms, so an unchanged value causes no write. Otherwise the shown value is
    // turned back before it is stored: with an edge of 4200, a shown 2000 is stored as 100.
    if (GetValue() == GetTrimWidthUpperLimit(stored, m_data)) return false;
    return SUCCEEDED(m_data->SetOptionInt(m_feature, GetTrimWidthUpperLimit(GetValue(), m_data)));
}

LONG CDspInfo_TrimWidth::GetMaxValue() const {
    // Subtracting from half the edge reverses the order, so the largest shown value comes from the
    // smallest stored one. With an edge of 4200, a base range of 0 to 150 shows as 1950 to 2100.
    // The base class is named in the call because these limits are for the stored value;
    // GetMinValue of this class would turn them twice.
    return GetTrimWidthUpperLimit(CDspInfo_Value::GetMinValue(), m_data);
}

LONG CDspInfo_TrimWidth::GetMinValue() const {
    return GetTrimWidthUpperLimit(CDspInfo_Value::GetMaxValue(), m_data);
}

bool CSpinEditBox_TrimWidth::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // The up-down control is found as for any decimal spin box; the
    // information is then the trim width's own.
    const bool available = CSpinEditBox_Decimal::Initialize(toolTip);
    SetDspInfo(std::make_unique<CDspInfo_TrimWidth>(m_data));
    return available;
}

void CSpinEditBox_TrimWidth::ShowInputError() {
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    std::u16string label;
    if (m_dspInfo) label = RemoveMnemonicMarks(TranslateText(m_dspInfo->GetDisplayName()));
    // The display name may carry a placeholder or further lines that do not belong in a message,
    // so it is cut at the first of these marks: "Width: %s" becomes "Width:" once the trailing
    // blank is gone.
    for (const char16_t* cut : {u"%s", u"\r", u"\n"}) {
        const size_t at = label.find(cut);
        if (at != std::u16string::npos) label.erase(at);
    }
    while (!label.empty() && (label.back() == u' ' || label.back() == u'\t')) label.pop_back();
    CCstMessage_01 message(m_data, MessageContext(), m_dialog);
    message.ShowEx(label, FormatValue(minimum), FormatValue(maximum));
}

bool CStaticText_DisplayTrimWidth::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    return BindTrimWidth(*this, std::make_unique<CDspInfo_TrimWidth>(m_data), toolTip);
}

int CStaticText_DisplayTrimWidth::Refresh(CMsgInfo&) {
    GetChangeFlags();
    const bool inches = InInches(m_data);
    LONG minimum = m_dspInfo ? m_dspInfo->GetMinValue() : 0;
    LONG maximum = m_dspInfo ? m_dspInfo->GetMaxValue() : 0;
    // Both limits are computed in tenths of a millimetre and converted last, so rounding to inches
    // does not enter the subtraction.
    if (inches) {
        minimum = TenthsMillimetreToHundredthsInch(minimum);
        maximum = TenthsMillimetreToHundredthsInch(maximum);
    }
    const std::u16string separator = DecimalSeparator(m_data);
    m_shown = FormatString128(
        DisplayName(m_data, "InputRange"),
        {FormatTrimValue(minimum, inches, separator), FormatTrimValue(maximum, inches, separator),
         DisplayName(m_data, inches ? "Units_Inches" : "Units_Millimeter")});
    SetDlgItemTextW(m_dialog, GetControlID(), m_shown.c_str());
    ApplyState();
    return 1;
}

std::u16string FormatTrimmingSize(const std::u16string& format, LONG trimWidth, bool inches,
                                  const std::u16string& separator) {
    const LONG value = inches ? TenthsMillimetreToHundredthsInch(trimWidth) : trimWidth;
    const std::u16string number =
        FormatDecimalValue(value, inches ? 100 : 10, inches ? 2 : 1, separator, false);
    const std::u16string unit = inches ? u"\"" : u"mm";
    // The array holds bare pointers into number and unit, so both strings must stay alive and
    // unchanged until FormatMessageW returns. As an argument array, they are inserted at %1 and
    // %2, not at "%s".
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(number.c_str()),
                                   reinterpret_cast<DWORD_PTR>(unit.c_str())};
    char16_t buffer[512] = {};
    const DWORD written = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                         format.c_str(), 0, 0, buffer, 512, arguments, 2);
    // Zero characters written means failure or an empty result; either way the control is given an
    // empty text.
    return written == 0 ? std::u16string() : std::u16string(buffer, written);
}

int CStaticText_TrimmingSize::Refresh(CMsgInfo&) {
    GetChangeFlags();
    LONG trimWidth = 0;
    if (m_data == nullptr || m_data->GetOptionInt("TrimWidth", &trimWidth) != S_OK) trimWidth = 0;
    const std::u16string text =
        FormatTrimmingSize(m_dspInfo ? m_dspInfo->GetDisplayName() : u"", trimWidth,
                           InInches(m_data), DecimalSeparator(m_data));
    SetDlgItemTextW(m_dialog, GetControlID(), text.c_str());
    ApplyState();
    return 1;
}

int CCheckBox_TrimWidth::OnCommand(CMsgInfo& message) {
    // Read before the base handler runs, so the decision below rests on the state the click left.
    // An indeterminate box does not count as checked.
    const bool checked = IsDlgButtonChecked(m_dialog, GetControlID()) == 1;
    const int result = CCheckBox::OnCommand(message);
    if (!checked || m_data == nullptr) return result;
    std::string pdl, paper;
    if (m_data->GetOptionString("PDLKind", pdl) != S_OK) return 0;
    if (pdl != "PS") return result;
    if (m_data->GetOptionString("PaperSize", paper) != S_OK) return 0;
    // Papers in this list leave the output size as it is. Another paper gets "Tabloid" or "A3" by
    // country, and clearing the box later does not undo that here.
    for (const char* taken : {"A3", "A4", "A5", "B4", "B5", "Statement", "Letter", "Tabloid"})
        if (paper == taken) return result;
    m_data->SetOptionString("BookletOutputPaperSize", IsLetterPaperCountry() ? "Tabloid" : "A3");
    return result;
}

}  // namespace Zqpf
