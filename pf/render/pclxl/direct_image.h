// The direct image and the gate of the private escapes.
//
// An application hands a JPEG image over through the direct-image escape,
// piece by piece; the engine neither decodes nor recompresses it but sends
// it as one PCL XL image with JPEG compression.  The pieces are collected
// until the transfer is complete and the image then goes out whole
// (operators, data, EndImage), so that a transfer that is abandoned, or
// drawing that comes between two pieces, never leaves a half-written image
// in the stream.
//
// `IsPrivateEscapeSupported` decides from a fixed table whether a private
// escape may run for the job's PCL XL version and settings.
//
// Direct-image record (little-endian, offsets from the record start):
//   0 record length (0: not given)   4 first word of the transfer header
//   8 offset of the drawing parameters   12 total JPEG length
//   16 offset of this piece   20 length of this piece   24 transfer id
//   26 rotation (0, 90, 180, 270)   36 offset of a clip rectangle (0: none)
// Drawing parameters (offsets from their own start):
//   4, 6 destination x, y (signed)   8, 10 destination width, height
//   12, 14 must be 0   16, 18 image width, height
//   20 offset of the piece's JPEG bytes (from the record start)
//   24 offset of a BITMAPINFOHEADER (from the record start, compression 4)
//   28 raster operation (0x00CC0020 source copy)
// Clip rectangle: x, y, width, height (signed 16-bit).
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;
class IRenderPdevOwner;

// One table entry as handed to the escape handlers (20 bytes).
struct PrivateEscapeEntry {
    WORD functionCode = 0;
    WORD escapeNumber = 0;
    DWORD minimumVersion = 0;
    DWORD capabilityFlags = 0;
    DWORD word1 = 0;
    DWORD word2 = 0;
};
static_assert(sizeof(PrivateEscapeEntry) == 20);

// 0 allowed (with the entry copied when asked for), -1 refused.
int IsPrivateEscapeSupported(RenderPDEV* pdev, DWORD functionCode, PrivateEscapeEntry* entry);
// 1 when "pfsst_FeatureSet" is "ZQ" and "PDLKind" is not "PS".
int IsJobAccountFamily(IRenderPdevOwner* model);

// The smallest record that holds the envelope (up to the clip offset).
constexpr ULONG kDirectImageRecordMinimum = 40;
// The drawing parameters span 32 bytes.
constexpr ULONG kDirectImageParametersSize = 32;
// The largest transfer collected (the image is held until it is complete).
constexpr DWORD kDirectImageMaxTotal = 64u * 1024 * 1024;
// The raster operation that is drawn.
constexpr DWORD kDirectImageSourceCopy = 0x00CC0020;

// Where the parts of one record lie, every one checked against the bytes
// the call gave.  `Locate` answers false when the envelope, the drawing
// parameters or the piece's bytes do not lie inside those bytes.
struct DirectImageRecord {
    const BYTE* record = nullptr;
    ULONG size = 0;
    const BYTE* parameters = nullptr;
    const BYTE* clip = nullptr;  // null without a clip rectangle
    const BYTE* bitmapHeader = nullptr;
    const BYTE* pieceData = nullptr;
    DWORD total = 0;
    DWORD pieceOffset = 0;
    DWORD pieceLength = 0;
    WORD rotation = 0;
    DWORD rop = 0;
};
bool LocateDirectImageRecord(const BYTE* record, ULONG size, DirectImageRecord* out);

// The image being collected: the first piece's drawing parameters and the
// bytes received so far.
struct DirectImagePending {
    SHORT x = 0, y = 0;
    WORD width = 0, height = 0;
    WORD imageWidth = 0, imageHeight = 0;
    WORD rotation = 0;
    BYTE rop3 = 0;
    BYTE components = 0;
    bool hasClip = false;
    SHORT clip[4] = {};
    DWORD total = 0;
    std::vector<BYTE> data;
};

// Draws this piece of a transfer whose sequence the escape handler has
// checked (`completes`: the piece completes the transfer).  0 done, -1 a
// write failed or the JPEG data could not be read, -5 a malformed record.
// Nothing is written for a refused piece.
int DirectBltImage(RenderPDEV* pdev, const DirectImageRecord& record, bool completes);
// Drops an image being collected (its transfer was cancelled).
void DropDirectImage(RenderPDEV* pdev);
// 1 when the record is a valid first piece whose JPEG frame has more than
// one component.
int IsDirectImageColor(const DirectImageRecord& record);
// 0 with the component count of the first frame header; non-zero when
// there is none inside the bytes.
int ReadJpegComponents(const BYTE* bytes, size_t length, BYTE* components);

}  // namespace Zqpf
