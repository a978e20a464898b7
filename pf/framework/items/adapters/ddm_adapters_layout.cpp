/*
 * Maps numbered items for page layout, finishing and stamps to named feature options and back. A
 * read fetches the option text and turns it into a number; a write picks an option name for the
 * number and hands it to WriteOption or, in some table-based adapters, to SetByTable. Items that
 * share a setting first ask the owner for the companion item's current value. The stamp name and
 * colour have no option here and are forwarded to other items of the owner.
 */
#include "framework/items/adapters/ddm_adapters_layout.h"

#include <cstdint>
#include <limits>
#include <string>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/items/adapters/ddm_adapter_access.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

using ddm::CurrentOption;
using ddm::ReadOption;
using ddm::WriteOption;

}  // namespace

// ---- Pages per sheet -------------------------------------------------------------

HRESULT CDdmAdpt_NupTypeValues::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string pages;
    std::string order;
    if (!ReadOption(m_owner, dm, size, "MultipleUp", pages) ||
        !ReadOption(m_owner, dm, size, "ImageOrder", order))
        return E_FAIL;
    // The order only counts once the page number is known: "Converse_Horz" reads as 2 with "2Up"
    // but as 5 with more pages. 6 stands for any order not named below, which includes the
    // "Converse_Vert" that a write of 6 stores.
    LONG answer = 6;
    if (pages == "None")
        answer = 0;
    else if (pages == "2Up")
        answer = order == "Converse_Horz" ? 2 : 1;
    else if (order == "Regular_Horz")
        answer = 3;
    else if (order == "Regular_Vert")
        answer = 4;
    else if (order == "Converse_Horz")
        answer = 5;
    if (value != nullptr) *value = answer;
    return S_OK;
}

HRESULT CDdmAdpt_NupTypeValues::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    // Indexed by the item value, so the range check below must come before the lookup. Several
    // values share an order because the page number is not written: 5 stores "Converse_Horz", and
    // if the sheet still holds "2Up" the item then reads back as 2.
    static constexpr const char* kOrders[] = {"Regular_Horz", "Regular_Horz", "Converse_Horz",
                                              "Regular_Horz", "Regular_Vert", "Converse_Horz",
                                              "Converse_Vert"};
    if (value < 0 || value > 6) return E_FAIL;
    WriteOption(m_owner, dm, size, "ImageOrder", kOrders[value]);
    return S_OK;
}

bool CDdmAdpt_NupTypeValues::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1, 2, 3, 4, 5, 6});
    return true;
}

// ---- Page composition ---------------------------------------------------------------

CDdmAdpt_PageComposeType::CDdmAdpt_PageComposeType(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_PageComposeType::GetItemIds(std::vector<WORD>& ids) { ids.push_back(321); }

HRESULT CDdmAdpt_PageComposeType::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string layout;
    if (!ReadOption(m_owner, dm, size, "PageLayout", layout)) return E_FAIL;
    if (value != nullptr) *value = layout == "Booklet" ? 2 : layout == "Poster" ? 1 : 0;
    return S_OK;
}

HRESULT CDdmAdpt_PageComposeType::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    if (value == 2) {
        // Both options describe the booklet and are written as a pair; the answer is that of the
        // "PageLayout" write, the option GetInt reads.
        WriteOption(m_owner, dm, size, "BookletLayout", "On");
        return WriteOption(m_owner, dm, size, "PageLayout", "Booklet");
    }
    if (value == 1) {
        // Checked before anything is written, so a refused poster leaves the booklet and layout
        // options as they were. An unreadable "PDLKind" is refused too.
        std::string pdl;
        // PostScript models have no poster layout.
        if (!CurrentOption(m_owner, "PDLKind", pdl) || pdl == "PS") return E_FAIL;
        WriteOption(m_owner, dm, size, "BookletLayout", "Off");
        return WriteOption(m_owner, dm, size, "PageLayout", "Poster");
    }
    // Every value other than 1 and 2 ends here and clears the composition.
    WriteOption(m_owner, dm, size, "BookletLayout", "Off");
    return WriteOption(m_owner, dm, size, "PageLayout", "None");
}

bool CDdmAdpt_PageComposeType::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 2});
    std::string pdl;
    // There is no DEVMODE at hand, so the owner's current "PDLKind" decides; if it cannot be read,
    // only 0 and 2 are offered.
    if (CurrentOption(m_owner, "PDLKind", pdl) && pdl == "GWL") values.push_back(1);
    return true;
}

// ---- Offset stacking ------------------------------------------------------------------

CDdmAdpt_OffsetCatch::CDdmAdpt_OffsetCatch(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_MultiIDs(owner, kOffsetCatchTable) {}

HRESULT CDdmAdpt_OffsetCatch::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    // Stays null for an unknown item or a value outside 0 to 2, and the write then succeeds
    // without changing anything.
    const char* option = nullptr;
    if (itemId == 331) {
        static constexpr const char* kOptions[] = {"None", "OffsetPerJob", "OffsetPerSet"};
        if (value >= 0 && value <= 2) option = kOptions[value];
    } else if (itemId == 474 && m_owner != nullptr) {
        // Per page or per collated set only while no per-set or per-job
        // offset is chosen.
        LONG perSetOrJob = 0;
        // Both items write "OffsetStacking", so an unguarded write would replace the other choice.
        // With 331 at 2 ("OffsetPerSet"), writing 1 to item 474 returns S_OK and the option stays;
        // a failed read of 331 does the same.
        if (m_owner->GetItemInt(dm, size, 331, &perSetOrJob) != S_OK || perSetOrJob != 0)
            return S_OK;
        static constexpr const char* kOptions[] = {"None", "OffsetPerPage", "OffsetPerCollate"};
        if (value >= 0 && value <= 2) option = kOptions[value];
    }
    if (option == nullptr) return S_OK;
    return WriteOption(m_owner, dm, size, "OffsetStacking", option);
}

// ---- Folding ----------------------------------------------------------------------

CDdmAdpt_FoldingType::CDdmAdpt_FoldingType(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_MultiIDs(owner, kFoldingTypeTable) {}

HRESULT CDdmAdpt_FoldingType::WriteKindAndSide(DEVMODEW* dm, DWORD size, LONG kind, LONG side) {
    // Finds the first row of the kind and steps down by the side. If kind 3 starts at row 4, side
    // 1 means row 5, which is accepted only when its first value is 3 as well. The table must
    // therefore keep the rows of a kind together, inside row first.
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        if (m_rows[row].values[0] != kind) continue;
        // The pair of a kind is its inside row and the outside row below
        // it; a side beyond the pair names a row of another kind (or one
        // past the table), which is refused.
        if (side < 0 || side > 1) return E_FAIL;
        // A negative side has been refused by now; cast to size_t it would become a huge offset.
        const std::size_t target = row + static_cast<std::size_t>(side);
        if (target >= m_rowCount || m_rows[target].values[0] != kind) return E_FAIL;
        return WriteOption(m_owner, dm, size, m_table->feature, m_rows[target].option);
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_FoldingType::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    if (m_owner == nullptr) return E_FAIL;
    if (itemId == 448) {
        // The side is fetched before the option is replaced, because kind and side are held in one
        // option and the new row must carry the old side over.
        LONG side = 0;
        if (m_owner->GetItemInt(dm, size, 450, &side) == E_FAIL) return E_FAIL;
        if (value == 0) return WriteOption(m_owner, dm, size, "FoldingType", "Off");
        if (value >= 2 && value <= 4) return WriteKindAndSide(dm, size, value, side);
        if (value == 5) {
            // Kind 5 has no side; instead the value of item 465 decides whether the stapled option
            // is written.
            LONG staple = 0;
            if (m_owner->GetItemInt(dm, size, 465, &staple) == E_FAIL) return E_FAIL;
            return WriteOption(m_owner, dm, size, "FoldingType",
                               staple == 2 ? "BiFoldAndStapleMultiple" : "BiFoldMutiple");
        }
        return SetByTable(dm, size, itemId, value);
    }
    if (itemId == 450) {
        LONG kind = 0;
        if (m_owner->GetItemInt(dm, size, 448, &kind) == E_FAIL) return E_FAIL;
        // Only kinds 2 to 4 have two sides, so for the others a side is accepted and dropped.
        if (kind < 2 || kind > 4) return S_OK;
        return WriteKindAndSide(dm, size, kind, value);
    }
    return S_OK;
}

// ---- Orientation of mixed-size pages -----------------------------------------------------

CDdmAdpt_MixPageOrientation::CDdmAdpt_MixPageOrientation(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_MixPageOrientation::GetItemIds(std::vector<WORD>& ids) { ids.push_back(328); }

HRESULT CDdmAdpt_MixPageOrientation::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string option;
    if (!ReadOption(m_owner, dm, size, "MixPageOrientation", option)) return E_FAIL;
    // Anything but "Landscape" reads as portrait, and the model class is looked up only when the
    // number depends on it.
    LONG answer = 1;
    if (option == "Landscape")
        answer = IsSpecialModelClass(ddm::ModelClassFromItem(m_owner, dm, size)) ? 0 : 2;
    if (value != nullptr) *value = answer;
    return S_OK;
}

HRESULT CDdmAdpt_MixPageOrientation::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    // The landscape number differs by model class, so 0 writes "Landscape" on a special class but
    // "Portrait" on the others.
    const LONG landscape = IsSpecialModelClass(ddm::ModelClassFromItem(m_owner, dm, size)) ? 0 : 2;
    return WriteOption(m_owner, dm, size, "MixPageOrientation",
                       value == landscape ? "Landscape" : "Portrait");
}

bool CDdmAdpt_MixPageOrientation::GetValueList(WORD, std::vector<LONG>& values) {
    WORD modelClass = 0;
    // Without a DEVMODE the class comes from the model description; if that fails, the list gets
    // no values but the answer stays true.
    if (!ddm::ModelClassFromDescription(m_owner, &modelClass)) return true;
    values.insert(values.end(), {IsSpecialModelClass(modelClass) ? LONG{0} : LONG{2}, LONG{1}});
    return true;
}

// ---- Watermark placement ---------------------------------------------------------------

CDdmAdpt_WatermarkOptions::CDdmAdpt_WatermarkOptions(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_MultiIDs(owner, kWatermarkOptionsTable) {}

HRESULT CDdmAdpt_WatermarkOptions::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    LONG current = 0;
    if (GetInt(dm, size, itemId, &current) == E_FAIL) return E_FAIL;
    // Switching off an item that is already off writes nothing, so it cannot disturb the setting
    // the two items share.
    if (value == 0 && current == 0) return S_OK;
    // A model without the "Background" option accepts the write and keeps its setting.
    if (itemId == 1338 && !IsOptionAvailable("WatermarkOptions", "Background")) return S_OK;
    return SetByTable(dm, size, itemId, value);
}

// ---- Stamp -----------------------------------------------------------------------

CDdmAdpt_StampNameList::CDdmAdpt_StampNameList(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmText, 64) {}
void CDdmAdpt_StampNameList::GetItemIds(std::vector<WORD>& ids) { ids.push_back(298); }

namespace {
// The item that keeps the stamp name.
constexpr WORD kStampNameStore = 0x0129;
}  // namespace

HRESULT CDdmAdpt_StampNameList::GetTextW(DEVMODEW* dm, DWORD size, WORD, std::u16string& text) {
    if (m_owner == nullptr) return E_FAIL;
    const WCHAR* stored = nullptr;
    const HRESULT hr = m_owner->GetItemTextWPointer(dm, size, kStampNameStore, &stored);
    // The text is copied out of the owner's pointer; without a stored name the caller's string is
    // left as it was.
    if (hr == S_OK && stored != nullptr) text = stored;
    return hr;
}

HRESULT CDdmAdpt_StampNameList::SetTextW(DEVMODEW* dm, DWORD size, WORD, const WCHAR* text) {
    if (m_owner == nullptr || text == nullptr) return E_FAIL;
    // The store is written as ANSI though it is read back as wide text, and the length passed on
    // leaves out the terminator.
    const std::string narrow = WideToAnsi(text);
    return m_owner->SetItemTextA(dm, size, kStampNameStore, narrow.c_str(),
                                 static_cast<DWORD>(narrow.size()));
}

CDdmAdpt_StampColor::CDdmAdpt_StampColor(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}
void CDdmAdpt_StampColor::GetItemIds(std::vector<WORD>& ids) { ids.push_back(301); }
HRESULT CDdmAdpt_StampColor::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    // Nothing is converted: value and result are those of item 1855, and only a missing owner is
    // answered here.
    return m_owner != nullptr ? m_owner->GetItemInt(dm, size, 1855, value) : E_FAIL;
}
HRESULT CDdmAdpt_StampColor::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    return m_owner != nullptr ? m_owner->SetItemInt(dm, size, 1855, value) : E_FAIL;
}

CDdmAdpt_StampScale::CDdmAdpt_StampScale(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}
void CDdmAdpt_StampScale::GetItemIds(std::vector<WORD>& ids) { ids.push_back(1856); }

HRESULT CDdmAdpt_StampScale::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string option;
    if (!ReadOption(m_owner, dm, size, "wmScale", option)) return E_FAIL;
    // Widened before multiplying, so the product cannot overflow before the check. An option of
    // "214748364" gives 2147483640 and passes; "214748365" gives 2147483650 and is refused.
    const std::int64_t tenths = static_cast<std::int64_t>(StringToUInt(option)) * 10;
    // A scale too large for the item would come back as another number.
    if (tenths > std::numeric_limits<LONG>::max()) return E_FAIL;
    if (value != nullptr) *value = static_cast<LONG>(tenths);
    return S_OK;
}

HRESULT CDdmAdpt_StampScale::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    // The division drops the last digit: 25 is stored as "2" and reads back as 20.
    return WriteOption(m_owner, dm, size, "wmScale", IntToString(value / 10));
}

}  // namespace Zqpf
