// A long level finds the one entry a value ever had through the value
// itself, and files the value under the level's pairs of keyword and value
// only once a second entry takes it.  These cases hold the merge rules to
// that: the entry must still have the value, be in this level and under the
// searched keyword, and the first entry must be found once the value is
// shared.

#include <gtest/gtest.h>

#include <string>

#include "framework/base/description/dxd_tree.h"
#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

namespace {

using dxdtest::Crlf;
using dxdtest::Dump;
using dxdtest::WriteDxd;
using Zqpf::CDxdTree;

// Entries enough for a level to be searched through its index, and their
// dump at `indent`.
std::string Filler() {
    std::string text;
    for (DWORD i = 0; i < 2 * CDxdTree::kIndexedLevelSize; ++i)
        text += "*Fill" + std::to_string(i) + ": v\r\n";
    return text;
}
std::string FillerDump(const std::string& indent) {
    std::string dump;
    for (DWORD i = 0; i < 2 * CDxdTree::kIndexedLevelSize; ++i)
        dump += indent + "*Fill" + std::to_string(i) + ":=v\n";
    return dump;
}

struct ValueCase {
    const char* name;
    std::string text;  // after the filler of the top level
    std::string dump;  // after the filler's dump
};

TEST(DxdTreeValues, TheOnlyEntryOfAValueIsFoundOnlyWhereItHoldsIt) {
    const ValueCase cases[] = {
        {"a value its only entry gave up is found no more",
         Crlf("*Name: A\n*Name: B\n*Feature: A\n{\n*Option: x\n}\n*Feature: A\n{\n*Option: y\n}\n"),
         "*Name:=B\n*Feature:=A\n  *Option:=x\n  *Option:=y\n"},
        // The entry that first took V then took W in its place; a later V
        // under the same keyword, met while another entry of that keyword
        // has a block, is a new entry and the block is its own.
        {"an entry that took another value since is not taken",
         Crlf("*Group: E\n{\n*Item: e\n}\n*Other: p\n*Group: V\n*Group: W\n*Other: q\n"
              "*Group: V\n{\n*Item: v\n}\n"),
         "*Group:=E\n  *Item:=e\n*Other:=q\n*Group:=W\n*Group:=V\n  *Item:=v\n"},
        {"an entry of another level or keyword is not taken",
         Crlf("*Feature: F\n{\n") + Filler() +
             Crlf("*Option: U\n}\n*Option: U\n*Feature: U\n{\n*Option: a\n}\n*Option: F\n"),
         "*Feature:=F\n" + FillerDump("  ") +
             "  *Option:=U\n*Option:=U\n*Feature:=U\n  *Option:=a\n*Option:=F\n"},
        {"the first entry is found once a second one elsewhere shares the value",
         Crlf("*Tab: Q\n{\n*Item: a\n}\n*Feature: G\n{\n*Tab: Q\n}\n*Tab: Q\n{\n*Item: b\n}\n"),
         "*Tab:=Q\n  *Item:=b\n*Feature:=G\n  *Tab:=Q\n"},
        // The first block goes with its entries; the second block's entry of
        // the same value is a new one, and what follows it stays in the tree.
        {"an entry of a block taken out of the tree is not taken",
         Crlf("*Group: G\n{\n") + Filler() + Crlf("*Option: Z\n}\n*Group: G\n*Group: G\n{\n") +
             Filler() + Crlf("*Option: Z\n{\n*Item: c\n}\n}\n*After: d\n"),
         "*Group:=G\n" + FillerDump("  ") + "  *Option:=Z\n    *Item:=c\n*After:=d\n"},
    };
    for (const ValueCase& c : cases) {
        TestMachine machine;
        CDxdTree tree(WriteDxd(machine, "values.dxd", Filler() + c.text));
        EXPECT_EQ(Dump(tree), FillerDump("") + c.dump) << c.name;
    }
}

}  // namespace
