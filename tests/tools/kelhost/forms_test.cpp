// kelhost forms on the sample model: per-user and shared custom forms added,
// listed and deleted, each command a process of its own, and the arguments
// it refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

// The sample model with form limits in its description (added when the
// description has none of its own).
std::string ModelWithFormLimits(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy(BuiltSampleModel(), folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path dxd = folder / "lc450.dxd";
    std::stringstream text;
    text << std::ifstream(dxd, std::ios::binary).rdbuf();
    std::string description = text.str();
    const std::string anchor = "*RegSubKey:";
    for (const char* limit : {"*MaxLocalForm: \"3\"", "*MaxCommonForm: \"3\""}) {
        const std::string keyword = std::string(limit).substr(0, std::string(limit).find(' '));
        // The sample's own limit gives way to the small one the tests fill.
        if (const size_t at = description.find(keyword); at != std::string::npos) {
            description.erase(at, description.find('\n', at) - at);
            description.insert(at, limit);
            continue;
        }
        description.insert(description.find(anchor), std::string(limit) + "\r\n");
    }
    std::ofstream(dxd, std::ios::binary | std::ios::trunc) << description;
    return folder.string();
}

class FormsCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessResult r = Kelhost(
            {"install", "--model", ModelWithFormLimits(fs::path(machine_.root()) / "model")});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    std::string ListJson(bool sharedOnly = false) {
        std::vector<std::string> args = {"forms", kPrinter, "list", "--json"};
        if (sharedOnly) args.push_back("--shared");
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return r.out;
    }

    TestMachine machine_;
};

TEST_F(FormsCommandTest, PerUserFormRoundTrip) {
    ProcessResult r = Kelhost({"forms", kPrinter, "list"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.out, "no custom forms\n");

    r = Kelhost({"forms", kPrinter, "add", "Card", "55", "91"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("added per-user form \"Card\" (55 x 91 mm) as ZQL_1"), std::string::npos)
        << Said(r);
    r = Kelhost({"forms", kPrinter, "add", "Half", "148.5", "210.25"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    // A later process reads both back.
    const std::string json = ListJson();
    EXPECT_NE(json.find("{\"store\": \"user\", \"keyword\": \"ZQL_1\", \"name\": \"Card\", "
                        "\"number\": 256, \"width\": 55000, \"length\": 91000, \"width_mm\": 55, "
                        "\"length_mm\": 91, \"imageable\": {\"left\": 0, \"top\": 0, "
                        "\"right\": 55000, \"bottom\": 91000}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"width\": 148500, \"length\": 210250, \"width_mm\": 148.5, "
                        "\"length_mm\": 210.25"),
              std::string::npos)
        << json;
    // The display text comes from the model's string library.
    EXPECT_NE(json.find("\"display\": \"Half (148 x 210 mm)\""), std::string::npos) << json;
    EXPECT_EQ(ListJson(true), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");
    r = Kelhost({"forms", kPrinter, "list"});
    EXPECT_NE(r.out.find("user    ZQL_"), std::string::npos) << Said(r);
    EXPECT_NE(r.out.find("Half"), std::string::npos) << Said(r);

    // The third form fills the model's limit of three.
    ASSERT_EQ(Kelhost({"forms", kPrinter, "add", "Third", "100", "100"}).exitCode, 0);
    r = Kelhost({"forms", kPrinter, "add", "Fourth", "100", "100"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("takes 3 per-user custom forms"), std::string::npos) << Said(r);

    r = Kelhost({"forms", kPrinter, "delete", "Card"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListJson().find("\"Card\""), std::string::npos);
    r = Kelhost({"forms", kPrinter, "delete", "Card"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("no per-user custom form is named \"Card\""), std::string::npos)
        << Said(r);
}

TEST_F(FormsCommandTest, SharedFormRoundTripLeavesNoTestForm) {
    ProcessResult r = Kelhost({"forms", kPrinter, "add", "Shared Card", "100", "150", "--shared"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::string json = ListJson(true);
    EXPECT_NE(json.find("\"store\": \"shared\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"Shared Card\""), std::string::npos) << json;
    EXPECT_EQ(json.find("FormForTryDBAccess"), std::string::npos) << json;
    // Built-in forms are not custom forms and cannot be deleted.
    EXPECT_EQ(json.find("\"A4\""), std::string::npos) << json;
    r = Kelhost({"forms", kPrinter, "delete", "A4", "--shared"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);

    // Names of the database compare without case.
    r = Kelhost({"forms", kPrinter, "add", "shared card", "100", "150"});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("already the name of a form"), std::string::npos) << Said(r);

    r = Kelhost({"forms", kPrinter, "delete", "Shared Card", "--shared"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(ListJson(true), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");
}

TEST_F(FormsCommandTest, AddedFormsAreChosenAsPaperSizes) {
    struct Case {
        const char* name;
        bool shared;
        const char* settingsPaper;  // the chosen paper as `kelhost settings --json` shows it
    };
    const Case cases[] = {
        {"Shared Card", true,
         "\"paper\": {\"formName\": \"Shared Card\", \"width\": 100000, \"length\": 150000"},
        {"Own Card", false,
         "\"paper\": {\"formName\": \"Own Card\", \"width\": 120000, \"length\": 180000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> add = {"forms", kPrinter, "add", c.name};
        add.push_back(c.shared ? "100" : "120");
        add.push_back(c.shared ? "150" : "180");
        if (c.shared) add.push_back("--shared");
        ProcessResult r = Kelhost(add);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        const size_t as = r.out.find(" as ");
        ASSERT_NE(as, std::string::npos) << Said(r);
        const std::string keyword = r.out.substr(as + 4, r.out.find('\n', as) - as - 4);

        r = Kelhost({"set", kPrinter, "PaperSize=" + keyword});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << Said(r);
        EXPECT_EQ(r.out, "PaperSize = " + keyword + "\n") << Said(r);
        r = Kelhost({"settings", kPrinter, "--json"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find("\"option\": \"" + keyword + "\", " + c.settingsPaper),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(FormsCommandTest, AUserWhoMayNotAdministerKeepsOnlyPerUserForms) {
    // Such a user opens the printer for use only: the shared forms database
    // stays closed to them, their own forms do not.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));
    ProcessResult r = Kelhost({"forms", kPrinter, "add", "Shared Card", "100", "150", "--shared"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_FALSE(r.err.empty()) << Said(r);
    r = Kelhost({"forms", kPrinter, "add", "Own Card", "100", "150"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(ListJson().find("\"Own Card\""), std::string::npos);
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"1"));
    EXPECT_EQ(ListJson(true), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");
}

TEST_F(FormsCommandTest, BadArgumentsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"add", "Card", "abc", "91"}, "WIDTH \"abc\""},
        {{"add", "Card", "-5", "91"}, "WIDTH \"-5\""},
        {{"add", "Card", "0", "91"}, "WIDTH \"0\""},
        {{"add", "Card", "55.", "91"}, "WIDTH \"55.\""},
        {{"add", "Card", "1.2345", "91"}, "WIDTH \"1.2345\""},
        {{"add", "Card", "3276.8", "91"}, "WIDTH \"3276.8\""},
        {{"add", "Card", "55", "99999999999999999999"}, "LENGTH \"99999999999999999999\""},
        {{"add", "Card", "55", "91mm"}, "LENGTH \"91mm\""},
        {{"add", "", "55", "91"}, "NAME \"\" is empty"},
        {{"add", std::string(32, 'x'), "55", "91"}, "longer than 31"},
        {{"add", "\\Hidden", "55", "91"}, "begins with a backslash"},
        {{"add", "Tab\tName", "55", "91"}, "control character"},
        {{"add", "A4", "55", "91"}, "NAME \"A4\" is already the name of a form"},
        {{"add", "Card", "55"}, "takes NAME WIDTH LENGTH"},
        {{"delete"}, "takes NAME"},
        {{"rename", "Card"}, "unknown action \"rename\""},
        {{"list", "--bogus"}, "unknown option --bogus"},
        {{"add", "Card", "55", "91", "--json"}, "--json"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"forms", kPrinter};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
    }
    EXPECT_EQ(ListJson(), "{\"printer\": \"" + kPrinter + "\", \"forms\": []}\n");

    ProcessResult r = Kelhost({"forms", "No Such Printer", "list"});
    EXPECT_EQ(r.exitCode, 1) << Said(r);
    EXPECT_NE(r.err.find("No Such Printer"), std::string::npos) << Said(r);
    r = Kelhost({"forms", "--help"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("usage: kelhost forms PRINTER list"), std::string::npos) << Said(r);
}

}  // namespace
