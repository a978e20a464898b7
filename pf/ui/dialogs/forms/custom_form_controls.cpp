/*
 * Connects the controls of a dialog for user-defined paper sizes to the option store and to the
 * stored forms. The controls work mainly through shared option strings: one writes an option and
 * posts a refresh, and the others read the options again when they refresh. Controls with rules of
 * their own build a handler over the data manager's handler in Initialize, which has to succeed
 * before their display information can be used. Picking a list row or ticking the add box hands
 * the longer steps to CCustomFormEditor. The unit, rounding and preview arithmetic stands apart in
 * plain functions that need no window.
 */
#include "ui/dialogs/forms/custom_form_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "framework/base/value_encoders.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/paint.h"
#include "ui/dialogs/forms/custom_form.h"
#include "ui/dialogs/forms/custom_form_names.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

using namespace customform;

namespace {

// These are resource numbers: kSharedFormIcon names an icon group, the others name strings that go
// through LoadText.
constexpr UINT kNameColumnTitle = 20487;
constexpr UINT kSizeColumnTitle = 20488;
constexpr UINT kSharedFormIcon = 20503;
constexpr UINT kRangePattern = 20505;
constexpr UINT kUnitMillimetres = 13093;
constexpr UINT kUnitInches = 20506;
constexpr UINT kUnitPoints = 35235;
constexpr UINT kNumberPattern = 50128;
constexpr UINT kCloseCaption = 4008;

// The longest size text the boxes read.
constexpr size_t kSizeTextLimit = 255;

// Shared by the size boxes. A message window takes the focus away, which would run OnKillFocus
// again and stack a second message on the first, so the flag is set around each message and tested
// on entry.
bool s_sizeMessageShowing = false;

// Without a manager, or after a failed read, the result is empty. Callers can therefore compare it
// with a name such as "On" directly and get a plain no.
std::string Option(IDataMgr* data, const char* feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

std::u16string StringContext(IDataMgr* data) {
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    return context;
}

// The fallback replaces an empty resource as well as one that cannot be loaded, so a missing
// translation does not leave a caption or a pattern blank.
std::u16string LoadText(IDataMgr* data, UINT id, const char16_t* fallback) {
    std::u16string text;
    if (data == nullptr || !data->LoadResourceString(StringContext(data), id, text) || text.empty())
        text = fallback;
    return text;
}

// Without dialog information the sheet counts as the document sheet, which keeps the OK button
// visible.
LONG SheetKindOf(CSystemUIInfo* info) {
    return info != nullptr ? info->GetSheetKind() : kCustomFormDocumentSheet;
}

// Lifts a level to at least dimmed; a stricter level found by the wrapped rules is kept.
LONG Raise(LONG level) { return std::max<LONG>(level, kCstActionDimout); }

// The first number of a description attribute.
bool AttributeNumber(IDataMgr* data, const std::string& feature, const char* keyword,
                     double& value) {
    std::vector<std::string> values;
    if (data == nullptr || data->GetFeatureDDAttribute(feature, keyword, values) != S_OK ||
        values.empty())
        return false;
    // The end pointer tells a real 0 from text without a number. Text after the number is ignored,
    // so "2100 x" reads as 2100. strtod also accepts infinity and NaN, which the finite test
    // refuses. On failure the caller's value stays untouched.
    const char* text = values.front().c_str();
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool AttributeInteger(IDataMgr* data, const std::string& feature, const char* keyword,
                      LONG& value) {
    double parsed = 0;
    if (!AttributeNumber(data, feature, keyword, parsed)) return false;
    // The range is tested before the cast because converting a double outside LONG's range is
    // undefined. The cast then drops a fraction: 99.9 becomes 99.
    if (parsed < static_cast<double>(std::numeric_limits<LONG>::min()) ||
        parsed > static_cast<double>(std::numeric_limits<LONG>::max()))
        return false;
    value = static_cast<LONG>(parsed);
    return true;
}

// The PostScript variant of a description older than 1.2 takes the sizes'
// limits from the printer's custom page size instead of the description.
bool UsesPostScriptLimits(IDataMgr* data) {
    if (Option(data, "PDLKind") != "PS") return false;
    std::string version;
    // A description that states no version counts as an old one.
    if (data->GetGlobalAttributeString("*DXDSpecVersion:", version) != S_OK) return true;
    // The margin absorbs rounding of the parsed number: "1.2" differs by about 0 and counts as
    // new, while "1.1" differs by 0.1 and counts as old.
    return !(1.2 - std::strtod(version.c_str(), nullptr) < 0.0005);
}

// The custom page size's limits in tenths of a millimetre: the minimum
// rounded up, the maximum rounded down.  The model's custom-size features
// answer them from the printer's custom page size in this variant.
bool PostScriptLimits(IDataMgr* data, bool width, LONG& minimum, LONG& maximum) {
    const char* feature = width ? "CustomPageWidth" : "CustomPageLength";
    double low = 0;
    double high = 0;
    if (!AttributeNumber(data, feature, "*MinValue:", low) ||
        !AttributeNumber(data, feature, "*MaxValue:", high))
        return false;
    // Rounding inward keeps the shown limits within the real ones. It can empty a very narrow
    // range: 100.2 to 100.8 becomes 101 to 100, which the last test reports as a failure.
    minimum = static_cast<LONG>(std::ceil(low));
    maximum = static_cast<LONG>(std::floor(high));
    return minimum <= maximum;
}

// Pads with leading zeros up to the width: 5 with width 2 gives "05", and 123 stays "123". The
// characters are plain digits and a sign, so widening them one by one is enough.
std::u16string Digits(long long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

std::u16string FormatInserts(const std::u16string& pattern,
                             const std::vector<std::u16string>& inserts) {
    // The array holds bare pointers into the inserts, which must therefore live until the call
    // returns. The pattern's %1, %2 and so on pick entries by position.
    std::vector<DWORD_PTR> arguments;
    for (const std::u16string& insert : inserts)
        arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
    // A failed call, such as one whose text does not fit the 1024 characters, writes nothing and
    // gives an empty string. FormatFormDecimal relies on that to fall back to a plain join.
    std::vector<char16_t> buffer(1024);
    const DWORD written =
        FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, pattern.c_str(),
                       0, 0, buffer.data(), static_cast<DWORD>(buffer.size()), arguments.data(),
                       static_cast<DWORD>(arguments.size()));
    return std::u16string(buffer.data(), written);
}

}  // namespace

// ---- Texts and sizes -----------------------------------------------------------------------

int CustomFormUnitOf(const std::string& units) {
    // The numbers are the unit codes that FormatFormLength switches on. An unknown or unreadable
    // unit gives 0, which means millimetres.
    if (units == "Inches") return 1;
    if (units == "Point") return 2;
    return 0;
}

// The value counts tenths or hundredths, as the divisor says. It is split into whole and fraction,
// and the pattern joins the two. A divisor of 0 or less shows the bare number instead of dividing.
std::u16string FormatFormDecimal(LONG value, LONG divisor, const std::u16string& pattern,
                                 const std::u16string& separator) {
    const long long v = value;
    if (divisor <= 0) return Digits(v, 1);
    // The sign goes before the whole number once, not into both parts.
    const long long magnitude = std::llabs(v);
    // Working on the magnitude keeps the sign of small values: -5 with divisor 10 splits into 0
    // and 5, and the minus put before the whole part gives "-0.5". Dividing -5 itself would yield
    // a 0 without a sign.
    std::u16string whole = Digits(magnitude / divisor, 1);
    if (v < 0) whole.insert(whole.begin(), u'-');
    // Hundredths need two digits: 805 splits into 8 and 5 and must read "8.05", not "8.5".
    const std::u16string fraction = Digits(magnitude % divisor, divisor == 100 ? 2 : 1);
    std::u16string shape = pattern.empty() ? std::u16string(u"%1.%2") : pattern;
    // The separator goes into the pattern before the numbers do, and only the pattern's first dot
    // is replaced: with a comma "%1.%2" becomes "%1,%2".
    const size_t dot = shape.find(u'.');
    if (dot != std::u16string::npos) shape.replace(dot, 1, separator);
    std::u16string text = FormatInserts(shape, {whole, fraction});
    if (text.empty()) text = whole + separator + fraction;
    return text;
}

std::u16string FormatFormLength(LONG tenthsMm, int unit, const std::u16string& pattern,
                                const std::u16string& separator) {
    switch (unit) {
        case 1: {
            const long long magnitude = std::llabs(static_cast<long long>(tenthsMm));
            // An inch is 254 tenths of a millimetre, so this computes thousandths of an inch and
            // then rounds them to hundredths. For 2100: 2100000 / 254 is 8267, plus 5 is 8272,
            // divided by 10 is 827, shown as "8.27". Rounding the magnitude treats negative values
            // alike.
            long long hundredths = (magnitude * 1000 / 254 + 5) / 10;
            if (tenthsMm < 0) hundredths = -hundredths;
            return FormatFormDecimal(static_cast<LONG>(hundredths), 100, pattern, separator);
        }
        case 2:
            // Points are shown as whole numbers, so neither the pattern nor the separator is used.
            return Digits(TenthsMmToPoints(tenthsMm), 1);
        default:
            return FormatFormDecimal(tenthsMm, 10, pattern, separator);
    }
}

std::u16string FormatFormRange(const std::u16string& pattern, const std::u16string& minWidth,
                               const std::u16string& maxWidth, const std::u16string& minLength,
                               const std::u16string& maxLength, const std::u16string& unitName) {
    // The order is fixed by the pattern's numbering: %1 to %3 are the width's limits and unit, %4
    // to %6 the length's. The unit is passed twice because each half has its own place for it.
    return FormatInserts(pattern, {minWidth, maxWidth, unitName, minLength, maxLength, unitName});
}

// Scales a form to pixels with its top left corner at 0, 0. The sizes and maxima need one common
// unit, since only their ratios count.
RECT CustomFormOutline(double width, double length, double maxWidth, double maxLength,
                       int clientWidth, int clientHeight) {
    RECT outline{};
    // Written as a negated comparison, the test also refuses NaN. The empty rectangle tells
    // OnPaint to draw no outline.
    if (!(width > 0) || !(length > 0) || clientWidth <= 0 || clientHeight <= 0) return outline;
    // Without a maximum the form itself is the frame: never divide by 0.
    double a = maxWidth > 0 ? maxWidth : width;
    double b = maxLength > 0 ? maxLength : length;
    // A form as large as the frame still leaves the outline a margin.
    while (width >= a || length >= b) {
        // Both sides of the frame grow by the same factor, so its shape stays. A 3000 by 3000 form
        // in a 3000 by 4000 frame gets 3300 by 4400 after one round. The loop ends because both
        // sides are above 0 here.
        a *= 1.1;
        b *= 1.1;
    }
    // One scale for both directions keeps the form's proportions. With a 2100 by 2970 form, a 2970
    // by 4320 maximum and a longer window side of 100 pixels, the outline is 48 by 68: 2100 / 4320
    // * 100 is 48.6 and 2970 / 4320 * 100 is 68.75, both cut down.
    const double scale = std::max(a, b);
    const double side = std::max(clientWidth, clientHeight);
    outline.right = static_cast<LONG>(width / scale * side);
    outline.bottom = static_cast<LONG>(length / scale * side);
    return outline;
}

// Looks for a window size near the given one whose sides have the ratio of the largest form, by
// moving one side at a time. The start size comes back when no candidate qualifies.
SIZE FitCustomFormPreview(int width, int height, double maxWidth, double maxLength) {
    SIZE start{width, height};
    const long long wUnits = static_cast<long long>(maxWidth / 10);
    const long long lUnits = static_cast<long long>(maxLength / 10);
    if (width <= 0 || height <= 0 || wUnits <= 0 || lUnits <= 0) return start;
    // Comparing cross products avoids fractions: the error is 0 when w / h equals wUnits / lUnits.
    auto error = [&](long long w, long long h) { return std::llabs(w * lUnits - h * wUnits); };
    // Each candidate moves one side, a pixel at a time, while the ratio
    // error does not grow; it counts when the best error seen is small.
    struct Move {
        int dw, dh;
        long long tolerance;
    };
    // The tolerance is what one pixel of the other side contributes to the error, so an accepted
    // candidate is off by less than that pixel. The order matters, because the first candidate
    // that passes is returned and shrinking the width is tried first.
    const Move moves[] = {{-1, 0, wUnits}, {1, 0, wUnits}, {0, -1, lUnits}, {0, 1, lUnits}};
    for (const Move& move : moves) {
        long long w = width;
        long long h = height;
        long long best = error(w, h);
        bool found = false;
        for (;;) {
            // Leaving here, or at a side that would reach 0, keeps found false, so this move gives
            // no candidate.
            if (w >= wUnits || h >= lUnits) break;
            const long long nw = w + move.dw;
            const long long nh = h + move.dh;
            if (nw <= 0 || nh <= 0) break;
            const long long next = error(nw, nh);
            // The step that makes things worse is not taken. From 100 by 100 with 297 by 432
            // units, the width shrinks until 69 has the error 108. Width 68 would have 324, so the
            // walk stops, and as 108 is below 297 the result is 69 by 100.
            if (next > error(w, h)) {
                found = best < move.tolerance;
                break;
            }
            w = nw;
            h = nh;
            best = std::min(best, next);
        }
        // A growing move passes only if it never left the start, so the window does not become
        // larger than it was.
        if (found && w <= width && h <= height)
            return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
    }
    return start;
}

// ---- Rule handlers ------------------------------------------------------------------------

LONG CCstHandler_DeleteCustomForm::GetFeatureState(const std::string& feature) {
    const LONG level = CCstHandler_Override::GetFeatureState(feature);
    if (m_forms == nullptr) return level;
    const std::string key = Option(m_data, kList);
    FormRecord record;
    // Without a picked form, or when the stores no longer know the name, there is nothing to
    // protect and the rules' own level stands.
    if (key.empty() || key == kNone || !m_forms->FindByInternalName(key, record)) return level;
    const LONG access = m_forms->GetCommonFormsAccess();
    // Access 1 dims deletion for shared forms, access 2 for forms flagged FORM_PRINTER. A per-user
    // form under access 1 stays at the level of the rules.
    if ((access == 1 && record.kind == kFormKindCommon) ||
        (access == 2 && record.formFlags == FORM_PRINTER))
        return Raise(level);
    return level;
}

bool CCstHandler_AddCustomForm::Check(void* reserved, DWORD reservedValue,
                                      const std::string& feature, const std::string& option,
                                      CWhyCstInfo* why, bool resetPending) {
    // The general rules come first, and their refusal is final. The stores are counted only after
    // they agree.
    if (!CCstHandler_Override::Check(reserved, reservedValue, feature, option, why, resetPending))
        return false;
    // Only ticking the box asks for room; clearing it always may.
    if (feature != kAdd || option != "On" || Option(m_data, kAdd) == "On") return true;
    if (m_forms == nullptr || m_data == nullptr || why == nullptr) return true;
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    // The decision is left to a function of plain counts and flags; this method gathers its inputs
    // and carries the verdict into the conflict information.
    const AddCustomFormVerdict verdict =
        JudgeAddCustomForm(m_forms->CountLocalForms(), m_forms->GetMaxLocalForms(manager),
                           m_forms->CountCommonForms(), m_forms->GetMaxCommonForms(manager),
                           Option(m_data, kShare) == "On", m_forms->GetCommonFormsAccess());
    if (verdict.kind == 0) return true;
    // The stores' verdict adds to what the rules found; a stricter rule
    // keeps its level.
    if (why->GetLevel() < verdict.kind) why->SetLevel(verdict.kind);
    if (verdict.forceShareOff) why->AddSolution(kShare, "Off", verdict.kind);
    if (!verdict.message.empty()) why->SetMessageName(verdict.message);
    // A conflict with the stores travels in the conflict information alone; the result stays true
    // even when a level or message was set.
    return true;
}

bool CCstHandler_AddCustomForm::CheckAndSolve(void* reserved, DWORD reservedValue,
                                              const std::string& feature, const std::string& option,
                                              CFinalSolutionsInfo* finalSolutions) {
    if (!CCstHandler_Override::CheckAndSolve(reserved, reservedValue, feature, option,
                                             finalSolutions))
        return false;
    if (feature != kAdd || option != "On" || m_forms == nullptr || m_data == nullptr ||
        finalSolutions == nullptr)
        return true;
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    // With the shared store full, room in the per-user store and sharing on, the solution turns
    // sharing off so that the form can go to the per-user store. For example, 20 shared forms of
    // at most 20 and 3 per-user forms of at most 50 lead there. Access 1 turns sharing off
    // whatever the counts are.
    const bool commonFull = m_forms->CountCommonForms() >= m_forms->GetMaxCommonForms(manager);
    const bool localRoom = m_forms->CountLocalForms() <= m_forms->GetMaxLocalForms(manager);
    if ((commonFull && localRoom && Option(m_data, kShare) == "On") ||
        m_forms->GetCommonFormsAccess() == 1)
        finalSolutions->SetSolution(kShare, "Off");
    return true;
}

LONG CCstHandler_ShareCustomForm::GetFeatureState(const std::string& feature) {
    const LONG level = CCstHandler_Override::GetFeatureState(feature);
    if (m_forms == nullptr || m_data == nullptr) return level;
    // Access 1 dims the box regardless of the counts and of whether a form is being added.
    if (m_forms->GetCommonFormsAccess() == 1) return Raise(level);
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    // A full shared store dims the box only while the per-user store has room and a form is being
    // added. With both stores full the level is left to the rules.
    if (m_forms->CountCommonForms() >= m_forms->GetMaxCommonForms(manager) &&
        m_forms->CountLocalForms() < m_forms->GetMaxLocalForms(manager) &&
        Option(m_data, kAdd) == "On")
        return Raise(level);
    return level;
}

LONG CCstHandler_Decimal_CustomForm::GetFeatureState(const std::string& feature) {
    return CCstHandler_Override::GetFeatureState(feature);
}

// ---- The form list ------------------------------------------------------------------------

CListView_FormList::~CListView_FormList() {
    // The list is detached before it is destroyed, so the window does not keep a dead handle or
    // destroy the same list itself.
    if (m_window != nullptr && m_images != nullptr)
        SendMessageW(m_window, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    if (m_images != nullptr) ImageList_Destroy(m_images);
    m_cache.clear();
}

bool CListView_FormList::Initialize(CToolTip*) { return CCtrlBase::Initialize(nullptr); }

void CListView_FormList::SetColumnWidths() {
    RECT client{};
    GetClientRect(m_window, &client);
    const LONG width = client.right - client.left;
    // The columns take 10, 50 and 40 percent: 300 pixels give 30, 150 and 120. Integer division
    // rounds down, so the sum does not exceed the client width.
    SendMessageW(m_window, LVM_SETCOLUMNWIDTH, 0, width / 10);
    SendMessageW(m_window, LVM_SETCOLUMNWIDTH, 1, width * 5 / 10);
    SendMessageW(m_window, LVM_SETCOLUMNWIDTH, 2, width * 4 / 10);
}

int CListView_FormList::OnActivate(CMsgInfo& message) {
    // The columns are inserted once per control; a second activation without the flag would add
    // three more.
    if (m_window != nullptr && !m_columns) {
        const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
        SetWindowLongPtrW(m_window, GWL_STYLE, style | LVS_REPORT);
        SendMessageW(m_window, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x21, 0x21);
        // The first column has no title because its rows show just the icon.
        const std::u16string titles[] = {std::u16string(),
                                         LoadText(m_data, kNameColumnTitle, u"Name"),
                                         LoadText(m_data, kSizeColumnTitle, u"Size")};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_SUBITEM;
            column.pszText = const_cast<LPWSTR>(titles[i].c_str());
            column.iSubItem = i;
            SendMessageW(m_window, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&column));
        }
        SetColumnWidths();
        m_columns = true;
    }
    return Refresh(message);
}

int CListView_FormList::Refresh(CMsgInfo& message) {
    CCtrlBase::Refresh(message);
    if (m_window == nullptr || m_forms == nullptr) return 1;
    FormList forms;
    // The cache is replaced only after a successful read that differs from it. A failed read keeps
    // the rows on display, and an unchanged one leaves selection and scrolling alone. The display
    // text is compared as well because the size column is cut out of it.
    if (m_forms->GetForms(forms, kFormSelectCommon | kFormSelectLocal, false)) {
        bool differs = forms.size() != m_cache.size();
        for (size_t i = 0; !differs && i < forms.size(); ++i)
            differs = forms[i] != m_cache[i] || forms[i].displayText != m_cache[i].displayText;
        if (differs) {
            m_cache = std::move(forms);
            Rebuild();
        }
    }
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    if (m_cache.empty()) {
        // An empty list leaves the tab order, as it offers nothing to pick; it returns once it has
        // rows.
        SetWindowLongPtrW(m_window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        return 1;
    }
    // With no row selected, row 0 gets the focus mark but not the selection, so the keyboard has a
    // place to start and no form is picked on the user's behalf.
    if (SendMessageW(m_window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) < 0) {
        LVITEMW item{};
        item.state = LVIS_FOCUSED;
        item.stateMask = 15;
        SendMessageW(m_window, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    }
    SetWindowLongPtrW(m_window, GWL_STYLE, style | WS_TABSTOP);
    return 1;
}

void CListView_FormList::Rebuild() {
    // Deleting, inserting and selecting rows all raise change notifications. OnItemChanged ignores
    // them while this flag is set; otherwise each rebuild would reset the picked form and the
    // typed settings.
    m_rebuilding = true;
    SendMessageW(m_window, LVM_DELETEALLITEMS, 0, 0);
    // The image list is created with the first rows and kept for later rebuilds.
    if (!m_cache.empty() && m_images == nullptr) {
        m_images = ImageList_Create(13, 13, ILC_COLOR32 | ILC_MASK, 1, 1);
        std::u16string layout;
        if (m_images != nullptr && m_data != nullptr && m_data->GetLayoutText("Layout", layout)) {
            HMODULE module = m_data->FindResourceModule(layout, kSharedFormIcon, RT_GROUP_ICON);
            if (module != nullptr) {
                HANDLE icon = LoadImageW(reinterpret_cast<HINSTANCE>(module),
                                         MAKEINTRESOURCEW(kSharedFormIcon), IMAGE_ICON, 13, 13, 0);
                if (icon != nullptr) {
                    ImageList_AddIcon(m_images, static_cast<HICON>(icon));
                    // The image list holds its own copy of the icon, so the loaded one can be
                    // released at once.
                    DestroyIcon(static_cast<HICON>(icon));
                }
            }
        }
        SendMessageW(m_window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_images));
    }
    const std::string key = Option(m_data, kList);
    int selected = -1;
    // Rows follow the cache's order, which OnItemChanged depends on: it uses the row number as an
    // index into m_cache.
    for (size_t i = 0; i < m_cache.size(); ++i) {
        const FormRecord& record = m_cache[i];
        const bool shared = record.kind == kFormKindCommon;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<LPWSTR>(u"");
        // Index 0 is the shared-form icon. No image is added for index 1, which the per-user rows
        // carry.
        item.iImage = shared ? 0 : 1;
        item.lParam = shared ? 1 : 2;
        const LRESULT row =
            SendMessageW(m_window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (row < 0) continue;
        // For a display text such as "Card (100 x 150 mm)" this gives "100 x 150 mm".
        const std::u16string size = FormSizeText(record.displayText);
        LVITEMW text{};
        text.iSubItem = 1;
        text.pszText = const_cast<LPWSTR>(record.formName.c_str());
        SendMessageW(m_window, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&text));
        text.iSubItem = 2;
        text.pszText = const_cast<LPWSTR>(size.c_str());
        SendMessageW(m_window, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&text));
        // The picked form is found again by its internal name, since row numbers may have shifted.
        // The first match wins.
        if (selected < 0 && !key.empty() && key != kNone && record.internalName == key)
            selected = static_cast<int>(row);
    }
    SetColumnWidths();
    if (selected >= 0) {
        LVITEMW state{};
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(m_window, LVM_SETITEMSTATE, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(&state));
        SetFocus(m_window);
    }
    m_rebuilding = false;
}

int CListView_FormList::OnItemChanged(CMsgInfo& message) {
    if (m_rebuilding || m_data == nullptr) return 1;
    // Only a change of the selection picks a form: the focus mark moving
    // (as a refresh sets it) must not reset what the user typed.
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(message.GetLParam());
    if (change != nullptr && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) == 0)
        return 1;
    // The picked form is cleared before the selection is looked up, so that the old name does not
    // survive when no row is selected any more.
    m_data->SetOptionString(kList, kNone);
    // The list is asked for its current selection instead of trusting the notification's row,
    // because a change is also reported for the row that loses the selection.
    const LRESULT row =
        SendMessageW(m_window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    SetFocus(m_window);
    CCustomFormEditor editor(m_data, m_forms, SheetKindOf(m_info), m_dialog);
    if (row >= 0 && static_cast<size_t>(row) < m_cache.size()) {
        editor.LoadFormSettings(m_cache[static_cast<size_t>(row)]);
    } else {
        editor.ResetNewFormSettings();
    }
    message.PostRefresh();
    return 1;
}

// ---- The range and size texts -------------------------------------------------------------

bool CStaticText_FormInfo::ReadLimits() {
    if (m_data == nullptr) return false;
    if (UsesPostScriptLimits(m_data)) {
        // The flag is set only when all four limits were read. Otherwise Show leaves the control's
        // text as it is.
        m_haveLimits = PostScriptLimits(m_data, true, m_minWidth, m_maxWidth) &&
                       PostScriptLimits(m_data, false, m_minLength, m_maxLength);
    } else {
        m_haveLimits = AttributeInteger(m_data, kWidth, "*MinValue:", m_minWidth) &&
                       AttributeInteger(m_data, kWidth, "*MaxValue:", m_maxWidth) &&
                       AttributeInteger(m_data, kLength, "*MinValue:", m_minLength) &&
                       AttributeInteger(m_data, kLength, "*MaxValue:", m_maxLength);
    }
    return m_haveLimits;
}

std::u16string CStaticText_FormInfo::FormatValueInUnit(LONG value, int unit,
                                                       std::u16string& unitName) {
    std::u16string separator;
    // The separator is a user-visible option; an unreadable or empty one falls back to a point so
    // that the digits do not run together.
    if (m_data == nullptr || m_data->GetOptionW("DecimalComma", separator) != S_OK ||
        separator.empty())
        separator = u".";
    const std::u16string pattern = LoadText(m_data, kNumberPattern, u"%1.%2");
    switch (unit) {
        case 1:
            unitName = LoadText(m_data, kUnitInches, u"in");
            break;
        case 2:
            unitName = LoadText(m_data, kUnitPoints, u"pt");
            break;
        default:
            unitName = LoadText(m_data, kUnitMillimetres, u"mm");
            break;
    }
    return FormatFormLength(value, unit, pattern, separator);
}

std::u16string CStaticText_FormInfo::FormatRangeText(int unit) {
    std::u16string unitName;
    const std::u16string minWidth = FormatValueInUnit(m_minWidth, unit, unitName);
    const std::u16string maxWidth = FormatValueInUnit(m_maxWidth, unit, unitName);
    const std::u16string minLength = FormatValueInUnit(m_minLength, unit, unitName);
    const std::u16string maxLength = FormatValueInUnit(m_maxLength, unit, unitName);
    const std::u16string pattern =
        LoadText(m_data, kRangePattern, u"Width: %1 - %2 %3, length: %4 - %5 %6");
    return FormatFormRange(pattern, minWidth, maxWidth, minLength, maxLength, unitName);
}

void CStaticText_FormInfo::Show() {
    if (m_haveLimits) SetDlgItemTextW(m_dialog, GetControlID(), m_rangeText.c_str());
    ApplyState();
}

int CStaticText_FormInfo::OnActivate(CMsgInfo&) {
    GetChangeFlags();
    if (ReadLimits()) {
        std::vector<std::string> values;
        // The opening text follows the default of "Units", told apart only as inches or not.
        // Refresh then changes to the unit chosen at the moment, points included.
        const bool inches =
            m_data->GetFeatureDDAttribute("Units", "DefaultOption", values) == S_OK &&
            !values.empty() && values.front() == "Inches";
        m_unit = inches ? 1 : 0;
        m_rangeText = FormatRangeText(m_unit);
    }
    Show();
    return 1;
}

int CStaticText_FormInfo::Refresh(CMsgInfo&) {
    GetChangeFlags();
    if (m_haveLimits) {
        const int unit = CustomFormUnitOf(Option(m_data, "Units"));
        // The limits are read once at activation, so the text needs rebuilding only when the unit
        // changes.
        if (unit != m_unit) {
            m_unit = unit;
            m_rangeText = FormatRangeText(unit);
        }
    }
    Show();
    return 1;
}

int CStaticText_FormSizeInfo::Refresh(CMsgInfo&) {
    GetChangeFlags();
    std::u16string text;
    // A failed read blanks the text instead of leaving an earlier form's size on display.
    if (m_data == nullptr || m_data->GetOptionW(kSizeInfo, text) != S_OK) text.clear();
    SetDlgItemTextW(m_dialog, GetControlID(), text.c_str());
    ApplyState();
    return 1;
}

// ---- The size boxes -----------------------------------------------------------------------

CSpinEditBox_Decimal_CustomForm::~CSpinEditBox_Decimal_CustomForm() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CSpinEditBox_Decimal_CustomForm::IsMessageShowing() { return s_sizeMessageShowing; }

bool CSpinEditBox_Decimal_CustomForm::UsePostScriptLimits() { return UsesPostScriptLimits(m_data); }

bool CSpinEditBox_Decimal_CustomForm::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    // The handler must exist before the display information is built over it and must outlive it,
    // which is why the destructor drops that information first.
    m_handler =
        std::make_unique<CCstHandler_Decimal_CustomForm>(m_data->GetCstHandler(), m_forms, m_data);
    if (!InitializeOverHandler(m_handler.get(), toolTip)) {
        // A size that cannot be set up disappears as a whole: the box, its title and its spin
        // control.
        ShowState(kShowHidden, m_window);
        ShowState(kShowHidden, m_titleWindow);
        if (HWND buddy = GetBuddyID() != 0 ? GetDlgItem(m_dialog, GetBuddyID()) : nullptr)
            ShowState(kShowHidden, buddy);
        return false;
    }
    // The printer's own limits are read once, here, and GetMinimum and GetMaximum answer from them
    // afterwards. Unreadable or empty limits make the initialization fail.
    if (UsePostScriptLimits())
        return PostScriptLimits(m_data, GetFeatureName() == kWidth, m_psMinimum, m_psMaximum);
    return true;
}

LONG CSpinEditBox_Decimal_CustomForm::GetMinimum() {
    if (UsePostScriptLimits()) return m_psMinimum;
    return m_dspInfo ? m_dspInfo->GetMinValue() : 0;
}

LONG CSpinEditBox_Decimal_CustomForm::GetMaximum() {
    if (UsePostScriptLimits()) return m_psMaximum;
    return m_dspInfo ? m_dspInfo->GetMaxValue() : 0;
}

LONG CSpinEditBox_Decimal_CustomForm::ClampValue(LONG value, LONG, LONG, LONG divisor, int places) {
    // Rounded to the shown places, never limited: a stored size outside a
    // changed range stays visible as it is.
    return CSpinEditBox_Decimal::ClampValue(value, std::numeric_limits<LONG>::max(),
                                            std::numeric_limits<LONG>::min(), divisor, places);
}

int CSpinEditBox_Decimal_CustomForm::Refresh(CMsgInfo& message) {
    const std::u16string text = GetWindowText();
    // The user's typing stays in the box until it loses the focus.
    if (m_window != nullptr && GetFocus() == m_window && text != m_lastText) return 1;
    const int result = CSpinEditBox_Decimal::Refresh(message);
    // Remembering what the box shows after the base refresh lets this method and OnCommand tell
    // later typing from text the refresh wrote.
    m_lastText = GetWindowText();
    return result;
}

int CSpinEditBox_Decimal_CustomForm::OnCommand(CMsgInfo& message) {
    // The notification also arrives when the program sets the text, hence the tests for focus and
    // for a real difference. Save is enabled and a refresh posted only while it is still disabled,
    // so further keystrokes do not post one each.
    if (HIWORD(message.GetWParam()) == EN_CHANGE) {
        if (m_window != nullptr && GetFocus() == m_window && GetWindowText() != m_lastText &&
            Option(m_data, kSave) == "Disable") {
            m_data->SetOptionString(kSave, "Enable");
            message.PostRefresh();
        }
        return 1;
    }
    return CSpinEditBox_Decimal::OnCommand(message);
}

int CSpinEditBox_Decimal_CustomForm::OnDeltaPos(CMsgInfo& message) {
    // The step is shown, not committed: leaving the box commits it.
    m_lastParsed = StepValue(message);
    // The display information gets the stepped value without CommitValue, so the option itself
    // does not change yet.
    if (m_dspInfo) m_dspInfo->SetValue(StoredValueOf(m_lastParsed));
    SetWindowTextW(m_window, FormatValue(m_lastParsed).c_str());
    return 1;
}

int CSpinEditBox_Decimal_CustomForm::OnKillFocus(CMsgInfo& message) {
    if (s_sizeMessageShowing) return 1;
    std::u16string text = GetWindowText();
    if (text.size() > kSizeTextLimit) text.resize(kSizeTextLimit);
    std::u16string checked = text;
    // Readable numbers go straight to the general handling; everything below deals with text that
    // is not a number.
    if (!FilterNumericText(checked)) return CSpinEditBox_Decimal::OnKillFocus(message);
    // When no validation is due the unreadable text is left in the box without a message.
    if (!ShouldValidate(&message) || !m_dspInfo) return 1;
    LONG maximum = 0;
    LONG minimum = 0;
    GetRange(maximum, minimum);
    const LONG stored = ToDisplay(m_dspInfo->GetValue());
    // The stored size is put back before the message appears, so the box already shows a usable
    // value behind it.
    SetWindowTextW(m_window, FormatValue(stored).c_str());
    if (stored >= minimum && stored <= maximum) {
        // Emptying the undo buffer keeps Undo from bringing the blank text back.
        if (text.empty()) SendMessageW(m_window, EM_EMPTYUNDOBUFFER, 0, 0);
        s_sizeMessageShowing = true;
        ShowInputError();
        s_sizeMessageShowing = false;
        SetFocus(m_window);
    } else {
        // The limits moved under a stored size: the nearer one replaces it.
        const LONG nearer = stored > maximum ? maximum : minimum;
        s_sizeMessageShowing = true;
        CCstMessage_86(m_data, StringContext(m_data), m_dialog)
            .ShowEx(GetFeatureName(), text, FormatValue(nearer));
        s_sizeMessageShowing = false;
        SetWindowTextW(m_window, FormatValue(nearer).c_str());
        SetFocus(m_window);
        // The box now shows a size other than the stored one, so there is something to save.
        m_data->SetOptionString(kSave, "Enable");
    }
    // The box holds the restored or nearer size by now. It is read again and sent through the
    // general handling that the bad text had skipped.
    std::u16string restored = GetWindowText();
    if (!FilterNumericText(restored)) return CSpinEditBox_Decimal::OnKillFocus(message);
    return 1;
}

bool CSpinEditBox_Decimal_CustomForm::Validate() {
    // A size inside the limits, or one refused, is judged as every decimal
    // box judges it: the stored value held to the stored range, a size the
    // box shows as it was kept left as it was.
    std::u16string text = GetWindowText();
    if (!FilterNumericText(text) || Option(m_data, "DisplayOversizedPaper") != "On")
        return CSpinEditBox_Decimal::Validate();
    // Oversized paper allowed: the last accepted size is the one used.
    if (m_dspInfo) {
        // The last accepted size is kept in display units and has to be converted back. Setting it
        // alone would leave it pending, so it is committed as well.
        m_dspInfo->SetValue(ToInternal(m_lastParsed));
        m_dspInfo->CommitValue();
    }
    return true;
}

// ---- The preview --------------------------------------------------------------------------

int CBitmapCtrl_CustomFormPreview::OnActivate(CMsgInfo& message) {
    if (m_window != nullptr) {
        HDC dc = GetDC(m_window);
        // The dialog is asked for the brush it uses behind static controls, so the preview's
        // background matches its surroundings. The device context has to stay valid during the
        // message and is released right after.
        m_background = reinterpret_cast<HBRUSH>(SendMessageW(m_dialog, WM_CTLCOLORSTATIC,
                                                             reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(m_window)));
        ReleaseDC(m_window, dc);
        // A maximum of 0 stands for none: FitCustomFormPreview then leaves the window size alone
        // and CustomFormOutline uses the form itself as the frame.
        if (!AttributeNumber(m_data, kWidth, "*MaxValue:", m_maxWidth)) m_maxWidth = 0;
        if (!AttributeNumber(m_data, kLength, "*MaxValue:", m_maxLength)) m_maxLength = 0;
        RECT client{};
        GetClientRect(m_window, &client);
        const SIZE fitted = FitCustomFormPreview(
            client.right - client.left, client.bottom - client.top, m_maxWidth, m_maxLength);
        // Only the size changes; the zeros for the position are ignored because of SWP_NOMOVE.
        SetWindowPos(m_window, nullptr, 0, 0, fitted.cx, fitted.cy, SWP_NOMOVE | SWP_NOZORDER);
    }
    SubclassWindow();
    return CBitmapCtrl::OnActivate(message);
}

int CBitmapCtrl_CustomFormPreview::Refresh(CMsgInfo&) {
    GetChangeFlags();
    if (m_dspInfo) m_dspInfo->UpdateValue();
    SubclassWindow();
    ApplyState();
    return CBitmapCtrl::Redraw();
}

LRESULT CBitmapCtrl_CustomFormPreview::OnPaint() {
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint are paired even if nothing can be drawn, because an area left
    // invalid would bring the paint message back again and again.
    HDC dc = BeginPaint(m_window, &paint);
    RECT client{};
    GetClientRect(m_window, &client);
    if (dc != nullptr) {
        if (m_background != nullptr) FillRect(dc, &client, m_background);
        LONG width = 0;
        LONG length = 0;
        // The sizes are read at each paint, so the outline follows the options. If either cannot
        // be read, just the background is drawn.
        if (m_data != nullptr && m_data->GetOptionInt(kWidth, &width) == S_OK &&
            m_data->GetOptionInt(kLength, &length) == S_OK) {
            m_outline = CustomFormOutline(width, length, m_maxWidth, m_maxLength,
                                          client.right - client.left, client.bottom - client.top);
            if (m_outline.right > 0 && m_outline.bottom > 0) {
                HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
                HGDIOBJ oldPen = SelectObject(dc, pen);
                // The empty brush keeps the rectangle's inside from covering the background.
                HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
                Rectangle(dc, 0, 0, m_outline.right, m_outline.bottom);
                // The previous objects go back into the device context before the pen is deleted,
                // since a pen must not be deleted while it is selected.
                SelectObject(dc, oldBrush);
                SelectObject(dc, oldPen);
                DeleteObject(pen);
            }
        }
    }
    EndPaint(m_window, &paint);
    ApplyState();
    return 0;
}

// ---- Check boxes --------------------------------------------------------------------------

CCheckBox_AddCustomForm::~CCheckBox_AddCustomForm() { SetDspInfo(nullptr); }

bool CCheckBox_AddCustomForm::Initialize(CToolTip* toolTip) {
    // A repeated call keeps the first handler, which the existing display information still refers
    // to.
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    m_handler =
        std::make_unique<CCstHandler_AddCustomForm>(m_data->GetCstHandler(), m_data, m_forms);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

int CCheckBox_AddCustomForm::OnCommand(CMsgInfo& message) {
    CDspInfo* info = GetDspInfo();
    if (info != nullptr && m_data != nullptr) {
        CCstMessageCreator_AddCustomForm creator(m_data, StringContext(m_data), m_dialog);
        const DWORD index = FindOptionIndex(IsDlgButtonChecked(m_dialog, GetControlID()) == 1);
        // The display information expects a position among the shown options, so the option's
        // index is converted by counting the shown ones before it.
        info->OnUserSelect(&creator, info->CountShownBefore(index));
        // The option is read again instead of the box, because the rules may have refused the tick
        // or changed other options with it.
        if (Option(m_data, kAdd) == "On") {
            // Leaving the list resets the new form's settings; a store the
            // rules just ruled out (a full shared store) must stay ruled out.
            const std::string share = Option(m_data, kShare);
            CCustomFormEditor editor(m_data, m_forms, SheetKindOf(m_info), m_dialog);
            // The name box starts from a default name, and no stored form counts as picked while a
            // new one is being added.
            m_data->SetOptionW("CustomFormName", editor.DefaultFormName());
            m_data->SetOptionString(kList, kNone);
            HWND list = GetDlgItem(m_dialog, kCustomFormListItem);
            const LRESULT row =
                list != nullptr
                    ? SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)
                    : -1;
            if (row >= 0) {
                LVITEMW state{};
                state.state = 0;
                state.stateMask = LVIS_SELECTED;
                // Deselecting the row notifies the list before this call returns, and its
                // OnItemChanged then runs ResetNewFormSettings. The sharing choice is saved above
                // and written back below for that reason. The mask covers the selection only, so
                // the focus mark stays.
                SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(&state));
            }
            if (!share.empty() && Option(m_data, kShare) != share)
                m_data->SetOptionString(kShare, share);
        }
    }
    message.PostRefresh();
    return 1;
}

// Same order as in the add box: the display information is released before its handler.
CCheckBox_ShareCustomForm::~CCheckBox_ShareCustomForm() { SetDspInfo(nullptr); }

bool CCheckBox_ShareCustomForm::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (m_data == nullptr) return false;
    m_handler =
        std::make_unique<CCstHandler_ShareCustomForm>(m_data->GetCstHandler(), m_forms, m_data);
    return InitializeOverHandler(m_handler.get(), toolTip);
}

// ---- OK and Cancel ------------------------------------------------------------------------

bool CButton_CustomFormOK::Initialize(CToolTip* toolTip) {
    const bool available = CButton::Initialize(toolTip);
    // Hiding the button does not change the result, which still reports what the base class found.
    if (SheetKindOf(m_info) == kCustomFormPrinterSheet) ShowState(kShowHidden, m_window);
    return available;
}

void CButton_CustomFormOK::ApplyState() {
    // Every refresh would show it again.
    if (SheetKindOf(m_info) == kCustomFormPrinterSheet) {
        ShowState(kShowHidden, m_window);
        return;
    }
    CButton::ApplyState();
}

const std::u16string& CButton_CustomFormCancel::GetTitleText() {
    if (SheetKindOf(m_info) != kCustomFormPrinterSheet) return CButton::GetTitleText();
    // The method returns a reference, so the caption is kept in a member; a local string would be
    // gone before the caller could read it.
    m_closeText = LoadText(m_data, kCloseCaption, u"Close");
    return m_closeText;
}

}  // namespace Zqpf
