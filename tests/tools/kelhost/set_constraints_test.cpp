// kelhost set under the sample model's constraint rules: solutions applied
// and saved, refusals and declined confirmations leaving every setting as it
// was, the driver's conflict messages shown and answered.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

// The entry of a feature in `kelhost settings --json` ("PaperSize" adds
// its paper behind the option).
std::string Setting(const std::string& keyword, const std::string& option) {
    return "{\"keyword\": \"" + keyword + "\", \"model\": \"plugin\", \"option\": \"" + option +
           "\"";
}

class SetConstraintsTest : public SamplePrinterTest {
  protected:
    // kelhost [--answer ANSWER] set PRINTER CHANGES...
    ProcessResult Set(const std::vector<std::string>& changes, const std::string& answer = "") {
        std::vector<std::string> args;
        if (!answer.empty()) args = {"--answer", answer};
        args.push_back("set");
        args.push_back(kPrinter);
        args.insert(args.end(), changes.begin(), changes.end());
        return Kelhost(args);
    }
    std::string Settings() {
        ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    }
    void ExpectSettings(const std::vector<std::pair<std::string, std::string>>& expected) {
        const std::string settings = Settings();
        for (const auto& [feature, option] : expected) {
            EXPECT_NE(settings.find(Setting(feature, option)), std::string::npos)
                << feature << "=" << option << "\n"
                << settings;
        }
    }
};

TEST_F(SetConstraintsTest, ASilentSolutionIsAppliedAndSaved) {
    ASSERT_EQ(Set({"OutputTray=FaceUp"}).exitCode, 0);
    ProcessResult r = Set({"PaperSize=A3"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out, "PaperSize = A3\nOutputTray = FaceDown  (changed by the printer's rules)\n");
    ExpectSettings({{"PaperSize", "A3"}, {"OutputTray", "FaceDown"}});
}

TEST_F(SetConstraintsTest, ANoticeIsShownAndItsSolutionApplied) {
    ASSERT_EQ(Set({"Finisher=CFinisher", "StapleInMenu=Staple1"}).exitCode, 0);
    ProcessResult r = Set({"OutputTray=FaceUp"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The notice has only an OK button: answered by its default.
    EXPECT_NE(r.out.find("message box: "), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("|     Stapling: Off\n"), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("StapleInMenu = Off  (changed by the printer's rules)\n"),
              std::string::npos)
        << Said(r);
    ExpectSettings({{"OutputTray", "FaceUp"}, {"StapleInMenu", "Off"}});
}

// The General tab's booklet list is a shortcut for the page layout and the
// booklet finishing, and a page layout other than a booklet turns it off.
TEST_F(SetConstraintsTest, TheBookletListStandsForThePageLayoutAndItsFinishing) {
    ASSERT_EQ(Set({"DuplexOption=True", "Finisher=CFinisher", "Booklet=OnFoldAndStaple"}).exitCode,
              0);
    ExpectSettings({{"PageLayout", "Booklet"}, {"BookletFinishing", "FoldAndStaple"}});
    ASSERT_EQ(Set({"PageLayout=Poster"}).exitCode, 0);
    ExpectSettings({{"Booklet", "Off"}, {"PageLayout", "Poster"}});
    ASSERT_EQ(Set({"Booklet=On"}).exitCode, 0);
    ExpectSettings({{"PageLayout", "Booklet"}, {"BookletFinishing", "Off"}});
    ASSERT_EQ(Set({"Booklet=Off"}).exitCode, 0);
    ExpectSettings({{"PageLayout", "None"}});
}

TEST_F(SetConstraintsTest, ARefusalChangesNothing) {
    // The duplex unit fitted, so that two-sided printing is not dimmed out.
    ASSERT_EQ(Set({"DuplexOption=True", "MediaType=Labels"}).exitCode, 0);
    const std::string before = Settings();
    // The change before the refused one is not saved either.
    ProcessResult r = Set({"Copies=3", "Duplex=DuplexLongEdge"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.out.find("message box: "), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("Paper Type: Labels"), std::string::npos) << Said(r);
    EXPECT_NE(r.err.find("Duplex=DuplexLongEdge refused by the printer's rules (NOTALLOW, "
                         "WARNING_207); causes: MediaType=Labels; nothing was saved"),
              std::string::npos)
        << Said(r);
    EXPECT_EQ(Settings(), before);
}

// What the rules dim out cannot be set, as its control could not be used:
// without the duplex unit two-sided printing is refused whatever option is
// asked, its present one (the pre-configured two-sided default) too, and
// `check` and `print --set` in other processes say the same (no job is
// made); a change that lifts the rule first lets it through.
TEST_F(SetConstraintsTest, AFeatureTheRulesDimOutIsNotSet) {
    ASSERT_EQ(Set({"DuplexOption=False"}).exitCode, 0);
    const std::string before = Settings();
    const std::string document = std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds";
    auto jobs = [this] {
        const ProcessResult r = Kelhost({"jobs", kPrinter, "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return std::count(r.out.begin(), r.out.end(), '{') - 1;
    };
    for (const std::string option : {"None", "DuplexLongEdge", "DuplexShortEdge"}) {
        const std::string why = "Duplex=" + option +
                                " refused: the printer's rules dim out the feature Duplex "
                                "(DIMOUT) while DuplexOption=False, so none of its options can "
                                "be set until that changes";
        ProcessResult r = Set({"Copies=3", "Duplex=" + option});
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_EQ(r.out, "") << Said(r);
        EXPECT_NE(r.err.find(why + "; nothing was saved"), std::string::npos) << Said(r);
        EXPECT_EQ(Settings(), before) << option;
        ProcessResult c = Kelhost({"check", kPrinter, "Duplex=" + option});
        ASSERT_EQ(c.exitCode, 0) << Said(c);
        EXPECT_NE(
            c.out.find("Duplex=" + option + ": NORMAL, refused\n  state: DIMOUT\n  reason: " + why),
            std::string::npos)
            << Said(c);
        EXPECT_NE(c.out.find("  changes: none\n"), std::string::npos) << Said(c);
        ProcessResult p = Kelhost(
            {"print", kPrinter, document, "--set", "Copies=3", "--set", "Duplex=" + option});
        EXPECT_EQ(p.exitCode, 2) << Said(p);
        EXPECT_EQ(p.out, "") << Said(p);
        EXPECT_NE(p.err.find(why + "; nothing was printed"), std::string::npos) << Said(p);
        EXPECT_EQ(jobs(), 0) << option;
    }
    EXPECT_EQ(Settings(), before);
    ProcessResult r = Set({"DuplexOption=True", "Duplex=DuplexShortEdge"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ExpectSettings({{"DuplexOption", "True"}, {"Duplex", "DuplexShortEdge"}});
    r = Kelhost({"print", kPrinter, document, "--set", "Duplex=DuplexLongEdge"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(jobs(), 1);
}

// A booklet is two-sided and finishing is the finisher's: without the duplex
// unit or the finisher their options are refused by `set`, `check` and
// `print --set` of other processes, each naming what dims them; what was
// kept before the option was removed is turned off with it, so that the
// settings say what the job of a printer without it does.
TEST_F(SetConstraintsTest, OptionsOfARemovedUnitAreRefusedAndKeptOnesDoNotPrint) {
    const std::string document = std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds";
    // The job's text (its header is plain text) of the document printed now.
    auto job = [&] {
        const ProcessResult r = Kelhost({"print", kPrinter, document, "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        const size_t at = r.out.find("\"job\": ");
        if (at == std::string::npos) return std::string();
        char name[32];
        std::snprintf(name, sizeof name, "%05d.SPL", std::stoi(r.out.substr(at + 7)));
        std::ifstream in(machine_.root() + "/c/Windows/System32/spool/PRINTERS/" + name,
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* unitOff;
        const char* unitOn;
        std::vector<const char*> changes;   // each dimmed without the unit
        std::vector<const char*> withUnit;  // in the job while the unit is there
        std::vector<const char*> notInJob;  // in no job without it
        const char* inJob;
        // The options travel with a job (in its DEVMODE), so `print --set`
        // takes them; the finisher's are kept for every job only, and
        // `print --set` refuses them for that.
        bool perJob;
        std::vector<const char*> followed;  // the settings once the unit is gone
    };
    const Case cases[] = {
        {"DuplexOption=False",
         "DuplexOption=True",
         {"PageLayout=Booklet", "Booklet=On"},
         {"@PJL SET DUPLEX=ON", "BINDING=SHORTEDGE"},
         {"DUPLEX=ON", "BINDING=SHORTEDGE"},
         "@PJL SET DUPLEX=OFF",
         true,
         {"PageLayout=None", "Booklet=Off"}},
        {"Finisher=None",
         "Finisher=CFinisher",
         {"StapleInMenu=Staple1", "PunchHoleInMenu=2Hole", "FoldingType=BiFoldSingleInside"},
         {"STAPLE=TOPLEFT", "PUNCH=LEFT", "@FOLD=BIFOLDINSIDE"},
         {"STAPLE=TOPLEFT", "PUNCH=LEFT", "@FOLD=BIFOLD"},
         "@PJL SET STAPLE=NONE",
         false,
         {"StapleInMenu=Off", "PunchHoleInMenu=None", "FoldingType=Off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitOff);
        ASSERT_EQ(Set({c.unitOff}).exitCode, 0);
        for (const std::string change : c.changes) {
            const std::string option = change.substr(change.find('=') + 1);
            const std::string feature = change.substr(0, change.find('='));
            const std::string why = change + " refused: the printer's rules dim out the option " +
                                    option + " of " + feature + " (DIMOUT) while " + c.unitOff +
                                    ", so it cannot be set until that changes";
            const std::string before = Settings();
            ProcessResult r = Set({change});
            EXPECT_EQ(r.exitCode, 2) << Said(r);
            EXPECT_NE(r.err.find(why + "; nothing was saved"), std::string::npos) << Said(r);
            EXPECT_EQ(Settings(), before);
            r = Kelhost({"check", kPrinter, change});
            EXPECT_NE(r.out.find(change + ": DIMOUT, refused"), std::string::npos) << Said(r);
            EXPECT_NE(r.out.find(c.unitOff), std::string::npos) << Said(r);
            r = Kelhost({"print", kPrinter, document, "--set", change});
            EXPECT_EQ(r.exitCode, 2) << Said(r);
            if (c.perJob) {
                EXPECT_NE(r.err.find(why + "; nothing was printed"), std::string::npos) << Said(r);
            }
        }
        // Kept while the unit was there, then the unit removed.
        std::vector<std::string> keep = {c.unitOn};
        keep.insert(keep.end(), c.changes.begin(), c.changes.end());
        ASSERT_EQ(Set(keep).exitCode, 0);
        std::string text = job();
        for (const char* piece : c.withUnit)
            EXPECT_NE(text.find(piece), std::string::npos) << piece << " with " << c.unitOn;
        ASSERT_EQ(Set({c.unitOff}).exitCode, 0);
        text = job();
        ASSERT_FALSE(text.empty());
        for (const char* piece : c.notInJob)
            EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text.substr(0, 3000);
        EXPECT_NE(text.find(c.inJob), std::string::npos) << text.substr(0, 3000);
        // The settings follow the unit: what it alone could do is off.
        for (const std::string change : c.followed)
            ExpectSettings(
                {{change.substr(0, change.find('=')), change.substr(change.find('=') + 1)}});
        ASSERT_EQ(Set({c.unitOn}).exitCode, 0);
    }
}

TEST_F(SetConstraintsTest, AForcedRuleAddsItsSolutionAndRefuses) {
    ASSERT_EQ(Set({"InputSlot=Tray1"}).exitCode, 0);
    ProcessResult r = Set({"PaperSize=EnvelopeDL"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ExpectSettings({{"PaperSize", "EnvelopeDL"}, {"InputSlot", "Bypass"}});

    r = Set({"InputSlot=Tray2"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("causes: PaperSize=EnvelopeDL"), std::string::npos) << Said(r);
    ExpectSettings({{"InputSlot", "Bypass"}});
}

TEST_F(SetConstraintsTest, AConfirmationAppliesWhatTheUserAnswers) {
    ASSERT_EQ(Set({"DuplexOption=True", "Duplex=DuplexLongEdge"}).exitCode, 0);
    const std::string before = Settings();

    ProcessResult no = Set({"MediaType=Labels"}, "no");
    EXPECT_EQ(no.exitCode, 1) << Said(no);
    // The question names the change and the change it needs.
    EXPECT_NE(no.out.find("buttons: [Yes] No\n"), std::string::npos) << Said(no);
    EXPECT_NE(no.out.find("2-Sided Printing: 1-Sided"), std::string::npos) << Said(no);
    EXPECT_NE(no.out.find("answered: No\n"), std::string::npos) << Said(no);
    EXPECT_NE(no.err.find("MediaType=Labels not made"), std::string::npos) << Said(no);
    EXPECT_EQ(Settings(), before);

    ProcessResult yes = Set({"MediaType=Labels"}, "yes");
    ASSERT_EQ(yes.exitCode, 0) << Said(yes);
    EXPECT_NE(yes.out.find("answered: Yes\n"), std::string::npos) << Said(yes);
    EXPECT_NE(yes.out.find("MediaType = Labels\nDuplex = None  (changed by the printer's rules)\n"),
              std::string::npos)
        << Said(yes);
    ExpectSettings({{"MediaType", "Labels"}, {"Duplex", "None"}});
}

// One command of several changes: each change is judged against the public
// fields the changes before it set (the paper size the core driver writes
// for a paper option), and `kelhost settings` afterwards shows what was made.
struct SequenceCase {
    const char* name;
    bool ps;
    std::vector<std::string> before;  // made by an earlier command
    std::vector<std::string> changes;
    int exitCode;
    std::string said;  // in stdout when it succeeds, in stderr when not
    std::vector<std::pair<std::string, std::string>> settings;
    std::string publicPaper;  // dmPaperSize
};

// Named in test output by its name, not its bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SetSequenceTest : public SetConstraintsTest,
                        public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SetSequenceTest, ALaterChangeSeesTheEarlierOnes) {
    const SequenceCase& c = GetParam();
    auto withKind = [&c](std::vector<std::string> changes) {
        if (c.ps) changes.push_back("--ps");
        return changes;
    };
    if (!c.before.empty()) {
        ASSERT_EQ(Set(withKind(c.before)).exitCode, 0);
    }
    ProcessResult r = Set(withKind(c.changes));
    ASSERT_EQ(r.exitCode, c.exitCode) << Said(r);
    EXPECT_NE((c.exitCode == 0 ? r.out : r.err).find(c.said), std::string::npos) << Said(r);

    std::vector<std::string> args{"settings", kPrinter, "--json"};
    if (c.ps) args.push_back("--ps");
    ProcessResult shown = Kelhost(args);
    ASSERT_EQ(shown.exitCode, 0) << Said(shown);
    for (const auto& [feature, option] : c.settings) {
        EXPECT_NE(shown.out.find(Setting(feature, option)), std::string::npos)
            << feature << "=" << option << "\n"
            << shown.out;
    }
    EXPECT_NE(shown.out.find("{\"keyword\": \"dmPaperSize\", \"model\": \"public\", "
                             "\"option\": \"" +
                             c.publicPaper + "\"}"),
              std::string::npos)
        << shown.out;
}

const std::string kTrayRefused =
    "InputSlot=Tray1 refused by the printer's rules (NOTALLOW, "
    "WARNING_210); causes: PaperSize=EnvelopeDL; nothing was saved";

INSTANTIATE_TEST_SUITE_P(Orders, SetSequenceTest,
                         ::testing::Values(
                             // The envelope set first: the tray after it is refused, and nothing
                             // of the command is kept.
                             SequenceCase{"PaperThenTray",
                                          false,
                                          {},
                                          {"PaperSize=EnvelopeDL", "InputSlot=Tray1"},
                                          1,
                                          kTrayRefused,
                                          {{"PaperSize", "A4"}, {"InputSlot", "Auto"}},
                                          "9"},
                             SequenceCase{"PaperThenTrayPostScript",
                                          true,
                                          {},
                                          {"PaperSize=EnvelopeDL", "InputSlot=Tray1"},
                                          1,
                                          kTrayRefused,
                                          {{"PaperSize", "A4"}, {"InputSlot", "Auto"}},
                                          "9"},
                             // The tray set first: the envelope after it moves the tray to the
                             // bypass.
                             SequenceCase{"TrayThenPaper",
                                          false,
                                          {},
                                          {"InputSlot=Tray1", "PaperSize=EnvelopeDL"},
                                          0,
                                          "InputSlot = Bypass  (changed by the printer's rules)\n"
                                          "PaperSize = EnvelopeDL\n",
                                          {{"PaperSize", "EnvelopeDL"}, {"InputSlot", "Bypass"}},
                                          "27"},
                             // Leaving the envelope frees the trays within the same command.
                             SequenceCase{"PaperBackThenTray",
                                          false,
                                          {"PaperSize=EnvelopeDL"},
                                          {"PaperSize=A4", "InputSlot=Tray1"},
                                          0,
                                          "PaperSize = A4\nInputSlot = Tray1\n",
                                          {{"PaperSize", "A4"}, {"InputSlot", "Tray1"}},
                                          "9"}),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) {
                             return info.param.name;
                         });

TEST_F(SetConstraintsTest, TextFeaturesTakeAnyText) {
    ProcessResult r = Set({"DocumentOwner=Alice"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ExpectSettings({{"DocumentOwner", "Alice"}});
}

}  // namespace
