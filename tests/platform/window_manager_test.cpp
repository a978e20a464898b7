// The window manager, the dialog manager, property sheets and the compstui
// page host, driven through the automation driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_template_items.h"
#include "dlgtemplate.h"
#include "platform/automation.h"
#include "platform/compstui.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/htmlhelp.h"
#include "platform/library.h"
#include "platform/propsheet.h"
#include "platform/window.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace {

// ---- Fixture: a resource library with dialog templates ------------------------

using dlgtest::AddResource;
using dlgtest::Bytes;
using dlgtest::Item;

// Base template for the dialog tests. Ids 1 and 2 are IDOK and IDCANCEL, and the radio pair 3010
// and 3011 forms the last group.
pfdlg::Template TestDialog() {
    pfdlg::Template t = dlgtest::ModalDialog(200, 150, u"Test dialog", u"DLG_T100_Test");
    // Order matters: the tests compare the child list and the Tab sequence with it literally. 3011
    // has no WS_TABSTOP, so Tab goes from 3010 back round to 3001 and never stops on it.
    t.items = {
        Item(u"Static", 3604, u"&Label", SS_LEFT),
        Item(u"Button", 3001, u"&Tick", BS_AUTOCHECKBOX | WS_TABSTOP, u"CHK_T100_Tick"),
        Item(u"Edit", 3002, u"", WS_TABSTOP | WS_BORDER, u"EDT_T100_Name"),
        Item(u"Button", 1, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP),
        Item(u"Button", 2, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP),
        Item(u"Button", 3010, u"One", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Item(u"Button", 3011, u"Two", BS_AUTORADIOBUTTON),
    };
    return t;
}

// One-check-box page template. The check box id differs per page, so a test can find the page's
// control by id alone.
pfdlg::Template Page(std::uint32_t checkId) {
    pfdlg::Template t;
    t.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
    t.cx = 180;
    t.cy = 120;
    t.points = 8;
    t.face = u"MS Shell Dlg";
    // The caption is a string number, not text: 700 is resolved through the string that
    // DialogResources() adds under the same number.
    t.caption.isNumber = true;
    t.caption.number = 700;
    t.items = {Item(u"Button", checkId, u"Option", BS_AUTOCHECKBOX | WS_TABSTOP)};
    return t;
}

// The dialogs and pages of the tests, with broken templates and a manifest.
pfres::ResourceContent DialogResources() {
    pfres::ResourceContent c;
    AddResource(c, 100, Bytes(TestDialog()));
    // The ids 201 to 203 must stay consecutive, because Pages() computes each template id as 201 +
    // i.
    AddResource(c, 201, Bytes(Page(4001)));
    AddResource(c, 202, Bytes(Page(4002)));
    AddResource(c, 203, Bytes(Page(4003)));
    // A template whose last item is cut short, and one naming a class that
    // does not exist.
    std::vector<std::uint8_t> cut = Bytes(TestDialog());
    // Apart from the missing tail the bytes equal those of template 100, so only the cut can make
    // this one fail.
    cut.resize(cut.size() - 5);
    AddResource(c, 300, cut);
    pfdlg::Template unknown = TestDialog();
    // Item 2 is the edit, with two valid items before it. A dialog could thus be partly built when
    // the class lookup fails, which is the case the live-window count in the broken-template test
    // guards.
    unknown.items[2].className = u"NoSuchClass";
    AddResource(c, 301, Bytes(unknown));
    std::vector<std::uint8_t> manyItems = Bytes(TestDialog());
    manyItems[6] = 0xFF;  // 0xFF07 items claimed
    manyItems[7] = 0xFF;
    AddResource(c, 302, manyItems);
    // Type 24 is RT_MANIFEST. The activation context test succeeds with resource name 2 and
    // expects failure with 3, so no manifest may be added under 3.
    AddResource(c, 2, {'<', 'x', '/', '>'}, 24);  // a manifest resource
    // Supplies the caption number used by Page(). It matters for the third sheet page, whose title
    // is not overridden by its page record.
    c.strings.push_back({700, 0, u"Page title from strings"});
    return c;
}

// Serves DialogResources() as a module. module() is what the dialog and sheet calls take as the
// instance, and path() is the source file for activation contexts.
class DialogLibrary : public dlgtest::ResourceLibrary {
  public:
    explicit DialogLibrary(const TestMachine& machine)
        : ResourceLibrary(machine, u"dlgs.dll", DialogResources()) {}
};

// Common fixture. The automation driver's functions take no context object, so queued steps and
// recorded failures live outside the test and must be reset around each one.
class WindowManager : public ::testing::Test {
  protected:
    void SetUp() override {
        pfui::Reset();
        // No handler is installed, and the tests read failures back with TakeFailures(), several
        // of them expecting an exact count.
        pfui::SetFailureHandler(nullptr);
    }
    void TearDown() override {
        pfui::Reset();
        // The focus window is global too. Dropping it here lets the next test start without a
        // stale focus.
        SetFocus(nullptr);
    }
    // A fixture member, so it outlives the libraries that test bodies build from it as locals.
    TestMachine machine_;
};

// A window procedure that records what it gets.
std::vector<std::string>* gLog = nullptr;

// Turns a message into log text. Messages without a name become "msg" plus the decimal value:
// WM_APP is 32768, so WM_APP + 5 reads "msg32773" in the expected logs.
std::string Code(UINT message) {
    switch (message) {
        case WM_DESTROY:
            return "WM_DESTROY";
        case WM_NCDESTROY:
            return "WM_NCDESTROY";
        case WM_SETFOCUS:
            return "WM_SETFOCUS";
        case WM_KILLFOCUS:
            return "WM_KILLFOCUS";
        default:
            return "msg" + std::to_string(message);
    }
}

// Writes "<control id> <message>" to gLog for a chosen set of messages, then hands the message to
// DefWindowProcW. A top-level window made with id 0 is logged as "0".
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The filter keeps creation, sizing and painting traffic out of the log. Without it the tests
    // could not compare the log with a complete literal list. A null gLog turns recording off.
    if (gLog != nullptr && (message == WM_DESTROY || message == WM_NCDESTROY ||
                            message == WM_SETFOCUS || message == WM_KILLFOCUS || message >= WM_APP))
        gLog->push_back(std::to_string(GetDlgCtrlID(window)) + " " + Code(message) +
                        (message == WM_KILLFOCUS
                             ? " focus-now=" + std::to_string(GetDlgCtrlID(GetFocus()))
                             : std::string()));
    // WM_APP + 5 is the probe for nesting: its handler both posts and sends to its own window, so
    // the log shows which of the two runs before the handler ends.
    if (message == WM_APP + 5) {
        // Posts land after this handler returns, behind what was posted before.
        PostMessageW(window, WM_APP + 7, 0, 0);
        // Re-enters this procedure before returning, so "msg32774" is logged between "msg32773"
        // and "end5", although the post above was issued first.
        SendMessageW(window, WM_APP + 6, 0, 0);
        gLog->push_back(std::to_string(GetDlgCtrlID(window)) + " end5");
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Makes a popup when parent is null and a child otherwise.
HWND RecordingWindow(HWND parent, int id) {
    // The function-local static registers the class once per process. A second registration under
    // the same name would fail and give atom 0.
    static const ATOM atom = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = RecordingProc;
        cls.lpszClassName = u"TestRecording";
        return RegisterClassExW(&cls);
    }();
    EXPECT_NE(atom, 0);
    // For a child window the menu parameter carries the control id, which GetDlgCtrlID() returns
    // to the log.
    return CreateWindowExW(0, u"TestRecording", u"", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 0,
                           0, 100, 20, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           nullptr, nullptr);
}

// Checks the queue order, the nesting of sends and the order of destruction with one parent and
// one child.
TEST_F(WindowManager, SendNestsAndPostsComeAfterInOrder) {
    std::vector<std::string> log;
    gLog = &log;
    HWND top = RecordingWindow(nullptr, 0);
    HWND child = RecordingWindow(top, 10);
    // These two are queued before the send, yet must not appear in the log until the queue is run.
    PostMessageW(child, WM_APP + 1, 0, 0);
    PostMessageW(child, WM_APP + 2, 0, 0);
    SendMessageW(child, WM_APP + 5, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"10 msg32773", "10 msg32774", "10 end5"}))
        << "sends run at once and nest; posts wait";
    log.clear();
    // Three messages are waiting: the two posted above and WM_APP + 7, posted by the WM_APP + 5
    // handler. That one comes last, as 32775, because it was queued last.
    EXPECT_EQ(PfRunUntilIdle(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"10 msg32769", "10 msg32770", "10 msg32775"}))
        << "posted messages come first in, first out";
    log.clear();
    DestroyWindow(top);
    EXPECT_EQ(log, (std::vector<std::string>{"0 WM_DESTROY", "10 WM_DESTROY", "10 WM_NCDESTROY",
                                             "0 WM_NCDESTROY"}))
        << "WM_DESTROY reaches the parent first, WM_NCDESTROY comes last";
    // The child died with its parent. Its handle value is still held here, and using it must fail
    // quietly: a send answers 0 and a post answers FALSE.
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(SendMessageW(child, WM_APP, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(child, WM_APP, 0, 0));
    // The vector is local to the test, so the pointer must be cleared before it goes out of scope.
    gLog = nullptr;
}

// The controls are laid out so that each probe point falls into a known set of windows. The group
// box spans x 0 to 200 and y 0 to 100 and so lies under the check box and both statics.
TEST_F(WindowManager, InputGoesToTheDeepestEnabledWindowThatTakesIt) {
    HWND top = CreateWindowExW(0, u"PfWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    auto child = [&](const char16_t* cls, DWORD style, int x, int y, int w, int h) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, top, nullptr,
                               nullptr, nullptr);
    };
    HWND group = child(u"Button", BS_GROUPBOX, 0, 0, 200, 100);
    HWND check = child(u"Button", BS_AUTOCHECKBOX, 10, 10, 80, 20);
    HWND label = child(u"Static", SS_LEFT, 10, 40, 80, 20);
    HWND link = child(u"Static", SS_NOTIFY, 10, 70, 80, 20);
    HWND off = child(u"Button", BS_PUSHBUTTON | WS_DISABLED, 210, 10, 80, 20);
    (void)group;
    // The point lies in both the group box and the check box (x 10 to 90, y 10 to 30). The group
    // box was created first, yet it must not swallow the input.
    EXPECT_EQ(PfWindowForInput(top, POINT{20, 15}), check) << "a group box is transparent";
    // Here the label and the group box are both passed over, so the input ends at the parent.
    EXPECT_EQ(PfWindowForInput(top, POINT{20, 45}), top) << "a static without SS_NOTIFY too";
    EXPECT_EQ(PfWindowForInput(top, POINT{20, 75}), link);
    EXPECT_EQ(PfWindowForInput(top, POINT{220, 15}), top) << "a disabled window passes it up";
    // CWP_SKIPINVISIBLE leaves out hidden windows only, so the same point that input routing
    // passes to the parent still finds the disabled button.
    EXPECT_EQ(ChildWindowFromPointEx(top, POINT{220, 15}, CWP_SKIPINVISIBLE), off)
        << "and is still found for context help";
    (void)label;
    DestroyWindow(top);
}

// Covers the order of focus bookkeeping and notifications, and the refusal of a disabled window.
TEST_F(WindowManager, FocusIsRecordedBeforeKillFocusIsSent) {
    std::vector<std::string> log;
    gLog = &log;
    HWND top = RecordingWindow(nullptr, 0);
    HWND a = RecordingWindow(top, 1);
    HWND b = RecordingWindow(top, 2);
    // Gives the first child the focus before the log is cleared, so that only the move to the
    // second child is compared.
    SetFocus(a);
    log.clear();
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(log, (std::vector<std::string>{"1 WM_KILLFOCUS focus-now=2", "2 WM_SETFOCUS"}))
        << "GetFocus inside WM_KILLFOCUS answers the window gaining the focus";
    EnableWindow(a, FALSE);
    log.clear();
    // The refused call answers null and sends nothing, and the focus stays where it was. Null here
    // means refusal, unlike the successful calls, which answer the previous focus window.
    EXPECT_EQ(SetFocus(a), nullptr) << "a disabled window does not take the focus";
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(SetFocus(nullptr), b);
    EXPECT_EQ(GetFocus(), nullptr);
    // Destroyed while gLog still points to the live vector; the pointer is cleared only
    // afterwards.
    DestroyWindow(top);
    gLog = nullptr;
}

// A subclass that restores the procedure it replaced in WM_DESTROY, as the
// control classes do, and forwards everything.
WNDPROC gOriginal = nullptr;
// Shared by both procedures below, so the order of the entries shows the path a message took
// through the subclass chain.
std::vector<std::string> gSubclassLog;

// Forwards through gOriginal, which must therefore hold the replaced procedure before a message
// arrives here.
LRESULT SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        gSubclassLog.push_back("subclass WM_DESTROY");
        // Takes effect from the next message on: WM_NCDESTROY then goes straight to the original
        // procedure. The current WM_DESTROY still reaches the original through the call at the
        // end.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gOriginal));
        RemovePropW(window, u"ZqpfSubClassInfo");
    }
    return CallWindowProcW(gOriginal, window, message, wParam, lParam);
}

LRESULT OriginalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) gSubclassLog.push_back("original WM_DESTROY");
    if (message == WM_NCDESTROY) gSubclassLog.push_back("original WM_NCDESTROY");
    return DefWindowProcW(window, message, wParam, lParam);
}

// Covers class registration, subclassing, window properties and calls on a destroyed window.
TEST_F(WindowManager, SubclassRestoredOnDestroyAndDeadWindowsFailHarmlessly) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = OriginalProc;
    cls.lpszClassName = u"TestSubclassed";
    ASSERT_NE(RegisterClassExW(&cls), 0);
    EXPECT_EQ(RegisterClassExW(&cls), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // The lower-case spelling is deliberate: it must find the class registered as
    // "TestSubclassed".
    HWND w = CreateWindowExW(0, u"testsubclassed", u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr) << "class names compare without case";
    // SetWindowLongPtrW answers the procedure it replaced, which SubclassProc needs for
    // forwarding.
    gOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    EXPECT_EQ(gOriginal, OriginalProc);
    int object = 7;
    EXPECT_TRUE(SetPropW(w, u"ZqpfSubClassInfo", &object));
    // Property names compare without case as well, and the stored pointer comes back unchanged.
    EXPECT_EQ(GetPropW(w, u"zqpfsubclassinfo"), &object);
    SetWindowLongPtrW(w, GWLP_USERDATA, 42);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 42);

    gSubclassLog.clear();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(gSubclassLog, (std::vector<std::string>{"subclass WM_DESTROY", "original WM_DESTROY",
                                                      "original WM_NCDESTROY"}));
    // Zero is also a legal previous value for SetWindowLongPtrW, so the last error is cleared
    // first. The error found afterwards then proves that this call failed.
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetPropW(w, u"ZqpfSubClassInfo"), nullptr) << "properties die with the window";
    EXPECT_FALSE(SetPropW(w, u"ZqpfSubClassInfo", &object));
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

// ---- Dialogs --------------------------------------------------------------------

struct DialogRecord {
    // The last argument of the dialog call, as it arrives in WM_INITDIALOG.
    LPARAM initParam = 0;
    // Control ids in the order the child windows are walked, which the test expects to be template
    // order.
    std::vector<int> childIds;
    // True only if the dialog has a font and each child answers the same handle.
    bool fontsSet = false;
    int focusAfterInit = 0;
    // Starts true, so the test's expectation of false can be met only if a WM_COMMAND arrived
    // while the owner was disabled. Each command overwrites it, and the last one counts.
    bool ownerEnabledDuringLoop = true;
    // Set by the test before the dialog runs; null skips the check of the owner's state.
    HWND owner = nullptr;
    // One "id:notification" entry per WM_COMMAND, for example "3001:0" for a click on the check
    // box.
    std::vector<std::string> commands;
    bool tickedAtOk = false;
    HANDLE helpItem = nullptr;
    int helpId = 0;
};
// TestDialogProc dereferences this on each message, so it is set before a dialog is made and
// cleared only once the dialog is gone.
DialogRecord* gDialog = nullptr;

// Dialog procedure shared by the dialog tests. It records what arrives in gDialog and closes the
// dialog on OK or Cancel.
INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogRecord& r = *gDialog;
    if (message == WM_INITDIALOG) {
        r.initParam = lParam;
        // The dialog's own font is the reference; the loop then compares each child's font handle
        // with it.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        r.fontsSet = font != nullptr;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            r.childIds.push_back(GetDlgCtrlID(c));
            r.fontsSet =
                r.fontsSet && reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)) == font;
        }
        // TRUE leaves the initial focus to the dialog manager, which picks the first tab stop,
        // 3001. The Tab test starts from there.
        return TRUE;
    }
    if (message == WM_COMMAND) {
        // The low word holds the control id and the high word the notification code. EN_SETFOCUS
        // is 0x100, so the edit gaining the focus is recorded as "3002:256".
        r.commands.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)));
        if (r.owner != nullptr && IsWindowEnabled(r.owner))
            r.ownerEnabledDuringLoop = true;
        else if (r.owner != nullptr)
            r.ownerEnabledDuringLoop = false;
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // Read here because the controls are gone once the modal call has returned.
            r.tickedAtOk = IsDlgButtonChecked(dialog, 3001) == BST_CHECKED;
            // The button id becomes the result of DialogBoxParamW, so OK gives IDOK and Cancel
            // gives IDCANCEL.
            EndDialog(dialog, LOWORD(wParam));
        }
        return TRUE;
    }
    if (message == WM_HELP) {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        r.helpItem = info->hItemHandle;
        r.helpId = info->iCtrlId;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == 1) {
            // The return value of a dialog procedure only says whether the message was handled.
            // The answer for the sender travels in DWLP_MSGRESULT, so the sender of code 1 gets 5
            // and not TRUE.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 5);
            return TRUE;
        }
        if (hdr->code == 2) return TRUE;  // answers without setting a result
    }
    return FALSE;
}

// DialogBoxParamW does not return until the dialog ends, so the user's actions are queued
// beforehand and the driver runs them, in order, inside the modal loop.
TEST_F(WindowManager, DialogFromCompiledTemplate) {
    DialogLibrary library(machine_);
    DialogRecord record;
    gDialog = &record;
    HWND owner = PfCreateWindow(nullptr, nullptr);
    // A focusable child of the owner. It shows that the focus returns to the exact control that
    // had it, not merely to the owner window.
    HWND ownerFocus = CreateWindowExW(0, u"Button", u"x", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                      10, 10, owner, nullptr, nullptr, nullptr);
    SetFocus(ownerFocus);
    record.owner = owner;
    std::vector<std::string> tabOrder;
    pfui::Queue("tab through", [&] {
        // The driver names a control by dialog, id and symbol. The symbol in brackets comes from
        // the template item.
        EXPECT_EQ(pfui::Name(GetFocus()), "DLG_T100/3001[CHK_T100_Tick]");
        // There are five tab stops, so six presses from 3001 visit the other four, return to 3001
        // on the fifth and reach 3002 again on the sixth.
        for (int i = 0; i < 6; ++i) {
            pfui::Tab();
            tabOrder.push_back(std::to_string(GetDlgCtrlID(GetFocus())));
        }
    });
    pfui::Queue("tick", [] { pfui::Click(pfui::Find(nullptr, "CHK_T100_Tick")); });
    pfui::Queue("radio", [] {
        pfui::Click(pfui::Find(nullptr, "text:Two"));
        EXPECT_TRUE(pfui::Checked(pfui::Find(nullptr, "3011")));
        // Two was checked just above. Checking One must clear it, because both belong to the group
        // that starts with WS_GROUP on 3010.
        pfui::Click(pfui::Find(nullptr, "text:One"));
        EXPECT_FALSE(pfui::Checked(pfui::Find(nullptr, "3011")))
            << "an auto radio clears its group";
    });
    pfui::Queue("ok", [] { pfui::Click(pfui::Find(nullptr, "text:OK")); });
    // The parent passed in is the button, not the top-level window. The checks below still expect
    // the top-level owner to be disabled during the loop and enabled again afterwards.
    const INT_PTR result = DialogBoxParamW(library.module(), MAKEINTRESOURCEW(100), ownerFocus,
                                           TestDialogProc, 0x1234);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(record.initParam, 0x1234);
    EXPECT_EQ(record.childIds, (std::vector<int>{3604, 3001, 3002, 1, 2, 3010, 3011}))
        << "controls are made in template order";
    EXPECT_TRUE(record.fontsSet) << "each control gets the dialog font";
    EXPECT_EQ(tabOrder, (std::vector<std::string>{"3002", "1", "2", "3010", "3001", "3002"}))
        << "tab order is template order over visible, enabled tab stops, wrapping";
    EXPECT_TRUE(record.tickedAtOk);
    EXPECT_FALSE(record.ownerEnabledDuringLoop) << "a modal dialog disables its owner";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetFocus(), ownerFocus) << "the owner gets its focus back";
    EXPECT_NE(std::find(record.commands.begin(), record.commands.end(), "3001:0"),
              record.commands.end())
        << "BN_CLICKED of the check box";
    EXPECT_NE(std::find(record.commands.begin(), record.commands.end(), "3002:256"),
              record.commands.end())
        << "EN_SETFOCUS when the edit got the focus by Tab";
    EXPECT_TRUE(pfui::TakeFailures().empty());
    DestroyWindow(owner);
    gDialog = nullptr;
}

// Each failure must leave no window behind, never call the dialog procedure and give a reason that
// names the template.
TEST_F(WindowManager, BrokenOrMissingTemplatesAnswerMinusOne) {
    DialogLibrary library(machine_);
    DialogRecord record;
    gDialog = &record;
    const int before = PfLiveWindowCount();
    // 300 is cut short, 301 names an unknown class, 302 has altered bytes near its start and 999
    // is not in the library at all.
    for (WORD id : {300, 301, 302, 999}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(
            DialogBoxParamW(library.module(), MAKEINTRESOURCEW(id), nullptr, TestDialogProc, 0),
            -1);
        EXPECT_EQ(PfLiveWindowCount(), before) << "no half-made dialog is left";
        EXPECT_NE(PfLastDialogError().find(std::to_string(id)), std::string::npos)
            << "the reason names the template: " << PfLastDialogError();
    }
    // Id 100 is valid in the library, so this failure comes from the null module alone.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), nullptr, TestDialogProc, 0), -1);
    EXPECT_TRUE(record.childIds.empty()) << "the dialog procedure never ran";
    // Keeps only the trace lines that contain "not made". The first belongs to template 300, as
    // the loop starts with it.
    const auto trace = pfui::TraceSince(0, "not made");
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(trace.front().find("broken"), std::string::npos) << trace.front();
    gDialog = nullptr;
}

// No steps are queued in this test, so the modal loop has nothing left to do and the driver must
// end the dialog by itself.
TEST_F(WindowManager, UnansweredModalWindowFailsWithItsName) {
    DialogLibrary library(machine_);
    DialogRecord record;
    gDialog = &record;
    const INT_PTR result =
        DialogBoxParamW(library.module(), MAKEINTRESOURCEW(100), nullptr, TestDialogProc, 0);
    EXPECT_EQ(result, IDCANCEL) << "the window is closed as Cancel instead of hanging";
    // Taking the failures also empties the list, which is why the lenient run below can expect
    // none.
    const auto failures = pfui::TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "modal window DLG_T100 left open");

    // The same dialog without steps now ends with IDOK, since OK is the template's
    // BS_DEFPUSHBUTTON, and counts as no failure.
    pfui::SetMode(pfui::Mode::Lenient);
    EXPECT_EQ(DialogBoxParamW(library.module(), MAKEINTRESOURCEW(100), nullptr, TestDialogProc, 0),
              IDOK)
        << "lenient mode presses the default button";
    EXPECT_TRUE(pfui::TakeFailures().empty());
    gDialog = nullptr;
}

// Uses a modeless dialog. CreateDialogParamW returns at once, so the test can drive the controls
// directly and check the record after each action.
TEST_F(WindowManager, ButtonPressReleasedOutsideDoesNotClick) {
    DialogLibrary library(machine_);
    DialogRecord record;
    gDialog = &record;
    HWND dialog =
        CreateDialogParamW(library.module(), MAKEINTRESOURCEW(100), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    // The modeless call does not show a dialog whose template lacks WS_VISIBLE, and the input
    // below needs a visible window.
    ShowWindow(dialog, SW_SHOW);
    HWND tick = GetDlgItem(dialog, 3001);
    // The second argument false puts the release outside the button. The press alone moves the
    // focus, but neither toggles the box nor notifies the dialog.
    pfui::PressRelease(tick, false);
    EXPECT_TRUE(record.commands.empty()) << "no BN_CLICKED";
    EXPECT_FALSE(pfui::Checked(tick)) << "and no toggle";
    EXPECT_EQ(GetFocus(), tick) << "the press took the focus";
    pfui::Click(tick);
    EXPECT_EQ(record.commands, (std::vector<std::string>{"3001:0"}));
    EXPECT_TRUE(pfui::Checked(tick));
    EnableWindow(tick, FALSE);
    // A click on a disabled control reports failure twice: by its return value and as one recorded
    // failure, which has to be taken so that it does not linger.
    EXPECT_FALSE(pfui::Click(tick));
    EXPECT_EQ(record.commands.size(), 1u) << "a disabled button gets no input";
    EXPECT_EQ(pfui::TakeFailures().size(), 1u);

    // F1 on the focused control becomes WM_HELP, which goes up to the dialog.
    pfui::Focus(GetDlgItem(dialog, 3002));
    pfui::Key(VK_F1);
    EXPECT_EQ(record.helpItem, GetDlgItem(dialog, 3002));
    EXPECT_EQ(record.helpId, 3002);

    // DWLP_MSGRESULT: a nonzero answer makes it the result, and it is not reset.
    NMHDR hdr{dialog, 0, 1};
    EXPECT_EQ(SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 5);
    // For code 2 the procedure answers TRUE without touching the result slot, so the 5 seen here
    // is left over from code 1. A slot cleared before each message would give 0.
    hdr.code = 2;
    EXPECT_EQ(SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 5);
    DestroyWindow(dialog);
    gDialog = nullptr;
}

// ---- Property sheets --------------------------------------------------------------

struct SheetRecord {
    // One line per page event, such as "page1 SETACTIVE", in order of arrival.
    std::vector<std::string> log;
    // Indexed by page number like applyAnswer. True makes that page answer TRUE to PSN_KILLACTIVE,
    // which keeps it current.
    bool refuseKill[3] = {false, false, false};
    // What each page answers to PSN_APPLY. A queued step may change it while the sheet is open, so
    // that a later OK succeeds.
    LONG_PTR applyAnswer[3] = {PSNRET_NOERROR, PSNRET_NOERROR, PSNRET_NOERROR};
    bool vetoCancel = false;
    // Called with the page window and its index while PSN_APPLY is being handled, before the
    // page's answer is stored.
    std::vector<std::function<void(HWND, int)>> onApply;
};
// PageProc logs through this pointer; SheetScope sets and clears it.
SheetRecord* gSheet = nullptr;

// Codes without a name come out as decimal numbers, so an unexpected notification still shows up
// in the exact log comparisons.
std::string PsnName(UINT code) {
    switch (code) {
        case PSN_SETACTIVE:
            return "SETACTIVE";
        case PSN_KILLACTIVE:
            return "KILLACTIVE";
        case PSN_APPLY:
            return "APPLY";
        case PSN_RESET:
            return "RESET";
        case PSN_QUERYCANCEL:
            return "QUERYCANCEL";
        default:
            return std::to_string(code);
    }
}

// Dialog procedure shared by the sheet pages. It logs each notification and answers it from the
// tables in gSheet.
INT_PTR PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        // Only WM_INITDIALOG carries the page record, so the index is kept in DWLP_USER, where the
        // later notifications look it up.
        SetWindowLongPtrW(page, DWLP_USER, record->lParam);
        std::string extra;
        // A dwSize beyond the standard structure means that the caller's own data follows it.
        // record + 1 points to the first byte after the structure, where the tests place an int.
        if (record->dwSize > sizeof(PROPSHEETPAGEW))
            extra = " extra=" + std::to_string(*reinterpret_cast<const int*>(record + 1));
        gSheet->log.push_back("page" + std::to_string(record->lParam) + " INIT" + extra);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        // A command from the page's check box marks the page as changed. This is what enables the
        // sheet's Apply button.
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const auto* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
    const int index = static_cast<int>(GetWindowLongPtrW(page, DWLP_USER));
    std::string line = "page" + std::to_string(index) + " " + PsnName(n->hdr.code);
    // PSHNOTIFY's lParam is nonzero when the apply comes from OK and zero when it comes from
    // Apply, and the log keeps the two apart.
    if (n->hdr.code == PSN_APPLY) line += n->lParam ? " ok" : " apply";
    gSheet->log.push_back(line);
    LONG_PTR answer = 0;
    if (n->hdr.code == PSN_KILLACTIVE) answer = gSheet->refuseKill[index] ? TRUE : FALSE;
    if (n->hdr.code == PSN_APPLY) {
        answer = gSheet->applyAnswer[index];
        // The hooks run while the sheet is still waiting for this page, so whatever they call is
        // nested inside the apply.
        for (auto& f : gSheet->onApply) f(page, index);
    }
    if (n->hdr.code == PSN_QUERYCANCEL) answer = gSheet->vetoCancel ? TRUE : FALSE;
    // Written for each notification, even when the answer is 0. The slot keeps its old value
    // between messages, so skipping the write could repeat an earlier refusal.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
    return TRUE;
}

// Builds the three page records. lParam is the page's index, which PageProc uses for its log lines
// and as the subscript into the SheetRecord arrays.
std::vector<PROPSHEETPAGEW> Pages(HMODULE module) {
    std::vector<PROPSHEETPAGEW> pages(3);
    for (int i = 0; i < 3; ++i) {
        PROPSHEETPAGEW& p = pages[static_cast<size_t>(i)];
        p = PROPSHEETPAGEW{};
        p.dwSize = sizeof(PROPSHEETPAGEW);
        // The last page goes without PSP_USETITLE, so its pszTitle is ignored and the title comes
        // from the template's numbered caption, string 700.
        p.dwFlags = i == 2 ? 0 : PSP_USETITLE;
        p.hInstance = module;
        p.pszTemplate = MAKEINTRESOURCEW(201 + i);
        p.pszTitle = i == 0 ? u"First" : u"Second";
        p.pfnDlgProc = PageProc;
        p.lParam = i;
    }
    return pages;
}

// Runs a modal sheet over the three pages. The result is 1 once something has been applied and 0
// when the sheet is cancelled with nothing applied.
INT_PTR RunSheet(HMODULE module, DWORD flags = PSH_PROPSHEETPAGE, UINT start = 0) {
    std::vector<PROPSHEETPAGEW> pages = Pages(module);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    // header.ppsp is read only with PSH_PROPSHEETPAGE, so a caller that passes its own flags has
    // to include it.
    header.dwFlags = flags;
    header.pszCaption = u"Sheet";
    header.nPages = 3;
    header.nStartPage = start;
    // The vector is local and must outlive the sheet. It does, because PropertySheetW returns only
    // after the sheet has closed.
    header.ppsp = pages.data();
    return PropertySheetW(&header);
}

// The dialog library and the record the pages' procedure writes to, in
// gSheet for as long as the object lives.
struct SheetScope {
    // The members are constructed before the body runs, so gSheet never points to an unbuilt
    // record.
    explicit SheetScope(const TestMachine& machine) : library(machine) { gSheet = &record; }
    ~SheetScope() { gSheet = nullptr; }
    // gSheet holds the address of this object's record, so a copy would leave it pointing at the
    // wrong one.
    SheetScope(const SheetScope&) = delete;
    SheetScope& operator=(const SheetScope&) = delete;
    HMODULE module() const { return library.module(); }

    DialogLibrary library;
    SheetRecord record;
};

// The third tab is never opened. Its page is therefore never created and gets neither INIT nor
// APPLY.
TEST_F(WindowManager, SheetOkAppliesEveryCreatedPage) {
    SheetScope sheet(machine_);
    pfui::Queue("second tab", [] { pfui::SheetTab(nullptr, u"Second"); });
    pfui::Queue("ok", [] {
        EXPECT_EQ(pfui::SheetPage(nullptr, 2), nullptr) << "a page is made on its first activation";
        pfui::SheetOk();
    });
    EXPECT_EQ(RunSheet(sheet.module()), 1);
    // OK first asks the current page, page1, to give up being active, and only then applies the
    // created pages in page order, starting with page0.
    EXPECT_EQ(sheet.record.log,
              (std::vector<std::string>{"page0 INIT", "page0 SETACTIVE", "page0 KILLACTIVE",
                                        "page1 INIT", "page1 SETACTIVE", "page1 KILLACTIVE",
                                        "page0 APPLY ok", "page1 APPLY ok"}));
    EXPECT_TRUE(pfui::TakeFailures().empty());
}

// The reviewed golden trace of a sheet's OK: the notifications, their
// answers and the modal loop, in order (tests/fixtures/ui/sheet_ok.trace).
TEST_F(WindowManager, SheetOkTraceMatchesTheReviewedGolden) {
    SheetScope sheet(machine_);
    pfui::Queue("second tab", [] { pfui::SheetTab(nullptr, 1); });
    pfui::Queue("ok", [] { pfui::SheetOk(); });
    // Taken after the steps are queued, so the comparison covers only what the sheet run adds to
    // the trace.
    const pfui::Mark mark = pfui::TraceMark();
    EXPECT_EQ(RunSheet(sheet.module()), 1);
    std::string actual;
    // Keeps notifications, modal loop lines and driver steps. Other traced messages may change
    // without touching the golden file.
    for (const std::string& line : pfui::TraceSince(mark))
        if (line.find("PSN_") != std::string::npos || line.find("TCN_") != std::string::npos ||
            line.find("modal ") != std::string::npos || line.find("step ") != std::string::npos)
            actual += line + "\n";
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/ui/sheet_ok.trace");
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(actual, golden.str());
}

// Two runs share one record: one applies and then cancels, the other cancels with nothing applied.
TEST_F(WindowManager, SheetApplyNeedsAChangeAndCancelResetsWithoutApplying) {
    SheetScope sheet(machine_);
    pfui::Queue("apply", [] {
        HWND sheet = pfui::CurrentSheet();
        HWND apply = GetDlgItem(sheet, IDC_PSHEET_APPLYNOW);
        EXPECT_FALSE(pfui::Enabled(apply)) << "Apply waits for PSM_CHANGED";
        // The click travels as WM_COMMAND to PageProc, which sends PSM_CHANGED to the sheet, and
        // that enables Apply.
        EXPECT_TRUE(pfui::Click(pfui::Find(nullptr, "4001")));
        EXPECT_TRUE(pfui::Enabled(apply));
        pfui::SheetApply();
        EXPECT_FALSE(pfui::Enabled(apply));
        EXPECT_TRUE(IsWindow(sheet)) << "Apply does not close";
    });
    pfui::Queue("cancel", [] { pfui::SheetCancel(); });
    // The sheet was closed by Cancel, yet the result is 1 because the earlier Apply had gone
    // through.
    EXPECT_EQ(RunSheet(sheet.module()), 1) << "an apply completed before the cancel";
    EXPECT_EQ(sheet.record.log,
              (std::vector<std::string>{"page0 INIT", "page0 SETACTIVE", "page0 KILLACTIVE",
                                        "page0 APPLY apply", "page0 QUERYCANCEL", "page0 RESET"}));
    // Cleared so that the second run is compared on its own.
    sheet.record.log.clear();
    pfui::Queue("tab", [] { pfui::SheetTab(nullptr, 2); });
    pfui::Queue("cancel", [] { pfui::SheetCancel(); });
    // Start page 7 is out of range for three pages, so the log has to begin with page0.
    EXPECT_EQ(RunSheet(sheet.module(), PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW, 7), 0)
        << "a start page past the end starts on the first";
    // PSN_QUERYCANCEL goes only to the current page, page2, while PSN_RESET goes to both created
    // pages. page1 was never opened and gets nothing.
    EXPECT_EQ(sheet.record.log,
              (std::vector<std::string>{"page0 INIT", "page0 SETACTIVE", "page0 KILLACTIVE",
                                        "page2 INIT", "page2 SETACTIVE", "page2 QUERYCANCEL",
                                        "page0 RESET", "page2 RESET"}));
    EXPECT_TRUE(pfui::TakeFailures().empty());
}

// Builds the sheet from page handles instead of an array of records, with one record longer than
// the standard structure.
TEST_F(WindowManager, SheetOfPageHandlesKeepsExtendedRecords) {
    SheetScope sheet(machine_);
    // The int directly follows the standard record, which is where PageProc reads it.
    struct Extended {
        PROPSHEETPAGEW page;
        int extra;
    };
    std::vector<PROPSHEETPAGEW> pages = Pages(sheet.module());
    Extended extended{pages[1], 31};
    // The size has to cover the whole structure. With the standard size PageProc would see no
    // extra data and log no "extra=31".
    extended.page.dwSize = sizeof(Extended);
    HPROPSHEETPAGE handles[2] = {CreatePropertySheetPageW(&pages[0]),
                                 CreatePropertySheetPageW(&extended.page)};
    ASSERT_NE(handles[1], nullptr);
    PROPSHEETPAGEW tooSmall = pages[0];
    // Smaller than the page record, so no handle may be made from it.
    tooSmall.dwSize = 40;
    EXPECT_EQ(CreatePropertySheetPageW(&tooSmall), nullptr);
    // PSH_PROPSHEETPAGE is left out, so the header's pages are taken from phpage as handles.
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.pszCaption = u"Handles";
    header.nPages = 2;
    // Starting on the second handle makes the extended page the first one created, so its INIT
    // line is the front of the log.
    header.nStartPage = 1;
    header.phpage = handles;
    pfui::Queue("cancel", [] { pfui::SheetCancel(); });
    EXPECT_EQ(PropertySheetW(&header), 0);
    EXPECT_EQ(sheet.record.log.front(), "page1 INIT extra=31")
        << "the page gets the whole record, its own data after it included";
    EXPECT_FALSE(DestroyPropertySheetPage(handles[0])) << "the sheet took the handles";
    EXPECT_TRUE(pfui::TakeFailures().empty());
}

// A refusal with PSNRET_INVALID must stop the apply, keep the sheet open and switch to the page
// that refused.
TEST_F(WindowManager, ApplyRefusalMakesTheRefusingPageCurrent) {
    SheetScope sheet(machine_);
    sheet.record.applyAnswer[0] = PSNRET_INVALID;
    pfui::Queue("ok refused by the first page", [] {
        // Moves away from page0 first, so that its return as the current page is visible.
        pfui::SheetTab(nullptr, 1);
        pfui::SheetOk();
        EXPECT_EQ(pfui::SheetCurrentPage(), 0) << "the refusing page becomes current";
        // Lifts the refusal from inside the step, so that the OK queued next can finish.
        gSheet->applyAnswer[0] = PSNRET_NOERROR;
    });
    pfui::Queue("ok", [] { pfui::SheetOk(); });
    EXPECT_EQ(RunSheet(sheet.module()), 1);
    // The first of these five entries is the refused apply. page0 becomes active right after it,
    // with no apply of page1 in between; the last three entries are the second OK.
    const std::vector<std::string> tail(sheet.record.log.end() - 5, sheet.record.log.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"page0 APPLY ok", "page0 SETACTIVE", "page0 KILLACTIVE",
                                        "page0 APPLY ok", "page1 APPLY ok"}))
        << "the second OK applies both pages; the refused one stopped at page0";
    EXPECT_TRUE(pfui::TakeFailures().empty());
}

// Covers refusal at two stages: first when the page is asked to give up being active, then when it
// is asked to apply.
TEST_F(WindowManager, KillActiveRefusalKeepsThePage) {
    SheetScope sheet(machine_);
    sheet.record.refuseKill[0] = true;
    pfui::Queue("tab refused", [] {
        pfui::SheetTab(nullptr, 1);
        EXPECT_EQ(pfui::SheetCurrentPage(), 0);
        // The refusal comes before the new page is made, so page 1 does not exist even though its
        // tab was chosen.
        EXPECT_EQ(pfui::SheetPage(nullptr, 1), nullptr);
        pfui::SheetOk();
        EXPECT_NE(pfui::CurrentSheet(), nullptr) << "OK stops on the refusal";
        gSheet->refuseKill[0] = false;
        // Unlike PSNRET_INVALID, this answer leaves the current page alone, so no further
        // SETACTIVE appears in the log.
        gSheet->applyAnswer[0] = PSNRET_INVALID_NOCHANGEPAGE;
        pfui::SheetOk();
        EXPECT_NE(pfui::CurrentSheet(), nullptr) << "an apply refusal keeps the sheet open";
        gSheet->applyAnswer[0] = PSNRET_NOERROR;
    });
    pfui::Queue("ok", [] { pfui::SheetOk(); });
    EXPECT_EQ(RunSheet(sheet.module()), 1);
    // The first two KILLACTIVE entries are the refused tab change and the refused OK, neither
    // followed by an apply. The third leads to the refused apply, and the last pair is the OK that
    // closes the sheet.
    EXPECT_EQ(sheet.record.log,
              (std::vector<std::string>{"page0 INIT", "page0 SETACTIVE", "page0 KILLACTIVE",
                                        "page0 KILLACTIVE", "page0 KILLACTIVE", "page0 APPLY ok",
                                        "page0 KILLACTIVE", "page0 APPLY ok"}));
    EXPECT_TRUE(pfui::TakeFailures().empty());
}

// ---- The compstui page host ---------------------------------------------------------

TEST_F(WindowManager, CompstuiHostSetsResultsReentrantlyInsideApply) {
    SheetScope sheet(machine_);
    std::vector<PROPSHEETPAGEW> pages = Pages(sheet.module());
    std::vector<std::string> reasons;
    std::vector<LONG_PTR> pageHandles;
    // The owner fills in this and sheetHandle from the info it is given, so that the apply hook
    // can call back into the host later.
    PFNCOMPROPSHEET callback = nullptr;
    HANDLE sheetHandle = nullptr;
    // Runs inside a page's PSN_APPLY and reports that page's result to the host. The begin and end
    // entries bracket whatever the host does during the call.
    sheet.record.onApply.push_back([&](HWND, int index) {
        reasons.push_back("apply page" + std::to_string(index) + " begin");
        // The host calls the owner with PROPSHEETUI_REASON_SET_RESULT before this returns, which
        // puts the SET_RESULT entry between begin and end.
        EXPECT_EQ(callback(sheetHandle, CPSFUNC_SET_RESULT, pageHandles[static_cast<size_t>(index)],
                           CPSUI_OK),
                  1);
        reasons.push_back("apply page" + std::to_string(index) + " end");
    });
    PfComPropSheetHost host(nullptr);
    // Plays the part of the code that owns the pages. The host calls it with a reason at each
    // stage, and it logs that reason.
    const PfComPropSheetHost::Owner owner = [&](PPROPSHEETUI_INFO info, LPARAM lParam) -> LONG {
        EXPECT_EQ(info->Version, PROPSHEETUI_INFO_VERSION);
        callback = info->pfnComPropSheet;
        sheetHandle = info->hComPropSheet;
        switch (info->Reason) {
            case PROPSHEETUI_REASON_INIT:
                reasons.push_back("INIT");
                EXPECT_EQ(info->lParamInit, 77);
                // Adds two of the three pages. The handles are stored in page order, so the index
                // PageProc passes to the hook also selects the handle.
                for (int i = 0; i < 2; ++i)
                    pageHandles.push_back(info->pfnComPropSheet(
                        info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                        reinterpret_cast<LPARAM>(&pages[static_cast<size_t>(i)]), 0));
                return 1;
            case PROPSHEETUI_REASON_GET_INFO_HEADER:
                reasons.push_back("GET_INFO_HEADER");
                // The title set here becomes the sheet's caption, which the queued step checks and
                // the run reports.
                reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam)->pTitle =
                    const_cast<LPWSTR>(u"OEM UI Page");
                return 1;
            case PROPSHEETUI_REASON_SET_RESULT: {
                const auto* r = reinterpret_cast<const SETRESULT_INFO*>(lParam);
                reasons.push_back("SET_RESULT " + std::to_string(r->Result));
                // A value unlike the page's own result: DESTROY must still report 1, not this 99.
                info->Result = 99;
                return 1;
            }
            case PROPSHEETUI_REASON_DESTROY:
                reasons.push_back("DESTROY " + std::to_string(lParam));
                return 1;
            default:
                return 0;
        }
    };
    pfui::Queue("both tabs and OK", [] {
        EXPECT_EQ(pfui::Text(pfui::CurrentSheet()), u"OEM UI Page");
        // Opening the second tab creates its page. Otherwise only the first page would be applied
        // and there would be one result, not two.
        pfui::SheetTab(nullptr, 1);
        pfui::SheetOk();
    });
    // 77 reaches the owner as lParamInit during the INIT call.
    const PfComPropSheetRun run = host.Run(owner, 77);
    EXPECT_EQ(run.sheetResult, 1);
    EXPECT_EQ(run.pagesAdded, 2);
    EXPECT_EQ(run.setResultCalls, 2) << "two created tabs, two results";
    EXPECT_EQ(run.title, u"OEM UI Page");
    // Each SET_RESULT sits between the begin and end of its page. Had the host deferred the calls,
    // both would follow the last end.
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"INIT", "GET_INFO_HEADER", "apply page0 begin",
                                        "SET_RESULT 1", "apply page0 end", "apply page1 begin",
                                        "SET_RESULT 1", "apply page1 end", "DESTROY 1"}))
        << "SET_RESULT runs at once, inside the page's PSN_APPLY";
    EXPECT_EQ(PfComPropSheetHost::ComPropSheet(host.Handle(), CPSFUNC_SET_RESULT, 0x1234, 1), -1)
        << "an unknown page handle";
    EXPECT_TRUE(pfui::TakeFailures().empty());
}

// ---- Tool tips, fonts, activation contexts, help ---------------------------------------

LRESULT ToolOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Supplies the tip text for tool 5 only; other notifications go to the default procedure.
    if (message == WM_NOTIFY) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        if (info->hdr.code == TTN_GETDISPINFOW && info->hdr.idFrom == 5) {
            // Static, because the tip control reads the text through this pointer after the
            // handler has returned.
            static const char16_t text[] = u"Tip for five";
            info->lpszText = const_cast<LPWSTR>(text);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Walks through several small services in turn: tip texts, fonts, activation contexts and help
// requests.
TEST_F(WindowManager, ToolTipTextFontsActivationContextsAndHelp) {
    DialogLibrary library(machine_);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = ToolOwnerProc;
    cls.lpszClassName = u"TestToolOwner";
    RegisterClassExW(&cls);
    HWND owner = CreateWindowExW(0, u"TestToolOwner", u"", WS_POPUP, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, owner, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    TOOLINFOW tool{};
    // This tool is added with the shorter version 2 record and the next with the full size; both
    // must be accepted.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = owner;
    tool.uId = 5;
    // Stores no text. The control asks the owner window each time, which ends up in ToolOwnerProc.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
    tool.cbSize = sizeof(tool);
    tool.uId = 6;
    tool.lpszText = const_cast<LPWSTR>(u"Fixed");
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
    // The owner window and uId together identify the tool, so only the text changes before the
    // update is sent.
    tool.lpszText = const_cast<LPWSTR>(u"Changed");
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(PfToolTipText(tip, owner, 5), u"Tip for five") << "asked with TTN_GETDISPINFOW";
    EXPECT_EQ(PfToolTipText(tip, owner, 6), u"Changed");
    // Starts true, so the false below shows that the lookup wrote it. The empty text alone could
    // not tell a missing tool from one without text.
    bool found = true;
    EXPECT_EQ(PfToolTipText(tip, owner, 7, &found), u"");
    EXPECT_FALSE(found);
    tool.cbSize = 20;
    EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        << "a record too small is refused";

    // The dialog font over the synthetic model.
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(tip, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(tip, WM_GETFONT, 0, 0)), font);
    LOGFONTW lf{};
    // GetObjectW answers the number of bytes stored, which must be the whole LOGFONTW.
    EXPECT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(LOGFONTW)));
    // A negative height asks for the character height. It agrees with the text height of 11 that
    // the metrics report further down.
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 11);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    DeleteDC(dc);

    // Activation contexts are valid only over a module with the manifest.
    ACTCTXW ctx{};
    ctx.cbSize = sizeof(ctx);
    // Without this flag lpResourceName would be ignored.
    ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    ctx.lpSource = library.path().c_str();
    ctx.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE valid = CreateActCtxW(&ctx);
    EXPECT_NE(valid, INVALID_HANDLE_VALUE);
    ULONG_PTR cookie = 0;
    EXPECT_TRUE(ActivateActCtx(valid, &cookie));
    EXPECT_TRUE(DeactivateActCtx(0, cookie));
    ReleaseActCtx(valid);
    // DialogResources() has no manifest under 3, so the module is found but no context can be
    // made.
    ctx.lpResourceName = MAKEINTRESOURCEW(3);
    EXPECT_EQ(CreateActCtxW(&ctx), INVALID_HANDLE_VALUE);
    ctx.lpSource = u"C:\\missing.dll";
    EXPECT_EQ(CreateActCtxW(&ctx), INVALID_HANDLE_VALUE);

    // Help is recorded and never started.
    PfTakeHelpRequests();
    HWND help = HtmlHelpW(owner, u"C:\\drv\\help.chm::/topic.htm", HH_DISPLAY_TOPIC, 0);
    EXPECT_NE(help, nullptr);
    EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_GET_WIN_HANDLE, 0), help);
    HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_GET_WIN_HANDLE, 0), nullptr);
    const auto requests = PfTakeHelpRequests();
    // Only the display request is recorded; asking for the window handle and closing the help add
    // none.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, u"C:\\drv\\help.chm::/topic.htm");
    // The tip was created with this window as its owner, so it is destroyed along with it.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(tip)) << "an owned window goes with its owner";
}

TEST_F(WindowManager, TraceNamesWindowsAndMasksSecrets) {
    DialogLibrary library(machine_);
    DialogRecord record;
    gDialog = &record;
    HWND dialog =
        CreateDialogParamW(library.module(), MAKEINTRESOURCEW(100), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    // ES_PASSWORD is what makes the trace mask this control's text. The plain edit 3002 serves as
    // the counterpart whose text stays readable.
    HWND password =
        CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 0, 0, 50, 12, dialog,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(3100)), nullptr, nullptr);
    // Taken after the windows exist, so creation traffic stays out of the lines examined.
    const pfui::Mark mark = pfui::TraceMark();
    SetWindowTextW(password, u"s3cret");
    SetDlgItemTextW(dialog, 3002, u"plain");
    pfui::Click(GetDlgItem(dialog, 3001));
    const std::vector<std::string> trace = pfui::TraceSince(mark);
    std::string all;
    for (const std::string& line : trace) all += line + "\n";
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
    // The number in brackets is the nesting depth. The WM_SETTEXT sent from the test is at depth
    // 0, and the EN_CHANGE it causes is sent from within it, at depth 1.
    EXPECT_NE(all.find("send[0] DLG_T100/3100 WM_SETTEXT \"***\""), std::string::npos) << all;
    EXPECT_NE(all.find("DLG_T100/3002[EDT_T100_Name] WM_SETTEXT \"plain\""), std::string::npos)
        << all;
    EXPECT_NE(all.find("send[1] DLG_T100 WM_COMMAND id=3002 EN_CHANGE"), std::string::npos)
        << "an edit's WM_SETTEXT sends EN_UPDATE and EN_CHANGE\n"
        << all;
    EXPECT_NE(all.find("DLG_T100 WM_COMMAND id=3001 BN_CLICKED"), std::string::npos) << all;
    // One click must leave exactly one trace line with the notification.
    EXPECT_EQ(pfui::TraceSince(mark, "BN_CLICKED").size(), 1u);

    // Icons, the desktop and the help library by name.
    EXPECT_NE(LoadImageW(nullptr, MAKEINTRESOURCEW(32516), IMAGE_ICON, 16, 16, LR_SHARED), nullptr);
    EXPECT_EQ(LoadImageW(library.module(), MAKEINTRESOURCEW(5), IMAGE_ICON, 16, 16, LR_SHARED),
              nullptr);
    RECT desktop{};
    EXPECT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_GT(desktop.right, 0);
    // Comes before LoadLibraryW, which then has to find the help library by name.
    PfRegisterHtmlHelpModule();
    HMODULE hh = LoadLibraryW(u"hhctrl.ocx");
    ASSERT_NE(hh, nullptr);
    // The exported address must be the same function the test links against, so a lookup by name
    // and a direct call share one help state.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(hh, "HtmlHelpW")),
              reinterpret_cast<void*>(&HtmlHelpW));
    FreeLibrary(hh);
    DestroyWindow(dialog);
    gDialog = nullptr;
}

// Covers the chains of owner windows that sheets are opened from, and the parser for the driver's
// script lines.
TEST_F(WindowManager, OwnerChainAndScriptLines) {
    // The list runs from the outermost window to the innermost, and the innermost is returned:
    // "Printing Defaults", owned by "Notepad".
    HWND sheetParent =
        pfui::BuildOwnerChain({{u"Notepad", nullptr}, {u"Printing Defaults", nullptr}});
    ASSERT_NE(sheetParent, nullptr);
    HWND app = GetParent(sheetParent);
    EXPECT_EQ(pfui::Text(sheetParent), u"Printing Defaults");
    EXPECT_EQ(pfui::Text(app), u"Notepad");
    EXPECT_EQ(GetParent(app), nullptr);
    // An entry with a null instance gets the instance of the running program.
    EXPECT_EQ(GetWindowLongPtrW(app, GWLP_HINSTANCE),
              reinterpret_cast<LONG_PTR>(GetModuleHandleW(nullptr)));
    // Takes the innermost window and destroys its owners as well.
    pfui::DestroyOwnerChain(sheetParent);
    EXPECT_FALSE(IsWindow(app));
    // The outer window claims to belong to SHELL32. The lines below read its instance back and
    // resolve it to a file name.
    HWND shellChild =
        pfui::BuildOwnerChain({{u"", pfui::ModuleInstance(u"SHELL32")}, {u"Printers", nullptr}});
    WCHAR file[260] = {};
    const auto shell =
        reinterpret_cast<HMODULE>(GetWindowLongPtrW(GetParent(shellChild), GWLP_HINSTANCE));
    ASSERT_GT(GetModuleFileNameW(shell, file, 260), 0u);
    const std::u16string path(file);
    // Keeps what follows the last backslash. With no backslash, npos + 1 wraps to 0 and the whole
    // name is compared.
    EXPECT_EQ(path.substr(path.find_last_of(u'\\') + 1), u"SHELL32.dll");
    pfui::DestroyOwnerChain(shellChild);
    EXPECT_FALSE(IsWindow(sheetParent));

    pfui::Step step;
    std::string error;
    // A comment line and an empty line must parse without error too, so scripts may contain both.
    for (const char* good : {"click CHK_T100_Tick", "set 3002 \"a b\"", "sheet-tab 2",
                             "sheet-tab \"Paper\"", "answer msgbox yes", "ok", "# a comment", ""}) {
        // Cleared each time, so that a failure message shows only what this line caused.
        error.clear();
        EXPECT_TRUE(pfui::ParseStep(good, step, error)) << good << ": " << error;
    }
    struct Bad {
        const char* line;
        const char* error;
    };
    // One case each for an unknown action, a missing argument, an open quote and an unknown
    // answer, with the exact message expected.
    for (const Bad& bad :
         {Bad{"frobnicate 12", "unknown action \"frobnicate\""},
          Bad{"click", "\"click\" takes 1 argument"}, Bad{"set 3002 \"open", "unterminated text"},
          Bad{"answer msgbox maybe", "unknown answer \"maybe\""}}) {
        error.clear();
        EXPECT_FALSE(pfui::ParseStep(bad.line, step, error)) << bad.line;
        EXPECT_EQ(error, bad.error);
    }
    // The echo hides text set on a control named as a password, but keeps the action and the name
    // readable.
    EXPECT_EQ(pfui::ScriptEcho("set EDT_D052_Password \"s3cret\""),
              "set EDT_D052_Password \"***\"");
    EXPECT_EQ(pfui::ScriptEcho("click 1"), "click 1");
    // A missing control is no parse error. The name is looked up only when the step runs, so the
    // failure appears after step() and not here.
    ASSERT_TRUE(pfui::ParseStep("click NO_SUCH_CONTROL", step, error));
    step();
    const auto failures = pfui::TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    // rfind with position 0 tests for a prefix, so the failure may carry further detail after the
    // control's name.
    EXPECT_EQ(failures[0].rfind("no control \"NO_SUCH_CONTROL\"", 0), 0u) << failures[0];
}

}  // namespace
