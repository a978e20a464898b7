/*
 * Models one fixed screen context and answers capability queries for it from machine settings,
 * with a default where a setting gives no usable number.
 */
#include "platform/gdi.h"

#include <string>

#include "platform/machine.h"

// The screen has no state of its own: its one device context is this
// address.
struct HDC__ {
    int unused;
};

namespace {

HDC__ theScreen{};

// Accepts one to six digits, so the value cannot overflow an int. A sign, a space or a value of 0
// gives the fallback.
int SettingNumber(const char16_t* name, int fallback) {
    const std::u16string text = PfGetMachineSetting(name, u"");
    if (text.empty() || text.size() > 6) return fallback;
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return fallback;
        value = value * 10 + (c - u'0');
    }
    return value > 0 ? value : fallback;
}

}  // namespace

HDC GetDC(HWND) { return &theScreen; }

int ReleaseDC(HWND, HDC dc) { return dc == &theScreen ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
    if (dc != &theScreen) return 0;
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            return SettingNumber(u"ScreenDpi", 96);
        case HORZRES:
            return SettingNumber(u"ScreenWidth", 1920);
        case VERTRES:
            return SettingNumber(u"ScreenHeight", 1080);
        default:
            return 0;
    }
}
