// Raster images: every bitmap a blit draws reaches the job here as one PCL
// XL image (BeginImage, ReadImage blocks with their data, EndImage).  The
// source surface's rows are taken out (bit alignment, colour translation,
// mirroring), classified for colour auto-detection, passed through the
// colour context, turned a quarter turn when the sheet is fed turned, and
// sent indexed or direct, gray or RGB, as JPEG or with delta-row,
// run-length or no compression.
//
// Pixels and palette entries are three bytes in the order blue, green, red
// until just before they are written, where they are put into red, green,
// blue order.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "platform/types.h"
#include "platform/winddi.h"
#include "render/pagecontrol/color_detect.h"
#include "render/pagecontrol/spool_temp_file.h"
#include "render/pclxl/color_context.h"
#include "render/pclxl/jpeg_tables.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/pclxl_enumerations.h"

namespace Zqpf {

struct RenderPDEV;

// Image operators and their attributes.
constexpr BYTE kPxlOpBeginImage = 0xB0;
constexpr BYTE kPxlOpReadImage = 0xB1;
constexpr BYTE kPxlOpEndImage = 0xB2;

// Image formats of the descriptor.
constexpr BYTE kImageFormatDirectRgb = 4;
constexpr BYTE kImageFormatDirectGray = 3;
constexpr BYTE kImageFormatIndexedRgb = 11;
constexpr BYTE kImageFormatIndexedGray = 10;
constexpr BYTE kImageFormatJpeg = 5;

// Band file kinds (from the raster compression setting, item 330).
constexpr WORD kBandKindNone = 1;
constexpr WORD kBandKindJpeg = 4;
constexpr WORD kBandKindRaster = 7;

// The raw bytes one ReadImage block carries at most.
constexpr DWORD kImageBlockBytes = 350000;
// Images smaller than this are never sent as JPEG.
constexpr DWORD kJpegSmallestImage = 1024;
// The largest rows buffer a document keeps for its next image.
constexpr size_t kSpareRowsBytes = 4u << 20;
// The largest image side the stream can describe.
constexpr DWORD kImageMaxSide = 65535;

// ---- The image queue ----------------------------------------------------------
//
// While the image engine converts a run of neighbouring images as one batch
// (the colour context's queue mode), direct images wait here, each with a
// copy of the clip it was drawn under, until the batch ends: then they are
// converted together and written in the order they came.  Every other
// drawing flushes the queue first, so that the images keep their place.

// One waiting image: its clip, where it goes, and its pixels (24 bits, blue
// green red, rows back to back, already reduced and mirrored).
struct QueuedImage {
    RECTL destination{};  // ordered
    // The clip: DC_TRIVIAL (none), DC_RECT with its bounds, or DC_COMPLEX
    // with a copy of its path.
    BYTE clipComplexity = DC_TRIVIAL;
    CLIPOBJ clip{};
    ClipPathCopy clipPath;
    POINTL cursor{};
    DWORD width = 0;
    DWORD height = 0;
    WORD destinationWidth = 0;
    WORD destinationHeight = 0;
    std::vector<BYTE> pixels;
    bool locked = false;
};

class ImageQueue : public IColorImageQueue {
  public:
    ImageBatchState& BatchState() override { return batch; }
    DWORD QueuedCount() override { return static_cast<DWORD>(images.size()); }
    BYTE* LockQueuedImage(DWORD index, DWORD* width, DWORD* height, size_t* bytes) override;
    int AttachQueuedImage(DWORD index) override;

    ImageBatchState batch{};
    std::deque<std::unique_ptr<QueuedImage>> images;
};

// Appends the image with a copy of its clip (a complex clip with its path);
// on success the pixels are the queue's and `pixels` is left empty.  0
// queued; -1 failed (also a complex clip without a path that measures
// anything); -2 the queue has no memory for it: the caller draws the image
// at once.
int QueueImage(ImageQueue* queue, CLIPOBJ* clip, const RECTL& destination,
               const QueuedImage& descriptor, std::vector<BYTE>* pixels);
// Only the first or the last image can be removed: 0 removed (or the queue
// empty), -1 otherwise.  `freeBuffer` false keeps nothing either: the pixels
// go with the image.
int RemoveImageNode(ImageQueue* queue, const QueuedImage* image, bool freeBuffer);
// Writes the queued images in order, each removed once written: 1 when the
// queue is empty, 0 at the first failure (the rest stays queued).
int SendQueuedImages(RenderPDEV* pdev);
// True while the colour context queues direct images for the engine.
bool ImageQueueMode(RenderPDEV* pdev);
// Before a blit draws a source image: whether it joins the image engine's
// batch (which may flush the queue).  0, or -1 when a flush failed.
int PrepareBlitImage(RenderPDEV* pdev, SURFOBJ* source, DWORD width, DWORD height, BYTE rop3);

// The document's image output: the band temporary file (the JPEG stage),
// the quarter-turn buffer and the image queue.  Made at the first image of
// a document, freed with the job's resources (queued images with it).
struct ImageOutputState {
    SpoolTempFile bandFile;
    bool bandFileReady = false;
    WORD bandKind = kBandKindNone;
    ImageTurnBuffer turnBuffer;
    ImageQueue queue;
    // The Huffman tables the document's JPEG images share.
    JpegBandTables jpegTables;
    // The rows of the last image sent, of at most kSpareRowsBytes, lent to
    // the next one: a large image comes in bands of one size, and its
    // rows are then neither allocated nor cleared again.  Only a buffer:
    // every image writes all of its bytes before it uses them.
    std::vector<BYTE> spareRows;
    // Set when a flush that the batch decision started lost its images.
    bool batchFlushFailed = false;
};
struct ImageOutputStateRelease {
    void operator()(ImageOutputState* state) const;
};

// 0 with the state (made when missing, with the compression setting of
// item 330, none while the record asks for no band compression), -1 when it
// cannot be made.
int CreateBandTempFile(RenderPDEV* pdev);
// Frees the document's image output; always 0.
int ReleaseImageOutput(RenderPDEV* pdev);

// ---- Operators ------------------------------------------------------------
int PxlBeginImage(RenderPDEV* pdev, PxlColorMapping colorMapping, PxlColorDepth colorDepth,
                  WORD sourceWidth, WORD sourceHeight, WORD destinationWidth,
                  WORD destinationHeight);
// PadBytesMultiple goes out only when it is not 4.  The caller writes the
// `length` data bytes next.
int PxlReadImage(RenderPDEV* pdev, WORD startLine, WORD blockHeight, PxlCompressMode compressMode,
                 BYTE padMultiple, DWORD length);
int PxlEndImage(RenderPDEV* pdev);

// ---- Row encoders ---------------------------------------------------------

// Swaps the first and third byte of every whole 3-byte pixel of `count`
// bytes (blue-green-red into red-green-blue and back); a partial pixel at
// the end is left alone.
void SwapRedBlue(BYTE* bytes, size_t count);

// PackBits with runs of at most 127 bytes; appends to `out` (when given) and
// answers the encoded size.
size_t RleEncodeRow(const BYTE* bytes, size_t count, std::vector<BYTE>* out);
// One delta-row row against its seed: the 2-byte count, low byte first, and
// the commands; the seed becomes the row.
void DeltaRowEncode(const BYTE* row, BYTE* seed, size_t count, std::vector<BYTE>* out);
// The same into `out`, which holds at least DeltaRowBound(count) bytes;
// answers the bytes written.
size_t DeltaRowEncodeTo(const BYTE* row, BYTE* seed, size_t count, BYTE* out);
// The most bytes one delta-row row of `count` bytes can take: its count;
// per differing byte at most itself and a command; per run of 31 or more
// equal bytes at most one offset byte and one per 255 of them.
constexpr size_t DeltaRowBound(size_t count) { return 2 + 2 * count + count / 15 + 2; }
// The most bytes PackBits takes for `count` bytes: no run takes more than
// twice its bytes (a literal of one byte is two).
constexpr size_t RleBound(size_t count) { return 2 * count + 2; }

// Reverses the order of `width` pixels of `bits` bits in the row (1, 4, 8
// or 24 bits); the row keeps its first pixel at its first bit.
void MirrorRow(DWORD bits, DWORD width, BYTE* row);

// Sends `rows` rows of `rowBytes` bytes (back to back in `pixels`) as
// ReadImage blocks: rows padded to 4 bytes, at most kImageBlockBytes of raw
// data a block, compressed (delta row or run length) while the first block
// got smaller by it.  1 sent, 0 failed.
int CompressRasterBand(RenderPDEV* pdev, DWORD rowBytes, DWORD rows, PxlCompressMode compressMode,
                       const BYTE* pixels);

// ---- Resolution reduction ---------------------------------------------------

// One output pixel (or row) of a reduction: the source pixels it averages,
// the first and last weighted in 1/256 of a pixel, those between whole.
struct ReductionMapEntry {
    DWORD first = 0;
    WORD firstWeight = 0;
    DWORD last = 0;
    WORD lastWeight = 0;
};

// Reduction of a high-resolution image of 24-bit pixels to the printer's
// target resolution, row by row.
struct ImageReduction {
    bool active = false;
    DWORD xResolution = 0, yResolution = 0, target = 0;
    DWORD sourceWidth = 0, sourceHeight = 0;
    DWORD reducedWidth = 0, reducedHeight = 0;
    std::vector<ReductionMapEntry> horizontal, vertical;
    std::vector<std::vector<BYTE>> kept;  // source rows, at most 16
    DWORD received = 0;                   // source rows given
    DWORD outputRow = 0;                  // the output row being built
    std::vector<BYTE> output;             // the finished output row
};

constexpr DWORD kMostReductionRows = 16;
constexpr DWORD kMostReductionRatio = 14;

// n source pixels onto m output pixels (n >= m >= 1).
std::vector<ReductionMapEntry> BuildReductionMap(DWORD n, DWORD m);
// The reduced size for a destination of the given size; false when the
// record holds no resolutions.
bool ComputeReducedSize(const ImageReduction& r, DWORD sourceWidth, DWORD sourceHeight,
                        DWORD destinationWidth, DWORD destinationHeight, DWORD* reducedWidth,
                        DWORD* reducedHeight);
// 1 when the reduction is set up, 0 when the image is to go unreduced.
int BeginImageReduction(ImageReduction* r, DWORD sourceWidth, DWORD sourceHeight,
                        DWORD reducedWidth, DWORD reducedHeight);
// One source row of sourceWidth * 3 bytes: 0 while no output row is
// complete, the output row's size (reducedWidth * 3, in r->output) when one
// is, -1 when more rows would have to be kept than a reduction keeps.
int AddReductionRow(ImageReduction* r, const BYTE* row);

// ---- Images ---------------------------------------------------------------

// What SendImage needs of a blit.
struct ImageBlit {
    SURFOBJ* source = nullptr;
    POINTL sourcePoint{};
    DWORD width = 0;  // source window
    DWORD height = 0;
    XLATEOBJ* translation = nullptr;
    RECTL destination{};  // as given: right < left or bottom < top mirrors
    CLIPOBJ* clip = nullptr;
    bool sourceCopy = false;  // ROP3 0xCC
    // Set up by the blit core when the image is to be reduced.
    ImageReduction* reduction = nullptr;
};

// How the rows of a source window come out of ExtractImageRows.
struct ExtractedImage {
    std::vector<BYTE> rows;
    DWORD rowBytes = 0;
    DWORD heldBits = 0;  // 1, 4, 8, or 24 for direct pixels
};

// Rows of the source window, top first (bottom first when mirrored
// vertically), (held bits x width + 7) / 8 bytes each.  `mono`: one bit a
// pixel, 1 for white.  False for a window outside the surface, a format it
// does not know, or memory that cannot be had.
bool ExtractImageRows(SURFOBJ* source, POINTL origin, DWORD width, DWORD height,
                      XLATEOBJ* translation, bool mono, bool mirrorX, bool mirrorY,
                      ExtractedImage* out);

// 1 when the blit goes the one-bit black-and-white way (ROP3 0xB8 or 0xE2
// with a solid brush and a source of only black and white pixels).
int IsBlackWhiteImage(SURFOBJ* source, POINTL origin, XLATEOBJ* translation, BRUSHOBJ* brush,
                      BYTE rop3, DWORD width, DWORD height);

// 1 done (or nothing to do), 0 failed.
int SendImage(RenderPDEV* pdev, const ImageBlit& blit);
int SendMonochromeImage(RenderPDEV* pdev, const ImageBlit& blit);

}  // namespace Zqpf
