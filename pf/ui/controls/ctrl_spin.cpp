/*
 * Implements numeric edit boxes with up-down arrows, for whole and decimal numbers, and the
 * helpers that parse, format and convert lengths. A decimal box works on two integer scales: the
 * stored value, and the shown value in the current display unit, whose scale GetDivisor and
 * GetDecimalDigits give. Typed text passes FilterNumericText, which leaves the shown value in
 * m_lastParsed; StoredValueOf converts and limits it before it is set and committed. In the other
 * direction ToDisplay and DisplayText turn the stored value into text. Arrow steps, loss of focus
 * and Validate share this path.
 */
#include "ui/controls/ctrl_spin.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr LONG kLongMax = 0x7FFFFFFF;
// Written as a subtraction because 2147483648 does not fit a 32-bit signed literal.
constexpr LONG kLongMin = -kLongMax - 1;

// Products are computed in 64 bits and brought back to LONG here, so an oversized number stops at
// the limit and does not wrap to the opposite sign.
LONG Saturate(long long value) {
    if (value > kLongMax) return kLongMax;
    if (value < kLongMin) return kLongMin;
    return static_cast<LONG>(value);
}

// An exponent of zero or less gives 1, so callers can pass a difference such as 3 - places
// unchecked. The cap of 18 keeps the product within 64 bits.
long long PowerOfTen(int exponent) {
    long long power = 1;
    for (int i = 0; i < exponent && i < 18; ++i) power *= 10;
    return power;
}

// The decimal logarithm of a divisor, truncated.
int DecimalLog(LONG divisor) {
    // 100 gives 2, and so does 254; a divisor below 10 gives 0.
    int log = 0;
    for (long long v = divisor; v >= 10; v /= 10) ++log;
    return log;
}

// Returns 0 when the layout names no up-down for the box; BuddyWindow turns that into a null
// window.
int ReadBuddyId(IDataMgr* data, const std::string& name) {
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(data, name, "SubResource", library, id)) return 0;
    return static_cast<int>(id);
}

// "%s" by "%s", each argument once, in order; at most `limit` characters.
std::u16string FormatStrings(const std::u16string& format,
                             std::initializer_list<std::u16string> arguments, size_t limit) {
    // Inserted text is not scanned again, so a "%s" inside an argument stays as it is. A
    // placeholder with no argument left is removed.
    std::u16string result;
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
            if (next != arguments.end()) result += *next++;
            ++i;
        } else {
            result += format[i];
        }
    }
    if (result.size() > limit) result.resize(limit);
    return result;
}

// The spin boxes' shared handling of their up-down.
bool InitializeSpin(CCtrlBase& box, bool available, int buddyId) {
    if (available) return true;
    HWND dialog = box.GetDlgWindow();
    HWND buddy = buddyId != 0 ? GetDlgItem(dialog, buddyId) : nullptr;
    if (buddy != nullptr) {
        box.ShowState(kShowHidden, buddy);
    } else {
        box.ShowState(kShowHidden, box.GetWindow());
        box.ShowState(kShowHidden, box.GetTitleWindow());
    }
    return false;
}

HWND BuddyWindow(const CCtrlBase& box, int buddyId) {
    return buddyId != 0 ? GetDlgItem(box.GetDlgWindow(), buddyId) : nullptr;
}

}  // namespace

// ---- Shared number helpers ---------------------------------------------------------------

int GetDisplayUnits(const CCtrlBase& control) {
    // 0 is millimetres and also the answer for a missing or unknown unit. These numbers differ
    // from those of GetLengthInUnit, where 1 is millimetres, 2 inches and 3 points.
    IDataMgr* data = control.GetDataMgr();
    std::string units;
    if (data == nullptr || data->GetOptionString("Units", units) != S_OK) return 0;
    if (units == "Inches") return 1;
    if (units == "Point") return 2;
    return 0;
}

// Gives the number times the divisor as an integer: "3.5" with divisor 100 becomes 300 + 50 = 350.
// The divisor has to be a power of ten, because the fraction digits are added without further
// scaling. When the result is false, value is left untouched.
bool ParseDecimalText(const std::u16string& text, LONG& value, LONG divisor, int places,
                      const std::u16string& separator, bool allowMoreDecimals) {
    const size_t at = separator.empty() ? std::u16string::npos : text.find(separator);
    // With one place allowed, "3.54" is refused here. With allowMoreDecimals set, surplus digits
    // are cut off further down instead.
    if (at != std::u16string::npos && !allowMoreDecimals &&
        text.size() - at - separator.size() > static_cast<size_t>(std::max(places, 0))) {
        return false;
    }
    if (at == std::u16string::npos) {
        value = Saturate(static_cast<long long>(ParseSignedDecimal(text)) * divisor);
        return true;
    }
    if (at == 0) return false;
    // One separator only.
    if (text.find_last_of(separator) != at + separator.size() - 1) return false;
    // The whole part is taken without its sign, which is put on the finished sum. Otherwise "-3.5"
    // would come to -300 + 50, and "-0.5" would lose its sign with the zero.
    const long long whole =
        std::llabs(static_cast<long long>(ParseSignedDecimal(text.substr(0, at)))) * divisor;
    std::u16string fraction = text.substr(at + separator.size());
    const size_t digits = static_cast<size_t>(DecimalLog(divisor));
    // Padding on the right gives the digits their weight: for divisor 100, "5" has to count as 50.
    if (fraction.size() < digits) fraction.append(digits - fraction.size(), u'0');
    fraction.resize(digits);
    long long number = whole + (fraction.empty() ? 0 : ParseSignedDecimal(fraction));
    if (!text.empty() && text[0] == u'-') number = -number;
    value = Saturate(number);
    return true;
}

std::u16string FormatDecimalValue(LONG value, LONG divisor, int places,
                                  const std::u16string& separator, bool omitZeroFraction) {
    if (divisor == 0) divisor = 1;
    if (places <= 0) return Utf8ToWide(std::to_string(value / divisor));
    places = std::min(places, 3);
    const long long magnitude = std::llabs(static_cast<long long>(value));
    const long long whole = magnitude / divisor;
    const long long rest = magnitude % divisor;
    // 1234 with divisor 100 and one place gives whole 12, rest 34 and unit 10, so the fraction is
    // 3 and the text "12.3". Further digits are cut, not rounded; ClampValue adds the half step
    // beforehand where rounding is wanted.
    const long long unit = std::max<long long>(divisor / PowerOfTen(places), 1);
    const long long fraction = rest / unit;
    std::string text;
    if (fraction == 0 && omitZeroFraction) {
        text = std::to_string(whole);
    } else {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%lld.%0*lld", whole, places, fraction);
        text = buffer;
    }
    // The sign comes from the value itself, since a whole part of zero cannot carry it: -50 with
    // divisor 100 has to read "-0.5".
    if (value < 0) text.insert(text.begin(), '-');
    std::u16string wide = Utf8ToWide(text);
    // The number is built with a plain dot, which is swapped for the separator here because that
    // may be longer than one character.
    const size_t dot = wide.find(u'.');
    if (dot != std::u16string::npos) wide.replace(dot, 1, separator);
    return wide;
}

std::uint32_t GetLengthInUnit(const LengthValue& length, int places, int unit) {
    std::uint32_t value = 0;
    int exponent = 0;
    // Unit 0 is micrometres and returns unrounded. Unit 1 counts thousandths of a millimetre,
    // units 2 and 3 hundred-thousandths of an inch and of a point. The exponent is the number of
    // digits that FormatLengthInUnit will cut.
    switch (unit) {
        case 0:
            return length.micrometres;
        case 1:
            value = length.micrometres;
            exponent = 3 - places;
            break;
        case 2:
            value = length.inchUnits;
            exponent = 5 - places;
            break;
        case 3:
            value = length.inchUnits * 72u;
            exponent = 5 - places;
            break;
        default:
            throw std::invalid_argument("Unknown aUnit(%d).\n");
    }
    if (length.round && exponent > 0) {
        // Adds half of the last place kept. 12360 micrometres with one place has exponent 2 and
        // half 500; (123600 + 500) / 10 is 12410, which is then cut to 12.4.
        const auto half = static_cast<std::uint32_t>(5 * PowerOfTen(exponent));
        value = (10u * value + half) / 10u;
    }
    return value;
}

bool FormatLengthInUnit(const LengthValue& length, char* buffer, int places, int unit) {
    // The caller's buffer must hold 64 characters: its last one is written at the end even when
    // the text is short.
    constexpr size_t kSize = 64;
    const std::uint32_t value = GetLengthInUnit(length, places, unit);
    std::uint32_t whole = value;
    std::uint32_t fraction = 0;
    if (unit == 1) {
        whole = value / 1000u;
        fraction = static_cast<std::uint32_t>((value % 1000u) / PowerOfTen(3 - places));
    } else if (unit == 2 || unit == 3) {
        whole = value / 100000u;
        fraction = static_cast<std::uint32_t>((value % 100000u) / PowerOfTen(5 - places));
    }
    if (places <= 0) {
        std::snprintf(buffer, kSize, "%u", whole);
    } else {
        std::snprintf(buffer, kSize, "%u%c%0*u", whole, length.separator, std::min(places, 5),
                      fraction);
    }
    buffer[kSize - 1] = '\0';
    return true;
}

// ---- CSpinEditBox ----------------------------------------------------------------------

CSpinEditBox::CSpinEditBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                           const std::string& name)
    : CEditBox_Value(info, data, dialog, name), m_buddyId(ReadBuddyId(data, name)) {}

bool CSpinEditBox::Initialize(CToolTip* toolTip) {
    return InitializeSpin(*this, CCtrlBase::Initialize(toolTip), m_buddyId);
}

void CSpinEditBox::ApplyState() {
    ApplyStateTo(nullptr);
    // The arrows get the same state as the box, so they cannot stay usable beside a disabled
    // field.
    if (HWND buddy = BuddyWindow(*this, m_buddyId)) ApplyStateTo(buddy);
}

bool CSpinEditBox::IsControlID(int id) const {
    // m_buddyId is 0 for a box without arrows, so id 0 has to be refused first.
    return id != 0 && (id == m_controlId || id == m_buddyId);
}

bool CSpinEditBox::IsControlWindow(HWND window) const {
    return window != nullptr && (window == m_window || window == BuddyWindow(*this, m_buddyId));
}

void CSpinEditBox::UpdateText(BYTE flags, bool valueChanged) {
    CEditBox_Value::UpdateText(flags, valueChanged);
    if (!m_dspInfo) return;
    HWND buddy = BuddyWindow(*this, m_buddyId);
    // The message takes the lower limit in wParam and the upper one in lParam, both in display
    // units.
    SendMessageW(buddy, UDM_SETRANGE32, static_cast<WPARAM>(ToDisplay(m_dspInfo->GetMinValue())),
                 static_cast<LPARAM>(ToDisplay(m_dspInfo->GetMaxValue())));
}

int CSpinEditBox::OnDeltaPos(CMsgInfo& message) {
    auto* record = reinterpret_cast<NMUPDOWN*>(message.GetLParam());
    if (!m_dspInfo || record == nullptr) return 1;
    std::u16string text = GetWindowText();
    LONG current = ToInternal(ParseSignedDecimal(text));
    // True means the text was refused; the step then starts from the feature's value and not from
    // the number parsed above.
    if (FilterNumericText(text)) current = m_dspInfo->GetValue();
    record->iPos = current;
    SendMessageW(BuddyWindow(*this, m_buddyId), UDM_SETPOS32, 0, static_cast<LPARAM>(current));
    // Added in 64 bits so that a step at the edge of LONG cannot wrap. The upper bound is raised
    // to at least the minimum because std::clamp is undefined for crossed bounds.
    const long long next = static_cast<long long>(current) + record->iDelta;
    const LONG limited = static_cast<LONG>(
        std::clamp<long long>(next, m_dspInfo->GetMinValue(),
                              std::max(m_dspInfo->GetMinValue(), m_dspInfo->GetMaxValue())));
    m_dspInfo->SetValue(limited);
    if (m_dspInfo->CommitValue()) message.PostRefresh();
    return 1;
}

int CSpinEditBox::OnUpdate(CMsgInfo&) {
    // The undo below changes the text again; that change is not judged.
    if (m_undoing) return 1;
    const std::u16string text = GetWindowText();
    std::u16string plain;
    // Commas are taken out before the range test, so a pasted "1,200" is judged and shown as 1200.
    for (char16_t c : text)
        if (c != u',') plain += c;
    if (IsInRange(plain)) {
        if (plain != text) SetTextAndSelect(plain);
    } else {
        m_undoing = true;
        SendMessageW(m_window, EM_UNDO, 0, 0);
        m_undoing = false;
    }
    // An edit control can undo its own undo, which would bring the refused text back. Emptying the
    // buffer prevents that and makes the present text the one a later undo returns to.
    SendMessageW(m_window, EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

// ---- CEditBox_Decimal ------------------------------------------------------------------

CEditBox_Decimal::CEditBox_Decimal(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                   const std::string& name, int places, LONG divisor, bool unitFlag)
    : CEditBox_Value(info, data, dialog, name), m_places(places), m_unitFlag(unitFlag) {
    // The scale is kept at 1 or more because values are later divided by it.
    m_scale = divisor > 0 ? divisor : 1;
    if (data == nullptr || data->GetOptionW("DecimalComma", m_separator) != S_OK)
        m_separator.clear();
    // Without a separator a decimal text could not be written or read.
    if (m_separator.empty()) m_separator = u".";
}

LONG CEditBox_Decimal::ToInternal(LONG shown) {
    if (!m_unitFlag) return shown;
    // Rounding works on the magnitude and the sign is put back afterwards, so negative values
    // round like positive ones.
    const long long v = std::llabs(static_cast<long long>(shown));
    const long long sign = shown < 0 ? -1 : 1;
    switch (GetDisplayUnits(*this)) {
        case 1:
            // Hundredths of an inch to tenths of a millimetre: 354 goes through 89916, 8991 and
            // 8996 to 899, so 3.54 in becomes 89.9 mm.
            return Saturate(sign * (((v * 254) / 10 + 5) / 10));
        case 2:
            // Points to tenths of a millimetre: 72 gives 1000 thousandths of an inch, then 2540,
            // and after rounding 254, or 25.4 mm.
            return Saturate(sign * (((((v * 1000) / 72) * 254) / 100 + 5) / 10));
        default:
            return shown;
    }
}

LONG CEditBox_Decimal::ToDisplay(LONG stored) {
    if (!m_unitFlag) return stored;
    const long long v = std::llabs(static_cast<long long>(stored));
    const long long sign = stored < 0 ? -1 : 1;
    switch (GetDisplayUnits(*this)) {
        case 1:
            // 900 goes through 3543 and 3548 to 354. Converting that back gives 899, so a round
            // trip can move a stored value.
            return Saturate(sign * (((v * 1000) / 254 + 5) / 10));
        case 2:
            return TenthsMmToPoints(stored);
        default:
            return stored;
    }
}

LONG CEditBox_Decimal::GetDivisor() {
    // Has to change together with GetDecimalDigits. A scale of 10 with one place gives 10 and 1 in
    // millimetres, 100 and 2 in inches, 1 and 0 in points.
    if (!m_unitFlag) return m_scale;
    switch (GetDisplayUnits(*this)) {
        case 1:
            return m_scale * 10;
        case 2:
            return std::max<LONG>(m_scale / 10, 1);
        default:
            return m_scale;
    }
}

int CEditBox_Decimal::GetDecimalDigits() {
    if (!m_unitFlag) return m_places;
    switch (GetDisplayUnits(*this)) {
        case 1:
            return m_places + 1;
        case 2:
            return std::max(m_places - 1, 0);
        default:
            return m_places;
    }
}

// The maximum is the first argument. Both are LONG, so the compiler does not notice a swap.
void CEditBox_Decimal::GetRange(LONG& maximum, LONG& minimum) {
    maximum = ToDisplay(GetStoredMax());
    minimum = ToDisplay(GetStoredMin());
}

std::u16string CEditBox_Decimal::FormatValue(LONG shown) {
    return FormatDecimalValue(shown, GetDivisor(), GetDecimalDigits(), m_separator, false);
}

// Returns true for text that is refused. Accepted text leaves its shown value in m_lastParsed;
// refused text leaves the earlier value there, and StepValue relies on that.
bool CEditBox_Decimal::FilterNumericText(std::u16string& text) {
    if (text.empty()) return true;
    const size_t start = text[0] == u'-' ? 1 : 0;
    if (start == text.size()) return true;  // "-"
    for (size_t i = start; i < text.size(); ++i) {
        const bool digit = text[i] >= u'0' && text[i] <= u'9';
        if (!digit && m_separator.find(text[i]) == std::u16string::npos) return true;
    }
    LONG parsed = 0;
    if (!ParseDecimalText(text, parsed, GetDivisor(), GetDecimalDigits(), m_separator, false))
        return true;
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    if (parsed > maximum || parsed < minimum) return true;
    m_lastParsed = parsed;
    return false;
}

LONG CEditBox_Decimal::ClampValue(LONG value, LONG maximum, LONG minimum, LONG divisor,
                                  int places) {
    const LONG m = std::max(minimum, std::min(value, maximum));
    const int d = DecimalLog(divisor);
    if (m == 0 || places >= d) return m;
    // Half of the last visible place, added because formatting cuts: 125 with divisor 100 and one
    // place becomes 130 and shows "1.3".
    const long long half = 5 * PowerOfTen(d - places - 1);
    // The half step is left out where it would pass the limit: with a maximum of 127, 125 stays
    // and shows "1.2".
    if (m > 0 && m + half <= maximum) return static_cast<LONG>(m + half);
    if (m < 0 && m - half >= minimum) return static_cast<LONG>(m - half);
    return m;
}

// The inner std::max keeps the bounds in order for std::clamp; if the stored limits cross, the
// minimum wins.
LONG CEditBox_Decimal::StoredValueOf(LONG shown) {
    // A shown value inside the shown range may still convert to one just
    // past the stored range (3.54 in is 89.9 mm where 90.0 is the least):
    // what is stored is held to the stored range, whichever way the box
    // was left (Enter, Tab or a step of its arrows).
    return std::clamp(ToInternal(shown), GetStoredMin(), std::max(GetStoredMin(), GetStoredMax()));
}

std::u16string CEditBox_Decimal::DisplayText(LONG shown) {
    if (m_unitFlag) {
        LONG maximum = 0;
        LONG minimum = 0;
        GetRange(maximum, minimum);
        shown = ClampValue(shown, maximum, minimum, GetDivisor(), GetDecimalDigits());
    }
    return FormatValue(shown);
}

void CEditBox_Decimal::SetDisplayValue(LONG shown) { SetTextAndSelect(DisplayText(shown)); }

// Lets callers skip writing back a text nobody changed. A stored 900 shows as 3.54 in, which would
// convert back to 899, so merely leaving the box could alter the value.
bool CEditBox_Decimal::ShowsKeptValue(const std::u16string& text) {
    return m_dspInfo && text == DisplayText(ToDisplay(m_dspInfo->GetValue()));
}

void CEditBox_Decimal::UpdateValue() {
    if (m_dspInfo) {
        // Sets the starting point for the next arrow step, which is used even if the text has
        // become unreadable by then.
        m_lastParsed = ToDisplay(m_dspInfo->GetValue());
        SetDisplayValue(m_lastParsed);
    }
    ApplyState();
}

const std::u16string& CEditBox_Decimal::GetTitleText() {
    // The text is kept in a member, so the returned reference shows new content after the next
    // call.
    m_titleText = CCtrlBase::GetTitleText();
    if (m_titleText.find(u"%s") == std::u16string::npos) return m_titleText;
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    // Indexed by GetDisplayUnits, so the order must match its 0, 1 and 2.
    static const char* const kUnitNames[] = {"Units_Millimeter", "Units_Inches", "Units_Points"};
    const int units = GetDisplayUnits(*this);
    std::u16string unitText;
    std::u16string rangeFormat;
    if (m_data != nullptr) {
        m_data->GetFeatureDisplayNameStr(kUnitNames[units], unitText);
        m_data->GetFeatureDisplayNameStr("InputRange", rangeFormat);
    }
    // The format receives minimum, maximum and unit in that order. Without m_data it is empty, and
    // the "%s" in the title just disappears.
    const std::u16string range =
        FormatStrings(rangeFormat, {FormatValue(minimum), FormatValue(maximum), unitText}, 128);
    m_titleText = FormatStrings(m_titleText, {range}, 256);
    return m_titleText;
}

int CEditBox_Decimal::OnKillFocus(CMsgInfo& message) {
    std::u16string text = GetWindowText();
    if (!FilterNumericText(text)) {
        // An unchanged text is not stored again, but the refresh is posted in either case.
        if (m_dspInfo && !ShowsKeptValue(text)) {
            m_dspInfo->SetValue(StoredValueOf(m_lastParsed));
            m_dspInfo->CommitValue();
        }
        message.PostRefresh();
        return 1;
    }
    // When ShouldValidate declines, the refused text stays in the box without a message.
    if (!ShouldValidate(&message)) return 1;
    DisarmSpin();
    ShowInputError();
    if (m_dspInfo) SetWindowTextW(m_window, DisplayText(ToDisplay(m_dspInfo->GetValue())).c_str());
    SetFocus(m_window);
    return 1;
}

// ---- CSpinEditBox_Decimal ---------------------------------------------------------------

CSpinEditBox_Decimal::CSpinEditBox_Decimal(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                           const std::string& name, int places, LONG divisor,
                                           bool unitFlag)
    : CEditBox_Decimal(info, data, dialog, name, places, divisor, unitFlag),
      m_buddyId(ReadBuddyId(data, name)) {}

bool CSpinEditBox_Decimal::Initialize(CToolTip* toolTip) {
    return InitializeSpin(*this, CCtrlBase::Initialize(toolTip), m_buddyId);
}

void CSpinEditBox_Decimal::ApplyState() {
    ApplyStateTo(nullptr);
    if (HWND buddy = BuddyWindow(*this, m_buddyId)) ApplyStateTo(buddy);
}

bool CSpinEditBox_Decimal::IsControlID(int id) const {
    return id != 0 && (id == m_controlId || id == m_buddyId);
}

bool CSpinEditBox_Decimal::IsControlWindow(HWND window) const {
    return window != nullptr && (window == m_window || window == BuddyWindow(*this, m_buddyId));
}

void CSpinEditBox_Decimal::UpdateText(BYTE flags, bool valueChanged) {
    CEditBox_Decimal::UpdateText(flags, valueChanged);
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    SendMessageW(BuddyWindow(*this, m_buddyId), UDM_SETRANGE32, static_cast<WPARAM>(minimum),
                 static_cast<LPARAM>(maximum));
}

LONG CSpinEditBox_Decimal::StepValue(CMsgInfo& message) {
    std::u16string text = GetWindowText();
    // The result is not needed: good text updates m_lastParsed, and bad text leaves the last good
    // value to step from.
    FilterNumericText(text);
    const auto* record = reinterpret_cast<const NMUPDOWN*>(message.GetLParam());
    const int delta = record != nullptr ? record->iDelta : 0;
    // One step is one unit of the last shown place: divisor 100 gives 1 with two digits and 10
    // with one.
    const long long step = std::max<long long>(GetDivisor() / PowerOfTen(GetDecimalDigits()), 1);
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    const long long next = static_cast<long long>(m_lastParsed) + step * delta;
    return static_cast<LONG>(std::clamp<long long>(next, minimum, std::max(minimum, maximum)));
}

int CSpinEditBox_Decimal::OnDeltaPos(CMsgInfo& message) {
    // m_lastParsed is in shown units. One step up from 3.54 in gives 355, which StoredValueOf
    // turns into 902 if the limits allow it.
    m_lastParsed = StepValue(message);
    if (m_dspInfo) {
        m_dspInfo->SetValue(StoredValueOf(m_lastParsed));
        m_dspInfo->CommitValue();
    }
    message.PostRefresh();
    return 1;
}

bool CSpinEditBox_Decimal::Validate() {
    std::u16string text = GetWindowText();
    if (FilterNumericText(text)) {
        // The kept value is back in the box before the message appears, the reverse of the order
        // in OnKillFocus.
        if (m_dspInfo)
            SetWindowTextW(m_window, DisplayText(ToDisplay(m_dspInfo->GetValue())).c_str());
        // Set just for the time of the message and the focus change, and cleared before returning.
        m_closing = true;
        ShowInputError();
        SetFocus(m_window);
        m_closing = false;
        return false;
    }
    if (m_dspInfo && !ShowsKeptValue(text)) {
        m_dspInfo->SetValue(StoredValueOf(m_lastParsed));
        m_dspInfo->CommitValue();
    }
    // True says that the text was acceptable; the result of CommitValue is not passed on.
    return true;
}

}  // namespace Zqpf
