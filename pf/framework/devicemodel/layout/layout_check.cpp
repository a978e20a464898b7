/*
 * Makes each display's dialog template as a real window and looks up in it the item numbers that
 * the layout gives its elements. CheckLayoutTemplates gathers the display names and passes each
 * distinct one to CheckDisplay, which resolves and creates the template and then has CheckItems
 * walk the elements below. Findings go into one shared list of messages, and a display that fails
 * early does not stop the others.
 */
#include "framework/devicemodel/layout/layout_check.h"

#include <cstdlib>
#include <set>
#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "platform/library.h"

namespace Zqpf {

namespace {

// Layout kinds of the displays, and the deepest nesting of elements looked
// at below one display.
constexpr LONG kLastDisplayKind = 4;
// Must equal the type ID of the "*Tree:" rows in kLayoutElementTable, because CheckDisplay
// compares it with what GetLayoutTypeID answers.
constexpr LONG kLayoutTypeTree = 29;
constexpr int kMaxDepth = 16;

// Answering FALSE leaves every message to the default dialog handling, so the template is made
// without any page logic running.
INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string Narrow(const std::u16string& text) { return WideToUtf8(text); }

// `element` moves down the layout while `display` and `dialog` stay the same: items of nested
// groups are looked up directly in the display's one dialog.
void CheckItems(IDataMgr* data, const std::string& display, const std::string& element, HWND dialog,
                UINT templateId, int depth, std::vector<std::string>& problems) {
    std::vector<std::string> children;
    try {
        data->EnumLayout(element, children, true);
    } catch (const std::invalid_argument&) {
        // An element the layout does not know ends this branch without a message.
        return;
    }
    for (const std::string& child : children) {
        LONG kind = 0;
        try {
            kind = data->GetLayoutTypeID(child);
        } catch (const std::invalid_argument&) {
            continue;
        }
        // Kinds 0 to 4 have templates of their own, so their items are not expected in this
        // dialog. A nested page (4) is skipped with its whole subtree, while a push button (14) is
        // looked up.
        if (kind >= 0 && kind <= kLastDisplayKind) continue;
        for (const char* attribute : {"Resource", "Title"}) {
            std::u16string library;
            UINT id = 0;
            // An attribute that is absent or does not resolve gives no number to look for, so it
            // is not reported. Only the number is used here, not the library.
            if (!GetLayoutResourceId(data, child, attribute, library, id)) continue;
            if (GetDlgItem(dialog, static_cast<int>(id)) == nullptr) {
                problems.push_back(display + ": " + child + " names " + attribute + " item " +
                                   std::to_string(id) + ", which template " +
                                   std::to_string(templateId) + " does not hold");
            }
        }
        // The first call has depth 0 and the last permitted one depth 16, so 17 levels of elements
        // are examined at most.
        if (depth < kMaxDepth)
            CheckItems(data, display, child, dialog, templateId, depth + 1, problems);
    }
}

void CheckDisplay(IDataMgr* data, const std::string& display, HWND host,
                  std::vector<std::string>& problems) {
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(data, display, "Resource", library, id)) {
        // A tree tab has no template: the common UI makes its page.  A tab
        // with a template is checked whole, tree-view controls and all.
        std::vector<std::string> children;
        try {
            data->EnumLayout(display, children, false);
        } catch (const std::invalid_argument&) {
            // Drops names added before the throw, so that the display is reported below.
            children.clear();
        }
        for (const std::string& child : children) {
            try {
                // One tree child is enough to accept the missing template; a child of unknown name
                // is passed over and the next one tried.
                if (data->GetLayoutTypeID(child) == kLayoutTypeTree) return;
            } catch (const std::invalid_argument&) {
            }
        }
        problems.push_back(display + ": names no dialog template (\"*Resource:\")");
        return;
    }
    HMODULE module = data->FindResourceModule(library, id, RT_DIALOG);
    if (module == nullptr) {
        problems.push_back(display + ": template " + std::to_string(id) + " is not in " +
                           Narrow(library));
        return;
    }
    // Clears an error left by an earlier call, which could otherwise appear in the message as the
    // reason for this failure.
    SetLastError(0);
    HWND dialog = CreateDialogParamW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(id),
                                     host, QuietProc, 0);
    if (dialog == nullptr) {
        problems.push_back(display + ": template " + std::to_string(id) + " of " + Narrow(library) +
                           " cannot be made (error " + std::to_string(GetLastError()) + ")");
        return;
    }
    // The display is also the first element of the walk. The dialog must exist until the walk
    // returns, since each lookup queries the window.
    CheckItems(data, display, display, dialog, id, 0, problems);
    DestroyWindow(dialog);
}

}  // namespace

// `library` and `id` are written only on success, so on false the caller's values are unchanged.
bool GetLayoutResourceId(IDataMgr* data, const std::string& element, const std::string& attribute,
                         std::u16string& library, UINT& id) {
    if (data == nullptr || element.empty()) return false;
    std::vector<std::string> values;
    try {
        if (data->GetLayoutResource(element, attribute, 0, values) != S_OK) return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
    // The first value is the library text and the second the number in decimal; both are needed.
    if (values.size() < 2) return false;
    char* end = nullptr;
    const unsigned long number = std::strtoul(values[1].c_str(), &end, 10);
    // Accepts only a number that uses up the whole text: "1001" passes, "12x" stops at the x, and
    // an empty text has no digits. The range test matters where unsigned long is wider than the
    // 32-bit UINT.
    if (end == values[1].c_str() || *end != 0 || number > 0xFFFFFFFFul) return false;
    library = Utf8ToWide(values[0]);
    id = static_cast<UINT>(number);
    return true;
}

// A null `data` or a hierarchy name other than the two sheets gives an empty list, the same answer
// as a layout without problems.
std::vector<std::string> CheckLayoutTemplates(IDataMgr* data, const std::string& hierarchy) {
    std::vector<std::string> problems;
    if (data == nullptr) return problems;
    std::vector<std::string> displays;
    for (const char* sheet : {"DOCPROP", "DEVPROP"}) {
        if (!hierarchy.empty() && hierarchy != sheet) continue;
        std::vector<std::string> tabs;
        data->EnumTabs(sheet, tabs);
        for (const std::string& tab : tabs) {
            displays.push_back(tab);
            std::vector<std::string> below;
            data->EnumDescendants(tab, below, false);
            displays.insert(displays.end(), below.begin(), below.end());
        }
    }
    // Pages are child dialogs: they are made below a window of their own.
    HWND host = PfCreateWindow(nullptr, nullptr);
    std::set<std::string> seen;
    for (const std::string& display : displays) {
        // The descendants were asked for without removing duplicates, so a display reached from
        // several tabs or both sheets is checked once, at its first place in the list.
        if (!seen.insert(display).second) continue;
        CheckDisplay(data, display, host, problems);
    }
    if (host != nullptr) DestroyWindow(host);
    return problems;
}

}  // namespace Zqpf
