// Image lists: a table of lists by handle (never reused), each keeping its
// image size and how many images it holds.
#include <map>
#include <mutex>

#include "platform/controls.h"

namespace {

// Only the size, flags and count are stored; the pictures themselves are not.
struct ImageList {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    int count = 0;
};

struct Table {
    std::mutex lock;
    std::map<HIMAGELIST, ImageList> lists;
    std::uintptr_t next = 0x20000;
};

Table& T() {
    static Table table;
    return table;
}

// The caller must hold the table's lock, and the pointer is good only while it does:
// ImageList_Destroy erases the entry.
ImageList* ListOf(HIMAGELIST list) {
    auto it = T().lists.find(list);
    return it == T().lists.end() ? nullptr : &it->second;
}

// A handle passes when GetObjectW fills a complete BITMAP for it; null fails without the call.
bool IsIcon(HICON icon) {
    BITMAP bm{};
    return icon != nullptr && GetObjectW(reinterpret_cast<HGDIOBJ>(icon), sizeof(bm), &bm) ==
                                  static_cast<int>(sizeof(bm));
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    // Each side must be from 1 to 256. The last two parameters, the initial and growth counts,
    // have no effect.
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return nullptr;
    std::lock_guard<std::mutex> guard(T().lock);
    // Advanced before use and never set back, so the first handle is 0x20010, the next 0x20020,
    // and a destroyed one does not come back.
    T().next += 0x10;
    auto handle = reinterpret_cast<HIMAGELIST>(T().next);
    T().lists[handle] = ImageList{cx, cy, flags, 0};
    return handle;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    std::lock_guard<std::mutex> guard(T().lock);
    return T().lists.erase(list) != 0 ? TRUE : FALSE;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    if (!IsIcon(icon)) return -1;
    std::lock_guard<std::mutex> guard(T().lock);
    ImageList* l = ListOf(list);
    if (l == nullptr || index < -1 || index >= l->count) return -1;
    // Appending answers the new image's index, which is the old count: with 3 images it returns 3
    // and the count becomes 4. Replacing an existing image changes nothing stored.
    if (index == -1) return l->count++;
    return index;
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }

int ImageList_GetImageCount(HIMAGELIST list) {
    std::lock_guard<std::mutex> guard(T().lock);
    ImageList* l = ListOf(list);
    return l != nullptr ? l->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    std::lock_guard<std::mutex> guard(T().lock);
    ImageList* l = ListOf(list);
    if (l == nullptr || cx == nullptr || cy == nullptr) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    std::lock_guard<std::mutex> guard(T().lock);
    ImageList* l = ListOf(list);
    if (l == nullptr || index < -1 || index >= l->count) return FALSE;
    // Index -1 removes all images and succeeds even on an empty list; any other index lowers the
    // count by one.
    l->count = index == -1 ? 0 : l->count - 1;
    return TRUE;
}
