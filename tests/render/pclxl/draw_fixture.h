// A hand-made device context whose record writes into a file, with a page
// open for drawing, and engine bitmaps and colour translations over the
// test's own memory: the drawing calls are made on it and the stream read
// back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "encoder_fixture.h"
#include "image_decode.h"
#include "platform/printoem.h"
#include "render/frontend/render_hooks.h"
#include "render/frontend/render_plugin.h"
#include "render/pclxl/blit_render.h"
#include "render/pclxl/raster_image.h"

using namespace Zqpf;

// A bitmap of the engine's layout over memory of the test's own.
struct TestBitmap {
    // The surface points into the bitmap's own memory, so a copy would still point at the first
    // object's pixels. A bottom-up bitmap needs a height of at least one.
    TestBitmap(LONG w, LONG h, ULONG format, bool bottomUp = false) {
        const DWORD bits = PfBitsPerPixel(format);
        // Rows are padded to whole 32-bit words: 10 pixels at 1 bit take 4 bytes, 33 pixels at 24
        // bits take 100.
        stride = static_cast<LONG>((static_cast<size_t>(w) * bits + 31) / 32 * 4);
        memory.assign(static_cast<size_t>(stride) * h, 0);
        so.sizlBitmap = SIZEL{w, h};
        so.iBitmapFormat = format;
        so.iType = STYPE_BITMAP;
        so.pvBits = memory.data();
        if (bottomUp) {
            so.pvScan0 = memory.data() + static_cast<size_t>(stride) * (h - 1);
            so.lDelta = -stride;
        } else {
            so.pvScan0 = memory.data();
            so.lDelta = stride;
            so.fjBitmap = BMF_TOPDOWN;
        }
    }
    // Counts rows from the top in both layouts, because pvScan0 and lDelta carry the direction.
    // With three bottom-up rows of 4 bytes, row 0 lies at offset 8 and row 2 at offset 0.
    BYTE* Row(LONG y) {
        return static_cast<BYTE*>(so.pvScan0) + static_cast<LONGLONG>(y) * so.lDelta;
    }
    SURFOBJ so{};
    LONG stride = 0;
    std::vector<BYTE> memory;
};

struct TableTranslation {
    // The translation borrows the table's storage, so the table must neither be resized nor go
    // away while the translation is in use.
    explicit TableTranslation(std::vector<ULONG> entries) : table(std::move(entries)) {
        xo.flXlate = XO_TABLE;
        xo.cEntries = static_cast<ULONG>(table.size());
        xo.pulXlate = table.data();
    }
    std::vector<ULONG> table;
    XLATEOBJ xo{};
};

class BlitTest : public EncoderTest {
  protected:
    // The base set-up comes first, as it initialises the record and opens its output. The chain is
    // then linked from surface to device object to plug-in to record, which is the way a drawing
    // call finds the record.
    void SetUp() override {
        EncoderTest::SetUp();
        InstallRenderEngine();
        plugin = std::make_unique<COemPDEVUni>();
        plugin->engineRecord = &pdev;
        devobj.dwSize = sizeof(DEVOBJ);
        devobj.pdevOEM = plugin.get();
        surface.dhpdev = &devobj;
        surface.iType = STYPE_DEVICE;
        surface.sizlBitmap = SIZEL{5000, 7000};
        // A page open for drawing.
        pdev.page.pageState = kPageStateStarted | kPageStateInitialised | kPageStateSideOpen |
                              kPageStateLogicalPageOpen;
        pdev.clip.state = kClipStateNone;
        pdev.jobRun.pageColorMode = 2;
    }
    void TearDown() override {
        // The record is a member of the fixture, so the plug-in lets go of it before either is
        // destroyed.
        plugin->engineRecord = nullptr;
        pdev.imageOutput.reset();
    }
    // The temp file is created first because that step must supply the imageOutput whose kind is
    // then overwritten.
    void UseBandKind(WORD kind) {
        ASSERT_EQ(CreateBandTempFile(&pdev), 0);
        pdev.imageOutput->bandKind = kind;
    }
    // Without srcRect the source takes the size of dest, starting at from: dest {10,20,30,50} from
    // {1,2} reads {1,2,21,32}. Giving srcRect also turns the call into a stretch.
    BOOL Blit(SURFOBJ* src, XLATEOBJ* xlo, RECTL dest, ROP4 rop = 0xCCCC, BRUSHOBJ* brush = nullptr,
              CLIPOBJ* clip = nullptr, POINTL from = {0, 0}, RECTL* srcRect = nullptr) {
        RECTL s = srcRect != nullptr ? *srcRect
                                     : RECTL{from.x, from.y, from.x + (dest.right - dest.left),
                                             from.y + (dest.bottom - dest.top)};
        return RenderBitBlt(&surface, src, nullptr, clip, xlo, &dest, &s, &from, nullptr, brush,
                            nullptr, nullptr, 0, rop,
                            srcRect != nullptr ? kBlitStretch : kBlitBitBlt);
    }
    std::vector<image_test::DecodedImage> Images() {
        std::string error;
        auto images = image_test::Images(Decoded(), &error);
        EXPECT_TRUE(error.empty()) << error;
        return images;
    }

    DEVOBJ devobj{};
    std::unique_ptr<COemPDEVUni> plugin;
    SURFOBJ surface{};
};
