/*
 * Builds the two tree pages of the printer property sheets on top of the common property sheet UI.
 * CreateTreeTab picks a tab class by name and runs its InitTree, which readies the handler, unit
 * texts or font lists before the base builds the tree through the AddNodeItem and CreateRangeParam
 * overrides. Afterwards the UI's callbacks reach the On... methods, which read and write options
 * through the data manager the objects share. A window subclass on each page answers context menus
 * and, on the advanced page, clicks on the buttons made below the tree. Items hold raw pointers to
 * names kept in the tab, so the tab must outlive them.
 */
#include "ui/tabs/advanced_tab.h"

#include <algorithm>
#include <stdexcept>

#include "framework/base/locale_helpers.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/jobcontrol/doc_mon_client.h"
#include "framework/persistence/dme_table.h"
#include "platform/gdi_draw.h"
#include "platform/propsheet.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/devcaps/font_substitute.h"
#include "ui/docevent/system_ui_info.h"

namespace Zqpf {

namespace {

constexpr LONG kStateHidden = 9;
constexpr UINT kCopiesUnitString = 8235;
constexpr UINT kPSMemoryUnitString = 35230;
constexpr UINT kTimeOutUnitString = 35231;
constexpr UINT kFontSizeUnitString = 35232;
// Both sizes are in dialog units and are scaled with the page's base units: with a horizontal base
// of 6 pixels, the width becomes 50 * 6 / 4 = 75 pixels.
constexpr int kButtonWidthDu = 50;
constexpr int kButtonHeightDu = 14;

// Gives an empty string when there is no data manager or the lookup fails, so callers can use the
// result as a caption without a check.
std::u16string FeatureName(IDataMgr* data, const std::string& feature) {
    std::u16string name;
    if (data == nullptr || !data->GetFeatureDisplayNameStr(feature, name)) return std::u16string();
    return RemoveMnemonicMarks(name);
}

// The point of a WM_CONTEXTMENU; the window's centre for one made from the
// keyboard (-1, -1).
POINT MenuPoint(HWND window, LPARAM lParam) {
    // The macros keep the sign, which matters on a monitor left of or above the primary one, where
    // screen coordinates are negative.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (point.x == -1 && point.y == -1) {
        RECT rect{};
        GetWindowRect(window, &rect);
        point = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    return point;
}

// Only the first value of the attribute counts. A layout that has no such tab throws, and that is
// turned into an empty topic.
std::string TabHelpTopic(IDataMgr* data, const std::string& tab) {
    std::vector<std::string> topic;
    if (data == nullptr) return std::string();
    try {
        data->GetLayoutAttrID(topic, "*HelpTopic:", tab);
    } catch (const std::invalid_argument&) {
        return std::string();
    }
    return topic.empty() ? std::string() : topic.front();
}

// Pixels per four horizontal and eight vertical dialog units of a window.
void BaseUnits(HWND window, LONG& x, LONG& y) {
    // MapDialogRect converts in place, so a rectangle of 4 by 8 units comes back as exactly one
    // base width and height in pixels. It fails for a window that is not a dialog; the system
    // font's base units stand in then.
    RECT units{0, 0, 4, 8};
    if (!MapDialogRect(window, &units) || units.right <= 0 || units.bottom <= 0) {
        const LONG base = GetDialogBaseUnits();
        units.right = LOWORD(base);
        units.bottom = HIWORD(base);
    }
    // Callers divide by these values, so neither may be zero.
    x = std::max<LONG>(1, units.right);
    y = std::max<LONG>(1, units.bottom);
}

}  // namespace

// ---- The decorator ---------------------------------------------------------------------

LONG CCstHandler_Hollen::GetFeatureState(const std::string& feature) {
    // The decorator answers for the features it hides and passes the rest to the wrapped handler.
    // The monitor option is held back only while m_documentMonitor is false.
    if (feature == "RESDLL" || feature == "PageRegion") return kStateHidden;
    if (feature == "UseDocumentMonitor" && !m_documentMonitor) return kStateHidden;
    return CCstHandler_Override::GetFeatureState(feature);
}

// ---- The page subclasses --------------------------------------------------------------

CButton_Advanced::CButton_Advanced(CSystemUIInfo* info, IDataMgr* data, HWND page,
                                   const std::string& name, const std::string& tab, int id,
                                   HWND window)
    : CButton(info, data, page, name, tab), m_tab(tab), m_id(id), m_button(window) {
    // The base constructor is not given the window or the id, so its fields are filled here with
    // the same values the overridden getters return.
    m_window = window;
    m_controlId = id;
    m_titleWindow = window;
    m_titleId = id;
}

// The special default function runs only when PDLKind can be read and is PS or PCL; a missing data
// manager, a failed read or another value falls back to the base.
int CButton_Advanced::RunDefault() {
    std::string pdl;
    if (m_data != nullptr && m_data->GetOptionString("PDLKind", pdl) == S_OK &&
        (pdl == "PS" || pdl == "PCL"))
        return RunDefaultFuncID1646();
    return CButton::RunDefault();
}

CAdvancedTabSubClass::CAdvancedTabSubClass(CSystemUIInfo* info, IDataMgr* data,
                                           const std::string& layout, HWND page, bool permission)
    : CTreeTabSubClass(info, data, layout), m_page(page) {
    // The buttons are created while the page is not yet subclassed, because Attach is called only
    // after construction. Messages sent to the page meanwhile do not reach this class's
    // WindowProc.
    CreateButtons(permission);
}

// Each button object goes before its window. The page may already have destroyed its children,
// hence the IsWindow test before DestroyWindow.
CAdvancedTabSubClass::~CAdvancedTabSubClass() {
    for (auto& [window, button] : m_buttons) {
        button.reset();
        if (IsWindow(window)) DestroyWindow(window);
    }
    m_buttons.clear();
}

void CAdvancedTabSubClass::CreateButtons(bool permission) {
    LONG bx = 0;
    LONG by = 0;
    BaseUnits(m_page, bx, by);
    RECT client{};
    GetClientRect(m_page, &client);
    // The page in dialog units, to the nearest unit.
    const int width = static_cast<int>((client.right * 4 + bx / 2) / bx);
    // Adding half a base unit before the division rounds to the nearest: 399 pixels at a base of
    // 13 give (3192 + 6) / 13 = 246, where plain division would give 245.
    const int height = static_cast<int>((client.bottom * 8 + by / 2) / by);
    // New ids start above the highest id among the page's direct children, so a button's
    // WM_COMMAND cannot be mistaken for that of an existing control.
    int largest = 0;
    for (HWND child = GetWindow(m_page, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        largest = std::max(largest, GetDlgCtrlID(child));
    auto font = reinterpret_cast<HFONT>(SendMessageW(m_page, WM_GETFONT, 0, 0));
    struct ButtonRow {
        const char* name;
        const char* feature;
        int x;
    };
    // Positions are in dialog units. With a width of 50, Defaults ends at width - 61 and Help runs
    // from width - 57 to width - 7, which leaves a gap of 4 and a right margin of 7, equal to the
    // left margin of Versions.
    const ButtonRow rows[] = {{"BTN_T007_Versions", "OpenVersions", 7},
                              {"BTN_T007_Defaults", "Defaults", width - 111},
                              {"BTN_T007_Help", "Help", width - 57}};
    int next = largest;
    for (const ButtonRow& row : rows) {
        const int id = ++next;
        std::u16string text = FeatureName(m_data, row.feature);
        // The caption is settled before it is measured, so the width below fits the text that is
        // really shown.
        if (std::string(row.feature) == "OpenVersions") text = SelectMessageVariant(row.name, text);
        int pixelsWide = MulDiv(kButtonWidthDu, bx, 4);
        // Only the leftmost button may grow with its caption. The other two are placed from the
        // right edge with a fixed gap, and a wider Defaults would run into Help.
        if (std::string(row.feature) == "OpenVersions") {
            HDC dc = GetDC(m_page);
            if (dc != nullptr) {
                // A fresh DC carries the system font, so the page's font is selected for
                // measuring; the old one must be back before the DC is released.
                HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
                RECT measured{};
                DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
                if (old != nullptr) SelectObject(dc, old);
                ReleaseDC(m_page, dc);
                pixelsWide = std::max<int>(pixelsWide, measured.right - measured.left);
            }
        }
        // For a child window the menu argument carries the control id. The page is the parent, so
        // clicks arrive there as WM_COMMAND. The top edge at height - 21 leaves 7 units below a
        // button 14 units high.
        HWND window = CreateWindowExW(
            0, u"Button", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
            MulDiv(row.x, bx, 4), MulDiv(height - 21, by, 8), pixelsWide,
            MulDiv(kButtonHeightDu, by, 8), m_page,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
        // A button that cannot be created is left out of the map and the remaining rows are still
        // made, so the map never holds a null key.
        if (window == nullptr) continue;
        if (font != nullptr)
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        auto button = std::make_unique<CButton_Advanced>(m_info, m_data, m_page, row.name, m_layout,
                                                         id, window);
        // The raw pointer stays usable after the move, since the map then owns the same object.
        CButton_Advanced* made = button.get();
        m_buttons[window] = std::move(button);
        if (made->Initialize(nullptr)) {
            CMsgInfo message(0, 0, 0, m_page);
            made->Refresh(message);
        }
        // The text and the permission are the tab's, whatever the refresh
        // made of them.
        SetWindowTextW(window, text.c_str());
        // This only ever disables. With permission, the button keeps the enabled state that
        // Refresh left it in.
        if (std::string(row.feature) == "Defaults" && !permission) EnableWindow(window, FALSE);
    }
}

bool CAdvancedTabSubClass::OwnsButton(HWND window) const { return m_buttons.count(window) != 0; }

// The map is keyed by window, so a name needs a search through the entries. A row whose window
// could not be made gives null.
HWND CAdvancedTabSubClass::ButtonWindow(const std::string& name) const {
    for (const auto& [window, button] : m_buttons)
        if (button->GetName() == name) return window;
    return nullptr;
}

// Button messages are recognised by window handle: WM_CONTEXTMENU carries the clicked window in
// wParam and WM_COMMAND the control in lParam. Menu and accelerator commands have a zero lParam,
// match no entry and go on to the base.
LRESULT CAdvancedTabSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU) {
        auto found = m_buttons.find(reinterpret_cast<HWND>(wParam));
        if (found != m_buttons.end()) {
            CMsgInfo info(message, wParam, lParam, window);
            found->second->OnContextMenu(info);
            return 1;
        }
        const std::string topic = TabHelpTopic(m_data, "TAB_T007_Advanced");
        try {
            CContextMenu menu(m_info, m_data, window, "MN_AdvancedContextMenu", topic);
            menu.Build();
            menu.TrackAndDispatch(MenuPoint(window, lParam));
        } catch (const std::invalid_argument&) {
            // A layout without the menu shows nothing.
        }
        // The message counts as handled even when no menu could be built, so it does not travel on
        // to the base.
        return 1;
    }
    if (message == WM_COMMAND) {
        auto found = m_buttons.find(reinterpret_cast<HWND>(lParam));
        if (found != m_buttons.end()) {
            CMsgInfo info(message, wParam, lParam, window);
            const int result = found->second->OnCommand(info);
            // The notification is sent whatever OnCommand returned, and its answer replaces the
            // command's result. It goes to the page itself, so it passes through this WindowProc
            // again and, being WM_NOTIFY, on to the base.
            if (found->second->GetFeatureName() == "Defaults") {
                // The tree is rebuilt from the defaults just set.
                NMHDR header{};
                header.hwndFrom = window;
                header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
                header.code = PSN_SETACTIVE;
                return SendMessageW(window, WM_NOTIFY, header.idFrom,
                                    reinterpret_cast<LPARAM>(&header));
            }
            return result;
        }
    }
    return CSubClassBase::WindowProc(window, message, wParam, lParam);
}

LRESULT CAdvancedConfigurationTabSubClass::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
    // This page has no buttons of its own, so a context menu from any child gets the page's menu.
    // The menu element is the one the advanced tab uses; only the help topic differs.
    if (message == WM_CONTEXTMENU) {
        const std::string topic = TabHelpTopic(m_data, "TAB_T008_AdvancedConfiguration");
        try {
            CContextMenu menu(m_info, m_data, window, "MN_AdvancedContextMenu", topic);
            menu.Build();
            menu.TrackAndDispatch(MenuPoint(window, lParam));
        } catch (const std::invalid_argument&) {
        }
        return 1;
    }
    return CSubClassBase::WindowProc(window, message, wParam, lParam);
}

// ---- The advanced tab ------------------------------------------------------------------

CDspAdvanced::CDspAdvanced(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                           bool permission)
    : CDspTreeTab(info, data, name, permission) {}

// The body runs before the members are destroyed, so m_handler is still alive while the base is
// pointed back at the data manager's own handler.
CDspAdvanced::~CDspAdvanced() {
    // The page subclass goes first: its buttons refer to the data manager
    // and the sheet, not to the handler, but the tree must not be asked
    // through a handler that is gone.
    SetCstHandler(m_data != nullptr ? m_data->GetCstHandler() : nullptr);
}

bool CDspAdvanced::InitTree() {
    if (m_data == nullptr) return false;
    // This is only a probe: the handle is given back at once, and what is kept is whether one was
    // obtained. Zero makes the decorator hide the document-monitor option.
    const ULONG_PTR monitor = DocMonInitialize(0);
    if (monitor != 0) DocMonUninitialize(monitor);
    // The decorator wraps the data manager's handler and must be in place before the base builds
    // the tree, or the features it hides would be judged by the undecorated handler.
    m_handler = std::make_unique<CCstHandler_Hollen>(m_data->GetCstHandler(), monitor != 0);
    SetCstHandler(m_handler.get());
    // The unit text is needed while the tree is built, so it is loaded first.
    if (!m_data->LoadDescriptionString(kCopiesUnitString, m_copiesUnit)) m_copiesUnit.clear();
    const bool built = CDspTreeTab::InitTree();
    const std::u16string title = ElementName(m_name);
    // An empty element name leaves the title as the base set it.
    if (!title.empty()) SetOptItemName(title);
    return built;
}

OPTTYPE* CDspAdvanced::CreateRangeParam(const std::string& feature) {
    OPTTYPE* type = CDspTreeTab::CreateRangeParam(feature);
    if (type != nullptr && feature == "Copies" && !m_copiesUnit.empty() &&
        type->pOptParam != nullptr) {
        // For a range, the first parameter's text is the unit shown beside the number. The item
        // owns that array, so the base's text is freed before a fresh copy takes its place;
        // storing m_copiesUnit's own buffer would have it deleted with the item.
        delete[] type->pOptParam[0].pData;
        type->pOptParam[0].pData = CopyItemText(m_copiesUnit);
    }
    return type;
}

bool CDspAdvanced::AddNodeItem(const std::string& element, bool forced) {
    // The document-options node is built by hand as a plain header. Its children then come back
    // through this override, so a detail node among them still gets its extra rows.
    if (element == "ND_T007_DocumentOption") {
        OPTITEM header{};
        header.cbSize = sizeof(OPTITEM);
        // The level is a BYTE, hence the clamp: a layout level of 3 gives 1, while a level of 1
        // would give -1 and wrap to 255 without it.
        header.Level =
            static_cast<BYTE>(std::clamp<LONG>(m_data->GetLayoutLevel(element) - 2, 0, 255));
        header.Flags = OPTIF_CALLBACK;
        // With no option type attached, the common UI reads Sel as an icon identifier rather than
        // as a selection.
        header.Sel = static_cast<LONG>(IDI_CPSUI_DOCUMENT);
        // The item points into this string. A list never moves its elements, so names stored
        // earlier stay valid as more are added; a vector could relocate them.
        m_headerNames.push_back(ElementName(element));
        header.pName = m_headerNames.back().data();
        AddOptItem(header);
        std::vector<std::string> children;
        m_data->EnumLayout(element, children, true);
        for (const std::string& child : children) CDspAdvanced::AddNodeItem(child, false);
        return true;
    }
    const bool added = CDspTreeTab::AddNodeItem(element, forced);
    // The rows are added only if the node itself was. Items form a flat list in which a row
    // belongs to the nearest shallower item before it, so without the node they would hang under
    // something else.
    if (element == "ND_T007_Detail" && added) {
        std::vector<std::string> features;
        CollectUnplacedFeatures(features);
        AddDetailItems(features);
    }
    return added;
}

// The return value is the dialog's answer, and `opened` tells a real answer from the 0 given when
// the option cannot be read or is neither OffsetPerPage nor OffsetPerCollate.
LONG CDspAdvanced::OpenOffsetDialog(HWND window, bool* opened) {
    *opened = false;
    std::string option;
    if (m_data->GetOptionString("OffsetStacking", option) != S_OK) return 0;
    const char* dialog = option == "OffsetPerPage"      ? "DLG_D043_SpecifyPage"
                         : option == "OffsetPerCollate" ? "DLG_D044_SpecifyCollate"
                                                        : nullptr;
    if (dialog == nullptr) return 0;
    *opened = true;
    return OpenDialogItem(dialog, window);
}

LONG CDspAdvanced::OnSelectOption(CPSUICBPARAM* param) {
    // The base goes first because the steps below read options back from the data manager and must
    // see the new choice. Its return value is dropped; this method asks for a reinitialisation on
    // every path.
    CDspTreeTab::OnSelectOption(param);
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    if (record == nullptr) return CPSUICB_ACTION_REINIT_ITEMS;
    if (record->feature == "OffsetStacking") {
        bool opened = false;
        // Cancelling the dialog also undoes the selection that opened it. If OldSel is 0 and the
        // user picked entry 1, options[0] is written back and the items are refreshed. OldSel is
        // checked against the list first, since it is used as an index.
        if (OpenOffsetDialog(param->hDlg, &opened) == IDCANCEL && opened && param->OldSel >= 0 &&
            static_cast<size_t>(param->OldSel) < record->options.size()) {
            m_data->SetOptionString("OffsetStacking",
                                    record->options[static_cast<size_t>(param->OldSel)]);
            RefreshItems();
        }
    }
    if (record->feature == "PaperTraySelectionMethod") {
        std::string pdl;
        std::string source;
        std::string method;
        if (m_info != nullptr) m_info->SetSheetWindow(param->hDlg);
        const LONG context =
            m_info != nullptr ? m_info->GetLaunchContext(param->hDlg) : kLaunchUnknown;
        // The input bin is forced to Auto only when all conditions hold: not PostScript (an
        // unreadable PDLKind counts as not), launched from an application, FormSource as default
        // source and Application as method. Without m_info the context is unknown, so nothing is
        // changed.
        if ((m_data->GetOptionString("PDLKind", pdl) != S_OK || pdl != "PS") &&
            context == kLaunchApplication &&
            m_data->GetOptionString("DefaultSource", source) == S_OK && source == "FormSource" &&
            m_data->GetOptionString("PaperTraySelectionMethod", method) == S_OK &&
            method == "Application") {
            m_data->SetOptionString("InputBin", "Auto");
            RefreshItems();
        }
    }
    return CPSUICB_ACTION_REINIT_ITEMS;
}

LONG CDspAdvanced::OnOpenDialogItem(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    if (record != nullptr && record->feature == "OffsetStacking") {
        bool opened = false;
        const LONG answer = OpenOffsetDialog(param->hDlg, &opened);
        // Here the selection itself has not changed, so a cancel has nothing to restore and only
        // IDOK marks the page. When the current option has no dialog, the base handles the item.
        if (opened) {
            if (answer == IDOK) MarkPageChanged(param->hDlg);
            return CPSUICB_ACTION_NONE;
        }
    }
    return CDspTreeTab::OnOpenDialogItem(param);
}

LONG CDspAdvanced::OnItemFocus(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    // The text is cleared first so that an item without a push button does not keep the caption of
    // the one focused before.
    m_buttonSubclass.SetText(std::u16string());
    if (item != nullptr && item->pOptType != nullptr && item->pOptType->Type == TVOT_PUSHBUTTON) {
        static const char* const kSetupButtons[] = {
            "OpenMargins",       "OpenMarginShift",         "OpenSealwiseSettings",
            "OpenTabStockSetup", "OpenTabStockSetupMargin", "OpenSpecifyFont",
            "OpenOutputOption"};
        // An item without a record yields an empty feature, matches no setup name and so shows its
        // own name on the button.
        const std::string feature = record != nullptr ? record->feature : std::string();
        bool setup = false;
        for (const char* name : kSetupButtons) setup = setup || feature == name;
        m_buttonSubclass.SetText(setup
                                     ? FeatureName(m_data, "ActSetup")
                                     : std::u16string(item->pName != nullptr ? item->pName : u""));
    }
    // The common UI's push button is the first "Button" child that is not
    // one of the page's own; only that one takes the button subclass (one
    // subclass object serves one window).
    const auto* page = dynamic_cast<const CAdvancedTabSubClass*>(GetPageSubclass());
    // The search runs only while nothing is attached or the attached window is gone, for instance
    // after the page was recreated.
    if (m_buttonSubclass.GetSubclassedWindow() == nullptr ||
        !IsWindow(m_buttonSubclass.GetSubclassedWindow())) {
        for (HWND child = FindWindowExW(param->hDlg, nullptr, u"Button", nullptr); child != nullptr;
             child = FindWindowExW(param->hDlg, child, u"Button", nullptr)) {
            if (page != nullptr && page->OwnsButton(child)) continue;
            m_buttonSubclass.Attach(child);
            break;
        }
    }
    // The Help item stops here, after the button text is set, and the base is not told of the
    // focus.
    if (record != nullptr && record->feature == "Help") return CPSUICB_ACTION_NONE;
    return CDspTreeTab::OnItemFocus(param);
}

void CDspAdvanced::CreatePageSubclass(HWND page) {
    // Constructing the subclass already puts the buttons on the page; Attach then starts the
    // message flow, and the base takes ownership last. Permission comes from the sheet's info when
    // there is one, else from the tab.
    auto subclass = std::make_unique<CAdvancedTabSubClass>(
        m_info, m_data, m_name, page,
        m_info != nullptr ? m_info->HasPermission() : HasPermission());
    subclass->Attach(page);
    SetPageSubclass(std::move(subclass));
}

void CDspAdvanced::PlaceTreeView(HWND tree) {
    HWND parent = GetParent(tree);
    RECT own{};
    RECT outer{};
    RECT client{};
    if (!GetWindowRect(tree, &own) || !GetWindowRect(parent, &outer) ||
        !GetClientRect(parent, &client))
        return;
    LONG bx = 0;
    LONG by = 0;
    BaseUnits(parent, bx, by);
    const int x = own.left - outer.left;
    const int y = own.top - outer.top;
    // The strip kept free is 7 + 14 = 21 units, the same 21 that CreateButtons counts up from the
    // bottom; change both together. With a vertical base of 16 it is 42 pixels, so a client height
    // of 400 and a y of 10 leave the tree 400 - 20 - 42 = 338.
    const int room = MulDiv(7 + kButtonHeightDu, by, 8);
    MoveWindow(tree, x, y, std::max(0, static_cast<int>(client.right) - 2 * x),
               std::max(0, static_cast<int>(client.bottom) - 2 * y - room), TRUE);
}

// ---- The advanced-configuration tab -------------------------------------------------------

CDspAdvancedConfiguration::CDspAdvancedConfiguration(CSystemUIInfo* info, IDataMgr* data,
                                                     const std::string& name, bool permission)
    : CDspTreeTab(info, data, name, permission) {}

CDspAdvancedConfiguration::~CDspAdvancedConfiguration() = default;

// Call this before InitTree, which creates and loads an object only when none is set. One handed
// in here is not loaded there.
void CDspAdvancedConfiguration::SetFontSubstitute(std::unique_ptr<CFontSubstitute> fonts) {
    m_fonts = std::move(fonts);
}

bool CDspAdvancedConfiguration::InitTree() {
    if (m_data == nullptr) return false;
    // Units and font lists are fetched anew on each run, whereas an existing substitution object
    // is kept.
    m_units.clear();
    m_trueTypeFonts.clear();
    m_deviceFonts.clear();
    // The sheet's printer handle is preferred; the data manager's serves when there is no info
    // object or it has no handle.
    HANDLE printer = m_info != nullptr ? m_info->GetPrinterHandle() : m_data->GetPrinterHandle();
    if (printer == nullptr) printer = m_data->GetPrinterHandle();
    bool emulation = false;
    const std::u16string cfg = GetDependentFilePath(printer, u".cfg");
    if (!cfg.empty()) {
        DmeTable* table = DmeTable::Load(cfg.c_str());
        emulation = table != nullptr && table->active == 1;
        FreeDmeTable(&table);
    }
    // The switch is written on every run, so a printer without a .cfg file, or with a table that
    // is not active, gets "False" rather than an older value.
    m_data->SetOptionString("DevmodeEmulationDisplaySwitch", emulation ? "True" : "False");
    const struct {
        const char* feature;
        UINT id;
    } units[] = {{"UsedPSMemory", kPSMemoryUnitString},
                 {"JobTimeOut", kTimeOutUnitString},
                 {"WaitTimeOut", kTimeOutUnitString},
                 {"MinFontSizeAsOutline", kFontSizeUnitString},
                 {"MaxFontSizeAsBitmap", kFontSizeUnitString}};
    for (const auto& unit : units) {
        std::u16string text;
        // A text that fails to load gets no entry, and CreateRangeParam then leaves the base's
        // unit alone.
        if (m_data->LoadDescriptionString(unit.id, text)) m_units[unit.feature] = text;
    }
    // The substitution object must exist before the base builds the tree, because AddNodeItem adds
    // the font rows during that build.
    if (!m_fonts) {
        m_fonts.reset(CFontSubstitute::Create(m_data, printer));
        if (m_fonts) m_fonts->Load();
    }
    const bool built = CDspTreeTab::InitTree();
    // The title names the printer: only a "%s" of the format is replaced,
    // so the format's text never drives a formatter.
    std::u16string title = ElementName(m_name);
    const std::u16string printerName = m_info != nullptr ? m_info->GetPrinterName() : u"";
    // Only the first mark is replaced: "%s Settings" for a printer named Office becomes "Office
    // Settings".
    if (const size_t mark = title.find(u"%s"); mark != std::u16string::npos)
        title.replace(mark, 2, printerName);
    // The cut comes after the replacement because the printer name may itself be long.
    if (title.size() > 256) title.resize(256);
    if (!title.empty()) SetOptItemName(title);
    return built;
}

OPTTYPE* CDspAdvancedConfiguration::CreateRangeParam(const std::string& feature) {
    OPTTYPE* type = CDspTreeTab::CreateRangeParam(feature);
    auto unit = m_units.find(feature);
    if (type != nullptr && unit != m_units.end() && type->pOptParam != nullptr) {
        delete[] type->pOptParam[0].pData;
        type->pOptParam[0].pData = CopyItemText(unit->second);
    }
    return type;
}

bool CDspAdvancedConfiguration::AddNodeItem(const std::string& element, bool forced) {
    // The count before the base call is the index of the first item it appends. With 12 items
    // beforehand, the table's node is item 12; if the list did not grow there is no node to
    // collapse and no rows are added.
    const size_t before = GetOptItems().size();
    const bool added = CDspTreeTab::AddNodeItem(element, forced);
    if (element == "ND_T008_TrueTypeFontTable" && GetOptItems().size() > before) {
        GetOptItems()[before].Flags |= OPTIF_COLLAPSE;
        AddFontItems();
    }
    return added;
}

// Index 0 stands for every miss: no substitution object, no entry for the font, or a substitute
// that is not in the list. Such rows show the first device font.
int CDspAdvancedConfiguration::DeviceFontIndex(const std::u16string& trueTypeFont) {
    std::u16string substitute;
    if (!m_fonts || m_fonts->GetSubstitute(trueTypeFont, substitute) != S_OK) return 0;
    const auto found = std::find(m_deviceFonts.begin(), m_deviceFonts.end(), substitute);
    return found == m_deviceFonts.end() ? 0 : static_cast<int>(found - m_deviceFonts.begin());
}

OPTTYPE* CDspAdvancedConfiguration::CreateFontOptionType() {
    // The list is fetched once and reused for the later rows. Its order defines what Sel means, so
    // it must not change while rows exist.
    if (m_deviceFonts.empty() && m_fonts) {
        FontNameList list;
        if (m_fonts->GetDeviceFontChoices(list) == S_OK) m_deviceFonts = list;
    }
    // Count is a WORD, and 65536 fonts would be truncated to 0. A null result leaves the row
    // without a combo box.
    if (m_deviceFonts.empty() || m_deviceFonts.size() > 0xFFFF) return nullptr;
    auto* type = new OPTTYPE{};
    type->cbSize = sizeof(OPTTYPE);
    type->Type = TVOT_COMBOBOX;
    type->Count = static_cast<WORD>(m_deviceFonts.size());
    // Each call allocates its own parameters and text copies, so no two rows share memory.
    type->pOptParam = new OPTPARAM[m_deviceFonts.size()]{};
    for (size_t i = 0; i < m_deviceFonts.size(); ++i) {
        type->pOptParam[i].cbSize = sizeof(OPTPARAM);
        type->pOptParam[i].pData = CopyItemText(m_deviceFonts[i]);
    }
    return type;
}

void CDspAdvancedConfiguration::AddFontItems() {
    if (m_trueTypeFonts.empty() && m_fonts) {
        FontNameList list;
        if (m_fonts->GetTrueTypeFonts(list) == S_OK) m_trueTypeFonts = list;
    }
    LONG level = 0;
    try {
        // One less than the layout level, where the advanced tab's header takes two less for a
        // node itself, puts the rows one step deeper: for a level of 3 the node is at 1 and the
        // fonts at 2.
        level = m_data->GetLayoutLevel("ND_T008_TrueTypeFontTable") - 1;
    } catch (const std::invalid_argument&) {
        return;
    }
    for (const std::u16string& font : m_trueTypeFonts) {
        OPTITEM item{};
        item.cbSize = sizeof(OPTITEM);
        item.Level = static_cast<BYTE>(std::clamp<LONG>(level, 0, 255));
        item.Flags = OPTIF_CALLBACK;
        // This id is how the other methods tell font rows from the items that stand for features.
        item.UserItemID = kFontItemId;
        // This must come before DeviceFontIndex, because it fills m_deviceFonts on first use;
        // against an empty list the first row would get index 0 whatever its substitute.
        item.pOptType = CreateFontOptionType();
        m_fontNames.push_back(font);
        item.pName = m_fontNames.back().data();
        item.Sel = DeviceFontIndex(font);
        AddOptItem(item);
    }
}

LONG CDspAdvancedConfiguration::OnSelectOption(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    // A new font choice stays in the item's Sel until OnApply writes it to the substitution table.
    if (item != nullptr && item->UserItemID == kFontItemId) return CPSUICB_ACTION_NONE;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    if (record != nullptr && record->feature == "UsedPSMemory") {
        // Written at once, before the sheet applies.
        m_data->SetOptionString("UsedPSMemory", std::to_string(item->Sel));
        RefreshItems();
        return CPSUICB_ACTION_OPTIF_CHANGED;
    }
    return CDspTreeTab::OnSelectOption(param);
}

LONG CDspAdvancedConfiguration::OnItemFocus(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    m_buttonSubclass.SetText(std::u16string());
    if (item != nullptr && item->pOptType != nullptr && item->pOptType->Type == TVOT_PUSHBUTTON) {
        const bool setup = record != nullptr && record->feature == "OpenCustomPaperSize";
        m_buttonSubclass.SetText(setup
                                     ? FeatureName(m_data, "ActSetup")
                                     : std::u16string(item->pName != nullptr ? item->pName : u""));
    }
    if (m_buttonSubclass.GetSubclassedWindow() == nullptr ||
        !IsWindow(m_buttonSubclass.GetSubclassedWindow())) {
        // There are no buttons of the page's own to skip here, so the first one found is taken.
        if (HWND child = FindWindowExW(param->hDlg, nullptr, u"Button", nullptr))
            m_buttonSubclass.Attach(child);
    }
    return CDspTreeTab::OnItemFocus(param);
}

bool CDspAdvancedConfiguration::ResetToDefaults() {
    if (m_fonts) {
        // The defaults are loaded before the rows are recomputed, because DeviceFontIndex asks the
        // substitution object for each font.
        m_fonts->SetDefaults();
        m_fonts->Load();
    }
    for (OPTITEM& item : GetOptItems()) {
        if (item.UserItemID != kFontItemId || item.pName == nullptr) continue;
        item.Sel = DeviceFontIndex(item.pName);
        item.Flags |= OPTIF_CHANGED;
        // Apply writes every row, as the user would have changed them all.
        item.Flags |= OPTIF_CHANGEONCE;
    }
    CDspTreeTab::ResetToDefaults();
    return true;
}

LONG CDspAdvancedConfiguration::OnApply(CPSUICBPARAM* param) {
    // A read-only sheet writes nothing, the printer's font table included.
    const bool permission = m_info != nullptr ? m_info->HasPermission() : HasPermission();
    if (m_fonts && permission) {
        for (const OPTITEM& item : GetOptItems()) {
            // The common UI sets OPTIF_CHANGEONCE on an item the user has changed, so untouched
            // rows are skipped. Sel is checked against the device font list before it is used as
            // an index.
            if (item.UserItemID != kFontItemId || (item.Flags & OPTIF_CHANGEONCE) == 0 ||
                item.pName == nullptr || item.Sel < 0 ||
                static_cast<size_t>(item.Sel) >= m_deviceFonts.size())
                continue;
            m_fonts->SetSubstitute(item.pName, m_deviceFonts[static_cast<size_t>(item.Sel)]);
        }
        // The table is saved even when no row qualified. The base's apply follows in every case,
        // with or without permission.
        m_fonts->Save();
    }
    return CDspTreeTab::OnApply(param);
}

LONG CDspAdvancedConfiguration::GetItemHelpStyle(const std::string& feature, LONG style,
                                                 LONG fallback) {
    std::vector<std::string> values;
    // The attribute is looked up only for a style below 6, and only its first value counts: style
    // 5 with EXTERNAL gives 0, style 6 gives the fallback.
    if (style < 6 && FeatureAttribute(feature, "*OEMDataType:", values) && !values.empty() &&
        values.front() == "EXTERNAL")
        return 0;
    return fallback;
}

void CDspAdvancedConfiguration::CreatePageSubclass(HWND page) {
    auto subclass = std::make_unique<CAdvancedConfigurationTabSubClass>(m_info, m_data, m_name);
    subclass->Attach(page);
    SetPageSubclass(std::move(subclass));
}

// ---- The factory ---------------------------------------------------------------------

CDspTreeTab* CreateTreeTab(CSystemUIInfo* info, IDataMgr* data, bool permission,
                           const std::string& name) {
    // The unique_ptr destroys the tab when InitTree fails, so the caller sees null just as for an
    // unknown name.
    std::unique_ptr<CDspTreeTab> tab;
    if (name == "TAB_T007_Advanced")
        tab = std::make_unique<CDspAdvanced>(info, data, name, permission);
    else if (name == "TAB_T008_AdvancedConfiguration")
        tab = std::make_unique<CDspAdvancedConfiguration>(info, data, name, permission);
    else
        return nullptr;
    // InitTree runs here rather than in a constructor, where virtual calls would not reach the
    // overrides of a class still being built.
    if (!tab->InitTree()) return nullptr;
    // The caller takes ownership of the returned tab and must delete it.
    return tab.release();
}

}  // namespace Zqpf
