/*
 * Sends drawing and font calls to the PCL XL encoder and decodes the bytes it wrote into operators
 * with their attributes and data. The recurring question is how coordinates are made to fit: the
 * encoder picks a small number type, absolute or relative, and where 16 bits are not enough it
 * shifts or scales the page around the operator and undoes that afterwards. The closing tests call
 * the fitting and encoding helpers directly, without a device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "encoder_fixture.h"
#include "render/pclxl/paths_clipping.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_path.h"

using namespace Zqpf;
using pclxl_test::Stream;

namespace {

using Ops = std::vector<std::pair<std::string, std::vector<double>>>;

// Flattens each operator to its name and the numbers of its attributes in stream order. Attribute
// ids and type tags are lost, so tests that care about those look at the operators themselves.
Ops Summary(const Stream& s) {
    Ops ops;
    for (const auto& op : s.operators) {
        std::vector<double> numbers;
        for (const auto& a : op.attributes)
            numbers.insert(numbers.end(), a.value.numbers.begin(), a.value.numbers.end());
        ops.emplace_back(op.Name(), numbers);
    }
    return ops;
}

TEST_F(EncoderTest, SetCursorInRangeWritesNoPageOperator) {
    ASSERT_EQ(PxlSetCursor(&pdev, POINTL{100, 200}), 0);
    // 100 and 200 fit in unsigned bytes, so the point takes just 64 C8 after its tag.
    EXPECT_EQ(Hex(Bytes()), "D0 64 C8 F8 4C 6B");
}

TEST_F(EncoderTest, SetCursorOutOfRangeIsFramed) {
    ASSERT_EQ(PxlSetCursor(&pdev, POINTL{40000, 10}), 0);
    const Stream s = Decoded();
    // No single shift may leave the signed 16-bit range, so 40000 is reached as 32767 + 7233 and
    // undone as -32768 - 7232. The cursor itself is then set at the shifted origin.
    EXPECT_EQ(Summary(s), (Ops{{"SetPageOrigin", {32767, 10}},
                               {"SetPageOrigin", {7233, 0}},
                               {"SetCursor", {0, 0}},
                               {"SetPageOrigin", {-32768, -10}},
                               {"SetPageOrigin", {-7232, 0}}}));
    EXPECT_EQ(s.operators[2].At(0x4C).value.tag, 0xD0);
}

TEST_F(EncoderTest, LineToAndShapesPickTheirForms) {
    ASSERT_EQ(PxlLineTo(&pdev, POINTL{-1, 5}), 0);
    ASSERT_EQ(PxlRectangle(&pdev, POINTL{0, 0}, POINTL{300, 200}), 0);
    ASSERT_EQ(PxlRectangle(&pdev, POINTL{0, 0}, POINTL{255, 255}), 0);
    ASSERT_EQ(PxlEllipse(&pdev, POINTL{10, 20}, POINTL{30, 40}), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(),
              (std::vector<std::string>{"LinePath", "Rectangle", "Rectangle", "Ellipse"}));
    // -1 and 300 do not fit an unsigned byte and go out as signed 16-bit values, while 255 is the
    // last value to keep the byte form.
    EXPECT_EQ(s.operators[0].At(0x45).value.tag, 0xD3);
    EXPECT_EQ(s.operators[1].At(0x42).value.tag, 0xE3);
    EXPECT_EQ(s.operators[2].At(0x42).value.tag, 0xE0);
    EXPECT_EQ(s.operators[3].At(0x42).value.numbers, (std::vector<double>{10, 20, 30, 40}));
}

TEST_F(EncoderTest, RectangleWiderThanSixteenBitsIsScaled) {
    ASSERT_EQ(PxlRectangle(&pdev, POINTL{-40000, 0}, POINTL{40000, 10}), 0);
    // The box is 80000 wide, so it is centred on (0, 5) and halved. The y values -5 and 5 become
    // -2 and 2, the fraction being dropped. The undo runs in reverse order, scale before origin.
    EXPECT_EQ(Summary(Decoded()), (Ops{{"SetPageOrigin", {0, 5}},
                                       {"SetPageScale", {2, 2}},
                                       {"Rectangle", {-20000, -2, 20000, 2}},
                                       {"SetPageScale", {0.5, 0.5}},
                                       {"SetPageOrigin", {0, -5}}}));
}

TEST_F(EncoderTest, LinePathSplitsRunsAt65535Points) {
    std::vector<POINTL> points(70000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = POINTL{static_cast<LONG>(128 + i % 100), static_cast<LONG>(200)};
    ASSERT_EQ(PxlLinePath(&pdev, static_cast<DWORD>(points.size()), points.data(), nullptr), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(), (std::vector<std::string>{"LinePath", "LinePath"}));
    EXPECT_EQ(s.operators[0].At(0x4D).value.numbers[0], 65535);
    EXPECT_EQ(s.operators[1].At(0x4D).value.numbers[0], 4465);
    EXPECT_EQ(s.operators[0].At(0x50).value.numbers[0], PxlByte(kPointTypeUByte));
    ASSERT_TRUE(s.operators[0].data.has_value());
    EXPECT_EQ(s.operators[0].data->size(), 65535u * 2);
    EXPECT_EQ(s.operators[1].data->size(), 4465u * 2);
    // The second run has to continue at index 65535, where x is 128 + 35 = 163; a point lost or
    // sent twice at the seam would show here.
    EXPECT_EQ(s.operators[1].data->substr(0, 2), B({128 + 65535 % 100, 200}));
}

TEST_F(EncoderTest, LinePathMovesItsFrameOntoAFarPoint) {
    POINTL current{0, 0};
    const POINTL points[] = {{10, 10}, {100000, 5}, {100010, 6}};
    ASSERT_EQ(PxlLinePath(&pdev, 3, points, &current), 0);
    // The current point comes back in page coordinates, not in those of the shifted frame.
    EXPECT_EQ(current.x, 100010);
    EXPECT_EQ(current.y, 6);
    const Stream s = Decoded();
    const Ops ops = Summary(s);
    // One relative run for the near point, four shifts there (three of 32767 and one of 1699 make
    // 100000), one run in the frame, and four shifts back.
    ASSERT_EQ(ops.size(), 10u);
    EXPECT_EQ(ops[0].first, "LineRelPath");  // a tie at sbyte goes relative
    EXPECT_EQ(ops[1], (Ops::value_type{"SetPageOrigin", {32767, 5}}));
    EXPECT_EQ(ops[2], (Ops::value_type{"SetPageOrigin", {32767, 0}}));
    EXPECT_EQ(ops[3], (Ops::value_type{"SetPageOrigin", {32767, 0}}));
    EXPECT_EQ(ops[4], (Ops::value_type{"SetPageOrigin", {1699, 0}}));
    // In the frame the far point is (0, 0) and the next one (10, 1); from the
    // old current point neither fits, so the run is absolute.
    EXPECT_EQ(ops[5].first, "LinePath");
    EXPECT_EQ(s.operators[5].data, B({0, 0, 10, 1}));
    EXPECT_EQ(ops[6], (Ops::value_type{"SetPageOrigin", {-32768, -5}}));
    EXPECT_EQ(ops[9], (Ops::value_type{"SetPageOrigin", {-1696, 0}}));
}

TEST_F(EncoderTest, BezierRunIsCutToWholeCurves) {
    // Seven points fit; the eighth is far away.
    const POINTL points[] = {{1, 1}, {2, 2}, {3, 3},     {4, 4},    {5, 5},
                             {6, 6}, {7, 7}, {90000, 7}, {90001, 8}};
    POINTL current{0, 0};
    // A curve takes three points, so of the seven that fit only six are sent. The seventh moves on
    // to the next curve, which then spans x from 7 to 90001, too wide for a mere shift of the
    // origin.
    ASSERT_EQ(PxlBezierPath(&pdev, 9, points, &current), 0);
    EXPECT_EQ(current.x, 90001);
    const Stream s = Decoded();
    const auto names = s.Names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "BezierRelPath");
    EXPECT_EQ(s.operators[0].At(0x4D).value.numbers[0], 6);
    // The last curve goes out in its own frame.
    size_t curve = 0;
    for (size_t i = 1; i < names.size(); ++i)
        if (names[i] == "BezierPath" || names[i] == "BezierRelPath") curve = i;
    // The search leaves 0 when no second curve is found, so this also catches a missing one.
    ASSERT_GT(curve, 1u);
    EXPECT_EQ(s.operators[curve].At(0x4D).value.numbers[0], 3);
    EXPECT_EQ(names[1], "SetPageOrigin");
    EXPECT_EQ(names.back(), "SetPageOrigin");
}

TEST_F(EncoderTest, BezierCountMustBeWholeCurves) {
    const POINTL points[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    EXPECT_EQ(PxlBezierPath(&pdev, 4, points, nullptr), -1);
    // The count is checked before anything is written, so a refused path leaves no half operator
    // in the stream.
    EXPECT_EQ(Bytes(), "");
}

TEST_F(EncoderTest, GlyphAndFontHeaderDownload) {
    const std::vector<BYTE> glyph(300, 0x5A);
    ASSERT_EQ(PxlReadChar(&pdev, 0x41, 300, glyph.data()), 0);
    const std::string bytes = Bytes();
    // 300 is 0x012C, low byte first: once as a 16-bit attribute and once as the four-byte length
    // before the data. The nineteenth byte is the first of the glyph.
    EXPECT_EQ(Hex(bytes.substr(0, 19)), "C1 41 00 F8 A2 C2 2C 01 00 00 F8 A3 53 FA 2C 01 00 00 5A");
    EXPECT_EQ(bytes.size(), 18u + 300);

    const BYTE name[] = {'F', 'o', 'n', 't', '1'};
    const std::vector<BYTE> header(70000, 1);
    // 70000 does not fit in 16 bits; the call fails and must not have written anything.
    EXPECT_EQ(PxlReadFontHeader(&pdev, 70000, header.data()), -1);
    EXPECT_EQ(Bytes().size(), bytes.size());
    ASSERT_EQ(PxlBeginFontHeader(&pdev, 5, name), 0);
    ASSERT_EQ(PxlReadFontHeader(&pdev, 4, header.data()), 0);
    ASSERT_EQ(PxlWriteByte(&pdev, kPxlOpEndFontHeader), 0);
    ASSERT_EQ(PxlRemoveFont(&pdev, 5, name), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.Names(), (std::vector<std::string>{"ReadChar", "BeginFontHeader", "ReadFontHeader",
                                                   "EndFontHeader", "RemoveFont"}));
    EXPECT_EQ(s.operators[1].At(0xA8).value.Text(), "Font1");
    EXPECT_EQ(s.operators[1].At(0xA9).value.numbers[0], 0);
    EXPECT_EQ(s.operators[2].At(0xA7).value.numbers[0], 4);
    EXPECT_EQ(s.operators[2].data->size(), 4u);
    EXPECT_EQ(s.operators[4].At(0xA8).value.Text(), "Font1");
}

// ---- Point fitting and encoding ---------------------------------------

TEST(PointEncoding, FitPointsToWordCentresAndScales) {
    POINTL corners[] = {{-40000, 0}, {40000, 10}};
    // The points are rewritten in place, and the returned frame holds what is needed to map them
    // back.
    const PointFrame frame = FitPointsToWord(corners, 2);
    EXPECT_EQ(frame.originX, 0);
    EXPECT_EQ(frame.originY, 5);
    EXPECT_EQ(frame.scaleX, 2.0f);
    EXPECT_EQ(corners[0].x, -20000);
    EXPECT_EQ(corners[0].y, -2);
    EXPECT_EQ(corners[1].x, 20000);
    EXPECT_EQ(corners[1].y, 2);

    POINTL fits[] = {{-32768, 32767}};
    // Points that already fit are neither moved nor scaled, even at both ends of the range.
    EXPECT_EQ(FitPointsToWord(fits, 1).scaleX, 1.0f);
    EXPECT_EQ(fits[0].x, -32768);
}

TEST(PointEncoding, OddExtentsAtTheScaleBoundaryStillFit) {
    // Rounding decides at these widths: 65535 centred on 32767 would put the far point at 32768,
    // one too many, and so would 131072 centred and halved.
    for (LONG width : {65535, 65536, 131071, 131072}) {
        POINTL points[] = {{0, 0}, {width, 1}};
        FitPointsToWord(points, 2);
        for (const POINTL& p : points) {
            EXPECT_GE(p.x, -32768) << width;
            EXPECT_LE(p.x, 32767) << width;
        }
    }
}

TEST(PointEncoding, PointTypeSets) {
    // The set is a bit mask of the types that can hold a value: 1 unsigned byte, 2 signed byte, 4
    // unsigned and 8 signed 16-bit. 128 gives 1 + 4 + 8 = 13, and 0 means that none can.
    const std::pair<long long, int> cases[] = {
        {-32769, 0}, {-32768, 8}, {-129, 8}, {-128, 10},  {-1, 10},   {0, 15},    {127, 15},
        {128, 13},   {255, 13},   {256, 12}, {32767, 12}, {32768, 4}, {65535, 4}, {65536, 0}};
    for (const auto& [v, set] : cases) EXPECT_EQ(PointTypeSet(v), set) << v;
}

TEST(PointEncoding, AbsoluteOrRelativeBySize) {
    struct Case {
        POINTL a, b;
        PxlPointType type;
        bool relative;
    };
    // The smaller type wins and a tie goes relative. From (0, 0), the second case has steps of 100
    // and 200, which fit unsigned bytes although 300 does not; the first has a step of 200 after
    // -100, so absolute signed bytes are smaller.
    const Case cases[] = {
        {{-100, -100}, {100, 100}, kPointTypeSByte, false},
        {{100, 100}, {300, 300}, kPointTypeUByte, true},
        {{10, 10}, {20, 20}, kPointTypeSByte, true},
        {{1000, 1000}, {-1000, 2000}, kPointTypeSInt16, true},
    };
    for (const Case& c : cases) {
        const POINTL points[] = {c.a, c.b};
        POINTL current{0, 0};
        EncodedPoints out;
        ASSERT_EQ(EncodePointArray(points, 2, PointFrame{}, &current, true, false, &out), 2);
        EXPECT_EQ(out.pointType, c.type) << c.a.x << "," << c.b.x;
        EXPECT_EQ(out.relative, c.relative) << c.a.x << "," << c.b.x;
        EXPECT_EQ(out.data.size(), 2 * PointTypeBytes(c.type));
        EXPECT_EQ(current.x, c.b.x);
    }
}

TEST(PointEncoding, NothingFitsGivesAnEmptyRun) {
    // Both the position and the step from (0, 0) are 70000, beyond any 16-bit type. The current
    // point must then stay put, as nothing was drawn.
    const POINTL far[] = {{70000, 0}};
    POINTL current{0, 0};
    EncodedPoints out;
    EXPECT_EQ(EncodePointArray(far, 1, PointFrame{}, &current, true, false, &out), 0);
    EXPECT_EQ(out.pointType, kPointTypeNone);
    EXPECT_TRUE(out.data.empty());
    EXPECT_EQ(current.x, 0);
}

}  // namespace
