// A printer device context with a graphics driver: a fake driver table
// records the driver calls that an application's document produces.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "stand_in_driver.h"
#include "support/test_machine.h"

namespace {

// ---- The fake driver ------------------------------------------------------------

struct Fake {
    std::vector<std::string> calls;
    // EnableSurface passes these flags to EngAssociateSurface, so they take effect when the
    // surface is made. A test that wants fewer hooks must change them before Open().
    FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_STROKEPATH | HOOK_FILLPATH |
                  HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
    bool failStartDoc = false;
    // EnablePDEV copies these into DEVINFO, so a test that takes a capability away must do it
    // before Open().
    ULONG caps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL;
    HDEV hdev = nullptr;
    HSURF surface = nullptr;
    // One palette per PDEV, at slot number % 8. ResetDCW keeps two PDEVs alive at once, so a
    // single handle would not do; more than eight live ones would share slots.
    HPALETTE palettes[8]{};
    HANDLE printer = nullptr;
    // Counts up and never down, so each PDEV gets its own number in the log, as in "ResetPDEV
    // 1->2".
    int pdevs = 0;
    std::vector<ULONG> written;  // pixels the device received through DrvCopyBits
    int released = 0;
};
// The driver entry points are plain functions without a context argument for the test's state, so
// they reach it through this pointer. It is valid between SetUp and TearDown only.
Fake* fake = nullptr;

void Log(const std::string& s) { fake->calls.push_back(s); }

// Puts the clip's complexity into the log, with the bounds only for a single rectangle. For a
// complex clip the rectangle count stands in for the shape: two separate rectangles give
// "complex(2)".
std::string ClipText(CLIPOBJ* clip) {
    if (clip == nullptr) return "none";
    switch (clip->iDComplexity) {
        case DC_TRIVIAL:
            return "trivial";
        case DC_RECT: {
            std::ostringstream o;
            o << "rect(" << clip->rclBounds.left << "," << clip->rclBounds.top << ","
              << clip->rclBounds.right << "," << clip->rclBounds.bottom << ")";
            return o.str();
        }
        default: {
            const ULONG n = CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0);
            return "complex(" + std::to_string(n) + ")";
        }
    }
}

// Writes a path as one bracket per enumerated run, marked b for curves and c for a closed figure.
// Coordinates stay in the raw 28.4 fixed point of the driver interface, so pixel 10 appears as
// 160.
std::string PathText(PATHOBJ* path) {
    std::ostringstream o;
    if (path->fl & PO_ELLIPSE) o << "ellipse ";
    PATHOBJ_vEnumStart(path);
    PATHDATA d{};
    BOOL more = TRUE;
    while (more) {
        // The return value says whether more runs follow, while d already holds the current one.
        // The run is therefore written before the loop tests the flag; testing first would lose
        // the last run.
        more = PATHOBJ_bEnum(path, &d);
        o << "[";
        if (d.flags & PD_BEZIERS) o << "b";
        if (d.flags & PD_CLOSEFIGURE) o << "c";
        for (ULONG i = 0; i < d.count; ++i)
            o << (i ? " " : "") << d.pptfx[i].x << "," << d.pptfx[i].y;
        o << "]";
    }
    return o.str();
}

// Describes the device to the engine and remembers the handles that later calls need. The call is
// logged before the size check, so a refused call would show in the log as well.
DHPDEV EnablePDEV(DEVMODEW* dm, LPWSTR, ULONG patterns, HSURF*, ULONG capsSize, ULONG* caps,
                  ULONG infoSize, DEVINFO* info, HDEV hdev, LPWSTR name, HANDLE printer) {
    Log(std::string("EnablePDEV dm=") + (dm != nullptr ? "yes" : "no") +
        " patterns=" + std::to_string(patterns) + " printer=" + (printer ? "yes" : "no") +
        " name=" + (name != nullptr && name[0] == u'P' ? "P" : "?"));
    // Both buffers belong to the caller and are written below, so their sizes are checked first. A
    // null PDEV reports failure.
    if (capsSize < sizeof(GDIINFO) || infoSize < sizeof(DEVINFO)) return nullptr;
    auto* gi = reinterpret_cast<GDIINFO*>(caps);
    gi->ulHorzRes = 400;
    gi->ulVertRes = 600;
    gi->ulLogPixelsX = gi->ulLogPixelsY = 100;
    // The sheet is 420 x 620 with the printable area starting at 10,10, which leaves the same
    // margin on the far sides: 10 + 400 + 10 = 420.
    gi->szlPhysSize = SIZEL{420, 620};
    gi->ptlPhysOffset = POINTL{10, 10};
    info->flGraphicsCaps = fake->caps;
    // Incremented before use, so the first PDEV is number 1, with palette slot 1 and handle
    // 0x1001.
    ++fake->pdevs;
    fake->palettes[fake->pdevs % 8] = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    info->hpalDefault = fake->palettes[fake->pdevs % 8];
    fake->hdev = hdev;
    fake->printer = printer;
    // The handle is only a number that DisablePDEV and ResetPDEV decode by subtracting 0x1000. The
    // base also keeps it from being null, which would mean failure.
    return reinterpret_cast<DHPDEV>(static_cast<intptr_t>(0x1000 + fake->pdevs));
}
// A wrong handle adds a question mark to the entry, so the comparison of the whole call list fails
// in the test that made the call.
void CompletePDEV(DHPDEV, HDEV hdev) { Log(hdev == fake->hdev ? "CompletePDEV" : "CompletePDEV?"); }
// The size must agree with the resolution that EnablePDEV reported. The association ties the
// surface to the engine's device and names the drawing calls the driver wants for itself.
HSURF EnableSurface(DHPDEV pdev) {
    Log("EnableSurface");
    fake->surface = EngCreateDeviceSurface(pdev, SIZEL{400, 600}, BMF_24BPP);
    EngAssociateSurface(fake->surface, fake->hdev, fake->hooks);
    return fake->surface;
}
// One surface field is enough even across a reset, because the old surface is disabled before the
// new one is enabled, as the call list of the abort test shows.
void DisableSurface(DHPDEV) {
    Log("DisableSurface");
    EngDeleteSurface(fake->surface);
}
// Recovers the number from the handle to delete this PDEV's own palette. After a reset the newest
// PDEV is a different one, so fake->pdevs could not be used here.
void DisablePDEV(DHPDEV pdev) {
    const intptr_t index = reinterpret_cast<intptr_t>(pdev) - 0x1000;
    Log("DisablePDEV " + std::to_string(index));
    EngDeletePalette(fake->palettes[index % 8]);
}
BOOL ResetPDEV(DHPDEV a, DHPDEV b) {
    Log("ResetPDEV " + std::to_string(reinterpret_cast<intptr_t>(a) - 0x1000) + "->" +
        std::to_string(reinterpret_cast<intptr_t>(b) - 0x1000));
    return TRUE;
}
void DisableDriver() { Log("DisableDriver"); }
// The job is logged as 1 or 0 for present or absent, because its actual number is not something a
// test should depend on. The entry is written even when the start is set to fail.
BOOL StartDoc(SURFOBJ* so, LPWSTR, DWORD job) {
    Log("StartDoc job=" + std::to_string(job > 0) +
        (so->hsurf == fake->surface ? "" : " surface?"));
    return fake->failStartDoc ? FALSE : TRUE;
}
// The flag tells a normal end from an abort: EndDoc logs 0 and AbortDoc logs 1.
BOOL EndDoc(SURFOBJ*, FLONG fl) {
    Log("EndDoc " + std::to_string(fl));
    return TRUE;
}
BOOL StartPage(SURFOBJ*) {
    Log("StartPage");
    return TRUE;
}
// Returns TRUE even when the write fails and logs a count of 0 then. A write error therefore has
// to be noticed by the engine, which AFailedWriteEndsTheDocumentWithoutAJob relies on.
BOOL SendPage(SURFOBJ*) {
    // The page's bytes go to the job through the engine.
    DWORD written = 0;
    // The array has six bytes with its terminator; only the five visible characters are sent.
    char bytes[] = "PAGE\n";
    const BOOL ok = EngWritePrinter(fake->printer, bytes, 5, &written);
    Log("SendPage wrote=" + std::to_string(ok ? written : 0));
    return TRUE;
}
// The width is a union: a geometric line holds a float in elWidth.e, a cosmetic one an integer in
// elWidth.l, so LA_GEOMETRIC has to choose the member. The xform entry is the engine's complexity
// code, 0 for identity and 2 for a scale. Colours are hexadecimal, and std::dec must follow them
// or the later numbers would change base too.
BOOL StrokePath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xo, BRUSHOBJ* pen, POINTL*,
                LINEATTRS* la, MIX mix) {
    std::ostringstream o;
    o << "StrokePath " << ClipText(clip) << " " << PathText(path) << " pen=" << std::hex
      << pen->iSolidColor << std::dec
      << " width=" << ((la->fl & LA_GEOMETRIC) ? la->elWidth.e : static_cast<float>(la->elWidth.l))
      << (la->fl & LA_GEOMETRIC ? " geometric" : "") << (la->cstyle ? " styled" : "")
      << " xform=" << XFORMOBJ_iGetXform(xo, nullptr) << " mix=" << mix;
    Log(o.str());
    return TRUE;
}
BOOL FillPath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL*, MIX mix,
              FLONG options) {
    std::ostringstream o;
    o << "FillPath " << ClipText(clip) << " " << PathText(path) << " brush=" << std::hex
      << brush->iSolidColor << std::dec << " mix=" << mix << " options=" << options;
    // This colour value marks a brush that is not solid. Asking for its realisation makes the
    // engine call RealizeBrush if it has none yet, and since this entry is logged only at the end,
    // "RealizeBrush" comes before "FillPath" in the list.
    if (brush->iSolidColor == 0xFFFFFFFF) {
        void* rbrush = BRUSHOBJ_pvGetRbrush(brush);
        o << " realised=" << (rbrush != nullptr ? static_cast<const char*>(rbrush) : "none");
    }
    Log(o.str());
    return TRUE;
}
BOOL StrokeAndFillPath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ* pen,
                       LINEATTRS* la, BRUSHOBJ* brush, POINTL*, MIX, FLONG options) {
    std::ostringstream o;
    o << "StrokeAndFillPath " << ClipText(clip) << " " << PathText(path) << " pen=" << std::hex
      << pen->iSolidColor << " brush=" << brush->iSolidColor << std::dec
      << " width=" << la->elWidth.e << " options=" << options;
    Log(o.str());
    return TRUE;
}
// Unlike the path calls, this hook receives whole device pixels, so the coordinates match the
// application's in MM_TEXT.
BOOL LineTo(SURFOBJ*, CLIPOBJ* clip, BRUSHOBJ* pen, LONG x1, LONG y1, LONG x2, LONG y2, RECTL*,
            MIX mix) {
    std::ostringstream o;
    o << "LineTo " << ClipText(clip) << " " << x1 << "," << y1 << "-" << x2 << "," << y2
      << " pen=" << std::hex << pen->iSolidColor << std::dec << " mix=" << mix;
    Log(o.str());
    return TRUE;
}
// Logs what the engine offers for a hatch or pattern brush, then stores a recognisable text as the
// realisation. For a two-colour hatch, xlate shows the background and then the foreground:
// ffffff/ff00 is white behind green. A pattern brush has no hatch style and arrives with
// 4294967295.
BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* xlo,
                  ULONG hatch) {
    std::ostringstream o;
    o << "RealizeBrush hatch=" << hatch << " pattern=" << pattern->sizlBitmap.cx << "x"
      << pattern->sizlBitmap.cy << " format=" << pattern->iBitmapFormat << std::hex
      << " xlate=" << XLATEOBJ_iXlate(xlo, 0) << "/" << XLATEOBJ_iXlate(xlo, 1)
      << (target->hsurf == fake->surface ? "" : " target?");
    Log(o.str());
    // Eight bytes hold "hatch" and its terminator, six in all. The memory comes from the engine,
    // and FillPath later reads the same text back through BRUSHOBJ_pvGetRbrush.
    char* memory = static_cast<char*>(BRUSHOBJ_pvAllocRbrush(brush, 8));
    std::strcpy(memory, "hatch");
    brush->pvRbrush = memory;
    return TRUE;
}
// A pattern-only blit has no source, and a blit may come without a brush, so both pointers are
// tested. The rop is a ROP4, the same ROP3 in both bytes for an unmasked blit: SRCCOPY is cccc and
// PATINVERT 5a5a.
BOOL BitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*, RECTL* dest, POINTL*,
            POINTL*, BRUSHOBJ* brush, POINTL*, ROP4 rop4) {
    std::ostringstream o;
    o << "BitBlt " << ClipText(clip) << " " << dest->left << "," << dest->top << "," << dest->right
      << "," << dest->bottom << " src=" << (src ? "yes" : "no") << std::hex << " rop=" << rop4
      << " brush=" << (brush ? brush->iSolidColor : 0);
    Log(o.str());
    return TRUE;
}
// Serves both directions of the engine's round trip for blits the driver does not hook: first the
// engine copies the device into a bitmap, then it copies the finished bitmap back.
BOOL CopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ*, RECTL* dest, POINTL*) {
    // A source that is not a bitmap is the device surface itself, so this is the read half.
    if (src->iType != STYPE_BITMAP) {
        // The device cannot be read back: it answers white.
        Log("CopyBits read");
        return EngEraseSurface(dst, dest, 0xFFFFFF);
    }
    std::ostringstream o;
    o << "CopyBits write " << ClipText(clip) << " " << dest->left << "," << dest->top << ","
      << dest->right << "," << dest->bottom;
    Log(o.str());
    // Records every pixel of the source bitmap, whatever the clip says. It assumes 24 bits per
    // pixel, with blue first in memory, and assembles 0xRRGGBB. The signed row index lets a
    // negative lDelta work.
    for (LONG y = 0; y < src->sizlBitmap.cy; ++y)
        for (LONG x = 0; x < src->sizlBitmap.cx; ++x) {
            const BYTE* p = static_cast<const BYTE*>(src->pvScan0) + y * src->lDelta + 3 * x;
            fake->written.push_back(p[0] | (p[1] << 8) | (p[2] << 16));
        }
    return TRUE;
}
// The first entry is palette index 0 after translation, which proves that the image's own colour
// table reached the driver.
BOOL StretchBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* xlo, COLORADJUSTMENT*,
                POINTL*, RECTL* dest, RECTL* from, POINTL*, ULONG) {
    std::ostringstream o;
    o << "StretchBlt " << ClipText(clip) << " " << dest->left << "," << dest->top << ","
      << dest->right << "," << dest->bottom << " from " << from->left << "," << from->top << ","
      << from->right << "," << from->bottom << " format=" << src->iBitmapFormat << std::hex
      << " first=" << XLATEOBJ_iXlate(xlo, 0);
    Log(o.str());
    return TRUE;
}
// An arbitrary nonzero answer, so a test can see the driver's own result come back through
// ExtEscape.
ULONG Escape(SURFOBJ*, ULONG escape, ULONG, PVOID, ULONG, PVOID) {
    Log("Escape " + std::to_string(escape));
    return 77;
}

// The names taken here are the driver's functions above, since lookup stops at this namespace.
// Test calls such as StartPage(dc) still reach the GDI function of that name through their HDC
// argument. There is no text or parallelogram entry, which the blit test depends on.
DRVFN kFunctions[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&CompletePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&ResetPDEV)},
    {INDEX_DrvDisableDriver, reinterpret_cast<PFN>(&DisableDriver)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(&StrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(&FillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&StrokeAndFillPath)},
    {INDEX_DrvLineTo, reinterpret_cast<PFN>(&LineTo)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&RealizeBrush)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&BitBlt)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&CopyBits)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&StretchBlt)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&Escape)},
};

BOOL EnableDriver(ULONG version, ULONG size, DRVENABLEDATA* ded) {
    Log("EnableDriver");
    if (version < DDI_DRIVER_VERSION_NT5) return FALSE;
    return drvtest::EnableWithTable(size, ded, kFunctions);
}

// Gives each test its own machine, printer and fake state. The machine is declared first, so it is
// destroyed after the others.
class PrinterDc : public ::testing::Test {
  protected:
    void SetUp() override {
        fake = &state_;
        printer_ = machine_.InstallPrinter(u"P1");
        // The lambda can capture nothing and reads the global, so fake must be set before a device
        // context is opened. The release callback counts its calls so that a test can prove the
        // driver is let go exactly once.
        PfSetPrinterDriverProvider([](LPCWSTR, PfPrinterDriver* driver) {
            driver->enableDriver = &EnableDriver;
            driver->context = fake;
            driver->release = [](void* context) { ++static_cast<Fake*>(context)->released; };
            return TRUE;
        });
    }
    // The provider goes first, so no driver can be opened with a null fake. Tests delete their
    // device context before this point, because DeleteDC still makes driver calls that write to
    // the log.
    void TearDown() override {
        PfSetPrinterDriverProvider(nullptr);
        fake = nullptr;
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void.
    // The caller owns the device context.
    HDC Open() {
        DEVMODEW dm{};
        dm.dmSize = sizeof(DEVMODEW);
        HDC dc = CreateDCW(nullptr, printer_.c_str(), nullptr, &dm);
        EXPECT_NE(dc, nullptr);
        return dc;
    }
    // Empties the log as it returns it, so each comparison covers only the calls since the
    // previous one.
    std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(state_.calls);
        return calls;
    }
    DWORD Jobs() { return drvtest::JobCount(printer_); }

    TestMachine machine_;
    std::u16string printer_;
    Fake state_;
};

TEST_F(PrinterDc, ADocumentBecomesTheDriverCallsInOrder) {
    HDC dc = Open();
    EXPECT_EQ(Take(), (std::vector<std::string>{"EnableDriver",
                                                "EnablePDEV dm=yes patterns=6 printer=yes name=P",
                                                "CompletePDEV", "EnableSurface"}));
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 400);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 10);

    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_EQ(StartPage(dc), 1);
    // A thin solid line goes to the line hook, in device units.
    MoveToEx(dc, 10, 20, nullptr);
    EXPECT_TRUE(LineTo(dc, 110, 20));
    // A wide pen and a brush: one stroke-and-fill call with 28.4 points; the
    // right and bottom edges of the rectangle are left out.
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    // The palette from EnablePDEV decides how colours reach the driver: this red arrives as ff0000
    // and the blue pen as ff, the reverse of the COLORREF byte order.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, wide);
    SelectObject(dc, red);
    // Right 21 and bottom 31 become 20 and 30, in 28.4 units 320 and 480.
    EXPECT_TRUE(Rectangle(dc, 10, 10, 21, 31));
    // A clip rectangle that cuts the ellipse: a rectangle clip, curves kept.
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 50, 50), SIMPLEREGION);
    // Without a pen nothing is stroked, so the ellipse goes to FillPath rather than
    // StrokeAndFillPath.
    SelectObject(dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Ellipse(dc, 40, 40, 61, 61));
    // A path inside the clip needs no clipping at all.
    BeginPath(dc);
    MoveToEx(dc, 1, 1, nullptr);
    LineTo(dc, 5, 1);
    LineTo(dc, 5, 5);
    CloseFigure(dc);
    EndPath(dc);
    EXPECT_TRUE(FillPath(dc));
    // Two rectangles make a complex clip; a hatch brush is realised once drawn.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 0, 30, 10);
    CombineRgn(a, a, b, RGN_OR);
    // Selecting a region replaces the 50 x 50 clip instead of cutting it further.
    EXPECT_EQ(SelectClipRgn(dc, a), COMPLEXREGION);
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 255, 0));
    SelectObject(dc, hatch);
    // Transparent mode changes only the background half of the mix: 3341 is 0x0D0D, copy for both,
    // and 2829 is 0x0B0D, where the background is left alone.
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(Rectangle(dc, 0, 0, 31, 11));
    // A styled cosmetic pen inside one of the clip's rectangles.
    HPEN dash = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
    SelectObject(dc, dash);
    const POINT line[3] = {{1, 1}, {8, 1}, {8, 8}};
    // The points reach no further than 8, inside the first 10 x 10 rectangle, so the clip is
    // trivial although the region is complex.
    EXPECT_TRUE(Polyline(dc, line, 3));
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);

    const std::vector<std::string> calls = Take();
    const std::vector<std::string> expected{
        "StartDoc job=1",
        "StartPage",
        "LineTo trivial 10,20-110,20 pen=0 mix=3341",
        "StrokeAndFillPath trivial [c160,160 320,160 320,480 160,480] pen=ff brush=ff0000 "
        "width=3 options=1",
        "FillPath rect(0,0,50,50) ellipse [bc960,800 960,704 896,640 800,640 704,640 640,704 "
        "640,800 640,896 704,960 800,960 896,960 960,896 960,800] brush=ff0000 mix=3341 options=1",
        "FillPath trivial [c16,16 80,16 80,80] brush=ff0000 mix=3341 options=1",
        "RealizeBrush hatch=4 pattern=8x8 format=1 xlate=ffffff/ff00",
        "FillPath complex(2) [c0,0 480,0 480,160 0,160] brush=ffffffff mix=2829 options=1 "
        "realised=hatch",
        "StrokePath trivial [16,16 128,16 128,128] pen=10203 width=1 styled xform=0 mix=2829",
        "SendPage wrote=5",
        "EndDoc 0",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Jobs(), 1u);

    DeleteObject(wide);
    DeleteObject(red);
    DeleteObject(hatch);
    DeleteObject(dash);
    DeleteObject(a);
    DeleteObject(b);
    EXPECT_TRUE(DeleteDC(dc));
    // Teardown runs in reverse: the surface first, then the PDEV it belongs to, then the driver.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"DisableSurface", "DisablePDEV 1", "DisableDriver"}));
    EXPECT_EQ(state_.released, 1);
    EXPECT_EQ(PfEngSurfaceCount(), 0u) << "no surface left behind";
}

TEST_F(PrinterDc, BlitsChooseTheHookByTheirShapeAndRop) {
    HDC dc = Open();
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_EQ(StartPage(dc), 1);
    Take();
    // A 2 x 2 bottom-up 8-bit image with a palette.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } info{};
    info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    info.colours[0] = RGBQUAD{0x30, 0x20, 0x10, 0};
    // Each row has two one-byte pixels padded to four bytes, which makes eight bytes for two rows.
    BYTE bits[8] = {0, 1, 0, 0, 1, 0, 0, 0};
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
    // Equal source and target sizes give a plain BitBlt; the 8 x 6 target below needs StretchBlt.
    // Both return the number of source scan lines, 2, not the target height.
    EXPECT_EQ(StretchDIBits(dc, 5, 5, 2, 2, 0, 0, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(StretchDIBits(dc, 5, 5, 8, 6, 0, 0, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 4, 4, PATINVERT));
    // A lying header is refused, not read.
    info.h.biBitCount = 7;
    // Clears the error first, so a code left by an earlier call cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(StretchDIBits(dc, 5, 5, 2, 2, 0, 0, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ExtEscape(dc, 4100, 0, nullptr, 0, nullptr), 77);
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "BitBlt trivial 5,5,7,7 src=yes rop=cccc brush=0",
                          "StretchBlt trivial 5,5,13,11 from 0,0,2,2 format=3 first=102030",
                          "BitBlt trivial 0,0,4,4 src=no rop=5a5a brush=ffffff",
                          "Escape 4100",
                      }));
    // Under a rotation the image becomes a parallelogram: without a
    // parallelogram hook the engine draws it and hands the device only the
    // pixels inside it, through a complex clip.
    info.h.biBitCount = 8;
    const float c = 0.70710678F;
    // A turn by 45 degrees, as sine and cosine are both 0.7071, moved to 100,100 so that it lies
    // on the page.
    XFORM turn{c, c, -c, c, 100, 100};
    SetWorldTransform(dc, &turn);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 20, 20, 0, 0, 2, 2, bits, bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    const std::vector<std::string> turned = Take();
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_EQ(turned[0], "CopyBits read");
    // Only the start is compared, because the number of clip rectangles depends on how the slanted
    // edges are rasterised.
    EXPECT_EQ(turned[1].rfind("CopyBits write complex(", 0), 0u) << turned[1];
    XFORM identity{1, 0, 0, 1, 0, 0};
    SetWorldTransform(dc, &identity);
    // Text on a surface that does not hook it: a clear refusal.
    SetLastError(0);
    EXPECT_FALSE(ExtTextOutW(dc, 0, 0, 0, nullptr, u"x", 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
}

TEST_F(PrinterDc, AnUnhookedBlitGoesThroughTheEnginesRoundTrip) {
    // With copying as the only hook, the engine has to draw the blit itself. Must be set before
    // Open().
    state_.hooks = HOOK_COPYBITS;
    HDC dc = Open();
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_EQ(StartPage(dc), 1);
    Take();
    HBRUSH brush = CreateSolidBrush(RGB(0x00, 0x00, 0xFF));
    SelectObject(dc, brush);
    // The destination reads as white; white xor blue is yellow.
    EXPECT_TRUE(PatBlt(dc, 2, 3, 2, 1, PATINVERT));
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"CopyBits read", "CopyBits write trivial 2,3,4,4"}));
    // The blit covers 2 x 1 pixels, hence two values: FFFFFF xor 0000FF is FFFF00.
    EXPECT_EQ(state_.written, (std::vector<ULONG>{0xFFFF00, 0xFFFF00}));
    EndDoc(dc);
    DeleteDC(dc);
    DeleteObject(brush);
}

TEST_F(PrinterDc, TransformsSavedStatesAndPatternBrushesReachTheDriver) {
    HDC dc = Open();
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_EQ(StartPage(dc), 1);
    Take();
    // Tenths of a millimetre at 100 dpi, y upwards from the viewport origin.
    SetMapMode(dc, MM_LOMETRIC);
    SetViewportOrgEx(dc, 0, 100, nullptr);
    EXPECT_EQ(SaveDC(dc), 1);
    // 254 tenths of a millimetre are one inch, 100 pixels at this resolution. With the origin at y
    // 100 and y growing upwards, -254 lands at 200, so the clip is 0,100 to 100,200.
    IntersectClipRect(dc, 0, 0, 254, -254);
    // A 2 x 2 pattern brush from a colour bitmap.
    const BYTE rows[2][8] = {{0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0, 0, 0, 0xFF, 0}};
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 24, rows);
    HBRUSH pattern = CreatePatternBrush(bitmap);
    ASSERT_NE(pattern, nullptr);
    SelectObject(dc, pattern);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // Reaches just past the clip, 1606 against 1600 in 28.4 units, so the driver gets a rectangle
    // clip and not a trivial one.
    EXPECT_TRUE(Rectangle(dc, 0, 0, 255, -255));
    EXPECT_TRUE(RestoreDC(dc, 1));
    // A geometric pen under a world scale keeps its width in world units.
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    XFORM twice{2, 0, 0, 2, 0, 0};
    SetWorldTransform(dc, &twice);
    HPEN wide = CreatePen(PS_SOLID, 4, RGB(255, 0, 0));
    SelectObject(dc, wide);
    const POINT line[3] = {{1, 1}, {5, 1}, {5, 5}};
    // World point 1,1 becomes pixel 2,2, or 32,32 in 28.4 units. The stroke is 8 pixels wide and
    // extends 4 to each side, past the page edge.
    EXPECT_TRUE(Polyline(dc, line, 3));
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "RealizeBrush hatch=4294967295 pattern=2x2 format=5 xlate=0/1",
                          // The clip saved inside the state cuts the fill...
                          "FillPath rect(0,100,100,200) [c0,1600 1606,1600 1606,3206 0,3206] "
                          "brush=ffffffff mix=3341 options=1 realised=hatch",
                          // ... and is gone after the restore: only the page's edge,
                          // which the 8-unit wide stroke crosses, clips.
                          "StrokePath rect(0,0,400,600) [32,32 160,32 160,160] pen=ff0000 "
                          "width=4 geometric xform=2 mix=3341",
                          "SendPage wrote=5"}));
    EndDoc(dc);
    DeleteDC(dc);
    DeleteObject(pattern);
    DeleteObject(bitmap);
    DeleteObject(wide);
}

TEST_F(PrinterDc, WhatTheDriverCannotDrawTheEngineSimplifies) {
    // No curves and no wide lines: curves arrive as lines, a wide stroke as
    // the fill of its outline.
    state_.caps = GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL;
    HDC dc = Open();
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_EQ(StartPage(dc), 1);
    Take();
    const POINT curve[4] = {{10, 10}, {20, 0}, {30, 20}, {40, 10}};
    EXPECT_TRUE(PolyBezier(dc, curve, 4));
    HPEN wide = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
    SelectObject(dc, wide);
    MoveToEx(dc, 10, 50, nullptr);
    EXPECT_TRUE(LineTo(dc, 60, 50));
    const std::vector<std::string> calls = Take();
    ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0].rfind("StrokePath trivial [160,160 ", 0), 0u) << calls[0];
    // PathText writes b directly after the bracket for a curve run, so its absence means that only
    // straight lines arrived.
    EXPECT_EQ(calls[0].find("[b"), std::string::npos) << "no curve left";
    EXPECT_EQ(calls[1].rfind("FillPath trivial [c", 0), 0u) << calls[1];
    EXPECT_NE(calls[1].find("options=2"), std::string::npos) << "the outline fills by winding";
    EndDoc(dc);
    DeleteDC(dc);
    DeleteObject(wide);
}

TEST_F(PrinterDc, FailedOrAbortedDocumentsLeaveNoJob) {
    HDC dc = Open();
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    state_.failStartDoc = true;
    EXPECT_EQ(StartDocW(dc, &doc), SP_ERROR);
    EXPECT_EQ(StartPage(dc), SP_ERROR) << "no page after a failed start";
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(Jobs(), 0u);
    state_.failStartDoc = false;
    // Drops the entries of the failed start, so the list below begins with the second document.
    Take();
    ASSERT_GT(StartDocW(dc, &doc), 0);
    EXPECT_EQ(StartPage(dc), 1);
    EXPECT_EQ(ResetDCW(dc, nullptr), nullptr) << "not inside a page";
    EXPECT_GT(EndPage(dc), 0);
    // Between pages the driver gets a new PDEV and the old one goes.
    EXPECT_EQ(ResetDCW(dc, nullptr), dc);
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"StartDoc job=1", "StartPage", "SendPage wrote=5",
                                                "EnablePDEV dm=yes patterns=6 printer=yes name=P",
                                                "CompletePDEV", "ResetPDEV 1->2", "DisableSurface",
                                                "DisablePDEV 1", "EnableSurface", "EndDoc 1"}));
    EXPECT_EQ(Jobs(), 0u) << "an aborted job is removed";
    // Drawing outside a page fails instead of reaching the driver.
    EXPECT_FALSE(LineTo(dc, 5, 5));
    DeleteDC(dc);
}

TEST_F(PrinterDc, AFailedWriteEndsTheDocumentWithoutAJob) {
    HDC dc = Open();
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_EQ(StartPage(dc), 1);
    // The fault hits the write inside SendPage. That function still reports success, so EndPage
    // succeeds and the error first shows at EndDoc, which must keep its code.
    PfInjectFault("WritePrinter", ERROR_DISK_FULL);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(Jobs(), 0u) << "no half-written job is left";
    // The next document starts clean.
    ASSERT_GT(StartDocW(dc, &doc), 0);
    // This document has no page, so the driver writes nothing, yet it still ends well and leaves
    // its job.
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_EQ(Jobs(), 1u);
    DeleteDC(dc);
}

TEST_F(PrinterDc, BadDrawingInputFailsWithInvalidParameter) {
    HDC dc = Open();
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_EQ(StartPage(dc), 1);
    POINT pts[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    LOGBRUSH solid{BS_SOLID, 0, 0};
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    // Each call answers whether it succeeded, which lets functions returning a BOOL and those
    // returning a handle share one check. The huge polygon count goes with an array of four
    // points, so it must be refused before the points are read.
    const Case cases[] = {
        {"negative polyline count", [&] { return Polyline(dc, pts, -3) != FALSE; }},
        {"huge polygon count", [&] { return Polygon(dc, pts, 0x7FFFFFFF) != FALSE; }},
        {"null points", [&] { return Polyline(dc, nullptr, 2) != FALSE; }},
        {"bezier of two points", [&] { return PolyBezier(dc, pts, 2) != FALSE; }},
        {"wide cosmetic pen",
         [&] { return ExtCreatePen(PS_COSMETIC, 5, &solid, 0, nullptr) != nullptr; }},
        {"user style without lengths",
         [&] {
             return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &solid, 3, nullptr) != nullptr;
         }},
        {"huge bitmap", [&] { return CreateBitmap(100000, 10, 1, 24, nullptr) != nullptr; }},
        {"hatch style out of range", [&] { return CreateHatchBrush(9, 0) != nullptr; }},
        {"huge blit", [&] { return PatBlt(dc, 0, 0, 0x7FFFFFFF, 5, PATCOPY) != FALSE; }},
        {"source rop without source",
         [&] { return BitBlt(dc, 0, 0, 5, 5, nullptr, 0, 0, SRCCOPY) != FALSE; }},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
    EndDoc(dc);
    DeleteDC(dc);
}

// Installs no driver provider, so drawing is kept as items in the device context and can be read
// back, while a document cannot be started.
TEST(PrinterDcWithoutDriver, RecordsAsBefore) {
    TestMachine machine;
    const std::u16string printer = machine.InstallPrinter(u"P2");
    HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    BeginPath(dc);
    Rectangle(dc, 0, 0, 10, 10);
    EndPath(dc);
    EXPECT_TRUE(StrokePath(dc));
    ASSERT_EQ(PfGetDrawnItems(dc).size(), 1u);
    EXPECT_EQ(PfGetDrawnItems(dc)[0].points.size(), 4u);
    DOCINFOW doc{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocW(dc, &doc), SP_ERROR);
    // The new calls only keep the context's state.
    EXPECT_EQ(SaveDC(dc), 1);
    // SetMapMode returns the previous mode, so this also checks the default.
    EXPECT_EQ(SetMapMode(dc, MM_LOMETRIC), MM_TEXT);
    // A negative argument counts back from the newest saved state, so -1 undoes the SaveDC above
    // and the mapping mode with it.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
