// Helpers that turn the present options of several features into the one
// answer other code needs: the orientation of the printed sheet, the case
// numbers of stapling, punching and folding (the output-tray rules and the
// finishing preview work with them), the paper a PostScript booklet is built
// on, the tray number in the tray composition, the mailbox setting that goes
// with a mailbox output method, and the value under which a paper size
// travels as a numbered setting item.
//
// They hold no state and take no locks.  Keywords compare exactly and
// case-sensitively; a read that fails leaves the value empty, and an empty
// value matches none of the option names the rules test.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;
class IDeviceModelMgr;

// "Portrait" or "Landscape": the orientation turned by an N-up layout other
// than "None", "4Up", "9Up" and "16Up".
std::string GetSheetOrientation(IDeviceModelMgr* manager);

// Stapling case: 0 none, 1 to 8 one or two staples by position and sheet,
// 9 and 10 mixed sizes, 11 bi-fold and staple, 12 to 15 other staple modes.
WORD GetStapleModeCode(IDeviceModelMgr* manager);
// Punching case: 0 none, 1 to 4 by position and sheet, 5 mixed sizes.
WORD GetPunchModeCode(IDeviceModelMgr* manager);
// Folding case: 0 none, 1 Z-fold of half sheets, 2 Z-fold, 3 C-fold,
// 4 bi-fold of single sheets, 5 bi-fold of several, 6 Z-fold of mixed sizes.
WORD GetFoldModeCode(IDeviceModelMgr* manager);

// True unless "pfsst_A3Device" reads exactly "False" (also without a manager).
bool IsA3Device(IDeviceModelMgr* manager);

// The paper size the PostScript booklet set-up names for a paper size and a
// booklet output size.  Always true.
bool ChooseBookletSignatureSize(IDeviceModelMgr* manager, const std::string& paperSize,
                                const std::string& outputSize, std::string& signatureSize);
// True when the pair is one the device builds booklets of.
bool IsSignatureSizePair(IDeviceModelMgr* manager, const std::string& paperSize,
                         const std::string& outputSize);
// ChooseBookletSignatureSize, then corrected to "A4" for signature sizes the
// device's capabilities exclude; its result.
bool GetBookletSignaturePaperSize(IDeviceModelMgr* manager, const std::string& paperSize,
                                  const std::string& outputSize, std::string& signatureSize);

// The centre tray is the finisher's default output bin.
bool IsCenterTrayDefaultOutBin(IDeviceModelMgr* manager);

// The tray number of a tray position, as per-tray setting names use it.
DWORD MapTrayIndexForComposition(IDataMgr* dataManager, DWORD position);

// Under "SpecifyMailboxBin" "System", switches "OutputMethod" to the mailbox
// and "OutputBin" to its bin; true when both were set.
bool SelectSystemMailboxBin(IDeviceModelMgr* manager, const std::string& mailbox);

// The decimal value under which a "PaperSize" option travels as a numbered
// setting item, and back.
std::string GetPaperSizeDdmValue(IDeviceModelMgr* manager, const std::string& option);
std::string FindPaperSizeByDdmValue(IDeviceModelMgr* manager, const std::string& value);

}  // namespace Zqpf
