/*
 * Draws each row of a list box in two parts, the state mark with the option's icon and the
 * option's name. Both parts turn the row number into an option through RowOption, so picture and
 * text stay in step. Icon numbers come from option attributes held by the data manager, and
 * positions and sizes from the metrics given to the constructor.
 */
#include "ui/dialogs/icon_lists.h"

#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/sysmetrics.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// DT_VCENTER.
constexpr UINT kTextVCenter = 0x0004;

// Without a device context the value stays at 96 dpi. MulDiv rounds to the nearest pixel: 34 at
// 120 dpi is 42.5 and gives 43.
int Scale(int pixels, HDC dc, int axis) {
    const int dpi = dc != nullptr ? GetDeviceCaps(dc, axis) : 96;
    return MulDiv(pixels, dpi, 96);
}

}  // namespace

DWORD IconicListIconNumber(IDataMgr* data, const std::string& feature, const std::string& option,
                           DWORD defaultIcon) {
    if (data == nullptr || feature.empty() || option.empty()) return defaultIcon;
    std::vector<std::string> icon;
    if (data->GetOptionDDAttribute(feature, option, "*Icon:", icon) != S_OK || icon.size() < 2)
        return defaultIcon;
    const std::string& digits = icon[1];
    // At most nine digits keep the number within a DWORD, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 9) return defaultIcon;
    DWORD number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return defaultIcon;
        number = number * 10 + static_cast<DWORD>(c - '0');
    }
    return number;
}

void CIconicListBox::DrawStateIcon(DRAWITEMSTRUCT* item) {
    CListBox::DrawStateIcon(item);
    DrawItemIcon(item);
}

void CIconicListBox::DrawItemIcon(DRAWITEMSTRUCT* item) {
    if (item == nullptr || m_data == nullptr || !m_dspInfo) return;
    DWORD number = m_metrics.defaultIcon;
    // With no options there is nothing to look up, and the default icon stands.
    if (m_dspInfo->GetOptionCount() > 0) {
        const DWORD option = RowOption(static_cast<int>(item->itemID));
        number = IconicListIconNumber(m_data, GetFeatureName(), m_dspInfo->GetOptionKeyword(option),
                                      number);
    }
    // MAKEINTRESOURCEW carries 16 bits, so a larger number would name a different icon. A default
    // of 0 leaves the row without one.
    if (number == 0 || number > 0xffff) return;
    std::u16string library;
    m_data->GetLayoutText("Layout", library);
    HMODULE module = m_data->FindResourceModule(library, number, RT_GROUP_ICON);
    if (module == nullptr) return;
    auto icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(number), IMAGE_ICON, 0, 0, 0));
    // An icon that cannot be loaded is left out; the text is still drawn.
    if (icon == nullptr) return;
    const int x = Scale(m_metrics.iconOffset, item->hDC, LOGPIXELSX);
    const int width = Scale(m_metrics.iconSize, item->hDC, LOGPIXELSX);
    const int height = Scale(m_metrics.iconSize, item->hDC, LOGPIXELSY);
    DrawIconEx(item->hDC, x, item->rcItem.top, icon, width, height, 0, nullptr, DI_NORMAL);
    // Loaded without LR_SHARED, the icon belongs to this call; keeping it would leak a handle on
    // every draw.
    DestroyIcon(icon);
}

void CIconicListBox::DrawItemText(DRAWITEMSTRUCT* item) {
    if (item == nullptr || !m_dspInfo) return;
    const DWORD option = RowOption(static_cast<int>(item->itemID));
    if (option >= m_dspInfo->GetOptionCount()) return;
    const std::u16string text = TranslateText(m_dspInfo->GetOptionDisplayName(option));
    SetBkMode(item->hDC, TRANSPARENT);
    RECT rect = item->rcItem;
    // Must lie past the icon: with the hue list's metrics at 96 dpi the icon covers 12 to 44 and
    // the text starts at 53.
    rect.left = Scale(m_metrics.textOffset, item->hDC, LOGPIXELSX);
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | kTextVCenter);
}

void CIconicListBox::SetItemHeights(HDC dc) {
    const int height = Scale(m_metrics.itemHeight, dc, LOGPIXELSY);
    SendDlgItemMessageW(m_dialog, m_controlId, LB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    SendDlgItemMessageW(m_dialog, m_controlId, LB_SETITEMHEIGHT, 0, height);
}

}  // namespace Zqpf
