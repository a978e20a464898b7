/*
 * Keeps the names shown in menus and list boxes in step with "wmName", the option that holds the
 * current watermark and that the classes here share through the data manager.
 * CDspInfo_WaterMarkList supplies the entries: a pick goes through OnUserSelect to the watermark
 * list, and UpdateValue later finds the entry again by its name. New and Delete exist as button
 * and as menu action, and both forms call the same free functions, so they follow the same rules.
 * The clash with "UniversalEmphasisPrint" is settled in two places: silently by the summary text,
 * with a question by the list box.
 */
#include "ui/watermark/watermark_selection.h"

#include <memory>
#include <vector>

#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/watermark/watermark_list.h"

namespace Zqpf {

namespace {

// String ids of the two notices in ReconcileCurrentWatermark, a caption and a text each: one for a
// name that gets added, one for a name dropped because the list is full.
constexpr UINT kAddedCaption = 4063;
constexpr UINT kAddedText = 4064;
constexpr UINT kFullCaption = 4065;
constexpr UINT kFullText = 4066;

std::u16string StringLibrary(IDataMgr* data) {
    std::u16string library;
    data->GetLayoutText("String", library);
    return library;
}

// A name that cannot be read comes back empty, so callers treat a failed read and an unset name
// alike, as no watermark.
std::u16string CurrentName(IDataMgr* data) {
    std::u16string name;
    if (data->GetOptionW("wmName", name) != S_OK) name.clear();
    return name;
}

// The display name of the default option of "Watermark" (no watermark).
std::u16string NoWatermarkName(IDataMgr* data) {
    // The attribute is a list and only its first entry counts. If it is missing or empty the
    // returned name is empty too.
    std::vector<std::string> defaults;
    std::u16string name;
    if (data->GetFeatureDDAttribute("Watermark", "DefaultOption", defaults) == S_OK &&
        !defaults.empty())
        data->GetOptionDisplayNameStr("Watermark", defaults.front(), name);
    return name;
}

}  // namespace

// ---- The list of names ---------------------------------------------------------------------

CDspInfo_WaterMarkList::CDspInfo_WaterMarkList(IDataMgr* data, ICstHandler* handler)
    : CDspInfo_Select(data, handler), m_list(CWaterMarkList::GetInstance(data)) {}

std::u16string CDspInfo_WaterMarkList::DefaultEntryName() {
    return m_data != nullptr ? NoWatermarkName(m_data) : std::u16string();
}

bool CDspInfo_WaterMarkList::SetFeature(const std::string& feature) {
    // The entries are the watermark list's names, not the feature's options.
    if (!CDspInfo::SetFeature(feature)) return false;
    ClearOptions();
    RebuildOptions();
    return true;
}

// Only adds, so callers clear the entries first. Entry 0 is added before anything can fail, which
// leaves "no watermark" selectable even without a list or when its names cannot be read.
void CDspInfo_WaterMarkList::RebuildOptions() {
    AddOption("", DefaultEntryName(), kOptStateNormal);
    if (m_list == nullptr) return;
    std::vector<std::u16string> names;
    if (FAILED(m_list->GetNames(names))) return;
    for (const std::u16string& name : names) AddOption("", name, kOptStateNormal);
}

// Compares before rebuilding, so an unchanged list keeps its entries and reports false. Three
// names must match four entries, with name 0 at entry 1. The text of entry 0 is not compared.
bool CDspInfo_WaterMarkList::UpdateOptions() {
    std::vector<std::u16string> names;
    // A failed read counts as no names. RebuildOptions then leaves entry 0 alone, so the next
    // comparison (1 == 0 + 1) matches and does not rebuild again.
    if (m_list != nullptr && FAILED(m_list->GetNames(names))) names.clear();
    bool same = GetOptionCount() == names.size() + 1;
    for (DWORD i = 0; same && i < names.size(); ++i) same = GetOptionDisplayName(i + 1) == names[i];
    if (same) return false;
    ClearOptions();
    RebuildOptions();
    return true;
}

bool CDspInfo_WaterMarkList::UpdateValue() {
    if (m_data == nullptr) return false;
    // A watermark made since the names were read (New, the edit dialog)
    // must be found among them, or its name would be taken for one the
    // list lost and cleared.
    UpdateOptions();
    const DWORD before = GetSelection();
    const std::u16string name = CurrentName(m_data);
    DWORD found = 0;
    // The search starts at 1 because entry 0 carries a display text, not a watermark name; a
    // "wmName" that happens to equal that text must not match it. With duplicates the first entry
    // wins.
    for (DWORD i = 1; i < GetOptionCount(); ++i) {
        if (GetOptionDisplayName(i) == name) {
            found = i;
            break;
        }
    }
    // This is reached for an empty "wmName" as well as for an unknown one. It writes to the data,
    // so a mere update of the selection can change the current watermark.
    if (found == 0) {
        if (m_list != nullptr) m_list->Select(m_data, u"");
        InitWatermarkPreviewSettings(m_data);
    }
    SetSelection(found);
    return found != before;
}

bool CDspInfo_WaterMarkList::OnUserSelect(CCstMessageCreator* creator, DWORD position) {
    // The position counts shown rows while the entries are counted with hidden ones, so it is
    // converted before it is compared or used.
    const DWORD index = ShownToOptionIndex(position);
    if (index >= GetOptionCount() || index == GetSelection() || m_data == nullptr) return false;
    SetSelection(index);
    // Entry 0 is passed on as an empty name, never as its display text, which the list would take
    // for the name of a watermark. The watermark is selected before the change of "Watermark"
    // below goes to the constraint handler.
    if (m_list != nullptr)
        m_list->Select(m_data, index == 0 ? std::u16string() : GetOptionDisplayName(index));
    m_data->ChangeOption("Watermark", "None", GetCstHandler(), creator);
    return true;
}

// ---- Showing a tab, the summary ----------------------------------------------------------------

void ReconcileCurrentWatermark(IDataMgr* data, HWND parent) {
    if (data == nullptr) return;
    CWaterMarkList* list = CWaterMarkList::GetInstance(data);
    const std::u16string name = CurrentName(data);
    if (list == nullptr || name.empty()) return;
    const std::u16string library = StringLibrary(data);
    // A name the list does not know is settled here completely. The return at the end of the block
    // skips the comparison with stored settings, which concerns only names that were already in
    // the list.
    if (!list->Contains(name)) {
        CCstMessage_32 notice(data, library, parent);
        if (list->GetCount() < list->GetMaxCount(data)) {
            notice.ShowEx(kAddedCaption, kAddedText);
            list->Add(data, name);
        } else {
            notice.ShowEx(kFullCaption, kFullText);
            list->Select(data, u"");
        }
        return;
    }
    if (list->IsModified(data)) {
        // Only OK passes false to Sync; any other answer passes true.
        const int answer = CCstMessage_31(data, library, parent).Show();
        list->Sync(data, answer != IDOK);
    }
}

// Besides returning the text this changes a setting, so a refresh of the summary box can alter the
// print options. It writes only when the value is not yet "None", so repeated refreshes do not
// write again.
std::u16string RefreshWatermarkSummary(IDataMgr* data) {
    if (data == nullptr) return {};
    const std::u16string name = CurrentName(data);
    if (name.empty()) return NoWatermarkName(data);
    std::string emphasis;
    if (data->GetOptionString("UniversalEmphasisPrint", emphasis) == S_OK && emphasis != "None")
        data->SetOptionString("UniversalEmphasisPrint", "None");
    return name;
}

// ---- The commands -----------------------------------------------------------------------------

bool PrepareNewWatermark(IDataMgr* data, CWaterMarkList* list, HWND parent) {
    if (data == nullptr || list == nullptr) return false;
    if (list->GetCount() < list->GetMaxCount(data)) {
        data->SetOptionString("IsNewWatermark", "True");
        return true;
    }
    // The number shown to the user comes from GetUserMaxCount, while the test above uses
    // GetMaxCount; the two are separate limits and should not be swapped.
    CCstMessage_29(data, StringLibrary(data), parent, "Watermark",
                   static_cast<LONG>(list->GetUserMaxCount(data)))
        .Show();
    return false;
}

HRESULT ConfirmAndDeleteWatermark(IDataMgr* data, CWaterMarkList* list, HWND parent) {
    if (data == nullptr || list == nullptr) return E_FAIL;
    CCstMessage_36 question(data, StringLibrary(data), parent, "wmName");
    // S_FALSE is a success code, so FAILED() does not catch a declined question. Callers that need
    // to know whether something was deleted must compare with S_OK.
    if (question.Show() != IDOK) return S_FALSE;
    return list->Delete(data, CurrentName(data));
}

LONG LimitDeleteState(IDataMgr* data, CWaterMarkList* list, LONG state) {
    // Disabled and hidden are returned untouched, so this function can only restrict a state,
    // never bring a control back.
    if (state == kDspStateDisabled || state == kDspStateHidden || data == nullptr ||
        list == nullptr)
        return state;
    return list->IsPredefined(CurrentName(data)) ? kDspStateDisabled : state;
}

void CUICmd_Default_T014::CollectDisplayFeatures(const std::string& display,
                                                 std::vector<std::string>& features) {
    if (m_data == nullptr) return;
    std::vector<std::string> elements{display};
    m_data->EnumDescendants(display, elements, false);
    for (const std::string& element : elements) {
        std::vector<std::string> named;
        m_data->GetLayoutFeatureList(element, named);
        // A feature may belong to several elements but is listed once, at its first place:
        // elements with x, y and y, z give x, y, z. Names the caller already put into the list
        // count as known too.
        for (const std::string& feature : named) {
            bool known = false;
            for (const std::string& f : features) known = known || f == feature;
            if (!known) features.push_back(feature);
        }
    }
}

int CButton_NewWM::OnCommand(CMsgInfo& message) {
    // The base command opens the dialog, so it is skipped when there is no room. The result is 1
    // either way, because the click has been dealt with by the message.
    if (PrepareNewWatermark(m_data, CWaterMarkList::GetInstance(m_data), m_dialog))
        CButton::OnCommand(message);
    return 1;
}

int CButton_EditWM::OnCommand(CMsgInfo& message) {
    // Must come before the base command: the edit dialog it opens goes by this option, and a
    // "True" left by an earlier New would otherwise still stand.
    if (m_data != nullptr) m_data->SetOptionString("IsNewWatermark", "False");
    return CButton::OnCommand(message);
}

void CButton_DelWM::ShowState(LONG state, HWND window) {
    CCtrlBase::ShowState(LimitDeleteState(m_data, CWaterMarkList::GetInstance(m_data), state),
                         window);
}

int CButton_DelWM::OnCommand(CMsgInfo& message) {
    const HRESULT hr =
        ConfirmAndDeleteWatermark(m_data, CWaterMarkList::GetInstance(m_data), m_dialog);
    // Only after a real deletion does the focus go to the list, away from a button that the
    // refresh below may disable. A layout without that list leaves the focus alone.
    if (hr == S_OK) {
        std::u16string library;
        UINT id = 0;
        if (GetLayoutResourceId(m_data, "LST_T014_Watermark", "Resource", library, id)) {
            if (HWND list = GetDlgItem(m_dialog, static_cast<int>(id))) SetFocus(list);
        }
    }
    message.PostRefresh();
    // Declining gives S_FALSE and therefore 1, handled; only a failed deletion returns 0.
    return FAILED(hr) ? 0 : 1;
}

int CButton_DefaultT014::RunDefault() {
    CButton::RunDefault();
    if (m_data != nullptr) {
        static const std::string display = kEditWatermarkDisplay;
        CUICmd_Default_T014(m_data, 1, display).Execute();
    }
    return 1;
}

namespace {

// The sheet allows changes.
bool Permitted(CSystemUIInfo* info) { return info == nullptr || info->HasPermission(); }

}  // namespace

bool CMenuAction_NewWM::OnMenuCommand(WORD id) {
    // The ids of this item run from m_firstId up to but not including m_nextId: with 100 and 101
    // only 100 is accepted. False tells the caller that the id belongs to another item.
    if (id < m_firstId || id >= m_nextId) return false;
    if (PrepareNewWatermark(m_data, CWaterMarkList::GetInstance(m_data), m_dialog))
        CMenuAction::OnMenuCommand(id);
    return true;
}

UINT CMenuAction_NewWM::GetItemState() {
    return GetMenuState(Permitted(m_info) ? GetDisplayState() : kDspStateDisabled);
}

bool CMenuAction_EditWM::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    if (m_data != nullptr) m_data->SetOptionString("IsNewWatermark", "False");
    return CMenuAction::OnMenuCommand(id);
}

bool CMenuAction_DelWM::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    return !FAILED(
        ConfirmAndDeleteWatermark(m_data, CWaterMarkList::GetInstance(m_data), m_dialog));
}

UINT CMenuAction_DelWM::GetItemState() {
    LONG state = LimitDeleteState(m_data, CWaterMarkList::GetInstance(m_data), GetDisplayState());
    // Applied last, so missing permission overrides whatever the layout and the predefined check
    // gave.
    if (!Permitted(m_info)) state = kDspStateDisabled;
    return GetMenuState(state);
}

// ---- The menu entry, the summary box, the list box -------------------------------------------

void CMenuItems_Watermark::Build() {
    auto list = std::make_unique<CDspInfo_WaterMarkList>(m_data);
    // The menu takes ownership in SetDspInfo; the plain pointer is kept because the methods called
    // below belong to the derived class. Entries and selection must be ready before the base class
    // builds the items from them.
    CDspInfo_WaterMarkList* names = list.get();
    SetDspInfo(std::move(list));
    names->SetFeature("Watermark");
    names->UpdateState();
    names->UpdateOptions();
    names->UpdateValue();
    CMenuItems::Build();
}

int CEditBox_WatermarkSummary::Refresh(CMsgInfo&) {
    CEditBox::UpdateText(GetChangeFlags(), false);
    const std::u16string text = RefreshWatermarkSummary(m_data);
    if (m_window != nullptr) {
        // The text is set only when it differs, which spares the window needless repaints and
        // change notifications. The buffer holds 1023 characters, so a longer text never compares
        // equal and is set at each refresh.
        WCHAR shown[1024] = {};
        GetWindowTextW(m_window, shown, 1024);
        if (text != std::u16string(shown)) SetWindowTextW(m_window, text.c_str());
    }
    ApplyState();
    return 1;
}

std::string CEditBox_WatermarkSummary::GetMenuName() {
    std::u16string library;
    UINT id = 0;
    if (GetLayoutResourceId(m_data, "BTN_T006_Watermark", "Resource", library, id)) {
        HWND button = GetDlgItem(m_dialog, static_cast<int>(id));
        // A button missing from the dialog does not block the menu; only one that exists and is
        // disabled does.
        if (button != nullptr && !IsWindowEnabled(button)) return {};
    }
    return "MN_SelectWatermark";
}

bool CListBox_WaterMark::Initialize(CToolTip* toolTip) {
    // An entry list that is already set is kept, so a second call does not replace it.
    if (!m_dspInfo) {
        auto list = std::make_unique<CDspInfo_WaterMarkList>(m_data);
        list->SetFeature(LayoutFeature());
        SetDspInfo(std::move(list));
    }
    if (toolTip != nullptr && m_window != nullptr) toolTip->AddTool(m_window);
    if (!IsFeatureAvailable()) {
        ApplyState();
        return false;
    }
    return true;
}

int CListBox_WaterMark::FindItemId(const char* element) const {
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(m_data, element, "Resource", library, id)) return 0;
    return static_cast<int>(id);
}

int CListBox_WaterMark::OnCommand(CMsgInfo& message) {
    // Double clicks are taken out before the base class sees them. Other commands run there first,
    // so that the preview settings are initialised from the watermark just picked.
    if (message.GetMessage() == WM_COMMAND && HIWORD(message.GetWParam()) == LBN_DBLCLK)
        return OnDoubleClick();
    const int handled = CListBox::OnCommand(message);
    if (m_data != nullptr) InitWatermarkPreviewSettings(m_data);
    return handled;
}

int CListBox_WaterMark::OnDoubleClick() {
    const int edit = FindItemId("BTN_T014_EditWatermark");
    if (edit == 0) return 0;
    HWND button = GetDlgItem(m_dialog, edit);
    if (button != nullptr && IsWindowEnabled(button))
        PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(edit, BN_CLICKED), 0);
    return 1;
}

void CListBox_WaterMark::Update(BYTE flags, bool valueChanged) {
    // The names change behind the list's back: New, Delete, the edit dialog.
    if (auto* names = dynamic_cast<CDspInfo_WaterMarkList*>(m_dspInfo.get());
        names != nullptr && names->UpdateOptions())
        flags |= 4;
    // The names are read when the list is made, so the first refresh finds
    // them unchanged: fill the rows whenever they do not match the entries.
    if (m_dspInfo && m_dialog != nullptr) {
        const DWORD count = m_dspInfo->GetOptionCount();
        const LRESULT rows = SendDlgItemMessageW(m_dialog, m_controlId, LB_GETCOUNT, 0, 0);
        // LB_GETCOUNT reports an error as a negative number, which is tested before the cast would
        // turn it into a huge count. Hidden entries have no row, so the rows are compared with the
        // shown entries: five entries with one hidden need four rows.
        if (rows < 0 || static_cast<DWORD>(rows) != m_dspInfo->CountShownBefore(count)) flags |= 4;
    }
    if (CheckEmphasisConflict() && m_dspInfo) {
        // The user declined and "wmName" is now empty, so the selection is read again before the
        // base class draws it; otherwise the list would still mark the watermark that was taken
        // away.
        m_dspInfo->UpdateValue();
        valueChanged = true;
    }
    CListBox::Update(flags, valueChanged);
}

// True means only that the watermark was removed. No watermark, no emphasis printing and an
// accepted question all return false, since the selection then stays as it is.
bool CListBox_WaterMark::CheckEmphasisConflict() {
    if (m_data == nullptr || !m_dspInfo) return false;
    std::u16string none;
    m_data->GetOptionDisplayNameStr("Watermark", "None", none);
    const DWORD selection = m_dspInfo->GetSelection();
    const std::u16string selected = selection < m_dspInfo->GetOptionCount()
                                        ? m_dspInfo->GetOptionDisplayName(selection)
                                        : std::u16string();
    // Entry 0 is no watermark whatever its text says.
    if (selection == 0 || selected == none) return false;
    std::string emphasis;
    if (m_data->GetOptionString("UniversalEmphasisPrint", emphasis) != S_OK || emphasis == "None")
        return false;
    CCstMessage_08_WithCheck question(m_data, StringLibrary(m_data), m_dialog);
    CWhyCstInfo why;
    why.AddCause("wmName", "dummy", 3);
    why.AddCause("UniversalEmphasisPrint", emphasis, 0);
    CFinalSolutionsInfo solutions;
    solutions.SetSolution("UniversalEmphasisPrint", "None");
    if (question.ShowEx("wmName", "dummy", why.GetCauses(), solutions.GetList())) {
        m_data->SetOptionString("UniversalEmphasisPrint", "None");
        return false;
    }
    m_data->SetOptionW("wmName", u"");
    // The refresh is posted because this runs inside an update of the list; the dialog is
    // refreshed once that update has returned.
    PostMessageW(m_dialog, kMsgRefresh, 0, 0);
    return true;
}

}  // namespace Zqpf
