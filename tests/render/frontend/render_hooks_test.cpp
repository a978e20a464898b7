// The graphics hooks on hand-made device contexts: the way from a surface
// to the engine record, the entry checks of every hook, and the document
// doors' refusals.  Whole jobs through the hooks are printed by the host
// program's tests.

#include "render/frontend/render_hooks.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_plugin.h"
#include "render/pclxl/path_render.h"

namespace {

using namespace Zqpf;

// A device context as the core driver lays it out: its device object first,
// the plug-in PDEV behind it, and a device surface whose dhpdev leads there.
struct HandMadeContext {
    HandMadeContext() {
        plugin = std::make_unique<COemPDEVUni>();
        record = new RenderPDEV();
        InitRenderPDEV(record);
        plugin->engineRecord = record;
        devobj.dwSize = sizeof(DEVOBJ);
        devobj.pdevOEM = plugin.get();
        surface.dhpdev = &devobj;
        surface.iType = STYPE_DEVICE;
        bitmap.iType = STYPE_BITMAP;
        device.iType = STYPE_DEVICE;
    }
    ~HandMadeContext() {
        plugin->engineRecord = nullptr;
        delete record;
    }
    DEVOBJ devobj{};
    std::unique_ptr<COemPDEVUni> plugin;
    RenderPDEV* record = nullptr;
    SURFOBJ surface{};
    SURFOBJ bitmap{};
    SURFOBJ device{};
};

TEST(RenderHooks, TheRecordIsFoundFromTheSurface) {
    HandMadeContext c;
    EXPECT_EQ(RenderPdevFromSurface(&c.surface), c.record);
    EXPECT_EQ(DevobjFromSurface(&c.surface), &c.devobj);
    SURFOBJ lone{};
    EXPECT_EQ(RenderPdevFromSurface(&lone), nullptr);
    EXPECT_EQ(RenderPdevFromSurface(nullptr), nullptr);
}

TEST(RenderHooks, EveryHookRefusesARecordWhoseMagicsDiffer) {
    HandMadeContext c;
    c.record->trailingMagic ^= 1;
    PATHOBJ path{};
    LINEATTRS cosmetic{};
    auto refused = [](BOOL answer) {
        const DWORD error = GetLastError();
        return answer == FALSE && error == ERROR_INVALID_PARAMETER;
    };
    SetLastError(0);
    EXPECT_TRUE(refused(DrvStartDoc(&c.surface, nullptr, 3)));
    SetLastError(0);
    EXPECT_TRUE(refused(DrvStartPage(&c.surface)));
    SetLastError(0);
    EXPECT_TRUE(refused(DrvSendPage(&c.surface)));
    SetLastError(0);
    EXPECT_TRUE(refused(DrvEndDoc(&c.surface, 0)));
    // The drawing hooks find the same record and draw nothing.
    EXPECT_FALSE(
        DrvStrokePath(&c.surface, &path, nullptr, nullptr, nullptr, nullptr, &cosmetic, 0x0D0D));
    EXPECT_FALSE(
        DrvFillPath(&c.surface, &path, nullptr, nullptr, nullptr, 0x0D0D, FP_ALTERNATEMODE));
    EXPECT_EQ(c.record->flags & kPdevDocumentOpen, 0u);
    // The leading word is checked as well.
    c.record->trailingMagic ^= 1;
    c.record->leadingMagic = 0;
    SetLastError(0);
    EXPECT_TRUE(refused(DrvStartPage(&c.surface)));
}

TEST(RenderHooks, ArgumentChecksOfTheDrawingHooks) {
    HandMadeContext c;
    PATHOBJ path{};
    LINEATTRS geometric{};
    geometric.fl = LA_GEOMETRIC;
    RECTL rect{0, 0, 10, 10};
    struct Case {
        const char* what;
        BOOL answer;
    } cases[] = {
        {"geometric stroke without transform",
         DrvStrokePath(&c.surface, &path, nullptr, nullptr, nullptr, nullptr, &geometric, 0)},
        {"stroke without line attributes",
         DrvStrokePath(&c.surface, &path, nullptr, nullptr, nullptr, nullptr, nullptr, 0)},
        {"stroke and fill, geometric without transform",
         DrvStrokeAndFillPath(&c.surface, &path, nullptr, nullptr, nullptr, &geometric, nullptr,
                              nullptr, 0, FP_WINDINGMODE)},
        {"fill without path", DrvFillPath(&c.surface, nullptr, nullptr, nullptr, nullptr, 0, 1)},
        {"copy without source", DrvCopyBits(&c.surface, nullptr, nullptr, nullptr, &rect, nullptr)},
        {"copy without rectangle",
         DrvCopyBits(&c.surface, &c.bitmap, nullptr, nullptr, nullptr, nullptr)},
        {"copy of a bitmap onto a bitmap",
         DrvCopyBits(&c.bitmap, &c.bitmap, nullptr, nullptr, &rect, nullptr)},
        {"blit without rectangle", DrvBitBlt(&c.surface, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, 0xCCCC)},
        {"stretch without source rectangle",
         DrvStretchBlt(&c.surface, &c.bitmap, nullptr, nullptr, nullptr, nullptr, nullptr, &rect,
                       nullptr, nullptr, COLORONCOLOR)},
    };
    for (const Case& k : cases) {
        SetLastError(0);
        EXPECT_FALSE(k.answer) << k.what;
    }
    // The checks come before the record is looked at.
    SetLastError(0);
    EXPECT_FALSE(
        DrvStrokePath(&c.surface, &path, nullptr, nullptr, nullptr, nullptr, &geometric, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(RenderHooks, CopyFromADeviceSurfaceErasesInsteadOfCopying) {
    HandMadeContext c;
    RECTL rect{0, 0, 10, 10};
    // A device-format source is not read: the destination is erased white,
    // which on a device surface draws nothing and succeeds.
    EXPECT_TRUE(DrvCopyBits(&c.surface, &c.device, nullptr, nullptr, &rect, nullptr));
    EXPECT_EQ(c.record->page.pageState, 0u);
}

TEST(RenderHooks, BlitsWithoutADocumentFailTheRecord) {
    InstallRenderEngine();
    HandMadeContext c;
    RECTL rect{0, 0, 10, 10};
    // Without a document the page cannot be begun: the record fails, and
    // nothing is reported as printed.
    EXPECT_FALSE(DrvBitBlt(&c.surface, &c.bitmap, nullptr, nullptr, nullptr, &rect, nullptr,
                           nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_NE(c.record->flags & kPdevFailed, 0u);
    BLENDOBJ blend{{AC_SRC_OVER, 0, 128, 0}};
    EXPECT_FALSE(DrvAlphaBlend(&c.surface, &c.bitmap, nullptr, nullptr, &rect, &rect, &blend));
    EXPECT_FALSE(DrvTransparentBlt(&c.surface, &c.bitmap, nullptr, nullptr, &rect, &rect, 0, 0));
    EXPECT_EQ(DrvGetGlyphMode(nullptr, nullptr), 1u);
}

TEST(RenderHooks, PageDoorsRefuseWhatTheStateDoesNotAllow) {
    HandMadeContext c;
    // No document: no page can be begun, and the attempt fails the record.
    EXPECT_EQ(EnsurePageStarted(c.record), -1);
    EXPECT_NE(c.record->flags & kPdevFailed, 0u);
    EXPECT_FALSE(DrvStartPage(&c.surface));
    EXPECT_EQ(BeginPage(c.record), -1);
    EXPECT_EQ(RenderEndDoc(c.record), -1);
    EXPECT_EQ(RenderAbortDoc(c.record), -1);
    EXPECT_EQ(StartJobAtFirstPage(c.record), -1);
    // An aborted job refuses further pages without touching the failed bit.
    HandMadeContext d;
    d.record->page.pageState = kPageStateStarted | kPageStateAborted;
    EXPECT_EQ(EnsurePageStarted(d.record), -1);
    EXPECT_EQ(d.record->flags & kPdevFailed, 0u);
    // Null records answer -1 (or 0 for the release).
    EXPECT_EQ(EnsurePageStarted(nullptr), -1);
    EXPECT_EQ(RenderStartDoc(nullptr, nullptr), -1);
    EXPECT_EQ(ReleaseJobState(nullptr), 0);
}

TEST(RenderHooks, StartPageOpensThePageAndResetsTheClip) {
    HandMadeContext c;
    c.record->flags |= kPdevInherited;
    c.record->clip.state = kClipStateRectangle;
    c.record->clip.path.assign(8, 1);
    EXPECT_TRUE(DrvStartPage(&c.surface));
    EXPECT_NE(c.record->flags & kPdevPageOpen, 0u);
    EXPECT_NE(c.record->flags & kPdevJobBegun, 0u);
    EXPECT_EQ(c.record->flags & kPdevInherited, 0u);
    EXPECT_EQ(c.record->clip.state, kClipStateUnknown);
    EXPECT_TRUE(c.record->clip.path.empty());
    // A data-carrier document answers every page call without output.
    HandMadeContext d;
    d.plugin->dataCarrier = 1;
    d.record->trailingMagic = 0;
    EXPECT_TRUE(DrvStartPage(&d.surface));
    EXPECT_TRUE(DrvSendPage(&d.surface));
}

TEST(RenderHooks, TheTablesHoldTheHooks) {
    InstallRenderEngine();
    for (bool full : {false, true}) {
        ULONG count = 0;
        const DRVFN* table = GetRenderHookTable(full, &count);
        for (ULONG i = 0; i < count; ++i) {
            const ULONG index = table[i].iFunc;
            // The device-font queries belong to the device fonts.
            if (index == INDEX_DrvQueryFont || index == INDEX_DrvQueryFontTree ||
                index == INDEX_DrvQueryFontData || index == INDEX_DrvQueryAdvanceWidths)
                continue;
            EXPECT_NE(table[i].pfn, nullptr) << "index " << index << (full ? " (full)" : "");
        }
    }
    ULONG count = 0;
    const DRVFN* basic = GetRenderHookTable(false, &count);
    bool found = false;
    for (ULONG i = 0; i < count; ++i) {
        if (basic[i].iFunc == INDEX_DrvStrokePath) {
            found = true;
            EXPECT_EQ(basic[i].pfn, reinterpret_cast<PFN>(&DrvStrokePath));
        }
    }
    EXPECT_TRUE(found);
}

TEST(RenderHooks, MixesAndColours) {
    EXPECT_EQ(MixToRop3(0x0D0D), 0xF0);  // copy pen
    EXPECT_EQ(MixToRop3(0x0101), 0x00);  // black
    EXPECT_EQ(MixToRop3(0x1010), 0xFF);  // white (16 wraps to 0)
    EXPECT_EQ(MixToRop3(0x0707), 0x5A);  // xor pen
    BYTE rgb[3];
    DeviceColorToRgb(0x00112233, rgb);
    EXPECT_EQ(rgb[0], 0x11);
    EXPECT_EQ(rgb[1], 0x22);
    EXPECT_EQ(rgb[2], 0x33);
}

}  // namespace
