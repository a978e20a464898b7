// kelhost settings on the sample model: the device-model manager's features
// with their current options, under the Unidrv and the PostScript stand-in,
// read from the DEVMODE the host keeps for the printer.

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/devicemodel/device_model_test_support.h"
#include "support/kept_devmode.h"
#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/settings_table.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

std::string Entry(const std::string& keyword, const std::string& model, const std::string& option) {
    return "{\"keyword\": \"" + keyword + "\", \"model\": \"" + model +
           "\", \"option\": " + option + "}";
}

class SettingsCommandTest : public SamplePrinterTest {
  protected:
    // The sample with its PostScript description beside the PCL one.
    std::string ModelFolder() override {
        return dmtest::SampleModelWithPpd(fs::path(machine_.root()) / "model");
    }
    // The host's kept DEVMODE of the sample printer.
    fs::path KeptDevmode(const std::string& core) const {
        return KeptDevmodePath(machine_.root(), kPrinter, core);
    }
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
         {Entry("Duplex", "plugin", "\"DuplexLongEdge\""),
          Entry("Orientation", "plugin", "\"Portrait\""),
          // A fresh printer's settings are its pre-configured defaults.
          Entry("Collate", "plugin", "\"On\""), Entry("DuplexOption", "plugin", "\"True\""),
          Entry("ColorMode", "gpd", "\"Color\""), Entry("PrintQuality", "public", "\"600\"")}},
        {{"--ps"},
         "ps",
         "ppd",
         {Entry("Duplex", "plugin", "\"DuplexLongEdge\""),
          Entry("Orientation", "plugin", "\"Portrait\""),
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
// damaged one is reported, set aside (never silently replaced) and the core
// driver's default used.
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

    struct Damage {
        const char* what;
        std::string bytes;  // the whole file
        const char* named;
    } damages[] = {
        {"truncated", "", "cut short"},
        {"empty", "", "it is empty"},
        {"random", std::string(300, '\x5a'), "sizes do not match"},
        // Sizes and model stamp right, but the core driver's chosen options
        // are none it lists: taken, it would leave those settings without
        // any option.
        {"garbled options", "", "settings are garbled: "},
    };
    {
        std::ifstream in(kept, std::ios::binary);
        damages[0].bytes.assign(std::istreambuf_iterator<char>(in), {});
        damages[3].bytes = damages[0].bytes;
        damages[0].bytes.resize(100);
        // The option slots of the core part, behind the public part.
        ASSERT_GT(damages[3].bytes.size(), 220u + 128 + 64);
        std::fill_n(damages[3].bytes.begin() + 220 + 128, 64, '\xff');
    }
    for (const Damage& d : damages) {
        {
            std::ofstream out(kept, std::ios::binary | std::ios::trunc);
            out << d.bytes;
        }
        fs::remove(kept.string() + ".damaged");
        r = Kelhost({"settings", kPrinter, "--json"});
        ASSERT_EQ(r.exitCode, 0) << d.what << Said(r);
        EXPECT_NE(r.err.find("warning: the kept DEVMODE " + kept.string() + " is damaged"),
                  std::string::npos)
            << d.what << Said(r);
        EXPECT_NE(r.err.find(d.named), std::string::npos) << d.what << Said(r);
        EXPECT_NE(r.out.find(Entry("AppZoomValue", "public", "\"100\"")), std::string::npos)
            << r.out;
        // What the damaged file held is kept aside, and a sound one replaces it.
        std::ifstream aside(kept.string() + ".damaged", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), d.bytes) << d.what;
        EXPECT_GT(fs::file_size(kept), 220u);
        r = Kelhost({"settings", kPrinter});
        EXPECT_EQ(r.err, "") << d.what;
    }
}

// A link put where the kept DEVMODE goes is never followed: it is reported
// and set aside, and the file it points to stays as it was.
TEST_F(SettingsCommandTest, AKeptDevmodeLinkIsNotFollowed) {
    ASSERT_EQ(Kelhost({"settings", kPrinter}).exitCode, 0);
    const fs::path kept = KeptDevmode("unidrv");
    const fs::path outside = fs::path(machine_.root() + "-outside");
    {
        std::ofstream out(outside, std::ios::binary);
        out << "outside the machine";
    }
    fs::remove(kept);
    fs::create_symlink(outside, kept);
    ProcessResult r = Kelhost({"set", kPrinter, "Copies=4"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.err.find("is damaged (it is a symbolic link)"), std::string::npos) << Said(r);
    EXPECT_FALSE(fs::is_symlink(kept));
    EXPECT_TRUE(fs::is_symlink(kept.string() + ".damaged"));
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside the machine");
    fs::remove(outside);
}

// A DEVMODE an older host kept in the machine root is taken over once.
TEST_F(SettingsCommandTest, TakesOverTheDevmodeOfTheOldPlace) {
    ASSERT_EQ(Kelhost({"set", kPrinter, "Copies=9"}).exitCode, 0);
    const fs::path kept = KeptDevmode("unidrv");
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : kPrinter) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    const fs::path old =
        fs::path(machine_.root()) / "kelhost" / "devmodes" / (hex + ".unidrv.devmode");
    fs::create_directories(old.parent_path());
    fs::rename(kept, old);
    ProcessResult r = Kelhost({"settings", kPrinter, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find(Entry("Copies", "plugin", "\"9\"")), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(kept));
    EXPECT_FALSE(fs::exists(old));
}

// A name of up to 220 characters keeps its settings like any other.
TEST_F(SettingsCommandTest, ALongPrinterNameKeepsItsSettings) {
    const std::string name(220, 'L');
    ProcessResult r =
        Kelhost({"install", "--model",
                 dmtest::SampleModelWithPpd(fs::path(machine_.root()) / "model2"), "--name", name});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"set", name, "Copies=12"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"settings", name, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(Entry("Copies", "plugin", "\"12\"")), std::string::npos) << r.out;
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

// The features whose current option or default the driver works out (or
// that stand for a record), as the sample shows them before anything is
// set, under either core driver.
TEST_F(SettingsCommandTest, ComputedAndRecordFeaturesShowTheirDefaults) {
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"InputBin", "Auto"},
        // The core drivers' DEVMODE takes the tray from the form.
        {"DefaultSource", "FormSource"},
        {"OutputPaperSize", "SameAsPaperSize"},
        {"SelectedOutputFormCRC", "0"},
        {"SelectedLocalFormWidth", "0"},
        {"SelectedLocalFormLength", "0"},
        {"ApplicationZoom", "On"},
        {"SpecifyZoomValue", "100"},
        {"IndependentScaling", "Off"},
        {"MarginShiftPosition", "NoShift"},
        // The entries keep 0, which reads back as no paper size.
        {"MarginsEntry1_PaperSize", "NotDefined"},
        {"MarginsEntry6_PaperSize", "NotDefined"},
        {"PDLKind", "PCL"},
        {"TTOption", "SubDev"},
        {"TrueTypeFont", "UseTrueTypeFontReplacePrinterFont"},
        {"wmPreviewInColor", "On"},
        {"wmPreviewPaperSize", "A4"},
        {"Units", "Millimeter"},
        {"RegionalPaperSetting", "Mm"},
        {"SwitchPaperSize", "Taiwan"},
        {"AccountingSystem", "Standard"},
        {"FunctionSettings", "FS_Default"},
        {"Finisher", "None"},
        {"Stacker", "False"},
        {"OutputMethod", "None"},
        {"OutputBin", "CenterTray"},
        {"OffsetStacking", "None"},
        {"StapleInMenu", "Off"},
        {"1Staple", "P_TL_L_TL"},
        {"2Staple", "P_L_L_T"},
        {"PunchHoleInMenu", "None"},
        {"FoldingType", "Off"},
        {"EnableMixSizePrint", "False"},
        // --json keeps a record whole: two digits for each of its bytes.
        {"SpecialPagesSummary", std::string(2 * 8283, '0')},
    };
    for (const char* core : {"", "--ps"}) {
        std::vector<std::string> args = {"settings", kPrinter, "--json"};
        if (*core) args.push_back(core);
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        for (const auto& [keyword, option] : defaults) {
            EXPECT_NE(r.out.find(Entry(keyword, "plugin", "\"" + option + "\"")), std::string::npos)
                << core << " " << keyword << "\n"
                << r.out.substr(0, 4000);
        }
        // The stored zero record reads as the default font the model's
        // strings name: 92 bytes with the face "Sans" in UTF-16.
        const std::string font =
            "{\"keyword\": \"wmLogfont\", \"model\": \"plugin\", \"option\": \"";
        const size_t at = r.out.find(font);
        ASSERT_NE(at, std::string::npos) << core;
        const std::string hex =
            r.out.substr(at + font.size(), r.out.find('"', at + font.size()) - at - font.size());
        EXPECT_EQ(hex.size(), 2u * 92) << core << " " << hex;
        EXPECT_NE(hex.find("530061006e0073000000"), std::string::npos) << core << " " << hex;
        EXPECT_NE(r.out.find(Entry("FormFolder", "plugin",
                                   "\"C:\\\\Users\\\\Public\\\\Documents\\\\Larkfield\\\\Forms\"")),
                  std::string::npos)
            << core;
        // The features of the private DEVMODE block are read from the
        // host's kept DEVMODE, which carries the block.
        EXPECT_NE(r.out.find(Entry("CustomPageWidth", "plugin", "\"2100\"")), std::string::npos)
            << core;
        // A feature with a current option shows no default.
        EXPECT_EQ(r.out.find("\"option\": \"A4\", \"default\""), std::string::npos) << core;
    }
}

// The table shortens long records and names the default of a feature
// without a current option; no line runs on for thousands of digits.
TEST_F(SettingsCommandTest, TableShortensRecords) {
    ProcessResult r = Kelhost({"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(TableOption(r.out, "SpecialPagesSummary"), "8283 bytes, all zero") << r.out;
    const std::string font = TableOption(r.out, "wmLogfont");
    EXPECT_EQ(font.size(), 32 + std::string("... (92 bytes)").size()) << font;
    EXPECT_EQ(font.substr(32), "... (92 bytes)") << font;
    EXPECT_EQ(TableOption(r.out, "CustomPageWidth"), "2100") << r.out;
    // Short values stay whole.
    EXPECT_EQ(TableOption(r.out, "SelectedOutputFormCRC"), "0") << r.out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LT(line.size(), 200u) << line.substr(0, 200);
}

// Under the PostScript core the tray selection follows the PPD's paper
// source both ways; under Unidrv it is a setting of its own.
TEST_F(SettingsCommandTest, InputBinFollowsThePaperSourceUnderPostScript) {
    auto option = [&](const std::string& keyword, bool ps) {
        std::vector<std::string> args = {"settings", kPrinter};
        if (ps) args.push_back("--ps");
        ProcessResult r = Kelhost(args);
        EXPECT_EQ(r.exitCode, 0) << Said(r);
        return TableOption(r.out, keyword);
    };
    ASSERT_EQ(Kelhost({"set", kPrinter, "InputSlot=Tray2", "--ps"}).exitCode, 0);
    EXPECT_EQ(option("InputBin", true), "Tray2");

    ASSERT_EQ(Kelhost({"set", kPrinter, "InputBin=Bypass", "--ps"}).exitCode, 0);
    EXPECT_EQ(option("InputBin", true), "Bypass");
    EXPECT_EQ(option("InputSlot", true), "Bypass");

    ASSERT_EQ(Kelhost({"set", kPrinter, "InputSlot=Tray1"}).exitCode, 0);
    EXPECT_EQ(option("InputSlot", false), "Tray1");
    EXPECT_EQ(option("InputBin", false), "Bypass");
}

// Computed options follow the features they are worked out from; the
// changes add up from one case to the next.
TEST_F(SettingsCommandTest, ComputedOptionsFollowTheirFeatures) {
    struct Case {
        std::vector<std::string> set;
        std::string keyword;
        std::string expected;
    } cases[] = {
        {{"Finisher=CFinisher", "StapleInMenu=Staple1"}, "FunctionSettings", "FS_Staple"},
        {{"Finisher=CFinisher", "PunchHoleInMenu=2Hole"}, "FunctionSettings", "FS_Punch"},
        {{"OffsetStacking=OffsetPerJob"}, "FunctionSettings", "FS_Punch_Offset"},
        // The application's zoom applies: the stored percentage.
        {{"SpecifyZoomValue=150"}, "SpecifyZoomValue", "150"},
        // Without it, A4 scaled onto A5.
        {{"ApplicationZoom=Off", "OutputPaperSize=A5"}, "SpecifyZoomValue", "70"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", kPrinter};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        r = Kelhost({"settings", kPrinter});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        EXPECT_EQ(TableOption(r.out, c.keyword), c.expected) << c.set.front();
    }
}

// Secrets and records kept in the private DEVMODE block, which the host
// keeps: a secret's value is masked, a record's shortened in the table.  A
// copy of the sample keeps the community name and the special-pages record
// there.
TEST(SettingsCommandDefaults, SecretMaskedAndRecordShortened) {
    TestMachine machine;
    const fs::path folder = fs::path(machine.root()) / "model";
    dmtest::SampleModelWithPpd(folder);
    struct Edit {
        fs::path file;
        std::string feature;
        std::string kind;
    } edits[] = {
        {folder / "lc450.dxd", "*Feature: SnmpCommunity", "EXTERNAL_PRINTERDATA"},
        {folder / "lc450kinds.dxdi", "*Feature: SpecialPagesSummary", "OEMDM"},
    };
    for (const Edit& e : edits) {
        std::string text = dmtest::ReadFile(e.file);
        const size_t feature = text.find(e.feature);
        ASSERT_NE(feature, std::string::npos) << e.feature;
        const size_t at = text.find(e.kind, feature);
        ASSERT_NE(at, std::string::npos) << e.feature;
        text.replace(at, e.kind.size(), "OEMDM_MUST");
        std::ofstream(e.file, std::ios::binary | std::ios::trunc) << text;
    }
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", folder.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);

    r = RunKelhost(machine.root(), {"settings", kPrinter, "--json"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("{\"keyword\": \"SnmpCommunity\", \"model\": \"plugin\", \"option\": "
                         "\"********\"}"),
              std::string::npos)
        << r.out.substr(0, 4000);
    EXPECT_EQ(r.out.find("\"option\": \"public\""), std::string::npos);
    EXPECT_EQ(r.out.find("\"default\": \"public\""), std::string::npos);
    EXPECT_NE(r.out.find("{\"keyword\": \"SpecialPagesSummary\", \"model\": \"plugin\", "
                         "\"option\": \"" +
                         std::string(2 * 8283, '0') + "\"}"),
              std::string::npos);

    r = RunKelhost(machine.root(), {"settings", kPrinter});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(TableOption(r.out, "SnmpCommunity"), "********") << r.out;
    EXPECT_EQ(r.out.find(" public\n"), std::string::npos);
    EXPECT_EQ(TableOption(r.out, "SpecialPagesSummary"), "8283 bytes, all zero") << r.out;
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
