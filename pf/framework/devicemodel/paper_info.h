// The numbers of one "PaperSize" option that page-fitting code needs (the
// sheet, its imageable part and the four margins, all in micrometres, as the
// paper-size feature answers them), the printable sizes of a source and a
// target paper, and the zoom percentage that fits one into the other.  Also
// the regional paper defaults by the user's country code.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

class CPaperInfo {
  public:
    // `option` "SameAsPaperSize" describes the current "PaperSize" option.
    // Loads at once; a failed load leaves the numbers it could not read 0.
    CPaperInfo(IDeviceModelMgr* manager, const std::string& option);
    CPaperInfo(const CPaperInfo&) = delete;
    CPaperInfo& operator=(const CPaperInfo&) = delete;
    virtual ~CPaperInfo();

    // Reads the sheet and then the imageable area; false at the first one
    // that cannot be read, with the numbers not yet read left as they were.
    bool Load();

    static bool IsOptionEqual(IDeviceModelMgr* manager, const std::string& feature,
                              const std::string& value);
    // "*PrintableOrigin:" of the option in micrometres (1200 units per inch).
    static bool GetPrintableOrigin(IDeviceModelMgr* manager, const std::string& option, LONG* x,
                                   LONG* y);
    // A custom-size attribute of "SpecifySize" in micrometres.
    static bool GetCustomPrintableOrigin(IDeviceModelMgr* manager, const std::string& keyword,
                                         LONG* value);
    static bool GetPrintableExtent(IDeviceModelMgr* manager, const std::string& option,
                                   const CPaperInfo& info, LONG* width, LONG* length);
    // "PosterMode" as columns "x" rows.
    static bool GetPosterTiles(IDeviceModelMgr* manager, WORD* columns, WORD* rows);
    static bool GetSourcePrintableSize(IDeviceModelMgr* manager, const std::string& option,
                                       LONG* width, LONG* length);
    static bool GetTargetPrintableSize(IDeviceModelMgr* manager, const std::string& option,
                                       LONG* width, LONG* length);
    // The zoom that fits the source into the target, to the nearest whole
    // percent, the tighter dimension winning; 0 when either size cannot be
    // had or the source has no extent to divide by.
    static DWORD GetScalePercent(IDeviceModelMgr* manager, const std::string& source,
                                 const std::string& target);

    IDeviceModelMgr* manager = nullptr;
    std::string paperOption;
    LONG width = 0;
    LONG length = 0;
    LONG imageableWidth = 0;
    LONG imageableLength = 0;
    LONG leftMargin = 0;
    LONG bottomMargin = 0;
    LONG rightMargin = 0;
    LONG topMargin = 0;
};

// One row of the regional paper defaults: the option keywords of
// "RegionalPaperSetting" and "SwitchPaperSize" for a country code.
struct RegionalPaperDefault {
    LONG country;
    const char* regionalPaperSetting;
    const char* switchPaperSize;
};

// The row for the user's country code; none when the code cannot be read
// or the table has no row for it.
const RegionalPaperDefault* GetRegionalPaperDefaults();

// The user's country code (LOCALE_ICOUNTRY); false when it cannot be read.
bool ReadUserCountryCode(DWORD* code);

}  // namespace Zqpf
