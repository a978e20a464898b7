// kelhost check on the sample model: what the model's constraint rules would
// do with a change, told without making it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

const std::string kPrinter = "Larkfield LC-450";

class CheckCommandTest : public SamplePrinterTest {
  protected:
    // Settings made through the rules, none of which conflicts.
    void Set(const std::vector<std::string>& changes) {
        std::vector<std::string> args = {"set", kPrinter};
        args.insert(args.end(), changes.begin(), changes.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    std::string Settings() {
        ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    }
};

// The entry of a feature in `kelhost settings --json` ("PaperSize" adds
// its paper behind the option).
std::string Setting(const std::string& keyword, const std::string& option) {
    return "{\"keyword\": \"" + keyword + "\", \"model\": \"plugin\", \"option\": \"" + option +
           "\"";
}

TEST_F(CheckCommandTest, ARefusalNamesItsCausesAndChangesNothing) {
    Set({"DuplexOption=True", "MediaType=Labels"});
    const std::string before = Settings();
    ProcessResult r = Kelhost({"check", kPrinter, "Duplex=DuplexLongEdge", "OutputColor=Color"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // Two-sided printing on labels, and colour on a medium printed in black
    // only (the model's macro of such media).
    EXPECT_NE(r.out.find("Duplex=DuplexLongEdge: NOTALLOW, refused\n"
                         "  message: WARNING_207\n"
                         "  causes:\n"
                         "    MediaType=Labels  (Paper Type: Labels)\n"
                         "  changes: none\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("OutputColor=Color: NOTALLOW, refused\n  message: WARNING_211\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Settings(), before);
}

TEST_F(CheckCommandTest, ASilentChangeListsWhatFollows) {
    Set({"OutputTray=FaceUp"});
    ProcessResult r = Kelhost({"check", kPrinter, "PaperSize=A3"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out,
              "PaperSize=A3: SILENTCHANGE, made\n"
              "  message: WARNING_201\n"
              "  causes:\n"
              "    OutputTray=FaceUp  (Output tray: Face up (rear))\n"
              "  changes:\n"
              "    OutputTray=FaceDown  (Output tray: Face down (top))\n"
              "    PaperSize=A3  (Paper Size: A3)\n");
    const std::string settings = Settings();
    EXPECT_NE(settings.find(Setting("OutputTray", "FaceUp")), std::string::npos) << settings;
    EXPECT_NE(settings.find(Setting("PaperSize", "A4")), std::string::npos) << settings;
}

// Each kind of answer the sample's rules give, each change checked on its
// own against the same settings.
TEST_F(CheckCommandTest, JsonTellsEachActionAndItsFinalList) {
    Set({"InputSlot=Tray1", "DuplexOption=True", "Duplex=DuplexLongEdge"});
    ProcessResult r = Kelhost({"check", kPrinter, "Copies=2", "PaperSize=EnvelopeDL",
                               "MediaType=Labels", "JobType=SecurePrint", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const std::string expected =
        "{\"printer\": \"Larkfield LC-450\", \"checks\": ["
        // No rule objects.
        "{\"feature\": \"Copies\", \"option\": \"2\", \"state\": null, \"action\": \"NORMAL\", "
        "\"level\": 0, "
        "\"message\": \"\", \"causes\": [], \"result\": \"made\", \"changes\": [{\"feature\": "
        "\"Copies\", \"option\": \"2\"}]}, "
        // The forced group decides: envelopes feed from the bypass tray;
        // the ordinary group's solution (no stapling) is not needed here.
        "{\"feature\": \"PaperSize\", \"option\": \"EnvelopeDL\", \"state\": null, \"action\": "
        "\"SILENTCHANGE\", "
        "\"level\": 1, \"message\": \"WARNING_209\", \"causes\": [{\"feature\": \"InputSlot\", "
        "\"option\": \"Tray1\", \"action\": \"NORMAL\"}], \"result\": \"made\", \"changes\": "
        "[{\"feature\": \"PaperSize\", \"option\": \"EnvelopeDL\"}, {\"feature\": "
        "\"InputSlot\", \"option\": \"Bypass\"}]}, "
        // The user is asked to print one-sided.
        "{\"feature\": \"MediaType\", \"option\": \"Labels\", \"state\": null, \"action\": "
        "\"SELECTIONCHANGE\", "
        "\"level\": 3, \"message\": \"WARNING_208\", \"causes\": [{\"feature\": \"Duplex\", "
        "\"option\": \"DuplexLongEdge\", \"action\": \"NORMAL\"}], \"result\": \"asks\", "
        "\"changes\": [{\"feature\": \"Duplex\", \"option\": \"None\"}, {\"feature\": "
        "\"MediaType\", \"option\": \"Labels\"}]}, "
        // Dimmed out without the hard disk.
        "{\"feature\": \"JobType\", \"option\": \"SecurePrint\", \"state\": null, \"action\": "
        "\"DIMOUT\", "
        "\"level\": 8, \"message\": \"WARNING_213\", \"causes\": [{\"feature\": \"HardDisk\", "
        "\"option\": \"False\", \"action\": \"NORMAL\"}], \"result\": \"refused\", "
        "\"changes\": []}]}\n";
    EXPECT_EQ(r.out, expected);
}

// Without the duplex unit the rules dim two-sided printing out; the state
// goes with the unit.
TEST_F(CheckCommandTest, TheDuplexUnitDecidesTheDuplexState) {
    for (const char* unit : {"False", "True"}) {
        Set({std::string("DuplexOption=") + unit});
        ProcessResult r = Kelhost({"check", kPrinter, "Duplex=DuplexShortEdge"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(r.out.find("  state: DIMOUT\n") != std::string::npos,
                  std::string(unit) == "False")
            << unit << "\n"
            << r.out;
        // A dimmed feature cannot be changed: the check says so.
        EXPECT_EQ(r.out.find(", refused\n") != std::string::npos, std::string(unit) == "False")
            << unit << "\n"
            << r.out;
    }
}

TEST_F(CheckCommandTest, SecretsAreMasked) {
    ProcessResult r = Kelhost({"check", kPrinter, "JobOwnerNamePassword_Admin=Zq7secret"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out.find("Zq7secret"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("JobOwnerNamePassword_Admin=********: NORMAL, made"), std::string::npos)
        << r.out;
}

TEST_F(CheckCommandTest, BadInputIsNamed) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"check"}, 2, "no printer given"},
        {{"check", kPrinter}, 2, "no FEATURE=OPTION given"},
        {{"check", kPrinter, "Duplex"}, 2, "expected FEATURE=OPTION, got Duplex"},
        {{"check", kPrinter, "Duplex="}, 2, "feature Duplex has no option \"\" (an empty text)"},
        {{"check", kPrinter, "Duplex=None", "Duplex=DuplexLongEdge"},
         2,
         "feature Duplex is named twice on the command line; give each feature once; nothing "
         "was checked"},
        {{"check", kPrinter, "Duplex=None", "--bogus"}, 2, "unknown option --bogus"},
        {{"check", kPrinter, "NoSuchFeature=On"}, 2, "has no feature NoSuchFeature"},
        {{"check", kPrinter, "MediaType=Cardboard"},
         2,
         "feature MediaType has no option Cardboard; its options are Plain"},
        {{"check", "No Such Printer", "Duplex=None"}, 1, "cannot open printer"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Kelhost(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
        EXPECT_TRUE(r.out.empty()) << Said(r);
    }
    ProcessResult help = Kelhost({"check", "--help"});
    EXPECT_EQ(help.exitCode, 0) << Said(help);
    EXPECT_NE(help.out.find("usage: kelhost check PRINTER FEATURE=OPTION..."), std::string::npos);
}

}  // namespace
