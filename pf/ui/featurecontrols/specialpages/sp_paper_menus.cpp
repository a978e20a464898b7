/*
 * Fills and runs the paper popups: two factories turn layout names into menu objects, which
 * influence each other only through the option data they share. Picking a paper option goes
 * through the base class and then switches the tray-8 inserters off. Picking a tray clears the
 * no-change flags and writes a whole paper, while the no-change entry turns those flags on again.
 * Features of the second paper carry the suffix 2nd, and when CoverOptions is Both the cover and
 * tray handlers write to both papers.
 */
#include "ui/featurecontrols/specialpages/sp_paper_menus.h"

#include <initializer_list>
#include <memory>
#include <new>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/menu.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_info.h"
#include "ui/featurecontrols/specialpages/sp_dialog_controls.h"
#include "ui/specialpages/sp_paper_display_info.h"

namespace Zqpf {

namespace {

// AreAllNoChange and SetAllNoChange both walk this table, so the test and the write cover the same
// flags.
constexpr const char* kNoChangeFlags[] = {"SPPaperSizeNoChange", "SPPaperColorNoChange",
                                          "SPPaperTypeNoChange"};

}  // namespace

// ---- Paper options -------------------------------------------------------------------------

void CMenuItems_SPPaper::CreateDspInfo() {
    if (IsMultiEdit())
        SetDspInfo(std::make_unique<CDspInfo_NoChange>(m_data));
    else
        SetDspInfo(std::make_unique<CDspInfo_SPPaper>(m_data));
    GetChangeFlags();
    if (m_dspInfo) m_dspInfo->UpdateValue();
}

void CMenuItems_SPPaper::Build() {
    // The display information has to be replaced before the entries are built, or the popup would
    // be filled from the options of the previous opening.
    CreateDspInfo();
    BuildItem();
}

bool CMenuItems_SPPaper::IsMultiEdit() { return IsSPMultiEdit(); }

bool CMenuItems_SPPaper::HasSeparatorAfter(DWORD index) {
    // Only the no-change entry asks for a separator, and OnMenuCommand counts on that when it maps
    // command numbers back to options.
    return m_dspInfo && m_dspInfo->GetOptionKeyword(index) == kSPNoChangeOption;
}

bool CMenuItems_SPPaper::OnMenuCommand(WORD id) {
    // m_nextId is the first number past this menu's block, so it is excluded.
    if (id < m_firstId || id >= m_nextId) return false;
    // The separator behind the no-change entry holds one number.
    if (IsMultiEdit() && id > m_firstId) {
        // With m_firstId 100 the no-change entry is 100, the separator 101 and the first real
        // option 102. Number 101 is taken without effect, and 102 goes on as 101, which is the
        // first number plus option index 1.
        if (id == m_firstId + 1) return true;
        --id;
    }
    CMenuItems::OnMenuCommand(id);
    // Both inserters are switched off whichever paper the menu is for, and before the copy below,
    // because the inserter settings are among the copied ones.
    SwitchOffWhenOn(m_data, "SPTray8Inserter");
    SwitchOffWhenOn(m_data, "SPTray8Inserter2nd");
    GetChangeFlags();
    if (m_dspInfo) m_dspInfo->UpdateValue();
    if (!IsCurrentOption(m_data, "CoverOptions", "Both")) return true;
    // The two arrays name the same settings in the same order and share the count 5, so a new
    // setting has to enter both at the same position, with the count raised.
    static const char* const kFirst[] = {"SPPaperSize", "SPPaperType", "SPPaperColor",
                                         "SPTray8Inserter", "OpenSPAdvancedPaperSelection"};
    static const char* const kSecond[] = {"SPPaperSize2nd", "SPPaperType2nd", "SPPaperColor2nd",
                                          "SPTray8Inserter2nd", "OpenSPAdvancedPaperSelection2nd"};
    // The paper just edited is passed first: the 2nd set for a back cover menu, the plain set for
    // a cover menu. Insert and exception menus match neither branch and copy nothing.
    if (IsOneOf(m_name,
                {"MI_BackCoverPaperSize", "MI_BackCoverPaperColor", "MI_BackCoverPaperType"}))
        CopySPPaper(m_data, kSecond, kFirst, 5);
    else if (IsOneOf(m_name, {"MI_CoverPaperSize", "MI_CoverPaperColor", "MI_CoverPaperType"}))
        CopySPPaper(m_data, kFirst, kSecond, 5);
    return true;
}

// ---- No change -----------------------------------------------------------------------------

bool CMenuAction_SPNoChange::AreAllNoChange() {
    for (const char* flag : kNoChangeFlags)
        if (IsCurrentOption(m_data, flag, "Off")) return false;
    return true;
}

void CMenuAction_SPNoChange::SetAllNoChange() {
    for (const char* flag : kNoChangeFlags)
        if (IsCurrentOption(m_data, flag, "Off")) m_data->SetOptionString(flag, "On");
}

void CMenuAction_SPNoChange::BuildItem() {
    // Outside multi-edit no item is added, so the popup has no such line.
    if (!IsSPMultiEdit()) return;
    // The text is kept in a member because AddItem gets a pointer into it, and that buffer should
    // outlive this call.
    m_itemText = GetItemText();
    AddItem(MIIM_STATE | MIIM_ID | MIIM_TYPE, MFT_STRING, GetItemState(), m_itemText.data());
}

std::u16string CMenuAction_SPNoChange::GetItemText() { return TranslateText(GetFeatureText()); }

UINT CMenuAction_SPNoChange::GetItemState() {
    const bool permitted = m_info == nullptr || m_info->HasPermission();
    // Missing permission wins over the check mark: the flags are not even looked at, and the line
    // is only grayed.
    if (!permitted) return MFS_GRAYED;
    return AreAllNoChange() ? MFS_CHECKED : 0;
}

bool CMenuAction_SPNoChange::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    // This entry never turns the flags off; picking it again changes nothing, and picking a tray
    // in CMenuItems_SPPaperInDevice is what clears them.
    if (!AreAllNoChange()) SetAllNoChange();
    return true;
}

// ---- Tray 8 --------------------------------------------------------------------------------

std::u16string CMenuAction_SPTray8Inserter::GetItemText() {
    return TranslateText(GetFeatureText());
}

UINT CMenuAction_SPTray8Inserter::GetItemState() {
    // The bits are combined, so unlike the no-change entry this line can be grayed and still carry
    // its check mark.
    UINT state = GetMenuState(GetDisplayState());
    if (m_info != nullptr && !m_info->HasPermission()) state |= MFS_GRAYED;
    if (IsCurrentOption(m_data, GetFeatureName().c_str(), "On")) state |= MFS_CHECKED;
    return state;
}

bool CMenuAction_SPTray8Inserter::OnMenuCommand(WORD id) {
    if (id < m_firstId || id >= m_nextId) return false;
    // The entry only switches on: when the feature does not read Off, the command is taken without
    // effect.
    if (!IsCurrentOption(m_data, GetFeatureName().c_str(), "Off") || !m_dspInfo) return true;
    for (DWORD i = 0; i < m_dspInfo->GetOptionCount(); ++i) {
        if (m_dspInfo->GetOptionKeyword(i) != "On") continue;
        CCstMessageCreator creator(m_data, MessageContextOf(m_data), m_dialog);
        // The choice goes through OnUserSelect with a message creator instead of a direct write,
        // and the position passed is the result of CountShownBefore, not the option index i.
        m_dspInfo->OnUserSelect(&creator, m_dspInfo->CountShownBefore(i));
        break;
    }
    return true;
}

// ---- Tray papers ---------------------------------------------------------------------------

void CMenuItems_SPPaperInDevice::SetFeatureNames() {
    // For the second paper this gives names such as SPPaperSize2nd, which IsEntryCurrent reads.
    const std::string suffix = IsSecond() ? "2nd" : "";
    m_sizeFeature = "SPPaperSize" + suffix;
    m_colourFeature = "SPPaperColor" + suffix;
    m_typeFeature = "SPPaperType" + suffix;
}

bool CMenuItems_SPPaperInDevice::IsEntryCurrent(const CTrayEntry& entry) {
    // A single flag that is On is enough to rule out the tray line.
    for (const char* flag : {"SPPaperSizeNoChange", "SPPaperTypeNoChange", "SPPaperColorNoChange"})
        if (IsCurrentOption(m_data, flag, "On")) return false;
    bool ok = false;
    // The ok test keeps a failed read from passing as a match, whatever text it returned.
    if (Read(m_sizeFeature, ok) != entry.size || !ok) return false;
    if (Read(m_typeFeature, ok) != entry.type || !ok) return false;
    if (Read(m_colourFeature, ok) != entry.colour || !ok) return false;
    // A named size is settled by now; only a custom size needs its dimensions compared as well.
    if (entry.size != "SpecifySize") return true;
    const std::string suffix = IsSecond() ? "2nd" : "";
    LONG width = 0;
    LONG length = 0;
    if (m_data->GetOptionInt("SPCustomPageWidth" + suffix, &width) != S_OK ||
        m_data->GetOptionInt("SPCustomPageLength" + suffix, &length) != S_OK)
        return false;
    // The entry's dimensions are a hundred times finer than the settings, and the division drops
    // the remainder: 21050 compares as 210. ApplyTo divides the same way, so an entry it has
    // written is recognised here.
    return width == entry.width / 100 && length == entry.length / 100;
}

bool CMenuItems_SPPaperInDevice::ApplyTo(const CTrayEntry& entry, bool second) {
    const std::string suffix = second ? "2nd" : "";
    // A tray's custom size is the special page's own, never the job's.
    if (entry.size == "SpecifySize") {
        m_data->SetOptionInt("SPCustomPageWidth" + suffix, entry.width / 100);
        m_data->SetOptionInt("SPCustomPageLength" + suffix, entry.length / 100);
    }
    // The chain stops at the first setting that fails, so a refused size leaves type and colour
    // untouched.
    return SetFeatureOption("SPPaperSize" + suffix, entry.size) &&
           SetFeatureOption("SPPaperType" + suffix, entry.type) &&
           SetFeatureOption("SPPaperColor" + suffix, entry.colour);
}

bool CMenuItems_SPPaperInDevice::SelectEntry(const CTrayEntry& entry) {
    if (m_data == nullptr) return false;
    for (const char* flag : {"SPPaperSizeNoChange", "SPPaperTypeNoChange", "SPPaperColorNoChange"})
        m_data->SetOptionString(flag, "Off");
    // Only the inserter of this menu's paper is switched off here; the other one follows below
    // when both covers share a paper.
    m_data->SetOptionString(IsSecond() ? "SPTray8Inserter2nd" : "SPTray8Inserter", "Off");
    std::string covers;
    if (m_data->GetOptionString("CoverOptions", covers) != S_OK) return false;
    if (covers == "Both") {
        m_data->SetOptionString("SPTray8Inserter", "Off");
        m_data->SetOptionString("SPTray8Inserter2nd", "Off");
        ApplyTo(entry, false);
        return ApplyTo(entry, true);
    }
    return ApplyTo(entry, IsSecond());
}

CMenuEntry* CreateSpecialPagesMenu(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                   const std::string& name, WORD firstId) {
    // The result is null for an unknown name and also when memory runs out, so a caller cannot
    // tell the two apart.
    if (IsOneOf(name, {"MN_CoverSelectPaper", "MN_BackCoverSelectPaper", "MN_InsertSelectPaper",
                       "MN_ExceptionSelectPaper"}))
        return new (std::nothrow) CMenu_SPSelectPaper(info, data, dialog, name, firstId);
    return nullptr;
}

CMenuEntry* CreateSpecialPagesMenuItem(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                       const std::string& name, WORD firstId) {
    // One class serves all twelve names; the object keeps its name, and OnMenuCommand uses it to
    // tell cover menus from back cover menus.
    if (IsOneOf(name, {"MI_CoverPaperSize", "MI_CoverPaperColor", "MI_CoverPaperType",
                       "MI_BackCoverPaperSize", "MI_BackCoverPaperColor", "MI_BackCoverPaperType",
                       "MI_InsertPaperSize", "MI_InsertPaperColor", "MI_InsertPaperType",
                       "MI_ExceptionPaperSize", "MI_ExceptionPaperColor", "MI_ExceptionPaperType"}))
        return new (std::nothrow) CMenuItems_SPPaper(info, data, dialog, name, firstId);
    // The name passed on also decides between first and second paper, through IsSecond.
    if (name == "MI_SPPaperInDevice" || name == "MI_SPPaperInDevice2nd")
        return new (std::nothrow) CMenuItems_SPPaperInDevice(info, data, dialog, name, firstId);
    if (name == "MI_SPNoChange")
        return new (std::nothrow) CMenuAction_SPNoChange(info, data, dialog, name, firstId);
    if (name == "MI_SPTray8Inserter" || name == "MI_SPTray8Inserter2nd")
        return new (std::nothrow) CMenuAction_SPTray8Inserter(info, data, dialog, name, firstId);
    return nullptr;
}

}  // namespace Zqpf
