/*
 * Draws one text call as PCL XL Text operators. RenderTextOut sets the clip, fills the background,
 * cuts the glyphs into runs, then adds the extra rectangles and the marking of red text. For each
 * run RenderGlyphRun sets the colour, picks a printer font or a downloaded outline or bitmap font,
 * works out name, size, angle, scale and shear, defines missing characters, and has WriteTextRun
 * send the run. What the printer was last told lives in the state cache of the PDEV, so that
 * attributes go out only when they change; what was decided for a font lives in a small memo
 * beside it. A font and its characters must be defined before the run that names them.
 */
#include "render/pclxl/text_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/winddi_font.h"
#include "render/frontend/devicedata/device_fonts.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/escapes/page_escapes.h"
#include "render/frontend/escapes/watermark_under_page.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/color_detect.h"
#include "render/pclxl/brush_render.h"
#include "render/pclxl/font_download.h"
#include "render/pclxl/font_substitution.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"

namespace Zqpf {

namespace {

constexpr BYTE kPxlOpSetCharAttributes = 0x56;
constexpr BYTE kPxlOpText = 0xA8;
constexpr WORD kPxlAttrCharAngle = 0xA1;
constexpr WORD kPxlAttrCharScale = 0xA4;
constexpr WORD kPxlAttrCharShear = 0xA5;
constexpr WORD kPxlAttrTextData = 0xAB;
constexpr WORD kPxlAttrCharSubModeArray = 0xAC;
constexpr WORD kPxlAttrWritingMode = 0xAD;
constexpr WORD kPxlAttrXSpacingData = 0xAF;
constexpr WORD kPxlAttrYSpacingData = 0xB0;
constexpr WORD kPxlAttrCharBoldValue = 0xB1;

// A run of more glyphs than this goes out in pieces, so that every array
// of the Text operator fits its 16-bit count.
constexpr DWORD kMaxRunGlyphs = 0x7FFF;

// ---- The engine's single-precision geometry --------------------------------------------

constexpr float kPi = 3.141592f;
// Half and twice the same shortened pi, so that the angle folding below stays consistent with kPi.
constexpr float kHalfPi = 1.570796f;
constexpr float kTwoPi = 6.283184f;

// Takes angles from 0 to a full turn: one above pi is brought down by pi and the sign turned, as
// sin(x) = -sin(x - pi). This is done once only, so callers keep to that range.
float Sine(float x) {
    bool negate = false;
    if (x > kPi) {
        x -= kPi;
        negate = true;
    }
    // Taylor series over the odd powers 1 to 19.
    float term = x, sum = x;
    for (int n = 3; n <= 19; n += 2) {
        // Each term comes from the one before it: n = 3 gives -x^3 / 6, n = 5 turns that into x^5
        // / 120.
        term = -term * x * x / static_cast<float>((n - 1) * n);
        sum += term;
    }
    return negate ? -sum : sum;
}

// Newton's iteration; zero and negative input give 0. For 4 it runs 4, 2.5, 2.05 and so on down to
// 2.
float SquareRoot(float x) {
    if (x <= 0) return 0;
    // The start is never below the root, so the steps fall towards it, and the first one that no
    // longer falls ends the loop.
    float r = std::max(x, 1.0f);
    for (int guard = 0; guard < 200; ++guard) {
        const float next = (x / r + r) / 2;
        if (!(next < r)) break;
        r = next;
    }
    return r;
}

// Vectors along an axis skip the root, so upright and quarter-turned text gets its exact scale
// without rounding from the iteration.
float Length(float a, float b) {
    if (a == 0) return b < 0 ? -b : b;
    if (b == 0) return a < 0 ? -a : a;
    const float sq = a * a + b * b;
    if (sq == 1.0f) return 1.0f;
    return SquareRoot(sq);
}

// Continued fraction, worked out from its innermost level (n = 10) outwards. Arguments beyond 1 or
// -1 are first turned into their reciprocal, since atan(x) = pi/2 - atan(1/x) and the fraction
// settles quickly only for small x.
float ArcTan(float x) {
    if (x > 1) return kHalfPi - ArcTan(1 / x);
    if (x < -1) return -kHalfPi - ArcTan(1 / x);
    float c = 0;
    for (int n = 10; n >= 1; --n)
        c = static_cast<float>(n * n) * x * x / (static_cast<float>(2 * n + 1) + c);
    return x / (1 + c);
}

// The direction of the vector (a, b) in whole degrees, 0 to 359, counted from the positive a axis
// towards positive b. A zero vector gives 0.
int Direction(float a, float b) {
    if (a != 0 && b != 0) {
        // Rounding leftovers in a transform would otherwise turn an upright text by a fraction of
        // a degree: a part below 2^-23 counts as zero when both parts are set.
        const float tiny = 1.0f / 8388608.0f;
        if ((a < 0 ? -a : a) < tiny) a = 0;
        if ((b < 0 ? -b : b) < tiny) b = 0;
    }
    if (b == 0) return a < 0 ? 180 : 0;
    if (a == 0) return b > 0 ? 90 : 270;
    const float s = b / Length(a, b);
    float asin = 0;
    if (s >= 1.0f) {
        asin = kHalfPi;
    } else if (s <= -1.0f) {
        asin = -kHalfPi;
    } else {
        const float root = SquareRoot(1 - s * s);
        asin = root == 0 ? 0 : ArcTan(s / root);
    }
    // The arcsine only covers -90 to 90, so a negative a mirrors it: 30 becomes 150 and -30
    // becomes 210. With a positive a, -30 ends up as 330. The cast cuts towards zero.
    const int t = static_cast<int>(asin * 180.0f / kPi);
    int d = a < 0 ? 180 - t : t;
    if (d < 0) d += 360;
    return d % 360;
}

// ---- Output helpers ----------------------------------------------------------------------

int SetSolidBrush(RenderPDEV* pdev, ULONG colour) {
    // 0xFFFFFFFF is how the engine marks a brush without a solid colour; it is drawn black.
    if (colour == 0xFFFFFFFF) colour = 0;
    DetectSolidColor(pdev, colour);
    if (PxlSetColorSpace(pdev, kPxlColorSpaceRgb) != 0) return -1;
    // Blue in the low byte: the device palette is blue-green-red.
    return PxlSetBrushRgb(pdev, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// Mixes run from 1 to 16, so the mask sends 16 (white) to entry 0, which is 0xFF, while 13 (copy
// pen) gives 0xF0. Only the low four bits count; for the background mix the caller shifts the high
// byte down first.
PxlRop3 RopOfMix(MIX mix) {
    static const BYTE kTable[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                    0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
    return PxlRopOf(kTable[mix & 15]);
}

RECTL Ordered(RECTL r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Fills with whatever brush and ROP are in force, so callers set both first. The pen is taken away
// so that no outline widens the rectangle.
int FillRectangle(RenderPDEV* pdev, const RECTL& r) {
    const RECTL o = Ordered(r);
    if (PxlSetPenNull(pdev) != 0 || PxlSetFillMode(pdev, PxlFillMode::EvenOdd) != 0) return -1;
    return PxlRectangle(pdev, POINTL{o.left, o.top}, POINTL{o.right, o.bottom});
}

int WriteOp(RenderPDEV* pdev, BYTE op) { return PxlWriteByte(pdev, op); }

// The offered device font of a face index (1 to the count); null otherwise.
DeviceFontInfo* OfferedDeviceFont(RenderPDEV* pdev, ULONG face) {
    const DeviceFontList* list = pdev->deviceFonts.get();
    if (list == nullptr || face < 1 || face > list->offered.size()) return nullptr;
    return list->offered[face - 1].get();
}

// The name lies at a byte offset inside the metrics. An offset that is not positive or is past the
// structure gives an empty name, and reading stops at the end of the structure when no zero comes
// before it.
std::u16string FaceNameOf(const IFIMETRICS* ifi) {
    std::u16string out;
    if (ifi == nullptr || ifi->dpwszFaceName <= 0 ||
        static_cast<ULONG>(ifi->dpwszFaceName) >= ifi->cjThis)
        return out;
    const auto* p =
        reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
    const size_t room = (ifi->cjThis - static_cast<ULONG>(ifi->dpwszFaceName)) / 2;
    for (size_t i = 0; i < room && p[i] != 0; ++i) out += p[i];
    return out;
}

std::string FaceBytes(const std::u16string& face) {
    char buffer[kFontFaceBytes] = {};
    ULONG written = 0;
    std::u16string copy = face;
    EngUnicodeToMultiByteN(buffer, kFontFaceBytes, &written, copy.data(),
                           static_cast<ULONG>(copy.size() * sizeof(char16_t)));
    return std::string(buffer, std::min<ULONG>(written, kFontFaceBytes));
}

// The bit pattern of the value, 1.0 giving 3F800000, so that two sizes that differ in the last bit
// still get different font names.
std::string FloatHex(float v) {
    DWORD bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08X", bits);
    return text;
}

// The face part shortened so that the whole name fits the printer's bound;
// a cut face keeps a hash of its full text, so two long faces stay apart.
std::string JoinName(std::string face, const std::string& suffix) {
    // At most 40 characters are set aside for the suffix. The longest one MakeFontName builds has
    // 39: 9 for the EUDC number, 9 for the size, 5 for the angle, 9 for the scale and 7 for the
    // style marks.
    const size_t room = kStateCacheFontNameChars - std::min<size_t>(suffix.size(), 40);
    if (face.size() > room) {
        // 32-bit FNV-1a over the full face, taken before the cut so that the part cut off still
        // counts.
        DWORD hash = 2166136261u;
        for (unsigned char c : face) hash = (hash ^ c) * 16777619u;
        char text[12];
        std::snprintf(text, sizeof text, "%08x", hash);
        // The eight hash digits replace the end of the face, so its length is exactly `room`.
        face = face.substr(0, room - 8) + text;
    }
    std::string name = face + suffix;
    if (name.size() > kStateCacheFontNameChars) name.resize(kStateCacheFontNameChars);
    return name;
}

// The name is what tells one downloaded font from another, so it must hold everything that is
// fixed in the glyphs. An outline font needs only its face and style, as size, angle and scale are
// set per run; a bitmap font also needs those three. A device index outside the list leaves the
// name empty, which ComputeTextAttributes answers with -1.
void MakeFontName(RenderPDEV* pdev, FONTOBJ* font, const IFIMETRICS* ifi, int method,
                  WORD deviceIndex, TextAttributes* a) {
    if (method == kTextMethodDevice) {
        const auto& fonts = GetDeviceFontNames(pdev);
        if (deviceIndex < fonts.size()) {
            a->fontName = fonts[deviceIndex].printerName;
            a->symbolSet = fonts[deviceIndex].symbolSet;
        }
        return;
    }
    const std::u16string face = FaceNameOf(ifi);
    const std::string bytes = FaceBytes(face);
    std::string suffix;
    char number[24];
    if (method == kTextMethodTrueType) {
        a->symbolSet = kSymbolSetTrueType;
        // Fonts of this face name are told apart by the number the engine gives them, as the name
        // alone would let them share one download.
        if (bytes == "EUDC") {
            std::snprintf(number, sizeof number, ":%x", static_cast<unsigned>(font->iTTUniq));
            suffix += number;
        }
        suffix += ":OL";
        // The style here comes from the metrics. Simulated bold and italic are flags of the font
        // object and travel with the run as bold value and shear.
        if ((ifi->fsSelection & FM_SEL_BOLD) != 0) suffix += ":B";
        if ((ifi->fsSelection & FM_SEL_ITALIC) != 0) suffix += ":I";
    } else {
        a->symbolSet = kSymbolSetBitmap;
        if (bytes == "EUDC") {
            std::snprintf(number, sizeof number, ":%x", static_cast<unsigned>(font->iUniq));
            suffix += number;
        }
        // The angle as four hex digits: 90 degrees gives :005A.
        std::snprintf(number, sizeof number, ":%04X", a->charAngle);
        suffix += ":" + FloatHex(a->charSize) + number + ":" + FloatHex(a->scaleX) + ":BM";
        if ((font->flFontType & FO_SIM_BOLD) != 0) suffix += ":B";
        if ((font->flFontType & FO_SIM_ITALIC) != 0) suffix += ":I";
        // The dots are already turned and stretched, so the printer must not do it again. The
        // reset has to follow the lines above, which put both values into the name.
        a->charAngle = 0;
        a->scaleX = 1.0f;
    }
    a->fontName = JoinName(bytes, suffix);
}

// The font's metrics and its transform; false when either is missing.  A
// device font object without the engine's copy of the metrics has the
// offered font's own.
bool MetricsAndTransform(RenderPDEV* pdev, FONTOBJ* font, const IFIMETRICS** ifi, XFORML* m) {
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
    *ifi = FONTOBJ_pifi(font);
    if (*ifi == nullptr && (font->flFontType & FO_TYPE_DEVICE) != 0) {
        if (DeviceFontInfo* info = OfferedDeviceFont(pdev, font->iFace)) *ifi = info->Ifi();
    }
    if (xo == nullptr || *ifi == nullptr) return false;
    return XFORMOBJ_iGetXform(xo, m) != DDI_ERROR;
}

// 0, or -1 when the font has no transform or metrics.
int ComputeTextAttributes(RenderPDEV* pdev, FONTOBJ* font, int* method, WORD deviceIndex,
                          TextAttributes* a, ParsedTrueType* parsed, bool* parsedOk) {
    const IFIMETRICS* ifi = nullptr;
    XFORML m{};
    if (!MetricsAndTransform(pdev, font, &ifi, &m)) return -1;
    // The order below matters: the method may still change from TrueType to bitmap, and both the
    // name and the last attributes depend on the final one.
    const TextGeometry g = ComputeTextGeometry(m.eM11, m.eM12, m.eM21, m.eM22);
    const float height = g.height < 0 ? -g.height : g.height;
    const float upem = static_cast<float>(ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : 1);
    a->charAngle = g.charAngle;
    // The transform takes font units to device units, so 2048 units per em at a height of 0.05
    // make a size of 102.4. A font without height falls back to its units per em, which avoids
    // dividing by zero.
    a->charSize = height == 0 ? upem : upem * height;
    // Only the sign is left here, 1 or -1, because the size already holds the height; -1 turns the
    // characters over.
    a->scaleY = height == 0 ? 1.0f : g.height / height;
    // The width relative to the height: 0.04 against 0.05 gives a scale of 0.8.
    a->scaleX = height == 0 ? g.xScale : g.xScale / height;
    a->shearX = g.shearX;
    a->shearY = 0;
    const std::u16string face = FaceNameOf(ifi);
    // Windows marks the vertical variant of a face with a leading @.
    const bool vertical = !face.empty() && face[0] == u'@';
    *parsedOk = false;
    if (*method == kTextMethodTrueType) {
        // Vertical faces, and files whose tables cannot be parsed, are sent as bitmaps. The caller
        // learns this through `method`.
        if (vertical || ParseTrueTypeTables(pdev, font, face, parsed) != 0)
            *method = kTextMethodBitmap;
        else
            *parsedOk = true;
    }
    MakeFontName(pdev, font, ifi, *method, deviceIndex, a);
    if (a->fontName.empty()) return -1;
    a->writingMode = vertical ? PxlWritingMode::Vertical : PxlWritingMode::Horizontal;
    a->subMode = vertical ? PxlCharSubMode::Vertical : PxlCharSubMode::None;
    // Shear and boldness are already in the dots of a bitmap font.
    if (*method == kTextMethodBitmap) {
        a->shearX = 0;
        a->shearY = 0;
        a->bold = 0;
    } else {
        // Simulated italic is added to the slant the transform itself asks for.
        if ((font->flFontType & FO_SIM_ITALIC) != 0) a->shearX += 0.3162f;
        a->bold = (font->flFontType & FO_SIM_BOLD) != 0 ? 0.015f : 0.0f;
    }
    return 0;
}

// Records the angle only after the operator went out, so that the cache never claims more than the
// printer was sent.
int SendCharAngle(RenderPDEV* pdev, WORD angle) {
    if (PxlWriteUInt16(pdev, angle) != 0 || PxlWriteAttribute(pdev, kPxlAttrCharAngle) != 0 ||
        WriteOp(pdev, kPxlOpSetCharAngle) != 0)
        return -1;
    pdev->stateCache.charAngle = static_cast<SHORT>(angle);
    return 0;
}

// The spacing arrays hold signed 16-bit values; a longer distance is cut to the limit where a
// plain cast would change its sign.
SHORT Clamp16(LONG v) { return static_cast<SHORT>(std::clamp<LONG>(v, -32768, 32767)); }

// Needs at least one glyph and at most kMaxRunGlyphs. Spacing is worked out first, then changed
// attributes, font and cursor go out, and last the Text operator with its arrays, each `count`
// entries long.
int WriteTextRun(RenderPDEV* pdev, STROBJ* text, DWORD count, const GLYPHPOS* glyphs,
                 const DWORD* codes, const TextAttributes& a) {
    PclXlStateCache& c = pdev->stateCache;
    // When the character state is unknown, the cached values mean nothing and every attribute is
    // sent.
    const bool invalid = c.charStateUnknown != 0;
    // Spacing.
    std::vector<SHORT> xs, ys;
    if (count == 1) {
        xs.push_back(0);
    } else if (text->ulCharInc != 0) {
        // A fixed advance serves the whole run, and only the position of the first glyph is read.
        // An advance of 50 in a reversed run of three gives -50, -50, 0; the last entry is 0 as no
        // glyph follows.
        const LONG inc =
            static_cast<LONG>(text->ulCharInc) * ((text->flAccel & SO_REVERSED) ? -1 : 1);
        std::vector<SHORT>& v = (text->flAccel & SO_VERTICAL) != 0 ? ys : xs;
        v.assign(count, Clamp16(inc));
        v.back() = 0;
    } else {
        bool sameX = true, sameY = true;
        for (DWORD i = 1; i < count; ++i) {
            sameX = sameX && glyphs[i].ptl.x == glyphs[0].ptl.x;
            sameY = sameY && glyphs[i].ptl.y == glyphs[0].ptl.y;
        }
        // A level line needs only X distances and an upright column only Y; a slanted one needs
        // both. When all glyphs share one point X is still sent, so that one array is always
        // there. Positions 100, 150, 210 give 50, 60, 0.
        const bool wantX = !sameX || sameY;
        const bool wantY = !sameY;
        for (DWORD i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            if (wantX) xs.push_back(last ? 0 : Clamp16(glyphs[i + 1].ptl.x - glyphs[i].ptl.x));
            if (wantY) ys.push_back(last ? 0 : Clamp16(glyphs[i + 1].ptl.y - glyphs[i].ptl.y));
        }
    }
    // Character attributes, each only when it changed.
    bool shearOrScaleSent = false;
    // Here and below a cached value changes only after its operator was written, so a failure
    // leaves the old value in place.
    if (invalid || c.boldValue != a.bold) {
        if (PxlWriteReal32(pdev, a.bold) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrCharBoldValue) != 0 ||
            WriteOp(pdev, kPxlOpSetCharBoldValue) != 0)
            return -1;
        c.boldValue = a.bold;
    }
    if (invalid || c.charShearX != a.shearX || c.charShearY != a.shearY) {
        if (PxlWriteReal32Xy(pdev, a.shearX, a.shearY) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrCharShear) != 0 ||
            WriteOp(pdev, kPxlOpSetCharShear) != 0)
            return -1;
        c.charShearX = a.shearX;
        c.charShearY = a.shearY;
        shearOrScaleSent = true;
    }
    if (invalid || c.charScaleX != a.scaleX || c.charScaleY != a.scaleY) {
        if (PxlWriteReal32Xy(pdev, a.scaleX, a.scaleY) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrCharScale) != 0 ||
            WriteOp(pdev, kPxlOpSetCharScale) != 0)
            return -1;
        c.charScaleX = a.scaleX;
        c.charScaleY = a.scaleY;
        shearOrScaleSent = true;
    }
    // The printer applies the rotation after shear and scale.
    if (!invalid && shearOrScaleSent && SendCharAngle(pdev, static_cast<WORD>(c.charAngle)) != 0)
        return -1;
    const BYTE subMode = PxlByte(a.subMode);
    if (invalid || c.charSubMode != subMode) {
        if (PxlWriteUByteArray(pdev, 1, &subMode) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrCharSubModeArray) != 0 ||
            WriteOp(pdev, kPxlOpSetCharSubMode) != 0)
            return -1;
        c.charSubMode = subMode;
    }
    const BYTE writingMode = PxlByte(a.writingMode);
    if (invalid || c.writingMode != writingMode) {
        if (PxlWriteUByte(pdev, writingMode) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrWritingMode) != 0 ||
            WriteOp(pdev, kPxlOpSetCharAttributes) != 0)
            return -1;
        c.writingMode = writingMode;
    }
    if (PxlSetFont(pdev, static_cast<DWORD>(a.fontName.size()),
                   reinterpret_cast<const BYTE*>(a.fontName.data()), a.charSize, a.symbolSet) != 0)
        return -1;
    if (PxlSetCursor(pdev, glyphs[0].ptl) != 0) return -1;
    // With an unknown state the angle goes out here in any case, which is why the resend after
    // shear and scale leaves that case out.
    if ((invalid || static_cast<WORD>(c.charAngle) != a.charAngle) &&
        SendCharAngle(pdev, a.charAngle) != 0)
        return -1;
    // The text array has 16-bit entries, so only the low half of each code is sent.
    std::vector<WORD> data(count);
    for (DWORD i = 0; i < count; ++i) data[i] = static_cast<WORD>(codes[i]);
    if (PxlWriteUInt16Array(pdev, count, data.data()) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrTextData) != 0)
        return -1;
    if (!xs.empty() && (PxlWriteSInt16Array(pdev, count, xs.data()) != 0 ||
                        PxlWriteAttribute(pdev, kPxlAttrXSpacingData) != 0))
        return -1;
    if (!ys.empty() && (PxlWriteSInt16Array(pdev, count, ys.data()) != 0 ||
                        PxlWriteAttribute(pdev, kPxlAttrYSpacingData) != 0))
        return -1;
    if (WriteOp(pdev, kPxlOpText) != 0) return -1;
    // Cleared only after the whole run went out: a run that breaks off leaves an unknown state
    // unknown, and the next one sends every attribute again.
    c.charStateUnknown = 0;
    return 0;
}

}  // namespace

// What a font's runs decided, kept for the next runs of the same font (a
// page of text draws its font line after line): the device font standing
// in for it, and the attributes, name and parsed file of its runs.  An
// entry serves only the very realisation it was made for (the engine gives
// every realisation a number of its own, and a font object keeps it only
// while its metrics, transform and file stay as they are) under the same
// device items, substitution pairs and device font list; anything else
// makes a new entry.  Font objects without a number are never kept.
struct TextFontMemoKey {
    // Compared as an address only and not followed, so it does no harm when the object is gone;
    // the number beside it tells a new object at the same address apart.
    const FONTOBJ* font = nullptr;
    ULONG uniq = 0;
    FLONG type = 0;
    ULONG face = 0;
    ULONG trueTypeFile = 0;
    LONG trueTypeHandling = 0;
    LONG neverDownload = 0;
    LONG substitution = 0;
    // These two are compared by address, so a list that is replaced by another object no longer
    // matches.
    const void* pairs = nullptr;
    const void* deviceFonts = nullptr;
    bool operator==(const TextFontMemoKey&) const = default;
};

struct TextFontMemoEntry {
    TextFontMemoKey key;
    bool substituted = false;  // the stand-in device font was looked for
    WORD substituteIndex = kNoDeviceFont;
    bool computed = false;  // the attributes for methodIn and deviceIndex
    // The method asked for, while `method` below is the one that came out: TrueType asked for may
    // have ended as a bitmap. Later runs are matched against the first and drawn with the second.
    int methodIn = 0;
    WORD deviceIndex = kNoDeviceFont;
    int method = 0;
    TextAttributes attributes;
    ParsedTrueType parsed;
    bool parsedOk = false;
};

struct TextFontMemo {
    // A few fonts alternate on a page (headings, emphasis); the oldest
    // entry makes room.
    TextFontMemoEntry entries[4];
    // Counts the entries made; its remainder by four picks the slot, so the fifth font takes the
    // place of the first.
    unsigned next = 0;
};

namespace {

// The entry of the run's font, made (emptied) when there is none; null for
// a font object the engine gave no number.
TextFontMemoEntry* MemoEntryOf(RenderPDEV* pdev, FONTOBJ* font) {
    if (font->iUniq == 0) return nullptr;
    TextFontMemoKey key;
    key.font = font;
    key.uniq = font->iUniq;
    key.type = font->flFontType;
    key.face = font->iFace;
    key.trueTypeFile = font->iTTUniq;
    key.trueTypeHandling = GetDeviceItemLong(pdev, kItemTrueTypeHandling);
    key.neverDownload = GetDeviceItemLong(pdev, kItemNeverDownloadTrueType);
    key.substitution = GetDeviceItemLong(pdev, kItemDeviceFontSubstitution);
    key.pairs = pdev->fontSubstitutionPairs.get();
    // The result is not used. The call stands before the pointer is read so that a list it makes
    // or replaces is the one in the key.
    GetDeviceFontNames(pdev);
    key.deviceFonts = pdev->deviceFonts.get();
    if (pdev->textFontMemo == nullptr) pdev->textFontMemo = std::make_shared<TextFontMemo>();
    TextFontMemo& memo = *pdev->textFontMemo;
    for (TextFontMemoEntry& e : memo.entries)
        if (e.key == key) return &e;
    TextFontMemoEntry& e = memo.entries[memo.next++ % std::size(memo.entries)];
    // Emptied before the new key goes in, as the flags of the old font would pass off its results
    // as those of the new one.
    e = TextFontMemoEntry{};
    e.key = key;
    return &e;
}

int SubstituteDeviceFontOnce(RenderPDEV* pdev, FONTOBJ* font, TextFontMemoEntry* memo,
                             WORD* index) {
    if (memo == nullptr) return SubstituteDeviceFont(pdev, font, index);
    if (!memo->substituted) {
        if (SubstituteDeviceFont(pdev, font, &memo->substituteIndex) != 0) return -1;
        memo->substituted = true;
    }
    *index = memo->substituteIndex;
    return 0;
}

// Outlines are sent only for TrueType fonts, and only while the setting does not forbid it; other
// fonts go as bitmaps.
int DownloadMethod(RenderPDEV* pdev, FONTOBJ* font) {
    const bool trueType = (font->flFontType & FO_TYPE_TRUETYPE) != 0;
    const bool never = GetDeviceItemLong(pdev, kItemNeverDownloadTrueType) != 0;
    return trueType && !never ? kTextMethodTrueType : kTextMethodBitmap;
}

// Starts from the download method and moves to a printer font where one applies. A device font
// missing from the name list is an error, because there is nothing to download in its place.
int ChooseTextMethod(RenderPDEV* pdev, FONTOBJ* font, STROBJ* text, TextFontMemoEntry* memo,
                     int* method, WORD* deviceIndex) {
    *deviceIndex = kNoDeviceFont;
    *method = DownloadMethod(pdev, font);
    if ((font->flFontType & FO_TYPE_DEVICE) != 0) {
        // One of the fonts offered to the engine: the entry of the name
        // list with its font id.  A device font cannot be downloaded, so
        // glyph indices do not change the method.
        const DeviceFontInfo* info = OfferedDeviceFont(pdev, font->iFace);
        if (info == nullptr) return -1;
        const auto& fonts = GetDeviceFontNames(pdev);
        // The index must stay below kNoDeviceFont, which means none.
        for (size_t i = 0; i < fonts.size() && i < kNoDeviceFont; ++i) {
            if (fonts[i].fontId == info->fontId) {
                *deviceIndex = static_cast<WORD>(i);
                *method = kTextMethodDevice;
                return 0;
            }
        }
        return -1;
    }
    if ((text->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0) return 0;
    if (GetDeviceItemLong(pdev, kItemTrueTypeHandling) == 3 &&
        (text->flAccel & SO_DO_NOT_SUBSTITUTE_DEVICE_FONT) == 0) {
        if (SubstituteDeviceFontOnce(pdev, font, memo, deviceIndex) != 0) return -1;
        if (*deviceIndex != kNoDeviceFont) *method = kTextMethodDevice;
    }
    return 0;
}

// The text colour of a run: the solid colour, or on the stamp layer with a
// target the quarter-coverage screen of the pass.
int SetTextColor(RenderPDEV* pdev, ULONG colour, MIX mix, int pass) {
    // Sets ROP, transparency, colour and fill mode, in force for the run that follows. `pass`
    // matters only on the stamp layer, where each run is drawn twice.
    if (PxlSetRop(pdev, RopOfMix(mix)) != 0 || PxlSetSourceTxMode(pdev, PxlTxMode::Opaque) != 0 ||
        PxlSetPaintTxMode(pdev, PxlTxMode::Opaque) != 0)
        return -1;
    if (StampPassDue(pdev)) {
        if (colour == 0xFFFFFFFF) colour = 0;
        if (DetectSolidColor(pdev, colour) < 0) return -1;
        // Lowest byte first: 0xFF8000 becomes blue 00, green 80, red FF.
        const BYTE bgr[3] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8),
                             static_cast<BYTE>(colour >> 16)};
        // SetStampScreen answers 0 for failure, the reverse of the PXL calls around it.
        if (SetStampScreen(pdev, kRoleBrush, bgr, pass) == 0) return -1;
    } else if (SetSolidBrush(pdev, colour) != 0) {
        return -1;
    }
    return PxlSetFillMode(pdev, PxlFillMode::EvenOdd) != 0 ? -1 : 0;
}

int RenderGlyphRun(RenderPDEV* pdev, ULONG colour, DWORD count, GLYPHPOS* glyphs, FONTOBJ* font,
                   STROBJ* text, const WCHAR* unicode, MIX mix, int pass) {
    if (count == 0) return 0;
    if (unicode == nullptr || glyphs == nullptr) return -1;
    if (SetTextColor(pdev, colour, mix, pass) != 0) return -1;
    int method = kTextMethodTrueType;
    WORD deviceIndex = kNoDeviceFont;
    TextFontMemoEntry* memo = MemoEntryOf(pdev, font);
    if (ChooseTextMethod(pdev, font, text, memo, &method, &deviceIndex) != 0) return -1;
    // The characters are sent only by a device font.
    std::u16string characters;
    if (method == kTextMethodDevice) {
        // A copy, because the calls below get the string to change, while the text of the caller
        // must stay as it is.
        characters.assign(unicode, unicode + count);
        const auto& fonts = GetDeviceFontNames(pdev);
        if (deviceIndex >= fonts.size()) return -1;
        if ((font->flFontType & FO_TYPE_DEVICE) != 0) {
            // The printer's own font: its characters are only fixed up.
            FixDeviceFontCharacters(fonts[deviceIndex], &characters);
        } else if (!DeviceFontCovers(fonts[deviceIndex], &characters)) {
            // Characters the stand-in device font cannot show: the run is
            // downloaded.
            method = DownloadMethod(pdev, font);
        }
    }
    TextAttributes computedAttributes;
    ParsedTrueType computedParsed;
    bool parsedOk = false;
    const TextAttributes* attributes = &computedAttributes;
    const ParsedTrueType* parsed = &computedParsed;
    if (memo != nullptr && memo->computed && memo->methodIn == method &&
        memo->deviceIndex == deviceIndex) {
        method = memo->method;
        attributes = &memo->attributes;
        parsed = &memo->parsed;
        parsedOk = memo->parsedOk;
    } else {
        // ComputeTextAttributes may change the method, so the one asked for is kept for matching
        // the next run.
        const int methodIn = method;
        if (ComputeTextAttributes(pdev, font, &method, deviceIndex, &computedAttributes,
                                  &computedParsed, &parsedOk) != 0)
            return -1;
        if (memo != nullptr) {
            memo->computed = true;
            memo->methodIn = methodIn;
            memo->deviceIndex = deviceIndex;
            memo->method = method;
            memo->attributes = std::move(computedAttributes);
            memo->parsed = computedParsed;
            memo->parsedOk = parsedOk;
            // The local attributes have just been moved from, so both pointers must turn to the
            // entry.
            attributes = &memo->attributes;
            parsed = &memo->parsed;
        }
    }
    std::vector<DWORD> codes(count);
    if (method == kTextMethodDevice) {
        for (DWORD i = 0; i < count; ++i) codes[i] = characters[i];
        return WriteTextRun(pdev, text, count, glyphs, codes.data(), *attributes);
    }
    const int kind = method == kTextMethodTrueType ? kFontKindTrueType : kFontKindBitmap;
    // The codes start out as glyph handles. DownloadCharacters gets the array itself, so the run
    // is written with whatever codes it leaves there.
    for (DWORD i = 0; i < count; ++i) codes[i] = glyphs[i].hg;
    {
        // Defined ahead of a page held for its watermark, so that both
        // find the characters they share.
        FontBytesAheadOfHeldPage ahead(pdev);
        // The font comes first, since its characters are defined into it.
        if (EnsureFontDownloaded(pdev, font, text, count, kind, *attributes,
                                 parsedOk ? parsed : nullptr) != 0 ||
            DownloadCharacters(pdev, font, text, count, glyphs, kind, *attributes,
                               parsedOk ? parsed : nullptr, codes.data()) != 0)
            return -1;
    }
    // Outside the scope of `ahead`: only the definitions go in front of a held page, the run keeps
    // its place among the drawing.
    return WriteTextRun(pdev, text, count, glyphs, codes.data(), *attributes);
}

}  // namespace

// ---- Red text emphasis -----------------------------------------------------------------

bool IsRedTextCandidate(ULONG colour, STROBJ* text) {
    // Text of nothing but ordinary and ideographic spaces has nothing to emphasise; the same goes
    // for a string without glyphs.
    if (text->pwszOrg != nullptr) {
        bool spaces = true;
        for (ULONG i = 0; i < text->cGlyphs && spaces; ++i)
            spaces = text->pwszOrg[i] == 0x20 || text->pwszOrg[i] == 0x3000;
        if (spaces) return false;
    }
    // Without a direction flag the glyphs must share a row or a column. If their positions are not
    // at hand this cannot be told, and the text is left alone.
    if (text->cGlyphs >= 2 && (text->flAccel & (SO_HORIZONTAL | SO_VERTICAL)) == 0) {
        if (text->pgp == nullptr) return false;
        bool sameX = true, sameY = true;
        for (ULONG i = 1; i < text->cGlyphs; ++i) {
            sameX = sameX && text->pgp[i].ptl.x == text->pgp[0].ptl.x;
            sameY = sameY && text->pgp[i].ptl.y == text->pgp[0].ptl.y;
        }
        if (!sameX && !sameY) return false;
    }
    // The device colour is blue-green-red, red in the high byte.
    const int r = static_cast<int>((colour >> 16) & 0xFF),
              g = static_cast<int>((colour >> 8) & 0xFF), b = static_cast<int>(colour & 0xFF);
    const int maxc = std::max({r, g, b}), minc = std::min({r, g, b});
    // Greys have no hue. Leaving here also keeps the divisors below from being zero: `diff`, and
    // `sum` or 510 - `sum` for black and white.
    if (maxc == minc) return false;
    const int sum = maxc + minc, diff = maxc - minc;
    // Hue, lightness and saturation on a scale of 0 to 255. Pure red (255, 0, 0) gives lightness
    // 128, saturation 255 and hue 0.
    const int lightness = (sum + 1) * 255 / 510;
    const int saturation = lightness <= 127 ? (diff * 255 + sum / 2) / sum
                                            : (diff * 255 + (510 - sum) / 2) / (510 - sum);
    // How far a channel lies below the largest, with 42 for a sixth of the colour circle; red sits
    // at 0, green at 85 and blue at 170.
    auto delta = [&](int channel) { return ((maxc - channel) * 42 + diff / 2) / diff; };
    int hue = 0;
    if (r == maxc)
        hue = delta(b) - delta(g);
    else if (g == maxc)
        hue = 85 + delta(r) - delta(b);
    else
        hue = 170 + delta(g) - delta(r);
    // The circle closes at 255: (255, 0, 20) gives 39 - 42 = -3, which becomes 252 and still
    // counts as red.
    if (hue < 0) hue += 255;
    if (hue > 255) hue -= 255;
    // Only strong, medium-bright reds pass. A dark red of (192, 0, 0) has lightness 96 and is
    // refused.
    return (hue <= 8 || hue >= 250) && saturation >= 220 && lightness >= 118 && lightness <= 148;
}

// Must follow the glyph runs. The bar of mode 3 sets no colour or ROP and takes what the text
// drawing left in force; modes 1 and 2 lay a dot screen of the text colour over the text's box.
int DrawRedTextMarking(RenderPDEV* pdev, DWORD mode, ULONG colour, STROBJ* text, FONTOBJ* font) {
    const IFIMETRICS* ifi = nullptr;
    XFORML m{};
    if (!MetricsAndTransform(pdev, font, &ifi, &m)) return -1;
    const float upem = ifi->fwdUnitsPerEm;
    const float m11 = m.eM11 * upem, m12 = m.eM12 * upem, m21 = m.eM21 * upem, m22 = m.eM22 * upem;
    // Text neither horizontal nor vertical gets no marking.
    if (m11 != 0 && m12 != 0 && m21 != 0 && m22 != 0) return 0;
    if (PxlSetPenNull(pdev) != 0) return -1;
    const RECTL box = Ordered(text->rclBkGround);
    if (mode == 3) {
        RECTL bar = box;
        // One zero is enough, so text that is slanted but runs level still gets its bar at the
        // bottom edge. Quarter-turned text gets it at the right edge.
        if (m12 == 0 || m21 == 0) {
            const LONG height = box.bottom - box.top;
            // A twentieth of the height, rounded: 100 gives 5, and the bar reaches from 3 above
            // the bottom edge to 2 below it. Under a height of 10 the thickness is 0.
            const LONG t = ((height * 10) / 20 + 5) / 10;
            bar.top = box.bottom - (t / 2 + t % 2);
            bar.bottom = box.bottom + t / 2;
        } else {
            const LONG width = box.right - box.left;
            const LONG t = ((width * 10) / 20 + 5) / 10;
            bar.left = box.right - (t / 2 + t % 2);
            bar.right = box.right + t / 2;
        }
        return FillRectangle(pdev, bar);
    }
    if (mode == 1 || mode == 2) {
        // A screen of the text colour on its 0-bits; the 1-bits (white) let
        // the page show through.  Rows of 4 bytes; the dots are set up at a
        // pattern resolution of 300 dpi whatever the device's own is.
        static const BYTE kSparse[8] = {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF};
        static const BYTE kRows[8] = {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF};
        constexpr WORD kDotScreenResolution = 300;
        // Mode 1 colours 8 of the 64 dots of the pattern, mode 2 colours 16.
        const BYTE* screen = mode == 1 ? kSparse : kRows;
        BYTE rows[8 * 4];
        // The pattern is eight dots wide, so only the first byte of a row counts; the rest is
        // filled up with 1-bits.
        for (int r = 0; r < 8; ++r) {
            rows[4 * r] = screen[r];
            rows[4 * r + 1] = rows[4 * r + 2] = rows[4 * r + 3] = 0xFF;
        }
        if (colour == 0xFFFFFFFF) colour = 0;
        const BYTE bgr[3] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8),
                             static_cast<BYTE>(colour >> 16)};
        static const BYTE kWhite[3] = {255, 255, 255};
        // Here too 0 means failure.
        if (SetTwoColorPattern(pdev, kRoleBrush, kPatternTransparent, bgr, kWhite, nullptr, 8, 8,
                               rows, false, kDotScreenResolution) == 0)
            return -1;
    }
    return FillRectangle(pdev, box);
}

// Splits a font transform into baseline angle, horizontal scale, signed height and slant, which
// the printer applies separately.
TextGeometry ComputeTextGeometry(float m11, float m12, float m21, float m22) {
    TextGeometry t;
    const float e = Length(m11, m12);
    const float f = Length(m21, m22);
    // Device rows count downwards, so the vertical parts are negated to get angles that turn
    // anticlockwise on the page.
    const int g = Direction(m11, -m12);
    const int h = Direction(m21, -m22);
    // The angle between the two font axes. For m11 = m22 = 0.05 the directions are 0 and 270, and
    // -270 becomes 90: height 0.05, no slant. With m22 = -0.05 it is 270 and the height is
    // negative.
    int l = (g - h) % 360;
    if (l < 0) l += 360;
    t.charAngle = static_cast<WORD>(g);
    t.xScale = e;
    // Both axes lie on one line, so the characters have no height.
    if (l == 0 || l == 180) {
        t.height = 0;
    } else if (l == 90) {
        t.height = f;
    } else if (l == 270) {
        t.height = -f;
    } else {
        const float r = static_cast<float>(l) * 0.017453289f;
        const float folded = r > kPi ? kTwoPi - r : r;
        // The cosine of the angle, taken as a sine a quarter turn on. Folding leaves the cosine
        // unchanged and keeps the argument within the range Sine handles. At 60 degrees with equal
        // lengths the slant is -0.5 and the height 0.866 times `f`. A zero width gives no slant,
        // avoiding the division.
        t.shearX = e == 0 ? 0 : -Sine(folded + kHalfPi) * f / e;
        t.height = Sine(r) * f;
    }
    return t;
}

// The hypotenuse rounded up to a whole number and held to the largest LONG: (3, 4) gives 5 and (1,
// 1) gives 2.
LONG IntHypot(LONG a, LONG b) {
    // Widened before the sign is turned, because the most negative LONG has no positive
    // counterpart in 32 bits.
    const ULONGLONG x =
        a < 0 ? 0ULL - static_cast<ULONGLONG>(static_cast<LONGLONG>(a)) : static_cast<ULONGLONG>(a);
    const ULONGLONG y =
        b < 0 ? 0ULL - static_cast<ULONGLONG>(static_cast<LONGLONG>(b)) : static_cast<ULONGLONG>(b);
    if (x == 0) return static_cast<LONG>(std::min<ULONGLONG>(y, 0x7FFFFFFF));
    if (y == 0) return static_cast<LONG>(std::min<ULONGLONG>(x, 0x7FFFFFFF));
    // The smallest r not below the larger magnitude with r * r >= x * x + y * y.
    const ULONGLONG target = x * x + y * y;  // below 2^63
    // The floating-point root is only a first guess; the two loops after it move it to the exact
    // whole number.
    ULONGLONG r = static_cast<ULONGLONG>(std::sqrt(static_cast<long double>(target)));
    while (r * r < target) ++r;
    while (r > 0 && (r - 1) * (r - 1) >= target) --r;
    r = std::max(r, std::max(x, y));
    return static_cast<LONG>(std::min<ULONGLONG>(r, 0x7FFFFFFF));
}

// TRUE when all was drawn. The order is what shows on paper: background, glyphs, extra rectangles,
// red marking, each over the one before. `mix` holds the foreground mix in its low byte and the
// background mix in the next.
BOOL RenderTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                   RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                   MIX mix) {
    RenderPDEV* pdev = RenderPdevFromSurface(surface);
    if (surface == nullptr || text == nullptr || font == nullptr || fore == nullptr ||
        !IsValidRenderPDEV(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((pdev->flags & kPdevFailed) != 0) return FALSE;
    if (EnsurePageStarted(pdev) != 0) return FALSE;
    // The way out for errors once drawing has begun: the output is checked for a break before the
    // call fails.
    auto failed = [pdev]() {
        AbortIfOutputBroken(pdev);
        return FALSE;
    };
    // Stamps placed on the sheet itself are not clipped to the page's clip.
    if (!StampClipExempt(pdev) && ApplyClip(pdev, clip, nullptr) == 0) return failed();
    // On the stamp layer with a target the background and the bars are
    // screened like the glyphs: punched black, then filled with their
    // colour.  A single pass would leave them as black dots.
    const bool stampPass = StampPassDue(pdev);
    auto fillScreened = [&](ULONG solid, const WORD ropPair, const RECTL* rects,
                            size_t count) -> bool {
        BRUSHOBJ brush{};
        brush.iSolidColor = solid == 0xFFFFFFFF ? 0 : solid;
        // All rectangles go through the first pass before the second begins, so overlapping ones
        // do not punch into each other's finished colour.
        for (int pass = 0; pass < 2; ++pass) {
            if (SetupBrush(pdev, pass == 0 ? kRoleBrush : -kRoleBrush, brushOrigin, &brush,
                           &ropPair) != 1)
                return false;
            for (size_t i = 0; i < count; ++i)
                if (FillRectangle(pdev, rects[i]) != 0) return false;
        }
        return true;
    };
    if (opaque != nullptr) {
        const ULONG back = opaqueBrush != nullptr ? opaqueBrush->iSolidColor : 0xFFFFFF;
        if (stampPass && back != 0xFFFFFFFF) {
            // Moves the background mix into the low byte, where the foreground mix is expected:
            // 0x060D becomes 0x0606.
            if (!fillScreened(back, MixToRopPair(static_cast<MIX>((mix >> 8) | (mix & 0xFF00))),
                              opaque, 1))
                return failed();
        } else if (PxlSetRop(pdev, RopOfMix(mix >> 8)) != 0 || SetSolidBrush(pdev, back) != 0 ||
                   FillRectangle(pdev, *opaque) != 0) {
            return failed();
        }
    }
    ULONG colour = fore->iSolidColor;
    // Red text may be emphasised; printed in black and white, it is black.
    DWORD redMode = 0;
    // Judged by the colour as given, before black and white printing replaces it. The replaced
    // colour then serves the glyphs, the extra rectangles and the marking alike.
    if (IsRedTextCandidate(colour, text)) {
        redMode = pdev->jobSettings.redTextEmphasis;
        if (redMode != 0 && GetDeviceItemLong(pdev, kItemBlackAndWhite) == 1) colour = 0;
    }
    // On the stamp layer with a target every run is sent a second time.
    const int passes = StampPassDue(pdev) ? 2 : 1;
    if (text->pgp == nullptr) {
        // Without a ready glyph array the engine hands the string over in batches, so the
        // enumeration is first set back to its start.
        STROBJ_vEnumStart(text);
        const WCHAR* unicode = text->pwszOrg;
        BOOL more = TRUE;
        // The guard ends the loop even if the engine keeps announcing more batches.
        for (int guard = 0; more && guard < 0x10000; ++guard) {
            ULONG count = 0;
            GLYPHPOS* glyphs = nullptr;
            more = STROBJ_bEnum(text, &count, &glyphs);
            // A batch cannot hold more glyphs than the whole string.
            if (count > text->cGlyphs) return failed();
            // 70000 glyphs go out as 32767, 32767 and 4466. Both stamp passes of a piece are
            // finished before the next piece starts.
            for (ULONG done = 0; done < count; done += kMaxRunGlyphs) {
                const DWORD n = std::min<DWORD>(kMaxRunGlyphs, count - done);
                for (int pass = 0; pass < passes; ++pass)
                    if (RenderGlyphRun(pdev, colour, n, glyphs + done, font, text,
                                       unicode != nullptr ? unicode + done : nullptr, mix,
                                       pass) != 0)
                        return failed();
            }
            // The characters run alongside the glyphs, so they move on by the whole batch.
            if (unicode != nullptr) unicode += count;
        }
    } else {
        for (ULONG done = 0; done < text->cGlyphs; done += kMaxRunGlyphs) {
            const DWORD n = std::min<DWORD>(kMaxRunGlyphs, text->cGlyphs - done);
            for (int pass = 0; pass < passes; ++pass)
                if (RenderGlyphRun(pdev, colour, n, text->pgp + done, font, text,
                                   text->pwszOrg != nullptr ? text->pwszOrg + done : nullptr, mix,
                                   pass) != 0)
                    return failed();
        }
    }
    if (extra != nullptr) {
        size_t count = 0;
        // The list ends with a rectangle of four zeros; at most 64 are read in case that end mark
        // does not come.
        while (count < 64) {
            const RECTL& r = extra[count];
            if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) break;
            ++count;
        }
        if (count > 0 && stampPass) {
            if (!fillScreened(colour, MixToRopPair(mix), extra, count)) return failed();
        } else if (count > 0) {
            if (PxlSetRop(pdev, RopOfMix(mix)) != 0 || SetSolidBrush(pdev, colour) != 0)
                return failed();
            for (size_t i = 0; i < count; ++i)
                if (FillRectangle(pdev, extra[i]) != 0) return failed();
        }
    }
    // Last, so that the marking lies over the finished text; its bar also needs the brush the
    // steps above left behind.
    if (redMode != 0 && DrawRedTextMarking(pdev, redMode, colour, text, font) != 0) return failed();
    return TRUE;
}

}  // namespace Zqpf
