/*
 * Derives finishing case numbers, booklet paper, tray and mailbox settings and numbered paper-size
 * values from current option values. The stapling and punching codes settle the sheet's
 * orientation first, then look up a position table whose last row catches unlisted positions. For
 * booklets, a pair table chooses the signature size, which the device's capabilities may then
 * replace. The two paper-size conversions must keep the same list flags and number ranges, since a
 * form's number rests on its place in a list. Only the mailbox function changes options.
 */
#include "framework/devicemodel/finishing_helpers.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

namespace {

constexpr char kNotDefined[] = "NotDefined";

// Selection flags of the "PaperSize" option list.
constexpr DWORD kOwnSizes = 0x01;
constexpr DWORD kLocalForms = 0x08;
constexpr DWORD kCommonForms = 0x04 | 0x10;

// A value that cannot be read is empty.
std::string Read(IDeviceModelMgr* manager, const char* feature) {
    std::string value;
    // The null test lets callers read before they test the manager themselves. Clearing matters
    // because a failed call may already have written to the string.
    if (manager == nullptr || manager->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

// One row of a position table: the position option and its case numbers
// for a portrait and a landscape sheet.
struct PositionRow {
    const char* option;
    WORD portrait;
    WORD landscape;
};

// The last row is the one for any other option.
template <size_t N>
WORD ByPosition(const PositionRow (&rows)[N], const std::string& option, bool portrait) {
    // Stops before the last row, whose null option must not be compared with a std::string; that
    // row answers whatever the loop did not match, an empty option included.
    for (size_t i = 0; i + 1 < N; ++i) {
        if (option == rows[i].option) return portrait ? rows[i].portrait : rows[i].landscape;
    }
    return portrait ? rows[N - 1].portrait : rows[N - 1].landscape;
}

// Portrait case first, then landscape: "P_TR_L_BR" gives 4 on a portrait sheet and 6 on a
// landscape one, while an unlisted or unreadable position gives 6 or 8.
constexpr PositionRow kOneStaple[] = {{"P_TL_L_TL", 2, 2},
                                      {"P_TL_L_TR", 2, 4},
                                      {"P_BL_L_TL", 8, 2},
                                      {"P_TR_L_BR", 4, 6},
                                      {nullptr, 6, 8}};
constexpr PositionRow kTwoStaples[] = {
    {"P_L_L_T", 1, 3}, {"P_T_L_R", 3, 5}, {"P_B_L_L", 7, 1}, {nullptr, 5, 7}};
constexpr PositionRow kOtherStaples[] = {
    {"P_L_L_T", 12, 13}, {"P_T_L_R", 13, 14}, {"P_B_L_L", 15, 12}, {nullptr, 14, 15}};
constexpr PositionRow kPunch[] = {
    {"P_L_L_T", 1, 2}, {"P_T_L_R", 2, 3}, {"P_B_L_L", 4, 1}, {nullptr, 3, 4}};

using SizePair = std::pair<const char*, const char*>;

constexpr SizePair kA3Pairs[] = {{"A3", "A3"},
                                 {"A3", "A4"},
                                 {"A4", "A3"},
                                 {"A4", "A4"},
                                 {"A5", "A4"},
                                 {"A5", "A3"},
                                 {"B4", "B4"},
                                 {"B5", "B4"},
                                 {"Tabloid", "Tabloid"},
                                 {"Tabloid", "Letter"},
                                 {"Letter", "Tabloid"},
                                 {"Letter", "Letter"},
                                 {"Statement", "Letter"},
                                 {"Statement", "Tabloid"}};
constexpr SizePair kSmallPairs[] = {
    {"A4", "A4"}, {"A5", "A4"}, {"Letter", "Letter"}, {"Statement", "Letter"}};

template <typename F>
bool AnyPair(bool a3, F&& test) {
    if (a3) return std::any_of(std::begin(kA3Pairs), std::end(kA3Pairs), test);
    return std::any_of(std::begin(kSmallPairs), std::end(kSmallPairs), test);
}

// The first "*DdmMap:" value of a "PaperSize" option; false without one.
bool FirstDdmMap(IDeviceModelMgr* manager, const std::string& option, std::string& value) {
    std::vector<std::string> values;
    if (manager->GetOptionDDAttribute("PaperSize", option, "*DdmMap:", values) != S_OK ||
        values.empty()) {
        return false;
    }
    value = values.front();
    return true;
}

std::string DdmMapText(IDeviceModelMgr* manager, const std::string& option) {
    std::string value;
    // An option without a map travels as 256. The reverse search passes over such options, so 256
    // finds only an option whose own map reads 256.
    if (!FirstDdmMap(manager, option, value)) return "256";
    return std::to_string(StringToUInt(value));
}

bool PaperList(IDeviceModelMgr* manager, DWORD flags, std::vector<std::string>& list) {
    return manager->GetOptionNameList("PaperSize", list, flags) == S_OK;
}

}  // namespace

std::string GetSheetOrientation(IDeviceModelMgr* manager) {
    const std::string orientation = Read(manager, "Orientation");
    const std::string nUp = Read(manager, "MultipleUp");
    // An unreadable "MultipleUp" is none of the four names and so counts as turning the sheet.
    // Portrait with "2Up" gives "Landscape"; a null manager, with both values empty, gives
    // "Portrait".
    const bool turns = nUp != "None" && nUp != "4Up" && nUp != "9Up" && nUp != "16Up";
    if (orientation == "Portrait") return turns ? "Landscape" : "Portrait";
    return turns ? "Portrait" : "Landscape";
}

WORD GetStapleModeCode(IDeviceModelMgr* manager) {
    const std::string mixed = Read(manager, "EnableMixSizePrint");
    std::string staple;
    if (manager == nullptr || manager->GetOptionString("StapleInMenu", staple) != S_OK) return 0;
    const std::string folding = Read(manager, "FoldingType");
    const std::string one = Read(manager, "1Staple");
    const std::string two = Read(manager, "2Staple");
    const bool portrait = GetSheetOrientation(manager) == "Portrait";

    // Tested before "Off", so this folding yields 11 even when the staple option is "Off".
    if (folding == "BiFoldAndStapleMultiple") return 11;
    // Compares against "False", so an unreadable value also counts as mixed sizes. The punching
    // code tests for "True" instead and treats an unreadable value as not mixed.
    if (mixed != "False") {
        if (staple == "Off") return 0;
        return staple == "Staple1" ? 9 : 10;
    }
    if (staple == "Off") return 0;
    if (staple == "Staple1") return ByPosition(kOneStaple, one, portrait);
    if (staple == "Staple2") return ByPosition(kTwoStaples, two, portrait);
    return ByPosition(kOtherStaples, two, portrait);
}

WORD GetPunchModeCode(IDeviceModelMgr* manager) {
    const std::string mixed = Read(manager, "EnableMixSizePrint");
    std::string punch;
    if (manager == nullptr || manager->GetOptionString("PunchHoleInMenu", punch) != S_OK) return 0;
    const std::string two = Read(manager, "2Staple");
    const bool portrait = GetSheetOrientation(manager) == "Portrait";
    if (mixed == "True" && punch != "None") return 5;
    if (punch == "None") return 0;
    return ByPosition(kPunch, two, portrait);
}

WORD GetFoldModeCode(IDeviceModelMgr* manager) {
    const std::string folding = Read(manager, "FoldingType");
    const std::string halfSheet = Read(manager, "ZFoldHalfSheet");
    const std::string mixed = Read(manager, "EnableMixSizePrint");
    WORD code = 0;
    if (folding == "Off") {
        code = 0;
    } else if (folding == "BiFoldSingleInside" || folding == "BiFoldSingleOutside") {
        code = 4;
    } else if (folding == "BiFoldMutiple" || folding == "BiFoldAndStapleMultiple") {
        code = 5;
    } else if (folding == "CTriFoldSingleInside" || folding == "CTriFoldSingleOutside") {
        code = 3;
    } else if (folding == "ZTriFoldSingleInside" || folding == "ZTriFoldSingleOutside") {
        code = 2;
    }
    // Half-sheet folding overrides whatever the folding type chose: "BiFoldSingleInside" with "On"
    // gives 1, or 6 when sizes are mixed, instead of 4.
    if (halfSheet == "On") code = mixed == "True" ? 6 : 1;
    return code;
}

bool IsA3Device(IDeviceModelMgr* manager) {
    if (manager == nullptr) return true;
    std::string value;
    if (manager->GetOptionString("pfsst_A3Device", value) != S_OK) return true;
    return value != "False";
}

bool IsSignatureSizePair(IDeviceModelMgr* manager, const std::string& paperSize,
                         const std::string& outputSize) {
    return AnyPair(IsA3Device(manager), [&](const SizePair& pair) {
        return paperSize == pair.first && outputSize == pair.second;
    });
}

bool ChooseBookletSignatureSize(IDeviceModelMgr* manager, const std::string& paperSize,
                                const std::string& outputSize, std::string& signatureSize) {
    const std::string fit = Read(manager, "BookletFitToNewPage");
    const bool a3 = IsA3Device(manager);
    // An unreadable fit setting takes this path too. A listed pair keeps the paper size, any other
    // takes the output size: A5 on A4 gives "A5", A5 on B4 gives "B4".
    if (fit != "Off" && outputSize.find("PaperFromTray") == std::string::npos) {
        signatureSize =
            IsSignatureSizePair(manager, paperSize, outputSize) ? paperSize : outputSize;
        return true;
    }
    // The output size plays no part here: a paper that starts some pair of the device's table is
    // kept. A3 on a device without A3 starts none and falls through to the country default,
    // "Letter" or "A4".
    if (AnyPair(a3, [&](const SizePair& pair) { return paperSize == pair.first; })) {
        signatureSize = paperSize;
        return true;
    }
    const bool letter = IsLetterPaperCountry();
    if (letter && a3) {
        signatureSize = "Tabloid";
    } else if (letter) {
        signatureSize = "Letter";
    } else if (a3) {
        signatureSize = "A3";
    } else {
        signatureSize = "A4";
    }
    return true;
}

bool GetBookletSignaturePaperSize(IDeviceModelMgr* manager, const std::string& paperSize,
                                  const std::string& outputSize, std::string& signatureSize) {
    const bool result = ChooseBookletSignatureSize(manager, paperSize, outputSize, signatureSize);
    if (manager == nullptr) return result;
    std::string capability;
    if (signatureSize == "Tabloid" || signatureSize == "Letter") {
        // Tabloid and Letter both depend on this attribute, Statement on the one below. Only a
        // readable, exact "False" forces A4; a missing attribute leaves the size as chosen.
        if (manager->GetGlobalAttributeString("*CapSupport_PSSignatureSizeTabloid:", capability) ==
                S_OK &&
            capability == "False") {
            signatureSize = "A4";
        }
    } else if (signatureSize == "Statement") {
        if (manager->GetGlobalAttributeString("*CapSupport_PSSignatureSizeLetter:", capability) ==
                S_OK &&
            capability == "False") {
            signatureSize = "A4";
        }
    }
    return result;
}

bool IsCenterTrayDefaultOutBin(IDeviceModelMgr* manager) {
    std::string value;
    return manager != nullptr &&
           manager->GetGlobalAttributeString("*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", value) ==
               S_OK &&
           value == "True";
}

DWORD MapTrayIndexForComposition(IDataMgr* dataManager, DWORD position) {
    std::string composition;
    if (dataManager == nullptr ||
        dataManager->GetOptionString("TrayComposition", composition) != S_OK) {
        return position;
    }
    // Renumbering applies only once a composition was read; otherwise 0 stays 0.
    if (position == 0) return 1;
    if (position <= 2) return position;
    // With "4TrayHC", position 3 becomes 5 and 4 becomes 6; with another composition both stay.
    // Position 5 becomes 6 under either.
    if (position <= 4) return composition == "4TrayHC" ? position + 2 : position;
    return position + 1;
}

bool SelectSystemMailboxBin(IDeviceModelMgr* manager, const std::string& mailbox) {
    if (manager == nullptr || Read(manager, "SpecifyMailboxBin") != "System") return false;
    const std::string method = Read(manager, "OutputMethod");
    const std::string bin = Read(manager, "OutputBin");
    const bool fromMailboxOrTop =
        method.find("MailBin") != std::string::npos || bin == "TopTray" || bin == "CenterTray";
    if (mailbox == method || mailbox.find("MailBin") == std::string::npos || !fromMailboxOrTop) {
        return false;
    }
    // The method is set first and is not restored if setting the bin fails, so false can follow a
    // changed method.
    if (manager->SetOptionString("OutputMethod", mailbox) != S_OK) return false;
    // "MailBinN" names the method, "MainBinN" the bin.
    std::string target = mailbox;
    // Replaces the "l" at index 3, turning "MailBin2" into "MainBin2". The index exists because
    // the name contains "MailBin", but the name must also begin with it for the result to be a bin
    // name.
    target[3] = 'n';
    return manager->SetOptionString("OutputBin", target) == S_OK;
}

std::string GetPaperSizeDdmValue(IDeviceModelMgr* manager, const std::string& option) {
    if (option == kNotDefined) return "0";
    if (manager == nullptr) return "0";
    std::vector<std::string> own;
    if (!PaperList(manager, kOwnSizes, own)) return "0";
    // The device's own sizes come first, so a name that also occurs as a form keeps its map value.
    // A list that cannot be read ends in "0" instead of moving on to the next list.
    if (std::find(own.begin(), own.end(), option) != own.end()) return DdmMapText(manager, option);

    std::vector<std::string> common;
    if (!PaperList(manager, kCommonForms, common)) return "0";
    if (auto it = std::find(common.begin(), common.end(), option); it != common.end()) {
        // The fourth common form gives 20003. The value leads back to the same form only while the
        // list keeps its order.
        return std::to_string(20000 + (it - common.begin()));
    }
    std::vector<std::string> local;
    if (!PaperList(manager, kLocalForms, local)) return "0";
    if (auto it = std::find(local.begin(), local.end(), option); it != local.end()) {
        // Local forms start at 10000, so the two ranges stay apart as long as this list has at
        // most 10000 entries.
        return std::to_string(10000 + (it - local.begin()));
    }
    return DdmMapText(manager, option);
}

std::string FindPaperSizeByDdmValue(IDeviceModelMgr* manager, const std::string& value) {
    DWORD number = 0;
    if (!ParseUnsignedDecimal(value.c_str(), &number) || number == 0 || manager == nullptr) {
        return kNotDefined;
    }
    if (number >= 10000) {
        const bool common = number >= 20000;
        std::vector<std::string> list;
        if (!PaperList(manager, common ? kCommonForms : kLocalForms, list)) return kNotDefined;
        const DWORD index = number - (common ? 20000 : 10000);
        // An index past the end does not settle the matter: the number is then sought among the
        // maps of the device's own sizes.
        if (index < list.size()) return list[index];
    }
    std::vector<std::string> own;
    if (PaperList(manager, kOwnSizes, own)) {
        // When several sizes share a map value, the first in list order wins.
        for (const std::string& option : own) {
            std::string map;
            DWORD mapped = 0;
            if (FirstDdmMap(manager, option, map) && ParseNumber(map.c_str(), &mapped) &&
                mapped == number) {
                return option;
            }
        }
    }
    return kNotDefined;
}

}  // namespace Zqpf
