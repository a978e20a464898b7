/*
 * Checks the byte layout of the block that carries data items to the render side, and the reader
 * that takes it apart again. CRenderSendData collects items and lays them out on request;
 * ReadRenderDataBlock checks the structure and hands each item to a callback. A block is a 20-byte
 * header, then items of ID, length and data padded to 4 bytes, then an 8-byte end mark. The damage
 * tests start from a block the writer made and change one value or its length.
 */
#include "framework/items/handover/render_data_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "doc_event_support.h"

using namespace Zqpf;
using detest::Bytes;
using detest::Get32;

namespace {

// Copies the bytes out, so that a result does not depend on the sender's buffer when more items
// are added. An empty result means there was no block.
Bytes BlockOf(CRenderSendData& data) {
    DWORD size = 0;
    const BYTE* block = nullptr;
    if (data.GetBlock(&size, &block) == 0) return {};
    return Bytes(block, block + size);
}

TEST(RenderSendData, OneItemOfFiveBytesGivesTheExactBlock) {
    CRenderSendData data;
    const BYTE five[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(data.AddItem(kItemDeviceOptions, 5, five), 5u);
    const Bytes block = BlockOf(data);
    // 20 header bytes, 8 for ID and length, 5 data bytes padded to 8, and 8 for the end mark.
    ASSERT_EQ(block.size(), 44u);
    // Marker, header length counted from offset 8, version, number of items, and the bytes all
    // items take: 8 + 8 = 16.
    const DWORD header[5] = {0xFFFFFFFE, 12, 0x10000, 1, 16};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Get32(block.data() + 4 * i), header[i]) << i;
    EXPECT_EQ(Get32(block.data() + 20), 0x2001u);
    // The length is stored unpadded, so the reader can return exactly 5 bytes; the padding shows
    // only in where the end mark sits, at 28 + 8 = 36.
    EXPECT_EQ(Get32(block.data() + 24), 5u);
    EXPECT_EQ(std::memcmp(block.data() + 28, five, 5), 0);
    EXPECT_EQ(Get32(block.data() + 36), 0xFFFFFFFFu);
    EXPECT_EQ(Get32(block.data() + 40), 0u);
}

TEST(RenderSendData, EmptyItemsAndMissingOutputsGiveNothing) {
    CRenderSendData data;
    const BYTE byte = 7;
    EXPECT_EQ(data.AddItem(kItemJobInfo, 0, &byte), 0u);
    EXPECT_EQ(data.AddItem(kItemJobInfo, 4, nullptr), 0u);
    DWORD size = 99;
    const BYTE* block = nullptr;
    EXPECT_EQ(data.GetBlock(&size, &block), 0u);
    data.AddItem(kItemJobInfo, 1, &byte);
    // A missing output pointer gives 0 even though an item is now present, and does not spoil the
    // complete call that follows.
    EXPECT_EQ(data.GetBlock(nullptr, &block), 0u);
    EXPECT_EQ(data.GetBlock(&size, nullptr), 0u);
    EXPECT_EQ(data.GetBlock(&size, &block), 40u);  // 28 + 8 + one byte padded to 4
}

TEST(RenderSendData, ItemsKeepTheirOrderAndTheBlockIsRebuiltAfterAnAddition) {
    CRenderSendData data;
    const Bytes a(8, 0xAA), b(3, 0xBB), c(1, 0xCC);
    data.AddItem(0x1002, 8, a.data());
    data.AddItem(0x2003, 3, b.data());
    Bytes block = BlockOf(data);
    // 28 is the header and end mark together; the items take 8 + 8 and 8 + 4, as 3 bytes are
    // padded to 4.
    EXPECT_EQ(block.size(), 28u + 16 + 8 + 4);
    EXPECT_EQ(Get32(block.data() + 16), 16u + 12);
    // Added after a block was already built, so a block kept from the first call would show 2
    // items instead of 3.
    data.AddItem(0x2009, 1, c.data());
    block = BlockOf(data);
    EXPECT_EQ(Get32(block.data() + 12), 3u);
    std::vector<std::pair<LONG, Bytes>> read;
    EXPECT_TRUE(ReadRenderDataBlock(block.data(), static_cast<DWORD>(block.size()),
                                    [&](LONG id, const BYTE* p, DWORD n) {
                                        read.emplace_back(id, Bytes(p, p + n));
                                        return true;
                                    }));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], std::make_pair(LONG{0x1002}, a));
    EXPECT_EQ(read[1], std::make_pair(LONG{0x2003}, b));
    EXPECT_EQ(read[2], std::make_pair(LONG{0x2009}, c));
}

// A well-formed block of one 5-byte item, to damage.
Bytes GoodBlock() {
    CRenderSendData data;
    const BYTE five[5] = {1, 2, 3, 4, 5};
    data.AddItem(0x2001, 5, five);
    return BlockOf(data);
}

TEST(RenderSendData, TheReaderRefusesDamagedBlocks) {
    // One way of damaging the block: overwrite 32 bits at an offset, or cut it to a length.
    struct Case {
        const char* what;
        size_t at;  // where a 32-bit value is written (SIZE_MAX: cut the block)
        DWORD value;
        size_t cutTo;
    };
    // The wrapping values catch careless 32-bit sums: 8 + 0xFFFFFFFC gives 4, and 0xFFFFFFFF
    // rounded up to a multiple of 4 gives 0, both of which look small enough. Offset 24 is the
    // item's length, and a cut to 36 removes just the end mark.
    const Case cases[] = {
        {"15 bytes", SIZE_MAX, 0, 15},
        {"marker", 0, 0xFFFFFFFD, 0},
        {"header length 11", 4, 11, 0},
        {"header length past the block", 4, 0x7FFFFFF0, 0},
        {"header length wraps", 4, 0xFFFFFFFC, 0},
        {"version", 8, 0xFFFF, 0},
        {"negative count", 12, 0x80000000, 0},
        {"item runs past the end", 24, 100, 0},
        {"item length wraps", 24, 0xFFFFFFFF, 0},
        {"no end marker", SIZE_MAX, 0, 36},
    };
    for (const Case& c : cases) {
        Bytes block = GoodBlock();
        if (c.at == SIZE_MAX)
            block.resize(c.cutTo);
        else
            detest::Put32(block, c.at, c.value);
        // No callback is passed, so the refusal must come from the structure alone.
        EXPECT_FALSE(ReadRenderDataBlock(block.data(), static_cast<DWORD>(block.size()), nullptr))
            << c.what;
    }
}

TEST(RenderSendData, ALongerHeaderIsSkippedAndAFailedItemFailsWithoutStoppingTheRead) {
    Bytes block = GoodBlock();
    // Four more header bytes: the reader must start at 8 + header length.
    block.insert(block.begin() + 20, {0xEE, 0xEE, 0xEE, 0xEE});
    // The header length grows from 12 to 16, which moves the first item from offset 20 to 24.
    detest::Put32(block, 4, 16);
    int seen = 0;
    EXPECT_TRUE(ReadRenderDataBlock(block.data(), static_cast<DWORD>(block.size()),
                                    [&](LONG id, const BYTE*, DWORD n) {
                                        EXPECT_EQ(id, 0x2001);
                                        EXPECT_EQ(n, 5u);
                                        ++seen;
                                        return true;
                                    }));
    EXPECT_EQ(seen, 1);

    CRenderSendData two;
    const BYTE x = 1;
    two.AddItem(0x2005, 1, &x);
    two.AddItem(0x2006, 1, &x);
    const Bytes both = BlockOf(two);
    std::vector<LONG> ids;
    EXPECT_FALSE(ReadRenderDataBlock(both.data(), static_cast<DWORD>(both.size()),
                                     [&](LONG id, const BYTE*, DWORD) {
                                         ids.push_back(id);
                                         // Fails the first item on purpose: the second must still
                                         // be delivered, and the overall result must stay false
                                         // although it succeeds.
                                         return id != 0x2005;
                                     }));
    EXPECT_EQ(ids, (std::vector<LONG>{0x2005, 0x2006}));
}

}  // namespace
