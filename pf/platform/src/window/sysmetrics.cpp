// System metrics and parameters over the screen's resolution, and the
// recorded drawing of icons.
#include "platform/sysmetrics.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "graphics/gdi_internal.h"
#include "graphics/raster_internal.h"

namespace {

// Uses the vertical density, and falls back to 96 when the device reports none, so callers never
// scale by zero.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// MulDiv rounds to nearest: 17 at 144 dpi is 25.5 and becomes 26.
int Scaled(int at96) { return MulDiv(at96, ScreenDpi(), 96); }

// The metrics at 96 pixels per inch.
int At96(int index) {
    switch (index) {
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 17;
        case SM_CYCAPTION:
            return 23;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CYMENU:
            return 20;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return 15;
        default:
            // Zero stands for an index without an entry, and GetSystemMetrics hands it on
            // unchanged.
            return 0;
    }
}

LOGFONTW NonClientFont() {
    LOGFONTW font{};
    // A negative height asks for character height without internal leading. Nine points give -12
    // at 96 dpi and -18 at 144.
    font.lfHeight = -MulDiv(9, ScreenDpi(), 72);
    font.lfWeight = FW_NORMAL;
    const char16_t face[] = u"MS Shell Dlg";
    // std::end takes in the terminating null; the 13 characters fit the 32 of lfFaceName.
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    return font;
}

}  // namespace

// The screen's width and height are already device pixels and are returned as they are; other
// known metrics are scaled from their 96 dpi value.
int GetSystemMetrics(int index) {
    HDC screen = GetDC(nullptr);
    const int width = GetDeviceCaps(screen, HORZRES);
    const int height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    if (index == SM_CXSCREEN) return width;
    if (index == SM_CYSCREEN) return height;
    const int value = At96(index);
    return value == 0 ? 0 : Scaled(value);
}

// Serves two actions, the work area and the non-client metrics. Others, or a null buffer, fail
// with ERROR_INVALID_PARAMETER. The last argument is ignored.
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID buffer, UINT) {
    if (buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (action == SPI_GETWORKAREA) {
        // The work area is the whole screen; no space is taken off for a taskbar.
        auto* rect = static_cast<RECT*>(buffer);
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    if (action != SPI_GETNONCLIENTMETRICS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* out = static_cast<NONCLIENTMETRICSW*>(buffer);
    // Size of the older structure, which ends just before iPaddedBorderWidth. Callers may pass
    // either size in cbSize, and param must be 0 or equal to it.
    constexpr UINT kOldSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
    const UINT size = out->cbSize;
    if ((size != sizeof(NONCLIENTMETRICSW) && size != kOldSize) || (param != 0 && param != size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Filled as a full-size local and copied at the end by the caller's size, so a buffer of the
    // older, shorter layout is not overrun.
    NONCLIENTMETRICSW m{};
    m.cbSize = size;
    m.iBorderWidth = Scaled(1);
    // GetSystemMetrics has scaled these already; passing them through Scaled would enlarge them
    // twice.
    m.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m.iCaptionWidth = Scaled(36);
    m.iCaptionHeight = Scaled(22);
    m.lfCaptionFont = NonClientFont();
    m.iSmCaptionWidth = Scaled(22);
    m.iSmCaptionHeight = Scaled(22);
    m.lfSmCaptionFont = NonClientFont();
    m.iMenuWidth = Scaled(19);
    m.iMenuHeight = Scaled(19);
    m.lfMenuFont = NonClientFont();
    m.lfStatusFont = NonClientFont();
    m.lfMessageFont = NonClientFont();
    m.iPaddedBorderWidth = 0;
    std::memcpy(out, &m, size);
    return TRUE;
}

// Draws and records an icon. The handle must answer GetObjectW as a bitmap, and flags must hold at
// least one DI_NORMAL bit. The animation step and the brush are ignored.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    BITMAP bm{};
    if (icon == nullptr || (flags & DI_NORMAL) == 0 ||
        GetObjectW(reinterpret_cast<HGDIOBJ>(icon), sizeof(bm), &bm) != sizeof(bm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool defaults = (flags & DI_DEFAULTSIZE) != 0;
    // Width and height are settled separately, so one may be given and the other left 0. A zero
    // becomes the system icon size with DI_DEFAULTSIZE, 32 at 96 dpi, and otherwise the bitmap's
    // own size.
    if (width == 0) width = defaults ? GetSystemMetrics(SM_CXICON) : bm.bmWidth;
    if (height == 0) height = defaults ? GetSystemMetrics(SM_CYICON) : bm.bmHeight;
    PfDrawnItem item;
    item.kind = PfDrawKind::Icon;
    item.dest = RECT{x, y, x + width, y + height};
    item.srcWidth = bm.bmWidth;
    item.srcHeight = bm.bmHeight;
    // For an icon item this field carries the DI_ flags, not a raster operation.
    item.rop = flags;
    // A memory context draws the icon's pixels on its bitmap as well.
    PfRasterDrawIcon(dc, icon, x, y, width, height, flags);
    if (!PfGdiRecordItem(dc, item)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    // Zero sizes together with DI_DEFAULTSIZE select the system icon size, whatever the bitmap
    // measures.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
