/*
 * Pins down how the constraint records gather entries and settle duplicates. The feature and
 * option records keep one entry per keyword under two different rules: Add lets an action only
 * rise, while Merge may also lower it, unless a resolving action meets a stored refusing one. The
 * why-record collects causes, solutions and switches, and the final record holds one option per
 * feature, replaced in place. The cases fill the records directly, without a handler, and the
 * order of entries is part of what they expect.
 */
#include "framework/constraint/cst_info.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Zqpf::CCstFeaturesInfo;
using Zqpf::CCstOptionsInfo;
using Zqpf::CFinalSolutionsInfo;
using Zqpf::CWhyCstInfo;

TEST(CstInfo, NewRecordsAreEmpty) {
    CCstFeaturesInfo features;
    CCstOptionsInfo options;
    CWhyCstInfo why;
    CFinalSolutionsInfo final;
    EXPECT_TRUE(features.GetList().empty());
    EXPECT_TRUE(options.GetList().empty());
    EXPECT_TRUE(why.GetCauses().empty() && why.GetSolutions().empty() &&
                why.GetSwitchCauses().empty());
    EXPECT_EQ(why.GetLevel(), 0);
    EXPECT_EQ(why.GetMessageName(), "");
    EXPECT_TRUE(final.GetList().empty());
    EXPECT_FALSE(final.IsWarning());
    EXPECT_FALSE(final.IsInstallableOption());
    EXPECT_FALSE(final.PaperSizeSubstituted);
    // An empty record must not match empty names by accident.
    EXPECT_FALSE(final.Contains("", ""));
}

TEST(CstInfo, FeaturesAddKeepsTheHighestAction) {
    CCstFeaturesInfo info;
    info.Add("Duplex", 3);
    // The lower action is dropped; the 5 added later replaces the 3 in place, so Duplex keeps its
    // position ahead of Staple.
    info.Add("Duplex", 2);
    ASSERT_EQ(info.GetList().size(), 1u);
    EXPECT_EQ(info.GetList()[0].action, 3);
    info.Add("Duplex", 5);
    info.Add("Staple", 1);
    ASSERT_EQ(info.GetList().size(), 2u);
    EXPECT_EQ(info.GetList()[0].action, 5);
    EXPECT_EQ(info.GetList()[1].feature, "Staple");
    info.Clear();
    EXPECT_TRUE(info.GetList().empty());
}

TEST(CstInfo, OptionsAddKeepsTheFirstMessageOnEqualActions) {
    CCstOptionsInfo info;
    info.Add("A4", 6, "MSG_1");
    info.Add("A4", 6, "MSG_2");
    ASSERT_EQ(info.GetList().size(), 1u);
    EXPECT_EQ(info.GetList()[0].messageName, "MSG_1");
    // Action and message move together: a lower 5 changes neither, a higher 7 replaces both.
    info.Add("A4", 5, "MSG_3");
    EXPECT_EQ(info.GetList()[0].messageName, "MSG_1");
    info.Add("A4", 7, "MSG_4");
    EXPECT_EQ(info.GetList()[0].action, 7);
    EXPECT_EQ(info.GetList()[0].messageName, "MSG_4");
}

// Stored against incoming action: a refusing action (5 and up) is never
// replaced by a resolving one; otherwise the incoming one wins, even lower.
TEST(CstInfo, MergeRuleForBothStateRecords) {
    // Add would keep the 9 in the first pair and the 3 in the third; Merge takes the incoming 5
    // and 1. Only a stored 5 or 6 facing 4 or 0 stays.
    const struct {
        LONG stored, incoming, expected;
    } cases[] = {{9, 5, 5}, {5, 4, 5}, {3, 1, 1}, {1, 3, 3}, {5, 9, 9}, {6, 0, 6}};
    for (const auto& c : cases) {
        CCstFeaturesInfo mine, other;
        mine.Add("F", c.stored);
        other.Add("F", c.incoming);
        mine.Merge(other);
        ASSERT_EQ(mine.GetList().size(), 1u);
        EXPECT_EQ(mine.GetList()[0].action, c.expected) << c.stored << " <- " << c.incoming;

        CCstOptionsInfo mineOptions, otherOptions;
        mineOptions.Add("O", c.stored, "OLD");
        otherOptions.Add("O", c.incoming, "NEW");
        mineOptions.Merge(otherOptions);
        ASSERT_EQ(mineOptions.GetList().size(), 1u);
        EXPECT_EQ(mineOptions.GetList()[0].action, c.expected);
        // The message goes with the winning action: OLD remains for 5 against 4 and 6 against 0,
        // where the stored action survives.
        EXPECT_EQ(mineOptions.GetList()[0].messageName,
                  c.expected == c.stored && c.stored != c.incoming ? "OLD" : "NEW");
    }
}

TEST(CstInfo, MergeAppendsNewKeywordsAfterThePassInOrder) {
    CCstFeaturesInfo mine;
    mine.Add("B", 1);
    CCstFeaturesInfo first;
    first.Add("C", 2);
    first.Add("B", 4);
    first.Add("A", 3);
    // B is already known and is updated where it stands; C and A follow in the order of the
    // incoming record, not sorted.
    mine.Merge(first);
    std::vector<std::pair<std::string, LONG>> got;
    for (const auto& e : mine.GetList()) got.emplace_back(e.feature, e.action);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, LONG>>{{"B", 4}, {"C", 2}, {"A", 3}}));
}

// Long records are searched through an index: the same rules hold there.
TEST(CstInfo, LongRecordsFollowTheSameRules) {
    CCstFeaturesInfo mine, other;
    // The actions run from 0 to 6. The second loop lifts 0, 1 and 2 to 3 and leaves 4, 5 and 6, so
    // F10 (10 % 7 = 3) holds 3 and F11 holds 4 before the merge.
    for (int i = 0; i < 40; ++i) mine.Add("F" + std::to_string(i), i % 7);
    for (int i = 0; i < 40; ++i) mine.Add("F" + std::to_string(i), 3);  // raises to 3 at most
    other.Add("F5", 1);   // a stored 5 stays against a resolving 1
    other.Add("F6", 0);   // a stored 6 too
    other.Add("F10", 1);  // a stored 3 becomes 1
    other.Add("N", 2);
    other.Add("M", 8);
    mine.Merge(other);
    ASSERT_EQ(mine.GetList().size(), 42u);
    EXPECT_EQ(mine.Find("F5")->action, 5);
    EXPECT_EQ(mine.Find("F6")->action, 6);
    EXPECT_EQ(mine.Find("F10")->action, 1);
    EXPECT_EQ(mine.Find("F11")->action, 4);
    EXPECT_EQ(mine.GetList()[40].feature, "N");
    EXPECT_EQ(mine.GetList()[41].feature, "M");
    EXPECT_EQ(mine.Find("missing"), nullptr);
    // Entries merged in are found by later Adds and Merges.
    mine.Add("N", 9);
    // The size stays at 42 only if N and M, appended by the first merge, are found again instead
    // of being added twice.
    mine.Merge(other);
    EXPECT_EQ(mine.GetList().size(), 42u);
    EXPECT_EQ(mine.Find("N")->action, 9);  // a refusing 9 stays against a resolving 2
    EXPECT_EQ(mine.Find("M")->action, 8);

    // Clear forgets the index with the entries.
    mine.Clear();
    // Enough new entries to be searched by index again; a position left over from the old index
    // would make Find("F5") point at a Z entry.
    for (int i = 0; i < 20; ++i) mine.Add("Z" + std::to_string(i), i);
    EXPECT_EQ(mine.Find("F5"), nullptr);
    EXPECT_EQ(mine.Find("Z19")->action, 19);
    EXPECT_EQ(mine.GetList().size(), 20u);

    CCstOptionsInfo options;
    for (int i = 0; i < 30; ++i) options.Add("O" + std::to_string(i), 2, "FIRST");
    options.Add("O29", 2, "LATER");
    options.Add("O28", 6, "HIGHER");
    EXPECT_EQ(options.GetList().size(), 30u);
    EXPECT_EQ(options.GetList()[29].messageName, "FIRST");
    EXPECT_EQ(options.GetList()[28].messageName, "HIGHER");
}

TEST(CstInfo, WhyKeepsFirstCauseAndEveryDuplicateSolution) {
    CWhyCstInfo why;
    why.AddCause("PaperSize", "A4", 5);
    // Causes are kept by feature: the second PaperSize is ignored, although its option differs and
    // its action is higher. Solutions and switch causes are plain lists, where equal entries count
    // twice.
    why.AddCause("PaperSize", "A3", 9);
    why.AddSolution("Duplex", "None", 2);
    why.AddSolution("Duplex", "None", 2);
    why.AddSwitchCause("MediaType", "Plain", 5);
    why.AddSwitchCause("MediaType", "Plain", 5);
    why.SetLevel(5);
    why.SetMessageName("MSG");
    ASSERT_EQ(why.GetCauses().size(), 1u);
    EXPECT_EQ(why.GetCauses()[0].option, "A4");
    EXPECT_EQ(why.GetCauses()[0].action, 5);
    EXPECT_EQ(why.GetSolutions().size(), 2u);
    EXPECT_EQ(why.GetSwitchCauses().size(), 2u);
    why.Clear();
    EXPECT_TRUE(why.GetCauses().empty() && why.GetSolutions().empty() &&
                why.GetSwitchCauses().empty());
    EXPECT_EQ(why.GetLevel(), 0);
    EXPECT_EQ(why.GetMessageName(), "");
}

TEST(CstInfo, FinalSolutionsReplaceInPlaceAndClearKeepsFlags) {
    CFinalSolutionsInfo final;
    final.SetSolution("Duplex", "Long");
    final.SetSolution("Staple", "None");
    // The new option takes the old one's place, so Duplex stays first. Names are compared with
    // case, as the lower-case lookup below shows.
    final.SetSolution("Duplex", "Short");
    ASSERT_EQ(final.GetList().size(), 2u);
    EXPECT_EQ(final.GetList()[0].feature, "Duplex");
    EXPECT_EQ(final.GetList()[0].option, "Short");
    EXPECT_EQ(final.GetList()[0].action, 0);
    EXPECT_TRUE(final.Contains("Duplex", "Short"));
    EXPECT_FALSE(final.Contains("Duplex", "Long"));
    EXPECT_FALSE(final.Contains("duplex", "Short"));
    final.SetWarning(true);
    final.SetInstallableOption(true);
    final.PaperSizeSubstituted = true;
    // Clear empties the list only. Whoever uses a record again has to reset the warning,
    // installable and paper size flags separately, or they carry over.
    final.Clear();
    EXPECT_TRUE(final.GetList().empty());
    EXPECT_TRUE(final.IsWarning());
    EXPECT_TRUE(final.IsInstallableOption());
    EXPECT_TRUE(final.PaperSizeSubstituted);
}

}  // namespace
