/*
 * Shows printer settings as a tree of items in a common property sheet page and keeps that tree in
 * step with the data manager. The layout is walked once to build a flat list of items, each owning
 * a record that ties it to its features; the page record handed to the common UI then points into
 * that list, so building has to come before creating the page. User actions come back through one
 * static callback, change the data manager first and then refresh the items from it, so that
 * stored values and constraints, not the control, decide what is shown. Two window subclasses add
 * help, a context menu and button sizing.
 */
#include "ui/tabs/tree_tab.h"

#include <algorithm>
#include <stdexcept>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/gdi_draw.h"
#include "platform/htmlhelp.h"
#include "platform/propsheet.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_creator.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

namespace {

// Constraint actions the tree shows.
constexpr LONG kActionNormal = 0;
// These numbers are compared directly with the states and actions the constraint handler returns,
// so they must stay equal to its values.
constexpr LONG kActionChange = 2;
constexpr LONG kActionSelectionChange = 3;
constexpr LONG kActionSelection = 4;
constexpr LONG kActionNotAllow = 5;
// No action of its own but a bound: GetReadOnlyItemFlags adds nothing for actions from here up,
// which takes in dim-out (8) and hide (9).
constexpr LONG kActionReadOnlyLimit = 7;
constexpr LONG kActionDimOut = 8;
constexpr LONG kActionHide = 9;

// Icons and strings of the common UI and of the layout library.
constexpr UINT kConflictIcon = 7018;
constexpr UINT kConflictIconOld = 7019;
constexpr UINT kTitleSuffixString = 4;

// The copy is made with new[] and belongs to the caller. FreeItem releases the ones stored as
// option names with delete[].
LPWSTR CopyText(const std::u16string& text) {
    auto* copy = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

// Both spellings are matched exactly, case included. An option that is neither on nor off fails
// both tests, so the two are not opposites of each other.
bool IsOnValue(const std::string& option) { return option == "On" || option == "True"; }
bool IsOffValue(const std::string& option) { return option == "Off" || option == "False"; }

// An item without an option type, such as a plain heading, yields 0xFF, which matches none of the
// types tested here and spares callers a null check.
BYTE TypeOf(const OPTITEM& item) { return item.pOptType != nullptr ? item.pOptType->Type : 0xFF; }

}  // namespace

// ---- The window subclasses ---------------------------------------------------------------

CTreeViewSubClass::~CTreeViewSubClass() { delete m_menu; }

// Takes ownership of the menu and deletes the one held before. Passing the same pointer again
// keeps it alive, and null just drops the old menu. SetupTreeView relies on this, as it hands over
// a new menu at every activation.
void CTreeViewSubClass::SetContextMenu(CContextMenu* menu) {
    if (menu != m_menu) delete m_menu;
    m_menu = menu;
}

LRESULT CTreeViewSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            // The pointer is cleared after the delete because the destructor deletes m_menu too,
            // and the window may go before this object does.
            delete m_menu;
            m_menu = nullptr;
            // The tree view's own clean-up still runs.
            return CSubClassBase::WindowProc(window, message, wParam, lParam);
        case WM_RBUTTONDOWN:
            // A right click leaves the tree's selection alone.
            return 0;
        case WM_HELP:
            // With no help path the message is still swallowed, so it does not travel on to the
            // parent window.
            if (!m_helpPath.empty())
                HtmlHelpW(HelpCaller(), m_helpPath.c_str(), HH_DISPLAY_TOPIC, 0);
            return 0;
        case WM_CONTEXTMENU:
            if (m_menu != nullptr) {
                // Screen coordinates are signed: on a monitor left of the primary one a low word
                // of 0xFF38 means -200, and without the cast to short it would be read as 65336.
                const POINT point{static_cast<short>(LOWORD(lParam)),
                                  static_cast<short>(HIWORD(lParam))};
                m_menu->TrackAndDispatch(point);
            }
            return 0;
        default:
            return CSubClassBase::WindowProc(window, message, wParam, lParam);
    }
}

// Keeps a replacement text in force against other writers and widens the button when it is about
// to be shown. Messages are adjusted and then passed on, so the base procedure acts on the changed
// values.
LRESULT CButtonSubClass::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            m_text.clear();
            break;
        case WM_SETTEXT:
            // Whatever text the sender supplies is swapped for the stored one. An empty m_text
            // means no replacement, and the sender's text goes through.
            if (!m_text.empty()) lParam = reinterpret_cast<LPARAM>(m_text.c_str());
            break;
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            // Only a change that shows the window is of interest; other moves and resizes pass
            // untouched.
            if (pos == nullptr || (pos->flags & SWP_SHOWWINDOW) == 0) break;
            std::u16string text = m_text;
            if (text.empty()) {
                char16_t own[512] = {};
                const int length = GetWindowTextW(window, own, 512);
                // The returned length is used rather than a search for the terminator, and the
                // clamp keeps a negative value from turning into a huge size.
                text.assign(own, static_cast<size_t>(std::max(length, 0)));
            }
            HDC dc = GetDC(window);
            if (dc == nullptr) break;
            auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
            // A fresh device context carries the system font, so the button's own font must be
            // selected or the measured width would be wrong. The old font goes back before the
            // context is released.
            HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
            RECT measured{};
            // DT_CALCRECT only fills in the rectangle and draws nothing.
            DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
            if (old != nullptr) SelectObject(dc, old);
            ReleaseDC(window, dc);
            RECT current{};
            GetWindowRect(window, &current);
            const LONG textWidth = measured.right - measured.left;
            // The button grows but never shrinks here: with a text 120 wide, a button of 80
            // becomes 120, while one of 150 is left as it is.
            if (current.right - current.left >= textWidth) break;
            // GetWindowRect gives screen coordinates, but the position of a child window is
            // expressed in its parent's client area.
            MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&current), 2);
            pos->x = current.left;
            pos->y = current.top;
            pos->cx = textWidth;
            pos->cy = current.bottom - current.top;
            // While SWP_NOSIZE is set the system ignores cx and cy, so the new width would have no
            // effect.
            pos->flags &= ~SWP_NOSIZE;
            pos->flags |= SWP_FRAMECHANGED;
            break;
        }
        default:
            break;
    }
    return CSubClassBase::WindowProc(window, message, wParam, lParam);
}

LPWSTR CDspTreeTab::CopyItemText(const std::u16string& text) { return CopyText(text); }

// ---- Construction and the page ---------------------------------------------------------

CDspTreeTab::CDspTreeTab(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                         bool permission)
    : CDspBase(info, data, name, permission),
      m_cstHandler(data != nullptr ? data->GetCstHandler() : nullptr) {}

// Releases all that an item points to and clears the pointers. The list holds plain structures
// that were copied in by value, so nothing is freed unless this is called, and an item must not be
// freed through two copies.
void CDspTreeTab::FreeItem(OPTITEM& item) {
    if (OPTTYPE* type = item.pOptType) {
        // A push button keeps the address of the callback function in pData, not an allocated
        // name, so it must not be deleted.
        if (type->pOptParam != nullptr && type->Type != TVOT_PUSHBUTTON)
            for (WORD i = 0; i < type->Count; ++i) delete[] type->pOptParam[i].pData;
        delete[] type->pOptParam;
        delete type;
        item.pOptType = nullptr;
    }
    delete RecordOf(item);
    item.UserData = 0;
    // The check box and the push button extension share one union member, and the flag tells which
    // type was allocated. Clearing the flag while the pointer is set would delete it as the wrong
    // type.
    if ((item.Flags & OPTIF_EXT_IS_EXTPUSH) != 0)
        delete item.pExtPush;
    else
        delete item.pExtChkBox;
    item.pExtChkBox = nullptr;
}

CDspTreeTab::~CDspTreeTab() {
    // The subclass is detached before it is destroyed, so that the page window is not left calling
    // into a dead object.
    if (m_pageSubclass) {
        m_pageSubclass->Detach();
        m_pageSubclass.reset();
    }
    for (OPTITEM& item : m_items) FreeItem(item);
    m_items.clear();
}

// Yields an empty text when there is no data manager, no element, no resource id or no string.
// Callers use the result as it is and show a blank name.
std::u16string CDspTreeTab::ElementName(const std::string& element) {
    std::u16string library;
    UINT id = 0;
    std::u16string text;
    if (m_data == nullptr || element.empty()) return text;
    if (!GetLayoutResourceId(m_data, element, "Name", library, id)) return text;
    if (!m_data->LoadResourceString(library, id, text)) text.clear();
    return text;
}

// Returns the first help topic of this tab, or an empty string when there is none or the layout
// does not know the tab. Callers read empty as no topic.
std::string CDspTreeTab::HelpTopic() {
    if (m_data == nullptr) return std::string();
    std::vector<std::string> topic;
    try {
        m_data->GetLayoutAttrID(topic, "*HelpTopic:", m_name);
    } catch (const std::invalid_argument&) {
        return std::string();
    }
    return topic.empty() ? std::string() : topic.front();
}

// True means only that the attribute was read. The list may still be empty, so callers check its
// size before they use a value.
bool CDspTreeTab::FeatureAttribute(const std::string& feature, const std::string& name,
                                   std::vector<std::string>& values) {
    values.clear();
    return m_data != nullptr && !feature.empty() &&
           m_data->GetFeatureDDAttribute(feature, name, values) == S_OK;
}

// Expects at least two values, the word OpenDialog and then the dialog's name. The output is left
// untouched when the answer is false.
bool CDspTreeTab::OpenDialogAction(const std::string& feature, std::string& dialog) {
    std::vector<std::string> values;
    if (!FeatureAttribute(feature, "*Action:", values) || values.size() < 2 ||
        values[0] != "OpenDialog")
        return false;
    dialog = values[1];
    return true;
}

// The property sheet is the parent of the page window and has to be told that the page holds
// unapplied changes. Dialogs opened from an item need this because the common UI does not see what
// they changed.
void CDspTreeTab::MarkPageChanged(HWND page) {
    if (page != nullptr)
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Fills the page record and hands it to the common UI. It holds raw pointers to this object, its
// title strings and the array inside m_items, so InitTree has to run first, and none of these may
// be reallocated or destroyed while the page is in use.
LONG_PTR CDspTreeTab::CreatePage() {
    m_dlgPage = DLGPAGE{};
    m_dlgPage.cbSize = sizeof(DLGPAGE);
    m_dlgPage.pTabName = m_tabTitle.data();
    m_dlgPage.DlgTemplateID = DP_STD_TREEVIEWPAGE;
    m_record = COMPROPSHEETUI{};
    m_record.cbSize = sizeof(COMPROPSHEETUI);
    m_record.Flags = CPSUIF_UPDATE_PERMISSION | CPSUIF_ABOUT_CALLBACK;
    OEMUIPSPARAM* param = m_info != nullptr ? m_info->GetSheetParam() : nullptr;
    m_record.hInstCaller = param != nullptr ? static_cast<HINSTANCE>(param->hModule) : nullptr;
    m_record.pCallerName = m_callerName.data();
    // CommonCallback is static and finds its way back to the tab through this value.
    m_record.UserData = reinterpret_cast<ULONG_PTR>(this);
    m_record.pfnCallBack = &CDspTreeTab::CommonCallback;
    m_record.pOptItem = m_items.empty() ? nullptr : m_items.data();
    // The count field is 16 bits wide. Without the cap, 65536 items would wrap to a count of 0;
    // with it the count stays at 65535.
    m_record.cOptItem = static_cast<WORD>(std::min<size_t>(m_items.size(), 0xFFFF));
    m_record.pDlgPage = &m_dlgPage;
    m_record.cDlgPage = 1;
    m_record.IconID = IDI_CPSUI_PRINTER_FOLDER;
    m_record.pOptItemName = m_optItemName.data();
    m_record.CallerVersion = 0x100;
    m_record.OptItemVersion = 0x100;
    // Stays 0 when the sheet has no parameters or no callback, and also when adding the page
    // fails, so a caller can test the result.
    LONG_PTR handle = 0;
    PFNCOMPROPSHEET callback = m_info != nullptr ? m_info->GetComPropSheetCallback() : nullptr;
    if (param != nullptr && callback != nullptr) {
        ULONG_PTR added = 0;
        handle = callback(m_info->GetComPropSheet(), CPSFUNC_ADD_PCOMPROPSHEETUIW,
                          reinterpret_cast<LPARAM>(&m_record), reinterpret_cast<LPARAM>(&added));
    }
    SetPageHandle(handle);
    return handle;
}

LONG CDspTreeTab::CommonCallback(CPSUICBPARAM* param) {
    if (param == nullptr) return CPSUICB_ACTION_NONE;
    auto* tab = reinterpret_cast<CDspTreeTab*>(param->UserData);
    return tab != nullptr ? tab->OnCallback(param) : CPSUICB_ACTION_NONE;
}

// Routes each reason to its handler. The returned action matters: CPSUICB_ACTION_OPTIF_CHANGED
// makes the common UI redraw the items flagged OPTIF_CHANGED, so a handler that alters items has
// to set both the flag and this result.
LONG CDspTreeTab::OnCallback(CPSUICBPARAM* param) {
    switch (param->Reason) {
        case CPSUICB_REASON_SEL_CHANGED:
            return OnSelectOption(param);
        case CPSUICB_REASON_PUSHBUTTON:
            return OnButtonPressed(param);
        case CPSUICB_REASON_ECB_CHANGED:
            return OnExtCheckBoxChanged(param);
        case CPSUICB_REASON_EXTPUSH:
            return OnOpenDialogItem(param);
        case CPSUICB_REASON_APPLYNOW:
            return OnApply(param);
        case CPSUICB_REASON_OPTITEM_SETFOCUS:
            return OnItemFocus(param);
        case CPSUICB_REASON_SETACTIVE:
            if (!m_settingsInitialised) {
                // The flag is set before the call, so the initial settings are made once even if
                // InitSettings leads to another activation.
                m_settingsInitialised = true;
                InitSettings(true, FindWindowExW(param->hDlg, nullptr, u"SysTreeView32", nullptr));
            }
            return OnSetActive(param);
        default:
            return CPSUICB_ACTION_NONE;
    }
}

// ---- Building the tree -----------------------------------------------------------------

void CDspTreeTab::FindTreeElement() {
    std::vector<std::string> children;
    m_data->EnumLayout(m_name, children, false);
    // The first child of the tree type wins. When there is none, m_treeElement keeps its value,
    // and while that is empty BuildTree adds no items.
    for (const std::string& child : children)
        if (m_data->GetLayoutTypeID(child) == kLayoutTypeTreeElement) {
            m_treeElement = child;
            return;
        }
}

bool CDspTreeTab::InitTree() {
    // BuildTree and AddNodeItem use m_data without testing it, so a missing data manager has to
    // stop here.
    if (m_data == nullptr) return false;
    try {
        FindTreeElement();
        m_tabTitle = ElementName(m_name);
        m_callerName.clear();
        m_optItemName = ElementName(m_treeElement);
    } catch (const std::invalid_argument&) {
        // A tab the layout does not hold has no tree.
    }
    // Settings are loaded before the tree is built, because BuildTree ends by reading the current
    // options into the items.
    m_data->LoadSettings(m_data->GetPrinterHandle(), 0, false, true);
    BuildTree();
    return true;
}

void CDspTreeTab::BuildTree() {
    if (!m_treeElement.empty()) {
        try {
            std::vector<std::string> children;
            m_data->EnumLayout(m_treeElement, children, true);
            // A throw ends the loop, but the items added before it stay in the list and are
            // refreshed below.
            for (const std::string& child : children) AddNodeItem(child, false);
        } catch (const std::invalid_argument&) {
            // Elements the layout does not hold add nothing.
        }
    }
    RefreshItems();
}

// Gathers the names, options and optional sub-feature of a layout element. The caller owns the
// returned record, and the unique pointer frees it if a layout call throws on the way. An element
// without a feature gets only its name and acts as a heading.
CTreeItemData* CDspTreeTab::CreateItemData(const std::string& element) {
    auto record = std::make_unique<CTreeItemData>();
    std::string feature;
    if (m_data->GetLayoutFeature(element, feature) && !feature.empty()) {
        record->feature = feature;
        std::u16string name;
        if (m_data->GetFeatureDisplayNameStr(feature, name))
            record->displayName = SelectMessageVariant(element, RemoveMnemonicMarks(name));
        // The order of this list matters: OnSelectOption uses the selected index to look up the
        // option name here, while CreateListOptType builds the visible list from the same call.
        // Both must be filled alike.
        if (m_data->GetOptionNameList(feature, record->options, 0) != S_OK) record->options.clear();
        std::vector<std::string> children;
        m_data->EnumLayout(element, children, false);
        std::string subFeature;
        // Only the first child is considered for the extension beside the item; further sub-nodes
        // are not turned into extensions.
        if (!children.empty() &&
            m_data->GetLayoutTypeID(children.front()) == kLayoutTypeSubNodeElement &&
            m_data->GetLayoutFeature(children.front(), subFeature) && !subFeature.empty()) {
            record->subFeature = subFeature;
            std::u16string subName;
            if (m_data->GetFeatureDisplayNameStr(subFeature, subName))
                record->subDisplayName = RemoveMnemonicMarks(subName);
        }
    } else {
        record->displayName = ElementName(element);
    }
    return record.release();
}

// The titles point into the record's string, so the record must live as long as the box, and
// subDisplayName must not be changed afterwards.
EXTCHKBOX* CDspTreeTab::CreateExtCheckBox(CTreeItemData& record) {
    auto* box = new EXTCHKBOX{};
    box->cbSize = sizeof(EXTCHKBOX);
    box->pTitle = record.subDisplayName.data();
    box->pCheckedName = record.subDisplayName.data();
    // The common UI accepts a resource id in place of a string pointer, so the id of its own
    // separator text is stored through a cast.
    box->pSeparator = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(IDS_CPSUI_COLON_SEP));
    return box;
}

EXTPUSH* CDspTreeTab::CreateExtPush(CTreeItemData& record) {
    auto* push = new EXTPUSH{};
    push->cbSize = sizeof(EXTPUSH);
    push->pTitle = record.subDisplayName.data();
    return push;
}

void CDspTreeTab::AddOptItem(const OPTITEM& item) { m_items.push_back(item); }

// Adds one element and, by recursion, those below it. The result is false only when the element is
// not a node and is not forced. Items are stored flat, parent before children, and the level alone
// expresses the nesting, so this order must be kept.
bool CDspTreeTab::AddNodeItem(const std::string& element, bool forced) {
    if (!forced && m_data->GetLayoutTypeID(element) != kLayoutTypeNodeElement) return false;
    OPTITEM item{};
    item.cbSize = sizeof(OPTITEM);
    // Layout levels start higher than tree levels: an element at level 2 becomes 0 and one at
    // level 4 becomes 2. The clamp keeps the result within a byte.
    item.Level = static_cast<BYTE>(std::clamp<LONG>(m_data->GetLayoutLevel(element) - 2, 0, 255));
    item.Flags = OPTIF_CALLBACK;
    CTreeItemData* record = CreateItemData(element);
    item.UserData = reinterpret_cast<ULONG_PTR>(record);
    // Points into the record's own string, which the item shows for as long as it exists.
    item.pName = record->displayName.data();
    bool childrenForced = forced;
    if (record->feature.empty()) {
        item.Sel = static_cast<LONG>(IDI_CPSUI_OPTION);
    } else {
        // The check against the device model applies only when the feature list could be read and
        // is not empty. Otherwise the element is accepted.
        std::list<std::string> features;
        if (m_data->GetFeatureNameVector(features) == S_OK && !features.empty() &&
            std::find(features.begin(), features.end(), record->feature) == features.end()) {
            // Not in the device model: the element and all below it are left out.
            delete record;
            return true;
        }
        item.pOptType = CreateOptType(record->feature);
        if (!record->subFeature.empty()) {
            std::vector<std::string> action;
            CCustomizeInfo customize(m_data->GetDeviceModelMgr());
            // A sub-feature without an action is a plain on/off choice and gets a check box. One
            // with an action gets a button that opens something, unless the main feature is
            // locked.
            if (!FeatureAttribute(record->subFeature, "*Action:", action)) {
                item.pExtChkBox = CreateExtCheckBox(*record);
            } else if (!customize.IsNotChange(record->feature)) {
                item.Flags |= OPTIF_EXT_IS_EXTPUSH;
                item.pExtPush = CreateExtPush(*record);
            } else {
                // Locked: the sub-node becomes an item of its own.
                childrenForced = true;
            }
        }
    }
    AddOptItem(item);
    std::vector<std::string> children;
    m_data->EnumLayout(element, children, true);
    // The forced state is handed down, so below a locked element the children are added whatever
    // their layout type.
    for (const std::string& child : children) AddNodeItem(child, childrenForced);
    return true;
}

// Picks the control by the feature's input type. The helpers leave the Type field unset, so it is
// filled in here. Any other input type gives null, and the item is then shown without a control.
OPTTYPE* CDspTreeTab::CreateOptType(const std::string& feature) {
    const BYTE input = m_data->GetInputTypeStr(feature);
    OPTTYPE* type = nullptr;
    switch (input) {
        case TVOT_UDARROW:
            type = CreateRangeParam(feature);
            break;
        case TVOT_COMBOBOX:
            type = CreateListOptType(feature);
            break;
        case TVOT_PUSHBUTTON:
            type = CreatePushButtonOptType(feature);
            break;
        default:
            return nullptr;
    }
    if (type != nullptr) type->Type = input;
    return type;
}

OPTTYPE* CDspTreeTab::CreateListOptType(const std::string& feature) {
    std::vector<std::string> options;
    // Null is returned for an empty list and for one whose size does not fit the 16-bit count.
    if (m_data->GetOptionNameList(feature, options, 0) != S_OK || options.empty() ||
        options.size() > 0xFFFF)
        return nullptr;
    auto* type = new OPTTYPE{};
    type->cbSize = sizeof(OPTTYPE);
    type->Count = static_cast<WORD>(options.size());
    type->pOptParam = new OPTPARAM[options.size()]{};
    for (size_t i = 0; i < options.size(); ++i) {
        OPTPARAM& param = type->pOptParam[i];
        param.cbSize = sizeof(OPTPARAM);
        std::u16string name;
        // An option without a display name is shown under its keyword, so the list keeps one entry
        // per option and the indices stay aligned with the record.
        if (!m_data->GetOptionDisplayNameStr(feature, options[i], name))
            name = Utf8ToWide(options[i]);
        param.pData = CopyText(name);
    }
    return type;
}

// An up-down control takes exactly two parameters, and the second one carries the limits: the
// lowest value in IconID and the highest in lParam. A limit that is not described stays 0.
OPTTYPE* CDspTreeTab::CreateRangeParam(const std::string& feature) {
    auto* type = new OPTTYPE{};
    type->cbSize = sizeof(OPTTYPE);
    type->Count = 2;
    type->pOptParam = new OPTPARAM[2]{};
    type->pOptParam[0].cbSize = sizeof(OPTPARAM);
    type->pOptParam[1].cbSize = sizeof(OPTPARAM);
    std::vector<std::string> values;
    LONG low = 0;
    LONG high = 0;
    if (FeatureAttribute(feature, "*MinValue:", values) && !values.empty())
        low = static_cast<LONG>(std::strtol(values.front().c_str(), nullptr, 10));
    if (FeatureAttribute(feature, "*MaxValue:", values) && !values.empty())
        high = static_cast<LONG>(std::strtol(values.front().c_str(), nullptr, 10));
    // The value is widened through a signed type first, so a minimum of -5 keeps its sign when the
    // field is read back as a signed number.
    type->pOptParam[1].IconID = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(low));
    type->pOptParam[1].lParam = high;
    return type;
}

OPTTYPE* CDspTreeTab::CreatePushButtonOptType(const std::string&) {
    auto* type = new OPTTYPE{};
    type->cbSize = sizeof(OPTTYPE);
    type->Count = 1;
    type->pOptParam = new OPTPARAM[1]{};
    type->pOptParam[0].cbSize = sizeof(OPTPARAM);
    type->pOptParam[0].Style = PUSHBUTTON_TYPE_CALLBACK;
    // With the callback style, pData holds the function to call instead of a text. FreeItem
    // depends on the push button type to leave this pointer alone.
    type->pOptParam[0].pData =
        reinterpret_cast<LPWSTR>(reinterpret_cast<void*>(&CDspTreeTab::CommonCallback));
    return type;
}

// Collects the features of everything below the element, depth first, but not the feature of the
// element itself. Duplicates are kept, which does no harm as the result is only searched.
void CDspTreeTab::CollectElementFeatures(const std::string& element,
                                         std::vector<std::string>& features) {
    std::vector<std::string> children;
    m_data->EnumLayout(element, children, false);
    for (const std::string& child : children) {
        std::string feature;
        if (m_data->GetLayoutFeature(child, feature) && !feature.empty())
            features.push_back(feature);
        CollectElementFeatures(child, features);
    }
}

bool CDspTreeTab::IsWorkingState(const std::string& feature) {
    // A sheet's own working state (open dialogs, armed buttons, texts it
    // shows) and the actions of its buttons are no settings; the core
    // driver keeps what it maps whatever the store word says.
    std::vector<std::string> kind, gpd, ppd;
    if (m_data->GetFeatureDDAttribute(feature, "*GPDKeywordMap:", gpd) == S_OK ||
        m_data->GetFeatureDDAttribute(feature, "*PPDKeywordMap:", ppd) == S_OK)
        return false;
    // The first value of the data type decides. A feature that has no data type counts as a
    // setting.
    return m_data->GetFeatureDDAttribute(feature, "*OEMDataType:", kind) == S_OK && !kind.empty() &&
           (kind.front() == "TEMPORARY" || kind.front() == "NODATA");
}

bool CDspTreeTab::HasDisplayName(const std::string& feature) {
    // A feature the description gives no name (an internal flag, or one the
    // core driver alone knows) would read "unknown" or its keyword: the
    // user could not tell what it is, so the tree leaves it out.
    std::u16string name;
    return m_data->GetFeatureDisplayNameStr(feature, name) && !name.empty() && name != u"unknown";
}

// Lists the features that belong to this kind of sheet but appear on none of its displays, so that
// they can still be offered in the tree. Internal states and nameless features are left out.
void CDspTreeTab::CollectUnplacedFeatures(std::vector<std::string>& features) {
    const LONG kind = m_info != nullptr ? m_info->GetSheetKind() : 1;
    // Every display of the sheet's hierarchy: its tabs and what they open.
    std::vector<std::string> tabs;
    m_data->EnumTabs(kind == 1 ? "DOCPROP" : "DEVPROP", tabs);
    // The descendants go into a copy, because the loop below walks over tabs and must not change
    // the list it is walking.
    std::vector<std::string> tops = tabs;
    for (const std::string& tab : tabs) {
        // The exception is caught per tab, so one tab unknown to the layout does not keep the
        // others from being searched.
        try {
            m_data->EnumDescendants(tab, tops, false);
        } catch (const std::invalid_argument&) {
        }
    }
    std::vector<std::string> placed;
    for (const std::string& top : tops) {
        try {
            CollectElementFeatures(top, placed);
        } catch (const std::invalid_argument&) {
        }
    }
    std::list<std::string> all;
    // Cleared before the feature list is read, so a failure leaves the caller with an empty list
    // and no leftovers.
    features.clear();
    if (m_data->GetFeatureNameVector(all) != S_OK) return;
    for (const std::string& feature : all) {
        if (std::find(placed.begin(), placed.end(), feature) != placed.end()) continue;
        // A sheet of kind 1 takes features reported as 1; any other kind takes those reported as
        // 2.
        if (m_data->IsPrinterPropertyStr(feature) != (kind == 1 ? 1 : 2)) continue;
        if (IsWorkingState(feature) || !HasDisplayName(feature)) continue;
        features.push_back(feature);
    }
}

// Appends one item per feature at the end of the list, so they hang below whichever node was added
// last. Their selection stays 0 until the next RefreshItems, which this function does not call
// itself.
void CDspTreeTab::AddDetailItems(const std::vector<std::string>& features) {
    LONG level = 0;
    try {
        // One less than the layout level is one step deeper than AddNodeItem would place that
        // node: at layout level 3 the node gets 1 and these items get 2, which makes them its
        // children.
        level = m_data->GetLayoutLevel("ND_T007_Detail") - 1;
    } catch (const std::invalid_argument&) {
        return;
    }
    for (const std::string& feature : features) {
        OPTITEM item{};
        item.cbSize = sizeof(OPTITEM);
        item.Level = static_cast<BYTE>(std::clamp<LONG>(level, 0, 255));
        item.Flags = OPTIF_CALLBACK;
        auto* record = new CTreeItemData();
        record->feature = feature;
        if (m_data->GetFeatureDisplayNameStr(feature, record->displayName))
            record->displayName = RemoveMnemonicMarks(record->displayName);
        else
            record->displayName = Utf8ToWide(feature);
        if (m_data->GetOptionNameList(feature, record->options, 0) != S_OK) record->options.clear();
        item.UserData = reinterpret_cast<ULONG_PTR>(record);
        item.pName = record->displayName.data();
        item.pOptType = CreateOptType(feature);
        AddOptItem(item);
    }
}

// ---- Refreshing from the data manager ------------------------------------------------

bool CDspTreeTab::UpdateSelection(OPTITEM& item) {
    const CTreeItemData* record = RecordOf(item);
    if (record == nullptr || record->feature.empty() || item.pOptType == nullptr) return false;
    // Starts from the present selection, so a value that cannot be read, or a push button, ends up
    // unchanged.
    LONG sel = item.Sel;
    if (item.pOptType->Type == TVOT_UDARROW) {
        LONG value = 0;
        if (m_data->GetOptionInt(record->feature, &value) == S_OK) sel = value;
    } else if (item.pOptType->Type == TVOT_COMBOBOX) {
        std::string option;
        if (m_data->GetOptionString(record->feature, option) == S_OK) {
            const DWORD index = m_data->GetOptionIndexStr(record->feature, option);
            // An option the list does not hold leaves the selection alone.
            if (index < item.pOptType->Count) sel = static_cast<LONG>(index);
        }
    }
    // The changed flag is set only for a real difference, so the common UI is not asked to redraw
    // for nothing.
    if (sel == item.Sel) return false;
    item.Sel = sel;
    item.Flags |= OPTIF_CHANGED;
    return true;
}

// Gives the extra flags an item needs when the user may not change settings. Dimmed and hidden
// items need none, as UpdateItemState has already marked them. Buttons that only show help or open
// a dialog stay usable, while a list with action 0 is disabled.
DWORD CDspTreeTab::GetReadOnlyItemFlags(const std::string& feature, LONG action, BYTE type) {
    if (action >= kActionReadOnlyLimit) return 0;
    if (feature.empty() || type != TVOT_PUSHBUTTON) return OPTIF_DISABLED;
    if (feature == "Help") return 0;
    std::vector<std::string> values;
    if (FeatureAttribute(feature, "*Action:", values) && !values.empty() &&
        values.front() == "OpenDialog")
        return 0;
    return OPTIF_DISABLED;
}

bool CDspTreeTab::UpdateItemState(OPTITEM& item) {
    const CTreeItemData* record = RecordOf(item);
    if (record == nullptr || record->feature.empty()) return false;
    bool changed = false;
    // Without a constraint handler every feature counts as unconstrained.
    const LONG action =
        m_cstHandler != nullptr ? m_cstHandler->GetFeatureState(record->feature) : kActionNormal;
    if (action == kActionDimOut) {
        if ((item.Flags & OPTIF_DISABLED) == 0) {
            item.Flags |= OPTIF_DISABLED | OPTIF_CHANGED;
            changed = true;
        }
    } else if (action == kActionHide) {
        if ((item.Flags & OPTIF_HIDE) == 0) {
            item.Flags |= OPTIF_HIDE | OPTIF_CHANGED;
            changed = true;
        }
    } else if (action == kActionNormal) {
        // Only the normal action takes the two flags away. The warning and selection actions, 2 to
        // 5, leave the item's flags as they were.
        if ((item.Flags & (OPTIF_DISABLED | OPTIF_HIDE)) != 0) {
            item.Flags &= ~(OPTIF_DISABLED | OPTIF_HIDE);
            item.Flags |= OPTIF_CHANGED;
            changed = true;
        }
    }
    if (TypeOf(item) == TVOT_COMBOBOX && UpdateOptionStates(item)) {
        item.Flags |= OPTIF_CHANGED;
        changed = true;
    }
    // This has to come last, because the normal branch above clears OPTIF_DISABLED at each refresh
    // and the read-only mark must be put back afterwards.
    if (!HasPermission() && item.pOptType != nullptr)
        item.Flags |= GetReadOnlyItemFlags(record->feature, action, item.pOptType->Type);
    return changed;
}

bool CDspTreeTab::UpdateExtensionState(OPTITEM& item) {
    const CTreeItemData* record = RecordOf(item);
    if (record == nullptr || record->subFeature.empty() || m_cstHandler == nullptr) return false;
    // The state of the sub-feature governs only the extension; the main item beside it may be in a
    // different state.
    const LONG action = m_cstHandler->GetFeatureState(record->subFeature);
    if (action == kActionDimOut)
        item.Flags |= OPTIF_EXT_DISABLED;
    else if (action == kActionHide)
        item.Flags |= OPTIF_EXT_HIDE;
    else if (action == kActionNormal)
        item.Flags &= ~(OPTIF_EXT_DISABLED | OPTIF_EXT_HIDE);
    else
        return false;
    // No comparison with the earlier flags is made: any dim-out, hide or normal action reports a
    // change.
    item.Flags |= OPTIF_CHANGED;
    return true;
}

void CDspTreeTab::SetOptionIcon(OPTPARAM& param) {
    // Tells the common UI to read IconID as an icon handle instead of a resource id.
    param.Flags |= OPTPF_ICONID_AS_HICON;
    std::u16string library;
    if (!m_data->GetLayoutText("Layout", library)) return;
    const UINT id = kConflictIcon;
    (void)kConflictIconOld;  // the icon of platform versions before 6
    HMODULE module = m_data->FindResourceModule(library, id, MAKEINTRESOURCEW(14));
    if (module == nullptr) return;
    // A shared icon is owned by the system and must not be destroyed, which is why FreeItem
    // releases no icons.
    HANDLE icon = LoadImageW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(id), IMAGE_ICON,
                             0, 0, LR_SHARED);
    param.IconID = reinterpret_cast<ULONG_PTR>(icon);
}

bool CDspTreeTab::UpdateOptionStates(OPTITEM& item) {
    const CTreeItemData* record = RecordOf(item);
    OPTTYPE* type = item.pOptType;
    if (record == nullptr || type == nullptr || type->pOptParam == nullptr) return false;
    CCstOptionsInfo constrained;
    // All constraints on the feature's options are fetched once, and the loop below matches them
    // to the list entries by option name.
    if (m_cstHandler != nullptr)
        m_cstHandler->CollectConstrainedOptions(nullptr, 0, record->feature, &constrained);
    const bool warnings = IsWarningDisplayOn(m_data->GetDeviceModelMgr());
    for (WORD i = 0; i < type->Count; ++i) {
        OPTPARAM& param = type->pOptParam[i];
        // Each entry starts from the generic icon, so a warning from an earlier refresh disappears
        // once its constraint is gone.
        param.IconID = IDI_CPSUI_GENERIC_OPTION;
        bool counted = false;
        // The record's options and the visible parameters are separate lists, so the index is
        // checked against both sizes.
        if (i < record->options.size()) {
            for (const COptionEntry& entry : constrained.GetList()) {
                if (entry.option != record->options[i]) continue;
                // The flags are rebuilt for every match, so when an option has several entries the
                // last one sets them.
                param.Flags = 0;
                switch (entry.action) {
                    case kActionHide:
                        param.Flags |= OPTPF_HIDE;
                        counted = true;
                        break;
                    case kActionDimOut:
                        param.Flags |= OPTPF_DISABLED;
                        counted = true;
                        break;
                    case kActionNotAllow:
                        param.IconID = IDI_CPSUI_STOP;
                        counted = true;
                        break;
                    case kActionSelection:
                        SetOptionIcon(param);
                        counted = true;
                        break;
                    case kActionChange:
                    case kActionSelectionChange:
                        // With warnings switched off the option keeps the generic icon, but it
                        // still counts as handled.
                        if (warnings) SetOptionIcon(param);
                        counted = true;
                        break;
                    default:
                        break;
                }
            }
        }
        // Drops the low four bits, among them hide, disabled and the icon handle flag. If that
        // last one stayed set, the generic icon's resource id would be taken for a handle.
        if (!counted) param.Flags &= 0xF0;
    }
    // Reports a change for any list with entries, without comparing old and new states, so combo
    // boxes are flagged at every refresh.
    return type->Count > 0;
}

bool CDspTreeTab::RefreshItems() {
    // The handler's states are brought up to date first, since the loop reads them for each item.
    if (m_cstHandler != nullptr) m_cstHandler->RefreshFeatureStates();
    bool changed = false;
    for (OPTITEM& item : m_items) {
        if (UpdateItemState(item)) changed = true;
        CTreeItemData* record = RecordOf(item);
        if (record == nullptr) continue;
        if (item.pOptType != nullptr && UpdateSelection(item)) changed = true;
        if (item.pExtChkBox != nullptr && !record->subFeature.empty()) {
            std::string option;
            // An option that cannot be read is treated as not being on, which clears the check
            // mark.
            if (m_data->GetOptionString(record->subFeature, option) != S_OK) option.clear();
            const bool checked = (item.Flags & OPTIF_ECB_CHECKED) != 0;
            if (IsOnValue(option) && !checked) {
                item.Flags |= OPTIF_ECB_CHECKED | OPTIF_CHANGED;
                changed = true;
            } else if (!IsOnValue(option) && checked) {
                item.Flags &= ~OPTIF_ECB_CHECKED;
                item.Flags |= OPTIF_CHANGED;
                changed = true;
            }
            if (UpdateExtensionState(item)) changed = true;
        }
    }
    return changed;
}

// Writes the described default of every feature and check box in the tree and refreshes once at
// the end, so that the constraints are judged on the complete set. Features without a default keep
// their value.
bool CDspTreeTab::ResetToDefaults() {
    std::vector<std::string> values;
    for (OPTITEM& item : m_items) {
        const CTreeItemData* record = RecordOf(item);
        if (record == nullptr || record->feature.empty()) continue;
        if (FeatureAttribute(record->feature, "DefaultOption", values) && !values.empty())
            m_data->SetOptionString(record->feature, values.front());
        if (item.pExtChkBox != nullptr && !record->subFeature.empty() &&
            FeatureAttribute(record->subFeature, "DefaultOption", values) && !values.empty())
            m_data->SetOptionString(record->subFeature, values.front());
    }
    return RefreshItems();
}

// ---- User actions ----------------------------------------------------------------

LONG CDspTreeTab::OnSelectOption(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    if (record == nullptr || record->feature.empty()) return CPSUICB_ACTION_NONE;
    std::string option;
    if (TypeOf(*item) == TVOT_UDARROW) {
        // For an up-down control the selection is the number itself, so 25 is stored as the option
        // text "25".
        option = std::to_string(item->Sel);
    } else {
        // A selection outside the options picks nothing.
        if (item->Sel < 0 || static_cast<size_t>(item->Sel) >= record->options.size()) {
            // Puts the stored option back into the item, and the result makes the common UI redraw
            // it.
            UpdateSelection(*item);
            return CPSUICB_ACTION_OPTIF_CHANGED;
        }
        option = record->options[static_cast<size_t>(item->Sel)];
    }
    bool refreshed = false;
    if (m_data->ChangeOptionWithMessages(record->feature, option, m_cstHandler, param->hDlg)) {
        std::vector<std::string> action;
        if (m_data->GetOptionDDAttribute(record->feature, option, "*Action:", action) == S_OK &&
            action.size() >= 2 && action[0] == "OpenDialog")
            OpenDialogItem(action[1], param->hDlg);
        // The refresh waits until a dialog opened by the chosen option has closed, because the
        // dialog may change settings as well.
        RefreshItems();
        refreshed = true;
    }
    // If the change was refused, this restores the stored value: with option 1 stored and 3
    // picked, the selection goes back to 1 and the item is redrawn.
    const bool selectionChanged = UpdateSelection(*item);
    return refreshed || selectionChanged ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::OnExtCheckBoxChanged(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    if (record == nullptr || record->subFeature.empty()) return CPSUICB_ACTION_NONE;
    std::list<std::string> options;
    if (m_data->GetOptionNameVector(record->subFeature, options, 0) != S_OK) options.clear();
    // The flag already shows the new state, the one the user has just chosen.
    const bool checked = (item->Flags & OPTIF_ECB_CHECKED) != 0;
    std::string chosen;
    for (const std::string& option : options)
        if (checked ? IsOnValue(option) : IsOffValue(option)) chosen = option;
    // Whether or not the option could be set, the items are refreshed: the
    // common UI has already toggled the check mark, and a refused change
    // must not look made.
    m_data->SetOptionString(record->subFeature, chosen);
    RefreshItems();
    return CPSUICB_ACTION_OPTIF_CHANGED;
}

LONG CDspTreeTab::OnOpenDialogItem(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    std::string dialog;
    // The page is marked as changed only when the dialog was closed with OK; a cancelled dialog
    // leaves it clean.
    if (record != nullptr && OpenDialogAction(record->subFeature, dialog) &&
        OpenDialogItem(dialog, param->hDlg) == IDOK)
        MarkPageChanged(param->hDlg);
    return CPSUICB_ACTION_NONE;
}

// Help and Defaults are recognised by feature name and handled here. Other buttons open the dialog
// named in their action, and one without such an action does nothing.
LONG CDspTreeTab::OnButtonPressed(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    if (record == nullptr) return CPSUICB_ACTION_NONE;
    if (record->feature == "Help") {
        std::u16string file;
        const std::string topic = HelpTopic();
        if (m_info != nullptr && m_info->GetHelpFile(file) && !topic.empty()) {
            // HTML Help takes the file and the topic inside it joined by two colons.
            const std::u16string path = file + u"::" + Utf8ToWide(topic);
            HtmlHelpW(HelpCaller(), path.c_str(), HH_DISPLAY_TOPIC, 0);
        }
        return CPSUICB_ACTION_NONE;
    }
    if (record->feature == "Defaults")
        return ResetToDefaults() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
    std::string dialog;
    if (OpenDialogAction(record->feature, dialog) && OpenDialogItem(dialog, param->hDlg) == IDOK) {
        MarkPageChanged(param->hDlg);
        return RefreshItems() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
    }
    return CPSUICB_ACTION_NONE;
}

// Runs the named dialog and returns its result. When no dialog can be made the result is 0, which
// differs from IDOK, so callers treat it like a cancelled one.
LONG CDspTreeTab::OpenDialogItem(const std::string& name, HWND window) {
    CDspCreator creator;
    std::unique_ptr<CDspDlg> dialog;
    try {
        dialog.reset(creator.CreateDialog(
            m_info, m_data, m_info != nullptr ? m_info->HasPermission() : HasPermission(), name));
    } catch (const std::invalid_argument&) {
        // A dialog the layout does not hold opens nothing.
        return 0;
    }
    if (!dialog) return 0;
    dialog->SetParentWindow(window);
    if (name == "DLG_D027_EMailJobConfirmation") {
        // The command works on a raw pointer. The dialog is declared earlier and therefore
        // outlives it.
        CUICmd_OpenDlg_EmailJobConfirmation command(dialog.get(), m_data);
        return command.Execute();
    }
    CUICmd_OpenDlg command(dialog.get(), m_data);
    return command.Execute();
}

LONG CDspTreeTab::OnApply(CPSUICBPARAM*) {
    // The sheet's permission counts when there is a sheet; the tab's own is the fallback. Without
    // permission nothing is passed on.
    if (m_info != nullptr ? !m_info->HasPermission() : !HasPermission()) return CPSUICB_ACTION_NONE;
    if (m_info != nullptr && m_info->GetSheetParam() != nullptr) {
        PFNCOMPROPSHEET callback = m_info->GetComPropSheetCallback();
        // A missing callback or a result of -1 means the sheet did not take the result. The
        // returned action then keeps the sheet open instead of letting it close as if applied.
        if (callback == nullptr || callback(m_info->GetComPropSheet(), CPSFUNC_SET_RESULT,
                                            GetPageHandle(), CPSUI_OK) == -1)
            return CPSUICB_ACTION_NO_APPLY_EXIT;
    }
    RefreshItems();
    return CPSUICB_ACTION_ITEMS_APPLIED;
}

// ---- Activation, help and focus ----------------------------------------------------

void CDspTreeTab::SetupTreeView(HWND tree) {
    std::u16string file;
    if (m_info == nullptr || !m_info->GetHelpFile(file)) file.clear();
    const std::string topic = HelpTopic();
    CContextMenu* menu = nullptr;
    try {
        // The unique pointer frees the half-made menu if building it throws. After release, the
        // tree subclass becomes the owner.
        auto made =
            std::make_unique<CContextMenu>(m_info, m_data, tree, "MN_AdvancedContextMenu", topic);
        made->Build();
        menu = made.release();
    } catch (const std::invalid_argument&) {
        // A layout without the menu: a right click shows nothing.
    }
    m_treeSubclass.SetHelpPath(topic.empty() ? file : file + u"::" + Utf8ToWide(topic));
    m_treeSubclass.SetContextMenu(menu);
    // Attached last, so the help path and the menu are in place before the window's messages
    // arrive.
    m_treeSubclass.Attach(tree);
}

// Stretches the tree over the page while keeping its upper left offset as an equal margin on the
// far sides. At offset 10, 12 in a client area of 300 by 400 it becomes 280 by 376.
void CDspTreeTab::PlaceTreeView(HWND tree) {
    HWND parent = GetParent(tree);
    RECT own{};
    RECT outer{};
    RECT client{};
    if (!GetWindowRect(tree, &own) || !GetWindowRect(parent, &outer) ||
        !GetClientRect(parent, &client))
        return;
    const int x = own.left - outer.left;
    const int y = own.top - outer.top;
    // On a page smaller than the two margins the size would turn negative, so it is held at 0.
    MoveWindow(tree, x, y, std::max(0, static_cast<int>(client.right) - 2 * x),
               std::max(0, static_cast<int>(client.bottom) - 2 * y), TRUE);
}

LONG CDspTreeTab::OnSetActive(CPSUICBPARAM* param) {
    HWND page = param->hDlg;
    // The page is subclassed once, whereas the tree's menu, help path and place are renewed at
    // every activation.
    if (GetPageSubclass() == nullptr) CreatePageSubclass(page);
    if (HWND tree = FindWindowExW(page, nullptr, u"SysTreeView32", nullptr)) {
        SetupTreeView(tree);
        PlaceTreeView(tree);
    }
    // Settings may have changed on another tab since the last visit, so the items are read again
    // here.
    return RefreshItems() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

LONG CDspTreeTab::OnItemFocus(CPSUICBPARAM* param) {
    OPTITEM* item = param->pCurItem;
    CTreeItemData* record = item != nullptr ? RecordOf(*item) : nullptr;
    // Lists, up-down controls and headings end here, since only push buttons have a text to
    // adjust.
    if (item == nullptr || TypeOf(*item) != TVOT_PUSHBUTTON) return CPSUICB_ACTION_NONE;
    if (record != nullptr && (record->feature == "OpenVersions" || record->feature == "Defaults"))
        return CPSUICB_ACTION_NONE;
    std::u16string suffix;
    if (m_data->LoadDescriptionString(kTitleSuffixString, suffix))
        m_buttonSubclass.SetText(m_buttonSubclass.GetText() + suffix);
    return CPSUICB_ACTION_NONE;
}

}  // namespace Zqpf
