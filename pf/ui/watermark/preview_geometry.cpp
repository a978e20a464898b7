/*
 * Converts between the lengths of the paper description and the pixels of the watermark preview.
 * GetPreviewPrintableArea yields micrometres, and GetPreviewUserMargins uses that rectangle to
 * turn stored margins into page pixels. ComputePreviewPageBox places the miniature page;
 * DragToOffsets then combines that box, the margins and the printable rectangle into offsets from
 * an anchor. No state is shared, so the unit of each result is what matters: the printable area
 * has to be converted to page pixels before it goes into DragToOffsets.
 */
#include "ui/watermark/preview_geometry.h"

#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/paper_info.h"

namespace Zqpf {

namespace {

// Takes the whole string or nothing: "12 " and "+12" both fail, and `value` keeps its old content
// on failure.
bool Number(const std::string& text, LONG& value) {
    long long parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (parsed < -2147483647LL || parsed > 2147483647LL) return false;
    value = static_cast<LONG>(parsed);
    return true;
}

// The first `count` numbers of an option attribute.
bool Numbers(IDataMgr* data, const std::string& paper, const char* name, size_t count,
             std::vector<LONG>& out) {
    // Values beyond `count` are ignored. A bad number part way leaves `out` partly filled, so
    // callers use it only after true.
    std::vector<std::string> values;
    if (data->GetOptionDDAttribute("PaperSize", paper, name, values) != S_OK ||
        values.size() < count)
        return false;
    out.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (!Number(values[i], out[i])) return false;
    }
    return true;
}

// Adding 0.5 before truncating rounds a positive length to the nearest pixel: 25400 at 600 dpi
// gives 600.4999..., hence 600.
LONG PagePixels(long long micrometres, int dpi) {
    return static_cast<LONG>(
        std::trunc(static_cast<double>(micrometres) / 1000.0 * 0.03937007859349251 * dpi + 0.5));
}

// Halves away from zero.
LONG RoundHalfAway(float value) { return static_cast<LONG>(std::lround(value)); }

}  // namespace

// Works in float where PagePixels works in double, so the two may differ by a pixel near a half
// and are not interchangeable.
LONG PreviewPixels(LONG micrometres, int dpi) {
    return static_cast<LONG>(std::trunc(
        static_cast<float>(micrometres) * 0.03937008f * static_cast<float>(dpi) / 1000.0f + 0.5f));
}

bool GetPreviewPrintableArea(IDataMgr* data, const std::string& paper, PreviewRect& area) {
    if (data == nullptr) return false;
    std::vector<LONG> v;
    if (IsCurrentOption(data, "PDLKind", "PS")) {
        if (!Numbers(data, paper, "ImageableArea", 4, v)) return false;
        // The attribute's order is not the struct's: values 200, 10, 100, 20 become left 20, top
        // 10, right 100, bottom 200.
        area = {v[3], v[1], v[2], v[0]};
        return true;
    }
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    LONG ox = 0;
    LONG oy = 0;
    // rfind with position 0 looks only at the start of the name, so this is a prefix test.
    if (paper.rfind("ZQC_", 0) == 0 || paper.rfind("ZQL_", 0) == 0) {
        CPaperInfo::GetCustomPrintableOrigin(manager, "*CustPrintableOriginX:", &ox);
        CPaperInfo::GetCustomPrintableOrigin(manager, "*CustPrintableOriginY:", &oy);
    } else {
        CPaperInfo::GetPrintableOrigin(manager, paper, &ox, &oy);
    }
    if (!Numbers(data, paper, "PaperDimension", 2, v)) return false;
    // With a 210000 x 297000 paper and an origin of 5000, 5000 the area runs from 5000, 5000 to
    // 205000, 292000. `area` is written only on success.
    area = {ox, oy, v[0] - ox, v[1] - oy};
    return true;
}

PreviewRect GetPreviewUserMargins(IDataMgr* data, const std::string& paper, int dpiX, int dpiY) {
    PreviewRect margins;
    if (data == nullptr || !IsCurrentOption(data, "SpecifyMargins", "On")) return margins;
    std::map<std::string, PreviewRect> table;
    std::vector<std::string> entries;
    if (data->GetOptionNameList("MarginsEntryList", entries, 0) != S_OK) entries.clear();
    // Only the length of the list counts, and index 0 has no entry: a list of three names reads
    // MarginsEntry1 and MarginsEntry2. If two entries name the same paper, the later one wins.
    for (size_t i = 1; i < entries.size(); ++i) {
        const std::string prefix = "MarginsEntry" + std::to_string(i);
        std::string name;
        if (data->GetOptionString(prefix + "_PaperSize", name) != S_OK || name == "NotDefined")
            continue;
        table[name] = {
            OptionIntOrZero(data, prefix + "_Left"), OptionIntOrZero(data, prefix + "_Top"),
            OptionIntOrZero(data, prefix + "_Right"), OptionIntOrZero(data, prefix + "_Bottom")};
    }
    table["OtherSize"] = {
        OptionIntOrZero(data, "Margins_Left"), OptionIntOrZero(data, "Margins_Top"),
        OptionIntOrZero(data, "Margins_Right"), OptionIntOrZero(data, "Margins_Bottom")};
    // The general margins are the fallback; an entry for this very paper replaces them unless the
    // per-paper choice is "Off".
    PreviewRect chosen = table["OtherSize"];
    if (!IsCurrentOption(data, "SpecifyMarginsPaperSize", "Off")) {
        const auto it = table.find(paper);
        if (it != table.end()) chosen = it->second;
    }
    PreviewRect printable;
    // Without a printable area the edges count as zero, so the margins are then measured from the
    // paper's edge.
    if (!GetPreviewPrintableArea(data, paper, printable)) printable = {};
    // Tenths of a millimetre, from the printable area; 64-bit so that a
    // stored value at its limit cannot overflow.
    const auto from = [](LONG tenths, LONG edge) { return tenths * 100LL - edge; };
    margins.left = PagePixels(from(chosen.left, printable.left), dpiX);
    margins.right = PagePixels(from(chosen.right, printable.left), dpiX);
    margins.top = PagePixels(from(chosen.top, printable.top), dpiY);
    margins.bottom = PagePixels(from(chosen.bottom, printable.top), dpiY);
    return margins;
}

// The long side fills the client less 5 pixels at each end; the other side follows the paper's
// ratio and is centred. A 210 x 210 client and a 210000 x 297000 paper in landscape give width
// 200, height 141, top 34.
PreviewBox ComputePreviewPageBox(LONG cw, LONG ch, LONG shortSide, LONG longSide, bool landscape) {
    PreviewBox box;
    // A paper without a size or a client too small has no page to show
    // (and nothing to divide by).
    if (shortSide <= 0 || longSide <= 0 || cw <= 10 || ch <= 10) return box;
    if (landscape) {
        box.left = 5;
        box.width = cw - 10;
        // The product needs 64 bits: 2000 * 1200000 is already past the 32-bit range.
        box.height = static_cast<LONG>(static_cast<long long>(cw - 10) * shortSide / longSide);
        box.top = (ch - box.height) / 2;
    } else {
        box.top = 5;
        box.height = ch - 10;
        box.width = static_cast<LONG>(static_cast<long long>(ch - 10) * shortSide / longSide);
        box.left = (cw - box.width) / 2;
    }
    return box;
}

PreviewDrag DragToOffsets(LONG dx, LONG dy, const PreviewBox& box, const PreviewRect& printable,
                          const PreviewRect& margins, LONG w, LONG h, const std::string& position,
                          int dpiX, int dpiY) {
    PreviewDrag drag;
    // An empty box from ComputePreviewPageBox ends here with zero offsets, before anything is
    // divided by its sides or by the resolution.
    if (box.width <= 0 || box.height <= 0 || dpiX <= 0 || dpiY <= 0) return drag;
    const LONG spanX = printable.right - printable.left;
    const LONG spanY = printable.bottom - printable.top;
    // Scales control pixels to page pixels: 50 across a box 200 wide with a span of 4000 is 1000.
    LONG hx = static_cast<LONG>(
        std::lround(static_cast<double>(dx) * spanX / static_cast<double>(box.width)));
    LONG hy = static_cast<LONG>(
        std::lround(static_cast<double>(dy) * spanY / static_cast<double>(box.height)));
    const LONG halfW = spanX / 2;
    const LONG halfH = spanY / 2;
    const bool left = position == "LeftTop" || position == "Left" || position == "LeftBottom";
    const bool centre = position == "Top" || position == "Center" || position == "Bottom";
    const bool right = position == "RightTop" || position == "Right" || position == "RightBottom";
    const bool top = position == "LeftTop" || position == "Top" || position == "RightTop";
    const bool middle = position == "Left" || position == "Center" || position == "Right";
    const bool bottom =
        position == "LeftBottom" || position == "Bottom" || position == "RightBottom";
    // Moves the origin from the page centre to where the watermark's centre sits at its anchor.
    // With hx -1500, halfW 2000, w 600 and a left margin of 100 the result is 100, to the right of
    // the anchor.
    if (left) hx += halfW - w / 2 - margins.left;
    if (centre) hx += margins.right - margins.left;
    if (right) hx += margins.right + w / 2 - halfW;
    // y points up, so the signs are the reverse of the left case: hy 1500 with halfH 2000, h 600
    // and a top margin of 100 gives -100, below the anchor.
    if (top) hy += margins.top + h / 2 - halfH;
    if (middle) hy += margins.top - margins.bottom;
    if (bottom) hy += halfH - margins.bottom - h / 2;
    drag.millimetresX = static_cast<float>(hx) / 0.03937008f / static_cast<float>(dpiX);
    drag.millimetresY = static_cast<float>(hy) / 0.03937008f / static_cast<float>(dpiY);
    // The shown value keeps its fraction while the stored one moves in whole millimetres: 600
    // pixels at 600 dpi show about 25.4 and store 250.
    drag.horizontal = RoundHalfAway(drag.millimetresX) * 10;
    drag.vertical = RoundHalfAway(drag.millimetresY) * 10;
    return drag;
}

}  // namespace Zqpf
