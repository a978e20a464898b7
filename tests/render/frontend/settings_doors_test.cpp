/*
 * Checks the functions through which rendering code reads print settings, paper data, job identity
 * and machine state. Most tests plant values in the maps of a FakeSettings, reach it through a
 * FakeOwner, call one function and compare both its return code and what it left in the output
 * buffer. Tests that need a printer, registry values or a locale build a TestMachine first and
 * open their printer handle on it. Locale answers and the process command line outlive a single
 * test, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "fake_settings.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/printer_data.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "render/frontend/paper/paper_utility.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"
#include "render/frontend/settings_doors.h"
#include "support/run_process.h"
#include "support/test_machine.h"

using namespace Zqpf;
using rendertest::FakeOwner;
using rendertest::FakeSettings;

namespace {

// Googletest builds a new fixture for each test, so planted values never carry over. The owner
// holds only a pointer to settings; as both are members, the pointer stays valid for the whole
// test.
class DoorsTest : public ::testing::Test {
  protected:
    // Without this link the owner has no manager, and reads return 0 without touching the buffer,
    // as PresentAbsentAndTooLongValues shows with its own empty owner.
    void SetUp() override { owner.manager = &settings; }
    FakeSettings settings;
    FakeOwner owner;
};

// ---- Settings doors ------------------------------------------------------------------

TEST_F(DoorsTest, PresentAbsentAndTooLongValues) {
    settings.options["Duplex"] = "LongEdge";
    settings.globals["*CapSupport_JBA:"] = "True";
    // The attribute holds two values and the read below must give the first one alone, "999".
    settings.featureAttributes[{"Copies", "*MaxValue:"}] = {"999", "ignored"};
    // The start text is a marker: after a failed read it shows whether the call wrote to the
    // buffer.
    char buffer[16] = "untouched";

    EXPECT_EQ(GetSettingValue(&owner, "Duplex", sizeof buffer, buffer), 1);
    EXPECT_STREQ(buffer, "LongEdge");
    EXPECT_EQ(GetModelKeyword(&owner, "*CapSupport_JBA:", sizeof buffer, buffer), 1);
    EXPECT_STREQ(buffer, "True");
    EXPECT_EQ(GetOptionAttribute(&owner, "Copies", "*MaxValue:", sizeof buffer, buffer), 1);
    EXPECT_STREQ(buffer, "999");

    std::strcpy(buffer, "untouched");
    // Absence returns 0 and leaves the buffer alone, so a default put there beforehand survives.
    EXPECT_EQ(GetSettingValue(&owner, "Missing", sizeof buffer, buffer), 0);
    EXPECT_EQ(GetModelKeyword(&owner, "*Missing:", sizeof buffer, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");

    // "LongEdge" and its zero need nine bytes: eight is refused, not cut.
    EXPECT_EQ(GetSettingValue(&owner, "Duplex", 8, buffer), 0);
    // A refused value empties the buffer, unlike an absent one. The return code is 0 in both
    // cases, so a caller can't tell them apart by it.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetSettingValue(&owner, "Duplex", 9, buffer), 1);

    FakeOwner empty;  // no manager
    std::strcpy(buffer, "untouched");
    // An owner without a manager and a null owner both behave like an absent value: 0, with
    // nothing written.
    EXPECT_EQ(GetSettingValue(&empty, "Duplex", sizeof buffer, buffer), 0);
    EXPECT_EQ(GetSettingValue(nullptr, "Duplex", sizeof buffer, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(DoorsTest, PjlMaxLengthAndMailbox) {
    // The number is taken from the leading digits, so "32chars" gives 32 and the rest is ignored.
    settings.optionAttributes[{"PJLInfo", "JOAU", "*MaxLength:"}] = {"32chars"};
    DWORD length = 7;
    EXPECT_EQ(GetPjlInfoMaxLength(&owner, "JOAU", &length), 1);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(GetPjlInfoMaxLength(&owner, "ACNA", &length), 0);

    WCHAR mailbox[kMailboxNumberChars];
    EXPECT_EQ(GetMailboxNumber(&owner, mailbox), 0);
    // Long text is cut here, not refused: 600 characters come back as 511 plus the zero, and the
    // call still returns 1. GetSettingValue treats long text the other way.
    settings.displayNames["MailboxNumber"] = std::u16string(600, u'7');
    EXPECT_EQ(GetMailboxNumber(&owner, mailbox), 1);
    EXPECT_EQ(std::u16string(mailbox).size(), 511u);
}

TEST_F(DoorsTest, AdjustSettingsForPdl) {
    CJobInfoBlock jobInfo;
    // The job block stands for the application's choice. It stays the same for all three steps
    // below; only the settings change, and they alone decide the outcome.
    jobInfo.SetString(kJobItemMailboxOutputMethod, "MailBin3");

    // PostScript: nothing changes, offset stacking included.
    settings.options = {{"PDLKind", "PS"}, {"OutputMethod", "MailBin3"}, {"OffsetStacking", "On"}};
    EXPECT_FALSE(AdjustSettingsForPdl(&settings, &jobInfo));
    EXPECT_EQ(settings.options["OffsetStacking"], "On");

    // A mailbox output turns offset stacking off even when the mailbox
    // choice itself stays.
    settings.options["PDLKind"] = "PCLXL";
    EXPECT_FALSE(AdjustSettingsForPdl(&settings, &jobInfo));
    EXPECT_EQ(settings.options["OffsetStacking"], "None");
    // The false result does not mean that the settings are unchanged: OffsetStacking has just gone
    // from On to None. It goes together with no prepare call.
    EXPECT_EQ(settings.prepareCalls, 0);

    // The application's system mailbox goes into the settings.
    settings.options = {{"PDLKind", "PCLXL"},
                        {"SpecifyMailboxBin", "System"},
                        {"OutputMethod", "Tray"},
                        {"OutputBin", "TopTray"},
                        {"OffsetStacking", "On"}};
    // With SpecifyMailboxBin set to System, the job's MailBin3 replaces Tray. This is the one case
    // that returns true, and the one that raises prepareCalls, from 0 to 1.
    EXPECT_TRUE(AdjustSettingsForPdl(&settings, &jobInfo));
    EXPECT_EQ(settings.options["OutputMethod"], "MailBin3");
    // OutputBin gets MainBin3, with an n, while OutputMethod keeps MailBin3 as the job gave it.
    // The two strings are not interchangeable.
    EXPECT_EQ(settings.options["OutputBin"], "MainBin3");
    EXPECT_EQ(settings.options["OffsetStacking"], "None");
    EXPECT_EQ(settings.prepareCalls, 1);
}

TEST_F(DoorsTest, ScrambledPasswordFillsItsField) {
    char out[kScrambledPasswordBytes];
    ASSERT_EQ(ScramblePasswordText("abcdefghijkl", out), 1);
    // Twelve characters come out as sixteen, so the stored form needs seventeen bytes with its
    // zero.
    EXPECT_EQ(std::strlen(out), 16u);
    EXPECT_EQ(std::string(out).find("abc"), std::string::npos);
    // The same text gives the same stored form; another text another one.
    char again[kScrambledPasswordBytes];
    ScramblePasswordText("abcdefghijkl", again);
    EXPECT_STREQ(out, again);
    // Only the last of the twelve characters differs, so this fails if the end of the text does
    // not reach the stored form.
    ScramblePasswordText("abcdefghijkm", again);
    EXPECT_STRNE(out, again);
}

TEST_F(DoorsTest, DeviceFontByName) {
    // The zero fill matters: the copies below write no terminator, so each name ends at the zeros
    // already in its entry. The third entry keeps an empty name, which the search for "Gothic"
    // must not take as a match.
    DeviceFaceNameEntry table[3] = {};
    std::u16string first = u"Mincho";
    // Its UTF-8 bytes end in a lone lead byte of code page 932.
    std::u16string second = u"\u3042";
    std::copy(first.begin(), first.end(), table[0].fontName);
    std::copy(second.begin(), second.end(), table[1].fontName);
    EXPECT_EQ(FindDeviceFontByName(table, "Mincho"), &table[0]);
    // E3 81 82 is the UTF-8 form of U+3042. Read as code page 932, E3 81 would be one character
    // and 82 would wait for a second byte, so the name has to be compared as UTF-8.
    EXPECT_EQ(FindDeviceFontByName(table, "\xe3\x81\x82"), &table[1]);
    EXPECT_EQ(FindDeviceFontByName(table, "Gothic"), nullptr);
}

TEST_F(DoorsTest, JobInfoIdentityAndJobType) {
    EXPECT_EQ(GetJobInfoIdentity(&owner, nullptr), 0);
    JobInfoIdentity identity{};
    EXPECT_EQ(GetJobInfoIdentity(&owner, &identity), 0);  // no document
    CJobInfoBlock jobInfo;
    jobInfo.SetString(kJobItemDocumentName, "Report");
    // Fifteen characters are the longest a dotted IPv4 address can be, so the identity's field
    // must hold sixteen with the zero.
    jobInfo.SetString(kJobItemHostAddress, "192.168.100.200");
    jobInfo.SetString(kJobItemJobType, "Normal");
    owner.jobInfo = &jobInfo;
    ASSERT_EQ(GetJobInfoIdentity(&owner, &identity), 1);
    EXPECT_EQ(std::u16string(identity.documentName), u"Report");
    EXPECT_EQ(std::u16string(identity.hostAddress), u"192.168.100.200");

    char type[kJobTypeNameBytes];
    EXPECT_EQ(GetJobTypeName(type, &jobInfo), 1);
    EXPECT_STREQ(type, "Normal");
    // A missing job block still counts as success here and gives an empty name, replacing the
    // "Normal" of the call before. GetJobInfoIdentity returns 0 in that case.
    EXPECT_EQ(GetJobTypeName(type, nullptr), 1);
    EXPECT_STREQ(type, "");
}

// Adds an installed printer and an open handle to the fake settings. The machine is a member, so
// it is destroyed only after TearDown has closed the handle that depends on it.
class DoorsMachineTest : public DoorsTest {
  protected:
    void SetUp() override {
        // The base SetUp is hidden by this override and must be called by hand, or the owner would
        // have no manager.
        DoorsTest::SetUp();
        const std::u16string name = machine.InstallPrinter();
        // Full access is asked for because the test writes printer data through this handle, and
        // the spooler grants that only to handles opened with administer rights.
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(name.c_str()), &owner.printer, &all));
    }
    void TearDown() override { ClosePrinter(owner.printer); }
    TestMachine machine;
};

TEST_F(DoorsMachineTest, ResourceStringDllFromPrinterData) {
    WCHAR path[kResourceDllPathChars];
    // Neither printer data nor a description.
    EXPECT_EQ(GetResourceStringDllPath(&owner, path), 0);
    // The value name must keep this spelling, since the lookup reads the same one; a corrected
    // spelling here would make it find nothing.
    ASSERT_TRUE(SetPrinterDataString(owner.printer, u"", u"ResourseStringdll", u"kelstr.dll"));
    ASSERT_EQ(GetResourceStringDllPath(&owner, path), 1);
    EXPECT_EQ(std::u16string(path), u"kelstr.dll");
    // A stored value too long for the buffer is refused.
    ASSERT_TRUE(
        SetPrinterDataString(owner.printer, u"", u"ResourseStringdll", std::u16string(260, u'x')));
    EXPECT_EQ(GetResourceStringDllPath(&owner, path), 0);
    // The buffer still held "kelstr.dll" from the successful call, so the zero in front shows that
    // a refusal clears it.
    EXPECT_EQ(path[0], 0);
}

TEST(DoorsSampleTest, ResourceStringDllFromTheDescriptionListWithoutItsBlank) {
    TestMachine machine;
    // The install runs as a separate program on this machine's root. The calls below see the
    // printer only through what that run left there, hence the fatal check on its exit code, with
    // the output as the message.
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::u16string name = u"Larkfield LC-450";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    rendertest::FakeOwner owner;
    ASSERT_TRUE(OpenPrinterW(name.data(), &owner.printer, &all));
    // The description is the second source for the name, used when printer data has none.
    owner.description = CDXDSingleton::GetInstance().GetDescription(owner.printer);
    ASSERT_NE(owner.description, nullptr);
    // The sample lists "lc450str.dll, lc450ui.dll".
    WCHAR path[kResourceDllPathChars];
    // The second name in the list is the one returned, and the blank after the comma is dropped;
    // with it the file name would be wrong.
    ASSERT_EQ(GetResourceStringDllPath(&owner, path), 1);
    EXPECT_EQ(std::u16string(path), u"lc450ui.dll");
    std::u16string stored;
    // After the lookup the name is in printer data too, already trimmed, so a later lookup can be
    // answered from there.
    ASSERT_TRUE(GetPrinterDataString(owner.printer, u"", u"ResourseStringdll", stored));
    EXPECT_EQ(stored, u"lc450ui.dll");
    ClosePrinter(owner.printer);
}

// ---- Paper utility ----------------------------------------------------------------------

class PaperTest : public DoorsTest {
  protected:
    // Plants the same facts in different spellings, so that the readers must accept each. Codes
    // come as hexadecimal ("0x0009" is 9) and as decimal. Dimensions come as two list items for A4
    // and as one string with a blank for Letter. User has A4's dimension but code 256, so a search
    // by dimension has two candidates of the same size.
    void SetUp() override {
        DoorsTest::SetUp();
        settings.optionLists["PaperSize"] = {"Letter", "A4", "User"};
        settings.optionAttributes[{"PaperSize", "A4", "*DdmMap:"}] = {"0x0009"};
        settings.optionAttributes[{"PaperSize", "Letter", "*DdmMap:"}] = {"1"};
        settings.optionAttributes[{"PaperSize", "User", "*DdmMap:"}] = {"256"};
        settings.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {"210000", "297000"};
        settings.optionAttributes[{"PaperSize", "Letter", "PaperDimension"}] = {"215900 279400"};
        settings.optionAttributes[{"PaperSize", "User", "PaperDimension"}] = {"210000", "297000"};
        settings.optionAttributes[{"PaperSize", "A4", "ImageableArea"}] = {"10", "20", "30", "40"};
    }
};

TEST_F(PaperTest, PaperCodes) {
    // One object serves every case below, so it has to read the options from the settings on each
    // call and not keep an earlier answer.
    CMKPaperUtility paper(&settings);
    // SpecifySize and NoMap have no *DdmMap: entry, and both give 256, the code that User is
    // mapped to above.
    struct Case {
        const char* option;
        WORD code;
    } cases[] = {{"SpecifySize", 256}, {"A4", 9}, {"Letter", 1}, {"NoMap", 256}};
    for (const Case& c : cases) {
        settings.options["PaperSize"] = c.option;
        EXPECT_EQ(paper.GetPaperSizeCode(), c.code) << c.option;
    }
    // A map entry that exists but is not a number gives 0, which differs from the 256 of a missing
    // entry.
    settings.optionAttributes[{"PaperSize", "Bad", "*DdmMap:"}] = {"nine"};
    settings.options["PaperSize"] = "Bad";
    EXPECT_EQ(paper.GetPaperSizeCode(), 0);

    // The output paper has its own rules: INITIAL gives 267 without any map entry, a normal name
    // goes through the map as before, and an absent option gives 0.
    settings.options["OutputPaperSize"] = "INITIAL";
    EXPECT_EQ(paper.GetOutputPaperSizeCode(), 267);
    settings.options["OutputPaperSize"] = "Letter";
    EXPECT_EQ(paper.GetOutputPaperSizeCode(), 1);
    settings.options.erase("OutputPaperSize");
    EXPECT_EQ(paper.GetOutputPaperSizeCode(), 0);
}

TEST_F(PaperTest, PaperByDimension) {
    CMKPaperUtility paper(&settings);
    // Both sides may be off by less than 1000. Here each is 500 off A4's 210000 by 297000; the
    // next pair is 100 and 400 off Letter.
    EXPECT_EQ(paper.FindPaperCodeByDimension(210500, 296500), 9);
    EXPECT_EQ(paper.FindPaperCodeByDimension(216000, 279000), 1);
    // Exactly 1000 units off is not a match; the user size is never one.
    EXPECT_EQ(paper.FindPaperCodeByDimension(211000, 297000), 0);
}

TEST_F(PaperTest, MarginsPerPaperOrGeneral) {
    // Three numbered entries are tried for the current paper. The first is NotDefined, the second
    // names Letter, the third names A4 and supplies 1 to 4. The plain Margins_ values, 10 to 40,
    // are there to show if the wrong set is used.
    settings.options = {{"SpecifyMargins", "On"},
                        {"SpecifyMarginsPaperSize", "On"},
                        {"PaperSize", "A4"},
                        {"dmPaperSize", "9"},
                        {"MarginsEntry1_PaperSize", "NotDefined"},
                        {"MarginsEntry2_PaperSize", "Letter"},
                        {"MarginsEntry3_PaperSize", "A4"},
                        {"MarginsEntry3_Left", "1"},
                        {"MarginsEntry3_Right", "2"},
                        {"MarginsEntry3_Top", "3"},
                        {"MarginsEntry3_Bottom", "4"},
                        {"Margins_Left", "10"},
                        {"Margins_Right", "20"},
                        {"Margins_Top", "30"},
                        {"Margins_Bottom", "40"}};
    MarginRecord record{};
    ASSERT_EQ(GetSpecifiedMargins(&owner, &record), 1);
    EXPECT_EQ(record.paperCode, 9);
    // sizeCode tells which set was taken: 9 for the paper's own entry, 256 for the general margins
    // further down.
    EXPECT_EQ(record.sizeCode, 9);
    EXPECT_EQ(record.left, 1);
    EXPECT_EQ(record.bottom, 4);

    // With the third entry renamed to A3, no entry fits A4 any longer, and the general margins
    // apply.
    settings.options["MarginsEntry3_PaperSize"] = "A3";
    ASSERT_EQ(GetSpecifiedMargins(&owner, &record), 1);
    EXPECT_EQ(record.sizeCode, 256);
    EXPECT_EQ(record.left, 10);
    EXPECT_EQ(record.bottom, 40);

    // A margin that cannot be read leaves the whole record 0.
    settings.options.erase("Margins_Top");
    EXPECT_EQ(GetSpecifiedMargins(&owner, &record), 0);
    // The record held 9 and 10 from the earlier calls, so these zeros show that a failure clears
    // it, though the left margin itself could be read.
    EXPECT_EQ(record.paperCode, 0);
    EXPECT_EQ(record.left, 0);

    settings.options["SpecifyMargins"] = "Off";
    EXPECT_EQ(GetSpecifiedMargins(&owner, &record), 0);
}

TEST_F(PaperTest, DoorsOfPaperNamesAndSizes) {
    LONG a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(GetImageableAreaOf(&owner, "A4", &a, &b, &c, &d), 1);
    // The stored list is 10, 20, 30, 40 and the outputs receive its fourth, first, third and
    // second items. Arguments passed in stored order would end up with the wrong edges.
    EXPECT_EQ((std::vector<LONG>{a, b, c, d}), (std::vector<LONG>{40, 10, 30, 20}));
    LONG width = 0, height = 0;
    ASSERT_EQ(GetPaperDimensionOf(&owner, "Letter", &width, &height), 1);
    EXPECT_EQ(width, 215900);
    // The output paper falls back on the paper's dimension.
    ASSERT_EQ(GetOutputPaperDimension(&owner, "A4", &width, &height), 1);
    EXPECT_EQ(height, 297000);
    // A paper without a PaperDimension attribute gives 0; there is no built-in size to fall back
    // on.
    EXPECT_EQ(GetPaperDimensionOf(&owner, "A5", &width, &height), 0);

    char name[kPaperNameBytes];
    settings.options["PaperSize"] = "A4";
    // INITIAL is not a paper of its own: the name returned is that of the PaperSize option, "A4".
    settings.options["OutputPaperSize"] = "INITIAL";
    ASSERT_EQ(GetOutputPaperSizeName(&owner, name), 1);
    EXPECT_STREQ(name, "A4");
    // Forty characters do not fit the name buffer. The call refuses them and empties the buffer,
    // as GetSettingValue does.
    settings.options["OutputPaperSize"] = std::string(40, 'L');
    EXPECT_EQ(GetOutputPaperSizeName(&owner, name), 0);
    EXPECT_STREQ(name, "");

    WCHAR form[kFormNameChars];
    EXPECT_EQ(GetPaperFormName(&owner, "A4", form), 0);
    // The form name counts only while its type is 1. The name stays planted when the type becomes
    // 2 below, yet the call returns 0.
    settings.formTypes[{"PaperSize", "A4"}] = 1;
    settings.formNames[{"PaperSize", "A4"}] = u"A4 (210 x 297 mm)";
    ASSERT_EQ(GetPaperFormName(&owner, "A4", form), 1);
    EXPECT_EQ(std::u16string(form), u"A4 (210 x 297 mm)");
    settings.formTypes[{"PaperSize", "A4"}] = 2;  // not a form of the database
    EXPECT_EQ(GetPaperFormName(&owner, "A4", form), 0);
}

TEST_F(PaperTest, SelectedPaperDefaults) {
    char name[kPaperNameBytes] = {};
    // The return value is the paper code and the buffer gets the matching name. With no owner at
    // all the answer is the built-in A4, code 9.
    EXPECT_EQ(GetSelectedPaperSize(nullptr, name, sizeof name), 9);
    EXPECT_STREQ(name, "A4");
    // No PaperSize option is set, so the feature's default decides, and its code comes from
    // Letter's *DdmMap: entry, 1.
    settings.featureAttributes[{"PaperSize", "*DefaultOption:"}] = {"Letter"};
    EXPECT_EQ(GetSelectedPaperSize(&owner, name, sizeof name), 1);
    EXPECT_STREQ(name, "Letter");
    settings.featureAttributes.clear();
    // Without a stored default the answer goes back to A4, and the "Letter" of the previous call
    // is overwritten.
    EXPECT_EQ(GetSelectedPaperSize(&owner, name, sizeof name), 9);
    EXPECT_STREQ(name, "A4");
}

// ---- Support utilities -------------------------------------------------------------------

TEST(RenderSupport, WideNumbers) {
    // The whole text must be a number: decimal digits, or hexadecimal ones after 0x or 0X. A sign,
    // a trailing letter, an empty text and a bare prefix all fail. The last rows mark the 32-bit
    // limit: 4294967295 is the largest value accepted, and one more fails in either notation.
    struct Case {
        const char16_t* text;
        bool ok;
        DWORD value;
    } cases[] = {{u"0x1F", true, 31},       {u"0X1f", true, 31},
                 {u"12", true, 12},         {u"12a", false, 0},
                 {u"0x", false, 0},         {u"", false, 0},
                 {u"-1", false, 0},         {u"4294967295", true, 0xFFFFFFFF},
                 {u"4294967296", false, 0}, {u"0x100000000", false, 0}};
    for (const Case& c : cases) {
        DWORD value = 77;
        EXPECT_EQ(ParseWideNumber(c.text, &value), c.ok ? 1 : 0);
        EXPECT_EQ(value, c.ok ? c.value : 77u);  // nothing written on failure
    }
}

TEST(RenderSupport, CountryDefaults) {
    TestMachine machine;
    // The reduced column is the same series asked for with true as second argument: 3 becomes 0
    // and 2 becomes 1, while 4 and 0 stay. Country 999 shows the answer for an unlisted code: A4
    // with series 0.
    struct Case {
        const char16_t* country;
        WORD a4;
        BYTE series;
        BYTE reduced;
        BYTE switch8K16K;
    } cases[] = {{u"55", 1, 3, 0, 0},  {u"593", 1, 3, 0, 0}, {u"86", 1, 2, 1, 1},
                 {u"1", 0, 4, 4, 0},   {u"52", 0, 3, 0, 0},  {u"44", 1, 0, 0, 0},
                 {u"999", 1, 0, 0, 0}, {u"852", 1, 2, 1, 1}};
    for (const Case& c : cases) {
        // The reset comes before each new country, so that no answer kept from the previous one is
        // returned again.
        ResetRenderSupportState();
        ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", c.country));
        // Seven appears in no row, so an output that was never written cannot pass by chance.
        WORD flag = 7;
        BYTE series = 7;
        ASSERT_EQ(GetLocaleA4Flag(&flag), 1);
        EXPECT_EQ(flag, c.a4);
        ASSERT_EQ(GetLocalePaperSeries(&series, false), 1);
        EXPECT_EQ(series, c.series);
        GetLocalePaperSeries(&series, true);
        EXPECT_EQ(series, c.reduced);
        EXPECT_EQ(GetLocale8K16KSwitch(), c.switch8K16K);
    }
    // Keeps the last country's answers from reaching tests that run later in the same process.
    ResetRenderSupportState();
}

TEST(RenderSupport, JobUserName) {
    TestMachine machine;
    WCHAR buffer[64];
    DWORD size = 64;
    // Leading blanks are dropped, the ideographic space U+3000 included.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"  \u3000alice"));
    const WCHAR* name = GetJobUserName(buffer, &size);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"alice");

    // A service account: the machine's default user name.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"SYSTEM"));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string bob = u"bob";
    // The size is in bytes and counts the terminator: (3 + 1) * 2 = 8 for "bob".
    RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(bob.c_str()),
                   static_cast<DWORD>((bob.size() + 1) * 2));
    // The size is passed by pointer and may have been changed by the call before, so it is set
    // again each time.
    size = 64;
    name = GetJobUserName(buffer, &size);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"bob");

    // A name made only of blanks is empty once trimmed, so the last fallback is reached.
    const std::u16string blanks = u"   ";
    RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(blanks.c_str()),
                   static_cast<DWORD>((blanks.size() + 1) * 2));
    RegCloseKey(key);
    size = 64;
    // Null does not mean an untouched buffer here: the substitute name has still been written to
    // it. Callers that need a name should look there.
    EXPECT_EQ(GetJobUserName(buffer, &size), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"UnknownUser");
}

TEST(RenderSupport, HostProcess) {
    PfSetProcessCommandLine(u"C:\\Windows\\System32\\SPLWOW64.EXE 1234");
    EXPECT_EQ(GetHostExecutableName(), u"SPLWOW64.EXE");
    EXPECT_EQ(IsHostSplwow64(), 1);
    EXPECT_EQ(UseFullHookTable(), 0);
    // The path is quoted because it contains a blank. In this host both answers are the reverse of
    // those above.
    PfSetProcessCommandLine(u"\"C:\\Program Files\\kel\\kelhost.exe\" print");
    EXPECT_EQ(IsHostSplwow64(), 0);
    EXPECT_EQ(UseFullHookTable(), 1);
    // The command line belongs to the process, not to the test, so it is emptied for the tests
    // that follow.
    PfSetProcessCommandLine(u"");
}

TEST_F(DoorsTest, CapabilityFlags) {
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    pdev.owner = &owner;
    settings.globals["*CapSupport_JBA:"] = "True";
    settings.globals["*CapSupport_RYOBI_FONT:"] = "TrueX";
    settings.globals["*CapSupport_CONST_BOXPRINT:"] = "True";
    EXPECT_EQ(IsCapabilitySupported(&pdev, kCapJba), 1);
    EXPECT_EQ(IsCapabilitySupported(&pdev, kCapRyobiFont), 0);  // "True" with its zero only
    EXPECT_EQ(IsCapabilitySupported(&pdev, kCapConstBoxPrint), 1);
    EXPECT_EQ(IsCapabilitySupported(&pdev, kCapHeiseiFont), 0);  // absent
    EXPECT_EQ(IsCapabilitySupported(&pdev, kCapNever), 0);
    // This flag is supported without any keyword behind it, whereas an unknown number gives 0.
    EXPECT_EQ(IsCapabilitySupported(&pdev, 0x20000), 1);
    EXPECT_EQ(IsCapabilitySupported(&pdev, 0x12345), 0);

    settings.globals["*RMDeviceMode:"] = "DIRECTFAX";
    EXPECT_EQ(GetDeviceModeNumber(&pdev), 2);
    // The mode name is compared with its case: the same word in small letters gives 0.
    settings.globals["*RMDeviceMode:"] = "directfax";
    EXPECT_EQ(GetDeviceModeNumber(&pdev), 0);

    // Both ends of the range are planted, each under its own attribute; a feature with neither,
    // such as Zoom, gives 0.
    settings.featureAttributes[{"Copies", "*MinValue:"}] = {"1"};
    settings.featureAttributes[{"Copies", "*MaxValue:"}] = {"9999"};
    LONG low = 0, high = 0;
    ASSERT_EQ(GetFeatureValueRange(&owner, "Copies", &low, &high), 1);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 9999);
    EXPECT_EQ(GetFeatureValueRange(&owner, "Zoom", &low, &high), 0);

    settings.featureAttributes[{"FormFolder", "*DefaultOption:"}] = {"C:\\Forms"};
    // The closing backslash is added to the stored folder, so a file name can be appended
    // directly.
    EXPECT_EQ(GetFormFolder(&pdev), u"C:\\Forms\\");
}

TEST(RenderSupport, NoResourceLibraryGivesDefaults) {
    WCHAR name[32];
    // The index counts from zero and the name from one, so index 4 gives "Custom5".
    ASSERT_EQ(GetCustomFormName(4, name, 32), 1);
    EXPECT_EQ(std::u16string(name), u"Custom5");
    DWORD language = 7;
    ASSERT_EQ(GetLanguageNumber(&language), 1);
    EXPECT_EQ(language, 0u);
    // Left uninitialised on purpose of the check: the values compared below can come only from the
    // fill.
    ResourceDefaultRecord record;
    FillResourceDefaultRecord(&record);
    EXPECT_EQ(record.weight, 400);
    EXPECT_EQ(record.tail[2], 2);
    EXPECT_EQ(std::u16string(record.name), u"Undefined");
    // No use counted, nothing to free.
    FreeResourceDll();
    EXPECT_EQ(GetResourceDllUseCount(), 0u);
}

TEST(RenderSupport, TextConversions) {
    TestMachine machine;
    std::unique_ptr<char[]> narrow;
    DWORD length = 0;
    ASSERT_EQ(WideToAnsiAlloc(u"caf\u00e9", narrow, &length), 1);
    // The two directions count differently. This length leaves out the zero: four characters, four
    // bytes, with the accented letter as the single byte E9. The wide direction below reports 4
    // for three characters.
    EXPECT_EQ(length, 4u);
    EXPECT_STREQ(narrow.get(), "caf\xe9");
    std::unique_ptr<WCHAR[]> wide;
    ASSERT_EQ(AnsiToWideAlloc("abc", wide, &length), 1);
    EXPECT_EQ(length, 4u);  // with the zero
    EXPECT_EQ(std::u16string(wide.get()), u"abc");
    EXPECT_EQ(WideToAnsiAlloc(nullptr, narrow, &length), 0);
}

}  // namespace
