// The enumerated attribute values the engine sends, as the PCL XL protocol
// numbers them.  Each attribute has a type of its own, so a setter that
// takes a palette depth cannot be handed a bit count or a colour space by
// mistake: a bare number does not convert.
#pragma once

#include "platform/types.h"

namespace Zqpf {

// ColorSpace.
enum class PxlColorSpace : BYTE { Gray = 1, Rgb = 2, Srgb = 6 };
// PaletteDepth: the size of one palette entry's component.
enum class PxlPaletteDepth : BYTE { Bits1 = 0, Bits4 = 1, Bits8 = 2 };
// ColorDepth of an image or raster pattern: the bits of one pixel (of one
// component for direct pixels).
enum class PxlColorDepth : BYTE { Bits1 = 0, Bits4 = 1, Bits8 = 2 };
// ColorMapping of an image or raster pattern.
enum class PxlColorMapping : BYTE { Direct = 0, Indexed = 1 };
// CompressMode of ReadImage and ReadRastPattern.
enum class PxlCompressMode : BYTE { None = 0, Rle = 1, Jpeg = 2, DeltaRow = 3 };
// FillMode of SetFillMode, and ClipMode of SetClipMode: the same two rules.
enum class PxlFillMode : BYTE { NonZeroWinding = 0, EvenOdd = 1 };
enum class PxlClipMode : BYTE { NonZeroWinding = 0, EvenOdd = 1 };
// ClipRegion of SetClipReplace and SetClipRectangle.
enum class PxlClipRegion : BYTE { Interior = 0, Exterior = 1 };
// LineCapStyle of SetLineCap.
enum class PxlLineCap : BYTE { Butt = 0, Round = 1, Square = 2, Triangle = 3 };
// LineJoinStyle of SetLineJoin.
enum class PxlLineJoin : BYTE { Miter = 0, Round = 1, Bevel = 2, None = 3 };
// TxMode of SetPaintTxMode and SetSourceTxMode.
enum class PxlTxMode : BYTE { Opaque = 0, Transparent = 1 };
// ROP3 of SetROP: any of the 256 ternary raster operations.  It has a type
// of its own so that a transfer mode or a colour index is not sent as one;
// a computed operation is made with PxlRop3{byte}.
enum class PxlRop3 : BYTE {
    Black = 0x00,
    PatternAndDestination = 0xA0,
    Destination = 0xAA,
    SourceOverPattern = 0xCA,
    SourceCopy = 0xCC,
    PatternCopy = 0xF0,
    PatternOrDestination = 0xFA,
    White = 0xFF,
};
// Orientation of BeginPage.
enum class PxlOrientation : BYTE {
    Portrait = 0,
    Landscape = 1,
    ReversePortrait = 2,
    ReverseLandscape = 3
};
// Measure of BeginSession and CustomMediaSizeUnits of BeginPage.
enum class PxlMeasure : BYTE { Inch = 0, Millimeter = 1, TenthsOfAMillimeter = 2 };
// ErrorReport of BeginSession.
enum class PxlErrorReport : BYTE {
    None = 0,
    BackChannel = 1,
    ErrorPage = 2,
    BackChannelAndErrorPage = 3,
    NwBackChannel = 4,
    NwErrorPage = 5,
    NwBackChannelAndErrorPage = 6,
};
// DataOrg and SourceType of OpenDataSource.
enum class PxlDataOrg : BYTE { HighByteFirst = 0, LowByteFirst = 1 };
enum class PxlDataSource : BYTE { Default = 0 };
// PatternPersistence of BeginRastPattern.
enum class PxlPatternPersistence : BYTE { Temporary = 0, Page = 1, Session = 2 };
// The one entry of CharSubModeArray of SetCharSubMode.
enum class PxlCharSubMode : BYTE { None = 0, Vertical = 1 };
// WritingMode of SetCharAttributes.
enum class PxlWritingMode : BYTE { Horizontal = 0, Vertical = 1 };
// PointType of the point lists of LinePath, BezierPath and their relative
// forms.  None is the engine's own mark for a run that no type holds; it is
// never written.
enum class PxlPointType : BYTE { UByte = 0, SByte = 1, UInt16 = 2, SInt16 = 3, None = 255 };
// FontFormat of BeginFontHeader: the one format the protocol defines.
enum class PxlFontFormat : BYTE { Format0 = 0 };

template <typename E>
constexpr BYTE PxlByte(E value) {
    return static_cast<BYTE>(value);
}

constexpr PxlColorSpace kPxlColorSpaceGray = PxlColorSpace::Gray;
constexpr PxlColorSpace kPxlColorSpaceRgb = PxlColorSpace::Rgb;
constexpr PxlColorSpace kPxlColorSpaceSrgb = PxlColorSpace::Srgb;
// Palettes of 8-bit components: every palette the engine sends.
constexpr PxlPaletteDepth kPxlPalette8 = PxlPaletteDepth::Bits8;
constexpr PxlColorMapping kPxlDirectPixel = PxlColorMapping::Direct;
constexpr PxlColorMapping kPxlIndexedPixel = PxlColorMapping::Indexed;
constexpr PxlColorDepth kPxlDepth1 = PxlColorDepth::Bits1;
constexpr PxlColorDepth kPxlDepth4 = PxlColorDepth::Bits4;
constexpr PxlColorDepth kPxlDepth8 = PxlColorDepth::Bits8;
constexpr PxlCompressMode kPxlCompressNone = PxlCompressMode::None;
constexpr PxlCompressMode kPxlCompressRle = PxlCompressMode::Rle;
constexpr PxlCompressMode kPxlCompressJpeg = PxlCompressMode::Jpeg;
constexpr PxlCompressMode kPxlCompressDeltaRow = PxlCompressMode::DeltaRow;
// SetROP takes a byte of the wire only through this door.
constexpr PxlRop3 PxlRopOf(BYTE rop3) { return PxlRop3{rop3}; }

}  // namespace Zqpf
