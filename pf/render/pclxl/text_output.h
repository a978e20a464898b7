// Text output: the engine's TextOut calls turned into PCL XL text.  Each run
// of glyphs goes out with a TrueType font downloaded into the printer
// (method 1) or with the engine's glyph bitmaps as a bitmap font (method
// 2); the character attributes come from the font's transform, and are
// sent only when they change (the character part of the state cache).
#pragma once

#include <string>

#include "platform/types.h"
#include "platform/winddi.h"
#include "render/pclxl/pclxl_enumerations.h"

namespace Zqpf {

struct RenderPDEV;

constexpr int kTextMethodDevice = 0;
constexpr int kTextMethodTrueType = 1;
constexpr int kTextMethodBitmap = 2;

constexpr WORD kSymbolSetTrueType = 590;
constexpr WORD kSymbolSetBitmap = 309;

// Numbered device items read here.
constexpr WORD kItemTrueTypeHandling = 17;
constexpr WORD kItemHorizontalResolution = 20;
constexpr WORD kItemVerticalResolution = 21;
constexpr WORD kItemBlackAndWhite = 270;
constexpr WORD kItemNeverDownloadTrueType = 1335;

// The face part of a font name is at most this many bytes.
constexpr DWORD kFontFaceBytes = 94;

struct TextAttributes {
    WORD charAngle = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float shearX = 0.0f;
    float shearY = 0.0f;
    float bold = 0.0f;
    PxlCharSubMode subMode = PxlCharSubMode::None;
    PxlWritingMode writingMode = PxlWritingMode::Horizontal;
    std::string fontName;
    float charSize = 0.0f;
    WORD symbolSet = 0;
};

// The geometry of a font transform (m11, m12, m21, m22): char angle, x
// scale, height (signed) and shear, in the engine's single precision.
struct TextGeometry {
    WORD charAngle = 0;
    float xScale = 0;  // |(m11, m12)|
    float height = 0;
    float shearX = 0;
};
TextGeometry ComputeTextGeometry(float m11, float m12, float m21, float m22);

// Red text (hue, saturation and lightness of the red range) on one line,
// not only blanks.  The colour is the device's, red in the high byte.
bool IsRedTextCandidate(ULONG deviceColour, STROBJ* text);
// The emphasis of red text over the text's background box: mode 3 a bar
// along its bottom (right edge for vertical text), 1 and 2 a dot screen of
// the colour over it.  0, or -1 when a write failed.
int DrawRedTextMarking(RenderPDEV* pdev, DWORD mode, ULONG colour, STROBJ* text, FONTOBJ* font);

// The integer length of (a, b), rounded up.
LONG IntHypot(LONG a, LONG b);

BOOL RenderTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                   RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                   MIX mix);

}  // namespace Zqpf
