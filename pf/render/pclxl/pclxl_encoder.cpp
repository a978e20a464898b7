/*
 * Writes PCL XL operators and their operands to the device's output stream, and counts the
 * distinct colours of images. Every byte goes out through Emit, which fails when the stream is
 * absent, closed or takes less than it was given; bytes already sent are not taken back. Operators
 * with operands send each value followed by its attribute id, and the operator byte last. The
 * operators that move, turn or scale the page also update the device's state cache, so that a
 * cached clip is not trusted in changed coordinates. The colour counting at the end writes nothing
 * and works only on its DistinctColorSet.
 */
#include "render/pclxl/pclxl_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/output_stream.h"

namespace Zqpf {

namespace {

// A missing device, a missing output and a closed one all look the same to the writers: no stream,
// and so -1.
OutputStream* StreamOf(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr || pdev->output->mode == kOutputClosed)
        return nullptr;
    return pdev->output.get();
}

int Emit(RenderPDEV* pdev, const void* bytes, DWORD count) {
    OutputStream* stream = StreamOf(pdev);
    if (stream == nullptr) return -1;
    // A short write counts as a failure, since a datum cut in the middle would make the printer
    // misread all that follows.
    return OutputWrite(stream, count, bytes) == static_cast<LONG>(count) ? 0 : -1;
}

// Little-endian pieces of a datum, gathered so that one datum is one write.
struct Bytes {
    // u8 does not check the bound, so a new datum must fit in 16 bytes. The longest ones built
    // here take 9: a real32 pair is a tag and 8 bytes, and the stream name is 4 bytes of head and
    // 5 letters.
    BYTE data[16];
    DWORD size = 0;
    Bytes& u8(BYTE v) {
        data[size++] = v;
        return *this;
    }
    Bytes& u16(WORD v) { return u8(static_cast<BYTE>(v)).u8(static_cast<BYTE>(v >> 8)); }
    Bytes& u32(DWORD v) { return u16(static_cast<WORD>(v)).u16(static_cast<WORD>(v >> 16)); }
    Bytes& f32(float v) {
        DWORD bits = 0;
        // Copies the bit pattern, so that the float goes out in the same low-byte-first order as
        // an integer.
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
};

int Emit(RenderPDEV* pdev, const Bytes& b) { return Emit(pdev, b.data, b.size); }

// The count datum of an array: ubyte below 256, else uint16.
Bytes& CountDatum(Bytes& b, DWORD count) {
    // 300 goes out as the uint16 tag, then 0x2C 0x01. Larger counts would be cut to 16 bits, so
    // callers check the array limit first.
    if (count < 256) return b.u8(kPxlUByte).u8(static_cast<BYTE>(count));
    return b.u8(kPxlUInt16).u16(static_cast<WORD>(count));
}

// Clears the default-CTM flag and forgets a clip other than the page: the
// cached rectangle is in user coordinates, which just changed.
void PageCtmChanged(RenderPDEV* pdev, DWORD defaultCtm) {
    pdev->stateCache.defaultCtm = defaultCtm;
    if (pdev->stateCache.clipKind != kClipKindPage) pdev->stateCache.clipKind = kClipKindUnknown;
}

LONG ClampToShort(long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, -32768, 32767));
}

// Sends a translation in SetPageOrigin steps that each fit 16 bits; at least
// one step when `always`.
int SendOrigin(RenderPDEV* pdev, long long x, long long y, bool always) {
    bool first = true;
    // Page origins add up in the printer, so a long move can be split. An x of 70000 goes out as
    // 32767, 32767 and 4466. An axis that is done sends 0 while the other goes on.
    while (x != 0 || y != 0 || (always && first)) {
        const LONG stepX = ClampToShort(x);
        const LONG stepY = ClampToShort(y);
        if (PxlSetPageOrigin(pdev, static_cast<SHORT>(stepX), static_cast<SHORT>(stepY)) != 0)
            return -1;
        x -= stepX;
        y -= stepY;
        first = false;
    }
    return 0;
}

// Float to whole pixels toward zero, kept inside 32 bits so that a wild
// value cannot turn into an endless run of steps.
long long TruncatePixels(float v) {
    if (!(v == v)) return 0;
    // The clamp is done in double because a float cannot hold 2147483647 exactly.
    const double clamped = std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0);
    return static_cast<long long>(clamped);
}

}  // namespace

void ClearDistinctColorSet(DistinctColorSet* set) {
    if (set == nullptr) return;
    *set = DistinctColorSet{};
}

// ---- Raw writers -----------------------------------------------------------

int PxlWriteByte(RenderPDEV* pdev, BYTE value) { return Emit(pdev, Bytes{}.u8(value)); }
// The raw writers send bare bytes without a type tag; the typed writers below put the tag first,
// in the same write.
int PxlWriteRawUInt16(RenderPDEV* pdev, WORD value) { return Emit(pdev, Bytes{}.u16(value)); }
int PxlWriteRawUInt32(RenderPDEV* pdev, DWORD value) { return Emit(pdev, Bytes{}.u32(value)); }
int PxlWriteRawReal32(RenderPDEV* pdev, float value) { return Emit(pdev, Bytes{}.f32(value)); }

// ---- Typed writers ---------------------------------------------------------

int PxlWriteUByte(RenderPDEV* pdev, BYTE value) {
    return Emit(pdev, Bytes{}.u8(kPxlUByte).u8(value));
}
int PxlWriteUInt16(RenderPDEV* pdev, WORD value) {
    return Emit(pdev, Bytes{}.u8(kPxlUInt16).u16(value));
}
int PxlWriteUInt32(RenderPDEV* pdev, DWORD value) {
    return Emit(pdev, Bytes{}.u8(kPxlUInt32).u32(value));
}
int PxlWriteSInt16(RenderPDEV* pdev, SHORT value) {
    return Emit(pdev, Bytes{}.u8(kPxlSInt16).u16(static_cast<WORD>(value)));
}
int PxlWriteReal32(RenderPDEV* pdev, float value) {
    return Emit(pdev, Bytes{}.u8(kPxlReal32).f32(value));
}
int PxlWriteUByteXy(RenderPDEV* pdev, BYTE x, BYTE y) {
    return Emit(pdev, Bytes{}.u8(kPxlUByteXy).u8(x).u8(y));
}
int PxlWriteUInt16Xy(RenderPDEV* pdev, WORD x, WORD y) {
    return Emit(pdev, Bytes{}.u8(kPxlUInt16Xy).u16(x).u16(y));
}
int PxlWriteSInt16Xy(RenderPDEV* pdev, SHORT x, SHORT y) {
    return Emit(pdev, Bytes{}.u8(kPxlSInt16Xy).u16(static_cast<WORD>(x)).u16(static_cast<WORD>(y)));
}
int PxlWriteReal32Xy(RenderPDEV* pdev, float x, float y) {
    return Emit(pdev, Bytes{}.u8(kPxlReal32Xy).f32(x).f32(y));
}

int PxlWritePointXy(RenderPDEV* pdev, SHORT x, SHORT y) {
    // Both coordinates must fit, as the pair has one tag: (200,10) takes 3 bytes, while (200,-1)
    // goes out as sint16 and takes 5.
    if (x >= 0 && x <= 255 && y >= 0 && y <= 255)
        return PxlWriteUByteXy(pdev, static_cast<BYTE>(x), static_cast<BYTE>(y));
    return PxlWriteSInt16Xy(pdev, x, y);
}

int PxlWriteUByteBox(RenderPDEV* pdev, BYTE a, BYTE b, BYTE c, BYTE d) {
    return Emit(pdev, Bytes{}.u8(kPxlUByteBox).u8(a).u8(b).u8(c).u8(d));
}

int PxlWriteBox(RenderPDEV* pdev, SHORT a, SHORT b, SHORT c, SHORT d) {
    // The cast turns negative values into large ones, -1 into 65535, so one comparison checks both
    // ends of 0 to 255.
    const auto small = [](SHORT v) { return static_cast<WORD>(v) < 256; };
    if (small(a) && small(b) && small(c) && small(d))
        return PxlWriteUByteBox(pdev, static_cast<BYTE>(a), static_cast<BYTE>(b),
                                static_cast<BYTE>(c), static_cast<BYTE>(d));
    return Emit(pdev, Bytes{}
                          .u8(kPxlSInt16Box)
                          .u16(static_cast<WORD>(a))
                          .u16(static_cast<WORD>(b))
                          .u16(static_cast<WORD>(c))
                          .u16(static_cast<WORD>(d)));
}

int PxlWriteUByteArray(RenderPDEV* pdev, DWORD count, const BYTE* bytes) {
    // A null pointer is accepted only for an empty array, which is still sent as its tag and a
    // count of 0.
    if (count > kPxlMaxArrayCount || (bytes == nullptr && count > 0)) return -1;
    Bytes head;
    CountDatum(head.u8(kPxlUByteArray), count);
    if (Emit(pdev, head) != 0) return -1;
    return count == 0 ? 0 : Emit(pdev, bytes, count);
}

template <typename T>
int WriteWordArray(RenderPDEV* pdev, BYTE tag, DWORD count, const T* values) {
    if (count > kPxlMaxArrayCount || (values == nullptr && count > 0)) return -1;
    Bytes head;
    CountDatum(head.u8(tag), count);
    if (Emit(pdev, head) != 0) return -1;
    // The values go out low byte first in blocks, one write a block: the
    // same bytes as one value at a time, at a fraction of the calls.
    BYTE block[512];
    for (DWORD i = 0; i < count;) {
        // A block holds 256 values: 600 values go out as 256, 256 and 88.
        const DWORD n = std::min<DWORD>(count - i, sizeof block / 2);
        for (DWORD k = 0; k < n; ++k) {
            // Signed and unsigned values share this path, since the cast keeps the 16 bits of a
            // SHORT as they are.
            const WORD v = static_cast<WORD>(values[i + k]);
            block[2 * k] = static_cast<BYTE>(v);
            block[2 * k + 1] = static_cast<BYTE>(v >> 8);
        }
        if (Emit(pdev, block, 2 * n) != 0) return -1;
        i += n;
    }
    return 0;
}

int PxlWriteUInt16Array(RenderPDEV* pdev, DWORD count, const WORD* values) {
    return WriteWordArray(pdev, kPxlUInt16Array, count, values);
}

int PxlWriteSInt16Array(RenderPDEV* pdev, DWORD count, const SHORT* values) {
    return WriteWordArray(pdev, kPxlSInt16Array, count, values);
}

int PxlWriteAttribute(RenderPDEV* pdev, WORD id) {
    // The id names the value sent just before it, so this call must come straight after the
    // value's writer.
    if (id < 256) return Emit(pdev, Bytes{}.u8(kPxlAttrUByte).u8(static_cast<BYTE>(id)));
    return Emit(pdev, Bytes{}.u8(kPxlAttrUInt16).u16(id));
}

int PxlWriteDataLength(RenderPDEV* pdev, DWORD length) {
    // Two length tags exist, for one byte and for four, so 256 already takes the four-byte form.
    if (length < 256) return Emit(pdev, Bytes{}.u8(kPxlDataLength8).u8(static_cast<BYTE>(length)));
    return Emit(pdev, Bytes{}.u8(kPxlDataLength32).u32(length));
}

int PxlWriteEmbeddedData(RenderPDEV* pdev, DWORD length, const void* bytes) {
    if (bytes == nullptr && length > 0) return -1;
    if (PxlWriteDataLength(pdev, length) != 0) return -1;
    return length == 0 ? 0 : Emit(pdev, bytes, length);
}

// ---- Complete operators ----------------------------------------------------

int PxlWriteComment(RenderPDEV* pdev, const char* text) {
    if (text == nullptr) return -1;
    const size_t length = std::strlen(text);
    // Checked while the length is still a size_t, before the cast to DWORD could shorten it.
    if (length > kPxlMaxArrayCount) return -1;
    if (PxlWriteUByteArray(pdev, static_cast<DWORD>(length), reinterpret_cast<const BYTE*>(text)) !=
            0 ||
        PxlWriteAttribute(pdev, kPxlAttrCommentData) != 0)
        return -1;
    return PxlWriteByte(pdev, kPxlOpComment);
}

int PxlBeginPage(RenderPDEV* pdev, PxlOrientation /*orientation*/, WORD mediaSource, WORD mediaSize,
                 float customWidth, float customHeight, const char* mediaType) {
    // The page is always opened as portrait and the orientation argument is ignored. The turn of
    // the sheet comes from the page rotation that WritePlacementTransform sends.
    if (PxlWriteUByte(pdev, PxlByte(PxlOrientation::Portrait)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrOrientation) != 0)
        return -1;
    // A media source with its top bit set is left out of the operator. Otherwise only its low byte
    // is sent.
    if ((mediaSource & 0x8000) == 0 && (PxlWriteUByte(pdev, static_cast<BYTE>(mediaSource)) != 0 ||
                                        PxlWriteAttribute(pdev, kPxlAttrMediaSource) != 0))
        return -1;
    // The top bit of the size selects the custom width and height, sent in millimetres; without
    // it, the low byte is sent as the media size.
    if (mediaSize & 0x8000) {
        if (PxlWriteReal32Xy(pdev, customWidth, customHeight) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrCustomMediaSize) != 0 ||
            PxlWriteUByte(pdev, PxlByte(PxlMeasure::Millimeter)) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrCustomMediaSizeUnits) != 0)
            return -1;
    } else if (PxlWriteUByte(pdev, static_cast<BYTE>(mediaSize)) != 0 ||
               PxlWriteAttribute(pdev, kPxlAttrMediaSize) != 0) {
        return -1;
    }
    if (mediaType != nullptr && mediaType[0] != 0) {
        // At most 255 characters are sent, which keeps the count in its ubyte form.
        const size_t length = strnlen(mediaType, 255);
        if (PxlWriteUByteArray(pdev, static_cast<DWORD>(length),
                               reinterpret_cast<const BYTE*>(mediaType)) != 0 ||
            PxlWriteAttribute(pdev, kPxlAttrMediaType) != 0)
            return -1;
    }
    return PxlWriteByte(pdev, kPxlOpBeginPage);
}

int PxlSetPageOrigin(RenderPDEV* pdev, SHORT x, SHORT y) {
    if (PxlWriteSInt16Xy(pdev, x, y) != 0 || PxlWriteAttribute(pdev, kPxlAttrPageOrigin) != 0 ||
        PxlWriteByte(pdev, kPxlOpSetPageOrigin) != 0)
        return -1;
    // Reached only once the whole operator is out. The same holds for the rotation and scale
    // below.
    PageCtmChanged(pdev, 0);
    return 0;
}

SHORT NormalizePageAngle(SHORT angle) {
    int a = angle;
    // Angles from -360 to 360 pass unchanged. Beyond that 450 becomes 90, while 720 becomes 360
    // and not 0, so a whole turn stays a whole turn and keeps its sign.
    if (a < -360) {
        a %= 360;  // -1 .. -359, or 0 for whole turns
        if (a == 0) a = -360;
    } else if (a > 360) {
        a %= 360;
        if (a == 0) a = 360;
    }
    return static_cast<SHORT>(a);
}

int PxlSetPageRotation(RenderPDEV* pdev, SHORT angle) {
    if (PxlWriteSInt16(pdev, NormalizePageAngle(angle)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrPageAngle) != 0 ||
        PxlWriteByte(pdev, kPxlOpSetPageRotation) != 0)
        return -1;
    PageCtmChanged(pdev, 0);
    return 0;
}

int PxlSetPageScale(RenderPDEV* pdev, float sx, float sy) {
    if (PxlWriteReal32Xy(pdev, sx, sy) != 0 || PxlWriteAttribute(pdev, kPxlAttrPageScale) != 0 ||
        PxlWriteByte(pdev, kPxlOpSetPageScale) != 0)
        return -1;
    PageCtmChanged(pdev, 0);
    return 0;
}

float VectorLength(float a, float b) {
    // Finds the square root of a² + b² without squaring the inputs, which could overflow. Each
    // round moves length from q into p: for 3 and 4, p goes from 4 to 4.986 and then to about
    // 5.000, so three rounds are enough for a float.
    float p = std::max(std::fabs(a), std::fabs(b));
    float q = std::min(std::fabs(a), std::fabs(b));
    // Also covers two zeros, where the ratio below would be 0 / 0.
    if (q == 0.0f) return p;
    for (int i = 0; i < 3; ++i) {
        const float ratio = q / p;
        const float r = ratio * ratio;
        const float s = r / (4.0f + r);
        p = p + 2.0f * s * p;
        q = s * q;
    }
    return p;
}

int WritePlacementTransform(RenderPDEV* pdev, const PageTransform& t) {
    if (pdev == nullptr) return -1;
    SHORT angle = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // The page operators know one quarter-turn rotation and an axis scale;
    // a mirror or another angle cannot be expressed and is only marked.
    if (t.b == 0.0f && t.c == 0.0f) {
        // Two negative factors are a half turn, so the signs go into the angle and the scale is
        // sent as absolute values.
        if (t.a > 0.0f && t.d > 0.0f) {
            angle = 0;
        } else if (t.a < 0.0f && t.d < 0.0f) {
            angle = 180;
        } else {
            if (PxlWriteComment(pdev, "MIRROR!!!") != 0) return -1;
            angle = 0;
        }
        scaleX = std::fabs(t.a);
        scaleY = std::fabs(t.d);
    } else if (t.a == 0.0f && t.d == 0.0f) {
        // With a and d zero the axes are swapped, and the signs of b and c tell the quarter turns
        // apart. The scales then come from b and c.
        if (t.b < 0.0f && t.c > 0.0f) {
            angle = 90;
        } else if (t.b > 0.0f && t.c < 0.0f) {
            angle = 270;
        } else {
            if (PxlWriteComment(pdev, "MIRROR!!!") != 0) return -1;
            angle = 90;
        }
        scaleX = std::fabs(t.b);
        scaleY = std::fabs(t.c);
    } else {
        // The row lengths keep the size of the drawing even though its slant is dropped. For a
        // turn of 45 degrees both rows have length 1 and the scale is 1.
        scaleX = VectorLength(t.a, t.b);
        scaleY = VectorLength(t.c, t.d);
        angle = 0;
        if (PxlWriteComment(pdev, "CTM!!!") != 0) return -1;
    }

    SHORT sheetAngle = 0;
    switch (pdev->page.directionCode) {
        case 2:
            sheetAngle = 180;
            break;
        case 3:
            sheetAngle = 90;
            break;
        case 4:
            sheetAngle = 270;
            break;
        default:
            break;
    }
    // The sheet's own rotation comes first and is apart from the drawing's angle, which is sent
    // last.
    if (PxlSetPageRotation(pdev, sheetAngle) != 0) return -1;
    if (PxlWriteByte(pdev, kPxlOpSetPageDefaultCTM) != 0) return -1;
    // The flag must be set after the rotation above, which clears it. It stays 1 only until the
    // first origin step below clears it again.
    PageCtmChanged(pdev, 1);
    // The origin goes before the scale, so that the translation counts in unscaled pixels. With
    // `always` set, a (0,0) origin is sent as well.
    if (SendOrigin(pdev, TruncatePixels(t.tx), TruncatePixels(t.ty), true) != 0) return -1;
    if (PxlSetPageScale(pdev, scaleX, scaleY) != 0) return -1;
    return PxlSetPageRotation(pdev, angle);
}

int PxlApplyPointFrame(RenderPDEV* pdev, const PointFrame& frame) {
    // The order makes a framed point p land at origin + scale * p, the reverse of FitPointsToWord:
    // with origin 100000 and scale 4, 25000 comes out at 200000. A neutral frame sends nothing and
    // so leaves the cached clip valid.
    if ((frame.originX != 0 || frame.originY != 0) &&
        SendOrigin(pdev, frame.originX, frame.originY, false) != 0)
        return -1;
    if (frame.rotation != 0 && PxlSetPageRotation(pdev, frame.rotation) != 0) return -1;
    if (!(frame.scaleX == 1.0f && frame.scaleY == 1.0f) &&
        PxlSetPageScale(pdev, frame.scaleX, frame.scaleY) != 0)
        return -1;
    return 0;
}

int PxlUndoPointFrame(RenderPDEV* pdev, const PointFrame& frame) {
    // Takes the steps back in reverse order, each with its inverse, so a scale of 4 is undone by
    // 0.25. It must get the same frame that was applied. Undoing does not bring back a cached clip
    // that applying the frame made unknown.
    if (!(frame.scaleX == 1.0f && frame.scaleY == 1.0f) &&
        PxlSetPageScale(pdev, 1.0f / frame.scaleX, 1.0f / frame.scaleY) != 0)
        return -1;
    if (frame.rotation != 0 &&
        PxlSetPageRotation(pdev, static_cast<SHORT>(-static_cast<int>(frame.rotation))) != 0)
        return -1;
    if ((frame.originX != 0 || frame.originY != 0) &&
        SendOrigin(pdev, -static_cast<long long>(frame.originX),
                   -static_cast<long long>(frame.originY), false) != 0)
        return -1;
    return 0;
}

namespace {

// The stream name "MACRO", its count always a uint16 datum.
int WriteMacroName(RenderPDEV* pdev) {
    Bytes name;
    name.u8(kPxlUByteArray).u8(kPxlUInt16).u16(5);
    for (char c : {'M', 'A', 'C', 'R', 'O'}) name.u8(static_cast<BYTE>(c));
    if (Emit(pdev, name) != 0) return -1;
    return PxlWriteAttribute(pdev, kPxlAttrStreamName);
}

}  // namespace

int PxlBeginStream(RenderPDEV* pdev) {
    // PxlExecStream sends the same fixed name, and that is what ties the run to the stream begun
    // here.
    if (WriteMacroName(pdev) != 0) return -1;
    return PxlWriteByte(pdev, kPxlOpBeginStream);
}

int PxlReadStream(RenderPDEV* pdev, DWORD length) {
    // Only announces the length, always as a uint32. No stream bytes are sent here.
    if (PxlWriteUInt32(pdev, length) != 0 || PxlWriteAttribute(pdev, kPxlAttrStreamDataLength) != 0)
        return -1;
    return PxlWriteByte(pdev, kPxlOpReadStream);
}

int PxlExecStream(RenderPDEV* pdev) {
    if (WriteMacroName(pdev) != 0) return -1;
    return PxlWriteByte(pdev, kPxlOpExecStream);
}

LONG PxlPassThrough(RenderPDEV* pdev, DWORD inputSize, const BYTE* input) {
    if (input == nullptr || inputSize < 2) return -1;
    // The input starts with its own byte count, low byte first, and the data follow. Bytes past
    // that count are ignored.
    const DWORD length = DWORD{input[0]} | (DWORD{input[1]} << 8);
    // The subtraction cannot wrap, as the size is at least 2 by now. An input of 10 bytes may
    // claim 1 to 8.
    if (length < 1 || length > inputSize - 2) return -1;
    // The operator byte goes before the length here, and the length is always in the four-byte
    // form, however short the data.
    if (Emit(pdev, Bytes{}.u8(kPxlOpPassThrough).u8(kPxlDataLength32).u32(length)) != 0) return -1;
    if (Emit(pdev, input + 2, length) != 0) return -1;
    return static_cast<LONG>(length);
}

// ---- Colour counting -------------------------------------------------------

int AddDistinctColor(DistinctColorSet* set, DWORD rgb) {
    if (set == nullptr) return -1;
    // A set that has overflowed takes no more colours, and this is not an error.
    if (set->active == 0) return 0;
    // The top byte is dropped, so that two values differing only there count as one colour.
    rgb &= 0xFFFFFF;
    const BYTE r = static_cast<BYTE>(rgb >> 16), g = static_cast<BYTE>(rgb >> 8),
               b = static_cast<BYTE>(rgb);
    switch (set->mode) {
        case kColorSetIgnoreWhite:
            if (rgb == 0xFFFFFF) return 0;
            break;
        case kColorSetIgnoreWhiteAndBlack:
            if (rgb == 0xFFFFFF || rgb == 0) return 0;
            break;
        case kColorSetGrayIsBlack:
            if (rgb == 0xFFFFFF) return 0;
            // White has already been left out above. The other grays all become 0, so 0x808080 and
            // 0x202020 together count as one colour, black.
            if (r == g && g == b) rgb = 0;
            break;
        default:
            return -1;
    }
    if (set->count > set->capacity) return 0;
    for (WORD i = 0; i < set->count && i < kColorSetSlots; ++i)
        if (set->colors[i] == rgb) return 0;
    // Counted before it is stored, so an overflow can be seen in the count: with a capacity of 2,
    // the third colour makes it 3, turns the set off and is not stored.
    ++set->count;
    // The slots bound the set whatever capacity it was given.
    if (set->count > set->capacity || set->count > kColorSetSlots) {
        set->active = 0;
        return 0;
    }
    set->colors[set->count - 1] = rgb;
    return 0;
}

int CountImageColors(DistinctColorSet* set, const BYTE* bits, DWORD width, DWORD height,
                     DWORD bitsPerPixel, const BYTE* palette, DWORD paletteEntries) {
    // Here an inactive set is an error, unlike in AddDistinctColor, so the set must be active
    // before the call.
    if (set == nullptr || bits == nullptr || set->active == 0) return -1;
    const DWORD w = static_cast<WORD>(width);
    const DWORD h = static_cast<WORD>(height);
    DWORD rowBytes = 0;
    switch (bitsPerPixel) {
        case 1:
            // Rows are padded to whole bytes only: 10 pixels of 1 bit take 2 bytes. Bitmaps with
            // wider row padding would be read at the wrong offsets.
            rowBytes = (w + 7) / 8;
            break;
        case 4:
            rowBytes = (w + 1) / 2;
            break;
        case 8:
            rowBytes = w;
            break;
        case 24:
            rowBytes = 3 * w;
            break;
        default:
            return -1;
    }
    const auto paletteColor = [&](DWORD index, DWORD* rgb) {
        if (index >= paletteEntries) return false;
        // Palette entries are 3 bytes, red first. The index check before this keeps the read
        // inside the palette.
        const BYTE* e = palette + 3 * index;
        *rgb = (DWORD{e[0]} << 16) | (DWORD{e[1]} << 8) | e[2];
        return true;
    };
    int result = 0;
    // Once the set overflows, the rest of the image cannot change the answer, so both loops stop.
    for (DWORD y = 0; y < h && set->active != 0; ++y) {
        const BYTE* row = bits + static_cast<size_t>(y) * rowBytes;
        if (w == 0 || (bitsPerPixel != 24 && palette == nullptr)) {
            result = -1;
            continue;
        }
        bool seen[2] = {false, false};
        for (DWORD x = 0; x < w && set->active != 0; ++x) {
            DWORD rgb = 0;
            DWORD index = 0;
            switch (bitsPerPixel) {
                case 1:
                    // The leftmost pixel is the top bit: pixel 10 is in byte 1, shifted down by 5.
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    // The even pixel of each pair is in the high half of the byte.
                    index = (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
                    break;
                case 8:
                    index = row[x];
                    break;
                default:
                    break;
            }
            if (bitsPerPixel == 24) {
                const BYTE* p = row + 3 * x;
                rgb = (DWORD{p[0]} << 16) | (DWORD{p[1]} << 8) | p[2];
            } else if (!paletteColor(index, &rgb)) {
                // A pixel without a palette entry: the image does not match
                // its palette, so the row cannot be counted.
                result = -1;
                break;
            }
            if (AddDistinctColor(set, rgb) != 0) return -1;
            if (bitsPerPixel == 1) {
                seen[index] = true;
                // A row of 1-bit pixels has at most two colours, so the rest of it is skipped once
                // both have been seen.
                if (seen[0] && seen[1]) break;
            }
        }
    }
    return result;
}

}  // namespace Zqpf
