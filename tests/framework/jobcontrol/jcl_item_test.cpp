/*
 * Tests the base class of the header items: how lines are formed and ended, which texts are
 * refused, how the job type is read and how options are looked up. LinesItem supplies a Write for
 * MakeLine to run. MakeLine also sets the page language, which later direct calls to the writing
 * functions still use, so the order of calls matters in these tests.
 */
#include "framework/jobcontrol/header_items/jcl_item.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"
#include "platform/machine.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// An item that writes whatever the test gives it.
class LinesItem : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override {
        WritePjlSet(output, "STAPLE", "NONE", false);
        WriteJobAttr(output, "TRCH", "ON");
        return true;
    }
};

}  // namespace

// PostScript lines end in CR LF, those of the other two kinds in LF alone. The item can do without
// a manager and a block because this Write uses neither.
TEST(JclItem, LineFormsAndTheirLineEnds) {
    TestMachine machine;
    LinesItem item(nullptr, nullptr);
    EXPECT_EQ(item.MakeLine(),
              "@PJL SET STAPLE=NONE\r\n@PJL SET JOBATTR=\"@TRCH=ON\"\r\n");  // default PostScript
    EXPECT_EQ(item.MakeLine(kPdlPostScript),
              "@PJL SET STAPLE=NONE\r\n@PJL SET JOBATTR=\"@TRCH=ON\"\r\n");
    for (LONG kind : {kPdlPclXl, kPdlGwl})
        EXPECT_EQ(item.MakeLine(kind), "@PJL SET STAPLE=NONE\n@PJL SET JOBATTR=\"@TRCH=ON\"\n");

    // The calls below bypass MakeLine, so they keep the kind of its last call, kPdlGwl from the
    // loop, and end in LF.
    std::string out;
    item.WritePjlSet(out, "HOLD", "ON", true);
    item.WriteJobAttrText(out, "");  // nothing, not even a line end
    item.WriteJobAttrText(out, "@HADR=host");
    item.WriteJobAttrW(out, "JOAU", u"\u00e9ric");
    item.WritePjlJobName(out, u"Report");
    item.WriteLine(out, "@PJL COMMENT X");
    EXPECT_EQ(out,
              "@PJL SET HOLD=\"ON\"\n@PJL SET JOBATTR=\"@HADR=host\"\n"
              "@PJL SET JOBATTR=\"@JOAU=\xE9ric\"\n@PJL SET JOBNAME=\"Report\"\n"
              "@PJL COMMENT X\n");
}

TEST(JclItem, LinesThatWouldBreakTheHeaderAreLeftOut) {
    TestMachine machine;
    LinesItem item(nullptr, nullptr);
    item.MakeLine(kPdlPclXl);
    std::string out;
    // A CR or LF inside a value would end the command early and let the rest start one of its own,
    // so the whole line is dropped.
    item.WritePjlSet(out, "JOBNAME", "a\n@PJL SET COPIES=99", true);
    item.WriteJobAttr(out, "ACNA", "x\ry");
    item.WritePjlJobName(out, u"two\nlines");
    item.WriteJobAttr(out, "LONG", std::string(1023, 'v'));  // beyond the work buffer
    EXPECT_EQ(out, "");
    // The longest line the work buffer holds is written whole.
    item.WriteLine(out, std::string(1023, 'w'));
    EXPECT_EQ(out, std::string(1023, 'w') + "\n");
}

// The text is matched in full and with its case. Fax gives 4, but fax, or Fax with a trailing
// blank, gives 0 like NormalPrint, and so does a block without a job type.
TEST(JclItem, JobTypeCodeComesFromItem17) {
    TestMachine machine;
    const struct {
        const char* text;
        LONG code;
    } cases[] = {{"NormalPrint", 0},  {"SecurePrint", 1}, {"SamplePrint", 2},
                 {"DelayedPrint", 3}, {"Fax", 4},         {"SaveToMailBox", 5},
                 {"Form", 6},         {"Fax ", 0},        {"fax", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.text);
        CJclItem item(nullptr, &block);
        EXPECT_EQ(item.GetJobTypeCode(), c.code);
    }
    CJobInfoBlock empty;
    CJclItem item(nullptr, &empty);
    EXPECT_EQ(item.GetJobTypeCode(), 0);
    // IsPrintJobCondition uses the kind of the last MakeLine, so that call has to come first. The
    // job type code is 0 both times, and the kind alone changes the answer.
    item.MakeLine(kPdlPclXl);
    EXPECT_TRUE(item.IsPrintJobCondition());
    item.MakeLine(kPdlPostScript);
    EXPECT_FALSE(item.IsPrintJobCondition());
}

// The rule decides whether a long text is cut or refused: a job name of 70 bytes is cut to 64,
// while a computer name of 33 bytes is refused at its limit of 32. A refused text keeps its
// content. An empty text fails with kJclTextOk, so a caller must look at the result and not at the
// code alone.
TEST(JclTextRules, CheckTextByRuleCases) {
    TestMachine machine;
    // 70 bytes whose 64th byte opens a double-byte character.
    const std::string dbcsAt64 = std::string(63, 'a') + "\x93\xFA" + std::string(5, 'b');
    const struct {
        const char* what;
        WORD key;
        std::string text;
        bool pass;
        int code;
        std::string after;
    } cases[] = {
        {"cut to the maximum", kRuleJobName, std::string(70, 'x'), true, 0, std::string(64, 'x')},
        {"cut keeps the character whole", kRuleJobName, dbcsAt64, true, 0, std::string(63, 'a')},
        {"blanks refused", kRuleJobOwner, "  ", false, kJclTextBlank, "  "},
        {"ideographic blank refused", kRuleJobOwner, " \x81\x40", false, kJclTextBlank,
         " \x81\x40"},
        {"blanks without the blank test", kRuleComputerName, "  ", true, 0, "  "},
        {"too long, not cut", kRuleComputerName, std::string(33, 'c'), false, kJclTextTooLong,
         std::string(33, 'c')},
        {"longest that fits", kRuleComputerName, std::string(32, 'c'), true, 0,
         std::string(32, 'c')},
        {"empty", kRuleJobName, "", false, kJclTextOk, ""},
        {"not blank", kRuleJobOwner, " a ", true, 0, " a "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CJclItem item(nullptr, nullptr);
        std::string text = c.text;
        int code = -1;
        EXPECT_EQ(item.CheckTextRule(c.key, text, &code), c.pass);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.after);
    }

    // The flags on their own.
    char lengthOnly[] = "abcd";
    int code = -1;
    EXPECT_FALSE(CheckTextByRule(lengthOnly, 0x10000, 0, 3, &code));
    EXPECT_EQ(code, kJclTextTooLong);
    char shortText[] = "ab";
    EXPECT_FALSE(CheckTextByRule(shortText, 0, 3, 10, &code));
    EXPECT_EQ(code, kJclTextTooShort);
    char cutToNothing[] = "\x93\xFA";
    // A maximum of 1 falls inside the two-byte character, so the cut leaves nothing and the text
    // fails as an empty one does.
    EXPECT_FALSE(CheckTextByRule(cutToNothing, 0x20008, 0, 1, &code));
    EXPECT_EQ(code, kJclTextOk);
    // A lead byte before the terminator is no blank character.
    EXPECT_EQ(IsBlankJclText(" \x81", 0), 0u);
    EXPECT_EQ(IsBlankJclText("\x81\x40 ", 0), 0x10000u);
    // The second table has no lead bytes.
    EXPECT_EQ(IsBlankJclText("\x81\x40", 0x10), 0u);
}

TEST(JclTextRules, WideTextsAreCheckedInTheAnsiCodePage) {
    TestMachine machine;
    CJclItem item(nullptr, nullptr);
    int code = -1;
    // The machine's code page 1252 has no form for this character.
    std::u16string text = u"name\u65e5";
    EXPECT_FALSE(item.CheckWideTextRule(kRuleComputerName, text, &code));
    EXPECT_EQ(code, kJclTextBlank);
    EXPECT_EQ(text, u"name\u65e5");

    // In code page 932 the character takes two bytes. The name has 63 + 2 + 4 = 69 bytes, and a
    // cut at 64 would split the character, so the 63 letters remain.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    text = std::u16string(63, u'a') + u"\u65e5" + u"bbbb";
    EXPECT_TRUE(item.CheckWideTextRule(kRuleJobName, text, &code));
    EXPECT_EQ(text, std::u16string(63, u'a'));
    text = u"\u65e5\u672c";
    EXPECT_TRUE(item.CheckWideTextRule(kRuleJobName, text, &code));
    EXPECT_EQ(text, u"\u65e5\u672c");
}

// A new maximum belongs to the item; another item and the shared table keep 64. The first argument
// is a rule's key and not its place in the table: 3 is refused although the table has an entry at
// index 3.
TEST(JclTextRules, RuleMaximumBelongsToOneItem) {
    CJclItem first(nullptr, nullptr);
    CJclItem second(nullptr, nullptr);
    EXPECT_TRUE(first.SetRuleMaxLength(kRuleJobName, 20));
    EXPECT_FALSE(first.SetRuleMaxLength(3, 20));
    EXPECT_EQ(first.FindRule(kRuleJobName)->maximum, 20);
    EXPECT_EQ(second.FindRule(kRuleJobName)->maximum, 64);
    EXPECT_EQ(kJclTextRules[3].maximum, 64);
    std::string text(30, 't');
    EXPECT_TRUE(first.CheckTextRule(kRuleJobName, text, nullptr));
    EXPECT_EQ(text.size(), 20u);
}

TEST(JclItem, OptionTests) {
    FakeManager manager;
    manager.AddFeature("Screening", {"Auto", "Fine"}, "Fine");
    manager.SetFeatureAttribute("ColorProcess", "DefaultOption", {"Vivid", "Other"});
    CJclItem item(&manager, nullptr);
    std::string option;
    EXPECT_TRUE(item.GetOptionOrDefault("Screening", option));
    EXPECT_EQ(option, "Fine");
    EXPECT_TRUE(item.GetOptionOrDefault("ColorProcess", option));  // unreadable: its default
    EXPECT_EQ(option, "Vivid");
    EXPECT_FALSE(item.GetOptionOrDefault("Missing", option));

    // The comparison minds the case, and an unreadable feature does not equal the empty text, so a
    // missing feature cannot pass for an empty option.
    EXPECT_TRUE(item.OptionEquals("Screening", "Fine"));
    EXPECT_FALSE(item.OptionEquals("Screening", "fine"));
    EXPECT_FALSE(item.OptionEquals("Missing", ""));
}
