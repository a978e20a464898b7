/*
 * Writes the page-level parts of a PCL XL job: the session opening, page begins, placements, page
 * ends and the overlay stream. Depending on the bits of page.storeControl, the page-level writers
 * either send an operator at once or record its values as a mark in the page store.
 * ReplayStoredPage later walks a stored page, copying the raw bytes between the marks and turning
 * the selected marks back into operators, with a colour, tray and transform that may differ from
 * the recorded ones. The page's record, which carries its colour findings, has to be written
 * before that replay, since the colour is worked out before the first byte is copied. The form
 * path helpers at the end serve both printing an overlay and creating one.
 */
#include "render/pagecontrol/page_placement.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"
#include "platform/files.h"
#include "platform/library.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/imposition.h"
#include "render/pagecontrol/job_control.h"
#include "render/pagecontrol/job_info_record.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/placement_cache.h"

namespace Zqpf {

namespace {

constexpr BYTE kPxlOpBeginSession = 0x41;
constexpr BYTE kPxlOpOpenDataSource = 0x48;
constexpr WORD kPxlAttrDataOrg = 0x82;
constexpr WORD kPxlAttrMeasure = 0x86;
constexpr WORD kPxlAttrSourceType = 0x88;
constexpr WORD kPxlAttrUnitsPerMeasure = 0x89;
constexpr WORD kPxlAttrErrorReport = 0x8F;

constexpr WORD kItemResolutionX = 20;
constexpr WORD kItemResolutionY = 21;
constexpr WORD kItemErrorReporting = 1336;
constexpr WORD kItemFormFolder = 1829;
constexpr WORD kItemOverlayName = 340;
constexpr WORD kItemFormToCreate = 338;

constexpr UINT kFormExtensionId = 26103;
constexpr DWORD kOverlayChunk = 2048;
constexpr DWORD kReplayChunk = 1024;
constexpr size_t kMaxPathChars = 260;
constexpr size_t kFolderChars = 128;
constexpr size_t kFolderAndNameChars = 139;

// Offsets in a stored page record.
constexpr size_t kRecordColorSet = 36;
// The colour set starts at 36 with 12 bytes of counts and flags, so its colours start at 48 and
// must end by 112. The mode then takes the last four bytes: 112 + 4 = 116, the value of
// kPageRecordSize.
constexpr size_t kRecordColorMode = 112;

// Both bits must be set; one of them alone counts as not started.
bool Started(const RenderPDEV* pdev) {
    const DWORD bits = kPageStateStarted | kPageStateInitialised;
    return (pdev->page.pageState & bits) == bits;
}

// True only when all the given bits are set. The writers pass kStoreActive, kStoreCurrentPage and
// the bit of their own mark kind together, so a mark is recorded only when all three agree.
bool StoreBits(const RenderPDEV* pdev, DWORD bits) {
    return (pdev->page.storeControl & bits) == bits;
}

// An unavailable item reads as 0, so callers cannot tell it from an item whose value is 0. For
// text items the 0 becomes a null pointer, which ItemText turns into an empty string.
ULONG_PTR RawItem(RenderPDEV* pdev, WORD id, WORD type, DWORD length) {
    const ULONG_PTR v = GetDeviceItem(pdev, id, type, length);
    return v == kDeviceItemUnavailable ? 0 : v;
}

WORD ItemWord(RenderPDEV* pdev, WORD id) {
    return static_cast<WORD>(RawItem(pdev, id, kItemTypeWord, 2) & 0xFFFF);
}

std::u16string ItemText(RenderPDEV* pdev, WORD id) {
    const auto* text = reinterpret_cast<const char16_t*>(RawItem(pdev, id, kItemTypeText, 0));
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// A form's name comes from the job's settings: it names a file inside the
// form folder and nothing else.
bool IsPlainFileName(const std::u16string& name) {
    // Refusing both slashes and the colon keeps the name from leaving the form folder: "letter"
    // passes, while "a\b", "D:x" and ".." do not. An empty name is refused too, so a job without
    // the item gets no path.
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

// In PCL XL a value comes before the attribute tag that names it, so the order of the two writes
// is fixed. The tag is not written when the value failed.
int UByteAttr(RenderPDEV* pdev, BYTE value, WORD attr) {
    return PxlWriteUByte(pdev, value) != 0 || PxlWriteAttribute(pdev, attr) != 0 ? -1 : 0;
}

// memcpy lets the field sit at any offset of a byte record without regard to alignment. The
// readers copy the fields out the same way.
void PutDword(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
void PutFloat(BYTE* p, float v) { std::memcpy(p, &v, 4); }

// A borrowed pointer, null when the record has no output; the main entry points check pdev->output
// before they come here.
OutputStream* Stream(RenderPDEV* pdev) { return pdev->output.get(); }

// The overlay form of the job: the folder of item 1829 (at most 128
// characters) and the name of item 340 (the whole at most 139), completed
// by BuildFormFilePath.
bool OverlayPath(RenderPDEV* pdev, WORD nameItem, bool separatorOnlyWhenMissing,
                 std::u16string* path) {
    std::u16string folder = ItemText(pdev, kItemFormFolder);
    if (folder.size() > kFolderChars) folder.resize(kFolderChars);
    std::u16string name = folder;
    // With the flag clear, a backslash is added even after one that is already there. An empty
    // folder gives "\name" either way, which BuildFormFilePath then appends to the folder from
    // GetFormFolder.
    if (!separatorOnlyWhenMissing || name.empty() || name.back() != u'\\') name += u'\\';
    const std::u16string form = ItemText(pdev, nameItem);
    // The check covers the form name alone, before it is joined, because the folder itself rightly
    // contains separators.
    if (!IsPlainFileName(form)) return false;
    name += form;
    // The cut falls on the end of the name: a folder of the full 128 characters plus the backslash
    // leaves 10 characters for the form.
    if (name.size() > kFolderAndNameChars) name.resize(kFolderAndNameChars);
    return BuildFormFilePath(name.c_str(), pdev, path) && path->size() <= kMaxPathChars;
}

// The overlay file's size (reads of 2048 bytes), or -1 when it cannot be
// opened.  An empty file is deleted.
long long OverlaySize(const std::u16string& path) {
    const HANDLE file = FileOpen(path.c_str(), kFileReadOnly);
    if (file == INVALID_HANDLE_VALUE) return -1;
    std::vector<BYTE> buffer(kOverlayChunk);
    long long total = 0;
    for (;;) {
        DWORD done = 0;
        if (FileRead(file, buffer.data(), kOverlayChunk, &done) == 0 || done == 0) break;
        total += done;
    }
    CloseHandle(file);
    // Deleted only after the handle is closed, since an open handle can make the deletion fail.
    if (total == 0) DeleteFileW(path.c_str());
    return total;
}

// The overlay stream "MACRO": BeginStream, ReadStream with the size, the
// file's bytes, EndStream.  A failing write or a file that no longer holds
// the bytes announced stops the copy before EndStream.
int DefineOverlayStream(RenderPDEV* pdev, const std::u16string& path, DWORD size) {
    // The size is announced before the bytes, so exactly that many must follow; a reader of the
    // job would otherwise take later operators for stream data. The caller measures it with
    // OverlaySize first.
    if (PxlBeginStream(pdev) != 0 || PxlReadStream(pdev, size) != 0 ||
        PxlWriteDataLength(pdev, size) != 0)
        return -1;
    const HANDLE file = FileOpen(path.c_str(), kFileReadOnly);
    if (file == INVALID_HANDLE_VALUE) return -1;
    std::vector<BYTE> buffer(kOverlayChunk);
    DWORD left = size;
    int result = 0;
    while (left > 0) {
        DWORD done = 0;
        // Never asks for more than was announced, so a file that has grown since it was measured
        // adds nothing. A size of 5000 takes full reads of 2048 and 2048 bytes and a last one of
        // 904.
        const DWORD want = left < kOverlayChunk ? left : kOverlayChunk;
        // Zero bytes read while some are still owed counts as a failure, not as a normal end of
        // file.
        if (FileRead(file, buffer.data(), want, &done) == 0 || done == 0 ||
            OutputWrite(Stream(pdev), done, buffer.data()) != static_cast<LONG>(done)) {
            result = -1;
            break;
        }
        left -= done;
    }
    CloseHandle(file);
    if (result != 0) return -1;
    return PxlWriteByte(pdev, kPxlOpEndStream);
}

int ExecuteOverlay(RenderPDEV* pdev) {
    // The stream runs between a push and a pop of the graphics state, so what it changes there
    // does not carry over into the page's own drawing.
    if (PxlPushGS(pdev) != 0 || PxlExecStream(pdev) != 0 || PxlPopGS(pdev) != 0) return -1;
    return 0;
}

// Looks at the overlay file of the job and, when `define`, sends its
// stream.  Answers whether the file holds data; -1 in *result when the
// path does not fit.
bool PrepareOverlay(RenderPDEV* pdev, bool define, int* result) {
    // *result is written only on failure, so callers set it to 0 first. A path that cannot be
    // built is an error, whereas a missing or empty file just answers false and the job goes on
    // without an overlay.
    std::u16string path;
    if (!OverlayPath(pdev, kItemOverlayName, false, &path)) {
        *result = -1;
        return false;
    }
    const long long size = OverlaySize(path);
    // The stream's length is a 32-bit value.
    if (size <= 0 || size > 0xFFFFFFFFLL) return false;
    if (define) {
        if (DefineOverlayStream(pdev, path, static_cast<DWORD>(size)) != 0) *result = -1;
        // WritePhysicalPageBegin tests this flag, so it does not send the stream again on a later
        // call. ReplayPageBegin asks for the definition regardless of it.
        pdev->overlayDefined = 1;
    }
    return true;
}

// Layout of the page begin mark: colour byte at 0, media source at 1, size code at 2, custom width
// at 4 and height at 8, output paper at 12, tray at 44, page begin kind at 48, ending at 52.
// ReplayPageBegin reads the same offsets, so both must change together. It does not use byte 0,
// because the colour is worked out afresh at replay.
void BuildPageBeginRecord(RenderPDEV* pdev, BYTE m, BYTE s, BYTE z, float w, float h,
                          BYTE out[kPageBeginMarkSize]) {
    // Zeroing first gives the unused bytes at 3, at 46 and behind the paper head a fixed value in
    // the store.
    std::memset(out, 0, kPageBeginMarkSize);
    out[0] = m;
    out[1] = s;
    out[2] = z;
    PutFloat(out + 4, w);
    PutFloat(out + 8, h);
    // The paper record's slot is 32 bytes; the head fills its start.
    static_assert(sizeof(PaperHead) <= 32);
    std::memcpy(out + 12, &pdev->pageLayout.output, sizeof(PaperHead));
    const SHORT tray = static_cast<SHORT>(pdev->jobRun.currentTray);
    std::memcpy(out + 44, &tray, 2);
    PutDword(out + 48, pdev->page.pageBeginKind);
}

struct StoredPageColour {
    DWORD mode = 0;
    DistinctColorSet set;
};

// Reads back the colour part of what WriteStoredPageRecord saved; the offsets of the two must stay
// equal. Paper and orientation at the start of the record are not taken over here.
bool ReadStoredPageColour(RenderPDEV* pdev, WORD page, StoredPageColour* out) {
    BYTE record[kPageRecordSize] = {};
    if (PageStoreGetPageRecord(Stream(pdev), page, record) != 0) return false;
    DWORD flag = 0, value = 0;
    WORD found = 0, capacity = 0;
    std::memcpy(&flag, record + kRecordColorSet, 4);
    std::memcpy(&found, record + kRecordColorSet + 4, 2);
    std::memcpy(&capacity, record + kRecordColorSet + 6, 2);
    std::memcpy(&value, record + kRecordColorSet + 8, 4);
    out->set = DistinctColorSet{};
    out->set.active = flag;
    // The record is the engine's own, but its counts are still held to
    // the set's slots.
    out->set.capacity = capacity < kColorSetSlots ? capacity : kColorSetSlots - 1;
    // The capacity is used as the highest index, so a set holds up to capacity + 1 colours. A
    // record with capacity 3 and a count of 9 comes out with a count of 4, which bounds the loop
    // that merges two pages.
    out->set.count = found <= out->set.capacity + 1 ? found : out->set.capacity + 1;
    out->set.mode = value;
    std::memcpy(out->set.colors, record + kRecordColorSet + 12, sizeof out->set.colors);
    std::memcpy(&out->mode, record + kRecordColorMode, 4);
    return true;
}

// The record of a stored page: its paper head and orientation, the colour
// collection of the page and its colour mode.
int WriteStoredPageRecord(RenderPDEV* pdev, WORD page) {
    BYTE record[kPageRecordSize] = {};
    std::memcpy(record, &pdev->pageLayout.paper, sizeof(PaperHead));
    // The paper head has the first 32 bytes to itself; the static_assert in BuildPageBeginRecord
    // guards that size for this record as well.
    PutDword(record + 32, pdev->pageLayout.orientation);
    // The collection and the mode are copied as they stand at this moment, so the call belongs
    // after the page's drawing, once its colours are known.
    const DistinctColorSet& set = pdev->page.colorCollection;
    PutDword(record + kRecordColorSet, set.active);
    std::memcpy(record + kRecordColorSet + 4, &set.count, 2);
    std::memcpy(record + kRecordColorSet + 6, &set.capacity, 2);
    PutDword(record + kRecordColorSet + 8, set.mode);
    std::memcpy(record + kRecordColorSet + 12, set.colors, sizeof set.colors);
    PutDword(record + kRecordColorMode, pdev->jobRun.pageColorMode);
    return PageStoreSetPageRecord(Stream(pdev), page, record);
}

// The colour byte of a replayed page begin.
int ReplayPageColour(RenderPDEV* pdev, WORD p, WORD q, DWORD forced, BYTE* colour) {
    // Either page may be absent, marked by the kNoStoredPage bit; two present pages share one page
    // begin and their colours are joined. Besides the byte, the function sets page.colorSetCount
    // and jobRun.pageColorMode. The byte's low four bits are 1, 2 or 3, with 3 for a forced
    // colour, and with 2 the high four bits may carry a colour count.
    const bool pReal = (p & kNoStoredPage) == 0;
    const bool qReal = (q & kNoStoredPage) == 0;
    if (!pReal && !qReal) {
        *colour = forced != 0 ? 3 : 1;
        pdev->page.colorSetCount = 0;
        pdev->jobRun.pageColorMode = 1;
        return 0;
    }
    StoredPageColour first, second;
    bool haveFirst = false;
    if (pReal) {
        if (!ReadStoredPageColour(pdev, p, &first)) return -1;
        haveFirst = true;
    }
    if (qReal) {
        // A lone second page is read into `first`, so the code below finds the result there
        // whichever page is present.
        if (!ReadStoredPageColour(pdev, q, haveFirst ? &second : &first)) return -1;
        if (haveFirst) {
            // The second page's colours are merged only when the first page has an active
            // collection to add them to.
            for (WORD i = 0; i < second.set.count && i < kColorSetSlots && first.set.active != 0;
                 ++i)
                AddDistinctColor(&first.set, second.set.colors[i]);
        } else {
            haveFirst = true;
        }
    }
    // One page with mode 2 is enough to make the shared page begin mode 2. second.mode counts only
    // when both pages are present, since otherwise `second` was not read.
    const DWORD mode = (first.mode == 2 || (pReal && qReal && second.mode == 2)) ? 2 : 1;
    BYTE byte = 1;
    if (forced != 0)
        byte = 3;
    else
        byte = mode == 2 ? 2 : 1;
    // Packs the number of colours above the mode: 5 colours give (5 << 4) | 2 = 0x52. Only the low
    // four bits of the count fit. A forced byte of 3 is left as it is.
    if (byte == 2 && first.set.active != 0)
        byte = static_cast<BYTE>(((first.set.count & 0x0F) << 4) | 2);
    pdev->page.colorSetCount = first.set.active != 0 ? first.set.count : 0;
    pdev->jobRun.pageColorMode = mode;
    *colour = byte;
    return 0;
}

int ReplayPageBegin(RenderPDEV* pdev, const PageStoreMarkHeader& header, bool doBegin, BYTE colour,
                    WORD trayOverride) {
    if (header.length != kPageBeginMarkSize) return -1;
    BYTE record[kPageBeginMarkSize];
    // The record is read even when the page begin is not wanted. Its bytes lie in the page's data,
    // and if they were left unread the next CopyRawBytes would send them out as page content.
    if (PageStoreRead(Stream(pdev), kPageBeginMarkSize, record) != kPageBeginMarkSize) return -1;
    if (!doBegin) return 0;
    int result = 0;
    const JobSettings& js = pdev->jobSettings;
    const bool bookletOverlay = js.booklet != 0 && js.overlayStream != 0;
    bool overlayData = false;
    // Booklet jobs get their overlay here and not in WritePhysicalPageBegin, which skips both the
    // definition and the execution for them. The stream is defined before the page begin and
    // executed after it.
    if (bookletOverlay) overlayData = PrepareOverlay(pdev, true, &result);
    // The override replaces only the source byte sent to the printer; currentTray is still
    // restored from the record.
    const BYTE source =
        trayOverride != kNoTrayOverride ? static_cast<BYTE>(trayOverride) : record[1];
    // Puts back the output paper that was current when the page was recorded. ReplayPlacement
    // takes the printable area, margins and sheet height from it, so this must happen before the
    // page's placement marks are reached.
    std::memcpy(&pdev->pageLayout.output, record + 12, sizeof(PaperHead));
    SHORT tray = 0;
    std::memcpy(&tray, record + 44, 2);
    pdev->jobRun.currentTray = static_cast<WORD>(tray);
    std::memcpy(&pdev->page.pageBeginKind, record + 48, 4);
    float w = 0.0f, h = 0.0f;
    std::memcpy(&w, record + 4, 4);
    std::memcpy(&h, record + 8, 4);
    if (js.overlayRegistration == 0) result |= EmitPageBegin(pdev, colour, source, record[2], w, h);
    if (bookletOverlay && overlayData) result |= ExecuteOverlay(pdev);
    return result;
}

// Works out the final transform of a recorded logical page from the stored one and the one the
// caller wants. `transforms` may be null, meaning identity; otherwise it needs one entry without
// imposition and three with it, because entries 1 and 2 are chosen by the variant flags.
int ReplayPlacement(RenderPDEV* pdev, const PageStoreMarkHeader& header, bool doPlace,
                    const PageTransform* transforms) {
    if (header.length != kPlacementMarkSize) return -1;
    BYTE r[kPlacementMarkSize];
    // As with the page begin, the data is consumed before the flag is looked at, so a skipped
    // placement does not leak into the page's bytes.
    if (PageStoreRead(Stream(pdev), kPlacementMarkSize, r) != kPlacementMarkSize) return -1;
    if (!doPlace) return 0;
    PageTransform stored;
    std::memcpy(&stored, r, sizeof stored);
    DWORD variant2 = 0, variant3 = 0, wholeSheet = 0, orientation = 0;
    // The flag at offset 24 is recorded but not read back; only the two variants that change the
    // choice of transform matter here.
    std::memcpy(&variant2, r + 28, 4);
    std::memcpy(&variant3, r + 32, 4);
    std::memcpy(&wholeSheet, r + 36, 4);
    PaperHead paper;
    std::memcpy(&paper, r + 40, sizeof paper);
    std::memcpy(&orientation, r + 72, 4);

    const PageTransform identity;
    const PageTransform* t = transforms;
    const PageLayout& layout = pdev->pageLayout;
    PageTransform placement;
    if (layout.impositionNeeded == 0) {
        MultiplyPlacementTransforms(&placement, &stored, t != nullptr ? &t[0] : &identity);
    } else {
        const PageTransform* chosen = &identity;
        // The third variant wins when both flags are set.
        if (t != nullptr) chosen = variant3 != 0 ? &t[2] : (variant2 != 0 ? &t[1] : &t[0]);
        PageTransform m;
        MultiplyPlacementTransforms(&m, &stored, chosen);
        const float res = static_cast<float>(layout.resolutionX);
        const float pw = static_cast<float>(layout.output.printableWidth);
        const float ph = static_cast<float>(layout.output.printableHeight);
        float v = 0.0f, x = 0.0f, y = 0.0f;
        // v is the height the page is flipped about, x and y its offset. Without the second
        // variant they come from the page's own paper; a turned orientation uses the width as the
        // height and swaps the two offsets.
        if (variant2 == 0) {
            if (orientation == 0) {
                v = static_cast<float>(paper.height) * res;
                x = static_cast<float>(paper.leftOffset) * res;
                y = static_cast<float>(paper.topOffset) * res;
            } else {
                v = static_cast<float>(paper.width) * res;
                x = static_cast<float>(paper.topOffset) * res;
                y = static_cast<float>(paper.leftOffset) * res;
            }
        } else {
            // Without a printable area there is no half sheet to fit.
            if (!(pw > 0.0f) || !(ph > 0.0f)) return -1;
            // k is the scale at which a printable area, turned by a quarter, fits half the sheet:
            // its width must fit half the height, its height the width. With 2000 by 2800, a is
            // 0.714 and b is 1400 / 2000 = 0.7, so k is 0.7. The height is then the side margins
            // plus 1400 / 0.7 = 2000, or the top and bottom margins plus 2000 / 0.7 = 2857.
            const float a = pw / ph;
            const float b = (ph * 0.5f) / pw;
            const float k = b < a ? b : a;
            const PaperHead& o = layout.output;
            if (wholeSheet == 0 && layout.sheetLandscape != 0)
                v = (static_cast<float>(o.marginRight) + static_cast<float>(o.marginLeft) +
                     (ph * 0.5f) / k) *
                    res;
            else
                v = (static_cast<float>(o.marginBottom) + static_cast<float>(o.marginTop) +
                     pw / k) *
                    res;
            x = static_cast<float>(paper.leftOffset) * res;
            y = static_cast<float>(paper.topOffset) * res;
        }
        // The paper sizes are in tenths of a millimetre, 254 to the inch, so size * resolution /
        // 254 gives device units: 2970 at 600 per inch becomes about 7016. The horizontal
        // resolution serves both axes.
        v /= 254.0f;
        x /= 254.0f;
        y /= 254.0f;
        const float sheetH = static_cast<float>(layout.output.height) * res / 254.0f;
        PageTransform flipV;
        PreTranslateTransform(&flipV, 0.0f, v);
        PreMirrorTransformY(&flipV);
        PageTransform flipW;
        PreTranslateTransform(&flipW, 0.0f, sheetH);
        PreMirrorTransformY(&flipW);
        PageTransform move;
        move.tx = x;
        move.ty = y;
        PageTransform step;
        // The three products build move, flipV, m, flipW in that order. Matrix products do not
        // commute, so the steps cannot be exchanged. The second call passes `step` as both result
        // and operand, so MultiplyPlacementTransforms has to allow that.
        MultiplyPlacementTransforms(&step, &m, &flipW);
        MultiplyPlacementTransforms(&step, &flipV, &step);
        MultiplyPlacementTransforms(&placement, &move, &step);
    }
    // Stops infinities and NaN, which damaged stored values or an extreme scale could produce,
    // before they reach the output.
    if (!IsFiniteTransform(placement)) return -1;
    return ApplyPlacementTransform(pdev, placement) != 0 ? -1 : 0;
}

// Copies the raw bytes up to the next mark to the output.
int CopyRawBytes(RenderPDEV* pdev) {
    OutputStream* s = Stream(pdev);
    const PageStoreCursor& cursor = s->cursor;
    // The difference below is unsigned: a read position beyond the mark would wrap to a count near
    // 4 GB, so that case and a missing next mark are refused first.
    if (cursor.nextMark < 0 || cursor.readPosition > static_cast<DWORD>(cursor.nextMark)) return -1;
    DWORD left = static_cast<DWORD>(cursor.nextMark) - cursor.readPosition;
    BYTE buffer[kReplayChunk];
    while (left > 0) {
        // A run of 2500 bytes goes out as 1024, 1024 and 452. `left` reaches exactly 0 at the
        // mark, where ReplayMarks expects to read the header.
        const DWORD n = left < kReplayChunk ? left : kReplayChunk;
        if (PageStoreRead(s, n, buffer) != static_cast<LONG>(n) ||
            OutputWrite(s, n, buffer) != static_cast<LONG>(n))
            return -1;
        left -= n;
    }
    return 0;
}

// Alternates between the raw bytes before a mark and the mark itself, which keeps the recorded
// order. The flags only decide which marks become operators again; a mark that is not wanted is
// still checked and consumed. The first failing step ends the loop and its result is returned.
int ReplayMarks(RenderPDEV* pdev, WORD page, DWORD flags, const PageTransform* transforms,
                BYTE colour, WORD trayOverride) {
    OutputStream* s = Stream(pdev);
    if (PageStoreOpenPage(s, page) != 0) return -1;
    int result = 0;
    while (result == 0) {
        if (CopyRawBytes(pdev) != 0) {
            result = -1;
            break;
        }
        PageStoreMarkHeader header{};
        const int read = PageStoreReadChunk(s, &header);
        if (read != 0) break;  // the end of the page, or a store that cannot be read
        switch (header.kind) {
            case kMarkPageBegin:
                result = ReplayPageBegin(pdev, header, (flags & kReplayPageBegins) != 0, colour,
                                         trayOverride);
                break;
            case kMarkEndPage:
                if (header.length != 0)
                    result = -1;
                else if ((flags & kReplayEndPages) != 0)
                    result = PxlWriteByte(pdev, kPxlOpEndPage);
                break;
            // This mark produces no output; it is only checked to be empty.
            case kMarkSheetEnd:
                if (header.length != 0) result = -1;
                break;
            case kMarkPlacement:
                result =
                    ReplayPlacement(pdev, header, (flags & kReplayPlacements) != 0, transforms);
                break;
            case kMarkClipToPage:
                if (header.length != 0)
                    result = -1;
                else if ((flags & kReplayClips) != 0)
                    result = PxlWriteByte(pdev, kPxlOpSetClipToPage);
                break;
            // The data of an unknown kind cannot be interpreted, and going on would send it out as
            // page bytes, so the replay fails.
            default:
                result = -1;
                break;
        }
    }
    // The page is left however the replay ended.
    s->cursor.state = kCursorIdle;
    return result;
}

}  // namespace

// The paper type the job's settings choose, by its keyword, which the
// printer matches against the types it knows; empty when the model has none.
static std::string MediaTypeOf(RenderPDEV* pdev) {
    IDeviceModelMgr* manager = pdev->owner != nullptr
                                   ? static_cast<IDeviceModelMgr*>(pdev->owner->GetDeviceModelMgr())
                                   : nullptr;
    std::string option;
    // Only S_OK counts; another success code such as S_FALSE also gives the empty type.
    if (manager == nullptr || manager->GetOptionString("MediaType", option) != S_OK) return {};
    return option;
}

// ---- Session ---------------------------------------------------------------

int WriteBeginSession(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    const PxlErrorReport errorReport = RawItem(pdev, kItemErrorReporting, kItemTypeLong, 4) != 0
                                           ? kSessionErrorReport
                                           : PxlErrorReport::None;
    // A resolution the items cannot give is the engine's default, as for
    // the page layout: a session without units cannot be drawn in.
    WORD y = ItemWord(pdev, kItemResolutionY);
    WORD x = ItemWord(pdev, kItemResolutionX);
    // x is settled before y because y falls back to it: 0 and 0 give 600 by 600, while x = 1200
    // with y = 0 gives 1200 by 1200. The signed view also rejects words above 32767.
    if (static_cast<SHORT>(x) <= 0) x = 600;
    if (static_cast<SHORT>(y) <= 0) y = x;
    int result = 0;
    if (PxlWriteUInt16Xy(pdev, x, y) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrUnitsPerMeasure) != 0 ||
        UByteAttr(pdev, PxlByte(PxlMeasure::Inch), kPxlAttrMeasure) != 0 ||
        UByteAttr(pdev, PxlByte(errorReport), kPxlAttrErrorReport) != 0 ||
        PxlWriteByte(pdev, kPxlOpBeginSession) != 0)
        result = -1;
    if (UByteAttr(pdev, PxlByte(PxlDataSource::Default), kPxlAttrSourceType) != 0 ||
        UByteAttr(pdev, PxlByte(PxlDataOrg::LowByteFirst), kPxlAttrDataOrg) != 0 ||
        PxlWriteByte(pdev, kPxlOpOpenDataSource) != 0)
        return -1;
    // Bytes gathered before the session existed can go out only now that it and its data source
    // are open. They are cleared even after a failed write, so a later call cannot send them
    // twice.
    if (!pdev->pendingSessionBytes.empty()) {
        const DWORD size = static_cast<DWORD>(pdev->pendingSessionBytes.size());
        if (OutputWrite(Stream(pdev), size, pdev->pendingSessionBytes.data()) !=
            static_cast<LONG>(size))
            result = -1;
        pdev->pendingSessionBytes.clear();
    }
    return result;
}

// ---- Page begin ------------------------------------------------------------

int EmitPageBegin(RenderPDEV* pdev, BYTE colorMode, BYTE mediaSource, BYTE mediaSizeCode,
                  float customWidth, float customHeight) {
    // Sends everything that opens a physical page, in fixed order: comments, the page begin, the
    // job info and possibly one more comment. Failures are gathered with |=, so the later steps
    // still run and the answer is 0 only if all of them returned 0.
    if (pdev == nullptr) return -1;
    int result = 0;
    // Drops the colour count that ReplayPageColour may have packed into the high bits: 0x52 is
    // kind 2 here. Kind 3 gets no colour comment.
    const BYTE kind = colorMode & 0x0F;
    if (kind == 1) result |= PxlWriteComment(pdev, "ZQPC=01");
    if (kind == 2) result |= PxlWriteComment(pdev, "ZQPC=03");
    const DWORD code = pdev->page.directionCode;
    char text[8] = {};
    // "ZQDD=" and two digits fill seven of the eight bytes, leaving one for the terminator. Codes
    // outside 1 to 4 are written as 00.
    std::snprintf(text, sizeof text, "ZQDD=%02d",
                  (code >= 1 && code <= 4) ? static_cast<int>(code) : 0);
    result |= PxlWriteComment(pdev, text);
    const bool custom = mediaSizeCode == kMediaSizeCustom;
    const std::string mediaType = MediaTypeOf(pdev);
    result |= PxlBeginPage(pdev, PxlOrientation::Portrait, mediaSource,
                           custom ? static_cast<WORD>(0x8000) : WORD{mediaSizeCode}, customWidth,
                           customHeight, mediaType.c_str());
    result |= AddJobInfoPage(pdev, custom ? 1 : 0);
    const DWORD setKind = pdev->page.colorSetKind;
    // The range check also protects the table below, which is indexed with setKind - 1.
    if (pdev->page.colorSetWord != 0 && setKind >= 1 && setKind <= 6) {
        static const BYTE kValues[6] = {0x01, 0x04, 0x02, 0x08, 0x10, 0x20};
        BYTE v = kValues[setKind - 1];
        if (pdev->page.colorSetFlag == 1) v |= 0x40;
        // The last 0 ends the string. The table holds no zero and the flag only adds a bit, so v
        // cannot end it early.
        const char data[5] = {'E', 'J', 2, static_cast<char>(v), 0};
        result |= PxlWriteComment(pdev, data);
    }
    return result;
}

int WritePhysicalPageBegin(RenderPDEV* pdev, BYTE colorMode, BYTE mediaSource, BYTE mediaSizeCode,
                           float customWidth, float customHeight) {
    if (pdev == nullptr || pdev->output == nullptr || !Started(pdev)) return -1;
    const JobSettings& js = pdev->jobSettings;
    int result = 0;
    bool overlayData = false;
    if (js.overlayStream != 0) {
        // Outside booklets the stream is defined once, ahead of the first physical page's begin,
        // and later pages only execute it.
        const bool define =
            js.booklet == 0 && pdev->jobRun.physicalPage == 0 && pdev->overlayDefined == 0;
        overlayData = PrepareOverlay(pdev, define, &result);
        // Without data the error means the path could not be built, and the page is given up. When
        // the data is there but sending the stream failed, the page is still begun and -1 is
        // returned at the end.
        if (result != 0 && !overlayData) return -1;
    }
    pdev->overlayHasData = overlayData ? 1 : 0;
    if (StoreBits(pdev, kStoreActive | kStoreCurrentPage | kStorePageBeginMarks)) {
        BYTE record[kPageBeginMarkSize];
        BuildPageBeginRecord(pdev, colorMode, mediaSource, mediaSizeCode, customWidth, customHeight,
                             record);
        if (js.overlayRegistration == 0 &&
            PageStoreMark(Stream(pdev), kMarkPageBegin, kPageBeginMarkSize, record) != 0)
            result = -1;
        // Balanced by the PxlPopGS in WriteEndPage. The push depends on the page begin bit and the
        // pop on the end page bit, so both bits must have the same state over the whole page.
        if (PxlPushGS(pdev) != 0) result = -1;
    } else if (js.overlayRegistration == 0) {
        result |=
            EmitPageBegin(pdev, colorMode, mediaSource, mediaSizeCode, customWidth, customHeight);
    }
    // The overlay is executed right after the page begin, so the page's own content is drawn over
    // it. Blank sides stay without it.
    if (js.booklet == 0 && js.overlayStream != 0 &&
        (pdev->page.pageState & kPageStateBlankSide) == 0 && overlayData)
        result |= ExecuteOverlay(pdev);
    return result;
}

// ---- Placement and page end ------------------------------------------------

int WriteLogicalPagePlacement(RenderPDEV* pdev, const PageTransform& transform) {
    if (pdev == nullptr) return -1;
    const DWORD open = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen;
    // With no sheet side open there is nothing to place, which is not an error.
    if ((pdev->page.pageState & open) != open) return 0;
    if (StoreBits(pdev, kStoreActive | kStoreCurrentPage | kStorePlacementMarks)) {
        // Layout of the placement mark: transform at 0, the three variant flags at 24, 28 and 32,
        // the whole-sheet flag at 36, the page's paper at 40 and its orientation at 72, ending at
        // 76. ReplayPlacement reads these offsets, and the transform must not grow beyond its 24
        // bytes.
        BYTE record[kPlacementMarkSize] = {};
        std::memcpy(record, &transform, sizeof transform);
        const DWORD bits = pdev->page.storeControl;
        PutDword(record + 24, (bits & kPlacementVariant1) != 0 ? 1 : 0);
        PutDword(record + 28, (bits & kPlacementVariant2) != 0 ? 1 : 0);
        PutDword(record + 32, (bits & kPlacementVariant3) != 0 ? 1 : 0);
        PutDword(record + 36, pdev->page.wholeSheet);
        std::memcpy(record + 40, &pdev->pageLayout.paper, sizeof(PaperHead));
        PutDword(record + 72, pdev->pageLayout.orientation);
        // A lost mark only costs the page its placement at replay.
        PageStoreMark(Stream(pdev), kMarkPlacement, kPlacementMarkSize, record);
        // While recording, the transform is only handed on to be held, because the placement that
        // counts is worked out from the mark at replay.
        HoldPlacementTransform(pdev, transform);
        return 0;
    }
    return ApplyPlacementTransform(pdev, transform) != 0 ? -1 : 0;
}

int WriteEndPage(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr || !Started(pdev)) return -1;
    if (StoreBits(pdev, kStoreActive | kStoreCurrentPage | kStoreEndPageMarks)) {
        // The pop comes before the mark, so at replay it lies among the page's raw bytes, ahead of
        // the place where the end of the page is written.
        if (PxlPopGS(pdev) != 0) return -1;
        return PageStoreMark(Stream(pdev), kMarkEndPage, 0, nullptr) != 0 ? -1 : 0;
    }
    return PxlWriteByte(pdev, kPxlOpEndPage);
}

int WriteEndSheetSideMark(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    // The end of a sheet side exists only as a mark; when pages go straight to the output there is
    // nothing to write.
    if (!StoreBits(pdev, kStoreActive | kStoreCurrentPage | kStoreSideEndMarks)) return 0;
    return PageStoreMark(Stream(pdev), kMarkSheetEnd, 0, nullptr) != 0 ? -1 : 0;
}

// ---- Replay ----------------------------------------------------------------

int ReplayStoredPage(RenderPDEV* pdev, WORD page, DWORD replayFlags,
                     const PageTransform* transforms, WORD secondPage, DWORD forcedColor,
                     WORD trayOverride) {
    if (pdev == nullptr || pdev->output == nullptr || !Started(pdev)) return -1;
    if ((pdev->page.storeControl & kStoreActive) == 0) return 0;
    // A page cannot be paired with itself. The test is skipped when `page` is absent, so two
    // absent pages are accepted.
    if ((page & kNoStoredPage) == 0 && page == secondPage) return -1;
    BYTE colour = 1;
    // Runs even when `page` is absent, so the colour state is set for a second page standing alone
    // or for an empty side. Only then does the function return without replaying anything.
    if (ReplayPageColour(pdev, page, secondPage, forcedColor, &colour) != 0) return -1;
    if ((page & kNoStoredPage) != 0) return 0;
    PlacementCache& cache = pdev->placement;
    // The cache's compare setting is off during the replay and put back afterwards, also when the
    // replay failed, so the caller finds it unchanged.
    const DWORD compare = cache.compare;
    cache.compare = 0;
    const int result = ReplayMarks(pdev, page, replayFlags, transforms, colour, trayOverride);
    cache.compare = compare;
    return result;
}

int RenderStoredPages(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    OutputStream* s = Stream(pdev);
    // A replay already running uses the same cursor, and a second one would move it away.
    if (s->cursor.state == kCursorReplaying) return -1;
    int result = 0;
    // The page being stored is the one after those already ended.
    const WORD page = static_cast<WORD>(s->firstPage + s->pageCount);
    if ((pdev->page.storeControl & kStoreCurrentPage) != 0) {
        // The page's record carries what its replayed page begin announces:
        // the colour found while it was stored.
        if (WriteStoredPageRecord(pdev, page) != 0) result = -1;
        // Ending the page moves it among the finished ones, so `page` is computed before this
        // call, and the replay can open the page only after it.
        if (PageStoreEndPage(s) != 0) result = -1;
        pdev->page.storeControl &= ~DWORD{0x003F};
    }
    // Only page begins are written again; recorded placements, clips and page ends are consumed
    // without output. As storeControl is 0 afterwards, a following WriteEndPage writes the
    // operator itself.
    result |=
        ReplayStoredPage(pdev, page, kReplayPageBegins, nullptr, kNoStoredPage, 0, kNoTrayOverride);
    // The store is dropped whether or not the replay succeeded, and only after it, since the
    // replay reads from it.
    PageStoreReset(s);
    pdev->page.storeControl = 0;
    return result;
}

// ---- Overlay form files ----------------------------------------------------

bool BuildFormFilePath(const char16_t* formName, RenderPDEV* pdev, std::u16string* path) {
    if (formName == nullptr || path == nullptr) return false;
    const std::u16string name(formName);
    std::u16string full;
    // A name counts as a full path if it contains a double backslash anywhere or if its first
    // backslash follows a colon: "D:\forms\a" is used as it stands, while "\a" or "a" is put
    // behind the form folder.
    const size_t firstBackslash = name.find(u'\\');
    const bool unc = name.find(u"\\\\") != std::u16string::npos;
    const bool drive = firstBackslash != std::u16string::npos && firstBackslash > 0 &&
                       name[firstBackslash - 1] == u':';
    if (unc || drive) {
        full = name;
    } else {
        const std::u16string folder = GetFormFolder(pdev);
        if (folder.empty()) return false;
        // No separator is inserted, so either the folder must end with a backslash or the name
        // must begin with one.
        full = folder + name;
    }
    WCHAR extension[8] = {};
    HINSTANCE resources =
        pdev != nullptr && pdev->output != nullptr ? pdev->output->resourceLibrary : nullptr;
    if (resources == nullptr) resources = GetResourceDll();
    // The count of 4 includes the terminator, so the extension has at most three characters.
    // Without one the function fails and does not build a name lacking it.
    const int length =
        resources != nullptr ? LoadStringW(resources, kFormExtensionId, extension, 4) : 0;
    if (length <= 0) return false;
    full += u'.';
    full.append(extension, static_cast<size_t>(length));
    // Allows 260 characters without the terminator. *path is assigned only after this check, so a
    // failure leaves it as it was.
    if (full.size() >= kMaxPathChars + 1) return false;
    *path = full;
    return true;
}

int OpenFormCreationOutput(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->output == nullptr) return -1;
    std::u16string path;
    if (!OverlayPath(pdev, kItemFormToCreate, true, &path)) return -1;
    const size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string::npos) return -1;
    // Keeps the trailing backslash. The folder has to exist before OutputOpenFile can create the
    // form in it.
    const std::u16string folder = path.substr(0, slash + 1);
    OutputStream* stream = Stream(pdev);
    if (CreateFolderPath(stream->resourceLibrary, folder.c_str()) != 0) return -1;
    stream->messageTextId = kWriteErrorOverlayTextId;
    // Only a stream that goes to the printer is redirected; in any other mode the call still
    // answers 0 and opens no file. The mode changes after the file is open, so a failed open does
    // not leave the stream in file mode without a sink.
    if (stream->mode == kOutputPrinter) {
        if (OutputOpenFile(stream, path.c_str()) != 0) return -1;
        stream->mode = kOutputFile;
    }
    return 0;
}

}  // namespace Zqpf
