/*
 * Translates numeric finishing items into option keywords of the DEVMODE's features and back.
 * Several items share one feature: StapleInMenu carries the staple count and, with
 * EnableMixSizePrint, mixed stapling; PunchHoleInMenu carries the hole kind, the no-punch choice
 * and the tab paper; 2Staple carries the edge of two staples, four staples and punch holes alike.
 * A write to one item can therefore change what another reads. Where an item depends on another,
 * it goes through ReadOtherItem or WriteOtherItem with the item number, and in the four-staple
 * case the order of the writes matters.
 */
#include "framework/items/adapters/ddm_adapters_finishing.h"

#include <iterator>
#include <string>

#include "framework/items/adapters/ddm_adapter_access.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

using namespace ddm;

constexpr WORD kItemMarginEdge = 325;
constexpr WORD kItemStapleEdge = 326;
constexpr WORD kItemMixStaple = 342;
constexpr WORD kItemMixPunch = 343;
constexpr WORD kItemPunchEdge = 344;
constexpr WORD kItemPunchHole = 445;
constexpr WORD kItemTabCoat = 1360;
constexpr WORD kItemOrientation = 7;
constexpr WORD kItemBindingPosition = 267;
constexpr WORD kItemNup = 295;

constexpr char kStapleMenu[] = "StapleInMenu";
constexpr char kOneStaple[] = "1Staple";
// Holds the edge for Staple2, for Staple4 and for punching, so a new staple edge moves the punch
// edge too, and the reverse.
constexpr char kTwoStaple[] = "2Staple";
constexpr char kPunchMenu[] = "PunchHoleInMenu";
// Only read here: it decides whether the staple and punch choices count as mixed-size ones.
constexpr char kMixSize[] = "EnableMixSizePrint";

void Put(LONG* out, LONG value) {
    // A null out is skipped, so a read can be run for its result code alone.
    if (out != nullptr) *out = value;
}

// A read that succeeds with that value.
HRESULT Answer(LONG* out, LONG value) {
    Put(out, value);
    return S_OK;
}

// The edge keyword of "2Staple" for a two-point (or four-point) value.
const char* EdgeKeyword(LONG edgeCode) {
    // Each keyword pairs a portrait edge with a landscape one: P_T_L_R is top in portrait and
    // right in landscape, and the code follows the portrait half. Other codes give null, which
    // must not reach a std::string comparison, so callers narrow the code to 1 to 4 first.
    switch (edgeCode) {
        case 1:
            return "P_T_L_R";
        case 2:
            return "P_B_L_L";
        case 3:
            return "P_L_L_T";
        case 4:
            return "P_R_L_B";
        default:
            return nullptr;
    }
}

}  // namespace

// ---- Staple position -----------------------------------------------------------------

CDdmAdpt_StapleEdge::CDdmAdpt_StapleEdge(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_StapleEdge::GetItemIds(std::vector<WORD>& ids) { ids.push_back(kItemStapleEdge); }

// Mixed-size stapling is asked first and hides the real position. With EnableMixSizePrint at True
// and the menu at Staple4, CDdmAdpt_MixStaple answers 2 and this read gives 0x0707, whatever edge
// 2Staple holds.
HRESULT CDdmAdpt_StapleEdge::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    LONG mixed = 0;
    if (ReadOtherItem(m_owner, dm, size, kItemMixStaple, &mixed) == S_OK) {
        if (mixed == 1) return Answer(value, kEdgeMixedSingle);
        if (mixed == 2) return Answer(value, kEdgeMixedMulti);
    }
    std::string menu;
    // An unreadable staple menu counts as no staple and still succeeds. Once the menu names
    // staples, an unreadable place is a failure instead.
    if (ReadDevmodeOption(m_owner, dm, size, kStapleMenu, menu) != S_OK)
        return Answer(value, kEdgeNone);
    if (menu == "Off") return Answer(value, kEdgeNone);
    std::string place;
    if (menu == "Staple1") {
        if (ReadDevmodeOption(m_owner, dm, size, kOneStaple, place) != S_OK) return E_FAIL;
        // The start value stands for P_BR_L_BL, which SetInt writes for this corner, and for any
        // place not matched below.
        LONG answer = kCornerBottomRight;
        if (place == "P_TL_L_TL")
            answer = kCornerTopLeftBoth;
        else if (place == "P_TL_L_TR")
            answer = kCornerTopLeft;
        else if (place == "P_BL_L_TL")
            answer = kCornerBottomLeft;
        else if (place == "P_TR_L_BR")
            answer = kCornerTopRight;
        return Answer(value, answer);
    }
    if (menu == "Staple2" || menu == "Staple4") {
        if (ReadDevmodeOption(m_owner, dm, size, kTwoStaple, place) != S_OK) return E_FAIL;
        const bool four = menu == "Staple4";
        // Right is the start value, for P_R_L_B and any keyword not matched below. The four-staple
        // codes add 8 to both bytes, so P_L_L_T gives 0x0303 under Staple2 and 0x0B0B under
        // Staple4.
        LONG answer = four ? kEdgeRight4 : kEdgeRight2;
        if (place == "P_L_L_T")
            answer = four ? kEdgeLeft4 : kEdgeLeft2;
        else if (place == "P_T_L_R")
            answer = four ? kEdgeTop4 : kEdgeTop2;
        else if (place == "P_B_L_L")
            answer = four ? kEdgeBottom4 : kEdgeBottom2;
        return Answer(value, answer);
    }
    return Answer(value, kEdgeNone);
}

HRESULT CDdmAdpt_StapleEdge::SetFourStapleEdge(DEVMODEW* dm, DWORD size, const char* edge) {
    // Must come first: CDdmAdpt_MixStaple carries out a 0 by writing Off to StapleInMenu, which
    // would undo Staple4 if it ran later. A failed step does not stop the ones after it.
    HRESULT hr = WriteOtherItem(m_owner, dm, size, kItemMixStaple, 0);
    const HRESULT menu = WriteDevmodeOption(m_owner, dm, size, kStapleMenu, "Staple4");
    if (FAILED(menu)) hr = menu;
    const HRESULT place = WriteDevmodeOption(m_owner, dm, size, kTwoStaple, edge);
    if (FAILED(place)) hr = place;
    return hr;
}

HRESULT CDdmAdpt_StapleEdge::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    switch (value) {
        case kEdgeNone:
            return WriteDevmodeOption(m_owner, dm, size, kStapleMenu, "Off");
        case kEdgeTop2:
        case kEdgeBottom2:
        case kEdgeLeft2:
        case kEdgeRight2:
            // The staple count goes to the menu and the edge to the feature that GetInt consults
            // for that count. The low byte is the edge code, so 0x0303 gives 3 and P_L_L_T. The
            // result returned is that of the edge write.
            WriteDevmodeOption(m_owner, dm, size, kStapleMenu, "Staple2");
            return WriteDevmodeOption(m_owner, dm, size, kTwoStaple, EdgeKeyword(value & 0xFF));
        case kCornerTopLeft:
        case kCornerTopRight:
        case kCornerBottomLeft:
        case kCornerBottomRight:
        case kCornerTopLeftBoth: {
            // These keywords mirror the comparisons in GetInt, so a change here needs the same
            // change there. The last arm can only be kCornerTopLeftBoth, because the case labels
            // let no other value in.
            const char* corner = value == kCornerTopLeft       ? "P_TL_L_TR"
                                 : value == kCornerTopRight    ? "P_TR_L_BR"
                                 : value == kCornerBottomLeft  ? "P_BL_L_TL"
                                 : value == kCornerBottomRight ? "P_BR_L_BL"
                                                               : "P_TL_L_TL";
            WriteDevmodeOption(m_owner, dm, size, kStapleMenu, "Staple1");
            return WriteDevmodeOption(m_owner, dm, size, kOneStaple, corner);
        }
        // The two mixed values are passed to item 342 as its own 1 and 2; no place is written for
        // them.
        case kEdgeMixedSingle:
            return WriteOtherItem(m_owner, dm, size, kItemMixStaple, 1);
        case kEdgeMixedMulti:
            return WriteOtherItem(m_owner, dm, size, kItemMixStaple, 2);
        case kEdgeTop4:
        case kEdgeBottom4:
        case kEdgeLeft4:
        case kEdgeRight4:
            // Taking 8 off the low byte gives the edge code: 0x0B0B is 11 - 8 = 3, so P_L_L_T.
            return SetFourStapleEdge(dm, size, EdgeKeyword((value & 0xFF) - 8));
        default:
            return E_FAIL;
    }
}

bool CDdmAdpt_StapleEdge::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {kEdgeNone, kCornerTopLeftBoth, kCornerTopLeft, kCornerTopRight,
                                 kCornerBottomRight, kCornerBottomLeft, kEdgeTop2, kEdgeBottom2,
                                 kEdgeLeft2, kEdgeRight2});
    // Four-staple positions are listed only for a model whose staple menu has the Staple4 option.
    if (IsOptionAvailable(kStapleMenu, "Staple4"))
        values.insert(values.end(), {kEdgeTop4, kEdgeBottom4, kEdgeLeft4, kEdgeRight4});
    values.insert(values.end(), {kEdgeMixedSingle, kEdgeMixedMulti});
    return true;
}

// ---- Punch position ------------------------------------------------------------------

CDdmAdpt_PunchEdge::CDdmAdpt_PunchEdge(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_PunchEdge::GetItemIds(std::vector<WORD>& ids) { ids.push_back(kItemPunchEdge); }

// No punching wins over mixed-size punching, and that wins over the edge. An unreadable punch menu
// does not end the read; the later two questions are still asked.
HRESULT CDdmAdpt_PunchEdge::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string punch;
    if (ReadDevmodeOption(m_owner, dm, size, kPunchMenu, punch) == S_OK && punch == "None")
        return Answer(value, kEdgeNone);
    LONG mixed = 0;
    if (ReadOtherItem(m_owner, dm, size, kItemMixPunch, &mixed) == S_OK && mixed == 1)
        return Answer(value, kEdgeMixedSingle);
    std::string place;
    if (ReadDevmodeOption(m_owner, dm, size, kTwoStaple, place) != S_OK) return E_FAIL;
    // Tries the keywords SetInt can write and repeats the code in both bytes: P_L_L_T matches at
    // 3, and 3 * 0x0101 is 0x0303, kEdgeLeft2. An unknown keyword fails here, whereas the staple
    // read falls back to right.
    for (LONG code = 1; code <= 4; ++code) {
        if (place == EdgeKeyword(code)) return Answer(value, code * 0x0101);
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_PunchEdge::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    switch (value) {
        case kEdgeNone:
            // None replaces the hole kind in the same menu, so an earlier 4Hole is not remembered.
            return WriteDevmodeOption(m_owner, dm, size, kPunchMenu, "None");
        case kEdgeTop2:
        case kEdgeBottom2:
        case kEdgeLeft2:
        case kEdgeRight2:
            // Only the edge: the hole kind stays as it is.
            return WriteDevmodeOption(m_owner, dm, size, kTwoStaple, EdgeKeyword(value & 0xFF));
        case kEdgeMixedSingle:
            return WriteOtherItem(m_owner, dm, size, kItemMixPunch, 1);
        default:
            return E_FAIL;
    }
}

bool CDdmAdpt_PunchEdge::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(),
                  {kEdgeNone, kEdgeTop2, kEdgeBottom2, kEdgeLeft2, kEdgeRight2, kEdgeMixedSingle});
    return true;
}

// ---- Binding edge --------------------------------------------------------------------

CDdmAdpt_MarginEdge::CDdmAdpt_MarginEdge(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_MarginEdge::GetItemIds(std::vector<WORD>& ids) { ids.push_back(kItemMarginEdge); }

HRESULT CDdmAdpt_MarginEdge::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    // Binding positions 0 to 8 to their edge.
    static constexpr LONG kEdgeOfPosition[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
    LONG position = 0;
    if (ReadOtherItem(m_owner, dm, size, kItemBindingPosition, &position) != S_OK) return E_FAIL;
    // The position comes from another item, so it is checked before it indexes the table.
    if (position < 0 || position >= static_cast<LONG>(std::size(kEdgeOfPosition))) return E_FAIL;
    Put(value, kEdgeOfPosition[position]);
    return S_OK;
}

HRESULT CDdmAdpt_MarginEdge::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    LONG nup = 1;
    LONG orientation = 1;
    // An unreadable layout counts as one page a sheet and an unreadable orientation as 1,
    // portrait, so the edge can still be set.
    if (ReadOtherItem(m_owner, dm, size, kItemNup, &nup) != S_OK) nup = 1;
    if (ReadOtherItem(m_owner, dm, size, kItemOrientation, &orientation) != S_OK) orientation = 1;
    // No margin is position 0 in every layout, so it needs no rule and also works for page counts
    // the rules do not cover.
    if (value == 0) return WriteOtherItem(m_owner, dm, size, kItemBindingPosition, 0);
    if (value < 1 || value > 4) return E_FAIL;

    // Binding positions by edge, for (portrait, kind 1), (portrait, kind 2),
    // (landscape, kind 1), (landscape, kind 2).
    static constexpr LONG kPositions[4][4] = {
        {6, 5, 5, 6}, {8, 4, 4, 8}, {1, 3, 3, 1}, {2, 7, 7, 2}};
    // One row per edge, one column per layout. Left (3) in portrait with two pages a sheet takes
    // row[1], position 3; in landscape it takes row[3], position 1. Both must lead back to edge 3
    // in GetInt's kEdgeOfPosition, so the two tables have to be changed together.
    const LONG* row = kPositions[value - 1];
    const MarginEdgeRule rules[] = {
        {1, 1, row[0], value}, {1, 2, row[1], value}, {2, 1, row[2], value}, {2, 2, row[3], value}};
    // Kind 0 matches no rule, so a count such as 6 ends in E_FAIL with nothing written, as does an
    // orientation other than 1 or 2.
    LONG kind = 0;
    if (nup == 1 || nup == 4 || nup == 9 || nup == 16)
        kind = 1;
    else if (nup == 2 || nup == 8 || nup == 32)
        kind = 2;
    for (const MarginEdgeRule& rule : rules) {
        if (rule.orientation == orientation && rule.nupKind == kind)
            return WriteOtherItem(m_owner, dm, size, kItemBindingPosition, rule.bindingPosition);
    }
    return E_FAIL;
}

bool CDdmAdpt_MarginEdge::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1, 2, 3, 4});
    return true;
}

// ---- Mixed-size stapling and punching ------------------------------------------------

CDdmAdpt_MixStaple::CDdmAdpt_MixStaple(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_MixStaple::GetItemIds(std::vector<WORD>& ids) { ids.push_back(kItemMixStaple); }

// Answers 0 with S_OK unless both features can be read and EnableMixSizePrint is True. Any menu
// keyword besides Staple1 and Off gives 2, so Staple4 reads as 2 as well.
HRESULT CDdmAdpt_MixStaple::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string mixed;
    std::string menu;
    LONG answer = 0;
    if (ReadDevmodeOption(m_owner, dm, size, kMixSize, mixed) == S_OK && mixed == "True" &&
        ReadDevmodeOption(m_owner, dm, size, kStapleMenu, menu) == S_OK) {
        if (menu == "Staple1")
            answer = 1;
        else if (menu != "Off")
            answer = 2;
    }
    Put(value, answer);
    return S_OK;
}

HRESULT CDdmAdpt_MixStaple::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    // Every value but 1 and 2 means Off, which SetFourStapleEdge has to allow for.
    // EnableMixSizePrint stays as it is, so it still decides whether the new choice reads back as
    // mixed.
    const char* menu = value == 1 ? "Staple1" : value == 2 ? "Staple2" : "Off";
    return WriteDevmodeOption(m_owner, dm, size, kStapleMenu, menu);
}

bool CDdmAdpt_MixStaple::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1, 2});
    return true;
}

CDdmAdpt_MixPunch::CDdmAdpt_MixPunch(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_MixPunch::GetItemIds(std::vector<WORD>& ids) { ids.push_back(kItemMixPunch); }

// A failed read is passed on with its own code and leaves the value untouched, while
// CDdmAdpt_MixStaple turns it into 0.
HRESULT CDdmAdpt_MixPunch::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string mixed;
    HRESULT hr = ReadDevmodeOption(m_owner, dm, size, kMixSize, mixed);
    if (hr != S_OK) return hr;
    if (mixed != "True") return Answer(value, 0);
    std::string punch;
    hr = ReadDevmodeOption(m_owner, dm, size, kPunchMenu, punch);
    if (hr != S_OK) return hr;
    Put(value, punch == "None" ? 0 : 1);
    return S_OK;
}

// Mixed-size punching is read from two features and has no setting of its own
// that a value could map onto, so a write is refused rather than answered as
// done with nothing changed.
HRESULT CDdmAdpt_MixPunch::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return E_FAIL; }

bool CDdmAdpt_MixPunch::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1});
    return true;
}

// ---- Hole kind and tab-coated paper --------------------------------------------------

CDdmAdpt_PunchHoleSetting::CDdmAdpt_PunchHoleSetting(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_PunchHoleSetting::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(kItemPunchHole);
}

HRESULT CDdmAdpt_PunchHoleSetting::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string punch;
    if (ReadDevmodeOption(m_owner, dm, size, kPunchMenu, punch) != S_OK) return E_FAIL;
    LONG answer = 0;
    // No punching and two holes both read as 0; item 344 tells them apart, as it answers kEdgeNone
    // for None.
    if (punch == "None" || punch == "2Hole")
        answer = 0;
    else if (punch == "4Hole")
        answer = 1;
    else if (punch == "3Hole")
        answer = 2;
    else if (punch == "CoilPunch" || punch == "CoilPunchTab")
        answer = 3;
    else
        return E_FAIL;
    Put(value, answer);
    return S_OK;
}

// Every accepted value switches punching on; None is written through item 344.
HRESULT CDdmAdpt_PunchHoleSetting::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    const char* punch = nullptr;
    switch (value) {
        case 0:
            punch = "2Hole";
            break;
        case 1:
            punch = "4Hole";
            break;
        case 2:
            punch = "3Hole";
            break;
        case 3: {
            LONG tab = 0;
            // Coil punching has two keywords, so the present tab state is read first: choosing 3
            // keeps CoilPunchTab, while 4Hole becomes CoilPunch. If the state cannot be read,
            // nothing is written.
            if (ReadOtherItem(m_owner, dm, size, kItemTabCoat, &tab) != S_OK) return E_FAIL;
            punch = tab != 0 ? "CoilPunchTab" : "CoilPunch";
            break;
        }
        default:
            return E_FAIL;
    }
    return WriteDevmodeOption(m_owner, dm, size, kPunchMenu, punch);
}

bool CDdmAdpt_PunchHoleSetting::GetValueList(WORD itemId, std::vector<LONG>& values) {
    if (itemId != kItemPunchHole) return false;
    // In order of hole count: two, three, four.
    values.insert(values.end(), {0, 2, 1});
    return true;
}

CDdmAdpt_UseTabCoatPaper::CDdmAdpt_UseTabCoatPaper(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_UseTabCoatPaper::GetItemIds(std::vector<WORD>& ids) { ids.push_back(kItemTabCoat); }

HRESULT CDdmAdpt_UseTabCoatPaper::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string punch;
    if (ReadDevmodeOption(m_owner, dm, size, kPunchMenu, punch) != S_OK) return E_FAIL;
    // The tab paper has no feature of its own but is one keyword of the punch menu, so choosing
    // another hole kind also ends it.
    Put(value, punch == "CoilPunchTab" ? 1 : 0);
    return S_OK;
}

HRESULT CDdmAdpt_UseTabCoatPaper::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    // Switching on replaces whatever punching was set: 3Hole becomes CoilPunchTab.
    if (value == 1) return WriteDevmodeOption(m_owner, dm, size, kPunchMenu, "CoilPunchTab");
    // Switching the tab paper off keeps coil punching; any other punching
    // is left alone.
    LONG current = 0;
    if (ReadOtherItem(m_owner, dm, size, kItemTabCoat, &current) != S_OK) return E_FAIL;
    // Every value but 1 counts as off. With 3Hole set, item 1360 reads 0, so nothing is written
    // and the answer is S_OK.
    if (current == 1) return WriteDevmodeOption(m_owner, dm, size, kPunchMenu, "CoilPunch");
    return S_OK;
}

bool CDdmAdpt_UseTabCoatPaper::GetValueList(WORD, std::vector<LONG>& values) {
    values.insert(values.end(), {0, 1});
    return true;
}

}  // namespace Zqpf
