// kelhost set under the sample model's constraint rules: solutions applied
// and saved, refusals and declined confirmations leaving every setting as it
// was, the driver's conflict messages shown and answered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

// The entry of a feature in `kelhost settings --json` ("PaperSize" adds
// its paper behind the option).
std::string Setting(const std::string& keyword, const std::string& option) {
    return "{\"keyword\": \"" + keyword + "\", \"model\": \"plugin\", \"option\": \"" + option +
           "\"";
}

class SetConstraintsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessResult r = Kelhost({"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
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

    TestMachine machine_;
};

TEST_F(SetConstraintsTest, ASilentSolutionIsAppliedAndSaved) {
    ASSERT_EQ(Set({"OutputTray=FaceUp"}).exitCode, 0);
    ProcessResult r = Set({"PaperSize=A3"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out, "PaperSize = A3\nOutputTray = FaceDown  (changed by the printer's rules)\n");
    ExpectSettings({{"PaperSize", "A3"}, {"OutputTray", "FaceDown"}});
}

TEST_F(SetConstraintsTest, ANoticeIsShownAndItsSolutionApplied) {
    ASSERT_EQ(Set({"Staple=TopLeft"}).exitCode, 0);
    ProcessResult r = Set({"OutputTray=FaceUp"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The notice has only an OK button: answered by its default.
    EXPECT_NE(r.out.find("message box: "), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("|     Staple: Off\n"), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("Staple = Off  (changed by the printer's rules)\n"), std::string::npos)
        << Said(r);
    ExpectSettings({{"OutputTray", "FaceUp"}, {"Staple", "Off"}});
}

TEST_F(SetConstraintsTest, ARefusalChangesNothing) {
    ASSERT_EQ(Set({"MediaType=Labels"}).exitCode, 0);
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
    ASSERT_EQ(Set({"Duplex=DuplexLongEdge"}).exitCode, 0);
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

TEST_F(SetConstraintsTest, TextFeaturesTakeAnyText) {
    ProcessResult r = Set({"DocumentOwner=Alice"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    ExpectSettings({{"DocumentOwner", "Alice"}});
}

}  // namespace
