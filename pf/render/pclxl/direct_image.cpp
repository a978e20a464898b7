/*
 * Turns raw direct-image records into one JPEG image in the output stream, and gates private
 * escapes by table. LocateDirectImageRecord checks the offsets and fills a DirectImageRecord;
 * DirectBltImage takes that record, with offset 0 opening a new DirectImagePending in
 * pdev->escapes.directImage and later pieces appending to it in order. When the caller says the
 * transfer is complete, the pending image is moved out of that slot and EmitImage sets clip,
 * graphics state and rotation before writing the data. ReadJpegComponents supplies the component
 * count, which picks the colour space and also drives the page's colour decision.
 */
#include "render/pclxl/direct_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/base/byte_order.h"
#include "platform/gdi_draw.h"
#include "platform/winddi.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"
#include "render/pagecontrol/imposition.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pclxl/path_render.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/pclxl_path.h"
#include "render/pclxl/raster_image.h"

namespace Zqpf {

namespace {

// Row order matters: the search takes the first row whose code matches and whose minimum version
// is met. Code 4354 therefore lists 0x2010000 first; a job at 0x2000000 skips that row and gets
// the second, with no capability flags.
constexpr PrivateEscapeEntry kEntries[] = {
    {4353, 4209, 0x2000000, 0x7F8F, 0xFF00, 0xFF00},
    {4354, 4210, 0x2010000, 0x10, 0, 0},
    {4354, 4210, 0x2000000, 0, 0, 0},
    {4355, 4211, 0x2010000, 0x1F, 0, 0},
    {4356, 4212, 0x2000000, 0x31F, 0x8B, 0},
    {4360, 4216, 0x2000000, 1, 0, 0},
    {4357, 4213, 0x2000000, 0, 0, 0},
    {4358, 4215, 0x2000000, 0, 0, 0},
    {4359, 4215, 0x2000000, 0, 0, 0},
    {4368, 4224, 0x2000000, 1, 0, 0},
    {4369, 4225, 0x2000000, 1, 0, 0},
    {4370, 4226, 0x2000000, 1, 0, 0},
    {4371, 4227, 0x2000000, 1, 0, 0},
    {4372, 4228, 0x2000000, 1, 0, 0},
    {4373, 4229, 0x2000000, 1, 0, 0},
    {4374, 4230, 0x2000000, 1, 0, 0},
};

constexpr DWORD kGateVersionLow = 0x2000000;
constexpr DWORD kGateVersionHigh = 0x2010000;
constexpr DWORD kJpegCompression = 4;  // BI_JPEG
// The three bits count only together; SideOpen compares against the whole mask.
constexpr DWORD kSideOpen = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen;
// The image data goes out in pieces of this size.
constexpr DWORD kWriteChunk = 65280;

SHORT ReadS16(const BYTE* p) { return static_cast<SHORT>(ReadLe16(p)); }

// A setting that cannot be read compares as false, so a negated test such as "not PS" holds when
// the setting is absent.
bool TextIs(IRenderPdevOwner* model, const char* feature, const char* value) {
    char text[64] = {};
    if (GetSettingValue(model, feature, sizeof(text), text) == 0) return false;
    return std::strcmp(text, value) == 0;
}

// A range [offset, offset + length) inside `bound` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t bound) {
    // Subtracting only after offset <= bound is known keeps the test free of wrap-around, which
    // offset + length could suffer.
    return offset <= bound && length <= bound - offset;
}

// The gaps at 0xC4, 0xC8 and 0xCC are deliberate: these markers lie in the same range but do not
// start a frame.
bool IsSofMarker(BYTE m) {
    return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
           (m >= 0xCD && m <= 0xCF);
}

bool SideOpen(const RenderPDEV* pdev) { return (pdev->page.pageState & kSideOpen) == kSideOpen; }

// The checks every piece passes: -5 malformed, -1 not JPEG, 0 fine.
int CheckPiece(const DirectImageRecord& r) {
    const BYTE* p = r.parameters;
    if (ReadLe16(p + 12) != 0 || ReadLe16(p + 14) != 0) return -5;
    BITMAPINFOHEADER header;
    std::memcpy(&header, r.bitmapHeader, sizeof(header));
    // The record's sizes are unsigned 16-bit values, so a bitmap header with a negative (top-down)
    // height never matches and is refused.
    if (header.biWidth != static_cast<LONG>(ReadLe16(p + 16)) ||
        header.biHeight != static_cast<LONG>(ReadLe16(p + 18)))
        return -5;
    if (r.rotation != 0 && r.rotation != 90 && r.rotation != 180 && r.rotation != 270) return -5;
    if (header.biCompression != kJpegCompression) return -1;
    return 0;
}

// A write that takes fewer bytes than asked counts as a failure. 130,561 bytes go out as 65,280,
// 65,280 and 1; empty data writes nothing and succeeds.
int WriteAll(RenderPDEV* pdev, const std::vector<BYTE>& data) {
    OutputStream* stream = pdev->output.get();
    if (stream == nullptr) return -1;
    for (size_t at = 0; at < data.size();) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(kWriteChunk, data.size() - at));
        if (OutputWrite(stream, n, data.data() + at) != static_cast<LONG>(n)) return -1;
        at += n;
    }
    return 0;
}

// The clip of the image: its own rectangle, or the page area.
int ClipImage(RenderPDEV* pdev, const DirectImagePending& image) {
    RECTL rect{};
    if (image.hasClip) {
        // Width and height become exclusive right and bottom edges: 10, 20, 100, 50 gives 10, 20,
        // 110, 70.
        rect = {image.clip[0], image.clip[1], image.clip[0] + image.clip[2],
                image.clip[1] + image.clip[3]};
    } else {
        if (PxlSetClipToPage(pdev) != 0) return -1;
        pdev->clip.state = kClipStateNone;
        const ImpositionPageState state = GetImpositionPageState(pdev);
        LayoutDescription d;
        if (DescribePageLayout(&state, &d, &pdev->pageLayout) != 0) return -1;
        const LONG x0 = static_cast<LONG>(d.page.x0), x1 = static_cast<LONG>(d.page.x1);
        const LONG y0 = static_cast<LONG>(d.page.y0), y1 = static_cast<LONG>(d.page.y1);
        // The page corners are inclusive, hence the + 1, and the rectangle is moved to origin 0,
        // 0: x0 = 50 and x1 = 4049 give a right edge of 4000.
        rect = {0, 0, x1 - x0 + 1, y1 - y0 + 1};
    }
    CLIPOBJ clip{};
    clip.rclBounds = rect;
    clip.iDComplexity = DC_RECT;
    clip.iFComplexity = FC_RECT;
    return ApplyClip(pdev, &clip, nullptr) == 1 ? 0 : -1;
}

// The whole image: state, BeginImage, ReadImage, the data and EndImage,
// with the page turned for a rotation and turned back after.
int EmitImage(RenderPDEV* pdev, const DirectImagePending& image) {
    const LONG x = image.x, y = image.y, w = image.width, h = image.height;
    POINTL cursor{x, y};
    // The start point is given in the coordinates of the turned page. With x 100, y 200, w 300, h
    // 50 it becomes (200, -150) for 90, (-400, -250) for 180 and (-500, 100) for 270.
    switch (image.rotation) {
        case 90:
            cursor = {y, -(x + h)};
            break;
        case 180:
            cursor = {-(x + w), -(y + h)};
            break;
        case 270:
            cursor = {-(y + w), x};
            break;
        default:
            break;
    }
    // The clip is set before the page is turned because its rectangle is in unturned page
    // coordinates.
    if (ClipImage(pdev, image) != 0) return -1;
    if (PxlSetFillMode(pdev, PxlFillMode::EvenOdd) != 0 ||
        PxlSetPaintTxMode(pdev, PxlTxMode::Opaque) != 0 ||
        PxlSetSourceTxMode(pdev, PxlTxMode::Opaque) != 0 ||
        PxlSetRop(pdev, PxlRopOf(image.rop3)) != 0)
        return -1;
    if (PxlSetColorSpace(pdev, image.components == 1 ? kPxlColorSpaceGray : kPxlColorSpaceSrgb) !=
        0)
        return -1;
    // The turn must precede the cursor, which was computed for the turned page. Rotation 90 turns
    // by 270 here and by 90 after the image, a full circle that restores the page.
    if (image.rotation != 0 &&
        PxlSetPageRotation(pdev, static_cast<SHORT>(360 - image.rotation)) != 0)
        return -1;
    // The length announced here is image.total; DirectBltImage has already made sure that the
    // collected data has exactly that size, so the operator and the bytes that follow agree.
    if (PxlSetCursor(pdev, cursor) != 0 ||
        PxlBeginImage(pdev, kPxlDirectPixel, kPxlDepth8, image.imageWidth, image.imageHeight,
                      image.width, image.height) != 0 ||
        PxlReadImage(pdev, 0, image.imageHeight, kPxlCompressJpeg, 3, image.total) != 0)
        return -1;
    if (WriteAll(pdev, image.data) != 0) return -1;
    if (PxlEndImage(pdev) != 0) return -1;
    if (image.rotation != 0 && PxlSetPageRotation(pdev, static_cast<SHORT>(image.rotation)) != 0)
        return -1;
    return 0;
}

}  // namespace

int IsJobAccountFamily(IRenderPdevOwner* model) {
    if (model == nullptr) return 0;
    return TextIs(model, "pfsst_FeatureSet", "ZQ") && !TextIs(model, "PDLKind", "PS") ? 1 : 0;
}

int IsPrivateEscapeSupported(RenderPDEV* pdev, DWORD code, PrivateEscapeEntry* entry) {
    if (pdev == nullptr) return -1;
    if (code == 4354 && static_cast<DWORD>(GetDeviceItemTyped(pdev, 1333, kItemTypeLong)) != 0)
        return -1;
    const bool accountFamily = IsJobAccountFamily(pdev->owner) == 1;
    const PrivateEscapeState& state = pdev->escapes.pesc;
    const DWORD version = state.gateVersion;
    if (version < kGateVersionLow || version > kGateVersionHigh) return -1;
    for (const PrivateEscapeEntry& row : kEntries) {
        if (row.functionCode != code || row.minimumVersion > version) continue;
        if (entry != nullptr) {
            *entry = row;
            // Clears bits 2 and 3 in the caller's copy only, so 0x31F becomes 0x313; the table
            // stays as it is.
            if (code == 4356 && state.item4103Flag == 0) entry->capabilityFlags &= ~DWORD{0xC};
        }
        bool refused = false;
        // Code 4355 needs a colour device and is refused as soon as one of the other settings
        // rules it out. As it has a single row, a refusal ends the search with -1.
        if (code == 4355) {
            char flag[64] = {};
            refused = state.colorDevice == 0 ||
                      (GetDeviceItemTyped(pdev, 5202, kItemTypeByte) & 0xFF) == 1 ||
                      (GetOptionAttribute(pdev->owner, "OutputColor",
                                          "*CustomizeFlag:", sizeof(flag), flag) != 0 &&
                       std::strcmp(flag, "NotChange") == 0) ||
                      pdev->preConfigOutputColor != 0;
        } else if (code >= 4368 && code <= 4374) {
            refused = !accountFamily;
        }
        if (!refused) return 0;
    }
    return -1;
}

// Fills a local record and copies it to `out` only at the end, so a refused record leaves the
// caller's structure untouched.
bool LocateDirectImageRecord(const BYTE* record, ULONG size, DirectImageRecord* out) {
    if (record == nullptr || out == nullptr || size < kDirectImageRecordMinimum) return false;
    const DWORD given = ReadLe32(record);
    // A record length that claims more than the call holds is a lie; one
    // too short for the envelope leaves no transfer header.
    if (given != 0 && (given > size || given < kDirectImageRecordMinimum)) return false;
    // A given record length narrows the bound: with 200 given in a call of 500 bytes, parts beyond
    // byte 200 are refused.
    const uint64_t bound = given != 0 ? given : size;
    DirectImageRecord r;
    r.record = record;
    r.size = static_cast<ULONG>(bound);
    const DWORD parameters = ReadLe32(record + 8);
    if (parameters == 0 || !Inside(parameters, kDirectImageParametersSize, bound)) return false;
    r.parameters = record + parameters;
    const DWORD clip = ReadLe32(record + 36);
    if (clip != 0) {
        // Eight bytes hold the four 16-bit values of the rectangle.
        if (!Inside(clip, 8, bound)) return false;
        r.clip = record + clip;
    }
    r.total = ReadLe32(record + 12);
    r.pieceOffset = ReadLe32(record + 16);
    r.pieceLength = ReadLe32(record + 20);
    r.rotation = ReadLe16(record + 26);
    const DWORD data = ReadLe32(r.parameters + 20);
    if (!Inside(data, r.pieceLength, bound)) return false;
    r.pieceData = record + data;
    const DWORD header = ReadLe32(r.parameters + 24);
    if (header == 0 || !Inside(header, sizeof(BITMAPINFOHEADER), bound)) return false;
    r.bitmapHeader = record + header;
    r.rop = ReadLe32(r.parameters + 28);
    *out = r;
    return true;
}

// Walks from marker to marker without decoding, stepping over segments by their length, until a
// frame header turns up. Running out of bytes gives -1, so the frame header must lie within the
// bytes passed.
int ReadJpegComponents(const BYTE* bytes, size_t length, BYTE* components) {
    if (bytes == nullptr || components == nullptr) return -1;
    size_t pos = 0;
    while (pos < length) {
        if (bytes[pos] != 0xFF) {
            // On to the next marker; stuffed 0xFF 0x00 pairs are data.
            size_t q = pos + 1;
            while (q + 1 < length && !(bytes[q] == 0xFF && bytes[q + 1] != 0)) ++q;
            if (q + 1 >= length) return -1;
            pos = q;
            continue;
        }
        if (pos + 1 >= length) return -1;
        const BYTE marker = bytes[pos + 1];
        if (marker == 0xD8) {
            if (pos != 0) return -1;
            pos = 2;
        } else if (marker >= 0xD0 && marker <= 0xD7) {
            // Restart markers carry no length field, so only the marker's two bytes are skipped.
            pos += 2;
        } else if (IsSofMarker(marker)) {
            // The count sits after marker (2), length (2), precision (1), height (2) and width
            // (2), which makes it byte 9.
            if (pos + 9 >= length) return -1;
            *components = bytes[pos + 9];
            return 0;
        } else if (marker == 0xD9) {
            return -1;
        } else {
            if (pos + 3 >= length) return -1;
            // The length is big-endian and includes its own two bytes but not the marker: 00 10
            // moves on by 18. A length past the end simply ends the loop with -1.
            const size_t segment = (size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
            pos += 2 + segment;
        }
    }
    return -1;
}

// Later pieces and unreadable records answer 0, the same as a gray image, so 0 does not prove that
// the image is gray.
int IsDirectImageColor(const DirectImageRecord& record) {
    if (record.record == nullptr || record.pieceOffset != 0 || CheckPiece(record) != 0) return 0;
    BYTE components = 0;
    if (ReadJpegComponents(record.pieceData, record.pieceLength, &components) != 0) return 0;
    return components > 1 ? 1 : 0;
}

void DropDirectImage(RenderPDEV* pdev) {
    if (pdev != nullptr) pdev->escapes.directImage.reset();
}

int DirectBltImage(RenderPDEV* pdev, const DirectImageRecord& r, bool completes) {
    if (pdev == nullptr || r.record == nullptr) return -1;
    // IsDirectImageColor runs the piece checks itself, so a malformed piece cannot change the
    // page's colour mode here, before CheckPiece is called below.
    if (SideOpen(pdev) && pdev->jobRun.pageColorMode == 0 && IsDirectImageColor(r) == 1) {
        pdev->jobRun.pageColorMode = 2;
        pdev->jobRun.colorDecided = 2;
    }
    const int checked = CheckPiece(r);
    if (checked != 0) return checked;
    std::shared_ptr<DirectImagePending>& pending = pdev->escapes.directImage;
    // Offset 0 starts afresh and discards an unfinished image. The frame header has to be in this
    // first piece, since the component count is read only here.
    if (r.pieceOffset == 0) {
        pending.reset();
        BYTE components = 0;
        if (ReadJpegComponents(r.pieceData, r.pieceLength, &components) != 0 || components == 0)
            return -1;
        if (r.total > kDirectImageMaxTotal) return -5;
        auto image = std::make_shared<DirectImagePending>();
        const BYTE* p = r.parameters;
        image->x = ReadS16(p + 4);
        image->y = ReadS16(p + 6);
        image->width = ReadLe16(p + 8);
        image->height = ReadLe16(p + 10);
        image->imageWidth = ReadLe16(p + 16);
        image->imageHeight = ReadLe16(p + 18);
        image->rotation = r.rotation;
        // Keeps bits 16 to 23 of the raster operation: 0x00CC0020 gives 0xCC.
        image->rop3 = static_cast<BYTE>(r.rop >> 16);
        image->components = components;
        image->total = r.total;
        if (r.clip != nullptr) {
            image->hasClip = true;
            for (int i = 0; i < 4; ++i) image->clip[i] = ReadS16(r.clip + 2 * i);
        }
        pending = std::move(image);
    }
    if (pending == nullptr) return -1;
    DirectImagePending& image = *pending;
    // Pieces must join without gap or overlap. With 1,000 bytes held of a total of 1,500, the next
    // offset must be 1,000 and the length at most 500.
    if (r.pieceOffset != image.data.size() ||
        !Inside(image.data.size(), r.pieceLength, image.total))
        return -5;
    try {
        image.data.insert(image.data.end(), r.pieceData, r.pieceData + r.pieceLength);
    } catch (const std::bad_alloc&) {
        pending.reset();
        return -1;
    }
    if (!completes) return 0;
    // Moving the image out empties the slot first, so it is released whether or not the output
    // succeeds and a following transfer starts clean.
    std::shared_ptr<DirectImagePending> done = std::move(pending);
    if (done->data.size() != done->total) return -1;
    return EmitImage(pdev, *done);
}

}  // namespace Zqpf
