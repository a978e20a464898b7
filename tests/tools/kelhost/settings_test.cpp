// kelhost settings on the sample model: the device-model manager's features
// with their current options, under the Unidrv and the PostScript stand-in,
// read from the DEVMODE the host keeps for the printer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/devicemodel/device_model_test_support.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

std::string Entry(const std::string& keyword, const std::string& model, const std::string& option) {
    return "{\"keyword\": \"" + keyword + "\", \"model\": \"" + model +
           "\", \"option\": " + option + "}";
}

class SettingsCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessResult r =
            Kelhost({"install", "--model",
                     dmtest::SampleModelWithPpd(fs::path(machine_.root()) / "model")});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    // The host's kept DEVMODE of the sample printer.
    fs::path KeptDevmode(const std::string& core) const {
        std::string hex;
        static const char digits[] = "0123456789abcdef";
        for (unsigned char c : kPrinter) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return fs::path(machine_.root()) / "kelhost" / "devmodes" / (hex + "." + core + ".devmode");
    }

    TestMachine machine_;
};

TEST_F(SettingsCommandTest, EachModelUnderEitherCoreDriver) {
    struct Case {
        std::vector<std::string> extra;
        std::string core;
        std::string coreModel;
        std::vector<std::string> entries;
    } cases[] = {
        // Duplex and Orientation are described features tied to the core
        // driver's: shown once, as the plug-in's, under the plug-in's names.
        {{},
         "unidrv",
         "gpd",
         {Entry("Duplex", "plugin", "\"None\""), Entry("Orientation", "plugin", "\"Portrait\""),
          Entry("ColorMode", "gpd", "\"Color\""), Entry("PrintQuality", "public", "\"600\"")}},
        {{"--ps"},
         "ps",
         "ppd",
         {Entry("Duplex", "plugin", "\"None\""), Entry("Orientation", "plugin", "\"Portrait\""),
          Entry("InstalledMemory", "ppd", "\"256MB\""),
          Entry("PrintQuality", "public", "\"600\"")}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"settings", kPrinter, "--json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(r.out.rfind("{\"printer\": \"Larkfield LC-450\", \"core\": \"" + c.core +
                                  "\", \"settings\": [",
                              0),
                  0u)
            << r.out;
        for (const std::string& model : {std::string("plugin"), c.coreModel, std::string("public")})
            EXPECT_NE(r.out.find("\"model\": \"" + model + "\""), std::string::npos) << model;
        for (const std::string& entry : c.entries)
            EXPECT_NE(r.out.find(entry), std::string::npos) << entry << "\n" << r.out;
        // Each feature once; the resource libraries and the running system's
        // features are no settings.
        for (const char* keyword : {"Duplex", "Orientation", "PaperSize"}) {
            const std::string key = std::string("\"keyword\": \"") + keyword + "\"";
            const size_t first = r.out.find(key);
            EXPECT_NE(first, std::string::npos) << keyword;
            EXPECT_EQ(r.out.find(key, first + 1), std::string::npos) << keyword << "\n" << r.out;
        }
        for (const char* keyword : {"RESDLL", "OSType", "CPUType", "PluginType"})
            EXPECT_EQ(r.out.find(std::string("\"keyword\": \"") + keyword + "\""),
                      std::string::npos)
                << keyword;
        EXPECT_TRUE(fs::is_regular_file(KeptDevmode(c.core)));
    }

    // Secrets of the description ("*Security: Encrypt") are masked.
    ProcessResult plain = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(plain.exitCode, 0) << Said(plain);
    for (const char* secret : {"SnmpCommunity", "JobOwnerNamePassword_Admin"}) {
        EXPECT_NE(plain.out.find(Entry(secret, "plugin", "\"********\"")), std::string::npos)
            << secret << "\n"
            << plain.out;
    }

    ProcessResult table = Kelhost({"settings", kPrinter});
    ASSERT_EQ(table.exitCode, 0) << Said(table);
    EXPECT_NE(table.out.find("core driver: Unidrv"), std::string::npos) << table.out;
}

// The options come from the kept DEVMODE: a change there shows, and a
// damaged one is replaced by the core driver's default.
TEST_F(SettingsCommandTest, ReadsTheKeptDevmode) {
    ASSERT_EQ(Kelhost({"settings", kPrinter}).exitCode, 0);
    const fs::path kept = KeptDevmode("unidrv");
    {
        std::fstream file(kept, std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(file);
        file.seekp(84);  // dmScale
        const char half[2] = {50, 0};
        file.write(half, 2);
    }
    ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find(Entry("AppZoomValue", "public", "\"50\"")), std::string::npos) << r.out;

    fs::resize_file(kept, 100);
    r = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find(Entry("AppZoomValue", "public", "\"100\"")), std::string::npos) << r.out;
    EXPECT_GT(fs::file_size(kept), 220u);
}

// The paper size comes with its form, its dimensions and its imageable area
// (micrometres), from the GPD terms of the description or from the PPD.
TEST_F(SettingsCommandTest, PaperSizeWithItsGeometry) {
    ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // 4960 × 7016 units at 600 per inch; the origin 100 units (4233 µm),
    // the printable area 4760 × 6816 units.
    EXPECT_NE(r.out.find("{\"keyword\": \"PaperSize\", \"model\": \"plugin\", \"option\": \"A4\", "
                         "\"paper\": {\"formName\": \"A4\", \"width\": 209973, \"length\": 297010, "
                         "\"imageableArea\": {\"left\": 4233, \"top\": 292777, \"right\": 205739, "
                         "\"bottom\": 4233}}}"),
              std::string::npos)
        << r.out;
    // Only the paper size has the geometry.
    EXPECT_EQ(r.out.find("\"paper\""), r.out.rfind("\"paper\"")) << r.out;

    ProcessResult table = Kelhost({"settings", kPrinter});
    ASSERT_EQ(table.exitCode, 0) << Said(table);
    EXPECT_NE(table.out.find("\nPaper size A4 (form \"A4\"): 209.97 x 297.01 mm\n"
                             "Imageable area: left 4.23, top 292.77, right 205.73, bottom 4.23 mm "
                             "(201.50 x 288.54 mm)\n"),
              std::string::npos)
        << table.out;

    // The PPD's 595 × 842 points and its "12 12 583 830" area.
    ProcessResult ps = Kelhost({"settings", kPrinter, "--ps", "--json"});
    ASSERT_EQ(ps.exitCode, 0) << Said(ps);
    EXPECT_NE(ps.out.find("\"option\": \"A4\", \"paper\": {\"formName\": \"A4\", \"width\": "),
              std::string::npos)
        << ps.out;
    EXPECT_NE(ps.out.find("\"imageableArea\": {\"left\": 4233, "), std::string::npos) << ps.out;
}

TEST_F(SettingsCommandTest, PaperSizeSetIsReadBack) {
    // The paper choice travels through the core driver's DEVMODE; keeping
    // the host's public fields must not undo it.
    for (const char* core : {"", "--ps"}) {
        std::vector<std::string> set = {"set", kPrinter, "PaperSize=Letter"};
        std::vector<std::string> show = {"settings", kPrinter};
        if (*core) {
            set.push_back(core);
            show.push_back(core);
        }
        ProcessResult r = Kelhost(set);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost(show);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_NE(r.out.find("\nPaper size Letter"), std::string::npos) << core << r.out;
    }
}

TEST_F(SettingsCommandTest, BadInput) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"settings"}, 2, "no printer given"},
        {{"settings", kPrinter, "--bogus"}, 2, "unknown option --bogus"},
        {{"settings", "No Such Printer"}, 1, "cannot open printer \"No Such Printer\""},
    };
    for (const Case& c : cases) {
        ProcessResult r = Kelhost(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Said(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Said(r);
    }
}

}  // namespace
