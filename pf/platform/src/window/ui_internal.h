// Shared inside the window manager: the window record's parts that the
// dialog manager, the controls, the property sheet and the automation read,
// and the trace naming.  Callers never hold the table's lock while a
// procedure runs: each function here takes it for its own lookup only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace pfwin {

// The state a built-in class keeps beside the window (a control's data, a
// dialog's data).  Deleted after WM_NCDESTROY.
struct ControlState {
    virtual ~ControlState() = default;
};

// The control state of a live window, null for none (or a dead window).
ControlState* StateOf(HWND window);
void SetState(HWND window, std::unique_ptr<ControlState> state);
template <typename T>
T* StateAs(HWND window) {
    return dynamic_cast<T*>(StateOf(window));
}

// Naming for the trace and the selectors.
struct Naming {
    std::u16string layoutName;  // a dialog's or an item's NAME
    unsigned templateId = 0;    // a dialog's template id
    std::string fixedName;      // "sheet", "sheet/page2", "msgbox#1"
    bool isDialog = false;
};
void SetNaming(HWND window, const Naming& naming);
Naming NamingOf(HWND window);

// Plain reads without messages.
std::u16string ClassNameOf(HWND window);  // as registered
bool ClassExists(const std::u16string& name);
std::u16string RawText(HWND window);  // the stored text, no WM_GETTEXT
DWORD StyleOf(HWND window);
std::vector<HWND> ChildrenOf(HWND window);  // sibling order
std::vector<HWND> TopLevels();              // creation order
HWND TopLevelOf(HWND window);               // climbs parents (not owners)
HWND RootOwnerOf(HWND window);              // climbs parents and owners
HWND OwnerOf(HWND window);
int SendDepth();
// The window SetActiveWindow set (GetActiveWindow answers it).
HWND ActiveWindow();
bool IsSecret(HWND window);
// The stored font (WM_SETFONT of built-in classes and dialogs).
HFONT FontOf(HWND window);
void SetFontOf(HWND window, HFONT font);

// Text conversions for the trace.
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);
std::u16string ToLower(const std::u16string& text);
// The message's name and decoded arguments, as the trace prints them.
std::string DescribeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the built-in classes of the controls and the dialog manager
// (called once, by the window manager's first use).
void RegisterBuiltinControls();
void RegisterDialogClass();
// The procedures of the Edit and the Up-down (edit.cpp, updown.cpp).
WNDPROC EditWindowProc();
WNDPROC UpDownWindowProc();
// The procedures of the ComboBox, its dropped list and the ListBox
// (combobox.cpp, listbox.cpp).
WNDPROC ComboBoxWindowProc();
WNDPROC ComboLBoxWindowProc();
WNDPROC ListBoxWindowProc();
// WM_DRAWITEM for an owner-drawn combo's field and dropped rows.
int DrawComboItems(HWND combo);
// The user's pick of a combo's row with the mouse (dropping the list
// first), a dismissal of its list, and its items' texts.
bool ComboPick(HWND combo, int index);
bool ComboDismiss(HWND combo);
std::vector<std::u16string> ComboItems(HWND combo);
// A click on a list box's row (scrolled into view first); its items.
bool ListPick(HWND list, int index, bool doubleClick);
std::vector<std::u16string> ListItems(HWND list);
// The ListView and the TreeView (listview.cpp, treeview.cpp): their
// procedures, a click on a row or item (brought into view first), and
// their rows as text (a list view's columns joined by tabs; a tree's items
// depth-first, indented two spaces a level).
WNDPROC ListViewWindowProc();
WNDPROC TreeViewWindowProc();
bool ListViewPick(HWND view, int index, bool doubleClick);
std::vector<std::u16string> ListViewRows(HWND view);
bool TreeViewPick(HWND tree, HTREEITEM item, bool doubleClick);
std::vector<std::u16string> TreeViewLines(HWND tree);
HTREEITEM TreeViewFind(HWND tree, const std::u16string& text);
// The up and down keys in the buddy of a UDS_ARROWKEYS up-down step it;
// false when the window is no such buddy.
bool SpinFromBuddy(HWND buddy, int direction);
// An edit's text as shown (password characters for ES_PASSWORD).
std::u16string EditShownText(HWND edit);

}  // namespace pfwin

namespace pfwin {

// The property sheet's frame, as the automation reads it.
bool IsSheetFrame(HWND window);
// The frame a window belongs to (the frame itself, a page, a control of a
// page); null for none.
HWND SheetOf(HWND window);
HWND SheetPageWindow(HWND frame, int index);
std::u16string SheetPageTitle(HWND frame, int index);
int SheetPageCount(HWND frame);
int SheetCurrentPage(HWND frame);

// The modal stack of the driver, for windows that run no loop of their own
// (message boxes are answered by their service while they are open).
void PushModal(HWND window);
// How many modal windows (dialogs, sheets, message boxes) were opened so
// far: a press that opened one on its way lost the mouse to it.
std::uint64_t ModalsOpened();
void PopModal(HWND window);
// Whether windows are in use: a live top-level window other than the
// desktop.  Message boxes are modal windows then.
bool DesktopInUse();

// Whether Shift is held for the key the driver injects (Shift+Tab).
bool ShiftDown();
void SetShiftDown(bool down);

// The driver's state below the window manager (driver_state.cpp): the modal
// stack as it stands, innermost last; the driver's clock moved on; the
// failures, trace, mode and Shift key forgotten (the trace's numbering goes
// on).
std::vector<HWND> ModalStack();
// Steps the driver's queue has run so far (modal_loop.cpp): a step that
// opened a modal window ran the later ones inside it.
std::uint64_t StepsRun();
void AdvanceClock(DWORD milliseconds);
void ResetDriverState();

// The first posted message of this thread's queue for `window` (and its
// children; any window when null) within the filter; removed when `remove`.
bool TakePosted(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove);

// The update rectangles (update_region.cpp): what WM_PAINT is still owed to
// each window, in client coordinates.  AddUpdate joins a rectangle (already
// clipped; an empty one with `internal` asks for a paint all the same);
// RemoveUpdate takes a rectangle, or everything when null, out; TakeUpdate
// takes all of it, answering whether the background was to be erased.
void AddUpdate(HWND window, const RECT& rect, bool erase, bool internal);
void RemoveUpdate(HWND window, const RECT* rect);
bool TakeUpdate(HWND window, RECT* rect);
void DropUpdate(HWND window);
bool UpdatePending(HWND window);
bool UpdateRectOf(HWND window, RECT* rect);
void ClearUpdateErase(HWND window);
// The windows owed a paint, first invalidated first.
std::vector<HWND> PendingUpdates();

}  // namespace pfwin

namespace pfwin {

// Makes a dialog from its template.  `asPage` makes a child page of a
// property sheet (WS_CHILD, DS_CONTROL, no caption, not focused on init).
// Null, with the reason and last error, when the module, the template or a
// class is missing or the record is broken.
HWND CreateDialogFromTemplate(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                              LPARAM initParam, bool asPage, std::string* reason);
// The template's size in pixels (for sizing the sheet's pages).
bool TemplatePixelSize(HINSTANCE instance, LPCWSTR templateName, SIZE& size);
// A template held in memory rather than in a module: with this module
// handle, the template name points to an InMemoryTemplate (the layer's
// record and its size).  The property sheet passes it for PSP_DLGINDIRECT
// pages, whose pResource is such a record; the common property-sheet UI
// makes its tree page that way.
struct InMemoryTemplate {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
// Only templates the layer registered are read: any other pointer passed
// with kInMemoryModule (a caller's own in-memory record) is refused
// unread.
void RegisterInMemoryTemplate(const InMemoryTemplate* record);
void UnregisterInMemoryTemplate(const InMemoryTemplate* record);
inline HINSTANCE const kInMemoryModule =
    reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x7E11));
// The trace's form of a template name: "1052" or the name.
std::string TemplateLabel(LPCWSTR templateName);

}  // namespace pfwin

namespace pfwin {

// The thread a window belongs to (a default id for none).
std::thread::id ThreadOf(HWND window);
// The messages the queue makes rather than holds, for the calling thread:
// WM_PAINT for a window with an update (paint.cpp), then WM_TIMER for a
// due timer (timer.cpp).  `filter` as PeekMessageW's window; `remove`
// restarts the timer's interval.
bool TakePaint(MSG* msg, HWND filter);
bool TakeTimer(MSG* msg, HWND filter, bool remove);

// The track bar (trackbar.cpp): its procedure, where the thumb of a
// position sits (client coordinates) and its position.
WNDPROC TrackBarWindowProc();
POINT TrackBarPoint(HWND bar, int pos);
int TrackBarPos(HWND bar);
// The date-time picker (datetime.cpp): its procedure, and a user's change
// of its date (false for an invalid date or a window that is no picker).
WNDPROC DateTimeWindowProc();
bool DateTimeUserSet(HWND picker, const SYSTEMTIME& time);

}  // namespace pfwin
