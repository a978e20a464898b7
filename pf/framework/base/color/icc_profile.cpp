/*
 * Converts 8-bit pixels, stored blue, green, red, through lookup tables. A ColorLut is built from
 * an ICC profile or a preset colour temperature and then applied to runs of pixels, either as
 * input curves plus a matrix or as input curves plus a 17-point grid, both ending in the sRGB
 * output encoding. Separate records carry brightness, contrast and saturation changes and a
 * two-colour rendering grid. The builders do the floating-point work once; the apply functions use
 * integer arithmetic. A table's mode is set to a working value last, so a table whose building
 * failed copies its pixels unchanged.
 */
#include "framework/base/color/icc_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

// Row-major, from XYZ to linear sRGB. Full white of the 6500 matrix below, XYZ about (0.9505, 1,
// 1.089), comes out close to (1, 1, 1).
constexpr double kXyzToSrgb[9] = {3.241, -1.5374, -0.4986, -0.9692, 1.876,
                                  0.0416, 0.0556, -0.204,  1.057};
// This and the next two go from linear RGB to XYZ. Each middle row adds up to 1, so full white has
// Y = 1; the outer rows' sums set the tint of that white, here about 0.964 and 0.829.
constexpr double kTemperature5000[9] = {0.4333, 0.3961, 0.1349, 0.2178, 0.7125,
                                        0.0697, 0.0147, 0.0911, 0.7236};
constexpr double kTemperature6500[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                        0.0722, 0.0193, 0.1192, 0.9505};
constexpr double kTemperature9300[9] = {0.3918, 0.3208, 0.2368, 0.2074, 0.7177,
                                        0.0749, 0.0249, 0.1534, 1.2275};
// Columns are the chromaticities of the adaptation space's primaries.
constexpr double kAdaptationSpace[9] = {0.7465, -5.9428, 0.1748, 0.2535, 6.914,
                                        0.0044, 0.0,    0.0288,  0.8208};
constexpr double kTargetWhiteX = 0.3127035830618893;
constexpr double kTargetWhiteY = 0.32902313032606195;
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// The two ends are 0x1000 apart, the size of one interpolation cell, so the low 12 bits of a value
// above the lower end serve directly as its position between them.
constexpr LONG kNearWhiteLow = 0xEFFF;
constexpr LONG kNearWhiteHigh = 0xFFFF;

// value times 65536 truncated, held inside the 32-bit range so that a
// profile with absurd numbers cannot make an undefined conversion.
LONG ToFixed(double value) {
    const double scaled = value * 65536.0;
    // Only NaN differs from itself; it fails both range tests below and would reach the cast.
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483647.0) return std::numeric_limits<LONG>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(scaled);
}

// NaN passes through unchanged, as both comparisons are false for it, so callers that may hold one
// must test for it themselves.
template <typename T>
T Clamp(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

// Maps 12-bit linear values to 8-bit sRGB, so that no pixel needs a pow call. Entries 0 to 12 fall
// on the straight part of the curve (12 gives 12.92 x 12/4095 x 255 = 9.65, so 10); 4095 gives
// 255.
const std::array<BYTE, 4096>& OutputEncoding() {
    static const std::array<BYTE, 4096> table = [] {
        std::array<BYTE, 4096> t{};
        for (int i = 0; i < 4096; ++i) {
            const double x = i / 4095.0;
            const double e = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
            t[i] = static_cast<BYTE>(Clamp(std::lround(e * 255.0), 0L, 255L));
        }
        return t;
    }();
    return table;
}

void FillGammaCurve(double gamma, WORD out[256]) {
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<WORD>(std::lround(std::pow(i / 255.0, gamma) * 65535.0));
}

// The tetrahedron of a cube cell that holds the point at fractions (r, g, b)
// of the cell, each from 0 to `one`: its two middle corners (index red bit
// 2, green 1, blue 0; the other two are corners 0 and 7) and the weights of
// corner 0, the two middle ones and corner 7.
template <typename T>
struct Tetrahedron {
    // The four weights add up to `one`, so a cell with equal corners gives back exactly that
    // colour.
    int i1, i2;
    T w0, w1, w2, w3;
};
template <typename T>
Tetrahedron<T> ChooseTetrahedron(T r, T g, T b, T one) {
    // The path from corner 0 to corner 7 steps along the axis with the largest fraction first. For
    // (3000, 1000, 500) of 4096 it passes corners 4 and 6 with weights 1096, 2000, 500 and 500.
    // When two fractions are equal, more than one case fits, but the corner they disagree on has
    // weight 0.
    if (r >= g && g >= b) return {4, 6, one - r, r - g, g - b, b};
    if (r >= b && b >= g) return {4, 5, one - r, r - b, b - g, g};
    if (b >= r && r >= g) return {1, 5, one - b, b - r, r - g, g};
    if (g >= r && r >= b) return {2, 6, one - g, g - r, r - b, b};
    if (g >= b && b >= r) return {2, 3, one - g, g - b, b - r, r};
    return {1, 3, one - b, b - g, g - r, r};
}

// Tetrahedral interpolation in a 17-point grid of 16-bit values: `cell` the
// node of the cube's low corner, `f` the positions 0..4095 inside it.  Sums
// carry 12 weight bits; the caller shifts.
void Tetrahedral(const WORD* grid, const int cell[3], const int f[3], LONGLONG sums[3]) {
    // Red varies slowest: its neighbour is 17 x 17 x 3 = 867 values away, green's 51 and blue's 3.
    // The cell index may be at most 15 on each axis, because the far corner reads node index + 1.
    const size_t strideR = size_t{kGridPoints} * kGridPoints * 3;
    const size_t strideG = size_t{kGridPoints} * 3;
    const size_t strideB = 3;
    const WORD* c000 = grid + cell[0] * strideR + cell[1] * strideG + cell[2] * strideB;
    const WORD* c111 = c000 + strideR + strideG + strideB;
    auto at = [&](int corner) {
        return c000 + ((corner & 4) ? strideR : 0) + ((corner & 2) ? strideG : 0) +
               ((corner & 1) ? strideB : 0);
    };
    const Tetrahedron<int> tet = ChooseTetrahedron(f[0], f[1], f[2], 4096);
    const WORD* p1 = at(tet.i1);
    const WORD* p2 = at(tet.i2);
    for (int ch = 0; ch < 3; ++ch)
        sums[ch] = LONGLONG{tet.w0} * c000[ch] + LONGLONG{tet.w1} * p1[ch] +
                   LONGLONG{tet.w2} * p2[ch] + LONGLONG{tet.w3} * c111[ch];
}

// The same over eight explicit corners (index red bit 2, green 1, blue 0).
void TetrahedralCorners(const LONG corners[24], const int f[3], LONGLONG sums[3]) {
    // Corner 7 starts at index 21, that is 7 x 3.
    const Tetrahedron<int> tet = ChooseTetrahedron(f[0], f[1], f[2], 4096);
    for (int ch = 0; ch < 3; ++ch)
        sums[ch] = LONGLONG{tet.w0} * corners[ch] + LONGLONG{tet.w1} * corners[tet.i1 * 3 + ch] +
                   LONGLONG{tet.w2} * corners[tet.i2 * 3 + ch] +
                   LONGLONG{tet.w3} * corners[21 + ch];
}

// Factors are 16.16 fixed point. Dropping two bits leaves 14 fraction bits, and the 16-bit input
// adds 16, so the sum carries 30. Callers shift by 18 for a 12-bit result, 14 for 16-bit and 22
// for 8-bit: factor 1.0 with input 65535 gives 4095, 65535 and 255.
LONGLONG MatrixRow(const LONG* row, const LONG in[3]) {
    return LONGLONG{row[0] >> 2} * in[0] + LONGLONG{row[1] >> 2} * in[1] +
           LONGLONG{row[2] >> 2} * in[2];
}

// Needs the finished matrix. Corner 7 is forced to full white while the other corners keep the
// matrix result, so the brightest inputs blend smoothly into pure white. Without this the 9300
// matrix would leave full white with red at only about 0.84 of its linear scale, a visible tint.
void PrepareNearWhiteCorners(ColorLut* table) {
    for (int corner = 0; corner < 8; ++corner) {
        const LONG in[3] = {(corner & 4) ? kNearWhiteHigh : kNearWhiteLow,
                            (corner & 2) ? kNearWhiteHigh : kNearWhiteLow,
                            (corner & 1) ? kNearWhiteHigh : kNearWhiteLow};
        for (int ch = 0; ch < 3; ++ch) {
            // The row sum carries 30 fraction bits; 16-bit scale is >> 14.
            const LONGLONG v = corner == 7 ? 0xFFFF : (MatrixRow(table->matrix + 3 * ch, in) >> 14);
            table->nearWhiteCorners[corner * 3 + ch] = static_cast<LONG>(Clamp<LONGLONG>(v, 0, 0xFFFF));
        }
    }
}

// ---- Profile reading ---------------------------------------------------------

DWORD Be32(const BYTE* p) {
    // Numbers in an ICC profile are big-endian, whatever the machine's own order.
    return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | p[3];
}
WORD Be16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
// The cast to a signed type comes before the division, so that negative values survive. 0x0000F6D6
// is 63190 / 65536, about 0.9642.
double S15Fixed16(const BYTE* p) { return static_cast<LONG>(Be32(p)) / 65536.0; }
// Compares exactly four bytes, so short signatures are padded with blanks, as in "RGB ".
bool Is(const BYTE* p, const char* sig) { return std::memcmp(p, sig, 4) == 0; }

// Reads until the count is reached or the file ends.
DWORD ReadFileFully(HANDLE file, BYTE* buffer, DWORD count) {
    // A read error and the end of the file both show as a short total, so each caller compares the
    // result with what it asked for.
    DWORD total = 0;
    while (total < count) {
        DWORD done = 0;
        if (!ReadFile(file, buffer + total, count - total, &done, nullptr) || done == 0) break;
        total += done;
    }
    return total;
}

// A lookup-table tag taken apart. The two positions are byte offsets into `bytes`, not pointers,
// so they stay valid when the vector is moved. `read` stays false for a tag type that was ignored.
struct A2B0Tag {
    bool read = false;
    bool wide = false;  // "mft2"
    DWORD points = 0;
    DWORD inEntries = 0;
    DWORD outEntries = 0;
    std::vector<BYTE> bytes;
    size_t gridAt = 0;
    size_t outputAt = 0;
};

// Lays out a lut tag and checks that every table it declares lies inside it.
// false for a tag that holds less than it claims.
bool ParseA2B0(std::vector<BYTE>&& bytes, A2B0Tag* tag) {
    if (bytes.size() < 12) return false;
    const bool wide = Is(bytes.data(), "mft2");
    if (!wide && !Is(bytes.data(), "mft1")) return true;  // other types are ignored
    const DWORD points = bytes[10];
    // Interpolation needs at least two nodes on an axis to form a cell.
    if (points < 2) return false;
    DWORD inEntries = 256, outEntries = 256;
    // The one-byte form has fixed 256-entry tables starting at byte 48. The two-byte form stores
    // its entry counts there, so its tables start at byte 52.
    size_t at = 48;
    const size_t width = wide ? 2 : 1;
    if (wide) {
        if (bytes.size() < 52) return false;
        inEntries = Be16(bytes.data() + 48);
        outEntries = Be16(bytes.data() + 50);
        if (inEntries < 2 || inEntries > 4096 || outEntries < 2 || outEntries > 4096)
            return false;
        at = 52;
    }
    const size_t input = 3 * size_t{inEntries} * width;
    const size_t grid = size_t{points} * points * points * 3 * width;
    const size_t output = 3 * size_t{outEntries} * width;
    // The input tables, grid and output tables follow one another. A one-byte tag with 17 points
    // needs 48 + 768 + 14739 + 768 = 16323 bytes. Later readers index without further checks and
    // rely on this test.
    if (bytes.size() < at + input + grid + output) return false;
    tag->read = true;
    tag->wide = wide;
    tag->points = points;
    tag->inEntries = inEntries;
    tag->outEntries = outEntries;
    tag->gridAt = at + input;
    tag->outputAt = at + input + grid;
    tag->bytes = std::move(bytes);
    return true;
}

// A curve tag into 256 input values; false for a tag too short for its count.
bool CurveToInputTable(const std::vector<BYTE>& tag, WORD out[256]) {
    if (tag.size() < 12) return false;
    const DWORD count = Be32(tag.data() + 8);
    // No entries means a straight line: 255 x 257 = 65535.
    if (count == 0) {
        for (int i = 0; i < 256; ++i) out[i] = static_cast<WORD>(i * 257);
        return true;
    }
    // The second test refuses counts whose doubled size could wrap where size_t has 32 bits.
    if (tag.size() < 12 + size_t{count} * 2 || count > 0x7FFFFFFF / 2) return false;
    if (count == 1) {
        // A single entry is an exponent with 8 fraction bits: 0x0233 is 563 / 256, about 2.2.
        const double gamma = Be16(tag.data() + 12) / 256.0;
        for (int i = 0; i < 256; ++i) {
            const double v = Clamp(std::pow(i / 255.0, gamma), 0.0, 1.0);
            out[i] = static_cast<WORD>(v * 65535.0);
        }
        return true;
    }
    std::vector<WORD> entries(count);
    for (DWORD i = 0; i < count; ++i) entries[i] = Be16(tag.data() + 12 + 2 * i);
    return ResampleTable16(entries.data(), count, out, 256);
}

// The tag's grid at (t0, t1, t2), each 0..1, first channel slowest.
void InterpolateLut(const A2B0Tag& tag, const double t[3], double out[3]) {
    const DWORD n = tag.points;
    const BYTE* grid = tag.bytes.data() + tag.gridAt;
    // Results are on a 16-bit scale. One-byte nodes are multiplied by 256, the same scale
    // ResampleTable8 gives to one-byte tables.
    auto node = [&](DWORD i, DWORD j, DWORD k, int ch) -> double {
        const size_t index = ((size_t{i} * n + j) * n + k) * 3 + ch;
        return tag.wide ? Be16(grid + 2 * index) : grid[index] * 256.0;
    };
    DWORD cell[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        // With 9 nodes, t = 3/16 lands at position 1.5: cell 1, fraction 0.5. At t = 1 the cell is
        // the last node and the fraction is 0.
        const double pos = Clamp(t[a], 0.0, 1.0) * (n - 1);
        cell[a] = std::min<DWORD>(static_cast<DWORD>(pos), n - 1);
        f[a] = pos - cell[a];
    }
    // The next node along an axis; in the last cell it is the same node.
    DWORD next[3];
    for (int a = 0; a < 3; ++a) next[a] = std::min(cell[a] + 1, n - 1);
    auto corner = [&](int bits, int ch) {
        return node((bits & 4) ? next[0] : cell[0], (bits & 2) ? next[1] : cell[1],
                    (bits & 1) ? next[2] : cell[2], ch);
    };
    const Tetrahedron<double> tet = ChooseTetrahedron(f[0], f[1], f[2], 1.0);
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = std::round(tet.w0 * corner(0, ch) + tet.w1 * corner(tet.i1, ch) +
                             tet.w2 * corner(tet.i2, ch) + tet.w3 * corner(7, ch));
}

// Turns the profile's lookup table into this module's own form. The tag's input tables become the
// per-pixel input curves, while its grid, output tables, connection space and white point are
// worked into the 17-point grid, so applying it costs one interpolation. The caller must have
// allocated the grid, and on false drops it.
bool BuildGridFromLut(ColorLut* table, const A2B0Tag& tag, bool labSpace, const double white[3]) {
    const size_t width = tag.wide ? 2 : 1;
    const BYTE* input = tag.bytes.data() + (tag.wide ? 52 : 48);
    const BYTE* output = tag.bytes.data() + tag.outputAt;
    std::vector<WORD> outputCurves;
    try {
        outputCurves.resize(3 * 4096);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The input tables are resampled to one entry per 8-bit pixel value, the output tables to 4096
    // entries, so that a 16-bit grid result divided by 16 is an index.
    for (int ch = 0; ch < 3; ++ch) {
        if (tag.wide) {
            std::vector<WORD> in(tag.inEntries), out(tag.outEntries);
            for (DWORD i = 0; i < tag.inEntries; ++i)
                in[i] = Be16(input + 2 * (ch * size_t{tag.inEntries} + i));
            for (DWORD i = 0; i < tag.outEntries; ++i)
                out[i] = Be16(output + 2 * (ch * size_t{tag.outEntries} + i));
            if (!ResampleTable16(in.data(), tag.inEntries, table->inputCurves[ch], 256) ||
                !ResampleTable16(out.data(), tag.outEntries, outputCurves.data() + ch * 4096, 4096))
                return false;
        } else {
            if (!ResampleTable8(input + ch * 256, 256, table->inputCurves[ch], 256) ||
                !ResampleTable8(output + ch * 256, 256, outputCurves.data() + ch * 4096, 4096))
                return false;
        }
    }
    (void)width;
    double adaptation[9];
    if (!BuildWhiteAdaptation(white, adaptation)) return false;
    WORD* nodes = table->grid.get();
    for (int i = 0; i < kGridPoints; ++i)
        for (int j = 0; j < kGridPoints; ++j)
            for (int k = 0; k < kGridPoints; ++k) {
                // The output grid has 17 nodes whatever the tag's own count, so each node is
                // sampled from the tag's grid at sixteenths.
                const double t[3] = {i / 16.0, j / 16.0, k / 16.0};
                double v[3];
                InterpolateLut(tag, t, v);
                double pcs[3];
                for (int ch = 0; ch < 3; ++ch) {
                    const int index = Clamp(static_cast<int>(v[ch]) / 16, 0, 4095);
                    pcs[ch] = outputCurves[ch * 4096 + index];
                }
                double xyz[3];
                if (labSpace) {
                    // Lab values use the encoding where 0xFF00 stands for L = 100 (65280 / 652.8)
                    // and 0x8000 for a or b = 0 (32768 / 256 - 128).
                    LabToXyz(pcs[0] / 652.8, pcs[1] / 256.0 - 128.0, pcs[2] / 256.0 - 128.0, xyz);
                } else {
                    // In XYZ encoding 32768 stands for 1.0.
                    for (int ch = 0; ch < 3; ++ch) xyz[ch] = pcs[ch] / 32768.0;
                }
                // The connection space is relative to D50 white. This rescales to the profile's
                // own white, which is the white the adaptation matrix expects as its input.
                xyz[0] = xyz[0] * white[0] / kD50[0];
                xyz[1] = xyz[1] * white[1];
                xyz[2] = xyz[2] * white[2] / kD50[2];
                WORD* node = nodes + ((size_t{static_cast<size_t>(i)} * kGridPoints + j) * kGridPoints + k) * 3;
                for (int ch = 0; ch < 3; ++ch) {
                    const double linear = adaptation[ch * 3] * xyz[0] +
                                          adaptation[ch * 3 + 1] * xyz[1] +
                                          adaptation[ch * 3 + 2] * xyz[2];
                    const double scaled = Clamp(linear * 65535.0, 0.0, 65535.0);
                    // Clamp lets NaN through, and converting NaN to an integer is undefined, so it
                    // becomes 0.
                    node[ch] = static_cast<WORD>(scaled == scaled ? scaled : 0.0);
                }
            }
    return true;
}

// Collects what the tag loop finds, so the tags may stand in any order; which kind of table can be
// built is decided after the loop.
struct ProfileTags {
    A2B0Tag a2b0;
    bool curves[3] = {};
    bool colorants[3] = {};
    double colorant[3][3] = {};  // red, green, blue: X, Y, Z
    bool whiteRead = false;
    double white[3] = {};
};

// Checks the header, reads the tag table, collects the wanted tags and then builds either a grid
// or a matrix. It may already have changed the input curves when it fails, so the caller must put
// the mode back to copying.
int ReadProfile(HANDLE file, ColorLut* table, ProfileTags* tags, BYTE header[132]) {
    const DWORD fileSize = GetFileSize(file, nullptr);
    if (fileSize == INVALID_FILE_SIZE) return kIccReadFailed;
    // The 128-byte header and the 4-byte tag count that follows it are read together.
    if (ReadFileFully(file, header, 132) < 132) return kIccReadFailed;
    if (!Is(header + 36, "acsp") && !Is(header + 36, "nicc")) return kIccBadSignature;
    if (!Is(header + 16, "RGB ")) return kIccBadClass;
    const bool xyz = Is(header + 20, "XYZ ");
    if (!xyz && !Is(header + 20, "Lab ")) return kIccBadConnection;
    const bool monitor = Is(header + 12, "mntr");
    const bool scanner = Is(header + 12, "scnr");
    // A monitor profile must connect through XYZ; a scanner profile may use XYZ or Lab.
    if (!(monitor && xyz) && !scanner) return kIccBadClass;

    // The tag table must lie inside the file before any room is taken for it.
    const DWORD count = Be32(header + 128);
    // Each entry takes 12 bytes, so a 1332-byte file can hold at most 100. Dividing, rather than
    // multiplying the count, keeps a huge count from wrapping.
    if (fileSize < 132 || count > (fileSize - 132) / 12) return kIccReadFailed;
    std::vector<BYTE> directory;
    try {
        directory.resize(size_t{count} * 12);
    } catch (const std::bad_alloc&) {
        return kIccNoMemory;
    }
    if (ReadFileFully(file, directory.data(), static_cast<DWORD>(directory.size())) <
        directory.size())
        return kIccReadFailed;

    for (DWORD t = 0; t < count; ++t) {
        const BYTE* entry = directory.data() + 12 * size_t{t};
        int curve = -1, colorant = -1;
        bool lut = false, white = false;
        if (Is(entry, "A2B0")) lut = true;
        else if (Is(entry, "rTRC")) curve = 0;
        else if (Is(entry, "gTRC")) curve = 1;
        else if (Is(entry, "bTRC")) curve = 2;
        else if (Is(entry, "rXYZ")) colorant = 0;
        else if (Is(entry, "gXYZ")) colorant = 1;
        else if (Is(entry, "bXYZ")) colorant = 2;
        else if (Is(entry, "wtpt")) white = true;
        else continue;

        const DWORD offset = Be32(entry + 4);
        const DWORD size = Be32(entry + 8);
        // Written as a subtraction because offset + size could wrap past 32 bits and look small.
        // It also bounds the allocation below by the file's size.
        if (offset > fileSize || size > fileSize - offset) return kIccReadFailed;
        std::vector<BYTE> bytes;
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            return kIccNoMemory;
        }
        // The seek distance is a signed 32-bit value, so a larger offset would turn negative.
        if (offset > 0x7FFFFFFF ||
            SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset)
            return kIccReadFailed;
        if (ReadFileFully(file, bytes.data(), size) < size) return kIccReadFailed;

        if (lut) {
            if (!ParseA2B0(std::move(bytes), &tags->a2b0)) return kIccReadFailed;
        } else if (curve >= 0) {
            if (!CurveToInputTable(bytes, table->inputCurves[curve])) return kIccReadFailed;
            tags->curves[curve] = true;
        } else {
            // Three 4-byte numbers follow an 8-byte tag header. If a signature occurs twice, the
            // later values replace the earlier ones.
            if (bytes.size() < 20) return kIccReadFailed;
            double* v = white ? tags->white : tags->colorant[colorant];
            for (int c = 0; c < 3; ++c) v[c] = S15Fixed16(bytes.data() + 8 + 4 * c);
            if (white) tags->whiteRead = true;
            else tags->colorants[colorant] = true;
        }
    }

    // The grid is used only for scanner profiles with a usable lookup table and a white point. Its
    // input tables then replace whatever the curve tags put into the input curves.
    if (tags->a2b0.read && tags->whiteRead && scanner) {
        try {
            table->grid.reset(new WORD[kGridValues]());
        } catch (const std::bad_alloc&) {
            return kIccNoMemory;
        }
        // A failed build may leave the grid partly filled, so it is released before returning.
        if (!BuildGridFromLut(table, tags->a2b0, !xyz, tags->white)) {
            table->grid.reset();
            return kIccNoMemory;
        }
        table->mode = kColorLutGrid;
        return kIccOk;
    }

    // The matrix form needs all three curves, all three colorants and the white point.
    for (int c = 0; c < 3; ++c)
        if (!tags->curves[c] || !tags->colorants[c]) return kIccBadConnection;
    if (!tags->whiteRead) return kIccBadConnection;
    double colorants[9];
    for (int row = 0; row < 3; ++row) {
        const double sum = tags->colorant[0][row] + tags->colorant[1][row] + tags->colorant[2][row];
        // A row that sums to nothing cannot be scaled to the white point.
        if (sum == 0.0) return kIccBadConnection;
        // Scales each of the X, Y and Z rows so that full red, green and blue together give the
        // profile's white. Parts 0.4, 0.3 and 0.2 with a white of 0.99 are multiplied by 1.1 to
        // 0.44, 0.33 and 0.22.
        for (int col = 0; col < 3; ++col)
            colorants[row * 3 + col] = tags->colorant[col][row] * tags->white[row] / sum;
    }
    double adaptation[9], product[9];
    if (!BuildWhiteAdaptation(tags->white, adaptation)) return kIccBadConnection;
    MultiplyMatrix3(adaptation, colorants, product);
    for (int i = 0; i < 9; ++i) table->matrix[i] = ToFixed(product[i]);
    // The adaptation already takes the profile's white to the sRGB white, so no blend toward white
    // is needed.
    table->nearWhite = 0;
    table->mode = kColorLutMatrix;
    return kIccOk;
}

// Node colour of a two-colour grid: the print colour for the inputs that
// look like it, gray by luminance for the rest.
struct InkColor {
    BYTE normal[3];
    BYTE saturated[3];
    BYTE channels;  // bit 2 red, bit 1 green, bit 0 blue
};
constexpr InkColor kInks[6] = {
    {{255, 32, 77}, {255, 1, 11}, 4},    // red
    {{90, 255, 74}, {30, 255, 20}, 2},   // green
    {{55, 106, 255}, {10, 40, 255}, 1},  // blue
    {{64, 196, 240}, {0, 174, 239}, 3},  // cyan
    {{230, 60, 150}, {228, 0, 127}, 5},  // magenta
    {{255, 230, 60}, {255, 240, 0}, 6},  // yellow
};

}  // namespace

// ---- Application ------------------------------------------------------------------

void ApplyColorLut(const ColorLut* table, const BYTE* in, BYTE* out, DWORD count) {
    // A table without a usable mode, or a grid mode without its grid, leaves the colours
    // unchanged. memmove allows the two buffers to overlap.
    if (table == nullptr || (table->mode != kColorLutMatrix && table->mode != kColorLutGrid) ||
        (table->mode == kColorLutGrid && !table->grid)) {
        if (in != out) std::memmove(out, in, size_t{count} * 3);
        return;
    }
    const auto& encode = OutputEncoding();
    for (DWORD p = 0; p < count; ++p) {
        const BYTE* px = in + 3 * size_t{p};
        // Index 0 is red, the pixel's third byte. All three bytes are read before any is written,
        // so input and output may be the same buffer.
        const LONG v[3] = {table->inputCurves[0][px[2]], table->inputCurves[1][px[1]],
                           table->inputCurves[2][px[0]]};
        LONG result[3];
        if (table->mode == kColorLutGrid) {
            // The top 4 bits pick the cell and the low 12 the position in it: 0x8400 is cell 8, a
            // quarter of the way (1024 of 4096) to node 9.
            const int cell[3] = {v[0] >> 12, v[1] >> 12, v[2] >> 12};
            const int f[3] = {v[0] & 0xFFF, v[1] & 0xFFF, v[2] & 0xFFF};
            LONGLONG sums[3];
            Tetrahedral(table->grid.get(), cell, f, sums);
            // A 16-bit value times 12 weight bits makes 28 bits; dropping 16 leaves the 12-bit
            // index of the output encoding.
            for (int ch = 0; ch < 3; ++ch)
                result[ch] = static_cast<LONG>(Clamp<LONGLONG>(sums[ch] >> 16, 0, 4095));
        } else if (table->nearWhite && v[0] > kNearWhiteLow && v[1] > kNearWhiteLow &&
                   v[2] > kNearWhiteLow) {
            const int f[3] = {v[0] & 0xFFF, v[1] & 0xFFF, v[2] & 0xFFF};
            LONGLONG sums[3];
            TetrahedralCorners(table->nearWhiteCorners, f, sums);
            for (int ch = 0; ch < 3; ++ch)
                result[ch] = static_cast<LONG>(Clamp<LONGLONG>(sums[ch] >> 16, 0, 4095));
        } else {
            for (int ch = 0; ch < 3; ++ch)
                result[ch] = static_cast<LONG>(
                    Clamp<LONGLONG>(MatrixRow(table->matrix + 3 * ch, v) >> 18, 0, 4095));
        }
        BYTE* o = out + 3 * size_t{p};
        o[0] = encode[result[2]];
        o[1] = encode[result[1]];
        o[2] = encode[result[0]];
    }
}

void ApplyAdjustMatrix(const AdjustMatrix* matrix, const BYTE* in, BYTE* out, DWORD count) {
    if (matrix == nullptr) {
        if (in != out) std::memmove(out, in, size_t{count} * 3);
        return;
    }
    for (DWORD p = 0; p < count; ++p) {
        const BYTE* px = in + 3 * size_t{p};
        // Multiplying by 257 stretches 0..255 to exactly 0..65535.
        const LONG v[3] = {px[2] * 257, px[1] * 257, px[0] * 257};
        LONG result[3];
        for (int ch = 0; ch < 3; ++ch) {
            // With factor 1.0, 200 becomes 51400, and the shift gives 200 again. The offsets are
            // 16.16 numbers in 8-bit steps, so they are added after the shift.
            const LONGLONG sum = MatrixRow(matrix->factors + 3 * ch, v) >> 22;
            result[ch] = static_cast<LONG>(
                Clamp<LONGLONG>((matrix->offsets[ch] >> 16) + sum, 0, 255));
        }
        BYTE* o = out + 3 * size_t{p};
        o[0] = static_cast<BYTE>(result[2]);
        o[1] = static_cast<BYTE>(result[1]);
        o[2] = static_cast<BYTE>(result[0]);
    }
}

BYTE ApplyGrayAdjust(const GrayAdjust* record, BYTE value) {
    if (record == nullptr) return value;
    // With contrast -100 the factor is 0.7 and the offset 76.5: value 200 gives 140 + 76 = 216,
    // while 255 gives 179 + 76 and stays 255.
    const LONGLONG sum = (LONGLONG{value} * 257 * (record->factor >> 2)) >> 22;
    return static_cast<BYTE>(Clamp<LONGLONG>((record->offset >> 16) + sum, 0, 255));
}

void ApplyTwoColorLut(const TwoColorLut* table, const BYTE* in, BYTE* out, DWORD count) {
    if (table == nullptr || !table->nodes) {
        if (in != out) std::memmove(out, in, size_t{count} * 3);
        return;
    }
    for (DWORD p = 0; p < count; ++p) {
        const BYTE* px = in + 3 * size_t{p};
        const int v[3] = {px[2] * 257, px[1] * 257, px[0] * 257};
        const int cell[3] = {v[0] >> 12, v[1] >> 12, v[2] >> 12};
        const int f[3] = {v[0] & 0xFFF, v[1] & 0xFFF, v[2] & 0xFFF};
        LONGLONG sums[3];
        Tetrahedral(table->nodes.get(), cell, f, sums);
        BYTE result[3];
        for (int ch = 0; ch < 3; ++ch) {
            // The nodes already hold display values, so no sRGB encoding follows, only rounding
            // from 12 to 8 bits. The clamp is needed because (4095 + 8) >> 4 is 256.
            const LONGLONG x = Clamp<LONGLONG>(sums[ch] >> 16, 0, 4095);
            result[ch] = static_cast<BYTE>(Clamp<LONGLONG>((x + 8) >> 4, 0, 255));
        }
        BYTE* o = out + 3 * size_t{p};
        o[0] = result[2];
        o[1] = result[1];
        o[2] = result[0];
    }
}

// ---- Building ----------------------------------------------------------------------

int BuildTemperatureLut(ColorLut* table, LONG temperature, LONG gammaTimesTen) {
    if (table == nullptr) return -1;
    // Set first, so that an unsupported temperature or gamma returns with a table that copies its
    // pixels.
    table->mode = kColorLutCopy;
    table->nearWhite = 0;
    const double* source = nullptr;
    switch (temperature) {
        case 5000: source = kTemperature5000; break;
        case 6500: source = kTemperature6500; break;
        case 9300: source = kTemperature9300; break;
        default: return -1;
    }
    double gamma = 0;
    switch (gammaTimesTen) {
        case 10: case 14: case 18: case 22: case 26:
            gamma = gammaTimesTen / 10.0;
            break;
        default: return -1;
    }
    FillGammaCurve(gamma, table->inputCurves[0]);
    std::memcpy(table->inputCurves[1], table->inputCurves[0], sizeof table->inputCurves[0]);
    std::memcpy(table->inputCurves[2], table->inputCurves[0], sizeof table->inputCurves[0]);
    double product[9];
    // Chains linear RGB to XYZ and XYZ to linear sRGB into one matrix, applied from right to left.
    MultiplyMatrix3(kXyzToSrgb, source, product);
    for (int i = 0; i < 9; ++i) table->matrix[i] = ToFixed(product[i]);
    // The 6500 matrix already maps white to white; the other two need the blend, whose corners are
    // computed from the matrix filled just above.
    table->nearWhite = temperature != 6500 ? 1 : 0;
    if (table->nearWhite) PrepareNearWhiteCorners(table);
    table->mode = kColorLutMatrix;
    return 0;
}

int LoadIccProfileLut(ColorLut* table, const char* fileName) {
    if (table == nullptr) return kIccCannotOpen;
    // Whatever the table held before is dropped first, so each early return leaves it copying
    // pixels.
    table->mode = kColorLutCopy;
    table->nearWhite = 0;
    table->grid.reset();
    if (fileName == nullptr || fileName[0] == 0) return kIccCannotOpen;
    const int needed = MultiByteToWideChar(CP_ACP, 0, fileName, -1, nullptr, 0);
    // The length includes the terminator, so 0 means the conversion failed and 1 an empty name.
    if (needed <= 1) return kIccCannotOpen;
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, fileName, -1, wide.data(), needed) != needed)
        return kIccCannotOpen;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kIccCannotOpen;
    BYTE header[132];
    ProfileTags tags;
    int result = ReadProfile(file, table, &tags, header);
    // The file is closed whatever the reading gave. A failed close replaces success, but not an
    // earlier error code, and the table is then cleared like after the other failures.
    if (!CloseHandle(file) && result == kIccOk) result = kIccCannotClose;
    if (result != kIccOk) {
        table->mode = kColorLutCopy;
        table->grid.reset();
    }
    return result;
}

// Releases the grid but not the record itself, which can be built again and copies pixels until
// then.
void FreeColorLut(ColorLut* table) {
    if (table == nullptr) return;
    table->grid.reset();
    table->mode = kColorLutCopy;
    table->nearWhite = 0;
}

int BuildAdjustMatrix(AdjustMatrix* matrix, LONG brightness, LONG saturation, LONG contrast) {
    if (matrix == nullptr) return -1;
    brightness = Clamp<LONG>(brightness, -100, 100);
    saturation = Clamp<LONG>(saturation, -100, 100);
    contrast = Clamp<LONG>(contrast, -100, 100);
    const double s = saturation >= 0 ? 1 + saturation * 0.01 : 1 + saturation * 0.005;
    const double k = 1 + contrast * 0.003;
    // The second term holds 255 in place when the contrast changes: 255k + (1 - k) x 255 = 255.
    const double offset = brightness * 0.5 + (1 - k) * 255;
    // Each row adds up to k, as the saturation parts cancel, so grays stay gray and saturation
    // does not affect them.
    const double f[9] = {0.3 * k + 0.7 * s,  0.59 * (k - s),      0.11 * (k - s),
                         0.3 * (k - s),      0.59 * k + 0.41 * s, 0.11 * (k - s),
                         0.3 * (k - s),      0.59 * (k - s),      0.11 * k + 0.89 * s};
    for (int i = 0; i < 9; ++i) matrix->factors[i] = ToFixed(f[i]);
    for (LONG& o : matrix->offsets) o = ToFixed(offset);
    return 0;
}

// Uses the same slope and offset as BuildAdjustMatrix, so gray data follows gray colour pixels.
int BuildGrayAdjust(GrayAdjust* record, LONG brightness, LONG contrast) {
    if (record == nullptr) return -1;
    brightness = Clamp<LONG>(brightness, -100, 100);
    contrast = Clamp<LONG>(contrast, -100, 100);
    const double k = 1 + contrast * 0.003;
    record->factor = ToFixed(k);
    record->offset = ToFixed(brightness * 0.5 + (1 - k) * 255);
    return 0;
}

// Computes one node, with coordinates 0 to 16, as a mix of gray and ink. For the normal red ink,
// node (16, 4, 4) has lean 12 and luminance 7.588; a quarter of its gray plus three quarters of
// the ink gives (221, 54, 88). A mode outside the table falls back to red.
void TwoColorNodeBytes(LONG mode, LONG saturation, int red, int green, int blue, BYTE out[3]) {
    const InkColor& ink = kInks[mode >= 0 && mode < 6 ? mode : 0];
    const BYTE* color = saturation ? ink.saturated : ink.normal;
    const int node[3] = {red, green, blue};
    // How far the node leans toward the ink: its weakest ink channel above
    // its strongest other channel.
    int inkLow = 16, otherHigh = 0;
    for (int ch = 0; ch < 3; ++ch) {
        // Shifting 4 right by the channel number gives red, green and blue the bits 2, 1 and 0
        // used in the ink table.
        if (ink.channels & (4 >> ch)) inkLow = std::min(inkLow, node[ch]);
        else otherHigh = std::max(otherHigh, node[ch]);
    }
    const int lean = std::max(0, inkLow - otherHigh);  // 0..16
    const int brightest = std::max({red, green, blue});
    // Gray by luminance, in 1/16 steps of full scale.
    const double gray = red == green && green == blue
                            ? red
                            : 0.299 * red + 0.587 * green + 0.114 * blue;
    for (int ch = 0; ch < 3; ++ch) {
        const double tint = color[ch] * brightest / 16.0;
        const double value = (gray * 255.0 / 16.0) * (16 - lean) / 16.0 + tint * lean / 16.0;
        out[ch] = static_cast<BYTE>(Clamp(std::floor(value + 0.5), 0.0, 255.0));
    }
}

// Reads the mode and saturation from the table, so both must be set before the call. The loops run
// with red slowest, the order Tetrahedral expects.
void FillTwoColorLut(TwoColorLut* table) {
    if (table == nullptr || !table->nodes) return;
    WORD* node = table->nodes.get();
    for (int r = 0; r < kGridPoints; ++r)
        for (int g = 0; g < kGridPoints; ++g)
            for (int b = 0; b < kGridPoints; ++b, node += 3) {
                BYTE bytes[3];
                TwoColorNodeBytes(table->mode, table->saturation, r, g, b, bytes);
                for (int ch = 0; ch < 3; ++ch) node[ch] = static_cast<WORD>(bytes[ch] * 257);
            }
}

int BuildTwoColorLut(TwoColorLut* table, LONG color, LONG saturation) {
    if (table == nullptr) return -8;
    try {
        // If the allocation throws, reset is not reached, and the table keeps its former nodes and
        // settings.
        table->nodes.reset(new WORD[kGridValues]());
    } catch (const std::bad_alloc&) {
        return -8;
    }
    table->mode = color >= kTwoColorRed && color <= kTwoColorYellow ? color : kTwoColorRed;
    table->saturation = saturation ? 1 : 0;
    FillTwoColorLut(table);
    return 0;
}

// ---- Supporting arithmetic ---------------------------------------------------------

bool ResampleTable16(const WORD* entries, DWORD n, WORD* out, DWORD m) {
    if (entries == nullptr || out == nullptr || n == 0 || m < 2) return false;
    out[0] = entries[0];
    out[m - 1] = entries[n - 1];
    for (DWORD k = 1; k + 1 < m; ++k) {
        const double pos = static_cast<double>(k) * (n - 1) / (m - 1);
        const DWORD i = std::min<DWORD>(static_cast<DWORD>(pos), n - 1);
        const DWORD j = std::min(i + 1, n - 1);
        const double v = entries[i] + (entries[j] - static_cast<double>(entries[i])) * (pos - i);
        out[k] = static_cast<WORD>(Clamp(v, 0.0, 65535.0));
    }
    return true;
}

bool ResampleTable8(const BYTE* entries, DWORD n, WORD* out, DWORD m) {
    if (entries == nullptr || n == 0) return false;
    std::vector<WORD> wide(n);
    // The byte becomes the high half, so 255 turns into 65280, not 65535; this matches the Lab
    // encoding, where 0xFF00 is L = 100.
    for (DWORD i = 0; i < n; ++i) wide[i] = static_cast<WORD>(entries[i] * 256);
    return ResampleTable16(wide.data(), n, out, m);
}

// Divides the transposed cofactors by the determinant. The output must be a different array from
// the input, whose elements are still read after the first results are stored. A zero determinant
// leaves the output untouched.
bool InvertMatrix3(const double m[9], double out[9]) {
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (det == 0.0) return false;
    out[0] = c00 / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = c01 / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = c02 / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

void MultiplyMatrix3(const double a[9], const double b[9], double out[9]) {
    // The product is gathered in a local array, so the output may be one of the operands.
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

// Lab to XYZ relative to D50: L = 100 with a = b = 0 returns the D50 white itself. Below the
// thresholds, near black, the cube is replaced by a straight line.
void LabToXyz(double l, double a, double b, double xyz[3]) {
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    auto inverse = [](double f) {
        return f > 0.206893 ? f * f * f : (f - 16.0 / 116.0) / 7.787;
    };
    xyz[0] = kD50[0] * inverse(fx);
    xyz[1] = l > 903.29 * 0.008856 ? fy * fy * fy : l / 903.29;
    xyz[2] = kD50[2] * inverse(fz);
}

// Builds the matrix from XYZ under the given white to linear sRGB. It converts to the adaptation
// space, scales each of its three axes and converts back, so that the given white takes on the
// target white's chromaticity while its Y stays the same.
bool BuildWhiteAdaptation(const double white[3], double out[9]) {
    double a[9];
    if (!InvertMatrix3(kAdaptationSpace, a)) return false;
    const double total = white[0] + white[1] + white[2];
    if (!(total != 0.0)) return false;
    const double x = white[0] / total;
    const double y = white[1] / total;
    for (int i = 0; i < 3; ++i) {
        const double a0 = a[i * 3], a1 = a[i * 3 + 1], a2 = a[i * 3 + 2];
        // The amount of this axis in the white's chromaticity, with z written as 1 - x - y. The
        // next statement scales it to the amount the target white has.
        const double below = (a0 - a2) * x + (a1 - a2) * y + a2;
        // A white point on the adaptation space's edge cannot be adapted.
        if (below == 0.0) return false;
        const double s = ((a0 - a2) * kTargetWhiteX + (a1 - a2) * kTargetWhiteY + a2) / below *
                         y / kTargetWhiteY;
        for (int j = 0; j < 3; ++j) a[i * 3 + j] *= s;
    }
    double t[9];
    MultiplyMatrix3(kAdaptationSpace, a, t);
    MultiplyMatrix3(kXyzToSrgb, t, out);
    // Extreme white points can overflow the scales. The output has been written by then, so it
    // must not be used when the result is false.
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(out[i])) return false;
    return true;
}

// Values above 4095 are treated as full scale.
BYTE EncodeOutput12(DWORD value) { return OutputEncoding()[std::min<DWORD>(value, 4095)]; }

}  // namespace Zqpf
