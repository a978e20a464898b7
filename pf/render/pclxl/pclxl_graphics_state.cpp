/*
 * Turns requests for pen, brush, colour space, line, clip, raster operation and font settings into
 * PCL XL operators, and drops those the printer already has in force. A typical setter narrows the
 * value to the width it is sent in, compares it with the PclXlStateCache inside the engine record,
 * writes value, attribute and operator through the encoder, and records the value last. Brush and
 * pen run through shared helpers, and a pattern goes through the colour space setters before it is
 * defined. The cache is what ties the calls together: a changed colour space marks both pen and
 * brush unknown, and after a reset the next request for a setting is sent again.
 */
#include "render/pclxl/pclxl_graphics_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/frontend/render_pdev.h"
#include "render/pclxl/paths_clipping.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_path.h"  // BoundingBox

namespace Zqpf {

namespace {

// The pointer leads into the engine record itself, so writing through it changes the shared cache.
// A null record gives a null cache, which the setters turn into -1 and the reset functions into no
// action.
PclXlStateCache* CacheOf(RenderPDEV* pdev) { return pdev == nullptr ? nullptr : &pdev->stateCache; }

// One attribute with a ubyte value, then (optionally) the operator.
int UByteAttr(RenderPDEV* pdev, BYTE value, WORD attr) {
    if (PxlWriteUByte(pdev, value) != 0 || PxlWriteAttribute(pdev, attr) != 0) return -1;
    return 0;
}

// A PCL XL operator comes after its attributes, and each attribute after its value, so the three
// writes cannot change places. On -1 some bytes may already be out; the callers then leave the
// cached value as it was.
int UByteOp(RenderPDEV* pdev, BYTE value, WORD attr, BYTE op) {
    if (UByteAttr(pdev, value, attr) != 0) return -1;
    return PxlWriteByte(pdev, op);
}

int UInt16Op(RenderPDEV* pdev, WORD value, WORD attr, BYTE op) {
    if (PxlWriteUInt16(pdev, value) != 0 || PxlWriteAttribute(pdev, attr) != 0) return -1;
    return PxlWriteByte(pdev, op);
}

// The padded size of a palette, or 0 when it is too long for the space.
DWORD PaddedPaletteSize(BYTE space, DWORD length) {
    // RGB tables take 3 bytes an entry, the others 1, so the steps are 2, 16 and 256 entries. A
    // 12-byte palette becomes 48 bytes in RGB but 16 in another space; an empty one still gets the
    // smallest table, 6 or 2 bytes.
    if (space == PxlByte(kPxlColorSpaceRgb) || space == PxlByte(kPxlColorSpaceSrgb)) {
        if (length <= 6) return 6;
        if (length <= 48) return 48;
        if (length <= 768) return 768;
        return 0;
    }
    if (length <= 2) return 2;
    if (length <= 16) return 16;
    if (length <= 256) return 256;
    return 0;
}

// The first min(length, 768) bytes of a palette equal the cached ones.
bool SamePaletteBytes(const BYTE* cached, const BYTE* given, DWORD length) {
    // The cap keeps memcmp inside the cached array. Since only the first part is compared, a
    // caller has to compare the lengths as well. A length of 0 matches without touching either
    // pointer.
    const DWORD n = std::min<DWORD>(length, kStateCachePaletteBytes);
    return n == 0 || (given != nullptr && std::memcmp(cached, given, n) == 0);
}

// A new colour space makes the printer forget how pen and brush were set
// in the old one; they are sent again at their next use.
void ColorSpaceChanging(PclXlStateCache* cache, BYTE space) {
    // Both sources are marked, whichever one the caller is about to set. The colour space setters
    // call this before they write, so after a failed write the kinds stay unknown, at the cost of
    // one more send.
    if (cache->colorSpace != space) {
        cache->brush.kind = kSourceKindUnknown;
        cache->pen.kind = kSourceKindUnknown;
    }
}

// What differs between brush and pen on the wire. Gray, RGB and pattern use the same attributes
// for both and differ in the operator alone; a null source also has its own attribute, so nullAttr
// is read by SetSourceNull only.
struct SourceOps {
    WORD nullAttr;
    BYTE op;
};
constexpr SourceOps kBrushOps{kPxlAttrNullBrush, kPxlOpSetBrushSource};
constexpr SourceOps kPenOps{kPxlAttrNullPen, kPxlOpSetPenSource};

int SetSourceNull(RenderPDEV* pdev, PclXlSourceState* state, const SourceOps& ops) {
    // Unknown is a kind of its own, so after a reset or a colour space change a null source is
    // sent again.
    if (state->kind == kSourceKindNull) return 0;
    if (UByteOp(pdev, 0, ops.nullAttr, ops.op) != 0) return -1;
    state->kind = kSourceKindNull;
    return 0;
}

int SetSourceGray(RenderPDEV* pdev, PclXlSourceState* state, const SourceOps& ops, DWORD level) {
    // Narrowed before the comparison, so that the cache holds exactly what was sent: level 0x180
    // goes out as 0x80 and matches a cached 0x80.
    const BYTE gray = static_cast<BYTE>(level);
    if (state->kind == kSourceKindGray && state->grayLevel == gray) return 0;
    if (UByteOp(pdev, gray, kPxlAttrGrayLevel, ops.op) != 0) return -1;
    state->kind = kSourceKindGray;
    state->grayLevel = gray;
    return 0;
}

int SetSourceRgb(RenderPDEV* pdev, PclXlSourceState* state, const SourceOps& ops, DWORD r, DWORD g,
                 DWORD b) {
    const BYTE rgb[3] = {static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)};
    // The kind has to be tested along with the bytes: ResetSource sets rgb to zeros, and without
    // the kind test a request for black (0, 0, 0) after a reset would be dropped as already set.
    if (state->kind == kSourceKindRgb && std::memcmp(state->rgb, rgb, 3) == 0) return 0;
    if (PxlWriteUByteArray(pdev, 3, rgb) != 0 || PxlWriteAttribute(pdev, kPxlAttrRGBColor) != 0 ||
        PxlWriteByte(pdev, ops.op) != 0)
        return -1;
    state->kind = kSourceKindRgb;
    std::memcpy(state->rgb, rgb, 3);
    return 0;
}

bool SamePattern(const PclXlSourceState& s, const PxlRasterPattern& p) {
    // A colour space change turns the kind to unknown, so a source that still reads as a pattern
    // has not lived through one since it was set.
    if (s.kind != kSourceKindPattern || s.patternColorSpace != PxlByte(p.colorSpace)) return false;
    // A palette too long to keep is cached as -1 and never equals a request.
    if (p.paletteLength > 0x7FFF || s.patternPaletteLength != static_cast<SHORT>(p.paletteLength))
        return false;
    if (p.paletteLength != 0 && (s.patternPaletteDepth != PxlByte(p.paletteDepth) ||
                                 !SamePaletteBytes(s.patternPalette, p.palette, p.paletteLength)))
        return false;
    // Data longer than the cache holds is recorded as length 0.
    if (p.dataLength == 0 || p.dataLength > kStateCachePatternBytes ||
        s.patternDataLength != p.dataLength)
        return false;
    return p.data != nullptr && std::memcmp(s.patternData, p.data, p.dataLength) == 0;
}

int SetSourcePattern(RenderPDEV* pdev, PclXlSourceState* state, const SourceOps& ops,
                     const PxlRasterPattern& p) {
    // Refused before anything is written, so a bad argument leaves both the output and the cache
    // alone.
    if ((p.paletteLength > 0 && p.palette == nullptr) || (p.dataLength > 0 && p.data == nullptr))
        return -1;
    if (SamePattern(*state, p)) return 0;
    // The colour space has to be set first. If it changes, the nested call marks this same state
    // as unknown, which would wipe out a pattern recorded earlier. It also updates its own cache
    // fields, so they stay recorded even if a later pattern write fails.
    const int space = p.paletteLength == 0
                          ? PxlSetColorSpace(pdev, p.colorSpace)
                          : PxlSetColorSpacePalette(pdev, p.colorSpace, p.paletteDepth,
                                                    p.paletteLength, p.palette);
    if (space != 0) return -1;
    if (PxlBeginRastPattern(pdev, p.colorMapping, p.colorDepth, p.sourceWidth, p.sourceHeight,
                            p.destinationWidth, p.destinationHeight) != 0)
        return -1;
    if (PxlWriteUInt16(pdev, 0) != 0 || PxlWriteAttribute(pdev, kPxlAttrStartLine) != 0 ||
        PxlWriteUInt16(pdev, p.sourceHeight) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrBlockHeight) != 0 ||
        UByteAttr(pdev, PxlByte(kPxlCompressNone), kPxlAttrCompressMode) != 0)
        return -1;
    // The attribute is left out for 0, taken as not given, and for 4, the padding PCL XL assumes
    // without it. A multiple of 1 or 2 is written.
    if (p.padMultiple != 0 && p.padMultiple != 4 &&
        UByteAttr(pdev, p.padMultiple, kPxlAttrPadBytesMultiple) != 0)
        return -1;
    if (PxlWriteByte(pdev, kPxlOpReadRastPattern) != 0 ||
        PxlWriteEmbeddedData(pdev, p.dataLength, p.data) != 0 ||
        PxlWriteByte(pdev, kPxlOpEndRastPattern) != 0)
        return -1;
    // Selects the pattern just defined: the 0 must stay equal to the PatternDefineID that
    // PxlBeginRastPattern writes. The operator below then makes it the source of the brush or the
    // pen.
    if (PxlWriteSInt16(pdev, 0) != 0 || PxlWriteAttribute(pdev, kPxlAttrPatternSelectID) != 0)
        return -1;
    // The origin is one x, y pair, so a single nonzero coordinate sends both: (0, 5) is written in
    // full, (0, 0) is left out.
    if ((p.originX != 0 || p.originY != 0) && (PxlWriteSInt16Xy(pdev, p.originX, p.originY) != 0 ||
                                               PxlWriteAttribute(pdev, kPxlAttrPatternOrigin) != 0))
        return -1;
    if (PxlWriteByte(pdev, ops.op) != 0) return -1;

    // From here on nothing can fail, so the fields below change together and describe a pattern
    // that was sent completely.
    state->kind = kSourceKindPattern;
    state->patternColorSpace = PxlByte(p.colorSpace);
    if (p.paletteLength > kStateCachePaletteBytes) {
        state->patternPaletteLength = -1;
        state->patternPaletteDepth = PxlByte(p.paletteDepth);
    } else {
        state->patternPaletteLength = static_cast<SHORT>(p.paletteLength);
        // With no palette the old depth and bytes stay behind; SamePattern looks at them only when
        // the length is not 0.
        if (p.paletteLength != 0) {
            state->patternPaletteDepth = PxlByte(p.paletteDepth);
            std::memcpy(state->patternPalette, p.palette, p.paletteLength);
        }
    }
    // Oversized data is not cut to fit, since two long patterns with the same beginning would then
    // look alike.
    if (p.dataLength > kStateCachePatternBytes) {
        state->patternDataLength = 0;
    } else {
        state->patternDataLength = static_cast<WORD>(p.dataLength);
        if (p.dataLength != 0) std::memcpy(state->patternData, p.data, p.dataLength);
    }
    return 0;
}

void ResetSource(PclXlSourceState* s) {
    // The kind alone makes the source unknown. The gray level, palette depth and pattern data can
    // keep old values because each comparison tests the kind first.
    s->kind = kSourceKindUnknown;
    s->patternColorSpace = kPxlUnknownByte;
    s->patternPaletteLength = 0;
    s->rgb[0] = s->rgb[1] = s->rgb[2] = 0;
}

}  // namespace

void ResetPclXlCharacterState(PclXlStateCache* cache) {
    if (cache == nullptr) return;
    // This flag makes PxlSetFont send its operator even if name, size and symbol set happen to
    // equal the values below.
    cache->charStateUnknown = 1;
    cache->charAngle = 0;
    cache->charScaleX = 1.0f;
    cache->charScaleY = 1.0f;
    cache->charShearX = 0.0f;
    cache->charShearY = 0.0f;
    cache->boldValue = 0.0f;
    cache->charSubMode = 0;
    cache->writingMode = 0;
    // Clearing the whole array first supplies the ending zero: only the 7 visible characters are
    // copied, and PxlSetFont runs strlen on this field.
    std::memset(cache->fontName, 0, sizeof cache->fontName);
    std::memcpy(cache->fontName, "No Font", 7);
    cache->charSize = 0.0f;
    cache->symbolSet = 0;
}

void ResetPclXlStateCache(PclXlStateCache* c) {
    if (c == nullptr) return;
    // The unknown colour space is what forces the next send. The palette length of 0 beside it
    // means a plain space without a palette, not an unknown one.
    c->colorSpace = kPxlUnknownByte;
    c->paletteLength = 0;
    ResetSource(&c->brush);
    ResetSource(&c->pen);
    c->clipKind = kClipKindUnknown;
    c->clipMode = kPxlUnknownByte;
    c->clipRegion = kPxlUnknownByte;
    c->defaultCtm = 0;
    c->fillMode = kPxlUnknownByte;
    // The numeric fields use -1 because requests are narrowed to 16 bits before the comparison:
    // even 0xFFFF compares as 65535 and stays distinct from -1.
    c->miterLimit = -1;
    c->fractionalMiterLimit = -1.0f;
    c->lineCap = kPxlUnknownByte;
    c->lineJoin = kPxlUnknownByte;
    // Cannot be 0, which stands for a solid line; PxlSetLineSolid would then send nothing after a
    // reset.
    c->dashCount = -1;
    c->penWidth = -1;
    c->paintTxMode = kPxlUnknownByte;
    c->sourceTxMode = kPxlUnknownByte;
    // Any byte is a possible ROP3 code, so the unknown mark has to lie outside 0 to 255.
    c->rop = 0xFFFF;
    ResetPclXlCharacterState(c);
}

void ResetPclXlStateCache(RenderPDEV* pdev) { ResetPclXlStateCache(CacheOf(pdev)); }

// ---- Colour space ----------------------------------------------------------

int PxlSetColorSpace(RenderPDEV* pdev, PxlColorSpace typed) {
    const BYTE space = PxlByte(typed);
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    // The same space with a palette still cached is sent again, as the plain operator is what
    // drops the palette. In that case pen and brush keep their kinds, because the space itself
    // does not change.
    if (c->colorSpace == space && c->paletteLength == 0) return 0;
    ColorSpaceChanging(c, space);
    if (UByteOp(pdev, space, kPxlAttrColorSpace, kPxlOpSetColorSpace) != 0) return -1;
    c->colorSpace = space;
    c->paletteLength = 0;
    return 0;
}

int PxlSetColorSpacePalette(RenderPDEV* pdev, PxlColorSpace typedSpace, PxlPaletteDepth typedDepth,
                            DWORD length, const BYTE* palette) {
    const BYTE space = PxlByte(typedSpace);
    const BYTE depth = PxlByte(typedDepth);
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr || (length > 0 && palette == nullptr)) return -1;
    // An empty palette does not match and is sent each time. The limit of 0x7FFF guards the cast
    // to SHORT, which would turn 0x10006 into 6.
    if (c->colorSpace == space && length > 0 && length <= 0x7FFF &&
        c->paletteLength == static_cast<SHORT>(length) && c->paletteDepth == depth &&
        SamePaletteBytes(c->palette, palette, length))
        return 0;
    // Also bounds what follows: a length that passes is at most 768, so it fits a SHORT and the
    // copy into the cached palette.
    const DWORD padded = PaddedPaletteSize(space, length);
    if (padded == 0) return -1;
    ColorSpaceChanging(c, space);
    // The zero fill is the padding. For an RGB palette of 9 bytes, the first 9 of 48 are copied
    // and the other 39 stay 0; the cache keeps the 9 given bytes and not the padded table.
    std::vector<BYTE> buffer(padded, 0);
    if (length > 0) std::memcpy(buffer.data(), palette, length);
    if (UByteAttr(pdev, space, kPxlAttrColorSpace) != 0 ||
        UByteAttr(pdev, depth, kPxlAttrPaletteDepth) != 0 ||
        PxlWriteUByteArray(pdev, padded, buffer.data()) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrPaletteData) != 0 ||
        PxlWriteByte(pdev, kPxlOpSetColorSpace) != 0)
        return -1;
    c->colorSpace = space;
    c->paletteDepth = depth;
    // An empty palette still went out as a padded one of zeros; it is not
    // kept, so that neither a plain colour space nor another palette is
    // taken for what the printer holds.
    c->paletteLength = length == 0 ? -1 : static_cast<SHORT>(length);
    if (length > 0) std::memcpy(c->palette, palette, length);
    return 0;
}

// ---- Brush and pen ---------------------------------------------------------

int PxlSetBrushNull(RenderPDEV* pdev) {
    PclXlStateCache* c = CacheOf(pdev);
    // The brush and pen entry points differ only in the state and operator pair they pass on. The
    // two must be kept together: the brush state with the pen operators would record one source
    // and send the other.
    return c == nullptr ? -1 : SetSourceNull(pdev, &c->brush, kBrushOps);
}
int PxlSetBrushGray(RenderPDEV* pdev, DWORD level) {
    PclXlStateCache* c = CacheOf(pdev);
    return c == nullptr ? -1 : SetSourceGray(pdev, &c->brush, kBrushOps, level);
}
int PxlSetBrushRgb(RenderPDEV* pdev, DWORD r, DWORD g, DWORD b) {
    PclXlStateCache* c = CacheOf(pdev);
    return c == nullptr ? -1 : SetSourceRgb(pdev, &c->brush, kBrushOps, r, g, b);
}
// Brush and pen are cached apart, so a pattern already set as the pen is still defined and sent in
// full when it is asked for as the brush.
int PxlSetBrushPattern(RenderPDEV* pdev, const PxlRasterPattern& pattern) {
    PclXlStateCache* c = CacheOf(pdev);
    return c == nullptr ? -1 : SetSourcePattern(pdev, &c->brush, kBrushOps, pattern);
}
int PxlSetPenNull(RenderPDEV* pdev) {
    PclXlStateCache* c = CacheOf(pdev);
    return c == nullptr ? -1 : SetSourceNull(pdev, &c->pen, kPenOps);
}
int PxlSetPenGray(RenderPDEV* pdev, DWORD level) {
    PclXlStateCache* c = CacheOf(pdev);
    return c == nullptr ? -1 : SetSourceGray(pdev, &c->pen, kPenOps, level);
}
int PxlSetPenRgb(RenderPDEV* pdev, DWORD r, DWORD g, DWORD b) {
    PclXlStateCache* c = CacheOf(pdev);
    return c == nullptr ? -1 : SetSourceRgb(pdev, &c->pen, kPenOps, r, g, b);
}
int PxlSetPenPattern(RenderPDEV* pdev, const PxlRasterPattern& pattern) {
    PclXlStateCache* c = CacheOf(pdev);
    return c == nullptr ? -1 : SetSourcePattern(pdev, &c->pen, kPenOps, pattern);
}

int PxlBeginRastPattern(RenderPDEV* pdev, PxlColorMapping colorMapping, PxlColorDepth colorDepth,
                        WORD sourceWidth, WORD sourceHeight, WORD destinationWidth,
                        WORD destinationHeight) {
    // Opens the pattern only: the caller has to follow with ReadRastPattern and EndRastPattern, as
    // SetSourcePattern does. No cache is consulted, so each call writes.
    if (UByteAttr(pdev, PxlByte(colorMapping), kPxlAttrColorMapping) != 0 ||
        UByteAttr(pdev, PxlByte(colorDepth), kPxlAttrColorDepth) != 0 ||
        PxlWriteUInt16(pdev, sourceWidth) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrSourceWidth) != 0 ||
        PxlWriteUInt16(pdev, sourceHeight) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrSourceHeight) != 0 ||
        PxlWriteUInt16Xy(pdev, destinationWidth, destinationHeight) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrDestinationSize) != 0 || PxlWriteSInt16(pdev, 0) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrPatternDefineID) != 0 ||
        UByteAttr(pdev, PxlByte(PxlPatternPersistence::Temporary), kPxlAttrPatternPersistence) != 0)
        return -1;
    return PxlWriteByte(pdev, kPxlOpBeginRastPattern);
}

// ---- Line attributes and fill ----------------------------------------------

int PxlSetFillMode(RenderPDEV* pdev, PxlFillMode mode) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE m = PxlByte(mode);
    if (c->fillMode == m) return 0;
    if (UByteOp(pdev, m, kPxlAttrFillMode, kPxlOpSetFillMode) != 0) return -1;
    // Reached only when the operator went out whole. After a failure the old value stays, and
    // asking for the same mode again makes a new attempt.
    c->fillMode = m;
    return 0;
}

int PxlSetMiterLimit(RenderPDEV* pdev, DWORD limit) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    // Only the low 16 bits count: a limit of 0x1000A is compared, sent and cached as 10.
    const WORD l = static_cast<WORD>(limit);
    if (c->miterLimit == static_cast<LONG>(l)) return 0;
    if (UInt16Op(pdev, l, kPxlAttrMiterLength, kPxlOpSetMiterLimit) != 0) return -1;
    c->miterLimit = l;
    // The whole-number limit replaces whatever fractional one was in force, so that one goes back
    // to its unknown value and is not taken for current later.
    c->fractionalMiterLimit = -1.0f;
    return 0;
}

int PxlSetLineCap(RenderPDEV* pdev, PxlLineCap cap) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE v = PxlByte(cap);
    if (c->lineCap == v) return 0;
    if (UByteOp(pdev, v, kPxlAttrLineCapStyle, kPxlOpSetLineCap) != 0) return -1;
    c->lineCap = v;
    return 0;
}

int PxlSetLineJoin(RenderPDEV* pdev, PxlLineJoin join) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE v = PxlByte(join);
    if (c->lineJoin == v) return 0;
    if (UByteOp(pdev, v, kPxlAttrLineJoinStyle, kPxlOpSetLineJoin) != 0) return -1;
    c->lineJoin = v;
    return 0;
}

int PxlSetLineSolid(RenderPDEV* pdev) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    // dashCount holds three cases: -1 unknown, 0 solid, above 0 a dash of that many entries. A
    // cached solid line cannot match in PxlSetLineDash, which refuses a count of 0.
    if (c->dashCount == 0) return 0;
    if (UByteOp(pdev, 0, kPxlAttrSolidLine, kPxlOpSetLineDash) != 0) return -1;
    c->dashCount = 0;
    return 0;
}

int PxlSetLineDash(RenderPDEV* pdev, DWORD count, const WORD* entries, SHORT offset) {
    PclXlStateCache* c = CacheOf(pdev);
    // Printers take a dash of at most 20 entries; a longer one would end
    // the job there, so it is refused with nothing written.
    if (c == nullptr || count == 0 || entries == nullptr || count > kPxlMaxDashEntries) return -1;
    // The check above has limited count to 20, which bounds this comparison and the copy at the
    // end. The size is in bytes: 4 entries compare 8 bytes.
    if (c->dashCount == static_cast<LONG>(count) && c->dashOffset == offset &&
        std::memcmp(c->dashEntries, entries, count * sizeof(WORD)) == 0)
        return 0;
    if (PxlWriteUInt16Array(pdev, count, entries) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrLineDashStyle) != 0)
        return -1;
    // An offset of 0 is left out, as a dash starts at its beginning without the attribute. It is
    // still cached, so going from offset 3 back to 0 sends the dash again.
    if (offset != 0 && (PxlWriteUInt16(pdev, static_cast<WORD>(offset)) != 0 ||
                        PxlWriteAttribute(pdev, kPxlAttrDashOffset) != 0))
        return -1;
    if (PxlWriteByte(pdev, kPxlOpSetLineDash) != 0) return -1;
    c->dashOffset = offset;
    c->dashCount = static_cast<LONG>(count);
    std::memcpy(c->dashEntries, entries, count * sizeof(WORD));
    return 0;
}

int PxlSetPenWidth(RenderPDEV* pdev, DWORD width) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const WORD w = static_cast<WORD>(width);
    if (c->penWidth == static_cast<LONG>(w)) return 0;
    if (UInt16Op(pdev, w, kPxlAttrPenWidth, kPxlOpSetPenWidth) != 0) return -1;
    c->penWidth = w;
    return 0;
}

// ---- Transfer modes and ROP ------------------------------------------------

int PxlSetPaintTxMode(RenderPDEV* pdev, PxlTxMode mode) {
    // Paint and source modes share the TxMode attribute and are told apart by the operator alone,
    // so each has its own cache field and setting one says nothing about the other.
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE m = PxlByte(mode);
    if (c->paintTxMode == m) return 0;
    if (UByteOp(pdev, m, kPxlAttrTxMode, kPxlOpSetPaintTxMode) != 0) return -1;
    c->paintTxMode = m;
    return 0;
}

int PxlSetSourceTxMode(RenderPDEV* pdev, PxlTxMode mode) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE m = PxlByte(mode);
    if (c->sourceTxMode == m) return 0;
    if (UByteOp(pdev, m, kPxlAttrTxMode, kPxlOpSetSourceTxMode) != 0) return -1;
    c->sourceTxMode = m;
    return 0;
}

int PxlSetRop(RenderPDEV* pdev, PxlRop3 rop) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE r = PxlByte(rop);
    // The cached field is wider than a byte, so the reset value 0xFFFF differs from r whatever
    // code is asked for.
    if (c->rop == r) return 0;
    if (UByteOp(pdev, r, kPxlAttrROP3, kPxlOpSetROP) != 0) return -1;
    c->rop = r;
    return 0;
}

// ---- Clip ------------------------------------------------------------------

int PxlSetClipModeEvenOdd(RenderPDEV* pdev) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE evenOdd = PxlByte(PxlClipMode::EvenOdd);
    if (c->clipMode == evenOdd) return 0;
    if (UByteOp(pdev, evenOdd, kPxlAttrClipMode, kPxlOpSetClipMode) != 0) return -1;
    c->clipMode = evenOdd;
    return 0;
}

int PxlSetClipToPage(RenderPDEV* pdev) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    if (c->clipKind == kClipKindPage) return 0;
    if (PxlWriteByte(pdev, kPxlOpSetClipToPage) != 0) return -1;
    // The old rectangle stays in clipRect, but the changed kind stops it from matching, so the
    // same rectangle is sent again after a page clip.
    c->clipKind = kClipKindPage;
    return 0;
}

int PxlSetClipReplace(RenderPDEV* pdev) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE interior = PxlByte(PxlClipRegion::Interior);
    if (UByteOp(pdev, interior, kPxlAttrClipRegion, kPxlOpSetClipReplace) != 0) return -1;
    // Only the fact that a path clips is recorded, not the path. The new kind makes a later page
    // or rectangle request go out, whatever was cached before.
    c->clipKind = kClipKindPath;
    c->clipRegion = interior;
    return 0;
}

int PxlSetClipRectangle(RenderPDEV* pdev, LONG left, LONG top, LONG right, LONG bottom) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr) return -1;
    const BYTE interior = PxlByte(PxlClipRegion::Interior);
    // Compared with the corners as the caller gave them, before any frame is applied; the kind
    // must match too, as clipRect outlives a change to a page or path clip.
    if (c->clipKind == kClipKindRectangle && c->clipRegion == interior && c->clipRect[0] == left &&
        c->clipRect[1] == top && c->clipRect[2] == right && c->clipRect[3] == bottom)
        return 0;
    POINTL corners[2] = {{left, top}, {right, bottom}};
    // The corners come back rewritten into the frame.
    const PointFrame frame = FitPointsToWord(corners, 2);
    const POINTL a = corners[0];
    const POINTL b = corners[1];
    // The order matters: the box is in the coordinates of the frame, so the frame has to be in
    // force before the operator and undone after it, or later coordinates would be read in it. The
    // casts to SHORT rely on FitPointsToWord having brought the corners into range.
    if (PxlApplyPointFrame(pdev, frame) != 0 ||
        UByteAttr(pdev, interior, kPxlAttrClipRegion) != 0 ||
        PxlWriteBox(pdev, static_cast<SHORT>(a.x), static_cast<SHORT>(a.y), static_cast<SHORT>(b.x),
                    static_cast<SHORT>(b.y)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrBoundingBox) != 0 ||
        PxlWriteByte(pdev, kPxlOpSetClipRectangle) != 0 || PxlUndoPointFrame(pdev, frame) != 0)
        return -1;
    c->clipKind = kClipKindRectangle;
    c->clipRegion = interior;
    // Keeps the requested corners and not the rewritten ones, which mean something only together
    // with their frame and could be equal for two different rectangles.
    c->clipRect[0] = left;
    c->clipRect[1] = top;
    c->clipRect[2] = right;
    c->clipRect[3] = bottom;
    return 0;
}

// ---- Font ------------------------------------------------------------------

int PxlSetFont(RenderPDEV* pdev, DWORD nameLength, const BYTE* name, float size, WORD symbolSet) {
    PclXlStateCache* c = CacheOf(pdev);
    if (c == nullptr || name == nullptr || nameLength == 0 || nameLength > kStateCacheFontNameChars)
        return -1;
    // The lengths are compared first, so that "Courier" does not match the start of a longer name.
    // strlen needs a zero after the longest accepted name, so fontName must have at least one byte
    // more than kStateCacheFontNameChars.
    const bool sameName =
        std::strlen(c->fontName) == nameLength && std::memcmp(c->fontName, name, nameLength) == 0;
    if (c->charStateUnknown == 0 && c->charSize == size && c->symbolSet == symbolSet && sameName)
        return 0;
    // Clears the rest of the array, so that no tail of a longer earlier name is left behind the
    // new one.
    std::memset(c->fontName, 0, sizeof c->fontName);
    std::memcpy(c->fontName, name, nameLength);
    c->charSize = size;
    c->symbolSet = symbolSet;
    // The name goes out as a counted array with no ending zero; the cleared array serves the cache
    // alone.
    if (PxlWriteUByteArray(pdev, nameLength, name) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrFontName) != 0 || PxlWriteReal32(pdev, size) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrCharSize) != 0 || PxlWriteUInt16(pdev, symbolSet) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrSymbolSet) != 0 || PxlWriteByte(pdev, kPxlOpSetFont) != 0)
        return -1;
    return 0;
}

// ---- Graphics-state stack --------------------------------------------------

int PxlPushGS(RenderPDEV* pdev) { return PxlWriteByte(pdev, kPxlOpPushGS); }
// Push and pop move the printer's stack only. The state cache keeps what was set since the push,
// so a caller that changes state between the two has to bring the cache back in line itself.
int PxlPopGS(RenderPDEV* pdev) { return PxlWriteByte(pdev, kPxlOpPopGS); }

}  // namespace Zqpf
