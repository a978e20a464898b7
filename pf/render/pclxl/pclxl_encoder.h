// The PCL XL encoder (binary, low byte first) that every writer of the
// engine goes through.  It keeps no state: each writer appends its bytes to
// the record's OutputStream, and one writer per data type decides the tag,
// so no malformed datum can be written.  All return 0, or -1 when the record
// has no open stream or a write failed; a composite operator stops at its
// first failed write.
#pragma once

#include "platform/types.h"
#include "render/pagecontrol/page_transform.h"
#include "render/pclxl/distinct_color_set.h"
#include "render/pclxl/paths_clipping.h"
#include "render/pclxl/pclxl_enumerations.h"

namespace Zqpf {

struct RenderPDEV;

// Data-type tags.
constexpr BYTE kPxlUByte = 0xC0;
constexpr BYTE kPxlUInt16 = 0xC1;
constexpr BYTE kPxlUInt32 = 0xC2;
constexpr BYTE kPxlSInt16 = 0xC3;
constexpr BYTE kPxlReal32 = 0xC5;
constexpr BYTE kPxlUByteArray = 0xC8;
constexpr BYTE kPxlUInt16Array = 0xC9;
constexpr BYTE kPxlSInt16Array = 0xCB;
constexpr BYTE kPxlUByteXy = 0xD0;
constexpr BYTE kPxlUInt16Xy = 0xD1;
constexpr BYTE kPxlSInt16Xy = 0xD3;
constexpr BYTE kPxlReal32Xy = 0xD5;
constexpr BYTE kPxlUByteBox = 0xE0;
constexpr BYTE kPxlSInt16Box = 0xE3;
constexpr BYTE kPxlAttrUByte = 0xF8;
constexpr BYTE kPxlAttrUInt16 = 0xF9;
constexpr BYTE kPxlDataLength32 = 0xFA;
constexpr BYTE kPxlDataLength8 = 0xFB;

// Operators written by the encoder itself.
constexpr BYTE kPxlOpBeginPage = 0x43;
constexpr BYTE kPxlOpComment = 0x47;
constexpr BYTE kPxlOpBeginStream = 0x5B;
constexpr BYTE kPxlOpReadStream = 0x5C;
constexpr BYTE kPxlOpEndStream = 0x5D;
constexpr BYTE kPxlOpExecStream = 0x5E;
constexpr BYTE kPxlOpSetPageDefaultCTM = 0x74;
constexpr BYTE kPxlOpSetPageOrigin = 0x75;
constexpr BYTE kPxlOpSetPageRotation = 0x76;
constexpr BYTE kPxlOpSetPageScale = 0x77;
constexpr BYTE kPxlOpPassThrough = 0xBF;

// Attributes written by the encoder itself.
constexpr WORD kPxlAttrMediaSize = 0x25;
constexpr WORD kPxlAttrMediaSource = 0x26;
constexpr WORD kPxlAttrMediaType = 0x27;
constexpr WORD kPxlAttrOrientation = 0x28;
constexpr WORD kPxlAttrPageAngle = 0x29;
constexpr WORD kPxlAttrPageOrigin = 0x2A;
constexpr WORD kPxlAttrPageScale = 0x2B;
constexpr WORD kPxlAttrCustomMediaSize = 0x2F;
constexpr WORD kPxlAttrCustomMediaSizeUnits = 0x30;
constexpr WORD kPxlAttrCommentData = 0x81;
constexpr WORD kPxlAttrStreamName = 0x8B;
constexpr WORD kPxlAttrStreamDataLength = 0x8C;

// The most elements of an array and the most bytes of a 16-bit length.
constexpr DWORD kPxlMaxArrayCount = 65535;

// Raw writers: the value only, low byte first.
int PxlWriteByte(RenderPDEV* pdev, BYTE value);
int PxlWriteRawUInt16(RenderPDEV* pdev, WORD value);
int PxlWriteRawUInt32(RenderPDEV* pdev, DWORD value);
int PxlWriteRawReal32(RenderPDEV* pdev, float value);

// Typed writers: the tag, then the value.
int PxlWriteUByte(RenderPDEV* pdev, BYTE value);
int PxlWriteUInt16(RenderPDEV* pdev, WORD value);
int PxlWriteUInt32(RenderPDEV* pdev, DWORD value);
int PxlWriteSInt16(RenderPDEV* pdev, SHORT value);
int PxlWriteReal32(RenderPDEV* pdev, float value);
int PxlWriteUByteXy(RenderPDEV* pdev, BYTE x, BYTE y);
int PxlWriteUInt16Xy(RenderPDEV* pdev, WORD x, WORD y);
int PxlWriteSInt16Xy(RenderPDEV* pdev, SHORT x, SHORT y);
int PxlWriteReal32Xy(RenderPDEV* pdev, float x, float y);
// ubyte_xy when both values, taken as 16-bit, lie in 0..255, else sint16_xy.
int PxlWritePointXy(RenderPDEV* pdev, SHORT x, SHORT y);
int PxlWriteUByteBox(RenderPDEV* pdev, BYTE a, BYTE b, BYTE c, BYTE d);
// ubyte_box when all four, taken as unsigned 16-bit, are below 256, else
// sint16_box.
int PxlWriteBox(RenderPDEV* pdev, SHORT a, SHORT b, SHORT c, SHORT d);
// Arrays hold at most kPxlMaxArrayCount elements; a longer one is refused
// before anything is written.
int PxlWriteUByteArray(RenderPDEV* pdev, DWORD count, const BYTE* bytes);
int PxlWriteUInt16Array(RenderPDEV* pdev, DWORD count, const WORD* values);
int PxlWriteSInt16Array(RenderPDEV* pdev, DWORD count, const SHORT* values);
int PxlWriteAttribute(RenderPDEV* pdev, WORD id);
int PxlWriteDataLength(RenderPDEV* pdev, DWORD length);
int PxlWriteEmbeddedData(RenderPDEV* pdev, DWORD length, const void* bytes);

// Complete operators.
int PxlWriteComment(RenderPDEV* pdev, const char* text);
// Bit 15 of mediaSource: no MediaSource.  Bit 15 of mediaSize: a custom size
// in millimetres.  The orientation is always sent as portrait: the page's
// turn reaches the printer through the placement transform.  Source and size
// are the codes of the model's paper table, which carries the published
// values.  A media type, when given, is the paper type the printer is to
// feed, by its name (at most 255 bytes are sent).
int PxlBeginPage(RenderPDEV* pdev, PxlOrientation orientation, WORD mediaSource, WORD mediaSize,
                 float customWidth, float customHeight, const char* mediaType = nullptr);
int PxlSetPageOrigin(RenderPDEV* pdev, SHORT x, SHORT y);
int PxlSetPageRotation(RenderPDEV* pdev, SHORT angle);
int PxlSetPageScale(RenderPDEV* pdev, float sx, float sy);
int WritePlacementTransform(RenderPDEV* pdev, const PageTransform& transform);
int PxlApplyPointFrame(RenderPDEV* pdev, const PointFrame& frame);
int PxlUndoPointFrame(RenderPDEV* pdev, const PointFrame& frame);
int PxlBeginStream(RenderPDEV* pdev);
int PxlReadStream(RenderPDEV* pdev, DWORD length);
int PxlExecStream(RenderPDEV* pdev);
// The escape input is a 16-bit length L and L bytes; the number of data
// bytes passed, or -1 (nothing written for an empty or oversized length).
LONG PxlPassThrough(RenderPDEV* pdev, DWORD inputSize, const BYTE* input);

// The rotation brought into -360..360 by whole turns.
SHORT NormalizePageAngle(SHORT angle);
// Euclidean length in single precision, without overflow.
float VectorLength(float a, float b);

// Colour counting: no output.  The palette holds paletteEntries 3-byte
// entries, red first; 24-bit pixels are bytes r, g, b.
int CountImageColors(DistinctColorSet* set, const BYTE* bits, DWORD width, DWORD height,
                     DWORD bitsPerPixel, const BYTE* palette, DWORD paletteEntries);
int AddDistinctColor(DistinctColorSet* set, DWORD rgb);

}  // namespace Zqpf
