/*
 * Turns bitmap surfaces into PCL XL images. SendImage copies the source window into rows of its
 * own, may reduce, colour-convert and turn them, and writes them as one JPEG stream or as blocks
 * of raw, run-length or delta-row data; SendMonochromeImage is a shorter way for black and white.
 * In queue mode direct-colour images wait in the document's queue instead, and FlushPendingImages
 * later converts and writes them from the front. The calls share pdev->imageOutput, which
 * CreateBandTempFile must have made first and which holds the queue, the band file and the reused
 * buffers. Most image calls here return 1 for success, while the operator writers return 0.
 */
#include "render/pclxl/raster_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/printoem.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pclxl/blit_render.h"
#include "render/pclxl/color_context.h"
#include "render/pclxl/jpeg_band.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"

namespace Zqpf {

namespace {

constexpr WORD kItemRasterCompression = 330;

// Fills the vector with n zero bytes and turns a lack of memory into false, so that the caller can
// give up on the image without an exception leaving it.
bool Resize(std::vector<BYTE>* v, size_t n) {
    try {
        v->assign(n, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// An empty block succeeds without touching the output. A write that takes fewer bytes than asked
// counts as a failure, because the length has already been announced to the printer and the stream
// would no longer match it.
int WriteData(RenderPDEV* pdev, DWORD length, const void* bytes) {
    if (length == 0) return 0;
    if (pdev == nullptr || !pdev->output) return -1;
    return OutputWrite(pdev->output.get(), length, bytes) == static_cast<LONG>(length) ? 0 : -1;
}

// Five pixels a step through a byte shuffle where the processor has one:
// a photograph's rows are swapped on their way to the printer.
#if defined(__x86_64__)
__attribute__((target("ssse3"))) size_t SwapRedBlueWide(BYTE* bytes, size_t count) {
    // Each group of three indexes runs backwards, so blue, green, red comes out as red, green,
    // blue. Index 15 maps to itself: that byte belongs to the sixth pixel, which the next step
    // handles.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    // A load takes 16 bytes, so a shorter buffer is left whole to the caller's byte loop.
    if (count < 16) return 0;
    // Each step rewrites 15 bytes and puts the 16th back as it was.  The
    // next 16 bytes are loaded before this step's are stored: a load that
    // overlapped the store just made would wait for it.
    auto at = [bytes](size_t i) { return reinterpret_cast<__m128i*>(bytes + i); };
    size_t i = 0;
    __m128i current = _mm_loadu_si128(at(0));
    // The condition guarantees that the next load ends inside the buffer, and with it the store
    // after the loop. With 48 bytes the loop runs at 0 and 15 and stops at 30, the last store
    // covers bytes 30 to 45, and 45 is returned; the caller then swaps the pixel at 45 to 47.
    for (; i + 15 + 16 <= count; i += 15) {
        const __m128i next = _mm_loadu_si128(at(i + 15));
        _mm_storeu_si128(at(i), _mm_shuffle_epi8(current, order));
        current = next;
    }
    _mm_storeu_si128(at(i), _mm_shuffle_epi8(current, order));
    // The result is a multiple of 15 and so of 3, which lets the caller carry on at a pixel
    // boundary.
    return i + 15;
}
#endif

}  // namespace

// Swaps in place; count is in bytes, not pixels. One or two bytes after the last whole pixel stay
// as they are, and a second call restores the original order.
void SwapRedBlue(BYTE* bytes, size_t count) {
    size_t i = 0;
#if defined(__x86_64__)
    // The processor is asked once, on the first call, and the answer is kept for later images.
    static const bool wide = __builtin_cpu_supports("ssse3");
    if (wide) i = SwapRedBlueWide(bytes, count);
#endif
    for (; i + 3 <= count; i += 3) std::swap(bytes[i], bytes[i + 2]);
}

namespace {

// The colour of one pixel of a 16-, 24- or 32-bit surface as the engine's
// device colour 0x00RRGGBB.
enum class Translation { None, Swap, ThreeOfFour, Translate };

// Finds out with four probe colours whether the translation only keeps or reorders bytes, so that
// most pixels need no call of their own. If 0x0000FF comes back as 0xFF0000 and the reverse, with
// green kept and the top byte dropped, the pixels are just swapped. Whatever matches no pattern
// gets Translate, which is slower but makes no assumption. 16-bit pixels take that way even
// without a translation object, which DirectAt allows for.
Translation ClassifyTranslation(XLATEOBJ* translation, DWORD bits) {
    if (bits == 16) return Translation::Translate;
    // A missing or trivial translation means the colours are already right. A 32-bit pixel still
    // has to lose its fourth byte, since rows are held as three bytes a pixel.
    if (translation == nullptr || (translation->flXlate & XO_TRIVIAL) != 0)
        return bits == 24 ? Translation::None : Translation::ThreeOfFour;
    const ULONG a = XLATEOBJ_iXlate(translation, 0x0000FF);
    const ULONG b = XLATEOBJ_iXlate(translation, 0x00FF00);
    const ULONG c = XLATEOBJ_iXlate(translation, 0xFF0000);
    const ULONG d = XLATEOBJ_iXlate(translation, 0xFF000000);
    if (a == 0x0000FF && b == 0x00FF00 && c == 0xFF0000 && d == 0xFF000000 && bits == 24)
        return Translation::None;
    if (a == 0xFF0000 && b == 0x00FF00 && c == 0x0000FF && d == 0) return Translation::Swap;
    if (bits == 32 && a == 0x0000FF && b == 0x00FF00 && c == 0xFF0000 && d == 0)
        return Translation::ThreeOfFour;
    return Translation::Translate;
}

// Index of pixel x in a palette row.
ULONG IndexAt(const BYTE* row, DWORD bits, LONG x) {
    // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1 and shifts it
    // right by 5; at 4 bits an even x takes the upper half of the byte and an odd x the lower
    // half.
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 0xF;
        default:
            return row[x];
    }
}

// Blue, green, red of a direct pixel at x.
void DirectAt(const BYTE* row, DWORD bits, LONG x, Translation kind, XLATEOBJ* translation,
              BYTE out[3]) {
    if (bits == 16) {
        // The low byte comes first in memory: 0x34, 0x12 is the value 0x1234. Without a
        // translation that value itself is split into the three output bytes.
        const ULONG v = row[2 * x] | static_cast<ULONG>(row[2 * x + 1]) << 8;
        const ULONG c = translation == nullptr ? v : XLATEOBJ_iXlate(translation, v);
        out[0] = static_cast<BYTE>(c);
        out[1] = static_cast<BYTE>(c >> 8);
        out[2] = static_cast<BYTE>(c >> 16);
        return;
    }
    const size_t step = bits / 8;
    const BYTE* p = row + static_cast<size_t>(x) * step;
    switch (kind) {
        case Translation::None:
        case Translation::ThreeOfFour:
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            return;
        case Translation::Swap:
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            return;
        case Translation::Translate: {
            // The pixel is put together as the number the surface holds, first byte lowest,
            // because the translation works on whole pixel values. For 32 bits the fourth byte is
            // part of that number and must be passed on.
            ULONG v = p[0] | p[1] << 8 | static_cast<ULONG>(p[2]) << 16;
            if (bits == 32) v |= static_cast<ULONG>(p[3]) << 24;
            const ULONG c = XLATEOBJ_iXlate(translation, v);
            out[0] = static_cast<BYTE>(c);
            out[1] = static_cast<BYTE>(c >> 8);
            out[2] = static_cast<BYTE>(c >> 16);
            return;
        }
    }
}

// The palette of an indexed source: at most the entries its bits index, as
// blue, green, red bytes; false without a table.
bool SourcePalette(XLATEOBJ* translation, DWORD bits, std::vector<BYTE>* palette) {
    palette->clear();
    if (translation == nullptr || (translation->flXlate & XO_TABLE) == 0 ||
        translation->pulXlate == nullptr)
        return false;
    // A table longer than the indexes reach is cut: its extra entries could
    // never be drawn and would not fit the printer's palette.
    const DWORD entries = std::min<DWORD>(translation->cEntries, 1u << bits);
    if (entries == 0) return false;
    // The palette can be shorter than the indexes reach, since cEntries may be below 1 << bits.
    // Users of it therefore check an index against its size or fill it up before sending it.
    palette->resize(size_t{entries} * 3);
    for (DWORD i = 0; i < entries; ++i) {
        // An entry 0x00112233 is stored as 0x33, 0x22, 0x11, the same byte order as the direct
        // rows, so that both can go through SwapRedBlue later.
        const ULONG c = translation->pulXlate[i];
        (*palette)[3 * i] = static_cast<BYTE>(c);
        (*palette)[3 * i + 1] = static_cast<BYTE>(c >> 8);
        (*palette)[3 * i + 2] = static_cast<BYTE>(c >> 16);
    }
    return true;
}

// The top byte is masked off first, so an entry with flags or alpha there is still judged by its
// colour alone.
bool IsBlackOrWhite(ULONG c) {
    c &= 0xFFFFFF;
    return c == 0 || c == 0xFFFFFF;
}

struct NormalisedRect {
    LONG x = 0, y = 0;
    DWORD width = 0, height = 0;
    bool mirrorX = false, mirrorY = false;
};

// Splits a destination into its upper left corner, its positive size and two mirror flags. Left
// 300 and right 100 give x = 100, width 200 and mirrorX set. The differences are taken in 64 bits,
// because two 32-bit edges far apart would overflow a LONG.
NormalisedRect Normalise(const RECTL& r) {
    NormalisedRect n;
    n.x = std::min(r.left, r.right);
    n.y = std::min(r.top, r.bottom);
    n.width = static_cast<DWORD>(std::abs(static_cast<LONGLONG>(r.right) - r.left));
    n.height = static_cast<DWORD>(std::abs(static_cast<LONGLONG>(r.bottom) - r.top));
    n.mirrorX = r.right < r.left;
    n.mirrorY = r.bottom < r.top;
    return n;
}

// Raw size of one block of rows.
DWORD RowsPerBlock(DWORD paddedRow, DWORD rows) {
    // An empty row would divide by zero below. The product is formed in 64 bits, and a row longer
    // than a whole block still goes out, one row to a block, so the loop over the blocks always
    // moves forward.
    if (paddedRow == 0) return rows;
    if (static_cast<ULONGLONG>(rows) * paddedRow <= kImageBlockBytes) return rows;
    return std::max<DWORD>(1, kImageBlockBytes / paddedRow);
}

// Whether an image sent row by row is compressed.  JPEG is chosen for the
// images it suits and comes out smaller on; every other image (a palette
// or one-bit image, a small one, one whose stream would be larger) is sent
// as the standard choice sends it, never as raw rows.
bool RowsCompressed(const ImageOutputState& state) { return state.bandKind != kBandKindNone; }

// The JPEG way of an image; 1 handled (sent, or not sent this way with
// nothing written: *sent false), 0 a write failed part-way.
int CompressJpegBand(RenderPDEV* pdev, BYTE format, PxlColorSpace space, DWORD width, DWORD height,
                     DWORD rowBytes, std::vector<BYTE>* pixels, const std::vector<BYTE>& palette,
                     POINTL cursor, WORD destW, WORD destH, bool* sent) {
    *sent = false;
    ImageOutputState* state = pdev->imageOutput.get();
    const DWORD raw = rowBytes * height;
    if (state == nullptr || raw < kJpegSmallestImage) return 1;
    const bool rgb = format == kImageFormatDirectRgb;
    const bool gray = format == kImageFormatDirectGray;
    // Only a gray palette with one index to a byte qualifies; packed 1- and 4-bit rows have fewer
    // bytes than pixels and go the raster way.
    const bool grayPalette = format == kImageFormatIndexedGray && rowBytes == width;
    if (!rgb && !gray && !grayPalette) return 1;
    // The rows stay as they are, so that the raster way still has them
    // whole when the stream cannot be read back: the stream goes to a
    // buffer of its own, of which only the stream's bytes are touched.  A
    // gray palette's indexes are turned into their gray levels first.
    std::unique_ptr<BYTE[]> stream(new (std::nothrow) BYTE[raw]);
    if (!stream) return 1;
    std::unique_ptr<BYTE[]> levels;
    const BYTE* rows = pixels->data();
    if (grayPalette) {
        levels.reset(new (std::nothrow) BYTE[raw]);
        if (!levels) return 1;
        // The palette holds one gray byte per entry at this point. An index beyond it becomes 0,
        // the same black that SendImage fills a short palette with on the raster way.
        for (DWORD i = 0; i < raw; ++i) {
            const BYTE index = (*pixels)[i];
            levels[i] = index < palette.size() ? palette[index] : 0;
        }
        rows = levels.get();
    }
    // The rows are handed over before any SwapRedBlue, so the JPEG stage gets blue, green, red.
    // Both callers keep to this by swapping only after this attempt.
    BYTE code = rgb ? kJpegBandFormatRgb : kImageFormatDirectGray;
    BYTE jpegState = 1;
    // Goes in as the size of the stream buffer and comes back as the number of bytes to send.
    DWORD length = raw;
    const WORD result = JpegCompressBandTo(&state->bandFile, &code, width, height, &jpegState,
                                           &length, rows, stream.get(), &state->jpegTables);
    // Nothing of the image is written yet: whatever went wrong in the JPEG
    // stage (a stream not smaller, an unusable band file, a failed read of
    // the stream back), the caller sends it the raster way instead of
    // dropping it.
    if (result != kJpegBandOk) return 1;
    // From here on operators are going out, so a failure returns 0 and the raster way is no longer
    // open: starting the image again would leave a half-written one before it.
    if (PxlSetCursor(pdev, cursor) != 0) return 0;
    if (PxlSetColorSpace(pdev, rgb ? kPxlColorSpaceRgb : kPxlColorSpaceGray) != 0) return 0;
    (void)space;
    if (PxlBeginImage(pdev, kPxlDirectPixel, kPxlDepth8, static_cast<WORD>(width),
                      static_cast<WORD>(height), destW, destH) != 0)
        return 0;
    if (PxlReadImage(pdev, 0, static_cast<WORD>(height), kPxlCompressJpeg, 3, length) != 0)
        return 0;
    if (WriteData(pdev, length, stream.get()) != 0) return 0;
    *sent = true;
    return 1;
}

}  // namespace

// ---- Document state -----------------------------------------------------------

void ImageOutputStateRelease::operator()(ImageOutputState* state) const {
    if (state == nullptr) return;
    // The file is deleted only if it was set up: CreateBandTempFile sets bandFileReady after
    // TempFileInit succeeded, and this also runs for a state that failed before that.
    if (state->bandFileReady) TempFileDelete(&state->bandFile);
    delete state;
}

// Makes the document's image state on first use; later calls return 0 at once, so each entry point
// can simply call it. The state is handed to pdev only when it is complete. After a failure
// pdev->imageOutput stays empty, and the next image tries again.
int CreateBandTempFile(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    if (pdev->imageOutput) return 0;
    std::unique_ptr<ImageOutputState, ImageOutputStateRelease> state(new (std::nothrow)
                                                                         ImageOutputState());
    if (!state) return -1;
    const WORD setting = GetDeviceItemWord(pdev, kItemRasterCompression);
    // 0 turns compression off, 2 asks for JPEG, and any other value, unknown ones included, means
    // the raster encodings.
    state->bandKind = setting == 0 ? kBandKindNone : setting == 2 ? kBandKindJpeg : kBandKindRaster;
    if (TempFileInit(&state->bandFile, 0, nullptr) != 0) return -1;
    state->bandFileReady = true;
    pdev->imageOutput = std::move(state);
    return 0;
}

// Images still in the queue are destroyed with the state and are not written, so a flush has to
// come before this call if they are to be printed.
int ReleaseImageOutput(RenderPDEV* pdev) {
    if (pdev != nullptr) pdev->imageOutput.reset();
    return 0;
}

// ---- Operators ------------------------------------------------------------------

int PxlBeginImage(RenderPDEV* pdev, PxlColorMapping colorMapping, PxlColorDepth colorDepth,
                  WORD sourceWidth, WORD sourceHeight, WORD destinationWidth,
                  WORD destinationHeight) {
    // Each value is written before the attribute tag that names it, and the operator byte comes
    // last. The order inside each pair matters, since a tag applies to the value just before it.
    if (PxlWriteUByte(pdev, PxlByte(colorMapping)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrColorMapping) ||
        PxlWriteUByte(pdev, PxlByte(colorDepth)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrColorDepth) || PxlWriteUInt16(pdev, sourceWidth) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrSourceWidth) || PxlWriteUInt16(pdev, sourceHeight) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrSourceHeight) != 0 ||
        PxlWriteUInt16Xy(pdev, destinationWidth, destinationHeight) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrDestinationSize) != 0)
        return -1;
    return PxlWriteByte(pdev, kPxlOpBeginImage);
}

int PxlReadImage(RenderPDEV* pdev, WORD startLine, WORD blockHeight, PxlCompressMode compressMode,
                 BYTE padMultiple, DWORD length) {
    if (PxlWriteUInt16(pdev, startLine) != 0 || PxlWriteAttribute(pdev, kPxlAttrStartLine) ||
        PxlWriteUInt16(pdev, blockHeight) != 0 || PxlWriteAttribute(pdev, kPxlAttrBlockHeight) ||
        PxlWriteUByte(pdev, PxlByte(compressMode)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrCompressMode))
        return -1;
    // 4 is what the format assumes when the attribute is absent, so it is left out. The JPEG way
    // passes 3 and therefore writes it.
    if (padMultiple != 4 && (PxlWriteUByte(pdev, padMultiple) != 0 ||
                             PxlWriteAttribute(pdev, kPxlAttrPadBytesMultiple) != 0))
        return -1;
    if (PxlWriteByte(pdev, kPxlOpReadImage) != 0) return -1;
    // Only the length is written here. The caller must follow with exactly that many data bytes
    // before it writes another operator.
    return PxlWriteDataLength(pdev, length);
}

int PxlEndImage(RenderPDEV* pdev) { return PxlWriteByte(pdev, kPxlOpEndImage); }

// ---- Row encoders ---------------------------------------------------------------

size_t RleEncodeRow(const BYTE* bytes, size_t count, std::vector<BYTE>* out) {
    // Codes a row as repeats and literals, each led by a control byte, and returns the coded size;
    // with out null it only counts. The bytes 7 7 7 1 2 become FE 07 for three sevens and 01 01 02
    // for two literals, five bytes in all.
    size_t size = 0;
    auto put = [&](BYTE b) {
        if (out != nullptr) out->push_back(b);
        ++size;
    };
    size_t i = 0;
    while (i < count) {
        if (i + 1 < count && bytes[i] == bytes[i + 1]) {
            size_t run = 2;
            while (i + run < count && run < 127 && bytes[i + run] == bytes[i]) ++run;
            // A repeat of n is stored as 1 - n in one signed byte, so 2 gives FF and the limit of
            // 127 gives 82. Stopping there keeps the value 80, which is no repeat count in this
            // kind of coding, out of the stream.
            put(static_cast<BYTE>(1 - static_cast<int>(run)));
            put(bytes[i]);
            i += run;
            continue;
        }
        // A literal run up to the next pair of equal bytes.
        size_t run = 1;
        // The literal stops before two equal bytes so that they can start a repeat: 1 2 3 3 is cut
        // after the 2 and becomes 01 01 02, FF 03. A literal is at least one byte long, so the
        // outer loop always advances.
        while (i + run < count && run < 127 &&
               !(i + run + 1 < count && bytes[i + run] == bytes[i + run + 1]))
            ++run;
        put(static_cast<BYTE>(run - 1));
        for (size_t k = 0; k < run; ++k) put(bytes[i + k]);
        i += run;
    }
    return size;
}

// Writes only the bytes that differ from the seed row, behind a two-byte size, and returns the
// total. With a seed of zeros and a row that has 9 9 at positions 3 and 4, the output is 03 00 23
// 09 09: size 3, then one command for two bytes at offset 3. An unchanged row is just 00 00. `out`
// must have room for DeltaRowBound(count) bytes, as nothing is checked on the way.
size_t DeltaRowEncodeTo(const BYTE* row, BYTE* seed, size_t count, BYTE* out) {
    BYTE* put = out + 2;
    size_t last = 0;
    size_t i = 0;
    while (i < count) {
        if (row[i] == seed[i]) {
            ++i;
            continue;
        }
        size_t c = 1;
        while (c < 8 && i + c < count && row[i + c] != seed[i + c]) ++c;
        // Offsets count from the end of the previous replacement and not from the start of the
        // row; `last` is moved on after each command for that reason.
        const size_t offset = i - last;
        if (offset < 31) {
            *put++ = static_cast<BYTE>((c - 1) * 32 + offset);
        } else {
            *put++ = static_cast<BYTE>((c - 1) * 32 + 31);
            // An offset of 31 or more is continued in extra bytes, and the chain ends with one
            // below 255. Offset 300 is written as 31, 255, 14. Offset 286 is 31, 255, 0: the
            // closing zero must be there, or the decoder would take the first data byte as more
            // offset.
            size_t rest = offset - 31;
            for (; rest >= 255; rest -= 255) *put++ = 255;
            *put++ = static_cast<BYTE>(rest);
        }
        std::memcpy(put, row + i, c);
        put += c;
        i += c;
        last = i;
    }
    const size_t written = static_cast<size_t>(put - out) - 2;
    out[0] = static_cast<BYTE>(written & 0xFF);
    out[1] = static_cast<BYTE>((written >> 8) & 0xFF);
    // The seed becomes the row just coded, because the decoder compares the next row with this
    // one. Rows must therefore be passed in the order they are sent, each exactly once.
    std::memcpy(seed, row, count);
    return written + 2;
}

void DeltaRowEncode(const BYTE* row, BYTE* seed, size_t count, std::vector<BYTE>* out) {
    // Kept as an index and not as a pointer, since the resize may move the buffer. The vector is
    // first grown to the worst case and then cut to what was really written.
    const size_t at = out->size();
    out->resize(at + DeltaRowBound(count));
    out->resize(at + DeltaRowEncodeTo(row, seed, count, out->data() + at));
}

// Reverses the pixels of one row in place. The 24-bit case swaps whole triples, so that the byte
// order inside a pixel survives.
void MirrorRow(DWORD bits, DWORD width, BYTE* row) {
    if (width == 0) return;
    if (bits == 24) {
        for (DWORD a = 0, b = width - 1; a < b; ++a, --b)
            for (int k = 0; k < 3; ++k) std::swap(row[3 * a + k], row[3 * b + k]);
        return;
    }
    if (bits == 8) {
        std::reverse(row, row + width);
        return;
    }
    // Sub-byte pixels: pixel by pixel through a copy.
    const size_t bytes = (size_t{width} * bits + 7) / 8;
    std::vector<BYTE> copy(row, row + bytes);
    std::memset(row, 0, bytes);
    for (DWORD x = 0; x < width; ++x) {
        const ULONG v = IndexAt(copy.data(), bits, static_cast<LONG>(width - 1 - x));
        if (bits == 1) {
            row[x >> 3] |= static_cast<BYTE>(v << (7 - (x & 7)));
        } else {
            row[x >> 1] |= static_cast<BYTE>((x & 1) == 0 ? v << 4 : v);
        }
    }
}

// The fewest bytes the delta-row form of `count` rows can take, the first
// against a seed of zeros and each later one against the row before: per
// row its 2-byte count, every byte that differs from the seed and a
// command for each 8 of them at least.  Counting differing bytes is much
// quicker than encoding them, and an image whose rows differ in almost
// every byte (a photograph) is known to go raw without being encoded.
size_t DeltaRowLowerBound(const BYTE* pixels, DWORD rowBytes, DWORD count) {
    size_t bound = 0;
    for (DWORD r = 0; r < count; ++r) {
        const BYTE* row = pixels + size_t{r} * rowBytes;
        // A null seed stands for the row of zeros that the encoder starts with.
        const BYTE* seed = r == 0 ? nullptr : row - rowBytes;
        size_t differ = 0;
        size_t i = 0;
#if defined(__x86_64__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i b =
                seed != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed + i)) : zero;
            // The mask has one bit for each equal byte, so 16 minus its bit count is the number of
            // bytes that differ.
            const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
            differ += static_cast<size_t>(16 - __builtin_popcount(same));
        }
#endif
        for (; i < rowBytes; ++i) differ += row[i] != (seed != nullptr ? seed[i] : 0) ? 1 : 0;
        // A row with 20 differing bytes counts 2 + 20 + 3 = 25. Offset bytes are left out, so the
        // real size can be larger but not smaller, which is what lets the caller rule out
        // delta-row on this number alone.
        bound += 2 + differ + (differ + 7) / 8;
    }
    return bound;
}

// Sends the rows in blocks, each under its own read-image operator with its start line, and
// returns 1, or 0 on a failed write or empty input. Incoming rows are tightly packed, while the
// printer is told that they are padded to a multiple of 4 bytes, so padding is added here. The
// compression asked for is only a wish: the image may fall back to raw. BeginImage must already be
// out, and EndImage is left to the caller.
int CompressRasterBand(RenderPDEV* pdev, DWORD rowBytes, DWORD rows, PxlCompressMode compressMode,
                       const BYTE* pixels) {
    if (pdev == nullptr || pixels == nullptr || rowBytes == 0 || rows == 0) return 0;
    // A row of 10 bytes gets 2 padding bytes; a row of 12 gets none, since the outer remainder
    // turns 4 back into 0.
    const DWORD padding = (4 - rowBytes % 4) % 4;
    const DWORD padded = rowBytes + padding;
    const DWORD perBlock = RowsPerBlock(padded, rows);
    // Rows that need no padding are sent raw straight from the pixels; only
    // padded rows are put together in a block of their own.
    std::unique_ptr<BYTE[]> raw;
    if (padding != 0) {
        raw.reset(new (std::nothrow) BYTE[size_t{perBlock} * padded]);
        if (!raw) return 0;
    }
    // Every byte of the compressed block is written before it is sent.
    std::unique_ptr<BYTE[]> packed;
    std::vector<BYTE> seed;
    PxlCompressMode mode = compressMode;
    static const BYTE kZeros[4] = {0, 0, 0, 0};
    std::vector<BYTE> paddingRle;
    if (mode != kPxlCompressNone) {
        try {
            // The padding is coded once and appended to each run-length row: two bytes give FF 00.
            // Delta rows need nothing for it, because padding that stays zero does not differ from
            // the seed.
            if (mode == kPxlCompressRle && padding != 0) RleEncodeRow(kZeros, padding, &paddingRle);
            const size_t perRow = mode == kPxlCompressDeltaRow
                                      ? DeltaRowBound(rowBytes)
                                      : RleBound(rowBytes) + paddingRle.size();
            // Sized for the worst case of a whole block, because the encoders write into it
            // without checking its end.
            packed.reset(new BYTE[size_t{perBlock} * perRow]);
            seed.assign(rowBytes, 0);
        } catch (const std::bad_alloc&) {
            // Too little memory for the compression buffers does not lose the image; it is sent
            // raw.
            mode = kPxlCompressNone;
        }
    }
    // The first block goes raw when even its smallest delta-row form would
    // not be smaller (the choice the encoding itself would make).
    if (mode == kPxlCompressDeltaRow &&
        DeltaRowLowerBound(pixels, rowBytes, std::min(perBlock, rows)) >=
            size_t{std::min(perBlock, rows)} * padded)
        mode = kPxlCompressNone;
    std::vector<BYTE> rleRow;
    bool first = true;
    for (DWORD start = 0; start < rows; start += perBlock) {
        const DWORD count = std::min(perBlock, rows - start);
        const DWORD rawSize = count * padded;
        size_t packedSize = 0;
        for (DWORD r = 0; r < count; ++r) {
            const BYTE* row = pixels + size_t{start + r} * rowBytes;
            // The padded copy is made whatever the mode is, because the first block can switch to
            // raw in the middle and then needs the rows already passed as well.
            if (raw) {
                BYTE* target = raw.get() + size_t{r} * padded;
                std::memcpy(target, row, rowBytes);
                std::memset(target + rowBytes, 0, padding);
            }
            if (mode == kPxlCompressDeltaRow) {
                packedSize +=
                    DeltaRowEncodeTo(row, seed.data(), rowBytes, packed.get() + packedSize);
            } else if (mode == kPxlCompressRle) {
                rleRow.clear();
                RleEncodeRow(row, rowBytes, &rleRow);
                rleRow.insert(rleRow.end(), paddingRle.begin(), paddingRle.end());
                std::memcpy(packed.get() + packedSize, rleRow.data(), rleRow.size());
                packedSize += rleRow.size();
            }
            // The first block goes raw once its compressed form is not
            // smaller, and so does the rest of the image: the rows left of
            // it need not be compressed (the size only grows).
            if (first && mode != kPxlCompressNone && packedSize >= rawSize) mode = kPxlCompressNone;
        }
        // The choice is final after the first block. Later blocks keep the mode even if one of
        // them comes out larger than raw, which the worst-case buffer allows for.
        first = false;
        const bool compressed = mode != kPxlCompressNone;
        const DWORD size = compressed ? static_cast<DWORD>(packedSize) : rawSize;
        const BYTE* data = compressed ? packed.get()
                           : raw      ? raw.get()
                                      : pixels + size_t{start} * rowBytes;
        if (PxlReadImage(pdev, static_cast<WORD>(start), static_cast<WORD>(count), mode, 4, size) !=
                0 ||
            WriteData(pdev, size, data) != 0)
            return 0;
    }
    return 1;
}

// ---- Rows -----------------------------------------------------------------------

bool ExtractImageRows(SURFOBJ* source, POINTL origin, DWORD width, DWORD height,
                      XLATEOBJ* translation, bool mono, bool mirrorX, bool mirrorY,
                      ExtractedImage* out) {
    // Copies a window of the surface into tightly packed rows and applies the mirroring. One-bit
    // output is made for mono, surfaces of up to 8 bits keep their indexes untranslated, and
    // deeper ones become blue, green, red triples. A window that is empty or reaches outside the
    // surface is refused before any pixel is read.
    if (source == nullptr || out == nullptr || source->pvScan0 == nullptr || width == 0 ||
        height == 0)
        return false;
    const DWORD bits = PfBitsPerPixel(source->iBitmapFormat);
    if (bits == 0) return false;
    // The window must lie inside the surface, and a scan line must hold it.
    if (origin.x < 0 || origin.y < 0 ||
        static_cast<LONGLONG>(origin.x) + width > source->sizlBitmap.cx ||
        static_cast<LONGLONG>(origin.y) + height > source->sizlBitmap.cy)
        return false;
    const ULONGLONG lineBytes = (static_cast<ULONGLONG>(source->sizlBitmap.cx) * bits + 7) / 8;
    // lDelta is negative for a surface stored bottom-up, hence the absolute value. A stride
    // shorter than one line of pixels would make the reads below run past a row.
    if (static_cast<ULONGLONG>(std::abs(static_cast<LONGLONG>(source->lDelta))) < lineBytes)
        return false;
    out->heldBits = mono ? 1 : bits <= 8 ? bits : 24;
    // Rounded up to whole bytes with no further alignment: 10 pixels take 2 bytes at 1 bit, 5 at 4
    // bits and 30 at 24 bits.
    out->rowBytes = static_cast<DWORD>((ULONGLONG{out->heldBits} * width + 7) / 8);
    // Pixels of fewer than 8 bits are set bit by bit into cleared bytes;
    // every byte of the others is written below, so rows handed in at
    // their size are not cleared first.
    try {
        if (out->heldBits < 8)
            out->rows.assign(size_t{out->rowBytes} * height, 0);
        else
            out->rows.resize(size_t{out->rowBytes} * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const Translation kind = bits > 8 ? ClassifyTranslation(translation, bits) : Translation::None;
    if (kind == Translation::Translate && translation == nullptr && bits != 16) return false;
    std::vector<BYTE> palette;
    // The table is needed only to decide what is white. Otherwise the indexes are passed on and
    // the caller sends the palette itself.
    if (bits <= 8 && mono && !SourcePalette(translation, bits, &palette)) return false;
    const auto* scan0 = static_cast<const BYTE*>(source->pvScan0);
    for (DWORD r = 0; r < height; ++r) {
        // Mirroring is done on the reading side: with height 100, output row 0 comes from source
        // row origin.y + 99, and the output is still filled from the top.
        const LONG y = origin.y + static_cast<LONG>(mirrorY ? height - 1 - r : r);
        const BYTE* row = scan0 + static_cast<LONGLONG>(y) * source->lDelta;
        BYTE* target = out->rows.data() + size_t{r} * out->rowBytes;
        // Rows of 24-bit pixels that need no translation are taken as they are.
        if (bits == 24 && kind == Translation::None && !mono && !mirrorX) {
            std::memcpy(target, row + size_t{static_cast<DWORD>(origin.x)} * 3, size_t{width} * 3);
            continue;
        }
        for (DWORD j = 0; j < width; ++j) {
            const LONG x = origin.x + static_cast<LONG>(mirrorX ? width - 1 - j : j);
            if (bits <= 8) {
                const ULONG index = IndexAt(row, bits, x);
                if (mono) {
                    const size_t at = size_t{index} * 3;
                    // Only pure white sets the bit, and any other colour becomes 0, as does an
                    // index beyond the palette. This matches the default palette of
                    // SendMonochromeImage, where 0 is black and 1 is white.
                    const bool white = at + 2 < palette.size() && palette[at] == 0xFF &&
                                       palette[at + 1] == 0xFF && palette[at + 2] == 0xFF;
                    if (white) target[j >> 3] |= static_cast<BYTE>(0x80 >> (j & 7));
                } else if (bits == 8) {
                    target[j] = static_cast<BYTE>(index);
                } else if (bits == 4) {
                    target[j >> 1] |= static_cast<BYTE>((j & 1) == 0 ? index << 4 : index);
                } else if (index != 0) {
                    target[j >> 3] |= static_cast<BYTE>(0x80 >> (j & 7));
                }
                continue;
            }
            BYTE bgr[3];
            DirectAt(row, bits, x, kind, translation, bgr);
            if (mono) {
                if (bgr[0] == 0xFF && bgr[1] == 0xFF && bgr[2] == 0xFF)
                    target[j >> 3] |= static_cast<BYTE>(0x80 >> (j & 7));
            } else {
                std::memcpy(target + size_t{j} * 3, bgr, 3);
            }
        }
    }
    return true;
}

// Answers 1 only for the two rop codes tested below, with a solid brush, and for a source whose
// colours are all black or white. Anything that cannot be read or judged gives 0.
int IsBlackWhiteImage(SURFOBJ* source, POINTL origin, XLATEOBJ* translation, BRUSHOBJ* brush,
                      BYTE rop3, DWORD width, DWORD height) {
    if (source == nullptr || brush == nullptr || brush->iSolidColor == 0xFFFFFFFF) return 0;
    if (rop3 != 0xB8 && rop3 != 0xE2) return 0;
    const DWORD bits = PfBitsPerPixel(source->iBitmapFormat);
    if (bits == 0) return 0;
    if (bits == 1) {
        if (translation == nullptr || (translation->flXlate & XO_TABLE) == 0 ||
            translation->pulXlate == nullptr || translation->cEntries < 2)
            return 0;
        // For one-bit sources the two table entries decide and the pixels are not read, so a
        // colour that no pixel uses still counts.
        return IsBlackOrWhite(translation->pulXlate[0]) && IsBlackOrWhite(translation->pulXlate[1])
                   ? 1
                   : 0;
    }
    ExtractedImage image;
    if (!ExtractImageRows(source, origin, width, height, translation, false, false, false, &image))
        return 0;
    if (bits <= 8) {
        std::vector<BYTE> palette;
        if (!SourcePalette(translation, bits, &palette)) return 0;
        for (DWORD r = 0; r < height; ++r)
            for (DWORD x = 0; x < width; ++x) {
                const size_t at = size_t{IndexAt(image.rows.data() + size_t{r} * image.rowBytes,
                                                 bits, static_cast<LONG>(x))} *
                                  3;
                // An index without a palette entry has no known colour, so the image does not
                // count as black and white.
                if (at + 2 >= palette.size()) return 0;
                const ULONG c = palette[at] | palette[at + 1] << 8 | palette[at + 2] << 16;
                if (!IsBlackOrWhite(c)) return 0;
            }
        return 1;
    }
    for (size_t i = 0; i + 2 < image.rows.size(); i += 3) {
        const ULONG c = image.rows[i] | image.rows[i + 1] << 8 | image.rows[i + 2] << 16;
        if (!IsBlackOrWhite(c)) return 0;
    }
    return 1;
}

// ---- Resolution reduction -------------------------------------------------------

std::vector<ReductionMapEntry> BuildReductionMap(DWORD n, DWORD m) {
    // Splits n source pixels among m output pixels, with weights in 256ths. For n = 5 and m = 2,
    // entry 0 covers pixels 0 and 1 in full and pixel 2 with weight 128; entry 1 takes the other
    // 128 of pixel 2 and then pixels 3 and 4. Enlarging (n < m) and m = 0 give an empty map.
    std::vector<ReductionMapEntry> map(m);
    if (m == 0 || n < m) return {};
    ULONGLONG r = 0;
    DWORD s = 0;
    for (DWORD i = 0; i < m; ++i) {
        map[i].first = s;
        map[i].firstWeight = static_cast<WORD>(256 - r * 256 / m);
        r += n;
        // r is the position inside the current source pixel in units of 1/m, and s is that pixel.
        // Working with the remainder in integers means that no error builds up along the row, and
        // s ends exactly at n.
        while (r >= m) {
            ++s;
            r -= m;
        }
    }
    for (DWORD i = 0; i + 1 < m; ++i) {
        const ReductionMapEntry& next = map[i + 1];
        // A full first weight means that the next entry starts on a fresh pixel, so this one ends
        // with the whole pixel before it. Otherwise the two share a pixel, and their weights for
        // it add up to 256.
        if (next.firstWeight == 256) {
            map[i].last = next.first - 1;
            map[i].lastWeight = 256;
        } else {
            map[i].last = next.first;
            map[i].lastWeight = static_cast<WORD>(256 - next.firstWeight);
        }
    }
    map[m - 1].last = n - 1;
    map[m - 1].lastWeight = 256;
    return map;
}

// Works out the size at the target resolution. A destination of 1200 at resolution 600 with target
// 300 needs 600 pixels, but a source of only 400 stays at 400, because an image is never enlarged
// here.
bool ComputeReducedSize(const ImageReduction& r, DWORD sourceWidth, DWORD sourceHeight,
                        DWORD destinationWidth, DWORD destinationHeight, DWORD* reducedWidth,
                        DWORD* reducedHeight) {
    if (r.xResolution == 0 || r.yResolution == 0 || r.target == 0 || sourceWidth == 0 ||
        sourceHeight == 0)
        return false;
    auto reduce = [&](DWORD source, DWORD destination, DWORD resolution) {
        DWORD reduced = static_cast<DWORD>(ULONGLONG{destination} * r.target / resolution);
        reduced = std::max<DWORD>(reduced, 1);
        // Raises the size when the shrink would exceed the limit that BeginImageReduction accepts;
        // the added 1 makes up for the division rounding down.
        if (source / reduced > kMostReductionRatio) reduced = source / kMostReductionRatio + 1;
        return std::min(reduced, source);
    };
    *reducedWidth = reduce(sourceWidth, destinationWidth, r.xResolution);
    *reducedHeight = reduce(sourceHeight, destinationHeight, r.yResolution);
    return true;
}

// Checks the sizes, builds both maps and clears the counters, so the same object can serve one
// image after another. It returns 1 when rows may be added. `active` is set last, after the
// allocations have succeeded.
int BeginImageReduction(ImageReduction* r, DWORD sourceWidth, DWORD sourceHeight,
                        DWORD reducedWidth, DWORD reducedHeight) {
    if (r == nullptr || sourceWidth == 0 || sourceHeight == 0 || reducedWidth == 0 ||
        reducedHeight == 0 || sourceWidth < reducedWidth || sourceHeight < reducedHeight ||
        sourceWidth / reducedWidth > kMostReductionRatio ||
        sourceHeight / reducedHeight > kMostReductionRatio)
        return 0;
    r->sourceWidth = sourceWidth;
    r->sourceHeight = sourceHeight;
    r->reducedWidth = reducedWidth;
    r->reducedHeight = reducedHeight;
    try {
        r->horizontal = BuildReductionMap(sourceWidth, reducedWidth);
        r->vertical = BuildReductionMap(sourceHeight, reducedHeight);
        r->output.assign(size_t{reducedWidth} * 3, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    r->kept.clear();
    r->received = 0;
    r->outputRow = 0;
    r->active = true;
    return 1;
}

namespace {

// Step 4 of the averaging over the pixels `at(k)` for k in the entry.
template <typename At>
BYTE Average(const ReductionMapEntry& e, At at) {
    // Sums pixel times weight, with 256 for the pixels between the two ends, and divides by the
    // total weight, rounded to nearest. Values 10, 20, 30 with weights 256, 256, 128 give 11520 /
    // 640 = 18. When first and last are the same pixel, only the first weight counts.
    ULONGLONG sum = ULONGLONG{e.firstWeight} * at(e.first);
    ULONGLONG total = e.firstWeight;
    for (DWORD k = e.first + 1; k < e.last; ++k) {
        sum += 256ull * at(k);
        total += 256;
    }
    if (e.last != e.first) {
        sum += ULONGLONG{e.lastWeight} * at(e.last);
        total += e.lastWeight;
    }
    return total == 0 ? 0 : static_cast<BYTE>((sum + total / 2) / total);
}

}  // namespace

// Takes one 24-bit source row of sourceWidth pixels. The result is 0 while more rows are needed,
// the byte count of the finished row in r->output when one is complete, or -1 on an error or a row
// too many. The output is overwritten by the next finished row, so the caller must copy it first.
int AddReductionRow(ImageReduction* r, const BYTE* row) {
    if (r == nullptr || !r->active || row == nullptr || r->outputRow >= r->reducedHeight) return -1;
    if (r->kept.size() >= kMostReductionRows) return -1;
    try {
        r->kept.emplace_back(row, row + size_t{r->sourceWidth} * 3);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    ++r->received;
    const ReductionMapEntry& v = r->vertical[r->outputRow];
    // v.last is a row index and received is a count, hence the 1. Until the last row of this entry
    // is in, rows are only collected.
    if (r->received < v.last + 1) return 0;
    // Every kept row reduced across, then the kept rows combined down.
    const DWORD w = r->reducedWidth;
    std::vector<std::vector<BYTE>> across(r->kept.size(), std::vector<BYTE>(size_t{w} * 3));
    for (size_t k = 0; k < r->kept.size(); ++k) {
        const BYTE* source = r->kept[k].data();
        for (DWORD x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                across[k][3 * x + c] = w == r->sourceWidth
                                           ? source[3 * x + c]
                                           : Average(r->horizontal[x], [&](DWORD i) {
                                                 return source[size_t{i} * 3 + c];
                                             });
    }
    // The map speaks in source row numbers, while `across` starts at the oldest kept row. Reducing
    // 5 rows to 2, the second output row is made when 5 are in and 3 are kept, so firstKept is 2,
    // which is where that entry begins.
    const DWORD firstKept = v.last + 1 - static_cast<DWORD>(r->kept.size());
    for (size_t i = 0; i < size_t{w} * 3; ++i)
        r->output[i] = r->reducedHeight == r->sourceHeight
                           ? across[0][i]
                           : Average(v, [&](DWORD k) { return across[k - firstKept][i]; });
    // A last weight below 256 means that the next output row also needs this source row, so it
    // stays as the first kept one. Otherwise the next entry starts with a fresh row.
    if (v.lastWeight != 256) {
        std::vector<BYTE> last = std::move(r->kept.back());
        r->kept.clear();
        r->kept.push_back(std::move(last));
    } else {
        r->kept.clear();
    }
    ++r->outputRow;
    return static_cast<int>(w * 3);
}

// ---- Images ---------------------------------------------------------------------

int SendImage(RenderPDEV* pdev, const ImageBlit& blit) {
    // Draws one image. The result is 1 when it was written, queued or had nothing to draw, and 0
    // when it failed. The order of the steps matters: extraction, reduction, colour detection,
    // queueing, conversion, turning and only then output, since each step changes the size or
    // format that the next one relies on.
    if (pdev == nullptr) return 0;
    if (blit.source == nullptr) return 1;
    const NormalisedRect dest = Normalise(blit.destination);
    if (blit.width == 0 || blit.height == 0 || dest.width == 0 || dest.height == 0) return 1;
    // The sizes are cast to 16-bit values further down, so they are checked before any work is
    // done.
    if (blit.width > kImageMaxSide || blit.height > kImageMaxSide || dest.width > kImageMaxSide ||
        dest.height > kImageMaxSide)
        return 0;
    const DWORD bits = PfBitsPerPixel(blit.source->iBitmapFormat);
    if (bits == 0) return 0;
    // Must come first: the queue test, the spare rows and the compression choice below all use
    // pdev->imageOutput.
    if (CreateBandTempFile(pdev) != 0) return 0;
    // Averaging makes sense for colours but not for palette indexes, so an indexed image ignores
    // the reduction.
    ImageReduction* reduction =
        blit.reduction != nullptr && blit.reduction->active && bits > 8 ? blit.reduction : nullptr;
    // In queue mode the blit core left the clip to the queued image; an
    // image that is drawn at once after all gets its own clip here.
    bool direct = !ImageQueueMode(pdev);
    const RECTL bounds{dest.x, dest.y, dest.x + static_cast<LONG>(dest.width),
                       dest.y + static_cast<LONG>(dest.height)};
    // The waiting images go out first to keep the drawing order. The clip is set after them,
    // because each of them puts its own clip in force.
    const auto drawNow = [&] {
        direct = true;
        return FlushPendingImages(pdev, 0) == 0 && ApplyClip(pdev, blit.clip, &bounds) == 1;
    };
    ExtractedImage image;
    // The document's spare rows take this image's pixels, and take back
    // whatever buffer the image ends with.
    struct SpareRows {
        std::vector<BYTE>& spare;
        std::vector<BYTE>& rows;
        ~SpareRows() {
            // Runs on each way out of the function. A buffer above the limit is not kept, so that
            // one huge image does not hold its memory for the rest of the document. The object is
            // declared after `image` so that it is destroyed while the rows still exist.
            if (rows.capacity() <= kSpareRowsBytes) spare.swap(rows);
        }
    } spareRows{pdev->imageOutput->spareRows, image.rows};
    image.rows.swap(pdev->imageOutput->spareRows);
    const auto extract = [&] {
        return ExtractImageRows(blit.source, blit.sourcePoint, blit.width, blit.height,
                                blit.translation, false, dest.mirrorX && reduction == nullptr,
                                dest.mirrorY, &image);
    };
    if (!extract()) {
        // Short of memory with images waiting: they go out, and this one is
        // tried once more on its own.
        if (direct || !drawNow() || !extract()) return 0;
    }
    DWORD width = blit.width, height = blit.height;
    if (reduction != nullptr) {
        // The rows become the reduced rows, mirrored across afterwards.
        std::vector<BYTE> reduced;
        if (!Resize(&reduced, size_t{reduction->reducedWidth} * 3 * reduction->reducedHeight))
            return 0;
        DWORD made = 0;
        for (DWORD r = 0; r < height; ++r) {
            const int got =
                AddReductionRow(reduction, image.rows.data() + size_t{r} * image.rowBytes);
            if (got < 0) return 0;
            if (got == 0) continue;
            BYTE* target = reduced.data() + size_t{made} * reduction->reducedWidth * 3;
            std::memcpy(target, reduction->output.data(), reduction->output.size());
            if (dest.mirrorX) MirrorRow(24, reduction->reducedWidth, target);
            ++made;
        }
        // The map promises exactly reducedHeight rows once all source rows are in; fewer would
        // leave blank rows at the end.
        if (made != reduction->reducedHeight) return 0;
        width = reduction->reducedWidth;
        height = reduction->reducedHeight;
        image.rows.swap(reduced);
        image.rowBytes = width * 3;
    }
    const bool indexed = bits <= 8;
    BYTE format = indexed ? kImageFormatIndexedRgb : kImageFormatDirectRgb;
    std::vector<BYTE> palette;
    DWORD entries = 0;
    bool blackWhite = false;
    if (indexed) {
        if (!SourcePalette(blit.translation, bits, &palette)) return 0;
        entries = static_cast<DWORD>(palette.size() / 3);
        // For a raster operation other than a plain copy, a palette of pure black and white is
        // reported to the colour conversion through this flag.
        if (!blit.sourceCopy) {
            blackWhite = true;
            for (DWORD i = 0; i < entries && blackWhite; ++i) {
                const BYTE* e = palette.data() + 3 * i;
                blackWhite = (e[0] == 0 && e[1] == 0 && e[2] == 0) ||
                             (e[0] == 0xFF && e[1] == 0xFF && e[2] == 0xFF);
            }
        }
    }
    BYTE found = 0;
    if (DetectImageColor(&found, nullptr, pdev, image.rows.data(), image.rows.size(), width, height,
                         indexed ? palette.data() : nullptr, entries,
                         indexed ? kImageKindPalette : kImageKindDirect, image.heldBits) != 0)
        return 0;

    if (!direct && !indexed) {
        QueuedImage d;
        d.cursor = POINTL{dest.x, dest.y};
        d.width = width;
        d.height = height;
        d.destinationWidth = static_cast<WORD>(dest.width);
        d.destinationHeight = static_cast<WORD>(dest.height);
        // On success the queue takes the rows and the image is done for now. -2 is a lack of
        // memory with the rows left untouched, so the image can still be drawn at once after the
        // waiting ones; any other result fails the call.
        const int queued = QueueImage(&pdev->imageOutput->queue, blit.clip, bounds, d, &image.rows);
        if (queued == 0) return 1;
        if (queued != -2 || !drawNow()) return 0;
    } else if (!direct && !drawNow()) {
        return 0;
    }

    // The colour context; without one (no job set-up) the colours go as they are.
    PxlColorSpace space = kPxlColorSpaceRgb;
    if (pdev->colorContext) {
        int converted = 0;
        if (indexed) {
            std::vector<BYTE> out(palette.size(), 0);
            converted = ConvertImageColors(
                pdev, pdev->colorContext.get(), image.rows.data(), image.rows.data(), width, height,
                palette.data(), out.data(), entries, kImageFormatIndexed, bits, blackWhite);
            // A result of 2 means gray with one byte per entry: a palette of 16 entries shrinks
            // from 48 bytes to 16. Direct rows shrink the same way below, which is why heldBits
            // and rowBytes have to be changed along with them.
            if (converted == 2) out.resize(entries);
            palette.swap(out);
        } else {
            // In place: the rows are this image's own copy.
            converted = ConvertImageColors(pdev, pdev->colorContext.get(), image.rows.data(),
                                           image.rows.data(), width, height, nullptr, nullptr, 0,
                                           kImageFormatRgb24, 24, false);
            if (converted == 2) image.rows.resize(size_t{width} * height);
        }
        if (converted == 2) {
            space = kPxlColorSpaceGray;
            if (indexed) {
                format = kImageFormatIndexedGray;
            } else {
                format = kImageFormatDirectGray;
                image.heldBits = 8;
                image.rowBytes = width;
            }
        } else if (converted != 1) {
            return 0;
        }
    }

    POINTL cursor{dest.x, dest.y};
    WORD destW = static_cast<WORD>(dest.width), destH = static_cast<WORD>(dest.height);
    bool turned = false;
    // Only pixels of whole bytes are turned, and only when both sides are over 64 pixels. Other
    // images, and those the turn fails for, are sent unturned with their original cursor and size.
    if (pdev->jobRun.feedRotation != 0 && width > 64 && height > 64 &&
        (image.heldBits == 8 || image.heldBits == 24)) {
        const BYTE* rotated = nullptr;
        ImageOutputState* state = pdev->imageOutput.get();
        if (RotateImageQuarterTurn(width, height, image.rowBytes, image.heldBits, image.rows.data(),
                                   &rotated, &state->turnBuffer) == 0) {
            const DWORD bpp = image.heldBits / 8;
            // The turned pixels may lie in the document's shared turn buffer, so they are copied
            // into rows that belong to this image.
            std::vector<BYTE> copy(rotated, rotated + size_t{width} * height * bpp);
            image.rows.swap(copy);
            std::swap(width, height);
            image.rowBytes = width * bpp;
            std::swap(destW, destH);
            // The corner in the coordinates of the turned page. A destination at (100, 200) of 300
            // by 400 gets the cursor (-600, 100) and, with the sides exchanged, the size 400 by
            // 300.
            cursor = POINTL{-(dest.y + static_cast<LONG>(dest.height)), dest.x};
            if (PxlSetPageRotation(pdev, 90) != 0) return 0;
            turned = true;
        }
    }
    // The 270 degrees complete the 90 set above to a full turn. Each return below has to call this
    // first, or what follows on the page would be drawn turned.
    const auto turnBack = [&] {
        if (turned) PxlSetPageRotation(pdev, 270);
    };

    const PxlColorDepth depth = !indexed    ? kPxlDepth8
                                : bits == 1 ? kPxlDepth1
                                : bits == 4 ? kPxlDepth4
                                            : kPxlDepth8;
    ImageOutputState* state = pdev->imageOutput.get();
    if (state->bandKind == kBandKindJpeg && blit.sourceCopy) {
        bool sent = false;
        const int jpeg = CompressJpegBand(pdev, format, space, width, height, image.rowBytes,
                                          &image.rows, palette, cursor, destW, destH, &sent);
        // A result of 0 means that the image broke off part-way, so no other way is tried. With 1
        // and nothing sent, the output is still untouched and the raster way below begins.
        if (jpeg == 0 || sent) {
            const bool ended = jpeg != 0 && PxlEndImage(pdev) == 0;
            turnBack();
            return ended ? 1 : 0;
        }
    }
    if (PxlSetCursor(pdev, cursor) != 0) {
        turnBack();
        return 0;
    }
    if (indexed) {
        if (space == kPxlColorSpaceRgb) SwapRedBlue(palette.data(), palette.size());
        // The printer takes an indexed image only with a palette of as many
        // entries as its pixels can name; a shorter one is filled with black.
        const size_t entries = depth == kPxlDepth1 ? 2 : depth == kPxlDepth4 ? 16 : 256;
        // A 4-bit image with 5 colours goes out with 16 entries, 48 bytes in RGB, of which the
        // last 33 are zero. A gray palette has one byte per entry.
        palette.resize(entries * (space == kPxlColorSpaceGray ? 1 : 3), 0);
        if (PxlSetColorSpacePalette(pdev, space, kPxlPalette8, static_cast<DWORD>(palette.size()),
                                    palette.data()) != 0) {
            turnBack();
            return 0;
        }
    } else {
        // Done only now, since the JPEG attempt above needs the rows unswapped. Gray rows have one
        // byte per pixel and must not be touched.
        if (space == kPxlColorSpaceRgb) SwapRedBlue(image.rows.data(), image.rows.size());
        if (PxlSetColorSpace(pdev, space) != 0) {
            turnBack();
            return 0;
        }
    }
    // A write that fails inside the image ends it there; the image is then
    // reported as not drawn, so that the job does not go on as if it were.
    int result = 0;
    if (PxlBeginImage(pdev, indexed ? kPxlIndexedPixel : kPxlDirectPixel, depth,
                      static_cast<WORD>(width), static_cast<WORD>(height), destW, destH) == 0) {
        // Gray images, indexed ones included, are run-length coded and colour images delta-row
        // coded, unless compression is off.
        PxlCompressMode mode = kPxlCompressNone;
        if (RowsCompressed(*state))
            mode = space == kPxlColorSpaceGray ? kPxlCompressRle : kPxlCompressDeltaRow;
        if (CompressRasterBand(pdev, image.rowBytes, height, mode, image.rows.data()) != 0 &&
            PxlEndImage(pdev) == 0)
            result = 1;
    }
    turnBack();
    return result;
}

// Writes an image that is black and white only, at 1 bit per pixel. It skips queueing, reduction,
// colour conversion and turning, so the caller must have dealt with waiting images and the clip.
// Unlike in SendImage, a missing source is a failure here.
int SendMonochromeImage(RenderPDEV* pdev, const ImageBlit& blit) {
    if (pdev == nullptr || blit.source == nullptr) return 0;
    const NormalisedRect dest = Normalise(blit.destination);
    if (blit.width == 0 || blit.height == 0 || dest.width == 0 || dest.height == 0) return 1;
    if (blit.width > kImageMaxSide || blit.height > kImageMaxSide || dest.width > kImageMaxSide ||
        dest.height > kImageMaxSide)
        return 0;
    if (CreateBandTempFile(pdev) != 0) return 0;
    // Index 0 is black and 1 is white, as the mono extraction below sets its bits. A one-bit
    // source with a usable table replaces both entries, because its indexes are kept and may mean
    // the reverse.
    BYTE palette[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
    const DWORD bits = PfBitsPerPixel(blit.source->iBitmapFormat);
    if (bits == 1 && blit.translation != nullptr && blit.translation->pulXlate != nullptr &&
        blit.translation->cEntries >= 2) {
        // Any entry that is not pure white becomes black.
        const BYTE v0 = (blit.translation->pulXlate[0] & 0xFFFFFF) == 0xFFFFFF ? 0xFF : 0;
        const BYTE v1 = (blit.translation->pulXlate[1] & 0xFFFFFF) == 0xFFFFFF ? 0xFF : 0;
        std::memset(palette, v0, 3);
        std::memset(palette + 3, v1, 3);
    }
    ExtractedImage image;
    if (bits == 1) {
        // One-bit sources keep their indexes; the palette above says which is white.
        if (!ExtractImageRows(blit.source, blit.sourcePoint, blit.width, blit.height,
                              blit.translation, false, dest.mirrorX, dest.mirrorY, &image))
            return 0;
    } else if (!ExtractImageRows(blit.source, blit.sourcePoint, blit.width, blit.height,
                                 blit.translation, true, dest.mirrorX, dest.mirrorY, &image)) {
        return 0;
    }
    BYTE found = 0;
    // Black and white only: the side's colour is not changed by it.
    (void)found;
    // The three bytes of an entry are equal, so the order of red and blue does not matter and no
    // swap is needed.
    if (PxlSetColorSpacePalette(pdev, kPxlColorSpaceRgb, kPxlPalette8, sizeof palette, palette) !=
        0)
        return 0;
    if (PxlSetCursor(pdev, POINTL{dest.x, dest.y}) != 0) return 0;
    if (PxlBeginImage(pdev, kPxlIndexedPixel, kPxlDepth1, static_cast<WORD>(blit.width),
                      static_cast<WORD>(blit.height), static_cast<WORD>(dest.width),
                      static_cast<WORD>(dest.height)) != 0)
        return 0;
    const PxlCompressMode mode =
        RowsCompressed(*pdev->imageOutput) ? kPxlCompressRle : kPxlCompressNone;
    if (CompressRasterBand(pdev, image.rowBytes, blit.height, mode, image.rows.data()) == 0)
        return 0;
    return PxlEndImage(pdev) == 0 ? 1 : 0;
}

}  // namespace Zqpf

// ---- The image queue ----------------------------------------------------------

namespace Zqpf {

// Lends out the pixels of a queued image and marks it. A second lock gives null until
// AttachQueuedImage has been called, and SendQueuedImage refuses an image that is still locked.
// The pointer stays valid only while the image is in the queue and its pixels are not resized.
BYTE* ImageQueue::LockQueuedImage(DWORD index, DWORD* width, DWORD* height, size_t* bytes) {
    if (index >= images.size() || width == nullptr || height == nullptr || bytes == nullptr)
        return nullptr;
    QueuedImage& image = *images[index];
    if (image.locked || image.pixels.empty()) return nullptr;
    image.locked = true;
    *width = image.width;
    *height = image.height;
    *bytes = image.pixels.size();
    return image.pixels.data();
}

int ImageQueue::AttachQueuedImage(DWORD index) {
    if (index >= images.size() || !images[index]->locked) return -1;
    images[index]->locked = false;
    return 0;
}

// Appends an image and takes over its pixels. 0 means queued with *pixels left empty, -1 that the
// input or the clip cannot be used, and -2 that memory ran out. In both failures the pixels stay
// with the caller.
int QueueImage(ImageQueue* queue, CLIPOBJ* clip, const RECTL& destination,
               const QueuedImage& descriptor, std::vector<BYTE>* pixels) {
    if (queue == nullptr || pixels == nullptr || pixels->empty()) return -1;
    // The rows must be 24-bit without padding, 18 bytes for 2 by 3 pixels; the sender later counts
    // on width * 3 bytes per row.
    if (pixels->size() != size_t{descriptor.width} * descriptor.height * 3) return -1;
    const BYTE complexity = clip == nullptr ? DC_TRIVIAL : clip->iDComplexity;
    if (complexity != DC_TRIVIAL && complexity != DC_RECT && complexity != DC_COMPLEX) return -1;
    try {
        auto image = std::make_unique<QueuedImage>();
        image->destination = destination;
        image->clipComplexity = complexity;
        if (clip != nullptr) image->clip = *clip;
        // The call's clip is gone when the image is written: a complex one
        // keeps its path.
        if (complexity == DC_COMPLEX && !CopyClipPath(clip, &image->clipPath)) return -1;
        image->cursor = descriptor.cursor;
        image->width = descriptor.width;
        image->height = descriptor.height;
        image->destinationWidth = descriptor.destinationWidth;
        image->destinationHeight = descriptor.destinationHeight;
        queue->images.push_back(std::move(image));
    } catch (const std::bad_alloc&) {
        return -2;
    }
    // The swap comes after the steps that can run out of memory, so that a failure cannot take the
    // caller's pixels with it.
    queue->images.back()->pixels.swap(*pixels);
    pixels->clear();
    return 0;
}

// Removes an image from either end of the queue, and answers -1 for one that is in the middle or
// not there. The image is destroyed, so the pointer must not be used afterwards.
int RemoveImageNode(ImageQueue* queue, const QueuedImage* image, bool) {
    if (queue == nullptr) return -1;
    if (queue->images.empty()) return 0;
    if (queue->images.front().get() == image) {
        queue->images.pop_front();
        return 0;
    }
    if (queue->images.back().get() == image) {
        queue->images.pop_back();
        return 0;
    }
    return -1;
}

namespace {

// One queued image as SendImage writes a direct RGB image: under its own
// clip, turned for a turned feed, as JPEG when that is chosen and smaller,
// else row by row.  1 written, 0 failed.
int SendQueuedImage(RenderPDEV* pdev, ImageOutputState* state, QueuedImage* image) {
    // A locked image still has its pixels in other hands. The copy operation is set here because
    // blits made since the image was queued may have left another one in force.
    if (image->locked || PxlSetRop(pdev, PxlRop3::SourceCopy) != 0) return 0;
    if (image->clipComplexity == DC_COMPLEX) {
        if (ApplyClipPathCopy(pdev, image->clipPath) != 1) return 0;
    } else {
        CLIPOBJ* clip = image->clipComplexity == DC_TRIVIAL ? nullptr : &image->clip;
        if (ApplyClip(pdev, clip, &image->destination) != 1) return 0;
    }
    DWORD width = image->width, height = image->height;
    WORD destW = image->destinationWidth, destH = image->destinationHeight;
    POINTL cursor = image->cursor;
    // A reference and not a copy: turning and swapping change the queued pixels themselves, so an
    // image can be sent only once.
    std::vector<BYTE>& pixels = image->pixels;
    bool turned = false;
    if (pdev->jobRun.feedRotation != 0 && width > 64 && height > 64) {
        const BYTE* rotated = nullptr;
        if (RotateImageQuarterTurn(width, height, width * 3, 24, pixels.data(), &rotated,
                                   &state->turnBuffer) == 0) {
            std::vector<BYTE> copy(rotated, rotated + pixels.size());
            pixels.swap(copy);
            std::swap(width, height);
            std::swap(destW, destH);
            cursor = POINTL{-(image->cursor.y + static_cast<LONG>(image->destinationHeight)),
                            image->cursor.x};
            if (PxlSetPageRotation(pdev, 90) != 0) return 0;
            turned = true;
        }
    }
    // Takes the page rotation back on each way out after the turn. If that fails, the image counts
    // as failed even when it was written.
    const auto finish = [&](int result) {
        if (turned && PxlSetPageRotation(pdev, 270) != 0) result = 0;
        return result;
    };
    if (state->bandKind == kBandKindJpeg) {
        bool sent = false;
        const int jpeg =
            CompressJpegBand(pdev, kImageFormatDirectRgb, kPxlColorSpaceRgb, width, height,
                             width * 3, &pixels, {}, cursor, destW, destH, &sent);
        if (jpeg == 0) return finish(0);
        if (sent) return finish(PxlEndImage(pdev) == 0 ? 1 : 0);
    }
    if (PxlSetCursor(pdev, cursor) != 0 || PxlSetColorSpace(pdev, kPxlColorSpaceRgb) != 0)
        return finish(0);
    if (PxlBeginImage(pdev, kPxlDirectPixel, kPxlDepth8, static_cast<WORD>(width),
                      static_cast<WORD>(height), destW, destH) != 0)
        return finish(0);
    // Comes after the JPEG attempt, which takes the pixels in their blue, green, red order.
    SwapRedBlue(pixels.data(), pixels.size());
    const PxlCompressMode mode = RowsCompressed(*state) ? kPxlCompressDeltaRow : kPxlCompressNone;
    if (CompressRasterBand(pdev, width * 3, height, mode, pixels.data()) == 0) return finish(0);
    return finish(PxlEndImage(pdev) == 0 ? 1 : 0);
}

// The queue's view of the flush, for the colour context's batch decisions.
int FlushForColorContext(RenderPDEV* pdev, bool withEngine) {
    // PrepareBlitImage does not get the result of a flush made inside the colour context, so a
    // failure is also noted in the state, where it can be read afterwards.
    const int result = FlushPendingImages(pdev, withEngine ? 1 : 0);
    if (result != 0 && pdev->imageOutput) pdev->imageOutput->batchFlushFailed = true;
    return result;
}

}  // namespace

// Writes the waiting images from the front, the order in which they were queued, and removes each
// one once it is out. On a failure the failed image and those behind it stay in the queue, and the
// caller decides what becomes of them. No image state at all counts as success.
int SendQueuedImages(RenderPDEV* pdev) {
    if (pdev == nullptr) return 0;
    ImageOutputState* state = pdev->imageOutput.get();
    if (state == nullptr) return 1;
    ImageQueue& queue = state->queue;
    while (!queue.images.empty()) {
        QueuedImage* image = queue.images.front().get();
        if (SendQueuedImage(pdev, state, image) == 0) return 0;
        RemoveImageNode(&queue, image, true);
    }
    return 1;
}

// Tells whether images are being collected at the moment. Without a colour context or an image
// state the answer is no, so it should be asked after CreateBandTempFile.
bool ImageQueueMode(RenderPDEV* pdev) {
    return pdev != nullptr && pdev->colorContext && pdev->imageOutput &&
           (pdev->colorContext->steps[2] & kStepImageQueue) != 0;
}

// Lets the colour context judge an image before it is drawn, which may flush the waiting ones. The
// flush function has to be in place before that call. The result is -1 only if such a flush
// failed, and 0 also when there is nothing to prepare.
int PrepareBlitImage(RenderPDEV* pdev, SURFOBJ* source, DWORD width, DWORD height, BYTE rop3) {
    if (pdev == nullptr || !pdev->colorContext || source == nullptr) return 0;
    if (CreateBandTempFile(pdev) != 0) return 0;
    if (pdev->colorPeers.flushPendingImages == nullptr)
        pdev->colorPeers.flushPendingImages = &FlushForColorContext;
    const DWORD kind = source->iType == STYPE_BITMAP ? kImageSourceBitmap : 0;
    // Only a flush that lost the waiting images fails the blit; an item the
    // engine's choice needs that cannot be read leaves this image out of
    // any batch, and it is drawn as any other.
    ImageOutputState* state = pdev->imageOutput.get();
    // Cleared before the call so that an older failure is not blamed on this image, and again
    // after it so that this one is not reported twice.
    state->batchFlushFailed = false;
    PrepareImageColor(pdev->colorContext.get(), &state->queue, pdev, source, width, height,
                      PfBitsPerPixel(source->iBitmapFormat), kind, rop3);
    const bool lost = state->batchFlushFailed;
    state->batchFlushFailed = false;
    return lost ? -1 : 0;
}

// Converts the waiting images and writes them; 0 when nothing is left waiting, -1 when they were
// lost. The queue is empty after either result if there was anything in it, so a later flush does
// not meet a broken image again.
int FlushPendingImages(RenderPDEV* pdev, int withEngine) {
    if (pdev == nullptr) return -1;
    ImageOutputState* state = pdev->imageOutput.get();
    if (state == nullptr || state->queue.images.empty()) {
        // Nothing waits; an emergency flush still ends the engine's batch.
        if (withEngine == 0 && pdev->colorContext)
            pdev->colorContext->steps[2] &= static_cast<WORD>(~kStepImageQueue);
        return 0;
    }
    // Without a colour context this stays 0 and the images are written with the colours they were
    // queued with.
    int converted = 0;
    if (pdev->colorContext)
        converted =
            ConvertQueuedImages(pdev->colorContext.get(), &state->queue, pdev, withEngine != 0);
    if (converted == 0 && SendQueuedImages(pdev) == 1) return 0;
    // Images that cannot be converted or written are dropped whole.
    state->queue.images.clear();
    return -1;
}

}  // namespace Zqpf
