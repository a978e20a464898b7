// kelhost set-raw and get-raw on the sample model: a value written by one
// process is read by the next from the store of its kind; secrets never show.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sample_printer_test.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Runs set-raw, get-raw and printer-data against the sample printer through Kelhost() and judges
// them by exit code, standard output and standard error. The first test writes a row of values,
// reads them back one by one and again after all the writes, then looks at two of them through
// printer-data. The second follows two secret features through setting, masked reading, comparison
// and refusal, and then searches the listings of three keys. The last runs commands that must fail
// and looks for the telling part of the message. Within a test the order of commands matters,
// since later reads rest on what earlier commands stored.
const std::string kPrinter = "Larkfield LC-450";

class RawTest : public SamplePrinterTest {};

TEST_F(RawTest, EachStorageKindKeepsItsValueForTheNextProcess) {
    struct Case {
        const char* feature;
        const char* value;
        const char* store;  // in the --verbose line
    };
    // Kind 1 has two rows, so AccountMode and JobOwnerName_Admin must live side by side in one
    // store without overwriting each other.
    const Case cases[] = {
        {"TonerSave", "On", "storage kind 0"},
        {"AccountMode", "User", "storage kind 1"},
        {"JobOwnerName_Admin", "ann", "storage kind 1"},
        {"DocumentOwner", "bob", "storage kind 2"},
        {"DepartmentCode", "D42", "storage kind 3"},
        {"JobOwnerName_Popup", "carl", "storage kind 4"},
        {"CoverPage", "FrontBack", "storage kind 5"},
        {"TrayComposition", "4TrayHC", "storage kind 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        ProcessResult set = Kelhost({"set-raw", kPrinter, c.feature, c.value, "--verbose"});
        // Fatal on purpose: the reads below, including the second pass over all cases, mean
        // nothing if a write failed.
        ASSERT_EQ(set.exitCode, 0) << Said(set);
        EXPECT_NE(set.err.find(c.store), std::string::npos) << set.err;
        ProcessResult get = Kelhost({"get-raw", kPrinter, c.feature});
        ASSERT_EQ(get.exitCode, 0) << Said(get);
        // The whole output is compared, newline included, so "On" must come back as exactly "On\n"
        // with no label or extra line.
        EXPECT_EQ(get.out, std::string(c.value) + "\n");
    }
    // All still there after the others were written.
    for (const Case& c : cases)
        EXPECT_EQ(Kelhost({"get-raw", kPrinter, c.feature}).out, std::string(c.value) + "\n")
            << c.feature;
    // The account mode also reached the account information.
    ProcessResult mode = Kelhost({"printer-data", kPrinter, "get", "OEMJobAccountMode"});
    EXPECT_NE(mode.out.find('1'), std::string::npos) << Said(mode);
    // CoverPage was written as kind 5 above; this reads it under the NonDev key by a road that
    // does not go through get-raw.
    ProcessResult nonDev =
        Kelhost({"printer-data", kPrinter, "get", "CoverPage", "--key", "NonDev"});
    EXPECT_NE(nonDev.out.find("FrontBack"), std::string::npos) << Said(nonDev);

    // Temporary values are not kept.
    ProcessResult temp = Kelhost({"set-raw", kPrinter, "SettingName", "fav"});
    // Setting succeeds with exit code 0 even though nothing is kept, so only the next process,
    // answering "none", shows the difference.
    ASSERT_EQ(temp.exitCode, 0) << Said(temp);
    EXPECT_EQ(Kelhost({"get-raw", kPrinter, "SettingName"}).out, "none\n");
}

TEST_F(RawTest, SecretsAreKeptEncodedAndNeverPrinted) {
    for (const char* feature : {"JobOwnerNamePassword_Admin", "SnmpCommunity"}) {
        SCOPED_TRACE(feature);
        ProcessResult set = Kelhost({"set-raw", kPrinter, feature, "Zq7secret", "--verbose"});
        ASSERT_EQ(set.exitCode, 0) << Said(set);
        EXPECT_EQ(set.out.find("Zq7secret"), std::string::npos);
        // With --verbose the command also reports on standard error, so both streams are searched.
        EXPECT_EQ(set.err.find("Zq7secret"), std::string::npos);
        ProcessResult get = Kelhost({"get-raw", kPrinter, feature});
        EXPECT_EQ(get.out, "********\n");
        // As get-raw prints only the mask, --expect is how the stored value is verified: exit code
        // 0 for a match, 1 and "differs" otherwise.
        EXPECT_EQ(Kelhost({"get-raw", kPrinter, feature, "--expect", "Zq7secret"}).exitCode, 0);
        ProcessResult wrong = Kelhost({"get-raw", kPrinter, feature, "--expect", "other"});
        EXPECT_EQ(wrong.exitCode, 1);
        EXPECT_EQ(wrong.out, "differs\n");
        // Forty characters are refused with exit code 2, unlike the 1 of a mismatch. Searching for
        // "kkkk" also catches a message that quotes just part of the refused value.
        ProcessResult bad = Kelhost({"set-raw", kPrinter, feature, std::string(40, 'k')});
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_EQ(bad.err.find("kkkk"), std::string::npos) << bad.err;
    }
    // Nowhere in the printer's data in the clear (hexadecimal UTF-16 of
    // "Zq7" in a binary value, or the text itself).
    for (const char* key : {"", "DriverSettings", "DriverSettings\\DeviceCommunication"}) {
        std::vector<std::string> args = {"printer-data", kPrinter, "list"};
        // The empty key stands for the printer's top level, which is listed by leaving --key out.
        if (*key) args.insert(args.end(), {"--key", key});
        ProcessResult list = Kelhost(args);
        ASSERT_EQ(list.exitCode, 0) << Said(list);
        EXPECT_EQ(list.out.find("Zq7"), std::string::npos) << list.out;
        // Low byte first, Z is 5a 00, q is 71 00 and 7 is 37 00, which gives 5a0071003700.
        EXPECT_EQ(list.out.find("5a0071003700"), std::string::npos) << list.out;
    }
}

TEST_F(RawTest, BadInputIsNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message is the part that tells the user what was wrong: the unknown name, the refused
    // option, the limit (30 characters against 15) or the expected arguments.
    const Case cases[] = {
        {{"set-raw", "No Such Printer", "CoverPage", "Front"}, "No Such Printer"},
        {{"get-raw", kPrinter, "NoSuchFeature"}, "NoSuchFeature"},
        {{"set-raw", kPrinter, "CoverPage", "Sideways"}, "Sideways"},
        {{"set-raw", kPrinter, "DepartmentCode", std::string(30, 'd')}, "longer than the 15"},
        {{"set-raw", kPrinter, "Orientation", "Portrait"}, "kept by no settings store"},
        {{"set-raw", kPrinter, "CoverPage"}, "PRINTER FEATURE OPTION"},
        {{"get-raw", kPrinter, "CoverPage", "--source", "12"}, "--source 12"},
        {{"get-raw", kPrinter, "CoverPage", "--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Kelhost(c.args);
        // Any non-zero code passes here; the message is what tells the cases apart.
        EXPECT_NE(r.exitCode, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << Said(r);
    }
    for (const char* command : {"set-raw", "get-raw"}) {
        ProcessResult help = Kelhost({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find(std::string("usage: kelhost ") + command), std::string::npos);
    }
}

}  // namespace
