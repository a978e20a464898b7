/*
 * Runs the dialogs that add or edit covers, inserts and exception pages, the special-pages dialog
 * and the custom-size dialogs. An add dialog opens with a constraint pass, marks itself open
 * through its flag option, and then either copies list elements into the settings or resets the
 * settings to defaults. On OK the settings go back into the shared working list, the summary is
 * rewritten when the edit succeeds, and the parent is asked to refresh. The size dialogs work on
 * the settings alone: they validate, put width and length in order, then close.
 */
#include "ui/dialogs/sp_add_dialogs.h"

#include <algorithm>

#include "framework/constraint/cst_info.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/featurecontrols/specialpages/sp_dialog_controls.h"
#include "ui/featurecontrols/specialpages/sp_summary_list.h"
#include "ui/specialpages/sp_element.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/specialpages/sp_rule_evaluator.h"

namespace Zqpf {

namespace {

// The dimensions and units of an element count in comparisons only when this holds; for a named
// size they are ignored.
bool IsSpecifySize(const CSPElement& element) { return element.GetPaperSize() == "SpecifySize"; }

// Two elements' paper sizes differ (for custom sizes: their dimensions);
// `mixedUnits` is set for equal custom sizes in different units.
bool SizeDiffers(const CSPElement& a, const CSPElement& b, bool& mixedUnits) {
    // Different size names settle it at once, so a named size against a custom one differs
    // whatever the stored dimensions are.
    if (a.GetPaperSize() != b.GetPaperSize()) return true;
    if (!IsSpecifySize(a)) return false;
    if (a.GetCustomWidth() != b.GetCustomWidth() || a.GetCustomLength() != b.GetCustomLength())
        return true;
    // The flag is only ever set here, not cleared, so a caller can pass one variable through a
    // whole loop and learn whether any pair mixed units. Equal numbers in different units still
    // return false.
    if (a.GetUnits() != b.GetUnits()) mixedUnits = true;
    return false;
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }

}  // namespace

// ---- Defaults ------------------------------------------------------------------------------

void CUICmd_Default_SP::CollectFeatures(std::vector<std::string>& features) {
    // The base list comes first, because the steps below only take features away from it.
    CUICmd_Default::CollectFeatures(features);
    const std::vector<std::string>& tabs = SheetTabNames(m_data);
    // When the reset is run for a sheet tab, as opposed to a dialog, the external features are
    // dropped from it as well.
    if (std::find(tabs.begin(), tabs.end(), m_name) != tabs.end()) DropExternalFeatures(features);
    const bool multi = IsSPMultiEdit();
    // The three "Open..." features are left out of every reset. The page lists are left out only
    // during a multi-edit, so resetting the other settings then keeps the pages of the elements
    // being edited.
    features.erase(std::remove_if(features.begin(), features.end(),
                                  [multi](const std::string& f) {
                                      if (f == "OpenAdvancedPaperSelection" ||
                                          f == "OpenSPAdvancedPaperSelection" ||
                                          f == "OpenSPAdvancedPaperSelection2nd")
                                          return true;
                                      return multi && (f == "InsertPages" || f == "ExceptionPages");
                                  }),
                   features.end());
}

// ---- Shared add-dialog steps ---------------------------------------------------------------

CSP_ListViewDisplayInfo* CSPAddDialog::List() const { return GetWorkingSPList(); }

// Returns the selected elements in list order, or an empty vector when there is no list. The
// pointers still belong to the list, so use them before anything changes its elements.
std::vector<const CSPElement*> CSPAddDialog::SelectedElements() const {
    std::vector<const CSPElement*> out;
    if (CSP_ListViewDisplayInfo* list = List())
        for (const auto& element : list->GetElements())
            if ((element->GetState() & kSPSelected) != 0) out.push_back(element.get());
    return out;
}

// Does not write the requested pair directly: the constraint check fills `solutions`, and every
// pair found there is written in order. One call can therefore change several options, which makes
// the order of calls in the loaders matter.
void CSPAddDialog::SetOptionChecked(const std::string& feature, const std::string& option) {
    if (m_data == nullptr) return;
    CFinalSolutionsInfo solutions;
    m_data->CstCheckAndConfirm(nullptr, 0, feature, option, &solutions);
    // A copy: a write may run code that reads the record again.
    const std::vector<CFeatureOptionEntry> pairs = solutions.GetList();
    for (const CFeatureOptionEntry& pair : pairs)
        m_data->SetOptionString(pair.feature, pair.option);
}

// Numbers take the same constrained path as text, in decimal form: 210 is passed as "210".
void CSPAddDialog::SetOptionIntChecked(const std::string& feature, LONG value) {
    SetOptionChecked(feature, std::to_string(value));
}

// True only while the working list is in its edit action. It selects both the dialog title and, on
// OK, modifying over adding.
bool CSPAddDialog::IsModifyAction() {
    CSP_ListViewDisplayInfo* list = List();
    return list != nullptr && list->GetCurrentAction() == kSPActionEdit;
}

// Only fills `m_title`; the window gets the text later, in the opening step. Call it before
// InitKeepingUnits, or that step shows the old title.
void CSPAddDialog::SetTitleString(UINT id) {
    if (m_data != nullptr) m_data->LoadDescriptionString(id, m_title);
}

// Applies the solutions for "DocProp" = "OPEN". The add dialogs run it before setting their flag
// and loading elements, so that whatever it writes cannot replace the loaded values.
void CSPAddDialog::RunOpenPass() {
    if (m_data == nullptr) return;
    CFinalSolutionsInfo solutions;
    m_data->CstCheckAndConfirm(nullptr, 0, "DocProp", "OPEN", &solutions);
    const std::vector<CFeatureOptionEntry> pairs = solutions.GetList();
    for (const CFeatureOptionEntry& pair : pairs)
        m_data->SetOptionString(pair.feature, pair.option);
}

// The path for a dialog with nothing to load: default settings, then the "no change" flags off,
// since no differing elements stand behind them. `withDuplex` adds the duplex flag, which only the
// exceptions dialog uses. `m_loaded` is not set here, so the base opening follows.
void CSPAddDialog::ResetForNewElements(bool withDuplex) {
    if (m_data == nullptr) return;
    // Without sheet information the command is given sheet kind 1.
    CUICmd_Default_SP command(m_data, m_info != nullptr ? m_info->GetSheetKind() : 1, m_name);
    command.Execute();
    for (const char* flag : {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange"})
        m_data->SetOptionString(flag, "Off");
    if (withDuplex) m_data->SetOptionString("ExceptionDuplexNoChange", "Off");
}

// The message is posted, not sent, so the parent handles it from its queue after the current
// handler has moved on.
void CSPAddDialog::PostRefreshToParent() {
    if (m_parent != nullptr) PostMessageW(m_parent, kMsgRefresh, 0, 0);
}

INT_PTR CSPAddDialog::InitKeepingUnits(CMsgInfo& message) {
    // The base opening puts "Units" back to its default, which would show
    // the loaded custom sizes in another unit than they were stored in.
    std::string units;
    // `units` serves only as a test that the option can be read; its value is not used. All three
    // conditions must hold, otherwise the base opening runs.
    const bool keep =
        m_loaded && m_data != nullptr && m_data->GetOptionString("Units", units) == S_OK;
    if (!keep) return CDspDlg::OnInitDialog(message);
    // From here the opening is done by hand. The controls must be created before the constraint
    // refresh and InitControls, which work on the dialog as it then stands.
    m_data->SetOptionString("CurrentDisplay", m_name);
    SetWindowTextW(m_window, m_title.c_str());
    CreateControls();
    m_data->CstRefresh();
    return InitControls(message);
}

// Gives the first value of the feature's "DefaultOption" attribute. A missing data manager, a
// failed lookup or an empty list gives `fallback`, so callers need no check of their own.
std::string CSPAddDialog::DefaultOr(const std::string& feature, const std::string& fallback) {
    std::vector<std::string> values;
    if (m_data == nullptr ||
        m_data->GetFeatureDDAttribute(feature, "DefaultOption", values) != S_OK || values.empty())
        return fallback;
    return values.front();
}

// Goes through the constraint handler, unlike CloseFlag, which writes the option plainly.
void CSPAddDialog::ReopenFlag() {
    if (m_data != nullptr) m_data->CheckOptionChange(m_flag, "True", m_data->GetCstHandler());
}

void CSPAddDialog::CloseFlag() {
    if (m_data != nullptr) m_data->SetOptionString(m_flag, "False");
}

// The flag is closed before the base ends the dialog, so a cancelled dialog does not leave its
// rules believing it is still open.
INT_PTR CSPAddDialog::OnCancel(CMsgInfo& message) {
    CloseFlag();
    return CDspDlg::OnCancel(message);
}

// ---- Covers --------------------------------------------------------------------------------

bool CDlgAddCovers::HasElementsToLoad() {
    // The emptiness check has to come first, since front() and back() below are undefined on an
    // empty list.
    CSP_ListViewDisplayInfo* list = List();
    if (list == nullptr || !list->HasElements()) return false;
    // Covers are looked for only at the two ends: a front cover as the first element, a back cover
    // as the last. One of them is enough.
    const auto& elements = list->GetElements();
    return elements.front()->GetKind() == kSPFrontCover ||
           elements.back()->GetKind() == kSPBackCover;
}

// `second` picks the "2nd" options that hold the back cover's paper. For example, the size goes to
// "SPPaperSize" for the front cover and to "SPPaperSize2nd" for the back cover.
void CDlgAddCovers::LoadPaper(const CSPElement& element, bool second) {
    const std::string suffix = second ? "2nd" : "";
    SetOptionChecked("SPPaperSize" + suffix, element.GetPaperSize());
    SetOptionChecked("SPPaperColor" + suffix, element.GetPaperColor());
    SetOptionChecked("SPPaperType" + suffix, element.GetPaperType());
    SetOptionChecked("SPTray8Inserter" + suffix, element.GetTray8Inserter());
    SetOptionChecked(second ? "BackCoverPrintingOptions" : "CoverPrintingOptions",
                     element.GetCoverPrintingOption());
    // There is one "Units" option for both papers, so when both covers are loaded the front
    // cover's unit is the one that stands.
    if (!second) SetOptionChecked("Units", element.GetUnits());
    SetOptionIntChecked("SPCustomPageWidth" + suffix, element.GetCustomWidth());
    SetOptionIntChecked("SPCustomPageLength" + suffix, element.GetCustomLength());
}

// Relies on HasElementsToLoad having found a cover: when the first element is not a front cover,
// the last is taken to be a back cover without a further test.
void CDlgAddCovers::LoadElements() {
    CSP_ListViewDisplayInfo* list = List();
    if (list == nullptr || !list->HasElements()) return;
    const CSPElement& first = *list->GetElements().front();
    const CSPElement& last = *list->GetElements().back();
    // With a single element, `first` and `last` are the same object. A lone front cover gives
    // front = true and back = false, and so ends in "FrontOnly".
    const bool front = first.GetKind() == kSPFrontCover;
    const bool back = last.GetKind() == kSPBackCover;
    if (front && back) {
        // "CoverOptions" is written before the papers in each branch. If the front cover's option
        // is neither of these two values, the current setting is left alone.
        if (first.GetCoverOption() == "BothDifferent")
            SetOptionChecked("CoverOptions", "BothDifferent");
        if (first.GetCoverOption() == "Both") SetOptionChecked("CoverOptions", "Both");
        LoadPaper(first, false);
        LoadPaper(last, true);
    } else if (!front) {
        SetOptionChecked("CoverOptions", "BackOnly");
        LoadPaper(last, true);
    } else {
        SetOptionChecked("CoverOptions", "FrontOnly");
        LoadPaper(first, false);
    }
    // Tells InitKeepingUnits to skip the base opening, which would reset the units just loaded.
    m_loaded = true;
}

// The order is fixed: opening pass, flag, settings, title, and only then the controls, which have
// to show the settings already loaded.
INT_PTR CDlgAddCovers::OnInitDialog(CMsgInfo& message) {
    RunOpenPass();
    if (m_data != nullptr) m_data->SetOptionString(m_flag, "True");
    if (HasElementsToLoad())
        LoadElements();
    else
        ResetForNewElements(false);
    if (IsModifyAction()) SetTitleString(kSPStrModifyCovers);
    PostRefreshToParent();
    return InitKeepingUnits(message);
}

// The flag is closed before the settings are applied to the list. The summary is rewritten only
// when the list reports the edit as done, while the refresh and the base OK follow whatever the
// result.
INT_PTR CDlgAddCovers::OnOK(CMsgInfo& message) {
    CloseFlag();
    CSP_ListViewDisplayInfo* list = List();
    if (list != nullptr && list->ApplyCoverOptions(m_data) == kSPEditDone)
        WriteSPSummary(m_data, list);
    PostRefreshToParent();
    return CDspDlg::OnOK(message);
}

// ---- Inserts -------------------------------------------------------------------------------

bool CDlgAddInserts::HasElementsToLoad() {
    CSP_ListViewDisplayInfo* list = List();
    if (list == nullptr) return false;
    // An edit action counts as loadable without a look at the selection; LoadElements makes its
    // own check and may still load nothing. Otherwise exactly one selected insert is needed, to
    // serve as a model for the new one.
    if (list->GetCurrentAction() == kSPActionEdit) return true;
    LONG count = 0;
    return list->GetSelectedKind(&count) == kSPInsert && count == 1;
}

// Merges the selected inserts into one set of values. The first is the reference; a property that
// differs in another insert gets its default and a "no change" flag. If the first selected element
// is not an insert, nothing is loaded and `m_loaded` stays as it was.
void CDlgAddInserts::LoadElements() {
    const std::vector<const CSPElement*> selected = SelectedElements();
    if (selected.empty() || selected.front()->GetKind() != kSPInsert) return;
    const CSPElement& first = *selected.front();
    // Page numbers below 1 add no text. Inserts at pages 3, 0 and 7 give "3, 7"; a single one at 0
    // gives an empty string.
    std::string pages = first.GetPage() >= 1 ? std::to_string(first.GetPage()) : std::string();
    bool sizeNoChange = false;
    bool colorNoChange = false;
    bool typeNoChange = false;
    bool mixedUnits = false;
    // -1 stands for "no common quantity". Nothing in the loop sets it back to a positive number,
    // so quantities 2, 3, 2 end as -1 and the default is used below.
    LONG quantity = first.GetQuantity() > 0 ? first.GetQuantity() : -1;
    size_t inserterOn = first.GetTray8Inserter() == "On" ? 1 : 0;
    for (size_t i = 1; i < selected.size(); ++i) {
        const CSPElement& e = *selected[i];
        if (e.GetKind() != kSPInsert) continue;
        if (e.GetPage() >= 1) pages += (pages.empty() ? "" : ", ") + std::to_string(e.GetPage());
        if (SizeDiffers(first, e, mixedUnits)) sizeNoChange = true;
        if (e.GetPaperColor() != first.GetPaperColor()) colorNoChange = true;
        if (e.GetPaperType() != first.GetPaperType()) typeNoChange = true;
        if (e.GetQuantity() != first.GetQuantity()) quantity = -1;
        if (e.GetTray8Inserter() == "On") ++inserterOn;
    }
    // The first element's value is also the fallback, so a differing property still gets a usable
    // value when the feature has no default.
    const std::string size =
        sizeNoChange ? DefaultOr("SPPaperSize", first.GetPaperSize()) : first.GetPaperSize();
    const std::string color =
        colorNoChange ? DefaultOr("SPPaperColor", first.GetPaperColor()) : first.GetPaperColor();
    const std::string type =
        typeNoChange ? DefaultOr("SPPaperType", first.GetPaperType()) : first.GetPaperType();
    SetOptionChecked("SPPaperSize", size);
    SetOptionChecked("SPPaperColor", color);
    SetOptionChecked("SPPaperType", type);
    SetOptionChecked("SPPaperSizeNoChange", OnOff(sizeNoChange));
    SetOptionChecked("SPPaperColorNoChange", OnOff(colorNoChange));
    SetOptionChecked("SPPaperTypeNoChange", OnOff(typeNoChange));
    // "On" needs every selected element to be an insert with the inserter on: two out of three
    // gives 2 against 3, and so "Off".
    SetOptionChecked("SPTray8Inserter", OnOff(inserterOn == selected.size()));
    if (quantity > 0) {
        SetOptionIntChecked("InsertQuantity", quantity);
    } else {
        const std::string fallback = DefaultOr("InsertQuantity", "");
        if (!fallback.empty()) SetOptionChecked("InsertQuantity", fallback);
    }
    // Pages "3, 7" give "After"; with no page at all the choice is "Before". This is set ahead of
    // "InsertPages", which is written a few lines below.
    SetOptionChecked("InsertOptions", pages.empty() ? "Before" : "After");
    SetOptionChecked("Units", mixedUnits ? "Inches" : first.GetUnits());
    SetOptionChecked("InsertPages", pages);
    SetOptionIntChecked("SPCustomPageWidth", first.GetCustomWidth());
    SetOptionIntChecked("SPCustomPageLength", first.GetCustomLength());
    m_loaded = true;
}

INT_PTR CDlgAddInserts::OnInitDialog(CMsgInfo& message) {
    RunOpenPass();
    if (m_data != nullptr) m_data->CheckOptionChange(m_flag, "True", m_data->GetCstHandler());
    if (HasElementsToLoad())
        LoadElements();
    else
        ResetForNewElements(false);
    if (IsModifyAction()) SetTitleString(kSPStrModifyInserts);
    return InitKeepingUnits(message);
}

// Nothing is changed until the controls validate. The dialog closes itself on success rather than
// through the base OK, because a refused edit has to leave it open for correction.
INT_PTR CDlgAddInserts::OnOK(CMsgInfo& message) {
    if (!Validate(message)) return 0;
    CloseFlag();
    CSP_ListViewDisplayInfo* list = List();
    if (list == nullptr) return 0;
    const LONG result = IsModifyAction() ? list->ModifyInserts(m_data) : list->AddInserts(m_data);
    if (result == kSPEditDone) {
        WriteSPSummary(m_data, list);
        PostRefreshToParent();
        EndDialog(m_window, IDOK);
        return IDOK;
    }
    // Only this result brings a message; any other failure just keeps the dialog open.
    if (result == kSPEditRefused) {
        CCstMessage_90 refusal(m_data, MessageContextOf(m_data), m_window, "InsertPages");
        refusal.ShowEx(kSPMsgListFullCaption, kSPMsgListFullText);
    }
    // The dialog stays open, so its rules must still see it open.
    ReopenFlag();
    return 1;
}

// ---- Exceptions ----------------------------------------------------------------------------

bool CDlgAddExceptions::HasElementsToLoad() {
    CSP_ListViewDisplayInfo* list = List();
    if (list == nullptr) return false;
    if (list->GetCurrentAction() == kSPActionEdit) return true;
    LONG count = 0;
    // As with inserts, outside an edit only a single selected exception is loaded.
    return list->GetSelectedKind(&count) == kSPException && count == 1;
}

// Merges like the insert loader, with duplex as a fourth compared property and page ranges in
// place of single pages. The list is needed as well as the selection, because it makes the range
// texts.
void CDlgAddExceptions::LoadElements() {
    CSP_ListViewDisplayInfo* list = List();
    const std::vector<const CSPElement*> selected = SelectedElements();
    if (list == nullptr || selected.empty() || selected.front()->GetKind() != kSPException) return;
    const CSPElement& first = *selected.front();
    std::string pages = list->GetPageRangeText(&first);
    bool sizeNoChange = false;
    bool colorNoChange = false;
    bool typeNoChange = false;
    bool duplexNoChange = false;
    bool mixedUnits = false;
    for (size_t i = 1; i < selected.size(); ++i) {
        const CSPElement& e = *selected[i];
        if (e.GetKind() != kSPException) continue;
        // Ranges are joined in list order: "1-2" and "5" become "1-2, 5". No emptiness test is
        // made, unlike for inserts.
        pages += ", " + list->GetPageRangeText(&e);
        if (SizeDiffers(first, e, mixedUnits)) sizeNoChange = true;
        if (e.GetPaperColor() != first.GetPaperColor()) colorNoChange = true;
        if (e.GetPaperType() != first.GetPaperType()) typeNoChange = true;
        if (e.GetExceptionDuplex() != first.GetExceptionDuplex()) duplexNoChange = true;
    }
    SetOptionChecked("SPPaperSize", sizeNoChange ? DefaultOr("SPPaperSize", first.GetPaperSize())
                                                 : first.GetPaperSize());
    SetOptionChecked("SPPaperColor", colorNoChange
                                         ? DefaultOr("SPPaperColor", first.GetPaperColor())
                                         : first.GetPaperColor());
    SetOptionChecked("SPPaperType", typeNoChange ? DefaultOr("SPPaperType", first.GetPaperType())
                                                 : first.GetPaperType());
    SetOptionChecked("ExceptionDuplex",
                     duplexNoChange ? DefaultOr("ExceptionDuplex", first.GetExceptionDuplex())
                                    : first.GetExceptionDuplex());
    // The flags follow the values they describe, so a solution that comes with a paper or duplex
    // write cannot have the last word on them.
    SetOptionChecked("SPPaperSizeNoChange", OnOff(sizeNoChange));
    SetOptionChecked("SPPaperColorNoChange", OnOff(colorNoChange));
    SetOptionChecked("SPPaperTypeNoChange", OnOff(typeNoChange));
    SetOptionChecked("ExceptionDuplexNoChange", OnOff(duplexNoChange));
    SetOptionChecked("Units", mixedUnits ? "Inches" : first.GetUnits());
    // In the adding case the page box is put back to its default, and only if it holds something
    // else; if the default or the current text cannot be read, it is left alone. Every other
    // action gets the joined ranges.
    if (list->GetCurrentAction() == kSPActionAddExceptions) {
        // Adding next to a selected exception takes its paper, not its pages.
        std::vector<std::string> values;
        std::string current;
        if (m_data != nullptr &&
            m_data->GetFeatureDDAttribute("ExceptionPages", "DefaultOption", values) == S_OK &&
            !values.empty() && m_data->GetOptionString("ExceptionPages", current) == S_OK &&
            current != values.front())
            SetOptionChecked("ExceptionPages", values.front());
    } else {
        SetOptionChecked("ExceptionPages", pages);
    }
    SetOptionIntChecked("SPCustomPageWidth", first.GetCustomWidth());
    SetOptionIntChecked("SPCustomPageLength", first.GetCustomLength());
    m_loaded = true;
}

// Passes true to the reset, unlike the other two add dialogs, because exceptions also carry a
// duplex "no change" flag.
INT_PTR CDlgAddExceptions::OnInitDialog(CMsgInfo& message) {
    RunOpenPass();
    if (m_data != nullptr) m_data->CheckOptionChange(m_flag, "True", m_data->GetCstHandler());
    if (HasElementsToLoad())
        LoadElements();
    else
        ResetForNewElements(true);
    if (IsModifyAction()) SetTitleString(kSPStrModifyExceptions);
    return InitKeepingUnits(message);
}

INT_PTR CDlgAddExceptions::OnOK(CMsgInfo& message) {
    if (!Validate(message)) return 0;
    CloseFlag();
    CSP_ListViewDisplayInfo* list = List();
    if (list == nullptr) return 0;
    // Modify and add report through the same result codes, so the handling below serves both.
    const LONG result =
        IsModifyAction() ? list->ModifyExceptions(m_data) : list->AddExceptions(m_data);
    if (result == kSPEditDone) {
        WriteSPSummary(m_data, list);
        PostRefreshToParent();
        EndDialog(m_window, IDOK);
        return IDOK;
    }
    if (result == kSPEditTooManyExceptions) {
        CCstMessage_90 refusal(m_data, MessageContextOf(m_data), m_window, "ExceptionPages");
        refusal.ShowEx(kSPMsgListFullCaption, kSPMsgListFullText);
    }
    // The dialog stays open, so its rules must still see it open.
    ReopenFlag();
    return 1;
}

// ---- The special-pages dialog --------------------------------------------------------------

INT_PTR CDlgSepcialPage::OnInitDialog(CMsgInfo& message) {
    // The list is loaded from the settings before the base opening. It is marked modified only
    // when LoadSummary returns true.
    if (CSP_ListViewDisplayInfo* list = GetWorkingSPList()) {
        if (list->LoadSummary(m_data)) list->SetModified(true);
    }
    return CDspDlg::OnInitDialog(message);
}

INT_PTR CDlgSepcialPage::OnOK(CMsgInfo& message) {
    if (m_data != nullptr) {
        // The rules are evaluated before the base OK, while the dialog has not yet been ended.
        CSPRuleEvaluator evaluator(m_data);
        evaluator.EvaluateAll();
    }
    return CDspDlg::OnOK(message);
}

// ---- Custom sizes --------------------------------------------------------------------------

bool OrderCustomSize(IDataMgr* data, HWND parent, const char* width, const char* length) {
    // Returns true only when the two values were swapped. An equal pair passes unchanged; width
    // 300 with length 200 shows the notice and is stored as 200 by 300. If either value cannot be
    // read, nothing is written.
    LONG w = 0;
    LONG l = 0;
    if (data == nullptr || data->GetOptionInt(width, &w) != S_OK ||
        data->GetOptionInt(length, &l) != S_OK || l >= w)
        return false;
    CCstMessage_87 notice(data, MessageContextOf(data), parent);
    notice.Show();
    // Both values are held in locals, so the first write does not lose the number the second one
    // needs.
    data->SetOptionInt(width, l);
    data->SetOptionInt(length, w);
    return true;
}

namespace {

// The boxes hand their values to the settings when they validate, so the
// order check runs after them, on what they stored.
template <typename After>
INT_PTR ValidateOrderAndClose(CDspDlg& dialog, CMsgInfo& message, IDataMgr* data, HWND parent,
                              const char* width, const char* length, After after) {
    // A failed validation returns before the notice, the copy or the close, and the dialog stays
    // open.
    if (!dialog.Validate(message)) return 0;
    // The result is ignored: a swap is a correction, not a refusal. `after` runs next, so it sees
    // the dimensions in their final order.
    OrderCustomSize(data, parent, width, length);
    after();
    EndDialog(dialog.GetWindow(), IDOK);
    return IDOK;
}

// Needs a non-null `data`, which it uses unchecked. Both values are read before either is written,
// so a failed read leaves the target pair whole.
void CopySize(IDataMgr* data, const char* fromWidth, const char* fromLength, const char* toWidth,
              const char* toLength) {
    LONG w = 0;
    LONG l = 0;
    if (data->GetOptionInt(fromWidth, &w) != S_OK || data->GetOptionInt(fromLength, &l) != S_OK)
        return;
    data->SetOptionInt(toWidth, w);
    data->SetOptionInt(toLength, l);
}

}  // namespace

// Choosing "SpecifySize" waits until the dimensions are validated and ordered, so the paper size
// is not switched when the dialog refuses the input.
INT_PTR CDlgSpecifyPaperSize::OnOK(CMsgInfo& message) {
    return ValidateOrderAndClose(*this, message, m_data, m_parent, "CustomPageWidth",
                                 "CustomPageLength", [this] {
                                     if (m_data != nullptr)
                                         m_data->SetOptionString("PaperSize", "SpecifySize");
                                 });
}

// When both covers share one paper, the second pair must match the first. The copy is made after
// the ordering, so an entry of 300 by 200 reaches both pairs as 200 by 300.
INT_PTR CDlgSPSpecifyPaperSize::OnOK(CMsgInfo& message) {
    return ValidateOrderAndClose(*this, message, m_data, m_parent, "SPCustomPageWidth",
                                 "SPCustomPageLength", [this] {
                                     if (IsCurrentOption(m_data, "CoverOptions", "Both"))
                                         CopySize(m_data, "SPCustomPageWidth", "SPCustomPageLength",
                                                  "SPCustomPageWidth2nd", "SPCustomPageLength2nd");
                                 });
}

// The same rule in the other direction: the second pair is edited here and copied over the first,
// so either dialog keeps the two equal under "Both".
INT_PTR CDlgSPSpecifyPaperSize2nd::OnOK(CMsgInfo& message) {
    return ValidateOrderAndClose(
        *this, message, m_data, m_parent, "SPCustomPageWidth2nd", "SPCustomPageLength2nd", [this] {
            if (IsCurrentOption(m_data, "CoverOptions", "Both"))
                CopySize(m_data, "SPCustomPageWidth2nd", "SPCustomPageLength2nd",
                         "SPCustomPageWidth", "SPCustomPageLength");
        });
}

}  // namespace Zqpf
