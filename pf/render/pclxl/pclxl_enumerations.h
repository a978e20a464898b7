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

}  // namespace Zqpf
