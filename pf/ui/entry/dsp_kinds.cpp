/*
 * Connects the window procedures of property pages and dialogs to the objects that serve them.
 * WM_INITDIALOG brings the object's address, AttachWindow keeps it with the window, and later
 * messages find it there and go through Deliver to OnMessage. A CDspTab is handed to the host's
 * sheet through a callback, a plain CDspDlg runs as a modal dialog, and a CDspPropSheet runs a
 * modal sheet of its own pages. The windows hold plain addresses, so an object must outlive its
 * window. For a CDspPropSheet, CreatePages comes before SetStartPage and Open.
 */
#include "ui/entry/dsp_kinds.h"

#include <stdexcept>

#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/items/qsb_handler.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_creator.h"

namespace Zqpf {

namespace {

// The object a dialog window serves, kept in its user slot by AttachWindow.
CDspBasic* WindowObject(HWND window) {
    // Messages such as WM_SETFONT reach a dialog before WM_INITDIALOG, while the slot is still
    // zero. The null makes the procedures answer 0, which leaves the message to the default
    // handling.
    return reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
}

// A layout question about an element the description lacks throws; such an
// error must not unwind through the window manager, so the message is
// answered as not handled.
INT_PTR Deliver(CDspBasic& object, UINT message, WPARAM wParam, LPARAM lParam, HWND window) {
    CMsgInfo info(message, wParam, lParam, window);
    try {
        return object.OnMessage(info);
    } catch (const std::exception&) {
        return 0;
    }
}

// In CDspTab::m_actCtx this value means that no activation context was asked for yet, null means
// that the attempt failed, and anything else is a context the destructor must release.
HANDLE InvalidHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

}  // namespace

INT_PTR TabDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CDspBasic* object = nullptr;
    if (message == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        if (page == nullptr) return 0;
        // CreatePage and FillPage both store `this` in the page's lParam. It has to be read back
        // as CDspTab* before it becomes a CDspBasic*, because an address that passed through an
        // integer gets no adjustment between class types.
        object = reinterpret_cast<CDspTab*>(page->lParam);
        if (object == nullptr) return 0;
        object->AttachWindow(window);
    } else {
        object = WindowObject(window);
        if (object == nullptr) return 0;
    }
    return Deliver(*object, message, wParam, lParam, window);
}

INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CDspBasic* object = nullptr;
    if (message == WM_INITDIALOG) {
        object = reinterpret_cast<CDspDlg*>(lParam);
        if (object == nullptr) return 0;
        object->AttachWindow(window);
    } else {
        object = WindowObject(window);
        if (object == nullptr) return 0;
    }
    return Deliver(*object, message, wParam, lParam, window);
}

// ---- CDspTab ------------------------------------------------------------------------

CDspTab::CDspTab(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
    : CDspBasic(info, data, name, permission), m_actCtx(InvalidHandle()) {}

CDspTab::~CDspTab() {
    if (m_actCtx != InvalidHandle() && m_actCtx != nullptr) ReleaseActCtx(m_actCtx);
}

void CDspTab::SetResult(LONG_PTR value) {
    // The dialog manager uses this value only when the dialog procedure returns nonzero, so a
    // handler must return nonzero for its result to count.
    if (m_window != nullptr) SetWindowLongPtrW(m_window, DWLP_MSGRESULT, value);
}

LONG_PTR CDspTab::CreatePage() {
    m_page = PROPSHEETPAGEW{};
    m_page.dwSize = sizeof(PROPSHEETPAGEW);
    m_page.dwFlags = PSP_USETITLE;
    m_page.hInstance = reinterpret_cast<HINSTANCE>(FindTemplateModule());
    m_page.pszTemplate = MAKEINTRESOURCEW(GetResourceID());
    m_page.pszTitle = m_title.c_str();
    m_page.pfnDlgProc = TabDialogProc;
    m_page.lParam = reinterpret_cast<LPARAM>(this);
    if (m_actCtx == InvalidHandle()) {
        // lpSource points into `self`, so the string must stay alive until CreateActCtxW has
        // returned.
        const std::u16string self = GetPlugInModulePath();
        ACTCTXW context{};
        context.cbSize = sizeof context;
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = self.c_str();
        context.lpResourceName = MAKEINTRESOURCEW(2);
        m_actCtx = self.empty() ? InvalidHandle() : CreateActCtxW(&context);
        // A failed context is asked only once.
        if (m_actCtx == InvalidHandle()) m_actCtx = nullptr;
    }
    if (m_actCtx != nullptr && m_actCtx != InvalidHandle()) {
        m_page.dwFlags |= PSP_USEFUSIONCONTEXT;
        m_page.hActCtx = m_actCtx;
    }
    LONG_PTR handle = 0;
    PFNCOMPROPSHEET callback = m_info != nullptr ? m_info->GetComPropSheetCallback() : nullptr;
    if (callback != nullptr) {
        handle = callback(m_info->GetComPropSheet(), kCpsFuncAddPropSheetPageW,
                          reinterpret_cast<LPARAM>(&m_page), 0);
    }
    SetPageHandle(handle);
    return handle;
}

INT_PTR CDspTab::OnMessage(CMsgInfo& message) {
    switch (message.GetMessage()) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(message.GetLParam());
            const UINT code = header != nullptr ? header->code : 0;
            if (code == PSN_SETACTIVE) return OnSetActive(message);
            if (code == PSN_KILLACTIVE) return OnKillActive(message);
            if (code == PSN_APPLY) {
                RefreshIfNotCurrent(message);
                return OnApply(message);
            }
            if (code == PSN_RESET) return OnReset(message);
            if (code == PSN_QUERYCANCEL) return OnQueryCancel(message);
            break;
        }
        case WM_INITDIALOG:
            return OnInitDialog(message);
        case kMsgRefresh:
            return OnRefreshRequest(message);
        case kMsgPostInit:
            return OnPostInit(message);
        default:
            break;
    }
    return CDspBasic::OnMessage(message);
}

// PSN_APPLY reaches every page the sheet created, and applying commits what
// each control shows. A page the user left was committed when it lost the
// focus, but its controls still show the values of that moment: a change
// made since on another page (the same setting in the item tree, say) would
// be overwritten by the stale text. Such a page first reads its controls back
// from the settings, as it would on being shown again.
void CDspTab::RefreshIfNotCurrent(CMsgInfo& message) {
    if (m_window == nullptr) return;
    const HWND sheet = GetParent(m_window);
    if (sheet == nullptr) return;
    const auto current = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    // The current page is left alone, since its controls may show entries not yet committed, and
    // rereading the settings would discard them.
    if (current == m_window) return;
    RefreshControls(message);
}

INT_PTR CDspTab::OnInitDialog(CMsgInfo&) {
    // The controls are only created here; their values come in OnSetActive, which the sheet
    // triggers with PSN_SETACTIVE before it shows the page.
    InitSettings(true, m_window);
    CreateControls();
    return 1;
}

INT_PTR CDspTab::OnSetActive(CMsgInfo& message) {
    // The page is named as the current display before the constraints are refreshed, and
    // InitControls runs last, so the controls show the settings as the refresh left them.
    if (m_data != nullptr) {
        m_data->SetOptionString("CurrentDisplay", m_name);
        ResetUnits();
        m_data->CstRefresh();
    }
    return InitControls(message);
}

INT_PTR CDspTab::OnKillActive(CMsgInfo& message) {
    // TRUE with a nonzero return makes the sheet keep this page active, so the user cannot leave
    // it with a refused entry, and its controls are not deactivated.
    if (!Validate(message)) {
        SetResult(TRUE);
        return 1;
    }
    ResetUnits();
    DeactivateControls(message);
    return 0;
}

INT_PTR CDspTab::OnApply(CMsgInfo& message) {
    if (m_info != nullptr && m_info->GetSheetKind() != 2 && m_data != nullptr) {
        // This check comes before validation, so a conflict answer of 0 ends the apply with
        // nothing validated. PSNRET_INVALID_NOCHANGEPAGE leaves the user on the page being shown,
        // whereas PSNRET_INVALID below brings this page to the front.
        CQsbHandler marking(m_info->GetPrinterHandle(), m_data->GetDeviceModelMgr());
        if (marking.IsEnabled() && marking.CheckConflict(m_window) == 0) {
            SetResult(PSNRET_INVALID_NOCHANGEPAGE);
            return 1;
        }
    }
    // The refusal is stored in advance but counts only with the nonzero return after a failed
    // validation; with the final return of 0 it is ignored and the sheet takes the page as
    // applied.
    SetResult(PSNRET_INVALID);
    if (!Validate(message)) return 2;
    PFNCOMPROPSHEET callback = m_info != nullptr ? m_info->GetComPropSheetCallback() : nullptr;
    if (callback != nullptr) {
        callback(m_info->GetComPropSheet(), kCpsFuncSetResult, GetPageHandle(), kCpsuiOk);
    }
    return 0;
}

INT_PTR CDspTab::OnReset(CMsgInfo&) { return 0; }

INT_PTR CDspTab::OnQueryCancel(CMsgInfo& message) {
    DeactivateControls(message);
    return 0;
}

INT_PTR CDspTab::OnRefreshRequest(CMsgInfo& message) {
    if (m_data != nullptr) m_data->SetOptionString("CurrentDisplay", m_name);
    if (m_window != nullptr) {
        // PSM_CHANGED marks this page as having unsaved changes, which enables the sheet's Apply
        // button.
        SendMessageW(GetParent(m_window), PSM_CHANGED, reinterpret_cast<WPARAM>(m_window), 0);
    }
    return CDspBasic::OnMessage(message);
}

INT_PTR CDspTab::OnPostInit(CMsgInfo&) {
    // Each queued object shows its message; the list is emptied afterwards
    // even when one of them added to it (a copy is walked).
    std::vector<std::unique_ptr<CDspOwnedObject>> queued;
    queued.swap(m_owned);
    for (const auto& object : queued) object->Perform();
    DeleteOwnedObjects();
    return 1;
}

// ---- CDspDlg --------------------------------------------------------------------------

CDspDlg::CDspDlg(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
    : CDspBasic(info, data, name, permission) {}

LONG CDspDlg::Open() {
    HMODULE module = FindTemplateModule();
    // The call returns once EndDialog was called, with 1 for IDOK or 2 for IDCANCEL. A dialog that
    // could not be shown gives 0 or -1, so a caller has to test for IDOK, not for nonzero.
    const INT_PTR result =
        DialogBoxParamW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(GetResourceID()),
                        GetParentWindow(), DialogProc, reinterpret_cast<LPARAM>(this));
    return static_cast<LONG>(result);
}

INT_PTR CDspDlg::OnMessage(CMsgInfo& message) {
    if (message.GetMessage() == WM_INITDIALOG) return OnInitDialog(message);
    return CDspBasic::OnMessage(message);
}

INT_PTR CDspDlg::OnInitDialog(CMsgInfo& message) {
    // A plain dialog gets no PSN_SETACTIVE, so this does in one pass what a tab splits between
    // OnInitDialog and OnSetActive. The controls must exist before InitControls fills them.
    if (m_data != nullptr) m_data->SetOptionString("CurrentDisplay", m_name);
    ResetUnits();
    SetWindowTextW(m_window, m_title.c_str());
    CreateControls();
    if (m_data != nullptr) m_data->CstRefresh();
    return InitControls(message);
}

INT_PTR CDspDlg::OnCommand(CMsgInfo& message) {
    const WORD id = LOWORD(message.GetWParam());
    if (id == IDOK) return OnOK(message);
    // Escape and the close box arrive as IDCANCEL too, so they take the same path as the Cancel
    // button.
    if (id == IDCANCEL) return OnCancel(message);
    return CDspBasic::OnCommand(message);
}

INT_PTR CDspDlg::OnOK(CMsgInfo& message) {
    if (!Validate(message)) return 0;
    EndDialog(m_window, IDOK);
    return IDOK;
}

INT_PTR CDspDlg::OnCancel(CMsgInfo& message) {
    // Validate is not called here, so a refused entry cannot keep the user from cancelling.
    DeactivateControls(message);
    EndDialog(m_window, IDCANCEL);
    return IDCANCEL;
}

// ---- CDspPropSheet ----------------------------------------------------------------------

CDspPropSheet::CDspPropSheet(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                             bool permission)
    : CDspDlg(info, data, name, permission) {}

CDspPropSheet::~CDspPropSheet() { m_pages.clear(); }

void CDspPropSheet::CreatePages() {
    m_startPage = 0;
    m_pages.clear();
    if (m_data == nullptr) return;
    std::vector<std::string> names;
    m_data->EnumDescendants(m_name, names, false);
    CDspCreator creator;
    const bool permission = m_info != nullptr ? m_info->HasPermission() : m_permission;
    for (const std::string& name : names) {
        std::unique_ptr<CDspPropPage> page(
            creator.CreatePropPage(m_info, m_data, permission, name));
        if (page) m_pages.push_back(std::move(page));
    }
}

// Counts in the order in which EnumDescendants gives the names, the same order CreatePages walks;
// the third name gives 2. A later CreatePages would lose the choice, as it sets m_startPage back
// to 0.
void CDspPropSheet::SetStartPage(const std::string& page) {
    std::vector<std::string> names;
    if (m_data != nullptr) m_data->EnumDescendants(m_name, names, false);
    size_t position = 0;
    while (position < names.size() && names[position] != page) ++position;
    m_startPage = static_cast<UINT>(position);
}

LONG CDspPropSheet::Open() {
    HMODULE module = FindTemplateModule();
    // PropertySheetW is modal, and header.ppsp points into this vector, so the records and the
    // page objects they name must live until it returns.
    std::vector<PROPSHEETPAGEW> records(m_pages.size());
    for (size_t i = 0; i < m_pages.size(); ++i) m_pages[i]->FillPage(records[i]);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = GetParentWindow();
    header.hInstance = reinterpret_cast<HINSTANCE>(module);
    header.pszCaption = m_title.c_str();
    header.nPages = static_cast<UINT>(records.size());
    header.nStartPage = m_startPage;
    header.ppsp = records.data();
    const INT_PTR result = PropertySheetW(&header);
    // A sheet that saved nothing, or could not be shown, leaves the
    // settings as they were: the opening command restores its snapshot.
    return result > 0 ? IDOK : IDCANCEL;
}

// ---- CDspPropPage ------------------------------------------------------------------------

bool CDspPropPage::FillPage(PROPSHEETPAGEW& page) {
    page = PROPSHEETPAGEW{};
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_USETITLE;
    page.hInstance = reinterpret_cast<HINSTANCE>(FindTemplateModule());
    page.pszTemplate = MAKEINTRESOURCEW(GetResourceID());
    // Shares the tabs' procedure, so lParam must hold the address in the form TabDialogProc
    // expects. Unlike CreatePage, this attaches no activation context and asks no host callback
    // for a handle: Open passes the records straight to PropertySheetW.
    page.pfnDlgProc = TabDialogProc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    page.pszTitle = m_title.c_str();
    return true;
}

// The sheet is opened with PSH_NOAPPLYNOW and has no Apply button, so the PSM_CHANGED message a
// tab sends is left out, as is the change of "CurrentDisplay".
INT_PTR CDspPropPage::OnRefreshRequest(CMsgInfo& message) { return CDspBasic::OnMessage(message); }

INT_PTR CDspPropPage::OnApply(CMsgInfo& message) {
    // A refusal keeps the sheet open on this page. No host callback is told of success; Open
    // learns the outcome from PropertySheetW.
    if (!Validate(message)) {
        SetResult(PSNRET_INVALID);
        return 1;
    }
    return 0;
}

}  // namespace Zqpf
