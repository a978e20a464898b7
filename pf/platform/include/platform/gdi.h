// Device contexts of the graphics engine, as far as the driver has asked for
// them so far: the screen's device context and its resolution.
#pragma once

#include "platform/types.h"

struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;

// Indexes of GetDeviceCaps.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// The screen's device context (the window is not used: every window lies on
// the one screen).  The screen is a machine setting: "ScreenDpi" (pixels per
// inch on both axes, default 96), "ScreenWidth" and "ScreenHeight" (pixels,
// default 1920 by 1080).  ReleaseDC answers 1 for it and 0 otherwise.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// The device's value for the index; 0 for an index or a device context not
// known.
int GetDeviceCaps(HDC dc, int index);
