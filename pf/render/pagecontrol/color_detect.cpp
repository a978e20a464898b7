/*
 * Tests solid colours, direct images and palette images for gray, and turns the current side into
 * a colour page at the first pixel that fails. The image and solid-colour entries pass through one
 * dispatcher that picks the direct or palette classifier from kind and depth. Two job fields carry
 * the outcome between calls, so later drawing on a decided side skips the pixel work. The
 * classifiers touch no job state, which lets the colour context's peers use them as well. The
 * quarter-turn copy at the end shares just the size limit with the rest.
 */
#include "render/pagecontrol/color_detect.h"

#include <algorithm>
#include <cstring>

#include "render/frontend/render_pdev.h"
#include "render/pclxl/color_context.h"
#include "render/pclxl/distinct_color_set.h"

namespace Zqpf {

namespace {

constexpr DWORD kSideOpen = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen;
constexpr DWORD kColorPage = 2;
// The largest image the classifiers and the turn look at: its byte counts
// stay far from overflowing.
constexpr DWORD kMaxSide = 0x100000;

// All three state bits must be set together; a side that is started but not yet initialised and
// open does not count.
bool SideOpen(const RenderPDEV* pdev) { return (pdev->page.pageState & kSideOpen) == kSideOpen; }

// Any value other than the exact test falls to the near test, so the public classifiers reject
// unknown tests before they call this.
bool Gray(const BYTE* p, int test) {
    return test == kGrayTestExact ? p[0] == p[1] && p[1] == p[2]
                                  : IsNearGray(p[0], p[1], p[2]) != 0;
}

BYTE GrayResult(int test) { return test == kGrayTestExact ? kAllExactGray : kAllNearGray; }

int TestOf(const RenderPDEV* pdev) {
    return pdev->jobSettings.nearGrayAsGray != 0 ? kGrayTestNear : kGrayTestExact;
}

// Both fields are needed: a nonzero pageColorMode makes DetectImageColor return early, while
// colorDecided is what DetectBitmapColor looks at.
void MarkColorPage(RenderPDEV* pdev) {
    pdev->jobRun.pageColorMode = kColorPage;
    pdev->jobRun.colorDecided = kColorPage;
}

BYTE Classify(const BYTE* pixels, size_t bytes, DWORD width, DWORD height, const BYTE* palette,
              DWORD paletteCount, DWORD kind, DWORD bits, int test) {
    if (kind == kImageKindDirect && bits == 24)
        return IsRgbImageGray(pixels, bytes, width, height, test);
    // A null palette is refused here, although IsPaletteImageGray itself would accept one with a
    // count of zero.
    if (kind == kImageKindPalette && (bits == 1 || bits == 4 || bits == 8) && palette != nullptr)
        return IsPaletteImageGray(pixels, bytes, width, height, palette, paletteCount, bits, test);
    return kNotClassified;
}

// The colour context's peers: colours are three bytes each.
int PeerIsRgbImageGray(RenderPDEV*, const BYTE* colors, DWORD count) {
    // The colours are passed as an image one row high, so a count above kMaxSide comes back as not
    // classified.
    return IsRgbImageGray(colors, size_t{count} * 3, count, 1, kGrayTestExact);
}
int PeerDetectBitmapColor(RenderPDEV* pdev, const BYTE* colors, DWORD count) {
    return DetectBitmapColor(pdev, colors, size_t{count} * 3, count, 1, nullptr, 0,
                             kImageKindDirect, 24);
}

}  // namespace

int IsNearGray(BYTE r, BYTE g, BYTE b) {
    if (r == g && g == b) return 1;
    static const double kTolerance[4] = {5, 5, 5, 2};
    const double mean = (static_cast<double>(r) + g + b) / 3.0;
    // The mean picks the tolerance. For 100, 104, 108 it is 104, quarter 1, tolerance 5, and both
    // ends lie within 99 to 109: gray. For 200, 203, 206 it is 203, quarter 3, tolerance 2, and
    // 200 is below 201: not gray.
    const int quarter = std::min(static_cast<int>(mean / 64.0), 3);
    const double tolerance = kTolerance[quarter];
    const BYTE low = std::min({r, g, b});
    const BYTE high = std::max({r, g, b});
    return low >= mean - tolerance && high <= mean + tolerance ? 1 : 0;
}

BYTE IsRgbImageGray(const BYTE* pixels, size_t bytes, DWORD width, DWORD height, int test) {
    if (test != kGrayTestExact && test != kGrayTestNear) return kNotClassified;
    // An image without rows counts as gray even when its pixel pointer is null, so this comes
    // before the pointer check.
    if (height == 0) return GrayResult(test);
    if (pixels == nullptr || width > kMaxSide || height > kMaxSide) return kNotClassified;
    const size_t count = size_t{width} * height;
    // Dividing the buffer size avoids a product that could overflow. A 10 x 10 image needs 300
    // bytes; with 299 the quotient is 99 and the image is refused.
    if (count > bytes / 3) return kNotClassified;
    for (size_t i = 0; i < count; ++i)
        if (!Gray(pixels + 3 * i, test)) return kColorFound;
    return GrayResult(test);
}

BYTE IsPaletteImageGray(const BYTE* pixels, size_t bytes, DWORD width, DWORD height,
                        const BYTE* palette, DWORD paletteCount, DWORD bits, int test) {
    if (test != kGrayTestExact && test != kGrayTestNear) return kNotClassified;
    if (bits != 1 && bits != 4 && bits != 8) return kNotClassified;
    if (palette == nullptr && paletteCount != 0) return kNotClassified;
    bool allGray = true;
    // The loop ends at the first coloured entry. No byte size comes with the palette, so the
    // caller must pass a count that its memory really holds.
    for (DWORD i = 0; i < paletteCount && allGray; ++i) allGray = Gray(palette + 3 * i, test);
    // A gray palette makes a gray image whatever its pixels.
    if (allGray || height == 0) return GrayResult(test);
    if (pixels == nullptr || width > kMaxSide || height > kMaxSide) return kNotClassified;
    // Rows round up to whole bytes: 10 pixels of 4 bits give 47 / 8 = 5. A width of zero gives
    // zero row bytes, which the next check must not divide by.
    const size_t rowBytes = (size_t{width} * bits + 7) / 8;
    if (rowBytes != 0 && height > bytes / rowBytes) return kNotClassified;
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* row = pixels + rowBytes * y;
        for (DWORD x = 0; x < width; ++x) {
            const size_t bit = size_t{x} * bits;
            const BYTE byte = row[bit / 8];
            DWORD index = byte;
            // The shift and the cast to BYTE drop the pixels to the left, and the right shift
            // brings the wanted one down. For byte 0x3A, x = 0 gives 3 and x = 1 gives 0xA0 >> 4 =
            // 10.
            if (bits == 4) index = static_cast<BYTE>(byte << (bit % 8)) >> 4;
            if (bits == 1) index = static_cast<BYTE>(byte << (bit % 8)) >> 7;
            // An index beyond the palette has no colour to tell.
            if (index >= paletteCount) return kNotClassified;
            if (!Gray(palette + 3 * index, test)) return kColorFound;
        }
    }
    // Reached when the palette holds a colour that no pixel uses.
    return GrayResult(test);
}

int DetectImageColor(BYTE* result, DistinctColorSet* /*collection*/, RenderPDEV* pdev,
                     const BYTE* pixels, size_t bytes, DWORD width, DWORD height,
                     const BYTE* palette, DWORD paletteCount, DWORD kind, DWORD bits) {
    if (result != nullptr) *result = kNotClassified;
    if (result == nullptr || pdev == nullptr || pixels == nullptr) return -1;
    // Returning 0 here leaves *result at kNotClassified, so a caller must not read 0 as proof that
    // the pixels were examined.
    if (!SideOpen(pdev) || pdev->jobRun.pageColorMode != 0) return 0;
    const BYTE found =
        Classify(pixels, bytes, width, height, palette, paletteCount, kind, bits, TestOf(pdev));
    *result = found;
    // A gray result changes no job field, so the next drawing on this side is still tested.
    if (found == kColorFound) MarkColorPage(pdev);
    return found == kNotClassified ? -1 : 0;
}

int DetectBitmapColor(RenderPDEV* pdev, const BYTE* pixels, size_t bytes, DWORD width, DWORD height,
                      const BYTE* palette, DWORD paletteCount, DWORD kind, DWORD bits) {
    if (pdev == nullptr || pixels == nullptr) return -1;
    if (pdev->jobRun.colorDecided == kColorPage) return kColorFound;
    const bool open = SideOpen(pdev);
    // Without an open side the job's near-gray setting is ignored, and a colour found is reported
    // but marks no page.
    const int test = open && pdev->jobSettings.nearGrayAsGray != 0 ? kGrayTestNear : kGrayTestExact;
    const BYTE found =
        Classify(pixels, bytes, width, height, palette, paletteCount, kind, bits, test);
    if (found == kNotClassified) return -1;
    if (found == kColorFound && open) MarkColorPage(pdev);
    return found;
}

int DetectSolidColor(RenderPDEV* pdev, ULONG color) {
    if (pdev == nullptr) return -1;
    // The low byte comes first and the top byte is dropped: 0x00804020 becomes 0x20, 0x40, 0x80.
    // The classifier's verdict stays in the local result; the caller sees just 0 or -1.
    const BYTE pixel[3] = {static_cast<BYTE>(color & 0xFF), static_cast<BYTE>((color >> 8) & 0xFF),
                           static_cast<BYTE>((color >> 16) & 0xFF)};
    BYTE result = kNotClassified;
    return DetectImageColor(&result, nullptr, pdev, pixel, sizeof pixel, 1, 1, nullptr, 0,
                            kImageKindDirect, 24);
}

void InstallColorDetectionPeers(RenderPDEV* pdev) {
    if (pdev == nullptr) return;
    // Slots already filled are kept, so a peer set earlier wins and a repeated call changes
    // nothing.
    if (pdev->colorPeers.isRgbImageGray == nullptr)
        pdev->colorPeers.isRgbImageGray = &PeerIsRgbImageGray;
    if (pdev->colorPeers.detectBitmapColor == nullptr)
        pdev->colorPeers.detectBitmapColor = &PeerDetectBitmapColor;
}

int RotateImageQuarterTurn(DWORD width, DWORD height, DWORD stride, DWORD bits, const BYTE* pixels,
                           const BYTE** output, ImageTurnBuffer* buffer) {
    if (output == nullptr || buffer == nullptr || pixels == nullptr) return 1;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 1;
    if (width > kMaxSide || height > kMaxSide) return 1;
    const size_t bpp = bits / 8;
    // The stride may be longer than the pixels of a row, which allows padded source rows; the
    // output rows are packed.
    if (stride < width * bpp) return 1;
    const size_t outRow = size_t{height} * bpp;
    const size_t size = outRow * width;
    // The buffer never shrinks, so its size can exceed this image. It is cleared before the copy
    // starts, so the source must not lie inside it, and *output from an earlier turn is no longer
    // usable.
    if (buffer->bytes.size() < size)
        buffer->bytes.assign(size, 0);
    else
        std::fill(buffer->bytes.begin(), buffer->bytes.end(), BYTE{0});
    BYTE* out = buffer->bytes.data();
    for (DWORD y = 0; y < height; ++y) {
        // This is a clockwise turn: with height 3, source row 0 fills the last output column, 3 -
        // 1 - 0 = 2, and source row 2 fills column 0.
        const BYTE* row = pixels + size_t{stride} * y;
        for (DWORD x = 0; x < width; ++x)
            std::memcpy(out + outRow * x + (size_t{height} - 1 - y) * bpp, row + x * bpp, bpp);
    }
    *output = out;
    return 0;
}

}  // namespace Zqpf
