// Brushes and patterns on the hand-made device context: hatches, one-bit,
// palette and colour patterns realised and set up as the pen or brush,
// their uniform forms as solid colours or no source, transparency from the
// background mix, and the pen's restricted ROPs.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/pclxl/brush_render.h"

namespace {

using Numbers = std::vector<double>;

class BrushTest : public BlitTest {
  protected:
    // Realises `brush` from `pattern` (or a hatch style) with `palette`.
    void Realise(BRUSHOBJ* brush, SURFOBJ* pattern, std::vector<ULONG> palette, ULONG hatch) {
        brush->iSolidColor = 0xFFFFFFFF;
        translations.emplace_back(std::make_unique<TableTranslation>(std::move(palette)));
        ASSERT_TRUE(
            RenderRealizeBrush(brush, &surface, pattern, nullptr, &translations.back()->xo, hatch));
        ASSERT_NE(brush->pvRbrush, nullptr);
    }
    // The last operator of that name.
    static const pclxl_test::Operator* Last(const pclxl_test::Stream& s, const std::string& name) {
        const pclxl_test::Operator* found = nullptr;
        for (const auto& op : s.operators)
            if (op.Name() == name) found = &op;
        return found;
    }
    static size_t Count(const pclxl_test::Stream& s, const std::string& name) {
        size_t n = 0;
        for (const auto& op : s.operators) n += op.Name() == name;
        return n;
    }
    std::vector<std::unique_ptr<TableTranslation>> translations;
};

TEST_F(BrushTest, HatchesAreTwoColourPatternsScaledOnThePrinter) {
    BRUSHOBJ brush{};
    // Background white, lines red (device colours 0x00RRGGBB).
    Realise(&brush, nullptr, {0xFFFFFF, 0xFF0000}, 4);
    const WORD opaque = 0xF0F0;
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &brush, &opaque), 1);
    auto s = Decoded();
    const auto* begin = Last(s, "BeginRastPattern");
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->At(0x64).value.numbers, Numbers{1});  // indexed
    EXPECT_EQ(begin->At(0x62).value.numbers, Numbers{0});  // one bit
    EXPECT_EQ(begin->At(0x6C).value.numbers, Numbers{16});
    // 16 pixels of 4/1200 inch (the default pattern resolution of 150 dpi,
    // halved for hatches) in device pixels.
    const double side = 16.0 * GetDeviceItemShort(&pdev, 20) * 4 / 1200;
    EXPECT_EQ(begin->At(0x67).value.numbers, (Numbers{side, side}));
    const auto* space = Last(s, "SetColorSpace");
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->At(0x06).value.numbers, (Numbers{255, 0, 0, 255, 255, 255}));
    // Row 7 of the cross: all line but for nothing; row 0: pixels 7 and 8.
    const auto* rows = Last(s, "ReadRastPattern");
    ASSERT_TRUE(rows != nullptr && rows->data.has_value());
    ASSERT_EQ(rows->data->size(), 64u);
    EXPECT_EQ(static_cast<unsigned char>((*rows->data)[0]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>((*rows->data)[1]), 0x7F);
    EXPECT_EQ(static_cast<unsigned char>((*rows->data)[28]), 0x00);

    // Background mix "leave the destination": transparent, white lines
    // sent as 254 so that they still paint.
    BRUSHOBJ white{};
    Realise(&white, nullptr, {0x000000, 0xFFFFFF}, 0);
    const WORD transparent = 0xAAF0;
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &white, &transparent), 1);
    s = Decoded();
    EXPECT_EQ(Last(s, "SetColorSpace")->At(0x06).value.numbers,
              (Numbers{254, 254, 254, 255, 255, 255}));
    EXPECT_EQ(Last(s, "SetPaintTxMode")->At(0x2D).value.numbers, Numbers{1});
}

// The six built-in hatches, rows of two bytes of pixels (0 = line) and two
// bytes FF: horizontal, vertical, forward and backward diagonal, cross,
// diagonal cross.
TEST(HatchPatterns, EachStyleClearsItsLines) {
    struct Row {
        ULONG style;
        int row;
        BYTE first, second;
    } const rows[] = {
        {0, 0, 0xFF, 0xFF}, {0, 7, 0x00, 0x00},  {0, 8, 0x00, 0x00},  {0, 9, 0xFF, 0xFF},
        {1, 0, 0xFE, 0x7F}, {1, 15, 0xFE, 0x7F}, {2, 0, 0x3F, 0xFF},  {2, 7, 0xFE, 0x7F},
        {2, 8, 0xFF, 0x3F}, {2, 15, 0x7F, 0xFE}, {3, 0, 0x7F, 0xFE},  {3, 1, 0xFF, 0xFC},
        {3, 8, 0xFE, 0x7F}, {3, 15, 0x3F, 0xFF}, {4, 0, 0xFE, 0x7F},  {4, 7, 0x00, 0x00},
        {5, 0, 0x3F, 0xFE}, {5, 7, 0xFE, 0x3F},  {5, 15, 0x3F, 0xFE},
    };
    for (const Row& r : rows) {
        const BYTE* pattern = HatchPattern(r.style);
        ASSERT_NE(pattern, nullptr) << r.style;
        const BYTE* row = pattern + 4 * r.row;
        EXPECT_EQ(row[0], r.first) << "style " << r.style << " row " << r.row;
        EXPECT_EQ(row[1], r.second) << "style " << r.style << " row " << r.row;
        EXPECT_EQ(row[2], 0xFF);
        EXPECT_EQ(row[3], 0xFF);
    }
    EXPECT_EQ(HatchPattern(6), nullptr);
}

TEST_F(BrushTest, UniformPatternsBecomeSolidOrNothing) {
    TestBitmap ones(8, 8, BMF_1BPP);
    for (LONG y = 0; y < 8; ++y) ones.Row(y)[0] = 0xFF;
    BRUSHOBJ brush{};
    Realise(&brush, &ones.so, {0x0000FF, 0x00FF00}, 0xFFFFFFFF);
    const WORD opaque = 0xF0F0, transparent = 0xAAF0;
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &brush, &opaque), 1);
    auto s = Decoded();
    EXPECT_EQ(Count(s, "BeginRastPattern"), 0u);
    EXPECT_EQ(Last(s, "SetBrushSource")->At(0x0B).value.numbers, (Numbers{0, 255, 0}));
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &brush, &transparent), 1);
    s = Decoded();
    EXPECT_NE(Last(s, "SetBrushSource")->Find(0x04), nullptr);  // NullBrush
    // A palette pattern whose entries are all one colour is solid.
    TestBitmap indexed(8, 8, BMF_8BPP);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) indexed.Row(y)[x] = static_cast<BYTE>(x);
    BRUSHOBJ same{};
    Realise(&same, &indexed.so, std::vector<ULONG>(8, 0x123456), 0xFFFFFFFF);
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &same, &opaque), 1);
    s = Decoded();
    EXPECT_EQ(Count(s, "BeginRastPattern"), 0u);
    EXPECT_EQ(Last(s, "SetBrushSource")->At(0x0B).value.numbers, (Numbers{0x12, 0x34, 0x56}));
}

TEST_F(BrushTest, ColourPatternsGoOutIndexedOrDirect) {
    TestBitmap indexed(8, 8, BMF_4BPP);
    for (LONG y = 0; y < 8; ++y) indexed.Row(y)[0] = static_cast<BYTE>(0x01 + y);
    BRUSHOBJ palette{};
    Realise(&palette, &indexed.so, {0xFF0000, 0x00FF00, 0x0000FF}, 0xFFFFFFFF);
    const WORD opaque = 0xF0F0;
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &palette, &opaque), 1);
    auto s = Decoded();
    const auto* begin = Last(s, "BeginRastPattern");
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->At(0x62).value.numbers, Numbers{1});  // four bits
    // 8 pixels of 8/1200 inch in device pixels.
    const double side = 8.0 * GetDeviceItemShort(&pdev, 20) * 8 / 1200;
    EXPECT_EQ(begin->At(0x67).value.numbers, (Numbers{side, side}));
    const auto& table = Last(s, "SetColorSpace")->At(0x06).value.numbers;
    ASSERT_EQ(table.size(), 48u);  // 16 entries, the missing ones black
    EXPECT_EQ((Numbers{table[0], table[1], table[2], table[3], table[4], table[5], table[9]}),
              (Numbers{255, 0, 0, 0, 255, 0, 0}));

    TestBitmap colour(8, 8, BMF_24BPP);
    colour.Row(3)[2] = 0xFF;  // one red pixel: blue, green, red in memory
    BRUSHOBJ direct{};
    Realise(&direct, &colour.so, {}, 0xFFFFFFFF);
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &direct, &opaque), 1);
    s = Decoded();
    begin = Last(s, "BeginRastPattern");
    EXPECT_EQ(begin->At(0x64).value.numbers, Numbers{0});  // direct
    const auto* rows = Last(s, "ReadRastPattern");
    ASSERT_TRUE(rows != nullptr && rows->data.has_value());
    ASSERT_EQ(rows->data->size(), 8u * 8 * 3);
    EXPECT_EQ(rows->data->substr(3 * 8 * 3, 3), std::string("\xFF\0\0", 3));  // red first
}

TEST_F(BrushTest, PensTakeOnlyTheRopsTheyCanDraw) {
    BRUSHOBJ solid{};
    solid.iSolidColor = 0x00000000;
    const WORD xorPen = MixToRopPair(0x0707);
    ASSERT_EQ(SetupBrush(&pdev, kRolePen, nullptr, &solid, &xorPen), 1);
    EXPECT_EQ(Last(Decoded(), "SetROP")->At(0x2C).value.numbers, Numbers{240});
    ASSERT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &solid, &xorPen), 1);
    EXPECT_EQ(Last(Decoded(), "SetROP")->At(0x2C).value.numbers, Numbers{90});
}

TEST_F(BrushTest, RealisingRefusesWhatItCannotHold) {
    BRUSHOBJ brush{};
    TableTranslation none({});
    // A pattern surface of a format that is not a bitmap.
    TestBitmap odd(8, 8, BMF_8BPP);
    odd.so.iBitmapFormat = BMF_JPEG;
    EXPECT_FALSE(RenderRealizeBrush(&brush, &surface, &odd.so, nullptr, &none.xo, 0xFFFFFFFF));
    // A record of another device context.
    SURFOBJ stranger{};
    TestBitmap fine(8, 8, BMF_8BPP);
    SetLastError(0);
    EXPECT_FALSE(RenderRealizeBrush(&brush, &stranger, &fine.so, nullptr, &none.xo, 0xFFFFFFFF));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A realised record whose sizes do not hold together is not read.
    Realise(&brush, &fine.so, {0xFF0000, 0x00FF00}, 0xFFFFFFFF);
    static_cast<RealizedBrush*>(brush.pvRbrush)->bitsSize = 1u << 30;
    const WORD opaque = 0xF0F0;
    EXPECT_EQ(SetupBrush(&pdev, kRoleBrush, nullptr, &brush, &opaque), 0);
}

}  // namespace
