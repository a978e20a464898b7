// The names the trace gives messages, notifications and control commands:
// tables of numbers alone, below the window manager that prints them.
#include "message_names.h"

#include <cstdio>

#include "platform/controls.h"
#include "platform/propsheet.h"
#include "platform/trackbar.h"

namespace pfwin {

// Turns numbers into readable text for the trace: window messages, notification codes and the
// command codes of controls. The functions share no changing state and can be called in any order.
// They differ on unknown input: MessageName returns nullptr and leaves the fallback to its caller,
// while NotifyName and CommandName build a "code=" text themselves. CommandName also needs the
// control's class, because different classes reuse the same small codes.
std::string Hex(std::uintptr_t v) {
    // Room to spare: a 64-bit value needs "0x", 16 digits and the terminator, 19 characters in
    // all.
    char buffer[32];
    // The cast makes the argument match %llx whatever width uintptr_t has on the platform.
    // Hex(255) gives "0xff".
    std::snprintf(buffer, sizeof(buffer), "0x%llx", static_cast<unsigned long long>(v));
    return buffer;
}

// Returns string literals, so the pointer stays valid for the whole run and must not be freed. To
// add a message, add a case; two cases with the same value do not compile, so the numbers listed
// here must all differ.
const char* MessageName(UINT m) {
    switch (m) {
        case WM_CREATE:
            return "WM_CREATE";
        case WM_DESTROY:
            return "WM_DESTROY";
        case WM_NCDESTROY:
            return "WM_NCDESTROY";
        case WM_NCCREATE:
            return "WM_NCCREATE";
        case WM_MOVE:
            return "WM_MOVE";
        case WM_SIZE:
            return "WM_SIZE";
        case WM_ACTIVATE:
            return "WM_ACTIVATE";
        case WM_SETFOCUS:
            return "WM_SETFOCUS";
        case WM_KILLFOCUS:
            return "WM_KILLFOCUS";
        case WM_ENABLE:
            return "WM_ENABLE";
        case WM_SETTEXT:
            return "WM_SETTEXT";
        case WM_GETTEXT:
            return "WM_GETTEXT";
        case WM_GETTEXTLENGTH:
            return "WM_GETTEXTLENGTH";
        case WM_PAINT:
            return "WM_PAINT";
        case WM_CLOSE:
            return "WM_CLOSE";
        case WM_SHOWWINDOW:
            return "WM_SHOWWINDOW";
        case WM_SETCURSOR:
            return "WM_SETCURSOR";
        case WM_NEXTDLGCTL:
            return "WM_NEXTDLGCTL";
        case WM_DRAWITEM:
            return "WM_DRAWITEM";
        case WM_SETFONT:
            return "WM_SETFONT";
        case WM_GETFONT:
            return "WM_GETFONT";
        case WM_WINDOWPOSCHANGING:
            return "WM_WINDOWPOSCHANGING";
        case WM_WINDOWPOSCHANGED:
            return "WM_WINDOWPOSCHANGED";
        case WM_NOTIFY:
            return "WM_NOTIFY";
        case WM_HELP:
            return "WM_HELP";
        case WM_CONTEXTMENU:
            return "WM_CONTEXTMENU";
        case WM_GETDLGCODE:
            return "WM_GETDLGCODE";
        case WM_KEYDOWN:
            return "WM_KEYDOWN";
        case WM_KEYUP:
            return "WM_KEYUP";
        case WM_CHAR:
            return "WM_CHAR";
        case WM_SYSKEYDOWN:
            return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP:
            return "WM_SYSKEYUP";
        case WM_SYSCHAR:
            return "WM_SYSCHAR";
        case WM_INITDIALOG:
            return "WM_INITDIALOG";
        case WM_COMMAND:
            return "WM_COMMAND";
        case WM_TIMER:
            return "WM_TIMER";
        case WM_HSCROLL:
            return "WM_HSCROLL";
        case WM_VSCROLL:
            return "WM_VSCROLL";
        case WM_CTLCOLORSTATIC:
            return "WM_CTLCOLORSTATIC";
        case WM_MOUSEMOVE:
            return "WM_MOUSEMOVE";
        case WM_LBUTTONDOWN:
            return "WM_LBUTTONDOWN";
        case WM_LBUTTONUP:
            return "WM_LBUTTONUP";
        case WM_RBUTTONDOWN:
            return "WM_RBUTTONDOWN";
        case WM_RBUTTONUP:
            return "WM_RBUTTONUP";
        // From here on come messages meant for particular controls. The lookup sees only the
        // number, not the window's class, so a number listed here gets this name whichever window
        // receives it.
        case BM_GETCHECK:
            return "BM_GETCHECK";
        case BM_SETCHECK:
            return "BM_SETCHECK";
        case BM_CLICK:
            return "BM_CLICK";
        case BM_SETIMAGE:
            return "BM_SETIMAGE";
        case BM_SETSTATE:
            return "BM_SETSTATE";
        case STM_SETIMAGE:
            return "STM_SETIMAGE";
        case STM_SETICON:
            return "STM_SETICON";
        // Property sheet and tooltip messages are numbered from WM_USER upwards, a range that each
        // window class fills in its own way. Before adding another from that range, check that its
        // value is not already taken by a case here.
        case PSM_CHANGED:
            return "PSM_CHANGED";
        case PSM_UNCHANGED:
            return "PSM_UNCHANGED";
        case PSM_SETCURSEL:
            return "PSM_SETCURSEL";
        case PSM_PRESSBUTTON:
            return "PSM_PRESSBUTTON";
        case PSM_QUERYSIBLINGS:
            return "PSM_QUERYSIBLINGS";
        case TTM_ADDTOOLW:
            return "TTM_ADDTOOLW";
        case TTM_UPDATETIPTEXTW:
            return "TTM_UPDATETIPTEXTW";
        case TTM_NEWTOOLRECTW:
            return "TTM_NEWTOOLRECTW";
        case TTM_SETMAXTIPWIDTH:
            return "TTM_SETMAXTIPWIDTH";
        case TTM_ACTIVATE:
            return "TTM_ACTIVATE";
        case TTM_DELTOOLW:
            return "TTM_DELTOOLW";
        case EM_GETSEL:
            return "EM_GETSEL";
        case EM_SETSEL:
            return "EM_SETSEL";
        case EM_REPLACESEL:
            return "EM_REPLACESEL";
        case EM_LIMITTEXT:
            return "EM_LIMITTEXT";
        case EM_UNDO:
            return "EM_UNDO";
        case EM_EMPTYUNDOBUFFER:
            return "EM_EMPTYUNDOBUFFER";
        case EM_SETREADONLY:
            return "EM_SETREADONLY";
        case EM_SETPASSWORDCHAR:
            return "EM_SETPASSWORDCHAR";
        case TCM_INSERTITEMW:
            return "TCM_INSERTITEMW";
        case TCM_SETCURSEL:
            return "TCM_SETCURSEL";
        case TCM_GETCURSEL:
            return "TCM_GETCURSEL";
        case CB_ADDSTRING:
            return "CB_ADDSTRING";
        case CB_INSERTSTRING:
            return "CB_INSERTSTRING";
        case CB_RESETCONTENT:
            return "CB_RESETCONTENT";
        case CB_SETCURSEL:
            return "CB_SETCURSEL";
        case CB_GETCURSEL:
            return "CB_GETCURSEL";
        case CB_SHOWDROPDOWN:
            return "CB_SHOWDROPDOWN";
        case LB_ADDSTRING:
            return "LB_ADDSTRING";
        case LB_RESETCONTENT:
            return "LB_RESETCONTENT";
        case LB_SETCURSEL:
            return "LB_SETCURSEL";
        case LB_GETCURSEL:
            return "LB_GETCURSEL";
        case LVM_INSERTITEMW:
            return "LVM_INSERTITEMW";
        case LVM_SETITEMSTATE:
            return "LVM_SETITEMSTATE";
        case LVM_DELETEALLITEMS:
            return "LVM_DELETEALLITEMS";
        case TVM_INSERTITEMW:
            return "TVM_INSERTITEMW";
        case TVM_SELECTITEM:
            return "TVM_SELECTITEM";
        default:
            // The caller must test for this before making a std::string of the result, as building
            // one from a null pointer is undefined. Returning nullptr rather than a text also lets
            // the caller tell a known message from an unknown one.
            return nullptr;
    }
}

// Returns a std::string, not a literal pointer as MessageName does, because the default case has
// to build its text. The result is therefore never null and can be joined to a trace line
// directly.
std::string NotifyName(UINT code) {
    switch (code) {
        case PSN_SETACTIVE:
            return "PSN_SETACTIVE";
        case PSN_KILLACTIVE:
            return "PSN_KILLACTIVE";
        case PSN_APPLY:
            return "PSN_APPLY";
        case PSN_RESET:
            return "PSN_RESET";
        case PSN_HELP:
            return "PSN_HELP";
        case PSN_QUERYCANCEL:
            return "PSN_QUERYCANCEL";
        case UDN_DELTAPOS:
            return "UDN_DELTAPOS";
        case TTN_GETDISPINFOW:
            return "TTN_GETDISPINFOW";
        case TTN_SHOW:
            return "TTN_SHOW";
        case TTN_POP:
            return "TTN_POP";
        case TCN_SELCHANGE:
            return "TCN_SELCHANGE";
        case TCN_SELCHANGING:
            return "TCN_SELCHANGING";
        case NM_CLICK:
            return "NM_CLICK";
        case NM_DBLCLK:
            return "NM_DBLCLK";
        case NM_RCLICK:
            return "NM_RCLICK";
        case NM_SETFOCUS:
            return "NM_SETFOCUS";
        case NM_KILLFOCUS:
            return "NM_KILLFOCUS";
        case LVN_ITEMCHANGING:
            return "LVN_ITEMCHANGING";
        case LVN_ITEMCHANGED:
            return "LVN_ITEMCHANGED";
        case LVN_INSERTITEM:
            return "LVN_INSERTITEM";
        case LVN_DELETEITEM:
            return "LVN_DELETEITEM";
        case LVN_DELETEALLITEMS:
            return "LVN_DELETEALLITEMS";
        case LVN_KEYDOWN:
            return "LVN_KEYDOWN";
        case TVN_SELCHANGINGW:
            return "TVN_SELCHANGINGW";
        case TVN_SELCHANGEDW:
            return "TVN_SELCHANGEDW";
        default:
            // Common control notifications are negative numbers carried in an unsigned field. The
            // cast back to int keeps them readable: an unlisted 0xFFFFFFF0 prints as "code=-16"
            // instead of 4294967280.
            return "code=" + std::to_string(static_cast<int>(code));
    }
}

// `cls` must be the class name in lower case, since the comparison is exact: "Button" would match
// no branch and get the numeric form. The class has to be known because code 1, for example, is
// CBN_SELCHANGE from a combo box but LBN_SELCHANGE from a list box.
std::string CommandName(const std::u16string& cls, WORD code) {
    if (cls == u"button") {
        switch (code) {
            case BN_CLICKED:
                return "BN_CLICKED";
            case BN_DBLCLK:
                return "BN_DBLCLK";
            case BN_SETFOCUS:
                return "BN_SETFOCUS";
            case BN_KILLFOCUS:
                return "BN_KILLFOCUS";
            default:
                // Leaves the switch only; control then reaches the shared "code=" return at the
                // end of the function, as it does for an unknown class.
                break;
        }
    } else if (cls == u"edit") {
        switch (code) {
            case EN_SETFOCUS:
                return "EN_SETFOCUS";
            case EN_KILLFOCUS:
                return "EN_KILLFOCUS";
            case EN_CHANGE:
                return "EN_CHANGE";
            case EN_UPDATE:
                return "EN_UPDATE";
            case EN_MAXTEXT:
                return "EN_MAXTEXT";
            default:
                break;
        }
    } else if (cls == u"static") {
        // A code that matches neither test also goes on to the shared return at the end.
        if (code == STN_CLICKED) return "STN_CLICKED";
        if (code == STN_DBLCLK) return "STN_DBLCLK";
    } else if (cls == u"combobox") {
        // Indexed directly by the code, so the order must follow the CBN_ values from 1 to 10. The
        // empty entry only fills index 0, which is not a listed code, and keeps the others in
        // step.
        static const char* const kCombo[] = {"",
                                             "CBN_SELCHANGE",
                                             "CBN_DBLCLK",
                                             "CBN_SETFOCUS",
                                             "CBN_KILLFOCUS",
                                             "CBN_EDITCHANGE",
                                             "CBN_EDITUPDATE",
                                             "CBN_DROPDOWN",
                                             "CBN_CLOSEUP",
                                             "CBN_SELENDOK",
                                             "CBN_SELENDCANCEL"};
        // The bounds keep the index inside the table. CBN_ERRSPACE, which is -1, arrives in a WORD
        // as 65535, fails the test and prints as "code=65535". A name added to the table needs the
        // upper bound raised with it.
        if (code >= 1 && code <= CBN_SELENDCANCEL) return kCombo[code];
    } else if (cls == u"listbox") {
        // Built like the combo box table: index 0 is a filler and the LBN_ values 1 to 5 follow in
        // order, so code 3 gives "LBN_SELCANCEL".
        static const char* const kList[] = {
            "", "LBN_SELCHANGE", "LBN_DBLCLK", "LBN_SELCANCEL", "LBN_SETFOCUS", "LBN_KILLFOCUS"};
        // LBN_KILLFOCUS is the last entry, so anything above it, and 0, falls through to the
        // numeric form.
        if (code >= 1 && code <= LBN_KILLFOCUS) return kList[code];
    }
    // A WORD has no sign, so unlike in NotifyName the number printed here is never negative.
    return "code=" + std::to_string(code);
}

}  // namespace pfwin
