// The preview pictures of the mixed-size settings dialog: the numeric
// picture code built from the current settings and the tables that map it
// to a bitmap of the resource library.  Two designs exist: the first builds
// a bit code (holes, Z-fold, orientations, rotation, staples, paper class)
// and looks it up among 770 pictures; the second builds one hexadecimal
// digit per setting and looks it up among 96 patterns.  The picture
// controls hand the id chosen here to the generic bitmap control.
#pragma once

#include <array>
#include <map>
#include <string>

#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

class IDataMgr;

// One row of the code-bit table: a setting whose option matches adds
// `value << shift` to the picture code.
struct MixCodeBit {
    const char* feature;
    const char* option;
    LONG value;
    int shift;
};
constexpr size_t kMixCodeBitCount = 30;
const std::array<MixCodeBit, kMixCodeBitCount>& MixCodeBits();

struct MixPictureRow {
    LONG code;
    LONG bitmap;
};
constexpr size_t kMixPictureCount = 770;
// The picture table in its order: the 768 mixed pictures (ids 55800 to
// 56567), then the single-size pictures in portrait and landscape.
const std::array<MixPictureRow, kMixPictureCount>& MixPictureRows();

constexpr LONG kMixPictureSinglePortrait = 56568;
constexpr LONG kMixPictureSingleLandscape = 56569;

// The choice of the bit-code design.  The settings it reads are remembered
// process-wide: a setting that cannot be read keeps its last value.
class CMixBitmapCodes {
  public:
    // Fills the table from the picture rows; a later row of the same code
    // replaces the earlier id.
    void LoadBitmapTable();
    // The picture of the current settings (the fallback when the table is
    // empty or holds no row for the code; 56568 for a value the code-bit
    // table does not know).
    LONG ComputePictureID(IDataMgr* data);
    // The picture shown: the computed one while the dialog's
    // "CHK_D010_EnableMixSizePrint" is checked on screen, else the fallback.
    LONG GetBitmapID(IDataMgr* data, HWND dialog);
    // 56569 when "Orientation" is anything but "Portrait", else 56568.
    static LONG Fallback(IDataMgr* data);

    const std::map<LONG, LONG>& Table() const { return m_table; }

  private:
    std::map<LONG, LONG> m_table;
};

// The pattern code of the second design: 0 when a setting cannot be read
// or the paper is in neither paper class.
LONG MixPatternCode(IDataMgr* data);
// The picture of the second design: the pattern's row while
// "EnableMixSizePrint" is not "False", else (or without a row) 27265 in
// landscape and 27264 in portrait.
LONG MixSecondBitmapID(IDataMgr* data);

struct MixPatternRow {
    LONG code;
    LONG bitmap;
};
constexpr size_t kMixPatternCount = 96;
const std::array<MixPatternRow, kMixPatternCount>& MixPatternRows();

}  // namespace Zqpf
