// The parser takes runs of plain token bytes straight from its read buffer;
// readers of their own go byte by byte through the scanner's steps.  Both
// must make the same tree (or the same error) of any text, runs cut by the
// end of the buffer included.

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "framework/base/description/dxd_tree.h"
#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

namespace {

using Zqpf::CDxdTree;

// A reader of another class: the scanner runs through its virtual steps.
class StepByStepTree : public CDxdTree {
  public:
    explicit StepByStepTree(const std::u16string& path) { LoadFile(path); }
};

template <typename Tree>
std::string Outcome(const std::u16string& path) {
    try {
        Tree tree(path);
        return dxdtest::Dump(tree);
    } catch (const std::invalid_argument& e) {
        return std::string("error: ") + e.what();
    }
}

// Statements of random tokens over the bytes every scanner state treats
// apart, with long plain, parenthesised and quoted runs among them.  Braces
// come in pairs only, so that a text is not refused at its first stray one.
std::string RandomText(std::mt19937& random, size_t bytes) {
    static const char* const kTricky[] = {"*%", "//", "*", "/", "%", "(",  ")",  " ",
                                          "\t", ":",  ".", "#", "a", "*/", "/*", "%%"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::string text;
    int open = 0;
    while (text.size() < bytes) {
        switch (pick(8)) {
            case 6:
                text += "\r\n{\r\n";
                ++open;
                break;
            case 7:
                if (open > 0) {
                    text += "\r\n}\r\n";
                    --open;
                }
                break;
            case 0:
                text += "*Key" + std::to_string(pick(30)) + ": ";
                break;
            case 1:
                text += std::string(1 + pick(200), 'v');
                break;
            case 2:
                text += "(" + std::string(pick(90), 'p') + " , " + std::string(pick(9), 'q') + ")";
                break;
            case 3:
                text += "\r\n*Q: \"" + std::string(pick(120), 'x') + "%\"y\r\nz\"";
                break;
            case 4:
                text += "\r\n";
                break;
            default:
                for (size_t i = 1 + pick(3); i > 0; --i) text += kTricky[pick(std::size(kTricky))];
                break;
        }
    }
    for (; open > 0; --open) text += "\r\n}\r\n";
    return text;
}

TEST(DxdTreeRuns, RunsMakeTheSameTreeAsTheStepByStepScanner) {
    TestMachine machine;
    std::mt19937 random(21);
    int errors = 0;
    std::string lastError;
    for (int round = 0; round < 40; ++round) {
        // Most texts are short; some cross the 64 KiB read buffer a few times.
        const size_t bytes = round % 8 == 7 ? 200 * 1024 : 64 + round * 97;
        const std::u16string path =
            dxdtest::WriteDxd(machine, "random.dxd", RandomText(random, bytes));
        const std::string fast = Outcome<CDxdTree>(path);
        ASSERT_EQ(fast, Outcome<StepByStepTree>(path)) << "round " << round;
        if (fast.rfind("error", 0) == 0) {
            ++errors;
            lastError = fast;
        }
    }
    // The texts are compared as trees, not as the same early error.
    EXPECT_LT(errors, 10) << lastError;
}

TEST(DxdTreeRuns, WellFormedTextAcrossTheBuffer) {
    TestMachine machine;
    std::string text;
    for (int i = 0; text.size() < 300 * 1024; ++i) {
        text += "*Feature: F" + std::to_string(i) + "\r\n{\r\n*Name: \"Name of " +
                std::string(static_cast<size_t>(i % 97), 'n') + "%\"\"\r\n*Value: (" +
                std::to_string(i) + ", " + std::string(static_cast<size_t>(i % 41), 'w') +
                ") *% note\r\n}\r\n";
    }
    const std::u16string path = dxdtest::WriteDxd(machine, "long.dxd", text);
    const std::string fast = Outcome<CDxdTree>(path);
    EXPECT_EQ(fast.rfind("error", 0), std::string::npos) << fast.substr(0, 200);
    EXPECT_EQ(fast, Outcome<StepByStepTree>(path));
}

// Both kinds of tree insert an entry by the same step: a block keyword
// continues the block of its value, a later plain declaration overrides an
// earlier one, a repeatable keyword adds an entry for each text of its own
// (a text said again is kept once), and a keyword declared again with the
// same value and a block gets that block in place of its old one.
TEST(DxdTreeRuns, BothTreesInsertEntriesAlike) {
    struct Case {
        const char* name;
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"a block continued",
         "*Feature: A\r\n{\r\n*X: 1\r\n}\r\n*Feature: A\r\n{\r\n*Y: 2\r\n}\r\n",
         "*Feature:=A\n  *X:=1\n  *Y:=2\n"},
        {"a plain declaration overridden", "*Key: 1\r\n*Other: 3\r\n*Key: 2\r\n",
         "*Key:=2\n*Other:=3\n"},
        {"a repeatable keyword",
         "*Constraint: (A.B)\r\n*Constraint: (A.B)\r\n*Constraint: (C.D)\r\n",
         "*Constraint:=(A.B)\n*Constraint:=(C.D)\n"},
        {"a block redeclared", "*Group: G\r\n{\r\n*X: 1\r\n}\r\n*Group: G\r\n{\r\n*Y: 2\r\n}\r\n",
         "*Group:=G\n  *Y:=2\n"},
        {"a block under another value",
         "*Group: G\r\n{\r\n*X: 1\r\n}\r\n*Group: H\r\n{\r\n*Y: 2\r\n}\r\n",
         "*Group:=G\n  *X:=1\n*Group:=H\n  *Y:=2\n"},
    };
    TestMachine machine;
    for (const Case& c : cases) {
        const std::u16string path = dxdtest::WriteDxd(machine, "insert.dxd", c.text);
        EXPECT_EQ(Outcome<CDxdTree>(path), c.tree) << c.name;
        EXPECT_EQ(Outcome<StepByStepTree>(path), c.tree) << c.name;
    }
}

}  // namespace
