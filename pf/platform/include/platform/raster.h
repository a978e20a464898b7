// The pixels of memory contexts.  A memory context draws on the bitmap it
// has selected: BitBlt, StretchBlt, PatBlt and FillRect go through one
// ternary ROP there, with the mono rules:
//  - colour to mono gives white (1) where the source pixel equals the
//    source context's background colour, black elsewhere;
//  - mono to colour gives the destination's background colour for 1 and
//    its text colour for 0;
//  - a one-bit pattern brush takes the destination's colours the same way.
// Stretching picks, for each destination pixel centre, the source pixel
// under it (no blending).  Pattern and hatch brushes tile from the brush
// origin.  A new memory context holds a 1 by 1 mono bitmap, which
// SelectObject answers the first time a bitmap is selected; it is never
// drawn on.  Other contexts (the screen, printers without a driver) only
// record.  The screen keeps no pixels: a blit that reads it (the context of
// any window) reads the face colour (COLOR_BTNFACE) everywhere, which is
// what a headless window shows.
#pragma once

#include "platform/gdi_draw.h"
#include "platform/winddi.h"

// A bitmap compatible with the context: one bit when the context is a
// memory context holding a one-bit bitmap (a new one holds the 1 by 1 mono
// default), colour otherwise.  Null for an unknown context or a size
// outside 1 to 16384.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// The pixel of the context's bitmap at a logical point; CLR_INVALID off
// the bitmap or on a context without one.
COLORREF GetPixel(HDC dc, int x, int y);
// Answers the colour set, or CLR_INVALID (-1) when nothing was set.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
// A source copy that leaves out the source pixels of the transparent
// colour (magenta 0xFF00FF for the pictures of this system).
BOOL TransparentBlt(HDC dc, int xDest, int yDest, int destWidth, int destHeight, HDC source,
                    int xSrc, int ySrc, int srcWidth, int srcHeight, UINT transparent);
// Writes device-independent bits (1, 4, 8, 24 or 32 bits, with a colour
// table for the first three) into a bitmap: `lines` scan lines from
// `start`, counted from the bottom for bottom-up images.  A one-bit target
// keeps white for light colours.  Answers the lines written, 0 on failure.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
// A bitmap whose pixels the caller reaches through `*bits` while it lives:
// 24-bit rows, bottom-up, padded to 4 bytes, blue first (what a 24-bit
// bottom-up BI_RGB header describes).  Drawing on it through a memory
// context and writing through the pointer act on the same pixels;
// GetObjectW answers the pointer in bmBits.  Other depths, top-down rows,
// compression, DIB_PAL_COLORS and file-mapping sections are refused: null,
// `*bits` null and ERROR_INVALID_PARAMETER.  `dc` may be null.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// The stretch modes (BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE)
// are those of platform/winddi.h.  Kept per context and answered back (BLACKONWHITE at first); 0
// for an unknown context or mode.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
