// System metrics, the non-client metrics of SystemParametersInfoW, and the
// drawing of icons.  Metrics come from a table at 96 pixels per inch scaled
// to the screen's resolution (the machine's "ScreenDpi") with MulDiv, so
// SM_CXICON is 32, SM_CXSMICON 16, SM_CXMENUCHECK 15 and SM_CXVSCROLL 17 at
// 96.  The fonts of the non-client metrics are the synthetic dialog face at
// 9 points (-MulDiv(9, dpi, 72)), normal weight.
#pragma once

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/logfont.h"
#include "platform/types.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
// 0 for an index the table does not hold.
int GetSystemMetrics(int index);

constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETWORKAREA = 0x0030;
struct NONCLIENTMETRICSW {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
    int iPaddedBorderWidth;
};
static_assert(sizeof(NONCLIENTMETRICSW) == 504);
// SPI_GETNONCLIENTMETRICS fills a NONCLIENTMETRICSW whose cbSize (and
// `param`) is 504, or 500 (the record without iPaddedBorderWidth, as older
// platforms have it); SPI_GETWORKAREA a RECT (the screen).  FALSE with
// ERROR_INVALID_PARAMETER for another size, no buffer or another action.
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID buffer, UINT winIni);

// ---- Icons ------------------------------------------------------------------
// The system's icons, loaded with LoadIconW or LoadImageW without a module.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_COMPAT = 0x0004;
constexpr UINT DI_DEFAULTSIZE = 0x0008;
constexpr UINT DI_NOMIRROR = 0x0010;
// Records the icon's drawing on the context (PfDrawKind::Icon, with the
// destination rectangle, the icon's own size and the flags).  A width or
// height of 0 is the icon's own, or SM_CXICON / SM_CYICON with
// DI_DEFAULTSIZE.  FALSE for a context or an icon that is none, or flags
// without DI_IMAGE or DI_MASK.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH flickerFree, UINT flags);
// DrawIconEx at the default size with DI_NORMAL.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
