// The job's paper in the terms of the DEVMODE and the description: paper
// codes of the paper and the output paper, names and form names, sizes and
// imageable areas from the description, the default paper and the user's
// margins.  `CMKPaperUtility` answers these over the device-model manager;
// the engine doors below wrap it for the plug-in PDEV.
//
// Paper codes are DEVMODE paper numbers: 256 a user-defined size, 267 an
// output paper the same as the paper, 9 A4, 0 none found.  An option's code
// is its "*DdmMap:" (decimal, or hexadecimal after "0x").  Sizes and margins
// are passed through in the description's own units.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;
class IRenderPdevOwner;

constexpr WORD kPaperCodeNone = 0;
constexpr WORD kPaperCodeA4 = 9;
constexpr WORD kPaperCodeUserSize = 256;
constexpr WORD kPaperCodeSameAsPaper = 267;

// The margins that apply to a paper; all 0 after a failed read.
struct MarginRecord {
    SHORT paperCode;
    SHORT sizeCode;
    SHORT left;
    SHORT right;
    SHORT top;
    SHORT bottom;
};
static_assert(sizeof(MarginRecord) == 12);

// Margin entry numbers: 1 to 6 name a paper each; this one is the general set.
constexpr int kGeneralMargins = 0;

class CMKPaperUtility {
  public:
    explicit CMKPaperUtility(IDeviceModelMgr* manager) : m_manager(manager) {}
    virtual ~CMKPaperUtility() = default;

    bool IsSpecifyMarginsOn() const;
    WORD GetPaperSizeCode() const;
    WORD GetOutputPaperSizeCode() const;
    // The first paper within 1000 units of the size in both directions whose
    // code is a real paper number.
    WORD FindPaperCodeByDimension(LONG width, LONG height) const;
    bool GetDefaultPaper(WORD* code, std::string* option) const;
    std::u16string GetFormName(const std::string& option) const;
    bool ReadMarginEntry(WORD paperCode, WORD sizeCode, int entry, MarginRecord* record) const;
    bool GetMarginsForPaper(WORD paperCode, WORD sizeCode, const std::string& option,
                            MarginRecord* record) const;
    bool GetCurrentMargins(MarginRecord* record) const;
    bool GetPaperDimension(const std::string& option, LONG* width, LONG* height) const;
    // The four "ImageableArea" values a, b, c, d as d, a, c, b.
    bool GetImageableArea(const std::string& option, LONG* first, LONG* second, LONG* third,
                          LONG* fourth) const;
    bool GetOutputPaperDimension(const std::string& option, LONG* width, LONG* height) const;

  private:
    // The code of a "PaperSize" option: 256 without "*DdmMap:", 0 when the
    // map is not a number.
    WORD CodeOfOption(const std::string& option) const;
    bool ReadNumbers(const std::string& feature, const std::string& option,
                     const std::string& attribute, size_t count, LONG* values) const;

    IDeviceModelMgr* m_manager;
};

// The paper option names are keywords of at most 31 characters.
constexpr DWORD kPaperNameBytes = 32;
constexpr DWORD kFormNameChars = 32;

int GetPaperSizeName(IRenderPdevOwner* plugin, char buffer[kPaperNameBytes]);
// The default paper's code with its keyword in the buffer (when it fits);
// "A4" and 9 without a manager or a default.
WORD GetSelectedPaperSize(IRenderPdevOwner* plugin, char* buffer, DWORD size);
// 1 when user margins are switched on and were read.
int GetSpecifiedMargins(IRenderPdevOwner* plugin, MarginRecord* record);
// The output paper's option; "INITIAL" gives the paper's own.
int GetOutputPaperSizeName(IRenderPdevOwner* plugin, char buffer[kPaperNameBytes]);
int GetPaperFormName(IRenderPdevOwner* plugin, const char* option, WCHAR buffer[kFormNameChars]);
int GetPaperDimensionOf(IRenderPdevOwner* plugin, const char* option, LONG* width, LONG* height);
int GetImageableAreaOf(IRenderPdevOwner* plugin, const char* option, LONG* first, LONG* second,
                       LONG* third, LONG* fourth);
int GetOutputPaperDimension(IRenderPdevOwner* plugin, const char* option, LONG* width,
                            LONG* height);

}  // namespace Zqpf
