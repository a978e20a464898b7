#include "framework/base/description/dxd_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../bench/dxd_description.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

using dxdtest::Crlf;
using dxdtest::Dump;
using dxdtest::WriteDxd;
using Zqpf::CDxdImage;
using Zqpf::CDxdTree;

namespace {

using Bytes = std::vector<BYTE>;

// "*B: x" with a block holding "*A:" (empty value), then "*C: x" with an
// empty block.
const char kFixture[] = "*B: x\n{\n*A:\n}\n*C: x\n{\n}\n";

const Bytes kFixtureImage = {
    // Header: mark, reserved, "BDXD", source hash 0, version 1, header size 44,
    // total 167, 7 records, 6 index entries, pool 15, offsets 44, 128, 152.
    0x00, 0x00, 0x00, 0x00, 'B', 'D', 'X', 'D', 0x00, 0x00, 0x00, 0x00,      //
    0x01, 0x00, 0x2C, 0x00, 0xA7, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  //
    0x06, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00,  //
    0x80, 0x00, 0x00, 0x00, 0x98, 0x00, 0x00, 0x00,                          //
    // Record 0: child level = record count.
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  //
    // Top level: *B: x (block at 4), *C: x (block at 6), terminator.
    0x03, 0x00, 0x05, 0x00, 0xD6, 0x2A, 0x78, 0x00, 0x04, 0x00, 0x00, 0x00,  //
    0x04, 0x00, 0x05, 0x00, 0x5F, 0x2B, 0x78, 0x00, 0x06, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    // Block of *B:: *A: "" and its terminator.
    0x02, 0x00, 0x01, 0x00, 0x4D, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    // Empty block of *C:: its terminator alone.
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    // Index: count 6, then the offsets of "", "*A:", "*B:", "*C:", "x".
    0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //
    0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00,  //
    // Pool.
    0x00, '*', 'A', ':', 0x00, '*', 'B', ':', 0x00, '*', 'C', ':', 0x00, 'x', 0x00};

std::unique_ptr<CDxdImage> BuildFromText(const TestMachine& machine, const std::string& text) {
    CDxdTree tree(WriteDxd(machine, "build.dxd", Crlf(text)));
    return CDxdImage::Build(tree.GetRootNode());
}

void PutWord(Bytes& b, size_t at, WORD v) { std::memcpy(&b[at], &v, 2); }
void PutDword(Bytes& b, size_t at, DWORD v) { std::memcpy(&b[at], &v, 4); }

// The header of a built image with the sizes given.
void DxdImageHeaderFields(Bytes& b, DWORD records, WORD indexEntries, DWORD poolSize,
                          DWORD indexOffset, DWORD poolOffset) {
    std::memcpy(&b[4], "BDXD", 4);
    PutWord(b, 12, 1);
    PutWord(b, 14, 44);
    PutDword(b, 16, poolOffset + poolSize);
    PutDword(b, 20, records);
    PutWord(b, 24, indexEntries);
    PutDword(b, 28, poolSize);
    PutDword(b, 32, 44);
    PutDword(b, 36, indexOffset);
    PutDword(b, 40, poolOffset);
}

TEST(DxdImage, BuildsTheExactBytesOfASmallTree) {
    TestMachine machine;
    auto image = BuildFromText(machine, kFixture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBytes(), kFixtureImage);
    // The empty block's child level points at a terminator.
    EXPECT_EQ(image->GetChildLevel(2), 6u);
    EXPECT_FALSE(image->IsEntry(6));
}

TEST(DxdImage, DescriptionWithoutEntries) {
    TestMachine machine;
    auto image = BuildFromText(machine, "*% nothing but a comment\n");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetRecordCount(), 2u);
    EXPECT_EQ(image->GetRecord(0).childLevel, 2u);
    EXPECT_FALSE(image->IsEntry(1));
    EXPECT_EQ(image->GetTextCount(), 0u);
    EXPECT_EQ(image->GetBytes().size(), 44u + 24u + 4u);
    // And it loads back.
    EXPECT_TRUE(CDxdImage::LoadFromBytes(image->GetBytes())->IsValid());
}

TEST(DxdImage, TextIdsFollowUnsignedByteOrderAndAreShared) {
    TestMachine machine;
    auto image = BuildFromText(machine, "*K: AB\n*L: A\n*M: \xC3\n*K2: B\n*L2: A\n");
    ASSERT_NE(image, nullptr);
    std::vector<std::string> texts;
    for (DWORD id = 1; id <= image->GetTextCount(); ++id) texts.push_back(image->GetText(id));
    EXPECT_EQ(texts, (std::vector<std::string>{"*K2:", "*K:", "*L2:", "*L:", "*M:", "A", "AB", "B",
                                               "\xC3"}));
    // "*L: A" and "*L2: A" share the id of "A".
    EXPECT_EQ(image->GetRecord(2).valueId, image->GetRecord(5).valueId);
    EXPECT_EQ(image->GetRecord(3).valueHash, -61);  // the byte 0xC3 counts as -61
}

TEST(DxdImage, TextHash) {
    EXPECT_EQ(CDxdImage::HashText(""), 0);
    EXPECT_EQ(CDxdImage::HashText("\xC3"), -61);
    EXPECT_EQ(static_cast<WORD>(CDxdImage::HashText("\xC3")), 0xFFC3);
    // 42 * 137 + 66 = 5820; 5820 * 137 + 58 = 797398, kept to 16 bits.
    EXPECT_EQ(static_cast<WORD>(CDxdImage::HashText("*B:")), 797398 % 65536);
}

// A tree built entry by entry, without a file.
class BareTree : public CDxdTree {
  public:
    BareTree() = default;
};

TEST(DxdImage, RefusesToBuildMoreTextsThanIdsCanName) {
    // 512 blocks of 128 entries with values of their own: more than 65,534
    // distinct texts, which 16-bit ids cannot number.
    auto fill = [](BareTree& tree, int blocks) {
        for (int b = 0; b < blocks; ++b) {
            tree.AddEntry("*F:", "f" + std::to_string(b));
            tree.PushLevel();
            for (int e = 0; e < 128; ++e)
                tree.AddEntry("*K" + std::to_string(e) + ":", std::to_string(b * 128 + e));
            tree.PopLevel();
        }
    };
    BareTree tooMany;
    fill(tooMany, 512);
    EXPECT_EQ(CDxdImage::Build(tooMany.GetRootNode()), nullptr);

    BareTree enough;
    fill(enough, 500);  // 1 + 500 + 128 + 64,000 texts
    auto image = CDxdImage::Build(enough.GetRootNode());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetTextCount(), 64629u);
    EXPECT_TRUE(CDxdImage::LoadFromBytes(image->GetBytes())->IsValid());
}

TEST(DxdImage, MoreTextsThanIdsServeFromMemoryOnly) {
    // 520 blocks of 128 entries with values of their own: 66,689 texts.
    BareTree tree;
    for (int b = 0; b < 520; ++b) {
        tree.AddEntry("*F:", "f" + std::to_string(b));
        tree.PushLevel();
        for (int e = 0; e < 128; ++e)
            tree.AddEntry("*K" + std::to_string(e) + ":", std::to_string(b * 128 + e));
        tree.PopLevel();
    }
    auto image = CDxdImage::BuildForMemory(tree.GetRootNode());
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->IsValid());
    EXPECT_FALSE(image->IsStorable());
    EXPECT_EQ(image->GetTextCount(), 1u + 520u + 128u + 520u * 128u);
    // Top level: 520 "*F:" entries; the last block's last entry names the
    // highest text of all.
    EXPECT_STREQ(image->GetKeyword(1), "*F:");
    EXPECT_STREQ(image->GetValue(520), "f519");
    const DWORD lastBlock = image->GetChildLevel(520);
    EXPECT_STREQ(image->GetKeyword(lastBlock + 127), "*K127:");
    EXPECT_STREQ(image->GetValue(lastBlock + 127), std::to_string(520 * 128 - 1).c_str());
    EXPECT_FALSE(image->IsEntry(lastBlock + 128));
    // Read back whole, every entry and block is there, every id beyond 16
    // bits whole.
    BareTree copy;
    copy.MergeImage(*image, 1);
    EXPECT_EQ(dxdtest::Dump(copy.GetRootNode()), dxdtest::Dump(tree.GetRootNode()));
    // Ids still follow the byte order of the texts.
    for (DWORD id = 2; id <= image->GetTextCount(); ++id)
        ASSERT_LT(std::string(image->GetText(id - 1)), std::string(image->GetText(id)));

    // Nothing that holds such an image is ever written.
    TestMachine machine;
    const std::u16string path = WriteDxd(machine, "wide.dxdb", "old");
    EXPECT_FALSE(image->WriteFile(path));
    EXPECT_FALSE(image->WriteCacheFile({path}, 7));
    EXPECT_EQ(dxdtest::ReadHostFile(dxdtest::HostPath(machine, "wide.dxdb")), "old");

    // Within the limit, BuildForMemory gives the bytes Build gives.
    BareTree small;
    small.AddEntry("*A:", "1");
    EXPECT_EQ(CDxdImage::BuildForMemory(small.GetRootNode())->GetBytes(),
              CDxdImage::Build(small.GetRootNode())->GetBytes());
    EXPECT_TRUE(CDxdImage::Build(small.GetRootNode())->IsStorable());
}

TEST(DxdImage, BlocksOutOfEntryOrderAreCheckedAsAWholeTree) {
    // The fixture with the blocks of "*B:" and "*C:" exchanged: still a
    // tree, with the later entry's block first.
    Bytes swapped = kFixtureImage;
    PutDword(swapped, 56 + 8, 6);
    PutDword(swapped, 68 + 8, 4);
    auto image = CDxdImage::LoadFromBytes(swapped);
    ASSERT_TRUE(image->IsValid());
    EXPECT_EQ(image->GetChildLevel(1), 6u);
    EXPECT_STREQ(image->GetKeyword(image->GetChildLevel(2)), "*A:");
    // Both entries naming one block stays refused in that order too.
    Bytes shared = swapped;
    PutDword(shared, 56 + 8, 4);
    EXPECT_FALSE(CDxdImage::LoadFromBytes(shared)->IsValid());
}

TEST(DxdImage, ALoadedFileIsUsedInPlaceAndLeftAsItIs) {
    TestMachine machine;
    const std::string good(kFixtureImage.begin(), kFixtureImage.end());
    auto image = CDxdImage::LoadFile(WriteDxd(machine, "mapped.dxdb", good));
    ASSERT_TRUE(image->IsValid());
    EXPECT_STREQ(image->GetValue(1), "x");
    // Marking it as a cache changes the image, never the file it came from.
    image->SetCacheIdentity(0x01020304);
    EXPECT_EQ(image->GetSourceHash(), 0x01020304u);
    EXPECT_EQ(image->GetBytes()[4], 'C');
    EXPECT_EQ(dxdtest::ReadHostFile(dxdtest::HostPath(machine, "mapped.dxdb")), good);
    EXPECT_STREQ(image->GetValue(1), "x");
    // A folder of an image's name is no image.
    std::filesystem::create_directories(dxdtest::HostPath(machine, "folder.dxdb"));
    EXPECT_FALSE(CDxdImage::LoadFile(u"C:\\dxd\\folder.dxdb")->IsValid());
}

TEST(DxdImage, AcceptsAnyMagicAndVersion) {
    Bytes bytes = kFixtureImage;
    std::memcpy(&bytes[4], "CDXD", 4);
    PutDword(bytes, 8, 1234);
    PutWord(bytes, 12, 9);
    auto image = CDxdImage::LoadFromBytes(bytes);
    ASSERT_TRUE(image->IsValid());
    EXPECT_EQ(image->GetSourceHash(), 1234u);
    EXPECT_STREQ(image->GetKeyword(1), "*B:");
    EXPECT_STREQ(image->GetValue(4), "");
}

// Damages of the fixture image.  `layout` marks those that the sizes,
// counts and offsets show; the others show only in the records and texts.
struct Damage {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool layout;
};

std::vector<Damage> DamagesOfTheFixture() {
    // Offsets in the fixture: header fields 14 (header size), 16 (total), 36
    // (index offset); record n at 44 + 12n; index at 128; pool 152 to 166.
    return {
        {"one byte longer than its total size", [](Bytes& b) { b.push_back(0); }, true},
        {"one byte short", [](Bytes& b) { b.pop_back(); }, true},
        {"total size agrees with the file but not the sections",
         [](Bytes& b) {
             b.push_back(0);
             PutDword(b, 16, 168);
         },
         true},
        {"record count disagrees with record 0", [](Bytes& b) { PutDword(b, 44 + 8, 8); }, true},
        {"index count disagrees with index entry 0", [](Bytes& b) { PutDword(b, 128, 5); }, true},
        {"records offset is not the header size", [](Bytes& b) { PutWord(b, 14, 48); }, true},
        {"index offset past its place", [](Bytes& b) { PutDword(b, 36, 132); }, true},
        {"keyword id past the index", [](Bytes& b) { PutWord(b, 56, 6); }, false},
        {"value id 0 in an entry", [](Bytes& b) { PutWord(b, 92 + 2, 0); }, false},
        {"keyword id 0 in a record that is no terminator", [](Bytes& b) { PutWord(b, 80 + 4, 1); },
         false},
        {"child level past the table", [](Bytes& b) { PutDword(b, 56 + 8, 7); }, false},
        {"child level pointing back at its own level", [](Bytes& b) { PutDword(b, 68 + 8, 1); },
         false},
        {"two entries sharing one block", [](Bytes& b) { PutDword(b, 68 + 8, 4); }, false},
        {"child level inside another level", [](Bytes& b) { PutDword(b, 68 + 8, 5); }, false},
        {"last level without its terminator",
         [](Bytes& b) {
             PutWord(b, 116, 1);
             PutWord(b, 118, 1);
         },
         true},
        {"text offset past the pool", [](Bytes& b) { PutDword(b, 128 + 20, 15); }, false},
        {"pool without its last zero byte", [](Bytes& b) { b[166] = 'x'; }, true},
        {"header only", [](Bytes& b) { b.resize(44); }, true},
    };
}

// Damage that no size, id or level shows: a changed text, a changed hash,
// texts out of their order.  A cache file asked for whole finds it.
TEST(DxdImage, ACacheFileWithChangedTextsIsNotWhole) {
    TestMachine machine;
    const struct {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"a text byte", [](Bytes& b) { b[153] = static_cast<BYTE>(b[153] ^ 0x01); }},
        {"a keyword hash", [](Bytes& b) { PutWord(b, 56 + 4, 0x1234); }},
        {"two texts' index entries exchanged",
         [](Bytes& b) {
             const Bytes first(b.begin() + 132, b.begin() + 136);
             std::copy(b.begin() + 136, b.begin() + 140, b.begin() + 132);
             std::copy(first.begin(), first.end(), b.begin() + 136);
         }},
    };
    for (const auto& c : cases) {
        Bytes bytes = kFixtureImage;
        c.damage(bytes);
        const std::u16string path =
            WriteDxd(machine, "changed.dxdc", std::string(bytes.begin(), bytes.end()));
        auto image = CDxdImage::LoadCacheFile(path);
        ASSERT_TRUE(image->IsValid()) << c.what;
        EXPECT_FALSE(image->IsWholeTree()) << c.what;
        EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    }
}

TEST(DxdImage, RefusesDamagedImages) {
    ASSERT_TRUE(CDxdImage::LoadFromBytes(kFixtureImage)->IsValid());
    for (const Damage& c : DamagesOfTheFixture()) {
        Bytes bytes = kFixtureImage;
        c.damage(bytes);
        auto image = CDxdImage::LoadFromBytes(bytes);
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->IsValid()) << c.what;
        EXPECT_EQ(image->GetSourceHash(), CDxdImage::kNoImageHash) << c.what;
        EXPECT_EQ(image->GetRecordCount(), 0u) << c.what;
        EXPECT_FALSE(image->IsEntry(1)) << c.what;
        EXPECT_STREQ(image->GetText(1), "") << c.what;
    }
}

// Every entry of the level at `first` and of the levels below it, as
// "keyword=value" lines indented by depth; walking further than the table
// has records would mean a walk without end.
void WalkLevels(const CDxdImage& image, DWORD first, int depth, std::string& out, DWORD& steps) {
    for (DWORD n = first; image.IsEntry(n); ++n) {
        ASSERT_LT(++steps, image.GetRecordCount() * 4) << "a walk without end";
        out += std::string(2 * depth, ' ') + image.GetKeyword(n) + "=" + image.GetValue(n) + "\n";
        if (const DWORD child = image.GetChildLevel(n))
            WalkLevels(image, child, depth + 1, out, steps);
    }
}

// A cache file is read on use, not through at load.  Damage its layout
// shows is refused at once; damage in its records and texts never leads a
// read or a walk out of the image, and once found (or asked for whole) it
// is noted and the file removed so that the next process builds it again.
TEST(DxdImage, ACacheFileCheckedOnUseStaysInsideItself) {
    TestMachine machine;
    const std::string good(kFixtureImage.begin(), kFixtureImage.end());
    {
        const std::u16string path = WriteDxd(machine, "good.dxdc", good);
        auto image = CDxdImage::LoadCacheFile(path);
        ASSERT_TRUE(image->IsValid());
        std::string walked;
        DWORD steps = 0;
        WalkLevels(*image, 1, 0, walked, steps);
        EXPECT_EQ(walked, "*B:=x\n  *A:=\n*C:=x\n");
        EXPECT_TRUE(image->IsWholeTree());
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    for (const Damage& c : DamagesOfTheFixture()) {
        Bytes bytes = kFixtureImage;
        c.damage(bytes);
        const std::u16string path =
            WriteDxd(machine, "damaged.dxdc", std::string(bytes.begin(), bytes.end()));
        auto image = CDxdImage::LoadCacheFile(path);
        ASSERT_NE(image, nullptr);
        if (c.layout) {
            EXPECT_FALSE(image->IsValid()) << c.what;
            continue;
        }
        ASSERT_TRUE(image->IsValid()) << c.what;
        std::string walked;
        DWORD steps = 0;
        WalkLevels(*image, 1, 0, walked, steps);
        EXPECT_FALSE(image->IsWholeTree()) << c.what;
        EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES)
            << c.what << ": the damaged cache file is removed";
    }
}

TEST(DxdImage, LoadFileTakesTheSizeFromTheDirectoryEntry) {
    TestMachine machine;
    const std::string good(kFixtureImage.begin(), kFixtureImage.end());
    auto image = CDxdImage::LoadFile(WriteDxd(machine, "good.dxdb", good));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsValid());
    EXPECT_EQ(image->GetBytes(), kFixtureImage);

    EXPECT_FALSE(CDxdImage::LoadFile(u"C:\\dxd\\missing.dxdb")->IsValid());
    EXPECT_FALSE(
        CDxdImage::LoadFile(WriteDxd(machine, "short.dxdb", good.substr(0, 44)))->IsValid());
    EXPECT_FALSE(CDxdImage::LoadFile(WriteDxd(machine, "long.dxdb", good + '\0'))->IsValid());
}

// Text -> image -> file -> tree -> image gives the same bytes.
void ExpectRoundTrip(const TestMachine& machine, const std::string& text) {
    CDxdTree tree(WriteDxd(machine, "source.dxd", text));
    auto first = CDxdImage::Build(tree.GetRootNode());
    ASSERT_NE(first, nullptr);
    const auto compiled = WriteDxd(machine, "compiled.dxdb", "");
    ASSERT_TRUE(first->WriteFile(compiled));
    CDxdTree merged(compiled);
    EXPECT_EQ(Dump(merged), Dump(tree));
    auto second = CDxdImage::Build(merged.GetRootNode());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->GetBytes() == first->GetBytes());
}

TEST(DxdImage, RoundTripThroughACompiledFile) {
    TestMachine machine;
    ExpectRoundTrip(machine, Crlf(kFixture));
    ExpectRoundTrip(machine, Crlf(R"(*RegSubKey: "Vendor\Model"
*Feature: PaperSize
{
*Name: RESDLL.Str.100
*DefaultOption: A4
*Option: A4
{
*Size: (210, 297)
*Note: "quoted%"text"
}
*Option: Letter
}
*Tab: Main
{
*Constraint: "PaperSize:A4 Duplex:ON"
*Constraint: "PaperSize:Letter Duplex:ON"
}
*Empty: x
{
}
)"));
    ExpectRoundTrip(machine, dxdbench::GenerateDescription(40, 6));
}

TEST(DxdImage, RoundTripOfTheBenchmarkDescription) {
    TestMachine machine;
    ExpectRoundTrip(machine,
                    dxdbench::GenerateDescription(dxdbench::kFeatures, dxdbench::kOptions));
}

// A level can hold one keyword and value twice when a later simple value
// overrides an entry beside a block entry of the same keyword; merging such an
// image folds the second entry into the first, by the same merge rules.
TEST(DxdImage, MergingALevelWithADoubledEntryGivesAnotherTree) {
    TestMachine machine;
    CDxdTree tree(WriteDxd(machine, "double.dxd", Crlf("*X: A\n{\n*Y: 1\n}\n*X: B\n*X: A\n")));
    EXPECT_EQ(Dump(tree), "*X:=A\n  *Y:=1\n*X:=A\n");
    auto image = CDxdImage::Build(tree.GetRootNode());
    ASSERT_NE(image, nullptr);
    const auto compiled = WriteDxd(machine, "double.dxdb", "");
    ASSERT_TRUE(image->WriteFile(compiled));
    CDxdTree merged(compiled);
    EXPECT_EQ(Dump(merged), "*X:=A\n");
}

// A compiled description cut at every tenth of its length, or with a byte
// of its tables garbled, is refused with a message naming it; no part of it
// is merged.
TEST(DxdImage, ATruncatedOrGarbledCompiledFileIsRefused) {
    TestMachine machine;
    auto image = CDxdImage::Build(
        CDxdTree(WriteDxd(machine, "good.dxd", dxdbench::GenerateDescription(40, 6)))
            .GetRootNode());
    ASSERT_NE(image, nullptr);
    const Bytes& good = image->GetBytes();
    const std::string goodText(good.begin(), good.end());
    std::vector<std::string> damaged;
    for (int tenth = 0; tenth < 10; ++tenth)
        damaged.push_back(goodText.substr(0, good.size() * tenth / 10));
    damaged.push_back(goodText.substr(0, good.size() - 1));
    for (size_t at : {size_t{16}, size_t{20}, size_t{44 + 12 + 8}, good.size() - 1}) {
        std::string garbled = goodText;
        garbled[at] = static_cast<char>(garbled[at] ^ 0x5A);
        damaged.push_back(garbled);
    }
    for (const std::string& bytes : damaged) {
        const auto path = WriteDxd(machine, "damaged.dxdb", bytes);
        std::string error = "(no error)";
        try {
            CDxdTree tree(path);
        } catch (const std::invalid_argument& e) {
            error = e.what();
        }
        // Below 45 bytes a file is read as text, and its zero bytes refuse it.
        if (bytes.empty()) {
            EXPECT_EQ(error, "C:\\dxd\\damaged.dxdb is empty: it holds no description");
        } else if (bytes.size() < 45) {
            EXPECT_NE(error.find("holds a zero byte"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error,
                      "C:\\dxd\\damaged.dxdb is no valid compiled description (truncated or "
                      "damaged)")
                << bytes.size();
        }
    }
}

// An image whose blocks form one chain `depth` levels deep below the top
// level: each level holds one "*L: x" entry and its terminator.
Bytes ChainImage(DWORD depth) {
    const DWORD records = 1 + 2 * (depth + 1);
    const DWORD indexOffset = 44 + 12 * records, poolOffset = indexOffset + 12;
    Bytes b(poolOffset + 6, 0);
    DxdImageHeaderFields(b, records, 3, 6, indexOffset, poolOffset);
    PutDword(b, 44 + 8, records);  // record 0
    for (DWORD level = 0; level <= depth; ++level) {
        const size_t at = 44 + 12 * size_t{1 + 2 * level};
        PutWord(b, at, 1);
        PutWord(b, at + 2, 2);
        if (level < depth) PutDword(b, at + 8, 1 + 2 * (level + 1));
    }
    PutDword(b, indexOffset, 3);
    PutDword(b, indexOffset + 4, 0);
    PutDword(b, indexOffset + 8, 4);
    std::memcpy(&b[poolOffset], "*L:\0x\0", 6);
    return b;
}

// An image may nest as deep as a parsed description, and no deeper.
TEST(DxdImage, RefusesAnImageNestedDeeperThanADescriptionMay) {
    EXPECT_TRUE(CDxdImage::LoadFromBytes(ChainImage(1))->IsValid());
    EXPECT_TRUE(CDxdImage::LoadFromBytes(ChainImage(256))->IsValid());
    EXPECT_FALSE(CDxdImage::LoadFromBytes(ChainImage(257))->IsValid());
    EXPECT_FALSE(CDxdImage::LoadFromBytes(ChainImage(100000))->IsValid());
}

TEST(DxdImage, CompiledFileMergesWithText) {
    TestMachine machine;
    auto image = BuildFromText(machine, "*Feature: F\n{\n*Option: A\n}\n*Name: old\n");
    ASSERT_NE(image, nullptr);
    const auto compiled = WriteDxd(machine, "base.dxdb", "");
    ASSERT_TRUE(image->WriteFile(compiled));
    CDxdTree tree(compiled);
    tree.LoadFile(
        WriteDxd(machine, "more.dxdt", Crlf("*Feature: F\n{\n*Option: B\n}\n*Name: new\n")));
    EXPECT_EQ(Dump(tree), "*Feature:=F\n  *Option:=A\n  *Option:=B\n*Name:=new\n");
}

TEST(DxdImage, WritesTheCacheToTheFirstLocationThatAcceptsIt) {
    TestMachine machine;
    auto image = BuildFromText(machine, kFixture);
    ASSERT_NE(image, nullptr);
    WriteDxd(machine, "cache\\keep.txt", "");
    const std::u16string missing = u"C:\\dxd\\no-such-folder\\model.dxdc";
    const std::u16string cache = u"C:\\dxd\\cache\\model.dxdc";

    ASSERT_TRUE(image->WriteCacheFile({missing, cache}, 0x12345678));
    const std::string written =
        dxdtest::ReadHostFile(dxdtest::HostPath(machine, "cache/model.dxdc"));
    Bytes expected = kFixtureImage;
    std::memcpy(&expected[4], "CDXD", 4);
    PutDword(expected, 8, 0x12345678);
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
    EXPECT_EQ(image->GetSourceHash(), 0x12345678u);

    auto loaded = CDxdImage::LoadFile(cache);
    EXPECT_TRUE(loaded->IsValid());
    EXPECT_EQ(loaded->GetSourceHash(), 0x12345678u);

    // Nothing but the cache is left beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dxdtest::HostPath(machine, "cache")))
        files += e.path().filename() != "keep.txt";
    EXPECT_EQ(files, 1u);

    EXPECT_FALSE(image->WriteCacheFile({missing}, 1));
    EXPECT_FALSE(image->WriteCacheFile({}, 1));
}

TEST(DxdImage, RewritingACacheKeepsItsLastWriteTime) {
    TestMachine machine;
    auto image = BuildFromText(machine, kFixture);
    ASSERT_NE(image, nullptr);
    const std::string host = dxdtest::HostPath(machine, "model.dxdc");
    const auto path = WriteDxd(machine, "model.dxdc", "old contents");
    const auto old = std::filesystem::last_write_time(host) - std::chrono::hours(24 * 30);
    std::filesystem::last_write_time(host, old);

    ASSERT_TRUE(image->WriteCacheFile({path}, 7));
    EXPECT_EQ(std::filesystem::file_size(host), kFixtureImage.size());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  std::filesystem::last_write_time(host).time_since_epoch()),
              std::chrono::duration_cast<std::chrono::seconds>(old.time_since_epoch()));
}

}  // namespace
