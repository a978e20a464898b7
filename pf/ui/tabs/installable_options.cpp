/*
 * Turns display rows into driver features and writes the user's choices back to the data manager
 * the controls share. A row number is first mapped to an option index, then to that option's
 * keyword, which doubles as the name of the feature to read, draw or step. A double click steps
 * that feature through the constraint messages, then compares its stored text before and after to
 * decide whether the dialog must refresh. Edits made here also empty the stored network address,
 * and the defaults button does so before it restores anything.
 */
#include "ui/tabs/installable_options.h"

#include <memory>
#include <vector>

#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/paint.h"
#include "platform/spooler.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// DrawTextW format bits. Vertical centring takes effect only together with DT_SINGLELINE, which
// DrawItemText adds.
constexpr UINT kTextVCenter = 0x0004;
constexpr UINT kTextEndEllipsis = 0x8000;

// Layout strings for the constraint messages; a null manager or a failed read gives empty text, so
// the caller needs no check of its own.
std::u16string StringsOf(IDataMgr* data) {
    std::u16string strings;
    if (data != nullptr && !data->GetLayoutText("String", strings)) strings.clear();
    return strings;
}

}  // namespace

void ForgetDeviceAddress(IDataMgr* data) {
    if (data != nullptr) data->SetOptionString("NetworkAddress", "");
}

// ---- CListBox_OptionList ------------------------------------------------------------

std::string CListBox_OptionList::RowFeature(int row) const {
    // Display rows and option indexes are different numberings, so the row goes through RowOption
    // before the bounds check. An empty result is the shared sign for "no such row" that drawing
    // and double clicking test for.
    if (!m_dspInfo || row < 0) return {};
    const DWORD option = RowOption(row);
    if (option >= m_dspInfo->GetOptionCount()) return {};
    return m_dspInfo->GetOptionKeyword(option);
}

// An unavailable feature is hidden, not greyed; a disabled but available one stays visible. The
// title window gets the same treatment, so a label does not outlive its list.
void CListBox_OptionList::ApplyState() {
    const LONG state = GetDisplayState();
    const bool available = IsFeatureAvailable();
    const bool shown = state != kDspStateHidden && available;
    const bool enabled = available && state != kDspStateDisabled && state != kDspStateHidden;
    for (HWND window : {m_window, m_titleWindow}) {
        if (window == nullptr) continue;
        ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
        EnableWindow(window, enabled ? TRUE : FALSE);
    }
}

int CListBox_OptionList::OnCommand(CMsgInfo& message) {
    if (message.GetMessage() == WM_COMMAND && HIWORD(message.GetWParam()) == LBN_DBLCLK)
        return OnItemDoubleClick(message);
    return CListBox::OnCommand(message);
}

void CListBox_OptionList::Update(BYTE flags, bool valueChanged) {
    CListBox::Update(flags, valueChanged);
    if ((flags & (1 | 4)) != 0 && m_window != nullptr) {
        HDC dc = GetDC(m_window);
        if (dc != nullptr) {
            // Measured once and then kept. If the metrics cannot be read the height stays 0, the
            // scroll bar is left alone and the next qualifying update tries again. At 96 dpi a
            // text height of 16 gives 13.
            if (m_rowHeight == 0) {
                TEXTMETRICW metrics{};
                if (GetTextMetricsW(dc, &metrics))
                    m_rowHeight = MulDiv(metrics.tmHeight - 3, GetDeviceCaps(dc, LOGPIXELSY), 96);
            }
            ReleaseDC(m_window, dc);
        }
        if (m_rowHeight > 0) {
            RECT client{};
            GetClientRect(m_window, &client);
            // Whole rows that fit the client area: 100 pixels with 13-pixel rows give 7, so the
            // bar shows when the list box reports 8 items per column and hides at 7. The division
            // relies on the height check above.
            const LONG fit = (client.bottom - client.top) / m_rowHeight;
            const auto perColumn =
                static_cast<LONG>(SendMessageW(m_window, LB_GETLISTBOXINFO, 0, 0));
            ShowScrollBar(m_window, SB_VERT, fit < perColumn ? TRUE : FALSE);
        }
    }
    if (m_window != nullptr) InvalidateRect(m_window, nullptr, TRUE);
}

// Both texts are cleared first, so a false return leaves nothing stale. A value that cannot be
// read or named still returns true with an empty right text, and the row then shows its name
// alone.
bool CListBox_OptionList::GetRowTexts(int row, std::u16string& left, std::u16string& right) {
    left.clear();
    right.clear();
    const std::string feature = RowFeature(row);
    if (feature.empty() || m_data == nullptr) return false;
    left = RemoveMnemonicMarks(TranslateText(m_dspInfo->GetOptionDisplayName(RowOption(row))));
    std::string current;
    if (m_data->GetOptionString(feature, current) == S_OK &&
        m_data->GetOptionDisplayNameStr(feature, current, right))
        right = TranslateText(right);
    else
        right.clear();
    return true;
}

// Windows sends item ID -1 for an empty list; the cast keeps it negative, RowFeature rejects it
// and nothing is drawn.
void CListBox_OptionList::DrawItemText(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return;
    std::u16string left;
    std::u16string right;
    if (!GetRowTexts(static_cast<int>(item->itemID), left, right)) return;
    SetBkMode(item->hDC, TRANSPARENT);
    const UINT format = DT_SINGLELINE | kTextVCenter | kTextEndEllipsis;
    // Splits the row into two columns with a one-pixel inset: a row from 0 to 200 puts the name in
    // 1 to 100 and the value in 101 to 200. Each text is cut with an ellipsis inside its own half.
    const LONG half = (item->rcItem.right - item->rcItem.left) / 2;
    RECT rect = item->rcItem;
    rect.left = item->rcItem.left + 1;
    rect.right = item->rcItem.left + half;
    DrawTextW(item->hDC, left.c_str(), static_cast<int>(left.size()), &rect, format);
    rect.left = item->rcItem.left + half + 1;
    rect.right = item->rcItem.right;
    DrawTextW(item->hDC, right.c_str(), static_cast<int>(right.size()), &rect, format);
}

// Returns 1 on every path, also when nothing changes. The display information is created for this
// one click and released at the end, so its state and selection must be brought up to date before
// they are used.
int CListBox_OptionList::OnItemDoubleClick(CMsgInfo& message) {
    if (m_info != nullptr && !m_info->HasPermission()) return 1;
    const LRESULT row = SendMessageW(m_window, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers -1 when no row is selected; the upper bound keeps the cast to int
    // exact.
    if (row < 0 || row > 0x7fffffff) return 1;
    const std::string feature = RowFeature(static_cast<int>(row));
    if (feature.empty()) return 1;
    std::unique_ptr<CDspInfo> info = CDspInfo::Create(m_data, feature);
    if (!info) return 1;
    info->Update(feature);
    info->UpdateValue();
    if (info->GetState() != kDspStateNormal) return 1;
    std::string before;
    if (m_data->GetOptionString(feature, before) != S_OK) before.clear();
    const DWORD current = info->GetSelection();
    const DWORD next = info->NextSelectableOption();
    // No step is taken when the next selectable option is the current one or lies past the end.
    // The choice is handed over as the number of shown options before it, not as the raw index:
    // with next at 3 and one earlier option not shown, that is 2.
    if (next != current && next < info->GetOptionCount()) {
        CCstMessageCreator creator(m_data, StringsOf(m_data), m_dialog);
        info->OnUserSelect(&creator, info->CountShownBefore(next));
    }
    // The value is read again because the selection passes through the constraint messages and
    // need not end up stored. Without a real change there is no refresh and the address is kept.
    std::string after;
    if (m_data->GetOptionString(feature, after) != S_OK) after.clear();
    if (after != before) {
        message.PostRefresh();
        InvalidateRect(m_window, nullptr, TRUE);
        ForgetDeviceAddress(m_data);
    }
    return 1;
}

// ---- CStaticText_ProductName ----------------------------------------------------------

int CStaticText_ProductName::Refresh(CMsgInfo&) {
    // The name is read from the spooler again only when change flags are set; the window state is
    // applied either way. A failed read leaves the present text in place.
    if (GetChangeFlags() != 0 && m_data != nullptr) {
        PrinterInfoBuffer info(m_data->GetPrinterHandle(), 2);
        const PRINTER_INFO_2W* record = info.Load() ? info.As<PRINTER_INFO_2W>() : nullptr;
        if (record != nullptr && record->pDriverName != nullptr) {
            // The driver's name, in the bold title font.
            SetWindowTextW(m_window, record->pDriverName);
            if (HFONT bold = GetBoldTitleFont())
                SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
        }
    }
    ApplyState();
    return 1;
}

// ---- CComboBox_SettingsToChange ---------------------------------------------------------

int CComboBox_SettingsToChange::OnCommand(CMsgInfo& message) {
    // The address is emptied before the base class handles the new selection; other notifications
    // leave it alone.
    if (message.GetMessage() == WM_COMMAND && HIWORD(message.GetWParam()) == CBN_SELCHANGE)
        ForgetDeviceAddress(m_data);
    return CComboBox::OnCommand(message);
}

void CComboBox_SettingsToChange::Update(BYTE flags, bool valueChanged) {
    CComboBox::Update(flags, valueChanged);
    UpdateText(flags, valueChanged);
}

// ---- CButton_DefaultOptions ------------------------------------------------------------

int CButton_DefaultOptions::RunDefault() {
    // The order matters: the base class restores its defaults first, the two creep sizes are then
    // set from their own default attributes, and the constraint check comes last so that it sees
    // the final combination.
    ForgetDeviceAddress(m_data);
    const int result = CButton::RunDefault();
    if (m_data == nullptr) return result;
    for (const char* feature : {"NormalPaperCreepSize", "ThickPaperCreepSize"}) {
        std::vector<std::string> values;
        // A creep size without a default attribute keeps its present value.
        if (m_data->GetFeatureDDAttribute(feature, "DefaultOption", values) == S_OK &&
            !values.empty())
            m_data->SetOptionString(feature, values.front());
    }
    // The check returns its corrections as feature and option pairs, which take effect only when
    // the loop below stores them.
    CFinalSolutionsInfo solutions;
    m_data->CstCheckAndConfirm(nullptr, 0, "AllProp", "OPEN", &solutions);
    for (const CFeatureOptionEntry& pair : solutions.GetList())
        m_data->SetOptionString(pair.feature, pair.option);
    return result;
}

}  // namespace Zqpf
