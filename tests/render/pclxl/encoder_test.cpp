/*
 * Checks the PCL XL writers by sending values through an engine record and reading its output file
 * back. Exact encodings are compared as hex, while operator order and attribute values are
 * compared on the decoded stream. Output piles up in one file during a test, so a test with
 * several writes cuts off what was there before, or sets the fixture up again. Angle normalising,
 * vector length and colour counting work on plain values and need no stream.
 */
#include <gtest/gtest.h>

#include <vector>

#include "encoder_fixture.h"
#include "render/pclxl/pclxl_encoder.h"

using namespace Zqpf;
using pclxl_test::Stream;

namespace {

// An id up to 255 follows tag F8 as one byte; from 256 on it follows F9 as two bytes, low byte
// first.
TEST_F(EncoderTest, AttributeIdFormByRange) {
    ASSERT_EQ(PxlWriteAttribute(&pdev, 0x81), 0);
    ASSERT_EQ(PxlWriteAttribute(&pdev, 255), 0);
    ASSERT_EQ(PxlWriteAttribute(&pdev, 256), 0);
    EXPECT_EQ(Hex(Bytes()), "F8 81 F8 FF F9 00 01");
}

// An array is its type tag, a count that is itself a tagged scalar, then the elements. A count of
// 255 fits a byte (C0 FF), giving a head of three bytes; 256 needs a 16-bit value (C1 00 01),
// giving four.
TEST_F(EncoderTest, ArrayCountDatumSwitchesToUInt16At256) {
    const std::vector<BYTE> data(256, 0x41);
    ASSERT_EQ(PxlWriteUByteArray(&pdev, 255, data.data()), 0);
    const std::string first = Bytes();
    EXPECT_EQ(Hex(first.substr(0, 3)), "C8 C0 FF");
    EXPECT_EQ(first.size(), 3u + 255u);
    ASSERT_EQ(PxlWriteUByteArray(&pdev, 256, data.data()), 0);
    const std::string both = Bytes();
    EXPECT_EQ(Hex(both.substr(first.size(), 4)), "C8 C1 00 01");
    EXPECT_EQ(both.size(), first.size() + 4 + 256);

    const std::vector<WORD> words = {1, 0x1234};
    ASSERT_EQ(PxlWriteUInt16Array(&pdev, 2, words.data()), 0);
    const std::vector<SHORT> shorts = {-1};
    ASSERT_EQ(PxlWriteSInt16Array(&pdev, 1, shorts.data()), 0);
    // The element type shows only in the first tag, C9 for unsigned and CB for signed words. The
    // values are low byte first, so 0x1234 becomes 34 12 and -1 becomes FF FF.
    EXPECT_EQ(Hex(Bytes().substr(both.size())), "C9 C0 02 01 00 34 12 CB C0 01 FF FF");
}

// Word arrays go out in blocks: every value, low byte first, in order,
// however the count falls on a block's edge.
TEST_F(EncoderTest, LongWordArraysKeepEveryValueInOrder) {
    for (const DWORD count : {255u, 256u, 257u, 513u, 1000u}) {
        // A step of 257 changes both bytes from one element to the next (0x0003, 0x0104, ...), so
        // a word dropped or repeated at a block's edge shows up.
        std::vector<WORD> words(count);
        for (DWORD i = 0; i < count; ++i) words[i] = static_cast<WORD>(i * 257 + 3);
        const std::string before = Bytes();
        ASSERT_EQ(PxlWriteUInt16Array(&pdev, count, words.data()), 0);
        const std::string written = Bytes().substr(before.size());
        const size_t head = count < 256 ? 3 : 4;
        ASSERT_EQ(written.size(), head + 2 * count) << count;
        for (DWORD i = 0; i < count; ++i) {
            // The casts to BYTE matter where char is signed: a low byte of 0x80 or more would
            // otherwise extend its sign over the high byte.
            const WORD v = static_cast<WORD>(static_cast<BYTE>(written[head + 2 * i]) |
                                             static_cast<BYTE>(written[head + 2 * i + 1]) << 8);
            ASSERT_EQ(v, words[i]) << count << " at " << i;
        }
    }
}

// The count has at most 16 bits, so 65535 is the largest array. A refused call must leave not even
// a tag behind, since a lone tag would spoil the rest of the stream.
TEST_F(EncoderTest, ArraysBeyond65535ElementsAreRefusedUnwritten) {
    const std::vector<BYTE> data(65536, 0);
    const std::vector<WORD> words(65536, 0);
    EXPECT_EQ(PxlWriteUByteArray(&pdev, 65536, data.data()), -1);
    EXPECT_EQ(PxlWriteUInt16Array(&pdev, 65536, words.data()), -1);
    EXPECT_EQ(PxlWriteUByteArray(&pdev, 1, nullptr), -1);
    EXPECT_EQ(Bytes(), "");
    ASSERT_EQ(PxlWriteUByteArray(&pdev, 65535, data.data()), 0);
    EXPECT_EQ(Hex(Bytes().substr(0, 4)), "C8 C1 FF FF");
}

// Lengths up to 255 use FB and one byte, longer ones FA and four bytes. A zero length is still
// written, and its data pointer may be null. The third block starts after 2 bytes for the empty
// one and 2 + 255 for the second.
TEST_F(EncoderTest, EmbeddedDataLengthForms) {
    const std::vector<BYTE> data(256, 7);
    ASSERT_EQ(PxlWriteEmbeddedData(&pdev, 0, nullptr), 0);
    ASSERT_EQ(PxlWriteEmbeddedData(&pdev, 255, data.data()), 0);
    ASSERT_EQ(PxlWriteEmbeddedData(&pdev, 256, data.data()), 0);
    const std::string bytes = Bytes();
    EXPECT_EQ(Hex(bytes.substr(0, 4)), "FB 00 FB FF");
    EXPECT_EQ(Hex(bytes.substr(2 + 2 + 255, 5)), "FA 00 01 00 00");
    EXPECT_EQ(bytes.size(), 2u + 2 + 255 + 5 + 256);
}

// The byte form is used only if all coordinates lie in 0 to 255. One value outside, such as 256 or
// -1, moves the whole box or point to signed 16-bit values, so the 10 beside the 256 becomes 0A
// 00.
TEST_F(EncoderTest, BoxAndPointFormsByValue) {
    struct Case {
        SHORT a, b, c, d;
        const char* bytes;
    };
    const Case boxes[] = {
        {0, 0, 255, 255, "E0 00 00 FF FF"},
        {0, 0, 256, 10, "E3 00 00 00 00 00 01 0A 00"},
        {-1, 0, 10, 10, "E3 FF FF 00 00 0A 00 0A 00"},
    };
    for (const Case& c : boxes) {
        const size_t before = Bytes().size();
        ASSERT_EQ(PxlWriteBox(&pdev, c.a, c.b, c.c, c.d), 0);
        EXPECT_EQ(Hex(Bytes().substr(before)), c.bytes) << c.a << "," << c.b << "," << c.c;
    }
    const Case points[] = {
        {255, 0, 0, 0, "D0 FF 00"},
        {256, 0, 0, 0, "D3 00 01 00 00"},
        {-1, 0, 0, 0, "D3 FF FF 00 00"},
    };
    for (const Case& c : points) {
        const size_t before = Bytes().size();
        ASSERT_EQ(PxlWritePointXy(&pdev, c.a, c.b), 0);
        EXPECT_EQ(Hex(Bytes().substr(before)), c.bytes) << c.a << "," << c.b;
    }
}

// Multi-byte scalars go out low byte first, reals as their IEEE bits: 1.0f is 0x3F800000 and gives
// 00 00 80 3F. A pair has one tag for both values.
TEST_F(EncoderTest, ScalarTagsAndByteOrder) {
    ASSERT_EQ(PxlWriteUByte(&pdev, 0x12), 0);
    ASSERT_EQ(PxlWriteUInt16(&pdev, 0x1234), 0);
    ASSERT_EQ(PxlWriteUInt32(&pdev, 0x12345678), 0);
    ASSERT_EQ(PxlWriteSInt16(&pdev, -2), 0);
    ASSERT_EQ(PxlWriteReal32(&pdev, 1.0f), 0);
    ASSERT_EQ(PxlWriteUInt16Xy(&pdev, 1, 2), 0);
    ASSERT_EQ(PxlWriteReal32Xy(&pdev, -2.0f, 0.5f), 0);
    EXPECT_EQ(Hex(Bytes()),
              "C0 12 C1 34 12 C2 78 56 34 12 C3 FE FF C5 00 00 80 3F D1 01 00 02 00 "
              "D5 00 00 00 C0 00 00 00 3F");
}

// An empty comment is not dropped: it sends an array of count zero, the attribute and the
// operator.
TEST_F(EncoderTest, EmptyCommentAndTextComment) {
    ASSERT_EQ(PxlWriteComment(&pdev, ""), 0);
    EXPECT_EQ(Hex(Bytes()), "C8 C0 00 F8 81 47");
    ASSERT_EQ(PxlWriteComment(&pdev, "ZQPT=01"), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.operators.size(), 2u);
    EXPECT_EQ(s.operators[1].Name(), "Comment");
    ASSERT_NE(s.operators[1].Find(0x81), nullptr);
    EXPECT_EQ(s.operators[1].At(0x81).value.Text(), "ZQPT=01");
}

// The name's length is written as a 16-bit count (C1 05 00) although 5 would fit a byte, unlike
// the arrays from PxlWriteUByteArray.
TEST_F(EncoderTest, MacroStreamOperators) {
    ASSERT_EQ(PxlBeginStream(&pdev), 0);
    EXPECT_EQ(Hex(Bytes()), "C8 C1 05 00 4D 41 43 52 4F F8 8B 5B");
    // ReadStream announces the length as a 32-bit value and carries no data itself, so the caller
    // must follow it with embedded data of the same length.
    ASSERT_EQ(PxlReadStream(&pdev, 3), 0);
    ASSERT_EQ(PxlWriteEmbeddedData(&pdev, 3, "abc"), 0);
    ASSERT_EQ(PxlWriteByte(&pdev, kPxlOpEndStream), 0);
    ASSERT_EQ(PxlExecStream(&pdev), 0);
    const Stream s = Decoded();
    EXPECT_EQ(s.Names(),
              (std::vector<std::string>{"BeginStream", "ReadStream", "EndStream", "ExecStream"}));
    EXPECT_EQ(s.operators[1].At(0x8C).value.tag, 0xC2);
    EXPECT_EQ(s.operators[1].At(0x8C).value.numbers[0], 3);
    EXPECT_EQ(s.operators[1].data, "abc");
    EXPECT_EQ(s.operators[3].At(0x8B).value.Text(), "MACRO");
}

// The third argument ends up in attribute 0x26 and the fourth in 0x25. With 0x8000 for both, the
// page is described by its own size in 0x2F and the unit of that size in 0x30 instead.
TEST_F(EncoderTest, BeginPageForms) {
    ASSERT_EQ(PxlBeginPage(&pdev, PxlOrientation::Landscape, 4, 2, 0, 0), 0);
    ASSERT_EQ(PxlBeginPage(&pdev, PxlOrientation::Portrait, 0x8000, 0x8000, 210.0f, 297.0f), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.operators.size(), 2u);
    const auto& plain = s.operators[0];
    ASSERT_EQ(plain.attributes.size(), 3u);
    EXPECT_EQ(plain.attributes[0].id, 0x28u);
    EXPECT_EQ(plain.attributes[0].value.numbers[0], 0);  // always portrait
    EXPECT_EQ(plain.attributes[1].id, 0x26u);
    EXPECT_EQ(plain.attributes[1].value.numbers[0], 4);
    EXPECT_EQ(plain.attributes[2].id, 0x25u);
    EXPECT_EQ(plain.attributes[2].value.numbers[0], 2);
    const auto& custom = s.operators[1];
    ASSERT_EQ(custom.attributes.size(), 3u);
    EXPECT_EQ(custom.Find(0x26), nullptr);
    EXPECT_EQ(custom.attributes[1].id, 0x2Fu);
    EXPECT_EQ(custom.attributes[1].value.numbers, (std::vector<double>{210.0, 297.0}));
    EXPECT_EQ(custom.attributes[2].id, 0x30u);
    EXPECT_EQ(custom.attributes[2].value.numbers[0], 1);
}

TEST_F(EncoderTest, BeginPageNamesTheMediaTypeGiven) {
    ASSERT_EQ(PxlBeginPage(&pdev, PxlOrientation::Portrait, 1, 2, 0, 0, "Heavy"), 0);
    ASSERT_EQ(PxlBeginPage(&pdev, PxlOrientation::Portrait, 1, 2, 0, 0, ""), 0);
    const std::string longName(300, 'x');
    ASSERT_EQ(PxlBeginPage(&pdev, PxlOrientation::Portrait, 1, 2, 0, 0, longName.c_str()), 0);
    const Stream s = Decoded();
    ASSERT_EQ(s.operators.size(), 3u);
    ASSERT_NE(s.operators[0].Find(0x27), nullptr);
    EXPECT_EQ(s.operators[0].At(0x27).value.Text(), "Heavy");
    // An empty name sends none; a long one is cut to what the attribute holds.
    EXPECT_EQ(s.operators[1].Find(0x27), nullptr);
    ASSERT_NE(s.operators[2].Find(0x27), nullptr);
    EXPECT_EQ(s.operators[2].At(0x27).value.Text(), std::string(255, 'x'));
}

// Whole turns are removed with the sign kept, so results stay within -360 to 360. A nonzero
// multiple of 360 gives a full turn rather than 0: 720 becomes 360. The range ends also work:
// 32767 is 91 turns plus 7, and -32768 leaves -8.
TEST(PageAngle, NormalisedByWholeTurns) {
    const std::pair<SHORT, SHORT> cases[] = {{450, 90},  {-450, -90},  {360, 360}, {-360, -360},
                                             {720, 360}, {-720, -360}, {361, 1},   {-361, -1},
                                             {90, 90},   {0, 0},       {32767, 7}, {-32768, -8}};
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizePageAngle(in), out) << in;
}

// The page operators of a decoded stream as (name, numbers) pairs.
std::vector<std::pair<std::string, std::vector<double>>> PageOps(const Stream& s) {
    std::vector<std::pair<std::string, std::vector<double>>> ops;
    for (const auto& op : s.operators) {
        std::vector<double> numbers;
        // Numbers are joined in the order the attributes were written; an operator without
        // attributes gets an empty list.
        for (const auto& a : op.attributes)
            numbers.insert(numbers.end(), a.value.numbers.begin(), a.value.numbers.end());
        ops.emplace_back(op.Name(), numbers);
    }
    return ops;
}

using Ops = std::vector<std::pair<std::string, std::vector<double>>>;

// The sheet's turn is sent first, then the default CTM, then origin, scale and the matrix's own
// rotation, which is sent even when it is 0. The translation is cut towards zero: 100.7 gives 100
// and -20.9 gives -20.
TEST_F(EncoderTest, PlacementOfPlainPageOnTurnedSheet) {
    pdev.page.directionCode = 3;
    ASSERT_EQ(WritePlacementTransform(&pdev, PageTransform{0.5f, 0, 0, 0.5f, 100.7f, -20.9f}), 0);
    EXPECT_EQ(PageOps(Decoded()), (Ops{{"SetPageRotation", {90}},
                                       {"SetPageDefaultCTM", {}},
                                       {"SetPageOrigin", {100, -20}},
                                       {"SetPageScale", {0.5, 0.5}},
                                       {"SetPageRotation", {0}}}));
}

// An origin operator holds signed 16-bit values, so a long way is split and both axes step
// together. 70000 is 32767 + 32767 + 4466, and -40000 is -32768 - 7232; the axis that arrives
// first sends 0 in the last step.
TEST_F(EncoderTest, PlacementTranslationInSixteenBitSteps) {
    ASSERT_EQ(WritePlacementTransform(&pdev, PageTransform{1, 0, 0, 1, 70000.0f, -40000.0f}), 0);
    const Ops ops = PageOps(Decoded());
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[2], (Ops::value_type{"SetPageOrigin", {32767, -32768}}));
    EXPECT_EQ(ops[3], (Ops::value_type{"SetPageOrigin", {32767, -7232}}));
    EXPECT_EQ(ops[4], (Ops::value_type{"SetPageOrigin", {4466, 0}}));
}

TEST_F(EncoderTest, PlacementZeroTranslationStillSendsOneOrigin) {
    ASSERT_EQ(WritePlacementTransform(&pdev, PageTransform{}), 0);
    const Ops ops = PageOps(Decoded());
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[2], (Ops::value_type{"SetPageOrigin", {0, 0}}));
}

// The angle comes from where the nonzero entries stand and from their signs, and the scale is
// always positive. Two negative diagonal entries mean 180; entries off the diagonal mean 90 or
// 270. Signs that imply a mirror image cannot be expressed by rotation and positive scale, so a
// comment marks them. With all four entries in use, as in 3, 4, -4, 3, the scale is the vector
// length, 5, and the angle stays 0.
TEST_F(EncoderTest, PlacementClassifiesTheMatrix) {
    struct Case {
        PageTransform t;
        const char* comment;  // or null
        double angle;
        std::vector<double> scale;
    };
    const Case cases[] = {
        {{-1, 0, 0, 1, 0, 0}, "MIRROR!!!", 0, {1, 1}}, {{-2, 0, 0, -3, 0, 0}, nullptr, 180, {2, 3}},
        {{0, -1, 2, 0, 0, 0}, nullptr, 90, {1, 2}},    {{0, 1, -1, 0, 0, 0}, nullptr, 270, {1, 1}},
        {{0, 1, 1, 0, 0, 0}, "MIRROR!!!", 90, {1, 1}}, {{3, 4, -4, 3, 0, 0}, "CTM!!!", 0, {5, 5}},
    };
    for (const Case& c : cases) {
        // Starting afresh gives each case an empty output, so the operator count and the indexes
        // below apply to that case alone.
        SetUp();
        ASSERT_EQ(WritePlacementTransform(&pdev, c.t), 0);
        Ops ops = PageOps(Decoded());
        if (c.comment) {
            ASSERT_FALSE(ops.empty());
            EXPECT_EQ(ops.front().first, "Comment");
            const Stream s = Decoded();
            EXPECT_EQ(s.operators[0].At(0x81).value.Text(), c.comment);
            // With the comment removed, all cases share the same five operators: scale at index 3,
            // rotation at index 4.
            ops.erase(ops.begin());
        }
        ASSERT_EQ(ops.size(), 5u);
        EXPECT_EQ(ops[3].second, c.scale) << c.t.a << " " << c.t.b;
        EXPECT_EQ(ops[4], (Ops::value_type{"SetPageRotation", {c.angle}})) << c.t.a << " " << c.t.b;
    }
}

TEST(VectorLength, PythagoreanSum) {
    EXPECT_FLOAT_EQ(VectorLength(3, 4), 5);
    EXPECT_FLOAT_EQ(VectorLength(-3, 0), 3);
    EXPECT_FLOAT_EQ(VectorLength(0, 0), 0);
    // The square of 1e30 is far beyond the largest float, about 3.4e38, so summing squares in
    // single precision would give infinity.
    EXPECT_NEAR(VectorLength(1e30f, 1e30f), 1.41421356e30f, 1e24f);
}

// Cached state may only be kept while it still matches the printer's. A scale change makes a
// remembered rectangle clip unknown and clears the default CTM flag, while a page clip survives a
// moved origin. A full placement forgets a path clip too.
TEST_F(EncoderTest, PageOperatorsKeepTheStateCacheHonest) {
    pdev.stateCache.clipKind = kClipKindRectangle;
    pdev.stateCache.defaultCtm = 1;
    ASSERT_EQ(PxlSetPageScale(&pdev, 2, 2), 0);
    EXPECT_EQ(pdev.stateCache.clipKind, kClipKindUnknown);
    EXPECT_EQ(pdev.stateCache.defaultCtm, 0u);

    pdev.stateCache.clipKind = kClipKindPage;
    ASSERT_EQ(PxlSetPageOrigin(&pdev, 1, 1), 0);
    EXPECT_EQ(pdev.stateCache.clipKind, kClipKindPage);

    pdev.stateCache.clipKind = kClipKindPath;
    ASSERT_EQ(WritePlacementTransform(&pdev, PageTransform{}), 0);
    EXPECT_EQ(pdev.stateCache.clipKind, kClipKindUnknown);
    // The origin, scale and rotation after SetPageDefaultCTM change the CTM again.
    EXPECT_EQ(pdev.stateCache.defaultCtm, 0u);
}

// A frame that changes nothing writes nothing. Otherwise the undo runs the inverse steps in
// reverse order: scale by 1/2, turn by -90, then move back. The move splits differently, since
// 40000 is 32767 + 7233 but -40000 is -32768 - 7232; the sums still cancel.
TEST_F(EncoderTest, PointFrameAppliedAndUndone) {
    PointFrame frame;
    ASSERT_EQ(PxlApplyPointFrame(&pdev, frame), 0);
    ASSERT_EQ(PxlUndoPointFrame(&pdev, frame), 0);
    EXPECT_EQ(Bytes(), "");

    frame.originX = 40000;
    frame.originY = -5;
    frame.rotation = 90;
    frame.scaleX = frame.scaleY = 2.0f;
    ASSERT_EQ(PxlApplyPointFrame(&pdev, frame), 0);
    ASSERT_EQ(PxlUndoPointFrame(&pdev, frame), 0);
    EXPECT_EQ(PageOps(Decoded()), (Ops{{"SetPageOrigin", {32767, -5}},
                                       {"SetPageOrigin", {7233, 0}},
                                       {"SetPageRotation", {90}},
                                       {"SetPageScale", {2, 2}},
                                       {"SetPageScale", {0.5, 0.5}},
                                       {"SetPageRotation", {-90}},
                                       {"SetPageOrigin", {-32768, 5}},
                                       {"SetPageOrigin", {-7232, 0}}}));
}

// The data begins with its own length, two bytes, low byte first. That length must be nonzero and
// no larger than what follows it: the oversized block claims 4 but has 3. The good block claims 3
// of its 4 bytes, so DD is left out and the result is 3. The length goes out in the four-byte form
// although it is small.
TEST_F(EncoderTest, PassThroughChecksItsLengthBeforeWriting) {
    const BYTE empty[] = {0, 0, 1};
    const BYTE oversized[] = {4, 0, 1, 2, 3};
    const BYTE good[] = {3, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(PxlPassThrough(&pdev, sizeof empty, empty), -1);
    EXPECT_EQ(PxlPassThrough(&pdev, sizeof oversized, oversized), -1);
    EXPECT_EQ(PxlPassThrough(&pdev, 1, good), -1);
    EXPECT_EQ(PxlPassThrough(&pdev, 0, nullptr), -1);
    EXPECT_EQ(Bytes(), "");
    EXPECT_EQ(PxlPassThrough(&pdev, sizeof good, good), 3);
    EXPECT_EQ(Hex(Bytes()), "BF FA 03 00 00 00 AA BB CC");
}

TEST_F(EncoderTest, WritersFailWithoutAnOpenStream) {
    RenderPDEV bare;
    InitRenderPDEV(&bare);
    EXPECT_EQ(PxlWriteByte(&bare, 1), -1);
    EXPECT_EQ(PxlWriteComment(&bare, "x"), -1);
    ASSERT_EQ(OutputClose(pdev.output.get()), -1);  // no printer sink: stays open
    // Closing fails here, so the mode is set by hand. The stream object still exists, which shows
    // that the writers look at its mode as well.
    pdev.output->mode = kOutputClosed;
    EXPECT_EQ(PxlWriteUByte(&pdev, 1), -1);
    EXPECT_EQ(PxlBeginStream(&pdev), -1);
}

// ---- Colour counting ------------------------------------------------------

DistinctColorSet ActiveSet(WORD capacity, DWORD mode) {
    DistinctColorSet set;
    set.active = 1;
    set.capacity = capacity;
    set.mode = mode;
    return set;
}

// White is skipped and 0x808080 falls together with black, so four calls fill only two slots. The
// next new colour still returns 0, but it raises the count to 3, one past the capacity, switches
// the set off and is not stored. A caller has to look at active, not at the result, to learn of
// the overflow.
TEST(DistinctColors, GrayCountsAsBlackAndOverflowDeactivates) {
    DistinctColorSet set = ActiveSet(2, kColorSetGrayIsBlack);
    for (DWORD c : {0xFFFFFFu, 0x000000u, 0x808080u, 0xFF0000u})
        EXPECT_EQ(AddDistinctColor(&set, c), 0);
    EXPECT_NE(set.active, 0u);
    EXPECT_EQ(set.count, 2);
    EXPECT_EQ(set.colors[0], 0x000000u);
    EXPECT_EQ(set.colors[1], 0xFF0000u);
    EXPECT_EQ(set.colors[2], kColorSetUnusedSlot);
    EXPECT_EQ(AddDistinctColor(&set, 0x0000FF), 0);
    EXPECT_EQ(set.active, 0u);
    EXPECT_EQ(set.count, 3);
    EXPECT_EQ(set.colors[2], kColorSetUnusedSlot);
}

TEST(DistinctColors, ModesAndErrors) {
    DistinctColorSet whiteAndBlack = ActiveSet(3, kColorSetIgnoreWhiteAndBlack);
    AddDistinctColor(&whiteAndBlack, 0);
    AddDistinctColor(&whiteAndBlack, 0xFFFFFF);
    // Gray is a colour of its own in this mode, so it is the one that counts.
    AddDistinctColor(&whiteAndBlack, 0x808080);
    EXPECT_EQ(whiteAndBlack.count, 1);
    DistinctColorSet bad = ActiveSet(3, 7);
    EXPECT_EQ(AddDistinctColor(&bad, 1), -1);
    EXPECT_EQ(AddDistinctColor(nullptr, 1), -1);
    // More capacity than slots cannot write past them.
    DistinctColorSet wide = ActiveSet(40, kColorSetIgnoreWhite);
    // Twenty colours are below the capacity of 40 yet switch the set off, so the limit that
    // applies is the number of slots.
    for (DWORD c = 1; c <= 20; ++c) AddDistinctColor(&wide, c);
    EXPECT_EQ(wide.active, 0u);
}

TEST(DistinctColors, CountImageColorsByDepth) {
    // Entries are r, g, b: 0 is black, 1 white, 2 red and 3 green.
    const BYTE palette[] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0};
    // 1-bit, width 10: a row of two bytes, MSB first.
    {
        DistinctColorSet set = ActiveSet(5, kColorSetIgnoreWhite);
        // 0x40 makes the second pixel white and the others black. The second row has ten white
        // pixels, and its last six bits are padding.
        const BYTE bits[] = {0x40, 0x00, 0xFF, 0xC0};
        EXPECT_EQ(CountImageColors(&set, bits, 10, 2, 1, palette, 4), 0);
        EXPECT_EQ(set.count, 1);  // black; white ignored
    }
    // 4-bit: high nibble first.
    {
        DistinctColorSet set = ActiveSet(5, kColorSetIgnoreWhite);
        // The nibbles 2, 3 and 1 are red, green and white. The fourth lies past the width of 3;
        // reading it would add black and make the count 3.
        const BYTE bits[] = {0x23, 0x10};
        EXPECT_EQ(CountImageColors(&set, bits, 3, 1, 4, palette, 4), 0);
        ASSERT_EQ(set.count, 2);
        EXPECT_EQ(set.colors[0], 0xFF0000u);
        EXPECT_EQ(set.colors[1], 0x00FF00u);
    }
    // 24-bit pixels r, g, b.
    {
        DistinctColorSet set = ActiveSet(5, kColorSetIgnoreWhite);
        const BYTE bits[] = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(CountImageColors(&set, bits, 2, 1, 24, nullptr, 0), 0);
        ASSERT_EQ(set.count, 1);
        EXPECT_EQ(set.colors[0], 0x123456u);
    }
}

TEST(DistinctColors, CountImageColorsFailures) {
    const BYTE palette[] = {0x10, 0x20, 0x30, 0xFF, 0, 0};
    const BYTE bits[] = {0x01, 0x05};
    DistinctColorSet set = ActiveSet(5, kColorSetIgnoreWhite);
    // A depth of 16, a width of zero and a missing palette are each refused before any pixel
    // counts.
    EXPECT_EQ(CountImageColors(&set, bits, 1, 1, 16, palette, 2), -1);
    EXPECT_EQ(CountImageColors(&set, bits, 0, 1, 8, palette, 2), -1);
    EXPECT_EQ(CountImageColors(&set, bits, 1, 1, 8, nullptr, 0), -1);
    EXPECT_EQ(set.count, 0);
    // A pixel past the palette fails its row; the other rows still count.
    EXPECT_EQ(CountImageColors(&set, bits, 1, 2, 8, palette, 2), -1);
    ASSERT_EQ(set.count, 1);
    EXPECT_EQ(set.colors[0], 0xFF0000u);
    DistinctColorSet inactive;
    EXPECT_EQ(CountImageColors(&inactive, bits, 1, 1, 8, palette, 2), -1);
}

}  // namespace
