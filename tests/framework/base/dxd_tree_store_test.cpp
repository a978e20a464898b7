// The tree keeps its nodes and texts in a store of its own: nodes taken out
// of a level must leave the level whole (its end, its index), and every
// image built from a tree must see all of the tree's texts, however many
// images were built from it before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

namespace {

using dxdtest::Crlf;
using dxdtest::Dump;
using dxdtest::WriteDxd;
using Zqpf::CDxdImage;
using Zqpf::CDxdTree;
using Zqpf::CParseNode;

CParseNode* EntryOf(const CDxdTree& tree, const std::string& keyword) {
    for (CParseNode* e = tree.GetRootNode()->GetNext(); e; e = e->GetNext())
        if (e->GetKeyword() == keyword) return e;
    return nullptr;
}

// Levels short and long (searched through an index): an entry deleted is
// found no more, and entries added later follow the level's remaining ones.
TEST(DxdTreeStore, DeletedEntriesLeaveTheLevelWhole) {
    for (const DWORD fill : {DWORD{2}, 2 * CDxdTree::kIndexedLevelSize}) {
        TestMachine machine;
        std::string text, dump;
        for (DWORD i = 0; i < fill; ++i) {
            text += "*Fill" + std::to_string(i) + ": v\r\n";
            if (i != 1) dump += "*Fill" + std::to_string(i) + ":=v\n";
        }
        CDxdTree tree(WriteDxd(machine, "a.dxd", text + Crlf("*Last: x\n{\n*In: 1\n}\n")));
        delete EntryOf(tree, "*Last:");  // the level's last entry, with its block
        delete EntryOf(tree, "*Fill1:");
        tree.LoadFile(WriteDxd(machine, "b.dxd", Crlf("*Fill1: w\n*Last: y\n*More: z\n")));
        EXPECT_EQ(Dump(tree), dump + "*Fill1:=w\n*Last:=y\n*More:=z\n") << fill;
    }
}

// One text may serve as value and as keyword; blocks are merged by value
// whatever the text served as first.
TEST(DxdTreeStore, TextsServeAsKeywordsAndValues) {
    TestMachine machine;
    CDxdTree tree(WriteDxd(machine, "a.dxd",
                           Crlf("*Feature: *A:\n{\n*B: 1\n}\n*A: *Feature:\n"
                                "*Feature: *A:\n{\n*C: 2\n}\n")));
    EXPECT_EQ(Dump(tree), "*Feature:=*A:\n  *B:=1\n  *C:=2\n*A:=*Feature:\n");
}

TEST(DxdTreeStore, EveryImageOfATreeHoldsAllItsTexts) {
    TestMachine machine;
    CDxdTree tree(
        WriteDxd(machine, "a.dxd", Crlf("*Feature: F\n{\n*Option: A\n*Name: \"F\"\n}\n*B: A\n")));
    const std::vector<BYTE> first = CDxdImage::Build(tree.GetRootNode())->GetBytes();
    for (int i = 0; i < 3; ++i) {
        auto again = CDxdImage::Build(tree.GetRootNode());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetBytes(), first);
        // "*B:", "*Feature:", "*Name:", "*Option:", "A", "F"
        EXPECT_EQ(again->GetTextCount(), 6u);
    }
    // Texts shared by two trees are numbered in each tree's own image.
    CDxdTree other(WriteDxd(machine, "b.dxd", Crlf("*B: A\n")));
    auto image = CDxdImage::BuildForMemory(other.GetRootNode());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetTextCount(), 2u);
    EXPECT_STREQ(image->GetKeyword(1), "*B:");
    EXPECT_STREQ(image->GetValue(1), "A");
}

}  // namespace

// A level's first node names the entry that owns the level; an entry names
// none, also where it is chained to a later entry of the same keyword and
// value in a long level's index.  Closing the block still leads to its
// owner, and the nearest of the two equal entries is found.
TEST(DxdTreeStore, OwnersStayApartFromChainsOfEqualEntries) {
    TestMachine machine;
    std::string text = "*Feature: F\r\n{\r\n";
    for (DWORD i = 0; i < 2 * CDxdTree::kIndexedLevelSize; ++i)
        text += "*Fill" + std::to_string(i) + ": v\r\n";
    CDxdTree tree(WriteDxd(machine, "a.dxd", text + "}\r\n"));
    CParseNode* owner = EntryOf(tree, "*Feature:");
    ASSERT_NE(owner, nullptr);
    // Back into the block: two equal entries appended after the others.
    ASSERT_TRUE(tree.FindEntryWithValue("*Feature:", "F"));
    tree.PushLevel();
    tree.AppendEntry();
    tree.SetEntry("*Same:", "v");
    tree.AppendEntry();
    tree.SetEntry("*Same:", "v");
    CParseNode* level = owner->GetFirstChild();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetParent(), owner);
    std::vector<CParseNode*> same;
    for (CParseNode* e = level->GetNext(); e; e = e->GetNext()) {
        EXPECT_EQ(e->GetParent(), nullptr) << e->GetKeyword();
        if (e->GetKeyword() == "*Same:") same.push_back(e);
    }
    ASSERT_EQ(same.size(), 2u);
    ASSERT_TRUE(tree.FindEntryWithValue("*Fill3:", "v"));
    ASSERT_TRUE(tree.FindEntryWithValue("*Same:", "v"));
    tree.AppendEntry();
    tree.SetEntry("*After:", "w");
    ASSERT_TRUE(tree.PopLevel());
    EXPECT_EQ(tree.GetDepth(), 0);
    EXPECT_EQ(level->GetParent(), owner);
    const std::string end = "  *Same:=v\n  *Same:=v\n  *After:=w\n";
    const std::string dump = Dump(tree);
    ASSERT_GE(dump.size(), end.size());
    EXPECT_EQ(dump.substr(dump.size() - end.size()), end);
}
