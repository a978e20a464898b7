// The minimal raster of memory contexts: blits, fills and probe pixels on
// the bitmap a memory context has selected.  Bitmaps keep 24-bit rows,
// bottom-up, padded to 4 bytes; a one-bit bitmap keeps only black and
// white there.
#pragma once

#include <vector>

#include "gdi_internal.h"

struct PfRasterImage {
    int width = 0;
    int height = 0;
    bool mono = false;
    std::vector<BYTE>* rows = nullptr;
};

struct PfRasterSource {
    const PfRasterImage* image = nullptr;
    COLORREF bkColour = RGB(255, 255, 255);  // the source context's, for colour to mono
    RECT rect{};                             // in the source, may be mirrored
};

// Blits onto `dest` through one ternary ROP.  `dest` is in device units and
// may have a negative width or height (mirrored); `source` is null for
// operations without a source.  With `transparent`, source pixels of that
// colour are left out.  The destination context's state gives the brush,
// the brush origin, the colours of the mono conversions and the clip.
void PfRasterBlt(PfRasterImage& target, const PfDrawSnapshot& state, RECT dest,
                 const PfRasterSource* source, DWORD rop, const COLORREF* transparent);
// The pixel at (x, y); CLR_INVALID outside the image.
COLORREF PfRasterGetPixel(const PfRasterImage& image, int x, int y);
// Sets one pixel (a mono image keeps black or white by brightness);
// false outside the image.
bool PfRasterSetPixel(PfRasterImage& image, int x, int y, COLORREF colour);
// Draws an icon's pixels on a memory context's bitmap: its mask with
// SRCAND (DI_MASK), then its image with SRCINVERT (or SRCCOPY without the
// mask; DI_IMAGE), stretched to the destination.  False when the context
// has no such bitmap's state or the icon no pixels.
bool PfRasterDrawIcon(HDC dc, HICON icon, int x, int y, int width, int height, UINT flags);
