// The paper geometry and the surface description: unit conversions and
// their limits, the custom-size margins, the landscape turn, and the paper
// and GDIINFO of an enabled device context over the installed sample
// printer (A4 with margins of 42 tenths of a millimetre on each side).

#include "render/frontend/paper/paper_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/private_devmode.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "plugin_test_support.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_plugin.h"
#include "render/frontend/render_support.h"
#include "render/frontend/special_settings.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

const std::u16string kDriverFolder = rendertest::SamplePrinterPlugin::kDriverFolder;

// ---- Conversions ------------------------------------------------------------------

TEST(PaperGeometryUnits, ConversionsRoundAsTheSurfaceNeeds) {
    // 2970 tenths of a millimetre: 297 mm = 11.6929 in x 18432, truncated.
    EXPECT_EQ(TenthMmToPaperUnits(2970), 215523);
    EXPECT_EQ(PaperUnitsToTenthMm(TenthMmToPaperUnits(2970)), 2970);
    EXPECT_EQ(MicronsToPaperUnits(297000), 215523);
    // Pixels: a remainder of at least half rounds up.
    EXPECT_EQ(TenthMmToPixels(2020, 600), 4772);  // 4771.65
    EXPECT_EQ(TenthMmToPixels(40, 600), 94);      // 94.49
    EXPECT_EQ(TenthMmToPixels(127, 1), 1);        // exactly half
    EXPECT_EQ(TenthMmToPixels(126, 1), 0);
    EXPECT_EQ(TenthMmToPixels(-40, 600), -94);
}

TEST(PaperGeometryUnits, ZeroAndLargeValuesNeitherDivideByZeroNorWrap) {
    EXPECT_EQ(TenthMmToPixels(2100, 0), 0);
    EXPECT_EQ(TenthMmToPixels(2100, -300), 0);
    EXPECT_EQ(TenthMmToPaperUnits(0), 0);
    // The largest 16-bit size of the device data: 6.5 m; 100 x 18432 x 65535
    // overflows 32 bits on the way, the result does not.
    EXPECT_EQ(TenthMmToPaperUnits(65535), 4755673);
    EXPECT_EQ(PaperUnitsToTenthMm(4755673), 65535);
    // At 2400 dpi the pixel product exceeds 2^31 for a 1 km sheet: clamped, not wrapped.
    EXPECT_EQ(TenthMmToPixels(65535, 2400), 619228);
    EXPECT_GT(TenthMmToPixels(0x7FFFFFFF, 2400), 0);
    EXPECT_EQ(TenthMmToPixels(0x7FFFFFFF, 2400), 0x7FFFFFFF);
    EXPECT_GT(TenthMmToPaperUnits(0x7FFFFFFF), 0);
    EXPECT_GT(PaperUnitsToTenthMm(0x7FFFFFFF), 0);
}

TEST(PaperGeometryUnits, HalftonePatternSizeFollowsTheResolution) {
    const struct {
        LONG dpi;
        ULONG size;
    } cases[] = {{0, 3},     {179, 3},   {180, 5},   {300, 5},  {399, 5},   {400, 7},
                 {600, 7},   {899, 7},   {900, 9},   {1199, 9}, {1200, 11}, {1799, 11},
                 {1800, 13}, {2399, 13}, {2400, 15}, {9600, 15}};
    for (const auto& c : cases) EXPECT_EQ(HalftonePatternSize(c.dpi), c.size) << c.dpi;
}

// ---- Custom sizes -----------------------------------------------------------------

TEST(PaperGeometryCustom, TheExcessOverThePrintableAreaIsSplitLeftTakingTheLargerHalf) {
    LONG l, t, r, b;
    // 3000 wide with at most 2900 printable and margins of 40: 50 and 50.
    ComputeCustomMarginValues(3000, 2000, 40, 40, 40, 40, 2900, 4000, 1, &l, &t, &r, &b);
    EXPECT_EQ(l, 50);
    EXPECT_EQ(r, 3000 - 50);
    // The height fits: its margins stay.
    EXPECT_EQ(t, 40);
    EXPECT_EQ(b, 2000 - 40);
    // An odd excess: the left and top take the larger half.
    ComputeCustomMarginValues(3001, 4101, 40, 40, 40, 40, 2900, 4000, 1, &l, &t, &r, &b);
    EXPECT_EQ(l, 51);
    EXPECT_EQ(r, 3001 - 50);
    EXPECT_EQ(t, 51);
    EXPECT_EQ(b, 4101 - 50);
}

TEST(PaperGeometryCustom, TheUserPaperUnitRemainderGoesToTheRightAndBottom) {
    LONG l, t, r, b;
    // 2105 mod 8 = 1 more on the right; 2970 mod 8 = 2 more at the bottom.
    ComputeCustomMarginValues(2105, 2970, 40, 40, 40, 40, 2900, 4000, 8, &l, &t, &r, &b);
    EXPECT_EQ(l, 40);
    EXPECT_EQ(r, 2105 - 41);
    EXPECT_EQ(b, 2970 - 42);
    // A unit of 0 or 1 adds nothing and divides by nothing.
    for (LONG unit : {0, 1, -5}) {
        ComputeCustomMarginValues(2105, 2970, 40, 40, 40, 40, 2900, 4000, unit, &l, &t, &r, &b);
        EXPECT_EQ(r, 2105 - 40) << unit;
        EXPECT_EQ(b, 2970 - 40) << unit;
    }
}

// ---- Landscape ----------------------------------------------------------------------

TEST(PaperGeometryTurn, LandscapeTurnsTheRectangleAndExchangesTheSize) {
    PaperGeometry paper;
    paper.width = 2100;
    paper.height = 2970;
    paper.left = 40;
    paper.right = 2060;
    paper.top = 30;
    paper.bottom = 2950;
    TurnPaperForLandscape(&paper);
    EXPECT_EQ(paper.left, 30);
    EXPECT_EQ(paper.top, 40);  // W - old right
    EXPECT_EQ(paper.right, 2950);
    EXPECT_EQ(paper.bottom, 2060);  // W - old left
    EXPECT_EQ(paper.width, 2970);
    EXPECT_EQ(paper.height, 2100);
    EXPECT_EQ(paper.rotated, 1u);
}

// ---- Over the sample printer ------------------------------------------------------

FontSubstitutionPairs EmptyPairs(HANDLE) { return FontSubstitutionPairs(new WCHAR[2]{0, 0}); }

class PaperGeometrySample : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(sample_.Start(machine_));
        ResetPdevEngineServices();
        SetDeviceDataPairBuilder(&EmptyPairs);
        ASSERT_EQ(PfCoreDriverDefaultDevmode(sample_.helper, devmode_), S_OK);
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode_.data());
        devobj_.dwSize = sizeof(DEVOBJ);
        devobj_.hEngine = reinterpret_cast<HANDLE>(0x4711);
        devobj_.hPrinter = sample_.printer;
        devobj_.pPublicDM = dm;
        devobj_.pOEMDM =
            FindPrivateDevmode(dm, static_cast<DWORD>(devmode_.size()), kCoreDriverUnidrv);
        devobj_.pDrvProcs = sample_.driver.get();
    }
    void TearDown() override {
        if (devobj_.pdevOEM != nullptr) sample_.plugin->DisablePDEV(&devobj_);
        while (GetResourceDllUseCount() != 0) FreeResourceDll();
        SetDeviceDataPairBuilder(nullptr);
        ResetPdevEngineServices();
        sample_.Stop();
    }
    HRESULT Enable() {
        PDEVOEM answer = nullptr;
        HSURF patterns[3] = {};
        HRESULT hr =
            sample_.plugin->EnablePDEV(&devobj_, nullptr, 3, patterns, sizeof(GDIINFO), &gdiInfo_,
                                       sizeof(DEVINFO), &devInfo_, nullptr, &answer);
        devobj_.pdevOEM = answer;
        return hr;
    }
    RenderPDEV* Record() {
        COemPDEVUni* pdev = GetPluginPdev(&devobj_);
        return pdev == nullptr ? nullptr : pdev->engineRecord;
    }

    TestMachine machine_;
    rendertest::SamplePrinterPlugin sample_;
    std::vector<BYTE> devmode_;
    DEVOBJ devobj_{};
    GDIINFO gdiInfo_{};
    DEVINFO devInfo_{};
};

TEST_F(PaperGeometrySample, TheDefaultA4TakesItsRecordAndDescribesTheSurface) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_TRUE(IsValidRenderPDEV(record));
    const PaperGeometry& paper = record->paper;
    ASSERT_TRUE(paper.paperRecord);
    EXPECT_EQ(paper.paperRecord->id, 9);
    EXPECT_EQ(paper.derived, 0u);
    EXPECT_EQ(paper.rotated, 0u);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.width), 2100);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.height), 2970);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.left), 42);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.top), 42);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.right), 2100 - 42);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.bottom), 2970 - 42);
    // The output paper follows the paper with its own copy of the record.
    ASSERT_TRUE(record->outputPaper.paperRecord);
    EXPECT_NE(record->outputPaper.paperRecord.get(), paper.paperRecord.get());
    EXPECT_EQ(record->outputPaper.width, paper.width);

    const LONG dpi = GetDeviceItemShort(record, 20);
    ASSERT_GT(dpi, 0);
    EXPECT_EQ(gdiInfo_.ulVersion, 0x400u);
    EXPECT_EQ(gdiInfo_.ulTechnology, 2u);
    EXPECT_EQ(gdiInfo_.ulHorzRes, static_cast<ULONG>(TenthMmToPixels(2016, dpi)));
    EXPECT_EQ(gdiInfo_.ulVertRes, static_cast<ULONG>(TenthMmToPixels(2886, dpi)));
    EXPECT_EQ(gdiInfo_.ulHorzSize, 202u);  // 201.6 mm rounded
    EXPECT_EQ(gdiInfo_.ptlPhysOffset.x, TenthMmToPixels(42, dpi));
    EXPECT_EQ(gdiInfo_.ptlPhysOffset.y, TenthMmToPixels(42, dpi));
    EXPECT_EQ(gdiInfo_.szlPhysSize.cx, TenthMmToPixels(2100, dpi));
    EXPECT_EQ(gdiInfo_.szlPhysSize.cy, TenthMmToPixels(2970, dpi));
    EXPECT_EQ(gdiInfo_.ulAspectXY, static_cast<ULONG>(dpi * 1414 / 1000));
    EXPECT_EQ(gdiInfo_.denStyleStep, dpi / 25);
    EXPECT_EQ(gdiInfo_.ulHTPatternSize, HalftonePatternSize(dpi));
    EXPECT_EQ(gdiInfo_.flTextCaps, 0x19F7u);
    EXPECT_EQ(gdiInfo_.flHTFlags, 2u);
    EXPECT_EQ(gdiInfo_.ciDevice.Red.x, 6380);
    EXPECT_EQ(gdiInfo_.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(gdiInfo_.ulLogPixelsX, static_cast<ULONG>(record->effectiveResolution));
}

TEST_F(PaperGeometrySample, AModelWithoutAColourKindKeepsItsPrivateEscapeState) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    // The sample's description names no "*RMColorDevice:": the reset is
    // skipped and the surface is still described.
    BYTE kind = 0;
    ASSERT_NE(GetColorDeviceKind(record, &kind), 0);
    record->escapes.pesc.gateOpen = 1;
    record->escapes.pesc.pageColorMode = 3;
    GDIINFO info{};
    ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1);
    EXPECT_EQ(record->escapes.pesc.gateOpen, 1u);
    EXPECT_EQ(record->escapes.pesc.pageColorMode, 3);
}

TEST_F(PaperGeometrySample, TheSurfaceSizeQueryAgreesWithTheEnabledSurface) {
    ASSERT_EQ(Enable(), S_OK);
    LONG width = 0, height = 0;
    SIZEL paperSize{};
    SurfaceSizeCache cache;
    ASSERT_EQ(GetSurfaceSize(&devobj_, devobj_.hEngine, sample_.printer, nullptr, &width, &height,
                             &paperSize, &cache),
              1);
    EXPECT_EQ(static_cast<ULONG>(width), gdiInfo_.ulHorzRes);
    EXPECT_EQ(static_cast<ULONG>(height), gdiInfo_.ulVertRes);
    EXPECT_EQ(paperSize.cx, gdiInfo_.szlPhysSize.cx);
    EXPECT_EQ(paperSize.cy, gdiInfo_.szlPhysSize.cy);
    EXPECT_EQ(cache.valid, 1);
}

TEST_F(PaperGeometrySample, ASmallCallerGetsOnlyItsShareOfTheDescription) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    std::vector<BYTE> buffer(sizeof(GDIINFO) + 16, 0xAB);
    ASSERT_EQ(FillGdiInfo(record, nullptr, 8, reinterpret_cast<GDIINFO*>(buffer.data())), 1);
    ULONG version = 0;
    std::memcpy(&version, buffer.data(), 4);
    EXPECT_EQ(version, 0x400u);
    for (size_t i = 8; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << i;
}

TEST_F(PaperGeometrySample, RecordsAreFoundByIdAndAMissingIdIsNotFound) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    DeviceDataRecordPtr found;
    ASSERT_EQ(FindPaperRecord(record->deviceData.get(), 8, &found), kDeviceDataOk);
    EXPECT_EQ(found->id, 8);
    PaperRecordPairs pairs;
    ASSERT_EQ(ReadPaperRecordPairs(record, found.get(), &pairs), 1);
    EXPECT_EQ(pairs.size.x, 2970);
    EXPECT_EQ(pairs.sizeLimit.x, 2970);  // a fixed size
    EXPECT_EQ(pairs.marginsRB.x, 42);
    // A fixed-size record holds its own size only.
    EXPECT_TRUE(SizeWithinRecordRange(record, found.get(), 2970, 4200));
    EXPECT_FALSE(SizeWithinRecordRange(record, found.get(), 2970, 4201));
    EXPECT_EQ(FindPaperRecord(record->deviceData.get(), 999, &found), kDeviceDataNotFound);
    EXPECT_FALSE(found);
    EXPECT_EQ(FindPaperRecord(nullptr, 9, &found), kDeviceDataFailed);

    // The custom-size record has a range: sizes at its limits are in, beyond are out.
    DeviceDataRecordPtr custom;
    ASSERT_EQ(FindPaperRecord(record->deviceData.get(), kPaperIdCustomAlternate, &custom),
              kDeviceDataOk);
    EXPECT_TRUE(SizeWithinRecordRange(record, custom.get(), 900, 1480));
    EXPECT_TRUE(SizeWithinRecordRange(record, custom.get(), 2970, 4200));
    EXPECT_FALSE(SizeWithinRecordRange(record, custom.get(), 2971, 4200));
    EXPECT_FALSE(SizeWithinRecordRange(record, custom.get(), 899, 1480));
    EXPECT_FALSE(SizeWithinRecordRange(record, custom.get(), 0, 0));
    EXPECT_FALSE(SizeWithinRecordRange(record, nullptr, 900, 1480));
}

TEST_F(PaperGeometrySample, NoMarginsGivesTheWholePaperAndZeroOffsets) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    DeviceSizePair first{1, 1}, second{1, 1};
    ASSERT_EQ(GetPaperMarginPairs(record, record->paper.paperRecord.get(), 1, &first, &second), 1);
    EXPECT_EQ(first.x + first.y + second.x + second.y, 0);
    EXPECT_EQ(GetPaperMarginPairs(record, nullptr, 0, &first, &second), 0);
}

TEST_F(PaperGeometrySample, FormlessPaperCentresItsPrintableArea) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    // An option without a form name takes the record's rectangle.
    std::memcpy(record->paper.optionName, "NoSuchPaper", 12);
    record->paper.width = TenthMmToPaperUnits(3000);
    record->paper.height = TenthMmToPaperUnits(2000);
    record->paper.left = TenthMmToPaperUnits(100);
    record->paper.right = TenthMmToPaperUnits(2900);
    record->paper.top = TenthMmToPaperUnits(0);
    record->paper.bottom = TenthMmToPaperUnits(2000);
    SurfaceLayout layout;
    ASSERT_EQ(ComputeSurfaceLayout(record, nullptr, &layout), 1);
    EXPECT_EQ(layout.physicalWidth, 3000);
    EXPECT_EQ(layout.printableWidth, 2800);
    EXPECT_EQ(layout.offsetX, 100);
    EXPECT_EQ(layout.offsetY, 0);
    // A degenerate paper (zero size, inverted rectangle) gives nothing negative.
    record->paper.width = 0;
    record->paper.height = 0;
    record->paper.left = TenthMmToPaperUnits(500);
    record->paper.right = 0;
    ASSERT_EQ(ComputeSurfaceLayout(record, nullptr, &layout), 1);
    EXPECT_EQ(layout.printableWidth, 0);
    GDIINFO info{};
    ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1);
    EXPECT_EQ(info.ulHorzRes, 0u);
    EXPECT_EQ(info.szlPhysSize.cx, 0);
}

TEST_F(PaperGeometrySample, AFormNamedPaperWithoutItsRecordFailsTheDescription) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    record->paper.paperRecord.reset();
    GDIINFO info{};
    EXPECT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 0);
}

TEST_F(PaperGeometrySample, AResetDuringAStartedJobKeepsTheOutputPaperOfTheOldRecord) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    RenderPDEV other;
    InitRenderPDEV(&other);
    DeviceDataRecordPtr mine;
    ASSERT_EQ(FindPaperRecord(record->deviceData.get(), 8, &mine), kDeviceDataOk);
    other.outputPaper.paperRecord = std::move(mine);
    other.outputPaper.width = 1;
    const DeviceDataRecord* kept = record->outputPaper.paperRecord.get();
    CarryOverOutputPaper(record, &other);
    EXPECT_EQ(other.outputPaper.paperRecord.get(), kept);
    EXPECT_EQ(other.outputPaper.width, record->outputPaper.width);
    EXPECT_FALSE(record->outputPaper.paperRecord);
}

}  // namespace
namespace {

// The record's items as the manager now has them, not as frozen at enable.
void Thaw(RenderPDEV* record) {
    FillItemSnapshot(record, false);
    record->flags &= ~kPdevSnapshotFrozen;
}

// Holds the given items at the given values, as a frozen snapshot answers
// them; the other items come from the settings.
struct ForcedItem {
    WORD id;
    DWORD value;
    WORD type = 2;
};
void Force(RenderPDEV* record, std::initializer_list<ForcedItem> items) {
    size_t i = 0;
    for (const ForcedItem& item : items) {
        record->itemSnapshot.entries[i++] = {1, item.id, item.type, item.value};
    }
    record->itemSnapshot.entries[i] = {0, 0, 0, 0};
    record->flags |= kPdevSnapshotFrozen;
}

TEST_F(PaperGeometrySample, LandscapeTurnsThePaperButNotTheOutputPaper) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    Force(record, {{7, 2}});
    ASSERT_EQ(GetDeviceItemShort(record, 7), 2);
    record->paper.paperRecord.reset();
    record->outputPaper.paperRecord.reset();
    ASSERT_EQ(InitPaperGeometry(record), 1);
    const PaperGeometry& paper = record->paper;
    EXPECT_EQ(paper.rotated, 1u);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.width), 2970);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.height), 2100);
    EXPECT_EQ(PaperUnitsToTenthMm(paper.top), 42);            // 2100 - old right 2058
    EXPECT_EQ(PaperUnitsToTenthMm(paper.bottom), 2100 - 42);  // 2100 - old left 42
    EXPECT_EQ(record->outputPaper.rotated, 0u);
    EXPECT_EQ(PaperUnitsToTenthMm(record->outputPaper.width), 2100);
    // The surface exchanges its sides.
    GDIINFO info{};
    ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1);
    EXPECT_EQ(info.szlPhysSize.cx, TenthMmToPixels(2970, 600));
    EXPECT_EQ(info.szlPhysSize.cy, TenthMmToPixels(2100, 600));
    EXPECT_EQ(info.ulHorzRes, static_cast<ULONG>(TenthMmToPixels(2886, 600)));
    EXPECT_EQ(info.ulVertRes, static_cast<ULONG>(TenthMmToPixels(2016, 600)));
}

TEST_F(PaperGeometrySample, TheSurfaceFollowsMarginsResolutionAndColour) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    GDIINFO info{};
    // No margins (item 383, or item 473): the whole paper, no offset.
    for (ForcedItem item : {ForcedItem{383, 1}, ForcedItem{473, 1, 8}}) {
        Force(record, {item});
        ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1);
        EXPECT_EQ(info.ptlPhysOffset.x, 0) << item.id;
        EXPECT_EQ(info.ptlPhysOffset.y, 0) << item.id;
        EXPECT_EQ(info.ulHorzRes, static_cast<ULONG>(info.szlPhysSize.cx)) << item.id;
        EXPECT_EQ(info.ulVertRes, static_cast<ULONG>(info.szlPhysSize.cy)) << item.id;
    }
    // User margins apply only with item 387; portrait takes them as given,
    // otherwise they are turned.
    const MarginRecord margins{9, 256, 50, 70, 60, 80};
    Force(record, {{387, 1}, {7, 1}});
    ASSERT_EQ(FillGdiInfo(record, &margins, sizeof info, &info), 1);
    EXPECT_EQ(info.ptlPhysOffset.x, TenthMmToPixels(50, 600));
    EXPECT_EQ(info.ptlPhysOffset.y, TenthMmToPixels(60, 600));
    EXPECT_EQ(info.ulHorzRes, static_cast<ULONG>(TenthMmToPixels(2100 - 50 - 70, 600)));
    EXPECT_EQ(info.ulVertRes, static_cast<ULONG>(TenthMmToPixels(2970 - 60 - 80, 600)));
    Force(record, {{387, 1}, {7, 2}});
    ASSERT_EQ(FillGdiInfo(record, &margins, sizeof info, &info), 1);
    EXPECT_EQ(info.ptlPhysOffset.x, TenthMmToPixels(80, 600));
    EXPECT_EQ(info.ptlPhysOffset.y, TenthMmToPixels(50, 600));
    EXPECT_EQ(info.ulHorzRes, static_cast<ULONG>(TenthMmToPixels(2100 - 60 - 80, 600)));
    Force(record, {{387, 0}});
    ASSERT_EQ(FillGdiInfo(record, &margins, sizeof info, &info), 1);
    EXPECT_EQ(info.ptlPhysOffset.x, TenthMmToPixels(42, 600));
    // Margins that leave no page in either direction, all-zero margins and
    // negative ones are not the job's (its page keeps the paper's own
    // margins): the application keeps the paper's own area too.
    const MarginRecord unusable[] = {
        {9, 256, 3000, 3000, 60, 80},  // wider than the paper
        {9, 256, 50, 70, 1500, 1470},  // top and bottom reach the length
        {9, 256, 0, 0, 0, 0},
        {9, 256, -10, 70, 60, 80},
    };
    Force(record, {{387, 1}, {7, 1}});
    for (const MarginRecord& m : unusable) {
        SCOPED_TRACE(m.left);
        ASSERT_EQ(FillGdiInfo(record, &m, sizeof info, &info), 1);
        EXPECT_EQ(info.ptlPhysOffset.x, TenthMmToPixels(42, 600));
        EXPECT_EQ(info.ptlPhysOffset.y, TenthMmToPixels(42, 600));
        EXPECT_EQ(info.ulHorzRes, static_cast<ULONG>(TenthMmToPixels(2016, 600)));
        EXPECT_EQ(info.ulVertRes, static_cast<ULONG>(TenthMmToPixels(2886, 600)));
    }

    // Resolution: the halftone pattern, aspect and style step follow it; a
    // resolution of 0 describes an empty surface without dividing by it.
    const struct {
        DWORD dpi;
        ULONG pattern;
    } resolutions[] = {{300, 5}, {1200, 11}, {2400, 15}, {0, 3}};
    for (const auto& r : resolutions) {
        Force(record, {{20, r.dpi}});
        ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1) << r.dpi;
        EXPECT_EQ(info.ulHTPatternSize, r.pattern) << r.dpi;
        EXPECT_EQ(info.ulAspectX, r.dpi);
        EXPECT_EQ(info.denStyleStep, static_cast<LONG>(r.dpi / 25));
        EXPECT_EQ(info.ulHorzRes, static_cast<ULONG>(TenthMmToPixels(2016, r.dpi)));
    }
    // Colour: 24 bits; the colour count and halftone format by items 464 and 270.
    Force(record, {{15, 2}, {464, 1, 8}, {270, 0}});
    ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1);
    EXPECT_EQ(info.cBitsPixel, 24u);
    EXPECT_EQ(info.ulNumColors, 0xFFFFFFu);
    EXPECT_EQ(info.ulHTOutputFormat, 2u);
    Force(record, {{15, 2}, {464, 0, 8}, {270, 1}});
    ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1);
    EXPECT_EQ(info.ulNumColors, 16u);
    EXPECT_EQ(info.ulHTOutputFormat, 0u);
    Force(record, {{15, 1}});
    ASSERT_EQ(FillGdiInfo(record, nullptr, sizeof info, &info), 1);
    EXPECT_EQ(info.cBitsPixel, 1u);
    EXPECT_EQ(info.ulNumColors, 2u);
}

TEST_F(PaperGeometrySample, EachPaperOfTheModelTakesItsOwnRecord) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    CDeviceModelMgrDdm* manager = record->owner->GetDeviceModelMgr();
    const struct {
        const char* option;
        WORD id;
        LONG width, height;
    } cases[] = {{"A3", 8, 2970, 4199}, {"Letter", 1, 2159, 2794}, {"A5", 11, 1480, 2100}};
    for (const auto& c : cases) {
        ASSERT_EQ(manager->SetOptionString("PaperSize", c.option), S_OK) << c.option;
        Thaw(record);
        PaperGeometry paper;
        ASSERT_EQ(SelectPaper(record, &paper), 1) << c.option;
        ASSERT_TRUE(paper.paperRecord) << c.option;
        EXPECT_EQ(paper.paperRecord->id, c.id) << c.option;
        EXPECT_NEAR(PaperUnitsToTenthMm(paper.width), c.width, 1) << c.option;
        EXPECT_NEAR(PaperUnitsToTenthMm(paper.height), c.height, 1) << c.option;
        EXPECT_EQ(PaperUnitsToTenthMm(paper.left), 42) << c.option;
        EXPECT_EQ(std::string(paper.optionName), c.option);
    }
}

TEST_F(PaperGeometrySample, ACustomSizeGetsItsMarginsFromTheCustomRecord) {
    ASSERT_EQ(Enable(), S_OK);
    RenderPDEV* record = Record();
    ASSERT_NE(record, nullptr);
    // The sample's unit is a tenth of a millimetre; its custom record has
    // 4.2 mm margins and a printable area of at most 288.6 mm across, so a
    // wider sheet centres it.
    PaperGeometry paper;
    ASSERT_EQ(ComputeCustomPaperMargins(record, 3000, 2000, &paper), 1);
    EXPECT_NEAR(PaperUnitsToTenthMm(paper.left), 57, 1);
    EXPECT_NEAR(PaperUnitsToTenthMm(paper.right), 2943, 1);
    EXPECT_NEAR(PaperUnitsToTenthMm(paper.top), 42, 1);
    EXPECT_NEAR(PaperUnitsToTenthMm(paper.bottom), 1958, 1);
    // Zero or negative sizes are refused before anything is stored.
    paper.width = 7;
    EXPECT_EQ(SetPaperFromSize(record, 0, 2000, nullptr, &paper), 0);
    EXPECT_EQ(SetPaperFromSize(record, 2000, -1, nullptr, &paper), 0);
    EXPECT_EQ(paper.width, 7);
    // The default paper is A4 with its margins.
    PaperGeometry fallback;
    ASSERT_EQ(SetDefaultPaper(record, &fallback), 1);
    EXPECT_EQ(PaperUnitsToTenthMm(fallback.width), 2100);
    EXPECT_EQ(PaperUnitsToTenthMm(fallback.right), 2058);
    EXPECT_FALSE(fallback.paperRecord);
}

}  // namespace
