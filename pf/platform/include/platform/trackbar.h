// The track bar ("msctls_trackbar32") and the date-time picker
// ("SysDateTimePick32").
//
// Track bar: a position within a range (0 to 100 at first), a page size (a
// fifth of the range unless set) and a line size of 1.  Setting the
// position is silent and clamps.  The parent gets WM_HSCROLL (WM_VSCROLL
// with TBS_VERT), lParam the bar, wParam the code and, for
// TB_THUMBTRACK and TB_THUMBPOSITION, the position in its high word:
//  - a press beside the thumb: TB_PAGEUP (towards the minimum) or
//    TB_PAGEDOWN, then TB_ENDTRACK on release;
//  - a drag of the thumb: TB_THUMBTRACK for each move that changes the
//    position, TB_THUMBPOSITION and TB_ENDTRACK on release;
//  - keys: left/up TB_LINEUP, right/down TB_LINEDOWN, page up/down
//    TB_PAGEUP/DOWN, home TB_TOP, end TB_BOTTOM, TB_ENDTRACK on the key's
//    release.
// The channel spans the client width (height with TBS_VERT); the thumb of
// position p sits at (p - min) * (extent - 1) / (max - min).
//
// Date-time picker: a SYSTEMTIME (today's local time at first), a format
// string and, with DTS_UPDOWN, an up-down child made last.  DTM_SETSYSTEMTIME
// is silent and refuses an invalid date; a user change (the automation's
// SetDate) sends DTN_DATETIMECHANGE with NMDATETIMECHANGE to the parent.
#pragma once

#include "platform/controls.h"
#include "platform/types.h"
#include "platform/window.h"

constexpr const char16_t* TRACKBAR_CLASSW = u"msctls_trackbar32";
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_AUTOTICKS = 0x0001;

constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;

constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;

constexpr const char16_t* DATETIMEPICK_CLASSW = u"SysDateTimePick32";
constexpr DWORD DTS_UPDOWN = 0x0001;
constexpr DWORD DTS_SHOWNONE = 0x0002;
constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1;
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2;
constexpr UINT DTM_SETFORMATW = DTM_FIRST + 50;
constexpr DWORD GDT_ERROR = static_cast<DWORD>(-1);
constexpr DWORD GDT_VALID = 0;
constexpr DWORD GDT_NONE = 1;
constexpr int DTN_FIRST = -740;
constexpr int DTN_FIRST2 = -753;
// The platform numbers the change notification in its second range.
constexpr int DTN_DATETIMECHANGE = DTN_FIRST2 - 6;

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    SYSTEMTIME st;
};
static_assert(sizeof(NMDATETIMECHANGE) == 48);

// What the picker shows (its format applied to its time): "yyyy", "MM",
// "M", "dd", "d", "HH", "mm", "ss" are replaced, text in single quotes is
// kept as it stands; without a format, "yyyy/MM/dd".  Empty for a window
// that is no picker.
std::u16string PfDateTimeText(HWND picker);
