// The ListView in its report view: rows of column texts with states, the
// columns' widths (auto-sized over the synthetic font), hit testing, the
// notifications of state changes, clicks and keys, and its tool tip.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "ui_internal.h"

namespace {

// Runs the report view from a per-window state of rows, columns and scroll position. A row's state
// changes only through SetRowState, which asks the parent first and tells it afterwards;
// SetStateByMessage and ChooseByUser build on it to take selection and focus from other rows.
// Mouse messages pass through HitTest, whose geometry of a fixed header above rows of fixed height
// is shared by Reveal, the item rectangles and ListViewPick. The parent's code runs inside each
// notification and may delete rows or destroy the view, so a state pointer or row reference taken
// before one cannot be relied on after it.
constexpr int kRowHeight = 17;
constexpr int kHeaderHeight = 24;
// Added to the widest text when a column sizes itself: a text of 80 gives a column of 92.
constexpr int kTextPadding = 12;

// The texts may be fewer than the columns: readers take a missing one as empty, and writers grow
// the vector up to the cell they set.
struct Row {
    std::vector<std::u16string> texts;  // one per column, at least one
    UINT state = 0;
    // The application's own value; it is handed back in the state-change and delete notifications
    // so that the parent can find its record.
    LPARAM param = 0;
    int image = -1;
};

struct Column {
    std::u16string text;
    // The width of a column inserted without LVCF_WIDTH.
    int width = 50;
    int format = LVCFMT_LEFT;
};

struct ListViewState : pfwin::ControlState {
    std::vector<Row> rows;
    std::vector<Column> columns;
    // The LVS_EX_ bits as set by message. All are kept and reported back, but only full-row
    // selection changes behaviour here, in HitTest.
    DWORD extended = 0;
    int top = 0;
    HWND toolTip = nullptr;
    // Indexed by the list kind 0 to 2 of LVM_SETIMAGELIST. The handles are stored and given back
    // but never destroyed here, so they stay the caller's.
    HANDLE images[3] = {nullptr, nullptr, nullptr};
};

ListViewState* ViewOf(HWND view) { return pfwin::StateAs<ListViewState>(view); }

// Takes a wide signed index, so that -1 from a message fails the test instead of wrapping round.
bool Valid(const ListViewState& s, long long index) {
    return index >= 0 && index < static_cast<long long>(s.rows.size());
}

int HeaderHeight(HWND view) {
    return (pfwin::StyleOf(view) & LVS_NOCOLUMNHEADER) != 0 ? 0 : kHeaderHeight;
}

// Whole rows below the header, at least 1 even when the client is smaller than the header: a
// height of 200 gives (200 - 24) / 17 = 10.
int PerPage(HWND view) {
    RECT client{};
    GetClientRect(view, &client);
    return std::max(1, (static_cast<int>(client.bottom) - HeaderHeight(view)) / kRowHeight);
}

// The header must be the first member of the caller's structure, because the parent gets its
// address and reads the larger structure from there. Without a parent the answer is 0, which the
// callers take as no objection.
LRESULT Notify(HWND view, NMHDR& header, UINT code) {
    HWND parent = GetParent(view);
    if (parent == nullptr) return 0;
    header.hwndFrom = view;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(view));
    header.code = code;
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// Sets the bits of `mask` in the row's state to those of `state`, with
// LVN_ITEMCHANGING and LVN_ITEMCHANGED around a real change.  False when
// nothing changed (or it was refused, or the view went away).
bool SetRowState(HWND view, int index, UINT state, UINT mask) {
    ListViewState* s = ViewOf(view);
    if (s == nullptr || !Valid(*s, index)) return false;
    const UINT old = s->rows[static_cast<size_t>(index)].state;
    // Bits outside the mask keep their value: a row focused and selected (3) with mask
    // LVIS_SELECTED (2) and state 0 becomes 1, focused only.
    const UINT now = (old & ~mask) | (state & mask);
    if (now == old) return false;
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = s->rows[static_cast<size_t>(index)].param;
    // A nonzero answer from the parent refuses the change, and nothing has been stored yet.
    if (Notify(view, nm.hdr, LVN_ITEMCHANGING) != 0) return false;
    // The parent has just run and may have removed the row or the view.
    if ((s = ViewOf(view)) == nullptr || !Valid(*s, index)) return false;
    s->rows[static_cast<size_t>(index)].state = now;
    // Sent after the new state is stored, so a handler that reads the row sees the change.
    Notify(view, nm.hdr, LVN_ITEMCHANGED);
    return true;
}

// Every row (or every row but `except`) loses the bits.
void ClearState(HWND view, UINT bits, int except) {
    ListViewState* s = ViewOf(view);
    if (s == nullptr) return;
    for (size_t i = 0; i < s->rows.size(); ++i) {
        s = ViewOf(view);
        if (s == nullptr || i >= s->rows.size()) return;
        // Rows holding none of the bits are passed over, so they cause no notifications. No row
        // has the number -1, so an `except` of -1 spares none.
        if (static_cast<int>(i) != except && (s->rows[i].state & bits) != 0)
            SetRowState(view, static_cast<int>(i), 0, bits);
    }
}

// The row set by a message: with LVS_SINGLESEL a selected row deselects the
// others first; a focused row takes the focus from the others.
void SetStateByMessage(HWND view, int index, UINT state, UINT mask) {
    // Both the mask and the state must carry the bit: clearing a row's selection, or changing
    // other bits, leaves the other rows alone.
    if ((mask & LVIS_SELECTED) != 0 && (state & LVIS_SELECTED) != 0 &&
        (pfwin::StyleOf(view) & LVS_SINGLESEL) != 0)
        ClearState(view, LVIS_SELECTED, index);
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0)
        ClearState(view, LVIS_FOCUSED, index);
    // The calls above may have run the parent's code, so SetRowState checks the index again.
    SetRowState(view, index, state, mask);
}

// Scrolls as little as needed: with 10 rows to a page and top 0, row 12 moves top to 3. The clamp
// keeps the last page full, so 100 rows never start later than 90.
void Reveal(HWND view, int index) {
    ListViewState* s = ViewOf(view);
    if (s == nullptr || !Valid(*s, index)) return;
    const int rows = PerPage(view);
    if (index < s->top) s->top = index;
    if (index >= s->top + rows) s->top = index - rows + 1;
    s->top = std::clamp(s->top, 0, std::max(0, static_cast<int>(s->rows.size()) - rows));
}

// The user's choice of a row (or of none): it alone is selected and
// focused.
void ChooseByUser(HWND view, int index) {
    ListViewState* s = ViewOf(view);
    if (s == nullptr) return;
    // A click on no row clears the selection but leaves the focus, from which the arrow keys then
    // go on.
    if (!Valid(*s, index)) {
        ClearState(view, LVIS_SELECTED, -1);
        return;
    }
    ClearState(view, LVIS_SELECTED, index);
    ClearState(view, LVIS_FOCUSED, index);
    // The other rows have already given up both bits, and this one takes them together, so the
    // parent gets one pair of notifications for it.
    SetRowState(view, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Reveal(view, index);
}

// Measures in the view's own font, without padding. The former font goes back into the DC before
// its release.
int TextWidth(HWND view, const std::u16string& text) {
    HDC dc = GetDC(view);
    HGDIOBJ old = SelectObject(dc, pfwin::FontOf(view));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(view, dc);
    return static_cast<int>(size.cx);
}

// Fills in the flags, row and column for the client point in `info.pt` and returns the row, or -1
// for none. The result fields are reset first, so whatever the caller left in them does not
// survive a miss.
int HitTest(HWND view, LVHITTESTINFO& info) {
    ListViewState* s = ViewOf(view);
    info.flags = LVHT_NOWHERE;
    info.iItem = -1;
    info.iSubItem = 0;
    if (s == nullptr) return -1;
    RECT client{};
    GetClientRect(view, &client);
    const LONG header = HeaderHeight(view);
    // The header belongs to no row; only a point above the client counts as LVHT_ABOVE.
    if (info.pt.y < header) {
        info.flags = info.pt.y < 0 ? LVHT_ABOVE : LVHT_NOWHERE;
        return -1;
    }
    if (info.pt.y >= client.bottom) {
        info.flags = LVHT_BELOW;
        return -1;
    }
    if (info.pt.x < 0) {
        info.flags = LVHT_TOLEFT;
        return -1;
    }
    // With the header shown and top 5, y 60 gives 5 + (60 - 24) / 17 = 7.
    const long long row = s->top + (info.pt.y - header) / kRowHeight;
    if (!Valid(*s, row)) return -1;
    int left = 0;
    // Walks the columns from the left: with widths 50 and 80, x 70 falls in column 1. A view
    // without columns is treated as one column as wide as the client.
    for (size_t c = 0; c < std::max<size_t>(s->columns.size(), 1); ++c) {
        const int width = c < s->columns.size() ? s->columns[c].width : client.right;
        if (info.pt.x < left + width) {
            info.iItem = static_cast<int>(row);
            info.iSubItem = static_cast<int>(c);
            // The icon takes the first 16 pixels of the first column, and only while a small image
            // list is set.
            const bool onIcon = c == 0 && s->images[LVSIL_SMALL] != nullptr && info.pt.x < 16;
            info.flags = onIcon ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
            return info.iItem;
        }
        left += width;
    }
    // Past the last column: on the row only with full-row selection.
    if ((s->extended & LVS_EX_FULLROWSELECT) != 0) {
        // The column stays 0 here, as no column lies under the point.
        info.iItem = static_cast<int>(row);
        info.flags = LVHT_ONITEMLABEL;
        return info.iItem;
    }
    return -1;
}

// Sent for clicks on empty space too, with item -1, so the parent must check the item before using
// it.
void SendClick(HWND view, UINT code, int item, int subItem, POINT at) {
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = subItem;
    nm.ptAction = at;
    Notify(view, nm.hdr, code);
}

// `max` counts the closing zero: "Hello" with max 4 is cut to "Hel" and a zero. A null buffer or a
// max below 1 writes nothing.
void CopyText(const std::u16string& text, LPWSTR out, int max) {
    if (out == nullptr || max <= 0) return;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(max) - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

LRESULT ListViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    ListViewState* s = ViewOf(view);
    // wParam's low half is read as signed, because -1 has a meaning of its own: all rows for
    // LVM_SETITEMSTATE, the start for LVM_GETNEXTITEM.
    const auto index = static_cast<long long>(static_cast<int>(wParam));
    switch (message) {
        case WM_NCCREATE:
            pfwin::SetState(view, std::make_unique<ListViewState>());
            return DefWindowProcW(view, message, wParam, lParam);
        case WM_CREATE: {
            // The list's own tool tip, whose one tool is the list.
            HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                       WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, view,
                                       nullptr, nullptr, nullptr);
            // Creating the tip sends messages of its own, so the state is fetched again; -1 makes
            // the creation of the view fail.
            if ((s = ViewOf(view)) == nullptr) return -1;
            s->toolTip = tip;
            if (tip != nullptr) {
                TOOLINFOW tool{};
                tool.cbSize = sizeof(tool);
                // The tool is named by the view's window handle and so covers the whole view. Its
                // text is not stored but asked for when the tip is about to show.
                tool.uFlags = TTF_IDISHWND | TTF_TRANSPARENT;
                tool.hwnd = view;
                tool.uId = reinterpret_cast<UINT_PTR>(view);
                tool.lpszText = LPSTR_TEXTCALLBACKW;
                SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            }
            return 0;
        }
        case WM_DESTROY:
            if (s != nullptr && s->toolTip != nullptr && IsWindow(s->toolTip)) {
                HWND tip = s->toolTip;
                // Forgotten before it is destroyed, so that LVM_GETTOOLTIPS cannot hand out a
                // dying window. IsWindow guards against a tip that is already gone.
                s->toolTip = nullptr;
                DestroyWindow(tip);
            }
            return 0;
        case WM_SETFONT:
            pfwin::SetFontOf(view, reinterpret_cast<HFONT>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(pfwin::FontOf(view));
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (GetFocus() != view) SetFocus(view);
            LVHITTESTINFO hit{};
            hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Moving the focus can run other windows' code, which may have closed the view.
            if (ViewOf(view) == nullptr) return 0;
            // The hit is taken before the choice, so the notification reports the row and column
            // under the pointer even if Reveal then scrolls.
            const int row = HitTest(view, hit);
            if (message == WM_LBUTTONDOWN) {
                // The row is chosen before NM_CLICK goes out, so the parent's click handler
                // already finds it selected.
                ChooseByUser(view, row);
                if (IsWindow(view)) SendClick(view, NM_CLICK, row, hit.iSubItem, hit.pt);
            } else {
                // The selection is left as it is, because the first press of a double click has
                // already chosen the row.
                SendClick(view, NM_DBLCLK, row, hit.iSubItem, hit.pt);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            return 0;
        case WM_KEYDOWN: {
            NMLVKEYDOWN nm{};
            nm.wVKey = static_cast<WORD>(wParam);
            // The parent hears of every key before the view acts on it, and may change the rows
            // meanwhile, so they are looked at only afterwards.
            Notify(view, nm.hdr, LVN_KEYDOWN);
            if ((s = ViewOf(view)) == nullptr || s->rows.empty()) return 0;
            // Stays -1 when no row has the focus; the arrow keys then start at row 0.
            int focus = -1;
            for (size_t i = 0; i < s->rows.size(); ++i)
                if ((s->rows[i].state & LVIS_FOCUSED) != 0) focus = static_cast<int>(i);
            const int last = static_cast<int>(s->rows.size()) - 1;
            int target = -1;
            // Movement stops at the ends: with 10 rows and the focus on 9, Down gives min(10, 9) =
            // 9. Choosing the row that already has both bits sends no change notifications for it.
            if (wParam == VK_DOWN) target = focus < 0 ? 0 : std::min(focus + 1, last);
            if (wParam == VK_UP) target = focus < 0 ? 0 : std::max(focus - 1, 0);
            if (wParam == VK_HOME) target = 0;
            if (wParam == VK_END) target = last;
            if (target >= 0) ChooseByUser(view, target);
            return 0;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            if (s == nullptr) return 0;
            const DWORD old = s->extended;
            // A zero wParam means all bits are replaced. Otherwise only the masked bits change:
            // old 0x20 with mask 1 and value 1 becomes 0x21.
            const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
            s->extended = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return s != nullptr ? s->extended : 0;
        case LVM_SETIMAGELIST: {
            if (s == nullptr || wParam > 2) return 0;
            HANDLE old = s->images[wParam];
            s->images[wParam] = reinterpret_cast<HANDLE>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETIMAGELIST:
            if (s == nullptr || wParam > 2) return 0;
            return reinterpret_cast<LRESULT>(s->images[wParam]);
        case LVM_INSERTCOLUMNW: {
            const auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
            if (s == nullptr || c == nullptr || index < 0) return -1;
            Column column;
            if ((c->mask & LVCF_TEXT) != 0 && c->pszText != nullptr) column.text = c->pszText;
            if ((c->mask & LVCF_WIDTH) != 0) column.width = std::max(0, c->cx);
            if ((c->mask & LVCF_FMT) != 0) column.format = c->fmt;
            // A position past the end appends, and the answer is the position really used.
            const size_t at = std::min<size_t>(static_cast<size_t>(index), s->columns.size());
            s->columns.insert(s->columns.begin() + static_cast<std::ptrdiff_t>(at), column);
            // The texts from the new position on move right, so they stay under their columns.
            // Shorter rows need no change, and a column inserted at 0 leaves the texts where they
            // are.
            for (Row& r : s->rows)
                if (r.texts.size() > at && at > 0)
                    r.texts.insert(r.texts.begin() + static_cast<std::ptrdiff_t>(at), u"");
            return static_cast<LRESULT>(at);
        }
        case LVM_DELETECOLUMN:
            if (s == nullptr || index < 0 || index >= static_cast<long long>(s->columns.size()))
                return FALSE;
            s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(index));
            // The matching text goes with its column, but a row's last remaining text is kept, so
            // that every row still has one.
            for (Row& r : s->rows)
                if (static_cast<long long>(r.texts.size()) > index && r.texts.size() > 1)
                    r.texts.erase(r.texts.begin() + static_cast<std::ptrdiff_t>(index));
            return TRUE;
        case LVM_GETCOLUMNW: {
            auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
            if (s == nullptr || c == nullptr || index < 0 ||
                index >= static_cast<long long>(s->columns.size()))
                return FALSE;
            // Only the fields named in the caller's mask are written; the text is cut to
            // cchTextMax.
            const Column& column = s->columns[static_cast<size_t>(index)];
            if ((c->mask & LVCF_WIDTH) != 0) c->cx = column.width;
            if ((c->mask & LVCF_FMT) != 0) c->fmt = column.format;
            if ((c->mask & LVCF_TEXT) != 0) CopyText(column.text, c->pszText, c->cchTextMax);
            if ((c->mask & LVCF_SUBITEM) != 0) c->iSubItem = static_cast<int>(index);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            if (s == nullptr || index < 0 || index >= static_cast<long long>(s->columns.size()))
                return 0;
            return s->columns[static_cast<size_t>(index)].width;
        case LVM_SETCOLUMNWIDTH: {
            if (s == nullptr || index < 0 || index >= static_cast<long long>(s->columns.size()))
                return FALSE;
            const size_t c = static_cast<size_t>(index);
            // The low word is read as a signed short, because the automatic sizes are negative:
            // 0xFFFF becomes -1, LVSCW_AUTOSIZE.
            int width =
                static_cast<int>(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))));
            if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
                const bool header = width == LVSCW_AUTOSIZE_USEHEADER;
                // The column's title counts only for the header variant; otherwise the rows alone
                // decide, and an empty view gives just the padding.
                int widest = header ? TextWidth(view, s->columns[c].text) : 0;
                if ((s = ViewOf(view)) == nullptr) return FALSE;
                for (size_t r = 0; r < s->rows.size(); ++r) {
                    const std::u16string text =
                        c < s->rows[r].texts.size() ? s->rows[r].texts[c] : u"";
                    widest = std::max(widest, TextWidth(view, text));
                    if ((s = ViewOf(view)) == nullptr) return FALSE;
                }
                width = widest + kTextPadding;
                // The last column fills what is left with the header's size.
                if (header && c + 1 == s->columns.size()) {
                    RECT client{};
                    GetClientRect(view, &client);
                    int used = 0;
                    for (size_t k = 0; k < c; ++k) used += s->columns[k].width;
                    // With a client 400 wide and 300 taken by the columns before it, a last column
                    // needing 72 becomes 100. It never gets narrower than its texts need.
                    width = std::max<int>(width, client.right - used);
                }
            }
            // Other negative widths end up as 0.
            s->columns[c].width = std::max(0, width);
            return TRUE;
        }
        case LVM_INSERTITEMW: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            // Only column 0 can create a row; the other cells are set afterwards by message.
            if (s == nullptr || item == nullptr || item->iItem < 0 || item->iSubItem != 0)
                return -1;
            Row row;
            // LPSTR_TEXTCALLBACKW is a marker and not a readable address, so it must be caught
            // before the string is built; such a row starts with an empty text.
            row.texts.emplace_back((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr &&
                                           item->pszText != LPSTR_TEXTCALLBACKW
                                       ? std::u16string(item->pszText)
                                       : std::u16string());
            if ((item->mask & LVIF_PARAM) != 0) row.param = item->lParam;
            if ((item->mask & LVIF_IMAGE) != 0) row.image = item->iImage;
            const UINT state = (item->mask & LVIF_STATE) != 0 ? item->state & item->stateMask : 0;
            // A position past the end appends, so a caller may pass a very large iItem to add at
            // the end.
            const size_t at = std::min<size_t>(static_cast<size_t>(item->iItem), s->rows.size());
            s->rows.insert(s->rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
            NMLISTVIEW nm{};
            nm.iItem = static_cast<int>(at);
            Notify(view, nm.hdr, LVN_INSERTITEM);
            // The row goes in with state 0 and gets its bits only here, so that single selection,
            // the single focus and the change notifications work as for any other row.
            if (state != 0) SetStateByMessage(view, static_cast<int>(at), state, state);
            return static_cast<LRESULT>(at);
        }
        case LVM_SETITEMW:
        case LVM_GETITEMW: {
            auto* item = reinterpret_cast<LVITEMW*>(lParam);
            if (s == nullptr || item == nullptr || !Valid(*s, item->iItem) || item->iSubItem < 0)
                return FALSE;
            Row& row = s->rows[static_cast<size_t>(item->iItem)];
            const size_t sub = static_cast<size_t>(item->iSubItem);
            if (message == LVM_GETITEMW) {
                if ((item->mask & LVIF_TEXT) != 0)
                    CopyText(sub < row.texts.size() ? row.texts[sub] : u"", item->pszText,
                             item->cchTextMax);
                if ((item->mask & LVIF_PARAM) != 0) item->lParam = row.param;
                if ((item->mask & LVIF_IMAGE) != 0) item->iImage = row.image;
                // Only the bits the caller asks for in stateMask are reported.
                if ((item->mask & LVIF_STATE) != 0) item->state = row.state & item->stateMask;
                return TRUE;
            }
            // A null or callback text leaves the cell as it is here, whereas LVM_SETITEMTEXTW
            // empties it.
            if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr &&
                item->pszText != LPSTR_TEXTCALLBACKW) {
                if (sub > std::max<size_t>(s->columns.size(), 1)) return FALSE;
                if (row.texts.size() <= sub) row.texts.resize(sub + 1);
                row.texts[sub] = item->pszText;
            }
            if ((item->mask & LVIF_PARAM) != 0) row.param = item->lParam;
            if ((item->mask & LVIF_IMAGE) != 0) row.image = item->iImage;
            // The state comes last: its notifications run the parent's code, which may delete rows
            // and leave `row` dangling.
            if ((item->mask & LVIF_STATE) != 0)
                SetStateByMessage(view, item->iItem, item->state, item->stateMask);
            return TRUE;
        }
        case LVM_SETITEMTEXTW: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            if (s == nullptr || item == nullptr || !Valid(*s, index) || item->iSubItem < 0 ||
                static_cast<size_t>(item->iSubItem) >= std::max<size_t>(s->columns.size(), 1))
                return FALSE;
            // The row comes from wParam; the structure's own iItem is not read.
            Row& row = s->rows[static_cast<size_t>(index)];
            const size_t sub = static_cast<size_t>(item->iSubItem);
            if (row.texts.size() <= sub) row.texts.resize(sub + 1);
            row.texts[sub] = item->pszText != nullptr && item->pszText != LPSTR_TEXTCALLBACKW
                                 ? std::u16string(item->pszText)
                                 : std::u16string();
            return TRUE;
        }
        case LVM_GETITEMTEXTW: {
            auto* item = reinterpret_cast<LVITEMW*>(lParam);
            if (s == nullptr || item == nullptr || !Valid(*s, index) || item->iSubItem < 0 ||
                item->pszText == nullptr || item->cchTextMax <= 0)
                return 0;
            const Row& row = s->rows[static_cast<size_t>(index)];
            const size_t sub = static_cast<size_t>(item->iSubItem);
            // A cell that was never set reads as empty, so the answer is 0 and the buffer holds
            // just the closing zero.
            const std::u16string text = sub < row.texts.size() ? row.texts[sub] : u"";
            CopyText(text, item->pszText, item->cchTextMax);
            // The count copied, without the closing zero: "Hello" with room for 4 answers 3.
            return static_cast<LRESULT>(
                std::min<size_t>(text.size(), static_cast<size_t>(item->cchTextMax) - 1));
        }
        case LVM_SETITEMSTATE: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            if (s == nullptr || item == nullptr) return FALSE;
            // Row -1 stands for all rows, each changed with its own notifications. Under
            // LVS_SINGLESEL a request to select them all passes the selection down, and it ends on
            // the last row unless the parent refuses a change.
            if (index == -1) {
                for (size_t i = 0; i < s->rows.size(); ++i) {
                    SetStateByMessage(view, static_cast<int>(i), item->state, item->stateMask);
                    if ((s = ViewOf(view)) == nullptr) return FALSE;
                }
                return TRUE;
            }
            if (!Valid(*s, index)) return FALSE;
            SetStateByMessage(view, static_cast<int>(index), item->state, item->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            if (s == nullptr || !Valid(*s, index)) return 0;
            return s->rows[static_cast<size_t>(index)].state & static_cast<UINT>(lParam);
        case LVM_GETNEXTITEM: {
            if (s == nullptr) return -1;
            const UINT want = static_cast<UINT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
            // The search starts after the given row, and -1 starts at row 0, so a caller walks the
            // selected rows by passing back each answer until it gets -1.
            const long long first = index < 0 ? 0 : index + 1;
            for (long long i = first; i < static_cast<long long>(s->rows.size()); ++i) {
                const UINT st = s->rows[static_cast<size_t>(i)].state;
                // A row must meet every flag asked for; with neither flag the next row is answered
                // whatever its state.
                if (((want & LVNI_SELECTED) == 0 || (st & LVIS_SELECTED) != 0) &&
                    ((want & LVNI_FOCUSED) == 0 || (st & LVIS_FOCUSED) != 0))
                    return i;
            }
            return -1;
        }
        case LVM_GETSELECTEDCOUNT: {
            if (s == nullptr) return 0;
            LRESULT n = 0;
            for (const Row& r : s->rows) n += (r.state & LVIS_SELECTED) != 0 ? 1 : 0;
            return n;
        }
        case LVM_GETITEMCOUNT:
            return s != nullptr ? static_cast<LRESULT>(s->rows.size()) : 0;
        case LVM_DELETEITEM: {
            if (s == nullptr || !Valid(*s, index)) return FALSE;
            NMLISTVIEW nm{};
            nm.iItem = static_cast<int>(index);
            nm.lParam = s->rows[static_cast<size_t>(index)].param;
            // Sent while the row is still there, so the parent can read it and release what its
            // param stands for. The index is checked again afterwards.
            Notify(view, nm.hdr, LVN_DELETEITEM);
            if ((s = ViewOf(view)) == nullptr || !Valid(*s, index)) return FALSE;
            s->rows.erase(s->rows.begin() + static_cast<std::ptrdiff_t>(index));
            // Keeps top on an existing row: with top 9 and 10 rows, deleting one leaves 9 rows and
            // moves top to 8.
            s->top = std::clamp(s->top, 0, std::max(0, static_cast<int>(s->rows.size()) - 1));
            return TRUE;
        }
        case LVM_DELETEALLITEMS: {
            if (s == nullptr) return FALSE;
            NMLISTVIEW nm{};
            nm.iItem = -1;
            // A nonzero answer asks for no LVN_DELETEITEM per row.
            const bool each = Notify(view, nm.hdr, LVN_DELETEALLITEMS) == 0;
            if ((s = ViewOf(view)) == nullptr) return FALSE;
            if (each) {
                // The notifications run over a copy, because the parent may change the rows
                // meanwhile; the numbers sent are the rows' places when the deletion began.
                const std::vector<Row> rows = s->rows;
                for (size_t i = 0; i < rows.size(); ++i) {
                    NMLISTVIEW one{};
                    one.iItem = static_cast<int>(i);
                    one.lParam = rows[i].param;
                    Notify(view, one.hdr, LVN_DELETEITEM);
                }
                if ((s = ViewOf(view)) == nullptr) return FALSE;
            }
            // Emptied only after all notifications, so the parent's handlers could still read the
            // rows.
            s->rows.clear();
            s->top = 0;
            return TRUE;
        }
        case LVM_HITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            if (info == nullptr) return -1;
            return HitTest(view, *info);
        }
        case LVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (s == nullptr || rect == nullptr || !Valid(*s, index)) return FALSE;
            RECT client{};
            GetClientRect(view, &client);
            // With the header shown and top 5, row 7 starts at 24 + 2 * 17 = 58; rows above top
            // get a smaller y than the header's lower edge.
            const int y = HeaderHeight(view) + (static_cast<int>(index) - s->top) * kRowHeight;
            int width = 0;
            // The rectangle spans all the columns together, or the client's width when there are
            // none. What the caller put into the RECT is not read.
            for (const Column& c : s->columns) width += c.width;
            *rect = RECT{0, y, s->columns.empty() ? client.right : width, y + kRowHeight};
            return TRUE;
        }
        case LVM_ENSUREVISIBLE:
            if (s == nullptr || !Valid(*s, index)) return FALSE;
            Reveal(view, static_cast<int>(index));
            return TRUE;
        case LVM_GETTOPINDEX:
            return s != nullptr ? s->top : 0;
        case LVM_GETCOUNTPERPAGE:
            return PerPage(view);
        case LVM_GETTOOLTIPS:
            return s != nullptr ? reinterpret_cast<LRESULT>(s->toolTip) : 0;
        default:
            if (message >= WM_USER && message < WM_APP) return 0;
            // Other list view messages answer 0 here and do not reach the default window
            // procedure.
            if (message >= LVM_FIRST && message < LVM_FIRST + 0x100) return 0;
            return DefWindowProcW(view, message, wParam, lParam);
    }
}

}  // namespace

namespace pfwin {

WNDPROC ListViewWindowProc() { return ListViewProc; }

// Sends the mouse messages of a real click, so that focus, choice and notifications follow the
// user's path. True means the click was sent, not that the parent let the selection change.
bool ListViewPick(HWND view, int index, bool doubleClick) {
    ListViewState* s = ViewOf(view);
    if (s == nullptr || !Valid(*s, index)) return false;
    Reveal(view, index);
    if ((s = ViewOf(view)) == nullptr) return false;
    // The middle of the first column, or 4 from the left without columns.
    const int x = s->columns.empty() ? 4 : std::max(1, s->columns[0].width / 2);
    // The middle of the row once Reveal has settled top: with the header, row 7 and top 5 give 24
    // + 34 + 8 = 66, which HitTest turns back into row 7.
    const int y = HeaderHeight(view) + (index - s->top) * kRowHeight + kRowHeight / 2;
    const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    if (IsWindow(view)) SendMessageW(view, WM_LBUTTONUP, 0, at);
    // Each step may have closed the window through a handler, so its existence is checked before
    // the next message.
    if (doubleClick && IsWindow(view)) {
        SendMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        if (IsWindow(view)) SendMessageW(view, WM_LBUTTONUP, 0, at);
    }
    return true;
}

// One line per row with its texts joined by tabs, as in "a", tab, "b". Cells never set at the end
// of a row add no tabs, so lines may have fewer fields than there are columns.
std::vector<std::u16string> ListViewRows(HWND view) {
    std::vector<std::u16string> out;
    ListViewState* s = ViewOf(view);
    if (s == nullptr) return out;
    for (const Row& r : s->rows) {
        std::u16string line;
        for (size_t c = 0; c < r.texts.size(); ++c) line += (c > 0 ? u"\t" : u"") + r.texts[c];
        out.push_back(line);
    }
    return out;
}

}  // namespace pfwin
