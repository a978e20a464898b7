/*
 * Lays out a cover sheet in screen units and turns it into a printable page. GenerateFaxCoverSheet
 * runs a job generator, whose Generate gets the drawing from DrawPage and passes it to
 * FrameCoverSheet, which sets it between the Begin and End bytes of the chosen language. During
 * the drawing one CoverSheetContext goes through the section functions; its rect is the shared
 * cursor, so a section starts where the one before left the top. A section that answers false
 * stops those after it, yet what was drawn until then still reaches the page.
 */
#include "ui/docevent/fax_cover_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "framework/base/system/driver_info.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/spooler.h"
#include "ui/docevent/doc_event.h"
#include "ui/docevent/owned_device_context.h"
#include "ui/watermark/mini_gdi.h"

namespace Zqpf {

namespace {

constexpr UINT kDrawWordBreak = 0x0010;
constexpr UINT kDrawNoClip = 0x0100;
constexpr COLORREF kBlack = 0;

// The standard sizes of the two papers a cover sheet is made on, for a
// model whose paper option carries no dimension.
constexpr CoverSheetPaperSize kA4{210000, 297000};
// Both sizes are in micrometres: 215900 by 279400 is 8.5 by 11 inches.
constexpr CoverSheetPaperSize kLetter{215900, 279400};

void Append(SpoolBuffer** out, const std::string& text) {
    SpoolBufferAppend(out, text.data(), static_cast<std::uint32_t>(text.size()));
}

// Both values are always passed on; a format with one placeholder simply ignores the second. The
// formatted line has to fit the 128 characters, because snprintf answers with the length the text
// needs and that count sizes the string. A negative answer means a format error, and nothing is
// appended.
void AppendLine(SpoolBuffer** out, const char* format, double a = 0, double b = 0) {
    char line[128];
    const int n = std::snprintf(line, sizeof(line), format, a, b);
    if (n > 0) Append(out, std::string(line, static_cast<size_t>(n)) + "\r\n");
}

// Separate from AppendLine because %d must be given an int and %.2f a double.
void AppendIntLine(SpoolBuffer** out, const char* format, int a, int b = 0) {
    char line[128];
    const int n = std::snprintf(line, sizeof(line), format, a, b);
    if (n > 0) Append(out, std::string(line, static_cast<size_t>(n)) + "\r\n");
}

// Goes through millimetres and inches to 1/72 inch and rounds to the nearest whole point: 297000
// is 297 mm, 841.89 points, so 842; 210000 gives 595.
int MicrometresToPoints(std::int32_t micrometres) {
    return static_cast<int>(static_cast<double>(micrometres) / 1000.0 / 25.4 * 72.0 + 0.5);
}

// Copies the bytes, so the result outlives the buffer. The count is held to the capacity, and a
// null buffer gives an empty string.
std::string CopyOut(const SpoolBuffer* buffer) {
    if (buffer == nullptr) return {};
    const std::uint32_t length = buffer->used <= buffer->capacity ? buffer->used : buffer->capacity;
    return std::string(buffer->Data(), length);
}

// A null text becomes an empty one, so callers need only one test for "nothing to print".
std::u16string Text(const WCHAR* text) { return text != nullptr ? std::u16string(text) : u""; }

// The drawing context of the layout: the graphics of the printer surface,
// the memory context it draws on, the screen resolution the layout is made
// in, the address block and the data manager of the resource strings.
struct CoverSheetContext {
    CGraphics* graphics = nullptr;
    HDC memoryDC = nullptr;
    // Used for measuring only; the text itself is drawn on memoryDC.
    HDC screenDC = nullptr;
    GDIInfo screen;
    const FaxAddressBlock* block = nullptr;
    IDataMgr* data = nullptr;
    LOGFONTW baseFont{};
    // The height of one space on the screen context; section boxes and the gaps between sections
    // are multiples or halves of it.
    int lineHeight = 0;
    // In screen pixels. Left and right are set once per sheet, top moves down by the height of
    // each drawn text, and bottom is set again before each drawing.
    RECT rect{};
};

// A failed load gives an empty string, whatever the call may have left in the text.
std::u16string ResourceString(CoverSheetContext& c, UINT id) {
    std::u16string text;
    const std::u16string context = MessageContextOf(c.data);
    if (!c.data->LoadResourceString(context, id, text)) text.clear();
    return text;
}

// Draws text as filled outlines: GDI records the glyphs as a path on the memory context, and the
// graphics object fills that path in black. The rectangle and font are in screen pixels. `height`
// receives what DrawTextW returned even if the filling fails, so callers can judge the layout
// apart from the result.
bool DrawFaxText(CoverSheetContext& c, const RECT& rect, const LOGFONTW& logFont,
                 const std::u16string& text, UINT format, int& height) {
    height = 0;
    CGraphics& g = *c.graphics;
    // Start again from the identity for each text; otherwise the scale below would build up from
    // one text to the next.
    g.worldTransform = XFORM{1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};
    // Brings screen pixels to printer dots: with a 600 dpi printer and a 96 dpi screen the factor
    // is 6.25, so x = 48 lands on dot 300.
    const bool scaled =
        g.ScaleTransform(static_cast<float>(g.resolution[0]) / static_cast<float>(c.screen.dpiX),
                         static_cast<float>(g.resolution[1]) / static_cast<float>(c.screen.dpiY));
    CFont font(logFont);
    CPath path;
    HFONT gdiFont = CreateFontIndirectW(&font.LogFont());
    HGDIOBJ previous = SelectObject(c.memoryDC, gdiFont);
    // In opaque mode GDI would add the background box of the text to the path, and the box would
    // be filled too.
    SetBkMode(c.memoryDC, TRANSPARENT);
    RECT box = rect;
    // Between BeginPath and EndPath the text call adds outlines to the path and paints nothing.
    BeginPath(c.memoryDC);
    height = DrawTextW(c.memoryDC, text.c_str(), -1, &box, format);
    EndPath(c.memoryDC);
    const bool collected = path.CollectDCPath();
    // The font has to be out of the context before it is deleted.
    if (previous != nullptr) SelectObject(c.memoryDC, previous);
    if (gdiFont != nullptr) DeleteObject(gdiFont);
    bool filled = true;
    // A text of blanks leaves no points; that counts as drawn, not as a failure.
    if (collected && !path.Points().empty()) filled = g.FillPath(CSolidBrush(kBlack), path);
    return scaled && collected && filled;
}

// A heading in the bold form of the base font; false ends the section.
bool DrawHeading(CoverSheetContext& c, UINT id) {
    LOGFONTW bold = c.baseFont;
    bold.lfWeight = 700;
    c.rect.bottom = c.rect.top + c.lineHeight;
    int height = 0;
    DrawFaxText(c, c.rect, bold, ResourceString(c, id), kDrawWordBreak, height);
    // Only the height decides here; the result of the filling is not looked at.
    if (height == 0) return false;
    c.rect.top += height;
    return true;
}

// Prints one paragraph at the cursor and moves the cursor below it. An empty text succeeds without
// taking any space, so absent lines leave no gap.
bool DrawCoverSheetLine(CoverSheetContext& c, const std::u16string& text) {
    if (text.empty()) return true;
    RECT measure = c.rect;
    // DT_CALCRECT only measures: it wraps the text to the width of the rectangle and returns the
    // height needed, which sets the bottom of the box.
    const int h = DrawTextW(c.screenDC, text.c_str(), -1, &measure, DT_CALCRECT | kDrawWordBreak);
    c.rect.bottom = c.rect.top + h;
    int height = 0;
    const bool drawn = DrawFaxText(c, c.rect, c.baseFont, text, kDrawWordBreak, height);
    if (height == 0) return false;
    c.rect.top += height;
    return drawn;
}

bool DrawSenderSection(CoverSheetContext& c) {
    if (!DrawHeading(c, kCoverSheetSenderHeading)) return false;
    const FaxAddressBlock& b = *c.block;
    for (const WCHAR* line : {b.senderLine1, b.senderLine2, b.senderLine3})
        if (!DrawCoverSheetLine(c, Text(line))) return false;
    // The label is loaded and printed only together with a value, so no label stands alone.
    if (!Text(b.senderValueA).empty() &&
        !DrawCoverSheetLine(c, ResourceString(c, kCoverSheetSenderLabelA) + Text(b.senderValueA)))
        return false;
    if (!Text(b.senderValueB).empty() &&
        !DrawCoverSheetLine(c, ResourceString(c, kCoverSheetSenderLabelB) + Text(b.senderValueB)))
        return false;
    // Half a line separates this section from the next.
    c.rect.top += c.lineHeight / 2;
    return true;
}

// The box is one line high, but kDrawNoClip lets a longer, wrapped text run below it; the cursor
// then moves by the full height returned.
bool DrawDestinationText(CoverSheetContext& c) {
    c.rect.bottom = c.rect.top + c.lineHeight;
    int height = 0;
    DrawFaxText(c, c.rect, c.baseFont, Text(c.block->destinationText), kDrawWordBreak | kDrawNoClip,
                height);
    if (height == 0) return false;
    c.rect.top += height + c.lineHeight / 2;
    return true;
}

// The entries of a list ended by an empty one; `limit` characters are read
// at most, so a list without its end stops at the holder's end.
std::vector<std::u16string> ListEntries(const WCHAR* list) {
    std::vector<std::u16string> entries;
    if (list == nullptr) return entries;
    while (*list != 0) {
        std::u16string entry(list);
        // Step over the entry and its terminator; a terminator found right there is the empty
        // entry that ends the list.
        list += entry.size() + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Joins the entries with single spaces and prints them as one wrapped paragraph in a box of 25
// lines.
bool DrawDestinationList(CoverSheetContext& c) {
    std::u16string joined;
    for (const std::u16string& entry : ListEntries(c.block->destinations)) {
        if (!joined.empty()) joined += u' ';
        joined += entry;
    }
    c.rect.bottom = c.rect.top + 25 * c.lineHeight;
    int height = 0;
    DrawFaxText(c, c.rect, c.baseFont, joined, kDrawWordBreak, height);
    if (height == 0) return false;
    c.rect.top += height + c.lineHeight / 2;
    return true;
}

bool DrawDestinationSection(CoverSheetContext& c) {
    const bool heading = DrawHeading(c, kCoverSheetDestinationHeading);
    if (!heading) return false;
    if (c.block->destinationKind == 2) return DrawDestinationText(c);
    if (c.block->destinationKind == 1) return DrawDestinationList(c);
    // Any other kind gets the heading alone.
    return heading;
}

// Gives the comment a box of 15 lines, cut so that it ends about half an inch above the lower edge
// of the paper. At 96 dpi the limit for paper code 1 is 10.5 * 96 = 1008; with a top of 800 and
// lines of 16 the box would end at 1040 and is cut to 1008.
bool DrawCommentSection(CoverSheetContext& c) {
    if (!DrawHeading(c, kCoverSheetCommentHeading)) return false;
    c.rect.bottom = c.rect.top + 15 * c.lineHeight;
    // Zero means no limit, which is the case for other paper codes.
    LONG limit = 0;
    if (c.block->paperCode == 0) limit = static_cast<LONG>(11.2 * c.screen.dpiY);
    if (c.block->paperCode == 1) limit = static_cast<LONG>(10.5 * c.screen.dpiY);
    if (limit != 0 && c.rect.bottom > limit) c.rect.bottom = limit;
    int height = 0;
    DrawFaxText(c, c.rect, c.baseFont, Text(c.block->comment), kDrawWordBreak, height);
    if (height == 0) return false;
    c.rect.top += height;
    return true;
}

// True only if the section is switched on and at least one of its five texts has content;
// otherwise the heading would stand over nothing.
bool HasSenderSection(const FaxAddressBlock& b) {
    if (b.senderSection == 0) return false;
    for (const WCHAR* text :
         {b.senderLine1, b.senderLine2, b.senderLine3, b.senderValueB, b.senderValueA})
        if (!Text(text).empty()) return true;
    return false;
}

// Sets up the font, the margins and the line height, then prints sender, destinations and comment
// in that order. The context must already hold its device contexts, screen resolution and address
// block.
bool DrawCoverSheet(CoverSheetContext& c) {
    c.baseFont = LOGFONTW{};
    // A negative height asks GDI for the character height without internal leading; 12 points at
    // 96 dpi give -16.
    c.baseFont.lfHeight = -MulDiv(12, c.screen.dpiX, 72);
    c.baseFont.lfWeight = 400;
    c.baseFont.lfCharSet = 1;
    const std::u16string face = u"MS Shell Dlg";
    std::memcpy(c.baseFont.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(char16_t));
    SetTextColor(c.memoryDC, kBlack);
    RECT measure{0, 0, 0, 0};
    c.lineHeight = DrawTextW(c.screenDC, u" ", 1, &measure, DT_CALCRECT);
    // Half an inch from the left, an inch and a half from the top and seven inches wide: at 96 dpi
    // 48, 144 and a right edge of 720.
    c.rect.left = static_cast<LONG>(c.screen.dpiX * 0.5);
    c.rect.top = static_cast<LONG>(c.screen.dpiY * 1.5);
    c.rect.right = c.rect.left + static_cast<LONG>(7 * c.screen.dpiX);
    const FaxAddressBlock& b = *c.block;
    bool result = true;
    if (HasSenderSection(b)) result = DrawSenderSection(c);
    // Decides whether the destination heading is wanted at all: kind 0 has no section, and kinds 1
    // and 2 need a list or a text with content.
    bool section = false;
    switch (b.destinationKind) {
        case 0:
            break;
        case 1:
            section = !ListEntries(b.destinations).empty();
            break;
        case 2:
            section = !Text(b.destinationText).empty();
            break;
        default:
            section = true;
    }
    if (section && result) result = DrawDestinationSection(c);
    if (!Text(b.comment).empty() && result) result = DrawCommentSection(c);
    return result;
}

// The pointer stays null if no buffer could be made, and callers test for that.
SpoolBuffer* NewBuffer() {
    SpoolBuffer* buffer = nullptr;
    SpoolBufferCreate(&buffer);
    return buffer;
}

// The drawing in the back end's bytes, and the device resolution.
std::string DrawPage(const GDIInfo& screen, IDataMgr* data, IDeviceModelMgr* view, HANDLE printer,
                     const FaxAddressBlock* block, const DEVMODEW* devmode,
                     CoverSheetResolution& resolution) {
    // Level 2 carries the printer's name and its own DEVMODE, which open the context below; the
    // DEVMODE of the job goes to the print surface instead.
    PrinterInfoBuffer printerInfo(printer, 2);
    if (!printerInfo.Load()) return {};
    const PRINTER_INFO_2W* info = printerInfo.As<PRINTER_INFO_2W>();
    if (info == nullptr || info->pPrinterName == nullptr) return {};
    HDC memory = nullptr;
    {
        // Needed only as the model for the memory context, so it is closed at the end of this
        // scope.
        OwnedDeviceContext infoDC(
            CreateDCW(u"WINSPOOL", info->pPrinterName, nullptr, info->pDevMode));
        if (infoDC.get() == nullptr) return {};
        memory = CreateCompatibleDC(infoDC.get());
    }
    OwnedDeviceContext memoryDC(memory);
    if (memoryDC.get() == nullptr) return {};
    CPrintDC surface(memoryDC.get(), view, devmode);
    CXSpooler spooler;
    if (!SpoolBufferCreate(&spooler.buffer)) return {};
    surface.spooler = &spooler;
    CGraphics graphics(&surface);
    if (!graphics.HasDriver() || graphics.resolution[0] <= 0 || graphics.resolution[1] <= 0)
        return {};
    // Set only once the surface works. Generate takes a resolution still at zero as the sign that
    // DrawPage gave up, since an empty drawing alone does not tell.
    resolution = {graphics.resolution[0], graphics.resolution[1]};
    if (block != nullptr) {
        CoverSheetContext context;
        context.graphics = &graphics;
        context.memoryDC = memoryDC.get();
        context.screenDC = GetDC(nullptr);
        context.screen.dpiX = screen.dpiX;
        context.screen.dpiY = screen.dpiY;
        context.block = block;
        context.data = data;
        // What is drawn is the page's content; a text that draws nothing
        // ends its section and the page is framed all the same.
        DrawCoverSheet(context);
        // A context from GetDC has to be given back with ReleaseDC, not deleted.
        if (context.screenDC != nullptr) ReleaseDC(nullptr, context.screenDC);
    }
    return CopyOut(spooler.buffer);
}

}  // namespace

std::string GetCoverSheetPaperName(const FaxAddressBlock& block) {
    if (block.paperCode == 0) return "A4";
    if (block.paperCode == 1) return "Letter";
    return {};
}

bool GetCoverSheetPaperGeometry(IDeviceModelMgr* view, const FaxAddressBlock& block,
                                CoverSheetPaperSize& size) {
    const std::string name = GetCoverSheetPaperName(block);
    // The standard size is stored before anything can fail, so a caller may ignore the answer and
    // still have a usable size.
    size = block.paperCode == 1 ? kLetter : kA4;
    if (view == nullptr || name.empty()) return false;
    std::vector<std::string> words;
    if (FAILED(view->GetOptionDDAttribute("PaperSize", name, "PaperDimension", words)) ||
        words.size() < 2)
        return false;
    // strtol leaves `end` at the start when it finds no digits; that tells a missing number from a
    // real one. `size` changes only after both numbers are good.
    char* end = nullptr;
    const long width = std::strtol(words[0].c_str(), &end, 10);
    if (end == words[0].c_str() || width <= 0) return false;
    const long height = std::strtol(words[1].c_str(), &end, 10);
    if (end == words[1].c_str() || height <= 0) return false;
    size = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    return true;
}

// Saves the interpreter state, sets the page size and changes the coordinates so that the drawing
// can use device dots. End shows the page and restores that state, so the two must be used as a
// pair.
void CDFaxCoverSheetInjection_PS::Begin(const std::string&, const CoverSheetPaperSize& size,
                                        const CoverSheetResolution& resolution, SpoolBuffer** out) {
    Append(out, "%%DFax Cover Sheet\r\n");
    Append(out, "save\r\n");
    AppendIntLine(out, "<</PageSize [%d %d]>>setpagedevice", MicrometresToPoints(size.width),
                  MicrometresToPoints(size.height));
    // PostScript counts upward from the lower left corner; moving the origin up by the page height
    // and flipping y makes it count downward from the top left, as the drawing does.
    AppendIntLine(out, "0 %d translate", MicrometresToPoints(size.height));
    AppendLine(out, "%.2f %.2f scale", 1.0, -1.0);
    // One unit becomes one device dot: at 600 dpi the factor is 72 / 600 = 0.12.
    AppendLine(out, "%.2f %.2f scale", 72.0 / resolution.x, 72.0 / resolution.y);
}

void CDFaxCoverSheetInjection_PS::End(SpoolBuffer** out) { Append(out, "showpage\r\nrestore\r\n"); }

// Selects the paper by name alone; size and resolution play no part in this framing.
void CDFaxCoverSheetInjection_PCL::Begin(const std::string& paperName, const CoverSheetPaperSize&,
                                         const CoverSheetResolution&, SpoolBuffer** out) {
    const BYTE orientation[] = {0xC0, 0x00, 0xF8, 0x28};
    SpoolBufferAppend(out, orientation, sizeof(orientation));
    // 0xFF marks a name without a media value; in that case only the first group of bytes is
    // written.
    BYTE media = 0xFF;
    if (paperName == "A4") media = 2;
    if (paperName == "Letter") media = 0;
    if (media == 0xFF) return;
    const BYTE page[] = {0xC0, media, 0xF8, 0x25, 0xC0, 0x01, 0xF8, 0x26, 0x43, 0x61};
    SpoolBufferAppend(out, page, sizeof(page));
}

void CDFaxCoverSheetInjection_PCL::End(SpoolBuffer** out) {
    const BYTE end[] = {0x60, 0x44};
    SpoolBufferAppend(out, end, sizeof(end));
}

std::string FrameCoverSheet(const std::string& pdl, const std::string& paperName,
                            const CoverSheetPaperSize& size, const CoverSheetResolution& resolution,
                            const std::string& drawing) {
    std::unique_ptr<IDFaxCoverSheetInjection> framing;
    if (pdl == "PS")
        framing = std::make_unique<CDFaxCoverSheetInjection_PS>();
    else if (pdl == "PCL")
        framing = std::make_unique<CDFaxCoverSheetInjection_PCL>();
    else
        return {};
    // A resolution that is not positive would divide by zero in the frame.
    if (resolution.x <= 0 || resolution.y <= 0) return {};
    SpoolBuffer* page = NewBuffer();
    if (page == nullptr) return {};
    framing->Begin(paperName, size, resolution, &page);
    // The order makes the page: opening bytes, drawing, closing bytes.
    SpoolBufferAppend(&page, drawing.data(), static_cast<std::uint32_t>(drawing.size()));
    framing->End(&page);
    std::string bytes = CopyOut(page);
    SpoolBufferFree(&page);
    return bytes;
}

template <class TSettings>
void CFaxCoverSheetJobGenerator<TSettings>::Generate(SpoolBuffer** out, IDataMgr* data,
                                                     HANDLE printer, const FaxAddressBlock* block,
                                                     const DEVMODEW* devmode) {
    *out = NewBuffer();
    // The buffer is made before any check, so each early return below leaves the caller an empty
    // page rather than no page.
    if (*out == nullptr || data == nullptr) return;
    IDeviceModelMgr* view = data->GetDeviceModelMgr();
    if (dynamic_cast<TSettings*>(view) == nullptr || printer == nullptr || devmode == nullptr ||
        block == nullptr)
        return;
    // Another drawing context open in the process would lose its module
    // state to this one.
    if (CGSToken::GetInstance().state == 0) return;
    try {
        CoverSheetResolution resolution;
        const std::string drawing =
            DrawPage(*screenInfo, data, view, printer, block, devmode, resolution);
        if (resolution.x <= 0) return;
        CoverSheetPaperSize size;
        // The answer can be ignored because `size` holds the standard paper size on failure.
        GetCoverSheetPaperGeometry(view, *block, size);
        std::string pdl;
        if (FAILED(data->GetOptionString("PDLKind", pdl))) return;
        const std::string page =
            FrameCoverSheet(pdl, GetCoverSheetPaperName(*block), size, resolution, drawing);
        // For a language without framing the page is empty and nothing is added.
        SpoolBufferAppend(out, page.data(), static_cast<std::uint32_t>(page.size()));
    } catch (const std::exception&) {
        // Memory ran out: the page stays empty and is added as it is.
    }
}

// Hands back the page as the raw bytes of its SpoolBuffer record, header included. False means
// there is no address block or no buffer; a page that stayed empty still answers true.
bool CDocEvent::GenerateFaxCoverSheet(std::vector<BYTE>& spoolBlock) {
    spoolBlock.clear();
    const FaxAddressBlock* block = m_faxAddress.Block();
    if (block == nullptr) return false;
    std::unique_ptr<IDataMgr> data = CreatePromptDataMgr();
    CFaxCoverSheetJobGenerator<CDeviceModelMgr> generator;
    SpoolBuffer* page = nullptr;
    generator.Generate(&page, data.get(), m_printer, block, GetKeptDevmode());
    if (page == nullptr) return false;
    // The whole record: its two counts and its data area with the end byte.
    const size_t bytes = sizeof(SpoolBuffer) + size_t{page->capacity} + 4;
    const BYTE* start = reinterpret_cast<const BYTE*>(page);
    spoolBlock.assign(start, start + bytes);
    SpoolBufferFree(&page);
    return true;
}

// Made here, after every member is defined: an instantiation made before
// a member's definition leaves that member out with some compilers.
template class CFaxCoverSheetJobGenerator<CDeviceModelMgr>;

}  // namespace Zqpf
