/*
 * Shows the special pages as a three-column list and drives the buttons and pictures that edit it.
 * The elements live in one shared working list, and the window's rows mirror them by index.
 * Delete, move and undo change that list, record the last action, write the summary to the option
 * data and post a refresh; adding and editing go through a dialog run by RunSPActionDialog.
 * Refresh and the ApplyState methods then use the modified flag, the selection and the last action
 * to decide which rows to redraw, which buttons to enable and where the focus goes.
 */
#include "ui/featurecontrols/specialpages/sp_summary_list.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/capture.h"
#include "platform/controls.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_creator.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

namespace {

constexpr const char* kSummaryFeature = "SpecialPagesSummary";
constexpr int kColumnWidth = 90;

// Without data the context stays empty, so a question can still be built.
std::u16string LayoutStringContext(IDataMgr* data) {
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    return context;
}

bool IsSelectedElement(const CSPElement& element) {
    return (element.GetState() & kSPSelected) != 0;
}

// The list's own answer to "may the selection be edited": one kind and at
// least one entry.
bool CanEditSelection(const CSP_ListViewDisplayInfo* list) {
    // A selection of mixed kinds has no dialog that could edit it, so it counts as not editable,
    // like an empty one.
    if (list == nullptr) return false;
    LONG count = 0;
    const SPElementKind kind = list->GetSelectedKind(&count);
    return kind != kSPNoKind && count > 0;
}

// Asks the deletion question; true for Yes.
bool AskDeletion(IDataMgr* data, HWND parent, UINT caption, UINT text) {
    CCstMessage_94 question(data, LayoutStringContext(data), parent);
    return question.ShowEx(caption, text) == IDYES;
}

// The buttons move the focus only within their own page: a refresh that
// the page gets while an add dialog or a question is open must not pull
// the focus out of that window.
void TakeFocusOnPage(HWND page, HWND button) {
    HWND focus = GetFocus();
    if (button == nullptr || focus == button) return;
    // Focus on the page itself, on one of its children or nowhere at all lets the button take it;
    // any other window keeps it.
    if (focus != nullptr && focus != page && !IsChild(page, focus)) return;
    SetFocus(button);
}

void ShowWithCondition(CCtrlBase& control, bool condition) {
    // The condition can only take away: when it holds, the control still gets its own display
    // state, which may be disabled too.
    control.ShowState(condition ? control.GetDisplayState() : kShowDisabled, nullptr);
}

}  // namespace

// Callers fetch the list anew for each operation and test it for null instead of keeping the
// pointer.
CSP_ListViewDisplayInfo* GetWorkingSPList() {
    return GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 0);
}

// Both cover kinds share one dialog. Any other kind, including none, gives an empty name, which
// callers or OpenSpecialPagesDialog treat as nothing to open.
std::string SPDialogForKind(SPElementKind kind) {
    switch (kind) {
        case kSPFrontCover:
        case kSPBackCover:
            return "DLG_D035_AddCovers";
        case kSPInsert:
            return "DLG_D036_AddInserts";
        case kSPException:
            return "DLG_D037_AddExceptions";
        default:
            return {};
    }
}

bool WriteSPSummary(IDataMgr* data, CSP_ListViewDisplayInfo* list) {
    if (data == nullptr || list == nullptr) return false;
    DWORD size = 0;
    const BYTE* bytes = list->BuildSummary(&size);
    // A list that no longer fits keeps the stored value rather than
    // replacing it with an empty or cut one.
    if (bytes == nullptr || size == 0) return false;
    return data->SetOptionBinary(kSummaryFeature, bytes, size) == S_OK;
}

// Returns 1 only when the dialog was closed with OK; a cancelled dialog, an empty name and a
// dialog that could not be made all give 0.
LONG OpenSpecialPagesDialog(CSystemUIInfo* info, IDataMgr* data, HWND parent,
                            const std::string& name) {
    if (name.empty() || data == nullptr) return 0;
    CDspCreator creator;
    std::unique_ptr<CDspDlg> dialog;
    try {
        dialog.reset(
            creator.CreateDialog(info, data, info != nullptr ? info->HasPermission() : true, name));
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (!dialog) return 0;
    dialog->SetParentWindow(parent);
    // The command only borrows the dialog. It is declared after the owning pointer and is
    // therefore destroyed before the dialog is.
    CUICmd_OpenDlg command(dialog.get(), data);
    return command.Execute() == IDOK ? 1 : 0;
}

// Runs a dialog with the working list switched to the given mode, and settles the last action
// afterwards. With onlyWhenChanged an OK that left the list unmodified does not record the mode,
// so that it does not pass for a change. The current action is always put back to none once the
// dialog has returned.
LONG RunSPActionDialog(CSystemUIInfo* info, IDataMgr* data, HWND parent, const std::string& name,
                       LONG mode, bool onlyWhenChanged) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return 0;
    // The last action is saved before the dialog opens, because work inside the dialog may replace
    // it. If a deletion came before and the dialog is cancelled, the deletion is the last action
    // again.
    const LONG remembered = list->GetLastAction();
    list->SetCurrentAction(mode);
    const LONG result = OpenSpecialPagesDialog(info, data, parent, name);
    if (result != 1)
        list->SetLastAction(remembered);
    else if (!onlyWhenChanged || list->IsModified())
        list->SetLastAction(mode);
    list->SetCurrentAction(kSPActionNone);
    return result;
}

// ---- The list ------------------------------------------------------------------------------

CListView_SP_Summary::CListView_SP_Summary(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                           const std::string& name)
    : CListView(info, data, dialog, name) {
    if (m_window == nullptr) return;
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    // The view type is a field of several bits, so it is cleared as a whole before report view is
    // set; columns show only in that view.
    SetWindowLongPtrW(m_window, GWL_STYLE,
                      (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | LVS_REPORT);
    // The first value is the mask and the second the new bits, so other extended styles keep their
    // setting.
    SendMessageW(m_window, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x21, 0x21);
    InsertColumns();
}

CListView_SP_Summary::~CListView_SP_Summary() {
    // The working list outlives this control, so it is reset here; otherwise the next page would
    // start with the old elements.
    if (CSP_ListViewDisplayInfo* list = GetWorkingSPList()) list->Reset();
}

void CListView_SP_Summary::InsertColumns() {
    static const UINT kTitles[] = {kSPStrColumnPage, kSPStrColumnKind, kSPStrColumnSettings};
    for (int i = 0; i < 3; ++i) {
        std::u16string title;
        if (m_data != nullptr) m_data->LoadDescriptionString(kTitles[i], title);
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = kColumnWidth;
        // The control copies the text while the message is handled, so a string local to the loop
        // is enough.
        column.pszText = title.data();
        column.iSubItem = i;
        SendMessageW(m_window, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&column));
    }
    // For the last column this width means the rest of the window, so it has to be set after all
    // three columns exist.
    SendMessageW(m_window, LVM_SETCOLUMNWIDTH, 2, static_cast<LPARAM>(LVSCW_AUTOSIZE_USEHEADER));
}

bool CListView_SP_Summary::Initialize(CToolTip* toolTip) {
    const bool available = CListView::Initialize(toolTip);
    // The list starts from the stored setting; an unchanged setting keeps
    // the list (and its undo copy) as it is.
    if (CSP_ListViewDisplayInfo* list = GetWorkingSPList()) {
        // Marking the list modified makes the next Refresh build the rows anew from the loaded
        // elements.
        if (list->LoadSummary(m_data)) list->SetModified(true);
    }
    return available;
}

// Writes one element into one row, either as a new row or over an existing one. The selection is
// written too, so the row ends up selected exactly when the element is.
void CListView_SP_Summary::SetRow(int row, const CSPElement& element, bool insert) {
    const std::u16string texts[3] = {element.GetPageText(m_data), element.GetTypeText(m_data),
                                     element.GetSettingsText(m_data)};
    LVITEMW item{};
    item.iItem = row;
    if (insert) {
        std::u16string first = texts[0];
        item.mask = LVIF_TEXT;
        item.pszText = first.data();
        // If the row could not be inserted, setting its other cells would hit a different row or
        // none, so the method stops.
        if (SendMessageW(m_window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0) return;
    }
    // Inserting has already filled column 0, so only 1 and 2 remain; an update writes 0, 1 and 2.
    for (int column = insert ? 1 : 0; column < 3; ++column) {
        std::u16string text = texts[column];
        LVITEMW sub{};
        sub.iSubItem = column;
        sub.pszText = text.data();
        SendMessageW(m_window, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&sub));
    }
    LVITEMW state{};
    // The mask limits the change to the selection, so the focus mark of the row is kept.
    state.stateMask = LVIS_SELECTED;
    state.state = IsSelectedElement(element) ? LVIS_SELECTED : 0;
    SendMessageW(m_window, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
}

void CListView_SP_Summary::FillRows() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    // The rows are removed before the list is tested, so a missing list leaves an empty window and
    // not stale rows.
    SendMessageW(m_window, LVM_DELETEALLITEMS, 0, 0);
    if (list == nullptr) return;
    int row = 0;
    for (const auto& element : list->GetElements()) SetRow(row++, *element, true);
}

void CListView_SP_Summary::RefreshRows() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return;
    const auto& elements = list->GetElements();
    // Updating in place works only while rows and elements pair up one to one; with different
    // counts nothing is written.
    if (SendMessageW(m_window, LVM_GETITEMCOUNT, 0, 0) != static_cast<LRESULT>(elements.size()))
        return;
    int row = 0;
    for (const auto& element : elements) SetRow(row++, *element, false);
}

// Rewrites only the rows whose paper type is one of the tab papers. Refresh calls it when
// UpdateNumberInSequence reports a change, which spares the other rows a redraw.
void CListView_SP_Summary::RefreshTabPaperRows() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return;
    const auto& elements = list->GetElements();
    if (SendMessageW(m_window, LVM_GETITEMCOUNT, 0, 0) != static_cast<LRESULT>(elements.size()))
        return;
    static const char* const kTabPapers[] = {"Tab1", "Tab2",          "Tab3",
                                             "Tab4", "Tab1Exception", "Tab2Exception"};
    int row = 0;
    for (const auto& element : elements) {
        const std::string type = element->GetPaperType();
        for (const char* tab : kTabPapers) {
            if (type != tab) continue;
            SetRow(row, *element, false);
            break;
        }
        // The row number advances for each element, tab paper or not: with tab papers at elements
        // 1 and 3, rows 1 and 3 are rewritten.
        ++row;
    }
}

void CListView_SP_Summary::CopyRowSelectionToList() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return;
    const auto& elements = list->GetElements();
    const LRESULT rows = SendMessageW(m_window, LVM_GETITEMCOUNT, 0, 0);
    // Stops at the shorter of the two, so neither a missing row nor a missing element is touched.
    for (size_t i = 0; i < elements.size() && static_cast<LRESULT>(i) < rows; ++i) {
        const auto state = static_cast<UINT>(
            SendMessageW(m_window, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED));
        // The whole state is replaced by selected or 0, so no other state bit of the element
        // survives.
        elements[i]->SetState((state & LVIS_SELECTED) != 0 ? kSPSelected : 0);
    }
}

// Brings window and working list into step. A modified list, or a return from disabled to normal,
// redraws the rows; otherwise only the selection is passed on, from the rows to the list after a
// key and from the list to the rows in other cases. The previous state is stored on both ways out,
// because the next call compares against it.
int CListView_SP_Summary::Refresh(CMsgInfo& message) {
    const BYTE flags = GetChangeFlags();
    const bool valueChanged = m_dspInfo && m_dspInfo->UpdateValue();
    if ((flags & 1) != 0) UpdateText(flags, valueChanged);
    const LONG state = GetDisplayState();
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (m_window == nullptr || list == nullptr) {
        m_previousState = state;
        return flags;
    }
    if (state == kShowDisabled) {
        // Only the window is emptied; the elements and the modified flag stay, so the rows can be
        // rebuilt when the list is enabled again.
        SendMessageW(m_window, LVM_DELETEALLITEMS, 0, 0);
        ShowState(kShowDisabled, nullptr);
    } else {
        if (list->IsModified() || (m_previousState == kShowDisabled && state == kShowNormal)) {
            // A move keeps the number of elements, so the rows can be overwritten in place; other
            // changes may add or remove rows and need a full fill.
            if (list->IsModified() && list->GetLastAction() == kSPActionMove)
                RefreshRows();
            else
                FillRows();
            // Cleared only after drawing, and only here, so a change made while the list is
            // disabled is still drawn later.
            list->SetModified(false);
        } else {
            if (m_keyboard) {
                // After a key the window holds the newer selection; copying from the list here
                // would undo what the user just did.
                CopyRowSelectionToList();
            } else {
                int row = 0;
                for (const auto& element : list->GetElements()) {
                    LVITEMW item{};
                    item.stateMask = LVIS_SELECTED;
                    item.state = IsSelectedElement(*element) ? LVIS_SELECTED : 0;
                    SendMessageW(m_window, LVM_SETITEMSTATE, static_cast<WPARAM>(row++),
                                 reinterpret_cast<LPARAM>(&item));
                }
            }
            // The flag covers a single refresh, after which the working list leads again.
            m_keyboard = false;
            if (list->UpdateNumberInSequence(m_data)) RefreshTabPaperRows();
        }
        // Sizing to the content is skipped for an empty list, which leaves the settings column at
        // its present width.
        if (list->HasElements())
            SendMessageW(m_window, LVM_SETCOLUMNWIDTH, 2, static_cast<LPARAM>(LVSCW_AUTOSIZE));
        ShowState(state, nullptr);
    }
    const LRESULT rows = SendMessageW(m_window, LVM_GETITEMCOUNT, 0, 0);
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    // An empty list is taken out of the tab order, since it has no row to work on.
    if (rows <= 0) {
        SetWindowLongPtrW(m_window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    } else {
        SetWindowLongPtrW(m_window, GWL_STYLE, style | static_cast<LONG_PTR>(WS_TABSTOP));
        // Without a selected row the first one gets the focus mark, so the keyboard has a place to
        // start. The mask is wider than the focus bit, which clears the other bits it covers on
        // that row.
        if (SendMessageW(m_window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) < 0) {
            LVITEMW item{};
            item.stateMask = 0xF;
            item.state = LVIS_FOCUSED;
            SendMessageW(m_window, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
    m_previousState = state;
    (void)message;
    return flags;
}

int CListView_SP_Summary::OnClick(CMsgInfo& message) {
    CopyRowSelectionToList();
    // The clicked selection has to be in the list before SelectCoverPair works on it; the posted
    // refresh then shows any selection added there.
    if (CSP_ListViewDisplayInfo* list = GetWorkingSPList()) list->SelectCoverPair();
    message.PostRefresh();
    return 1;
}

int CListView_SP_Summary::OnDoubleClick(CMsgInfo& message) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return 1;
    LONG count = 0;
    const std::string dialog = SPDialogForKind(list->GetSelectedKind(&count));
    // A mixed or empty selection gives no dialog name, and then neither a dialog nor a refresh
    // follows.
    if (!dialog.empty()) {
        OpenEditDialog(dialog);
        message.PostRefresh();
    }
    return 1;
}

int CListView_SP_Summary::OnKeyDown(CMsgInfo& message) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(message.GetLParam());
    if (list == nullptr || key == nullptr || !list->HasElements()) return 1;
    const WORD vk = key->wVKey;
    // Codes 0x20 to 0x24, 0x26 and 0x28 count as changing the selection; 0x25 and 0x27 are left
    // out on purpose of the range. The selection is not read here but by the posted refresh.
    if ((vk >= 0x20 && vk <= 0x24) || vk == 0x26 || vk == 0x28) {
        m_keyboard = true;
        message.PostRefresh();
    }
    return 1;
}

LONG CListView_SP_Summary::OpenEditDialog(const std::string& dialog) {
    // An OK here records the edit even when the list is unmodified, unlike the edit button, which
    // passes true.
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionEdit, false);
}

std::u16string CListView_SP_Summary::GetRowToolTip(int row) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    // The negative test comes before the cast, which would otherwise turn -1 into a huge index.
    if (list == nullptr || row < 0 || static_cast<size_t>(row) >= list->GetElements().size())
        return {};
    const CSPElement& element = *list->GetElements()[static_cast<size_t>(row)];
    std::u16string title;
    if (m_data != nullptr) m_data->LoadDescriptionString(kSPStrColumnPage, title);
    return title + u" " + element.GetPageText(m_data) + u";  " + element.GetTypeText(m_data) +
           u";  " + element.GetSettingsText(m_data);
}

// ---- The buttons ---------------------------------------------------------------------------

void CButton_SP_Edit::ApplyState() {
    ShowWithCondition(*this, CanEditSelection(GetWorkingSPList()));
}

int CButton_SP_Edit::OnCommand(CMsgInfo& message) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list != nullptr) {
        LONG count = 0;
        // For a selection without a dialog the name is empty; the call then opens nothing and
        // leaves the last action as it was.
        OpenActionDialog(SPDialogForKind(list->GetSelectedKind(&count)));
    }
    SetFocus(m_window);
    message.PostRefresh();
    return 1;
}

LONG CButton_SP_Edit::OpenActionDialog(const std::string& dialog) {
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionEdit, true);
}

void CButton_SP_Delete::ApplyState() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    ShowWithCondition(*this, list != nullptr && list->HasSelection());
}

int CButton_SP_Delete::OnCommand(CMsgInfo& message) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    // The order matters: the question is asked only when there is a list, and nothing is deleted
    // before the answer is Yes.
    if (list != nullptr && AskDeletion(m_data, m_dialog, kSPMsgDeleteCaption, kSPMsgDeleteText) &&
        list->DeleteSelectedAndSync(m_data)) {
        // The undo button reads this action to decide whether it should take the focus once the
        // list is empty.
        list->SetLastAction(kSPActionDelete);
        WriteSPSummary(m_data, list);
    }
    message.PostRefresh();
    SetFocus(m_window);
    return 1;
}

void CButton_SP_DeleteAll::ApplyState() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    ShowWithCondition(*this, list != nullptr && list->HasElements());
}

int CButton_SP_DeleteAll::OnCommand(CMsgInfo& message) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list != nullptr &&
        AskDeletion(m_data, m_dialog, kSPMsgDeleteAllCaption, kSPMsgDeleteAllText) &&
        list->DeleteAllAndSync(m_data)) {
        list->SetLastAction(kSPActionDeleteAll);
        WriteSPSummary(m_data, list);
    }
    message.PostRefresh();
    SetFocus(m_window);
    return 1;
}

// One flag shared by all move buttons: the button that loses its use raises it, and the next one
// that can still move takes the focus and clears it.
bool& CButton_SP_Move::FocusLostFlag() {
    static bool lost = false;
    return lost;
}

bool CButton_SP_Move::CanMove() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return false;
    if (m_direction == 0) return list->CanMoveSelectedUp(m_data);
    if (m_direction == 1) return list->CanMoveSelectedDown(m_data);
    // A direction other than 0 or 1 is never movable, and since OnCommand asks CanMove first, Move
    // sees only these two.
    return false;
}

bool CButton_SP_Move::Move() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return false;
    return m_direction == 0 ? list->MoveSelectedUp() : list->MoveSelectedDown();
}

void CButton_SP_Move::ApplyState() {
    const LONG state = GetDisplayState();
    const bool movable = CanMove();
    ShowState(movable ? state : kShowDisabled, nullptr);
    // A disabled or hidden button leaves the flag standing, so that another move button can still
    // claim the focus.
    if (movable && state != kShowDisabled && state != kShowHidden && FocusLostFlag()) {
        TakeFocusOnPage(m_dialog, m_window);
        FocusLostFlag() = false;
    }
}

int CButton_SP_Move::OnCommand(CMsgInfo& message) {
    if (!CanMove()) return 0;
    if (Move()) {
        CSP_ListViewDisplayInfo* list = GetWorkingSPList();
        // Refresh relies on this value to overwrite the rows in place instead of filling the list
        // anew.
        list->SetLastAction(kSPActionMove);
        WriteSPSummary(m_data, list);
        // Moving an element to the top can make a further move up impossible, and the button is
        // about to be disabled while it holds the focus. The flag lets the opposite button take
        // over at the refresh.
        if (!CanMove() && GetFocus() == m_window) FocusLostFlag() = true;
    }
    message.PostRefresh();
    return 0;
}

void CButton_SP_Undo::ApplyState() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    const LONG state = GetDisplayState();
    const bool possible = list != nullptr && list->CanUndo(m_data);
    ShowState(possible ? state : kShowDisabled, nullptr);
    if (state != kShowNormal || !possible) return;
    // The focus comes here only when a deletion has emptied the list, since undo is then the
    // obvious next step; a deletion that leaves elements does not move it.
    const LONG last = list->GetLastAction();
    if (last == kSPActionDeleteAll || (last == kSPActionDelete && !list->HasElements()))
        TakeFocusOnPage(m_dialog, m_window);
}

int CButton_SP_Undo::OnCommand(CMsgInfo& message) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    // Only a successful undo is recorded and stored; the help button watches for this last action.
    if (list != nullptr && list->Undo(m_data)) {
        list->SetLastAction(kSPActionUndo);
        WriteSPSummary(m_data, list);
    }
    message.PostRefresh();
    return 0;
}

LONG CButton_SP_AddCovers::OpenActionDialog(const std::string& dialog) {
    // A foreign dialog name is answered with 1 without opening anything, and the other add
    // controls do the same.
    if (dialog != "DLG_D035_AddCovers") return 1;
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionAddCovers, true);
}

void CButton_SP_AddInserts::ApplyState() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    ShowWithCondition(*this, list != nullptr && list->CanAddInsert());
}

LONG CButton_SP_AddInserts::OpenActionDialog(const std::string& dialog) {
    if (dialog != "DLG_D036_AddInserts") return 1;
    // Inserts and exceptions pass false, so an OK counts as the last action without asking whether
    // the list was modified; covers pass true.
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionAddInserts, false);
}

void CButton_SP_AddExceptions::ApplyState() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    ShowWithCondition(*this, list != nullptr && list->CanAddException());
}

LONG CButton_SP_AddExceptions::OpenActionDialog(const std::string& dialog) {
    if (dialog != "DLG_D037_AddExceptions") return 1;
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionAddExceptions, false);
}

LONG CActionBitmap_Covers::OpenActionDialog(const std::string& dialog) {
    if (dialog != "DLG_D035_AddCovers") return 1;
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionAddCovers, true);
}

namespace {

bool CanAddKind(SPElementKind kind) {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return false;
    // Any kind other than an insert is answered with the rule for exceptions, so callers should
    // pass only these two.
    return kind == kSPInsert ? list->CanAddInsert() : list->CanAddException();
}

int HandCursorWhile(HWND window, bool condition) {
    // The cursor is set only over a picture that would react to a click; the answer is 1 either
    // way.
    if (condition && window != nullptr && IsWindowEnabled(window) && IsWindowVisible(window))
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return 1;
}

}  // namespace

int CActionBitmap_Inserts::OnSetCursor(CMsgInfo&) {
    return HandCursorWhile(m_window, CanAddKind(kSPInsert));
}

int CActionBitmap_Inserts::OnBitmapClick(CMsgInfo& message) {
    // The picture can still be clicked when nothing may be added, so the click is checked here
    // before the base class acts on it.
    if (!CanAddKind(kSPInsert)) return 0;
    return CActionBitmap::OnBitmapClick(message);
}

LONG CActionBitmap_Inserts::OpenActionDialog(const std::string& dialog) {
    if (dialog != "DLG_D036_AddInserts") return 1;
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionAddInserts, false);
}

int CActionBitmap_Exceptions::OnSetCursor(CMsgInfo&) {
    return HandCursorWhile(m_window, CanAddKind(kSPException));
}

int CActionBitmap_Exceptions::OnBitmapClick(CMsgInfo& message) {
    if (!CanAddKind(kSPException)) return 0;
    return CActionBitmap::OnBitmapClick(message);
}

LONG CActionBitmap_Exceptions::OpenActionDialog(const std::string& dialog) {
    if (dialog != "DLG_D037_AddExceptions") return 1;
    return RunSPActionDialog(m_info, m_data, m_dialog, dialog, kSPActionAddExceptions, false);
}

// Takes the focus once after an undo. Any other last action arms it again, so a second undo
// directly after the first does not pull the focus back from where the user has put it.
void CButton_SP_Help::ApplyState() {
    CSP_ListViewDisplayInfo* list = GetWorkingSPList();
    if (list == nullptr) return;
    if (list->GetLastAction() != kSPActionUndo) {
        m_tookFocus = false;
    } else if (!m_tookFocus) {
        TakeFocusOnPage(m_dialog, m_window);
        m_tookFocus = true;
    }
}

}  // namespace Zqpf
