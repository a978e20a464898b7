// The items of a list box and of a combo box's list, shared by the two
// controls: texts (or, for owner-drawn lists without strings, item data
// alone), item data, one selection and the top row.  Every index from a
// message is checked here; a wrong one changes nothing.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"

namespace pfwin {

struct ListItem {
    std::u16string text;
    ULONG_PTR data = 0;
};

struct ListModel {
    std::vector<ListItem> items;
    int selection = -1;
    int top = 0;
    int itemHeight = 16;

    int Count() const { return static_cast<int>(items.size()); }
    bool Valid(long long index) const { return index >= 0 && index < Count(); }

    // Adds at the end, or in order when `sorted` (after equal texts, as
    // they compare without case).  The index, or -1.
    int Add(const std::u16string& text, ULONG_PTR data, bool sorted) {
        size_t at = items.size();
        if (sorted) {
            const std::u16string key = Fold(text);
            auto it = std::upper_bound(
                items.begin(), items.end(), key,
                [](const std::u16string& k, const ListItem& item) { return k < Fold(item.text); });
            at = static_cast<size_t>(it - items.begin());
        }
        return InsertAt(at, text, data);
    }
    // -1 inserts at the end; an index past the end fails.
    int Insert(long long index, const std::u16string& text, ULONG_PTR data) {
        if (index == -1) index = Count();
        if (index < 0 || index > Count()) return -1;
        return InsertAt(static_cast<size_t>(index), text, data);
    }
    // The remaining count, or -1.
    int Delete(long long index) {
        if (!Valid(index)) return -1;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        if (selection == index)
            selection = -1;
        else if (selection > index)
            --selection;
        top = std::clamp(top, 0, std::max(0, Count() - 1));
        return Count();
    }
    void Reset() {
        items.clear();
        selection = -1;
        top = 0;
    }
    // The first item after `start` (wrapping; -1 searches from the start)
    // whose text begins with `text` (or equals it, `exact`), without case.
    int Find(long long start, const std::u16string& text, bool exact) const {
        const int n = Count();
        if (n == 0) return -1;
        const std::u16string key = Fold(text);
        const int first = Valid(start) ? static_cast<int>(start) + 1 : 0;
        for (int k = 0; k < n; ++k) {
            const int i = (first + k) % n;
            const std::u16string folded = Fold(items[static_cast<size_t>(i)].text);
            if (exact ? folded == key : folded.compare(0, key.size(), key) == 0) return i;
        }
        return -1;
    }
    // The first item after `start` (wrapping) whose data is `data`.
    int FindData(long long start, ULONG_PTR data) const {
        const int n = Count();
        const int first = Valid(start) ? static_cast<int>(start) + 1 : 0;
        for (int k = 0; k < n; ++k) {
            const int i = (first + k) % n;
            if (items[static_cast<size_t>(i)].data == data) return i;
        }
        return -1;
    }
    // Keeps `index` in view in a list showing `rows` rows.
    void Reveal(int index, int rows) {
        if (!Valid(index)) return;
        rows = std::max(rows, 1);
        if (index < top) top = index;
        if (index >= top + rows) top = index - rows + 1;
        top = std::clamp(top, 0, std::max(0, Count() - rows));
    }
    // The row a key moves the selection to in a list showing `rows` rows,
    // or -1 for a key that does not move it.
    int KeyTarget(UINT key, int rows) const {
        const int n = Count();
        if (n == 0) return -1;
        const int at = selection;
        switch (key) {
            case VK_DOWN:
                return at < 0 ? 0 : std::min(at + 1, n - 1);
            case VK_UP:
                return at < 0 ? 0 : std::max(at - 1, 0);
            case kVkNext:
                return at < 0 ? 0 : std::min(at + std::max(rows - 1, 1), n - 1);
            case kVkPrior:
                return at < 0 ? 0 : std::max(at - std::max(rows - 1, 1), 0);
            case VK_HOME:
                return 0;
            case VK_END:
                return n - 1;
            default:
                return -1;
        }
    }

    static constexpr UINT kVkPrior = 0x21;
    static constexpr UINT kVkNext = 0x22;

    static std::u16string Fold(const std::u16string& text) {
        std::u16string out = text;
        for (char16_t& c : out)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        return out;
    }

  private:
    int InsertAt(size_t at, const std::u16string& text, ULONG_PTR data) {
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), ListItem{text, data});
        const int index = static_cast<int>(at);
        if (selection >= index) ++selection;
        return index;
    }
};

// Copies an item's text into a caller's buffer the way CB_GETLBTEXT and
// LB_GETTEXT do (the buffer must hold the text and its terminator, as
// CB_GETLBTEXTLEN tells); answers the length.
inline LRESULT CopyItemText(const ListItem& item, LPARAM buffer) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (out == nullptr) return -1;
    std::copy(item.text.begin(), item.text.end(), out);
    out[item.text.size()] = 0;
    return static_cast<LRESULT>(item.text.size());
}

// Sends WM_DRAWITEM for one item of `control` to its parent on the screen's
// context.  False when the control went away during the call.
bool SendDrawItem(HWND control, UINT ctlType, int itemId, UINT action, UINT state, const RECT& rect,
                  ULONG_PTR data);

}  // namespace pfwin
