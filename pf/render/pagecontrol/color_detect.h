// Colour auto-detection: in automatic colour mode every sheet side waits in
// the page store until its colour is known; the drawing areas hand their
// colours, brush patterns and images here, and the first colour that is not
// gray makes the side a colour page, announced so by its page begin.  A
// side on which only grays were drawn is announced as black and white.
// The same classifiers serve the colour context's gray detection.
//
// Pixels are three bytes each (the engine's blue-green-red order; the gray
// tests do not depend on it), rows packed without padding; palette images
// have rows of (width x bits + 7) / 8 bytes, most significant bits first,
// and palette entries of three bytes.
//
// Also here: the quarter-turn copy of an image that the raster output uses
// when the sheet is fed turned.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;
struct DistinctColorSet;

// Classifier results.
constexpr BYTE kColorFound = 1;
constexpr BYTE kAllExactGray = 2;
constexpr BYTE kAllNearGray = 3;
constexpr BYTE kNotClassified = 4;

// Tests.
constexpr int kGrayTestExact = 1;
constexpr int kGrayTestNear = 2;

// Image kinds understood.
constexpr DWORD kImageKindDirect = 4;    // 24 bits a pixel
constexpr DWORD kImageKindPalette = 11;  // 1, 4 or 8 bits a pixel

// 1 when the pixel is gray or within the tolerance of its brightness
// quarter around its mean.
int IsNearGray(BYTE r, BYTE g, BYTE b);

// `bytes` is the size of the pixel buffer: an image that would need more is
// not classified.
BYTE IsRgbImageGray(const BYTE* pixels, size_t bytes, DWORD width, DWORD height, int test);
BYTE IsPaletteImageGray(const BYTE* pixels, size_t bytes, DWORD width, DWORD height,
                        const BYTE* palette, DWORD paletteCount, DWORD bits, int test);

// Classifies an image drawn on the current side; a colour image makes the
// side a colour page.  0, or -1 when it could not be classified (the side
// then stays undecided).
int DetectImageColor(BYTE* result, DistinctColorSet* collection, RenderPDEV* pdev,
                     const BYTE* pixels, size_t bytes, DWORD width, DWORD height,
                     const BYTE* palette, DWORD paletteCount, DWORD kind, DWORD bits);
// The colour pipeline's variant: the classifier result, 1 at once when the
// side is already a colour page, -1 when it cannot classify.
int DetectBitmapColor(RenderPDEV* pdev, const BYTE* pixels, size_t bytes, DWORD width, DWORD height,
                      const BYTE* palette, DWORD paletteCount, DWORD kind, DWORD bits);
// One solid colour (0x00RRGGBB or the engine's BGR packed the same way: the
// gray test is the same) drawn on the current side.
int DetectSolidColor(RenderPDEV* pdev, ULONG color);

// Puts the classifiers in the colour context's peers where none is set.
void InstallColorDetectionPeers(RenderPDEV* pdev);

// The work buffer of the quarter-turn copy: grows zero-filled when too
// small, is cleared otherwise.
struct ImageTurnBuffer {
    std::vector<BYTE> bytes;
};

// Source pixel (x, y) goes to output row x, column height - 1 - y; output
// rows are height x bytes-per-pixel long.  0 with *output in the buffer; 1
// (nothing turned) for depths other than 8, 16, 24 and 32, a stride too
// short for the width, or an image too large.
int RotateImageQuarterTurn(DWORD width, DWORD height, DWORD stride, DWORD bits, const BYTE* pixels,
                           const BYTE** output, ImageTurnBuffer* buffer);

}  // namespace Zqpf
