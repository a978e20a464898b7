/*
 * Builds and serves the paper menus: pop-ups opened from summary buttons, item texts for sizes and
 * trays, and check marks on the lines that open dialogs. Menu ids, shown positions and option
 * indexes are three different counts, and the code converts between them at each step. The size
 * menu also reserves one id for a separator while it is being built, and GetDisplayIndex later
 * takes that id out again when a command arrives.
 */
#include "ui/featurecontrols/paper_menus.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/dialog.h"
#include "ui/controls/ctr_creator.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/paper_summary.h"

namespace Zqpf {

namespace {

// The value of MF_CHECKED, added to the flags of the base class.
constexpr UINT kCheckMark = 0x0008;
constexpr size_t kCustomSizeTextLimit = 255;

std::u16string Decimal(LONG value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// Replaces the first two placeholders in order and copies everything else, a third placeholder
// included. "%s x %ls" with 210 and 297 gives "210 x 297". Inserted text is not searched again,
// and the result is cut to limit characters at the end.
std::u16string FillTextPlaceholders(const std::u16string& format, const std::u16string& first,
                                    const std::u16string& second, size_t limit) {
    std::u16string out;
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (used < 2 && format[i] == u'%' && i + 1 < format.size()) {
            // "%s" or "%ls": a wide-string placeholder.
            size_t end = i + 1;
            // The l is skipped only if another character follows, so the next test stays inside
            // the text.
            if (format[end] == u'l' && end + 1 < format.size()) ++end;
            if (format[end] == u's') {
                out += used == 0 ? first : second;
                ++used;
                i = end;
                continue;
            }
        }
        out += format[i];
    }
    if (out.size() > limit) out.resize(limit);
    return out;
}

// ---- Summary buttons ----------------------------------------------------------------

void OpenSummaryMenu(CCtrlBase& control, HWND button, const std::string& summary,
                     const std::string& menu) {
    IDataMgr* data = control.GetDataMgr();
    // The menu opens below the summary box if the layout names one and the dialog contains it,
    // otherwise below the button itself.
    HWND target = button;
    std::u16string library;
    UINT id = 0;
    if (GetLayoutResourceId(data, summary, "Resource", library, id)) {
        HWND box = GetDlgItem(control.GetDlgWindow(), static_cast<int>(id));
        if (box != nullptr) target = box;
    }
    CCtrCreator creator(control.GetSystemUIInfo(), data);
    std::unique_ptr<CMenuEntry> entry(
        creator.CreateMenu(control.GetDlgWindow(), kKindMenu, menu, 1));
    // The cast gives null both for a failed creation and for an entry that is not a CMenu. The
    // entry is owned here and is destroyed when the function ends.
    if (auto* built = dynamic_cast<CMenu*>(entry.get())) built->ShowBelow(target);
}

void CButton_SelectPaper::OpenMenu(const std::string& menu) {
    OpenSummaryMenu(*this, m_window, m_summary, menu);
}

void CButton_SPSelectPaper::OpenMenu(const std::string& menu) {
    OpenSummaryMenu(*this, m_window, m_summary, menu);
}

// ---- CMenuItems_PaperSize -----------------------------------------------------------

std::u16string CMenuItems_PaperSize::GetItemText(DWORD index) {
    // Only "SpecifySize" has placeholders to fill; other options show their display name
    // unchanged.
    if (!m_dspInfo) return {};
    const std::u16string& shown = m_dspInfo->GetOptionDisplayName(index);
    if (m_dspInfo->GetOptionKeyword(index) != "SpecifySize") return shown;
    LONG width = 0;
    LONG length = 0;
    if (m_data != nullptr) {
        try {
            m_data->GetOptionInt("CustomPageWidth", &width);
            m_data->GetOptionInt("CustomPageLength", &length);
        } catch (const std::invalid_argument&) {
            // Both values are reset, so a width is not shown beside a length that could not be
            // read.
            width = length = 0;
        }
    }
    // The stored values are ten times the shown ones, and the division drops the remainder: 2159
    // is shown as 215.
    return FillTextPlaceholders(shown, Decimal(width / 10), Decimal(length / 10),
                                kCustomSizeTextLimit);
}

// Reads the FormType attribute of a size. On failure type keeps its old value, so callers must
// check the result.
bool CMenuItems_PaperSize::ReadFormType(DWORD index, LONG& type) {
    if (!m_dspInfo || m_data == nullptr || index >= m_dspInfo->GetOptionCount()) return false;
    DWORD kind = 0;
    DWORD size = 0;
    const BYTE* value = nullptr;
    try {
        if (m_data->GetOptionAttribute("PaperSize", m_dspInfo->GetOptionKeyword(index).c_str(),
                                       "FormType", &kind, &value, &size) != S_OK)
            return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
    if (value == nullptr || size < sizeof(LONG)) return false;
    // Copied bytewise because a BYTE pointer need not be aligned for a LONG.
    std::memcpy(&type, value, sizeof(LONG));
    return true;
}

// Places at most one separator, between a size of form type 0 and a next visible size of type 1 to
// 3. A true result also records the separator's id, so the call changes state and belongs to
// building the menu in item order.
bool CMenuItems_PaperSize::HasSeparatorAfter(DWORD index) {
    if (m_separator != 0 || !m_dspInfo) return false;
    LONG type = 0;
    if (!ReadFormType(index, type) || type != 0) return false;
    DWORD next = index + 1;
    const DWORD count = m_dspInfo->GetOptionCount();
    while (next < count && m_dspInfo->GetOptionState(next) == kOptStateHidden) ++next;
    if (next >= count) return false;
    if (!ReadFormType(next, type)) return false;
    if (type < 1 || type > 3) return false;
    // The separator takes the next free number.
    m_separator = m_nextId;
    return true;
}

DWORD CMenuItems_PaperSize::GetDisplayIndex(WORD id) {
    // Ids behind the separator are one too high. With first id 100 and separator 103, id 102 gives
    // position 2 and id 104 gives position 3. The separator's own id must be sorted out before the
    // call.
    DWORD position = static_cast<DWORD>(id - m_firstId);
    if (m_separator != 0 && id >= m_separator) --position;
    return position;
}

bool CMenuItems_PaperSize::OnMenuCommand(WORD id) {
    // False means that the id belongs to another group of items. From here on the command counts
    // as handled, even if it changes nothing.
    if (id < m_firstId || id >= m_nextId) return false;
    if (!m_dspInfo) return true;
    // The separator's own number picks no size.
    if (m_separator != 0 && id == m_separator) return true;
    const DWORD position = GetDisplayIndex(id);
    // Guards the conversion below against an id beyond the last shown option.
    if (position >= m_dspInfo->CountShownBefore(m_dspInfo->GetOptionCount())) return true;
    const DWORD option = m_dspInfo->ShownToOptionIndex(position);
    // The custom size is not stored here but handed to OnOptionSelected.
    if (m_dspInfo->GetOptionKeyword(option) == "SpecifySize") {
        OnOptionSelected(option);
        return true;
    }
    std::u16string context;
    if (m_data != nullptr) m_data->GetLayoutText("String", context);
    CCstMessageCreator creator(m_data, context, m_dialog);
    // Expects the shown position, not the option index computed above.
    m_dspInfo->OnUserSelect(&creator, position);
    return true;
}

// ---- CMenuItems_InputBin ------------------------------------------------------------

CMenuItems_InputBin::CMenuItems_InputBin(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                         const std::string& name, WORD firstId)
    : CMenuItems(info, data, dialog, name, firstId) {
    // Filled once for the whole menu, because GetItemText passes it on for every tray's paper
    // size.
    BuildTrayDisplayList(m_ambiguousNames, m_data);
}

// Gives a tray its name followed by the paper loaded in it, such as "Tray 1 - A4, Plain". The
// automatic choices and the bypass keep their bare name.
std::u16string CMenuItems_InputBin::GetItemText(DWORD index) {
    if (!m_dspInfo) return {};
    const std::string& keyword = m_dspInfo->GetOptionKeyword(index);
    if (keyword == "Auto" || keyword == "Auto_Type_Color" || keyword == "Bypass")
        return m_dspInfo->GetOptionDisplayName(index);
    std::u16string text = TranslateText(m_dspInfo->GetOptionDisplayName(index));
    // The number of options shown before this one serves as the tray index, which works because
    // "Auto" comes before the trays.
    DWORD count = m_dspInfo->CountShownBefore(index);
    std::vector<std::string> bins;
    if (m_data != nullptr) {
        try {
            m_data->GetOptionNameList("InputBin", bins, 0);
        } catch (const std::invalid_argument&) {
            bins.clear();
        }
    }
    // "Auto_Type_Color" takes a place in the list without being a tray, so it is deducted. After
    // "Auto" and "Auto_Type_Color" the first tray has count 2, which becomes 1.
    for (const std::string& bin : bins) {
        if (bin == "Auto_Type_Color") {
            if (count > 0) --count;
            break;
        }
    }
    const DWORD mapped = MapTrayIndexForComposition(m_data, count);
    // Tray numbers have at most two digits.
    if (mapped < 1 || mapped > 99) return text;
    const std::string number = std::to_string(mapped);
    std::u16string paper;
    std::u16string part;
    // Appends a part only if it was found and has text, so no stray commas appear. The part is
    // cleared before each lookup to keep the previous text out of the next one.
    const auto add = [&](bool made) {
        if (!made || part.empty()) return;
        if (!paper.empty()) paper += u", ";
        paper += part;
    };
    add(GetPaperSizeDisplayText("PaperSize_Tray" + number, part, m_data, m_ambiguousNames));
    part.clear();
    add(GetFeedDirectionText("PaperDirection_Tray" + number, part, m_data));
    part.clear();
    add(GetPaperTypeDisplayText("PaperType_Tray" + number, part, m_data));
    part.clear();
    add(GetPaperColorDisplayText("PaperColor_Tray" + number, part, m_data));
    if (!paper.empty()) text += u" - " + paper;
    return text;
}

// ---- The dialog lines ---------------------------------------------------------------

UINT CMenuAction_TransparencySeparators::GetItemState() {
    UINT flags = CMenuAction::GetItemState();
    bool ok = false;
    const std::string value = CurrentOptionOrEmpty(m_data, "SeparatorOptions", &ok);
    // Either kind of separator sheet counts as switched on; an unreadable option leaves the line
    // unchecked.
    if (ok && (value == "Blank" || value == "Printed")) flags |= kCheckMark;
    return flags;
}

UINT CMenuAction_MixedSizeSettings::GetItemState() {
    UINT flags = CMenuAction::GetItemState();
    bool ok = false;
    // The call on the left fills ok, so ok has to be tested after it.
    if (CurrentOptionOrEmpty(m_data, "EnableMixSizePrint", &ok) == "True" && ok)
        flags |= kCheckMark;
    return flags;
}

UINT CMenuAction_SeparatorsCovers::GetItemState() {
    UINT flags = CMenuAction::GetItemState();
    // One active feature is enough for the check mark, so the search ends at the first "On".
    for (const char* feature : {"AddFrontCover", "AddBackCover", "InsertSeparators"}) {
        bool ok = false;
        if (CurrentOptionOrEmpty(m_data, feature, &ok) == "On" && ok) {
            flags |= kCheckMark;
            break;
        }
    }
    return flags;
}

}  // namespace Zqpf
