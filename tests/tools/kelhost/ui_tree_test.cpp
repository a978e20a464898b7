// kelhost ui on the sample's tree tabs: --show lists the items of both
// sheets' trees, and a script chooses in a tree and OK saves the choice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

class UiTreeTest : public SamplePrinterTest {
  protected:
    std::string Script(const std::string& text) {
        const fs::path file = fs::path(machine_.root()) / "tree-script";
        std::ofstream(file) << text;
        return file.string();
    }
};

TEST_F(UiTreeTest, ShowListsTheItemsOfBothTrees) {
    ProcessResult document = Kelhost({"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(document.exitCode, 0) << Said(document);
    for (const char* text : {"page 6 \"Advanced\" [DP_STD_TREEVIEWPAGE]", "SysTreeView32 1001",
                             "- \"Document Options\"", "- \"  Copies: 1 copy(ies)\"",
                             "- \"Other Settings\"", "\"Versions\"", "\"Defaults\"", "\"Help\""})
        EXPECT_NE(document.out.find(text), std::string::npos) << text << "\n" << document.out;
    EXPECT_EQ(document.out.find("- \"  RESDLL"), std::string::npos)
        << "the resource-library feature is never in the tree";

    // A new printer starts at its site's pre-configuration, which fits the
    // duplex unit.
    ProcessResult device = Kelhost({"ui", kPrinter, "device", "--show"});
    ASSERT_EQ(device.exitCode, 0) << Said(device);
    for (const char* text :
         {"page 2 \"Advanced Configuration\" [DP_STD_TREEVIEWPAGE]", "- \"Installable Options\"",
          "- \"  Duplex Unit: Installed\"", "- \"Font Substitution Table\""})
        EXPECT_NE(device.out.find(text), std::string::npos) << text << "\n" << device.out;
}

TEST_F(UiTreeTest, AChoiceInTheTreeIsSavedByOk) {
    ProcessResult r = Kelhost({"ui", kPrinter, "document", "--script",
                               Script("sheet-tab \"Advanced\"\n"
                                      "select TreeView \"Pages per Sheet: 1 Page\"\n"
                                      "select TreeCombo 1\n"
                                      "ok\n")});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("settings saved"), std::string::npos) << r.out;
    // The next process's sheet starts from the saved choice.
    ProcessResult next = Kelhost({"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(next.exitCode, 0) << Said(next);
    EXPECT_NE(next.out.find("- \"  Pages per Sheet: 2 Pages\""), std::string::npos) << next.out;
}

TEST_F(UiTreeTest, ATreeChangeIsNotUndoneByAPageShownBefore) {
    // The General tab is the start page, so it exists and holds a copies box
    // that still shows 1 when the tree changes the same setting.
    ProcessResult r = Kelhost({"ui", kPrinter, "document", "--script",
                               Script("sheet-tab \"Advanced\"\n"
                                      "select TreeView \"Copies: 1 copy(ies)\"\n"
                                      "set TreeEdit \"5\"\n"
                                      "tab-away\n"
                                      "ok\n")});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("2 page(s) applied, settings saved"), std::string::npos) << r.out;
    ProcessResult next = Kelhost({"ui", kPrinter, "document", "--show"});
    ASSERT_EQ(next.exitCode, 0) << Said(next);
    // The General tab's copies box shows the tree's value too.
    const size_t box = next.out.find("[SPN_T013_Copies]");
    ASSERT_NE(box, std::string::npos) << next.out;
    const std::string line = next.out.substr(box, next.out.find('\n', box) - box);
    EXPECT_NE(line.find("\"5\""), std::string::npos) << line;
    EXPECT_NE(next.out.find("- \"  Copies: 5 copy(ies)\""), std::string::npos) << next.out;
}

}  // namespace
