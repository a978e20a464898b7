// The checks of an image's record table held to each other: the one-pass
// check of breadth-first trees (vector and record by record) must agree, and
// may accept only what the full check of the levels accepts; a load must
// decide as the full check does.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../../bench/dxd_description.h"
#include "../../../bench/peer_shape.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Checks : Zqpf::CDxdImage {
    using CDxdImage::CheckRecords;
    using CDxdImage::RecordCheck;
};

struct Verdicts {
    bool any, vector, scalar, full;
};

Verdicts Check(const Bytes& bytes) {
    Zqpf::DxdImageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    return {Checks::CheckRecords(header, bytes.data(), Checks::RecordCheck::kAny),
            Checks::CheckRecords(header, bytes.data(), Checks::RecordCheck::kBreadthFirst),
            Checks::CheckRecords(header, bytes.data(), Checks::RecordCheck::kBreadthFirstScalar),
            Checks::CheckRecords(header, bytes.data(), Checks::RecordCheck::kFull)};
}

Bytes Built(const TestMachine& machine, const std::string& text) {
    Zqpf::CDxdTree tree(dxdtest::WriteDxd(machine, "records.dxd", dxdtest::Crlf(text)));
    auto image = Zqpf::CDxdImage::Build(tree.GetRootNode());
    EXPECT_NE(image, nullptr);
    return image ? image->GetBytes() : Bytes{};
}

DWORD Field(const Bytes& b, DWORD record, int at) {
    DWORD v;
    std::memcpy(&v, &b[44 + 12 * size_t{record} + at], 4);
    return v;
}
void SetField(Bytes& b, DWORD record, int at, DWORD v) {
    std::memcpy(&b[44 + 12 * size_t{record} + at], &v, 4);
}
void SetWord(Bytes& b, DWORD record, int at, WORD v) {
    std::memcpy(&b[44 + 12 * size_t{record} + at], &v, 2);
}

// A chain of blocks `depth` levels below the top level, each level one
// entry and its terminator, as a built image lays it out.
std::string Chain(int depth) {
    std::string text;
    for (int i = 0; i <= depth; ++i) text += "*L: x\n{\n";
    for (int i = 0; i <= depth; ++i) text += "}\n";
    return text;
}

// Built images of several shapes (blocks at many depths, empty blocks, one
// level alone, lengths around the eight records checked at a time) pass
// every check, the one-pass ones included, so that loads take the fast road.
TEST(DxdImageRecords, EveryBuiltShapeIsABreadthFirstTree) {
    TestMachine machine;
    std::vector<std::string> texts = {
        "*% no entries, no texts\n",
        "*A: x\n",
        "*A: x\n{\n}\n",
        "*A: x\n{\n*B: y\n{\n}\n*C: z\n}\n*D: w\n{\n*E: v\n{\n*F: u\n}\n}\n",
        dxdbench::GenerateDescription(40, 6),
        peershape::Description({12, 40, 10, false}),
        peershape::Description({9, 20, 10, true}),
        Chain(1),
        Chain(30),
    };
    for (int entries = 1; entries <= 20; ++entries) {
        std::string text;
        for (int i = 0; i < entries; ++i) text += "*K" + std::to_string(i) + ": v\n{\n*In: w\n}\n";
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const Bytes bytes = Built(machine, text);
        ASSERT_FALSE(bytes.empty());
        const Verdicts v = Check(bytes);
        EXPECT_TRUE(v.vector && v.scalar && v.full && v.any) << text.substr(0, 200);
    }
}

// An image whose blocks form one chain `depth` levels deep below the top
// level: each level holds one "*L: x" entry and its terminator.
Bytes ChainImage(DWORD depth) {
    const DWORD records = 1 + 2 * (depth + 1);
    const DWORD indexOffset = 44 + 12 * records, poolOffset = indexOffset + 12;
    Bytes b(poolOffset + 6, 0);
    Zqpf::DxdImageHeader h{};
    std::memcpy(h.magic, "BDXD", 4);
    h.version = 1;
    h.headerSize = 44;
    h.totalSize = poolOffset + 6;
    h.recordCount = records;
    h.indexEntries = 3;
    h.poolSize = 6;
    h.recordsOffset = 44;
    h.indexOffset = indexOffset;
    h.poolOffset = poolOffset;
    std::memcpy(b.data(), &h, sizeof h);
    SetField(b, 0, 8, records);
    for (DWORD level = 0; level <= depth; ++level) {
        SetField(b, 1 + 2 * level, 0, 0x00020001);  // keyword 1, value 2
        if (level < depth) SetField(b, 1 + 2 * level, 8, 1 + 2 * (level + 1));
    }
    const DWORD index[3] = {3, 0, 4};
    std::memcpy(&b[indexOffset], index, sizeof index);
    std::memcpy(&b[poolOffset], "*L:\0x\0", 6);
    return b;
}

// A chain as deep as a description may nest is taken by every check; one
// level deeper by none: each works out the levels' depth.
TEST(DxdImageRecords, DepthLimitIsTheSameInEveryCheck) {
    for (DWORD depth : {DWORD{1}, DWORD{2}, DWORD{9}, Zqpf::CDxdImage::kMaxNestingDepth}) {
        const Verdicts v = Check(ChainImage(depth));
        EXPECT_TRUE(v.vector && v.scalar && v.full && v.any) << depth;
    }
    for (DWORD depth : {Zqpf::CDxdImage::kMaxNestingDepth + 1, DWORD{1000}}) {
        const Verdicts v = Check(ChainImage(depth));
        EXPECT_FALSE(v.vector || v.scalar || v.full || v.any) << depth;
    }
}

// Damaged tables: child levels moved to level starts, into levels, behind
// their entries and past the table, entries cleared to terminators, ids out
// of range and blocks exchanged.  The one-pass checks agree with each other
// on every one, never accept what the full check refuses, and a load decides
// as the full check does.
TEST(DxdImageRecords, DamagedTablesGetTheSameVerdicts) {
    TestMachine machine;
    const std::vector<Bytes> images = {
        Built(machine, peershape::Description({9, 20, 10, true})),
        Built(machine, dxdbench::GenerateDescription(12, 4)),
        Built(machine, "*A: x\n{\n*B: y\n{\n}\n*C: z\n}\n*D: w\n{\n*E: v\n{\n*F: u\n}\n}\n"),
    };
    std::mt19937 random(20261227);
    int accepted = 0, refused = 0, fullOnly = 0;
    for (const Bytes& good : images) {
        ASSERT_FALSE(good.empty());
        const DWORD count = Field(good, 0, 8);
        WORD indexEntries;
        std::memcpy(&indexEntries, &good[24], 2);
        std::vector<DWORD> starts, entries, owners;
        for (DWORD n = 1; n + 1 < count; ++n) {
            if (Field(good, n, 0) == 0 && Field(good, n, 4) == 0 && Field(good, n, 8) == 0)
                starts.push_back(n + 1);
            else
                entries.push_back(n);
            if (Field(good, n, 8) != 0) owners.push_back(n);
        }
        auto any = [&](const std::vector<DWORD>& from) {
            return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
        };
        for (int round = 0; round < 400; ++round) {
            Bytes bytes = good;
            const int changes = 1 + static_cast<int>(random() % 2);
            for (int c = 0; c < changes; ++c) {
                const DWORD n = 1 + static_cast<DWORD>(random() % (count - 1));
                switch (random() % 9) {
                    case 0:
                        SetField(bytes, any(entries), 8, any(starts));
                        break;
                    case 1:
                        SetField(bytes, any(owners), 8, any(starts) + random() % 3);
                        break;
                    case 2:
                        SetField(bytes, any(owners), 8, 0);
                        break;
                    case 3:
                        SetField(bytes, n, 8, static_cast<DWORD>(random() % (count + 3)));
                        break;
                    case 4:
                        for (int at : {0, 4, 8}) SetField(bytes, any(entries), at, 0);
                        break;
                    case 5:
                        SetWord(bytes, any(entries), random() % 2 ? 0 : 2, 0);
                        break;
                    case 6:
                        SetWord(bytes, any(entries), random() % 2 ? 0 : 2,
                                static_cast<WORD>(indexEntries - 1 + random() % 2));
                        break;
                    case 7: {
                        const DWORD a = any(owners), b = any(owners);
                        const DWORD ca = Field(bytes, a, 8);
                        SetField(bytes, a, 8, Field(bytes, b, 8));
                        SetField(bytes, b, 8, ca);
                        break;
                    }
                    default:
                        SetField(bytes, n, 8, 0x80000000u + static_cast<DWORD>(random() % 4));
                }
            }
            if (Field(bytes, count - 1, 0) | Field(bytes, count - 1, 4) |
                Field(bytes, count - 1, 8))
                continue;  // the last record is checked before the table
            const Verdicts v = Check(bytes);
            ASSERT_EQ(v.vector, v.scalar) << "round " << round;
            ASSERT_TRUE(!v.vector || v.full) << "round " << round;
            ASSERT_EQ(v.any, v.full) << "round " << round;
            (v.full ? accepted : refused) += 1;
            if (v.full && !v.vector) ++fullOnly;
        }
    }
    // Both verdicts, and tables only the full check accepts, were met.
    EXPECT_GT(accepted, 20);
    EXPECT_GT(refused, 200);
    EXPECT_GT(fullOnly, 5);
}

}  // namespace
