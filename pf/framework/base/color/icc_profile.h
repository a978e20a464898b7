// The colour arithmetic behind the colour context: lookup tables built from an
// ICC input profile or from a colour temperature and gamma, the brightness,
// contrast and saturation matrix, the gray adjustment and the two-colour
// simulation tables.  Every table works on 8-bit pixels of three bytes in the
// surface's order blue, green, red, and writes them back in that order.
//
// All per-pixel arithmetic is integer (16-bit curves, 12-bit grid positions,
// 16-fraction-bit factors); the floating point work happens once, when a
// table is built at the start of a document.
//
// The reader lives beside the framework rather than inside the render engine
// because two callers need the same answer: the engine's colour context, and
// the check that a profile file could serve a job before its path is kept.
#pragma once

#include <memory>

#include "platform/types.h"

namespace Zqpf {

constexpr LONG kColorLutCopy = -1;
constexpr LONG kColorLutMatrix = 0;
constexpr LONG kColorLutGrid = 1;

// Nodes per axis of the grids.
constexpr int kGridPoints = 17;
constexpr size_t kGridValues = size_t{kGridPoints} * kGridPoints * kGridPoints * 3;

struct ColorLut {
    LONG mode = kColorLutCopy;
    // Red, green and blue input curves: a pixel byte selects a 16-bit linear
    // value per channel.
    WORD inputCurves[3][256] = {};
    // Rows output red, green, blue from input red, green, blue; value times
    // 65536, truncated.
    LONG matrix[9] = {};
    // Near-white inputs are interpolated toward white so that paper white
    // stays white under a warm or cold white point.
    LONG nearWhite = 0;
    // Eight corners (index: red bit 2, green bit 1, blue bit 0; a set bit is
    // 0xFFFF, a clear one 0xEFFF), three channels each, 16-bit scale.
    LONG nearWhiteCorners[24] = {};
    // Grid nodes (red slowest, blue fastest) of output red, green, blue;
    // present in mode 1 only.
    std::unique_ptr<WORD[]> grid;
};

struct AdjustMatrix {
    LONG factors[9] = {};
    LONG offsets[3] = {};
};

struct GrayAdjust {
    LONG factor = 0;
    LONG offset = 0;
};

// Two-colour print colours.
constexpr LONG kTwoColorRed = 0;
constexpr LONG kTwoColorGreen = 1;
constexpr LONG kTwoColorBlue = 2;
constexpr LONG kTwoColorCyan = 3;
constexpr LONG kTwoColorMagenta = 4;
constexpr LONG kTwoColorYellow = 5;

struct TwoColorLut {
    LONG mode = kTwoColorRed;
    LONG saturation = 0;
    // Laid out like the ColorLut grid.
    std::unique_ptr<WORD[]> nodes;
};

// Results of LoadIccProfileLut.
constexpr int kIccOk = 0;
constexpr int kIccCannotOpen = -2;
constexpr int kIccReadFailed = -3;
constexpr int kIccCannotClose = -4;
constexpr int kIccBadSignature = -5;
constexpr int kIccBadClass = -6;
constexpr int kIccBadConnection = -7;
constexpr int kIccNoMemory = -8;

// Without a table, or in copy mode, the pixels are copied.  `in` and `out`
// may be the same buffer.
void ApplyColorLut(const ColorLut* table, const BYTE* in, BYTE* out, DWORD count);
void ApplyAdjustMatrix(const AdjustMatrix* matrix, const BYTE* in, BYTE* out, DWORD count);
void ApplyTwoColorLut(const TwoColorLut* table, const BYTE* in, BYTE* out, DWORD count);
// One gray byte through the record; without a record the byte itself.
BYTE ApplyGrayAdjust(const GrayAdjust* record, BYTE value);

// Temperature 5000, 6500 or 9300; gamma times ten 10, 14, 18, 22 or 26.
// 0, or -1 with the table left in copy mode.
int BuildTemperatureLut(ColorLut* table, LONG temperature, LONG gammaTimesTen);
// The file name in the system's ANSI code page.  0 or one of the kIcc codes;
// on a failure the table is left in copy mode.
int LoadIccProfileLut(ColorLut* table, const char* fileName);
void FreeColorLut(ColorLut* table);

int BuildAdjustMatrix(AdjustMatrix* matrix, LONG brightness, LONG saturation, LONG contrast);
int BuildGrayAdjust(GrayAdjust* record, LONG brightness, LONG contrast);

// `color` one of the kTwoColor values (any other is red); -8 without memory.
int BuildTwoColorLut(TwoColorLut* table, LONG color, LONG saturation);
void FillTwoColorLut(TwoColorLut* table);

// The built-in node bytes of one two-colour grid node.
void TwoColorNodeBytes(LONG mode, LONG saturation, int red, int green, int blue, BYTE out[3]);

// ---- Supporting arithmetic --------------------------------------------------
// m values from n entries: the ends copied, the values between interpolated
// linearly at k * (n - 1) / (m - 1), truncated.  8-bit entries count times 256.
bool ResampleTable16(const WORD* entries, DWORD n, WORD* out, DWORD m);
bool ResampleTable8(const BYTE* entries, DWORD n, WORD* out, DWORD m);
bool InvertMatrix3(const double in[9], double out[9]);
void MultiplyMatrix3(const double a[9], const double b[9], double out[9]);
void LabToXyz(double l, double a, double b, double xyz[3]);
// The matrix from connection-space XYZ under the given white to linear sRGB.
bool BuildWhiteAdaptation(const double white[3], double out[9]);
// The 12-bit linear value encoded as an sRGB byte.
BYTE EncodeOutput12(DWORD value);

}  // namespace Zqpf
