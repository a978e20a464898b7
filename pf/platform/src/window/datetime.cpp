// The date-time picker (platform/trackbar.h).
#include <cstdio>
#include <memory>
#include <string>

#include "platform/system.h"
#include "platform/trackbar.h"
#include "ui_internal.h"

namespace {

struct PickerState : pfwin::ControlState {
    // Stays stored while none is true, but is neither reported nor shown then.
    SYSTEMTIME time{};
    bool none = false;
    // Empty selects the default format in Render.
    std::u16string format;
};

PickerState* PickerOf(HWND picker) { return pfwin::StateAs<PickerState>(picker); }

// Century years count only when divisible by 400: 2000 is a leap year and 1900 is not.
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table.
int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Leap(year) ? 29 : kDays[month - 1];
}

// The month is tested before DaysIn is called; && stops at the first failure, which keeps a bad
// month from indexing outside the table. The wDayOfWeek field is not judged, because the setters
// work it out anew.
bool Valid(const SYSTEMTIME& t) {
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysIn(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 &&
           t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Sunday 0, by Zeller's congruence.
WORD DayOfWeek(const SYSTEMTIME& t) {
    int y = t.wYear;
    int m = t.wMonth;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m < 3) {
        m += 12;
        --y;
    }
    const int k = y % 100;
    const int j = y / 100;
    // Adding 5 * j equals subtracting 2 * j modulo 7 and keeps the sum positive. For 15 March
    // 2024: 15 + 10 + 24 + 6 + 5 + 100 = 160, and 160 % 7 = 6 is Friday; the next line turns that
    // into 5, counted from Sunday.
    const int h = (t.wDay + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 Saturday
    return static_cast<WORD>((h + 6) % 7);
}

// Leaves out wDayOfWeek, which follows from the date.
bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

// The width is a minimum: 5 with width 2 gives 05, and 12 with width 1 still gives 12.
std::u16string Digits(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%0*d", width, value);
    return pfwin::Utf16(buffer);
}

// Reads the format in runs of equal letters, the length of a run choosing the padding. With
// d.MM.yyyy, 5 March 2024 becomes 5.03.2024. Characters without a case of their own are copied
// unchanged.
std::u16string Render(const PickerState& s) {
    const std::u16string format = s.format.empty() ? u"yyyy/MM/dd" : s.format;
    std::u16string out;
    for (size_t i = 0; i < format.size();) {
        const char16_t c = format[i];
        if (c == u'\'') {
            const size_t end = format.find(u'\'', i + 1);
            // Quoted text is copied without its apostrophes; if the closing one is missing, it
            // runs to the end of the format.
            const size_t stop = end == std::u16string::npos ? format.size() : end;
            out += format.substr(i + 1, stop - i - 1);
            i = stop == format.size() ? stop : stop + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        const SYSTEMTIME& t = s.time;
        switch (c) {
            case u'y':
                out += run >= 3 ? Digits(t.wYear, 4) : Digits(t.wYear % 100, 2);
                break;
            case u'M':
                out += Digits(t.wMonth, run >= 2 ? 2 : 1);
                break;
            case u'd':
                out += Digits(t.wDay, run >= 2 ? 2 : 1);
                break;
            case u'H':
                out += Digits(t.wHour, run >= 2 ? 2 : 1);
                break;
            case u'm':
                out += Digits(t.wMinute, run >= 2 ? 2 : 1);
                break;
            case u's':
                out += Digits(t.wSecond, run >= 2 ? 2 : 1);
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

LRESULT PickerProc(HWND picker, UINT message, WPARAM wParam, LPARAM lParam) {
    PickerState* s = PickerOf(picker);
    switch (message) {
        case WM_NCCREATE: {
            auto state = std::make_unique<PickerState>();
            GetLocalTime(&state->time);
            pfwin::SetState(picker, std::move(state));
            return DefWindowProcW(picker, message, wParam, lParam);
        }
        case WM_CREATE:
            // The spin buttons are the picker's last child.
            if ((pfwin::StyleOf(picker) & DTS_UPDOWN) != 0) {
                RECT r{};
                GetClientRect(picker, &r);
                CreateWindowExW(0, UPDOWN_CLASSW, u"", WS_CHILD | WS_VISIBLE, r.right - 16, 0, 16,
                                r.bottom, picker, nullptr, nullptr, nullptr);
            }
            return 0;
        case DTM_GETSYSTEMTIME: {
            auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
            if (s == nullptr || out == nullptr) return static_cast<LRESULT>(GDT_ERROR);
            // The caller's structure is left untouched when there is no date.
            if (s->none) return GDT_NONE;
            *out = s->time;
            return GDT_VALID;
        }
        case DTM_SETSYSTEMTIME: {
            if (s == nullptr) return FALSE;
            if (wParam == GDT_NONE) {
                // Only a picker with DTS_SHOWNONE may be emptied.
                if ((pfwin::StyleOf(picker) & DTS_SHOWNONE) == 0) return FALSE;
                s->none = true;
                return TRUE;
            }
            const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
            if (wParam != GDT_VALID || in == nullptr || !Valid(*in)) return FALSE;
            s->time = *in;
            // The caller's day of the week may not match the date, so it is replaced. Unlike
            // DateTimeUserSet, this path sends no notification.
            s->time.wDayOfWeek = DayOfWeek(*in);
            s->none = false;
            return TRUE;
        }
        case DTM_SETFORMATW:
            if (s == nullptr) return FALSE;
            s->format =
                lParam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
            return TRUE;
        case WM_LBUTTONDOWN:
            SetFocus(picker);
            return 0;
        default:
            if (message >= DTM_FIRST && message < DTM_FIRST + 0x100) return 0;
            return DefWindowProcW(picker, message, wParam, lParam);
    }
}

}  // namespace

// An empty result means either that the picker holds no date or that the window has no picker
// state.
std::u16string PfDateTimeText(HWND picker) {
    PickerState* s = PickerOf(picker);
    if (s == nullptr) return std::u16string();
    return s->none ? std::u16string() : Render(*s);
}

namespace pfwin {

WNDPROC DateTimeWindowProc() { return PickerProc; }

// Sets the time as a user's choice, so the parent hears of it through DTN_DATETIMECHANGE. It
// returns false only for a window without picker state or an invalid time; an unchanged time or a
// missing parent still counts as success.
bool DateTimeUserSet(HWND picker, const SYSTEMTIME& time) {
    PickerState* s = PickerOf(picker);
    if (s == nullptr || !Valid(time)) return false;
    SYSTEMTIME t = time;
    t.wDayOfWeek = DayOfWeek(time);
    if (!s->none && Same(s->time, t)) return true;  // nothing changed, nothing said
    // Stored before the parent is told, so a handler that queries the picker gets the new time.
    // After the send s is not touched, since the handler may destroy the picker.
    s->time = t;
    s->none = false;
    HWND parent = GetParent(picker);
    if (parent == nullptr) return true;
    NMDATETIMECHANGE change{};
    change.nmhdr.hwndFrom = picker;
    change.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(picker));
    change.nmhdr.code = static_cast<UINT>(DTN_DATETIMECHANGE);
    change.dwFlags = GDT_VALID;
    change.st = t;
    SendMessageW(parent, WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
    return true;
}

}  // namespace pfwin
