/*
 * Checks the exact header text that single job-control items write for document names, device
 * accounts, address names and the sequence number. A fake manager supplies device features and
 * limits, a job block supplies the job data, and ItemLines runs one item over the two.
 * Table-driven tests build a new manager and block for each row, so no setting carries over from
 * one row to the next. The last test runs CJclMaker over one job and checks where these lines fall
 * among the other items for three PDL kinds.
 */
#include "framework/jobcontrol/header_items/jcl_document_items.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/jobcontrol/header_items/jcl_identity_items.h"
#include "framework/jobcontrol/jcl_maker.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"
#include "platform/machine.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// Each item runs over a manager and a block with a PDL kind.
using jctest::ItemLines;
using jctest::SetOwnerInfo;

// Puts the value in as given, so an empty value still makes a line: Attr("JOEP", "") is @PJL SET
// JOBATTR="@JOEP=" and not "". A case that expects no line has to use a plain "". The default CR
// LF is the line end of PostScript headers; tests for GWL and PCL XL pass "\n".
std::string Attr(const std::string& code, const std::string& value, const char* lineEnd = "\r\n") {
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"" + lineEnd;
}

// JOBNAME is a PJL setting of its own, not a JOBATTR, so Attr cannot build it. The line end is
// fixed to CR LF, which is why the GWL header test below spells its JOBNAME line out.
std::string JobName(const std::string& name) { return "@PJL SET JOBNAME=\"" + name + "\"\r\n"; }

// Where a device names its documents.
enum Device { kMfDevice, kPrinter, kPrinterSameAsMf };

// An MF device is the one with neither feature, so nothing is added for it. The "same as MF" case
// needs both features: it is still a printer, but takes its document names and limits the MF way.
void SetDevice(FakeManager& manager, Device device) {
    if (device == kMfDevice) return;
    manager.AddFeature("pfsst_DeviceType", {}, "Printer");
    if (device == kPrinterSameAsMf)
        manager.AddFeature("pfsst_PJLDocNameSameAsMF_Ponly", {}, "True");
}

}  // namespace

// JOBNAME is written for the secure, sample, delayed and mailbox jobs and left out for normal, fax
// and form jobs. A name over the limit is handled by device: a plain printer drops the line, while
// an MF device, or a printer set to act like one, cuts the name. "Quarterly-1" has 11 bytes, so
// the limit of 10 leaves "Quarterly-".
TEST(JclDocumentItems, JobNameOfHeldJobs) {
    TestMachine machine;
    const std::string eleven = "Quarterly-1";  // one byte over the limit of 10
    const struct {
        const char* what;
        const char* jobType;
        Device device;
        std::string name;
        std::string expected;  // the name written, "" for no line
    } cases[] = {
        {"normal job", "NormalPrint", kMfDevice, "Report", ""},
        {"secure", "SecurePrint", kMfDevice, "Report", "Report"},
        {"sample", "SamplePrint", kMfDevice, "Report", "Report"},
        {"delayed", "DelayedPrint", kMfDevice, "Report", "Report"},
        {"mailbox", "SaveToMailBox", kMfDevice, "Report", "Report"},
        {"fax", "Fax", kMfDevice, "Report", ""},
        {"form", "Form", kMfDevice, "Report", ""},
        {"exactly the limit on a printer", "SecurePrint", kPrinter, "Quarterly-", "Quarterly-"},
        {"over the limit on a printer", "SecurePrint", kPrinter, eleven, ""},
        {"over the limit, same as MF", "SecurePrint", kPrinterSameAsMf, eleven, "Quarterly-"},
        {"over the limit on an MF device", "SecurePrint", kMfDevice, eleven, "Quarterly-"},
        {"empty name", "SecurePrint", kMfDevice, "", ""},
        {"blanks only", "SecurePrint", kMfDevice, "   ", ""},
        // A line break would end the JOBNAME command early; the line is left
        // out rather than let the name start a command of its own.
        {"line break", "SecurePrint", kMfDevice, "a\nb", ""},
        // An escape byte could leave job-control mode, and a double quote
        // would end the quoted name early: both leave the line out too.
        {"universal exit", "SecurePrint", kMfDevice, "a\x1B%-12345X", ""},
        {"double quote", "SecurePrint", kMfDevice, "a\" HOLD=OFF", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        SetDevice(manager, c.device);
        // Both features get the same limit, so no row depends on which of them the device reads.
        // The next test tells the two apart.
        manager.SetOptionAttribute("PJLInfo", "JOBNAME", "*MaxLength:", {"10"});
        manager.SetOptionAttribute("MFPJLInfo_Ponly", "JOBNAME", "*MaxLength:", {"10"});
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.jobType);
        block.SetString(kJobItemDocumentName, c.name.c_str());
        // An empty expectation must not go through JobName, which would ask for a line with an
        // empty quoted name instead of no line.
        EXPECT_EQ(ItemLines<CJclItem_JOBNAME>(manager, block),
                  c.expected.empty() ? "" : JobName(c.expected));
    }
}

// Each block below starts with a new manager and then changes it step by step. The order of these
// steps matters, since each expectation rests on the settings made above it in its block.
TEST(JclDocumentItems, JobNameLimitsAndCharacterRules) {
    TestMachine machine;
    // Makes a new job block on each call, so only the manager carries state from one expectation
    // to the next. The job type has to be a held one, because a normal job writes no JOBNAME at
    // all.
    auto held = [](FakeManager& manager, const char* name) {
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, "SecurePrint");
        block.SetString(kJobItemDocumentName, name);
        return ItemLines<CJclItem_JOBNAME>(manager, block);
    };
    {
        // The limit comes from the feature the device names by.
        FakeManager manager;
        // This device looks for its limit under "MFPJLInfo_Ponly". The limit of 10 set under
        // "PJLInfo" therefore does not count, and with no limit found the line is left out.
        SetDevice(manager, kPrinterSameAsMf);
        manager.SetOptionAttribute("PJLInfo", "JOBNAME", "*MaxLength:", {"10"});
        EXPECT_EQ(held(manager, "Report"), "");
        // The first value counts, and only its leading number: "3 bytes" gives 3, so "Report"
        // becomes "Rep". Had the second value, 9, been used, all six letters would have stayed.
        manager.SetOptionAttribute("MFPJLInfo_Ponly", "JOBNAME", "*MaxLength:", {"3 bytes", "9"});
        EXPECT_EQ(held(manager, "Report"), JobName("Rep"));
    }
    {
        // The character rules count only for feature set "ZQ".
        FakeManager manager;
        manager.SetOptionAttribute("PJLInfo", "JOBNAME", "*MaxLength:", {"10"});
        // The two values are hexadecimal byte bounds, here 41 to 5A, or "A" to "Z". The "r" of
        // "report" is 72 and falls outside, but this has no effect until the feature set is added
        // below.
        manager.SetOptionAttribute("PJLInfo", "JOBNAME", "*MinMaxSb:", {"41,5A"});
        EXPECT_EQ(held(manager, "report"), JobName("report"));
        manager.AddFeature("pfsst_FeatureSet", {}, "ZQ");
        EXPECT_EQ(held(manager, "report"), "");
        EXPECT_EQ(held(manager, "REPORT"), JobName("REPORT"));
    }
    {
        // A name typed for retrieval takes the place of the document name,
        // with no fallback when it fails its rules.
        FakeManager manager;
        manager.SetOptionAttribute("PJLInfo", "JOBNAME", "*MaxLength:", {"10"});
        // "Manual" is enough to give up the document name. While there is no "RetrieveDocName" to
        // read, the line is left out, although "Report" would have passed.
        manager.AddFeature("RetrieveDocType", {}, "Manual");
        EXPECT_EQ(held(manager, "Report"), "");  // no "RetrieveDocName"
        manager.AddFeature("RetrieveDocName", {}, "MINE");
        EXPECT_EQ(held(manager, "Report"), JobName("MINE"));
        // This manager has no feature set "ZQ", yet the range turns down the typed name "mine".
        // The document name "Report" passes further down in spite of its small letters. So the
        // range binds a typed name even where it does not bind the document name.
        manager.SetOptionAttribute("PJLInfo", "JOBNAME", "*MinMaxSb:", {"41,5A"});
        manager.SetCurrent("RetrieveDocName", "mine");
        EXPECT_EQ(held(manager, "Report"), "");
        manager.SetCurrent("RetrieveDocType", "Auto");
        EXPECT_EQ(held(manager, "Report"), JobName("Report"));
    }
    {
        FakeManager manager;  // no "*MaxLength:"
        // A missing limit does not mean an unlimited name: without a number to check against, no
        // line is written.
        EXPECT_EQ(held(manager, "Report"), "");
    }
}

// Unlike JOBNAME, ACNA is written for normal jobs as well as held ones; a form job gets none, even
// with a helper text. The helper text stands in for the document name before the limit is checked:
// on a plain printer "Quarterly-1" alone gives no line, but "Q1 report" with its 9 bytes is
// written. The helper text must pass the character checks too.
TEST(JclDocumentItems, DocumentNameAttribute) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* jobType;
        Device device;
        std::string name;
        const char* helper;    // item 33
        std::string expected;  // "" for no line
    } cases[] = {
        {"normal job", "NormalPrint", kMfDevice, "Report", nullptr, Attr("ACNA", "Report")},
        {"held job", "SecurePrint", kMfDevice, "Report", nullptr, Attr("ACNA", "Report")},
        {"form", "Form", kMfDevice, "Report", "Helper", ""},
        {"line feed", "NormalPrint", kMfDevice, "a\nb", nullptr, ""},
        {"carriage return", "NormalPrint", kMfDevice, "a\rb", nullptr, ""},
        // A double quote would end the quoted attribute early and leave the
        // rest of the name to be read as more of the command.
        {"double quote", "NormalPrint", kMfDevice, "a\"@HOLD=ON", nullptr, ""},
        {"double quote from the helper", "NormalPrint", kMfDevice, "Report", "Q\"1", ""},
        {"over the limit on a printer", "NormalPrint", kPrinter, "Quarterly-1", nullptr, ""},
        {"over the limit, same as MF", "NormalPrint", kPrinterSameAsMf, "Quarterly-1", nullptr,
         Attr("ACNA", "Quarterly-")},
        {"helper text", "NormalPrint", kPrinter, "Quarterly-1", "Q1 report",
         Attr("ACNA", "Q1 report")},
        {"empty name", "NormalPrint", kMfDevice, "", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        SetDevice(manager, c.device);
        manager.SetOptionAttribute("PJLInfo", "ACNA", "*MaxLength:", {"10"});
        manager.SetOptionAttribute("MFPJLInfo_Ponly", "ACNA", "*MaxLength:", {"10"});
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.jobType);
        block.SetString(kJobItemDocumentName, c.name.c_str());
        // Null leaves item 33 unset, so the item falls back to the document name.
        if (c.helper != nullptr) SetOwnerInfo(block, 33, c.helper);
        EXPECT_EQ(ItemLines<CJclItem_ACNA>(manager, block), c.expected);
    }
    // The character range needs the feature set "ZQ", which the table rows do not add, so it is
    // checked here on its own. No job type is set in this block, and ACNA is still written for a
    // name within the range.
    FakeManager manager;
    manager.AddFeature("pfsst_FeatureSet", {}, "ZQ");
    manager.SetOptionAttribute("PJLInfo", "ACNA", "*MaxLength:", {"10"});
    manager.SetOptionAttribute("PJLInfo", "ACNA", "*MinMaxSb:", {"41,5A"});
    CJobInfoBlock block;
    block.SetString(kJobItemDocumentName, "report");
    EXPECT_EQ(ItemLines<CJclItem_ACNA>(manager, block), "");
    block.SetString(kJobItemDocumentName, "REPORT");
    EXPECT_EQ(ItemLines<CJclItem_ACNA>(manager, block, kPdlGwl), Attr("ACNA", "REPORT", "\n"));
}

// Both items depend on the accounting system: with "None" they write nothing, even when helper
// texts are there. With "Device", choosing the billing ID still writes both lines, but with empty
// values. Helper texts win over that choice. A form job loses DAID but keeps JOEP.
TEST(JclDocumentItems, DeviceAccountPasswordAndId) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* system;
        const char* selection;
        const char* jobType;
        DWORD flags;
        bool helpers;  // items 28 and 31
        std::string expected;
    } cases[] = {
        {"accounting off", "None", "UserID", "NormalPrint", 0, true, ""},
        {"billing ID", "Device", "BillingID", "NormalPrint", 0, false,
         Attr("JOEP", "") + Attr("DAID", "")},
        {"stored", "Device", "UserID", "NormalPrint", 0, false,
         Attr("JOEP", "c2VjcmV0") + Attr("DAID", "A-7")},
        {"prompt", "Device", "UserID", "NormalPrint", 0x2, false,
         Attr("JOEP", "cHJvbXB0") + Attr("DAID", "P-7")},
        {"helper texts", "Device", "BillingID", "NormalPrint", 0, true,
         Attr("JOEP", "aGVscA==") + Attr("DAID", "H-7")},
        {"form job", "Device", "UserID", "Form", 0, false, Attr("JOEP", "c2VjcmV0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        manager.AddFeature("AccountingSystem", {}, c.system);
        manager.AddFeature("AccountIDSelection", {}, c.selection);
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.jobType);
        AccountRecord record{};
        // With flag 0x2 the items read the prompt fields instead of the stored ones, so DAID
        // changes from "A-7" to "P-7".
        record.flags = c.flags;
        // The stored and prompt fields hold different texts, so the output shows which pair was
        // read. The password texts are expected in the line exactly as they are set here.
        SetAccountField(record.accountId, 33, u"A-7");
        SetAccountField(record.jobOwnerPassword, 17, u"c2VjcmV0");
        SetAccountField(record.promptAccountId, 33, u"P-7");
        SetAccountField(record.promptJobOwnerPassword, 17, u"cHJvbXB0");
        ASSERT_TRUE(block.SetItem(kJobItemAccountRecord, &record, sizeof(record)));
        // Item 28 feeds JOEP and item 31 feeds DAID.
        if (c.helpers) {
            SetOwnerInfo(block, 28, "aGVscA==");
            SetOwnerInfo(block, 31, "H-7");
        }
        // The two results are joined, so an item that writes nothing just adds "" and the other
        // line can still be checked exactly.
        EXPECT_EQ(
            ItemLines<CJclItem_JOEP>(manager, block) + ItemLines<CJclItem_DAID>(manager, block),
            c.expected);
    }
}

// SFNA, SSNA and MSCF all need the switch "pfsst_ZO4520" at "On", a "DARAName" that can be read
// and is not empty, and a job that is not a form. "DADEName" decides only about its own line,
// SFNA. Names too long are cut, not dropped: with limits of 4 and 6, "Dest-1" becomes "Dest" and
// "Sales-West" becomes "Sales-".
TEST(JclDocumentItems, AddressNamesBehindTheSwitch) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* zo;  // null: unreadable
        const char* jobType;
        const char* range;        // "DARAName", null: unreadable
        const char* destination;  // "DADEName"
        std::string expected;     // SFNA, SSNA, MSCF in turn
    } cases[] = {
        {"on", "On", "NormalPrint", "Sales", "Dest",
         Attr("SFNA", "Dest", "\n") + Attr("SSNA", "Sales", "\n") + Attr("MSCF", "ON", "\n")},
        {"names cut to their limits", "On", "NormalPrint", "Sales-West", "Dest-1",
         Attr("SFNA", "Dest", "\n") + Attr("SSNA", "Sales-", "\n") + Attr("MSCF", "ON", "\n")},
        {"no destination", "On", "NormalPrint", "Sales", "",
         Attr("SSNA", "Sales", "\n") + Attr("MSCF", "ON", "\n")},
        {"no range", "On", "NormalPrint", "", "Dest", ""},
        {"range unreadable", "On", "NormalPrint", nullptr, "Dest", ""},
        {"switch off", "Off", "NormalPrint", "Sales", "Dest", ""},
        {"switch unreadable", nullptr, "NormalPrint", "Sales", "Dest", ""},
        {"form", "On", "Form", "Sales", "Dest", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        // Leaving a feature out of the fake manager is what makes it unreadable. An empty option
        // is a separate case, though for the range both end in no lines.
        if (c.zo != nullptr) manager.AddFeature("pfsst_ZO4520", {}, c.zo);
        if (c.range != nullptr) manager.AddFeature("DARAName", {}, c.range);
        manager.AddFeature("DADEName", {}, c.destination);
        // These limits belong to the name features themselves, not to an option under "PJLInfo" as
        // for JOBNAME and ACNA.
        manager.SetFeatureAttribute("DADEName", "*MaxLength:", {"4"});
        manager.SetFeatureAttribute("DARAName", "*MaxLength:", {"6"});
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.jobType);
        EXPECT_EQ(ItemLines<CJclItem_SFNA>(manager, block, kPdlGwl) +
                      ItemLines<CJclItem_SSNA>(manager, block, kPdlGwl) +
                      ItemLines<CJclItem_MSCF>(manager, block, kPdlGwl),
                  c.expected);
    }
    FakeManager manager;  // no limits: neither name is written
    manager.AddFeature("pfsst_ZO4520", {}, "On");
    manager.AddFeature("DARAName", {}, "Sales");
    manager.AddFeature("DADEName", {}, "Dest");
    CJobInfoBlock block;
    // MSCF has a fixed value and needs no limit, so it is still written. It depends on the range
    // name being there, not on SSNA having made a line.
    EXPECT_EQ(ItemLines<CJclItem_SFNA>(manager, block, kPdlGwl) +
                  ItemLines<CJclItem_SSNA>(manager, block, kPdlGwl) +
                  ItemLines<CJclItem_MSCF>(manager, block, kPdlGwl),
              Attr("MSCF", "ON", "\n"));
}

// The limit counts bytes in the machine's code page, but the cut must fall between characters.
// Half of a double-byte character would leave a stray lead byte just before the closing quote.
TEST(JclDocumentItems, AddressNameCutKeepsDoubleByteCharactersWhole) {
    TestMachine machine;
    // The code page must be set before the item converts the name. In 932 the last character of
    // the name becomes the two bytes 82 A0.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    FakeManager manager;
    manager.AddFeature("pfsst_ZO4520", {}, "On");
    // SFNA is written only when a range name is present, so this is needed even though the test
    // looks at the destination alone.
    manager.AddFeature("DARAName", {}, "Sales");
    manager.AddFeature("DADEName", {}, "x");
    // Takes the place of the option "x" given above, which only brings the feature into being.
    manager.SetOptionW("DADEName", u"ab\u3042");  // 4 bytes in code page 932
    CJobInfoBlock block;
    manager.SetFeatureAttribute("DADEName", "*MaxLength:", {"4"});
    EXPECT_EQ(ItemLines<CJclItem_SFNA>(manager, block, kPdlGwl), Attr("SFNA", "ab\x82\xA0", "\n"));
    // Three bytes would end between 82 and A0, so the whole character goes and "ab" is left, one
    // byte short of the limit.
    manager.SetFeatureAttribute("DADEName", "*MaxLength:", {"3"});
    EXPECT_EQ(ItemLines<CJclItem_SFNA>(manager, block, kPdlGwl), Attr("SFNA", "ab", "\n"));
}

// MDOC repeats the option of "NumberInSequence" and is left out when that feature cannot be read.
// Fax and form jobs get no line even though the feature is still set from the steps before.
TEST(JclDocumentItems, SequenceNumber) {
    TestMachine machine;
    FakeManager manager;
    CJobInfoBlock block;
    EXPECT_EQ(ItemLines<CJclItem_MDOC>(manager, block), "");
    manager.AddFeature("NumberInSequence", {}, "3");
    for (const char* type : {"NormalPrint", "SecurePrint", "SaveToMailBox"}) {
        block.SetString(kJobItemJobType, type);
        EXPECT_EQ(ItemLines<CJclItem_MDOC>(manager, block, kPdlPclXl), Attr("MDOC", "3", "\n"));
    }
    for (const char* type : {"Fax", "Form"}) {
        block.SetString(kJobItemJobType, type);
        EXPECT_EQ(ItemLines<CJclItem_MDOC>(manager, block), "");
    }
}

// The identity and document items in their places in both sequences.
TEST(JclDocumentItems, HeaderWithTheIdentityItems) {
    TestMachine machine;
    FakeManager manager;
    manager.AddFeature("AccountingSystem", {}, "Device");
    // "UseAll" brings both account pairs into the header: JOEP and DAID from the owner fields,
    // ACID and ACEP from the billing fields.
    manager.AddFeature("AccountIDSelection", {}, "UseAll");
    manager.AddFeature("NumberInSequence", {}, "2");
    manager.AddFeature("pfsst_ZO4520", {}, "On");
    // There is a range name but no "DADEName", so the GWL header below has MSCF and SSNA but no
    // SFNA.
    manager.AddFeature("DARAName", {}, "Sales");
    manager.SetFeatureAttribute("DARAName", "*MaxLength:", {"8"});
    // Without a limit, JOBNAME and ACNA would be missing from the headers below.
    for (const char* option : {"CNAM", "JOAU", "ACNA", "JOBNAME"})
        manager.SetOptionAttribute("PJLInfo", option, "*MaxLength:", {"32"});
    CJobInfoBlock block;
    block.SetString(kJobItemJobType, "SecurePrint");
    block.SetString(kJobItemDocumentName, "Report");
    // No login name (a fresh block carries the machine's): the owner comes
    // from the account record.
    block.SetString(kJobItemUserName, "");
    block.SetString(kJobItemComputerName, "HOST-7");
    // The stored text already holds "@HADR=", so the header only wraps it in a JOBATTR line.
    block.SetString(kJobItemHostAddressJclText, "@HADR=10.0.0.7");
    block.SetString(kJobItemMailAddress, "ann@example.org");
    AccountRecord record{};
    record.flags = kAccountFlagOwnerNameEntered;
    SetAccountField(record.jobOwnerName, 33, u"alice");
    SetAccountField(record.accountId, 33, u"A-7");
    SetAccountField(record.jobOwnerPassword, 17, u"c2VjcmV0");
    SetAccountField(record.billingId, 33, u"B-1");
    SetAccountField(record.billingPassword, 17, u"YmlsbA==");
    ASSERT_TRUE(block.SetItem(kJobItemAccountRecord, &record, sizeof(record)));
    const std::string uel = "\x1B%-12345X";

    // The same manager and block serve all three headers and only the PDL kind changes, so any
    // difference in the output comes from that kind.
    manager.AddFeature("PDLKind", {}, "PS");
    {
        CJclMaker maker(&manager, &block);
        std::string out;
        ASSERT_TRUE(maker.Make(out));
        // Among them the items of other kinds: pages per sheet, the held
        // secure job, no banner, the job-information comment.
        EXPECT_EQ(out, uel + "@PJL JOB MODE=PRINTER\r\n" +
                           "@PJL SET JOBATTR=\"@HADR=10.0.0.7\"\r\n" + Attr("CNAM", "HOST-7") +
                           Attr("NLPP", "1") + Attr("JOAU", "alice") + Attr("JOEP", "c2VjcmV0") +
                           Attr("DAID", "A-7") + Attr("ACID", "B-1") + Attr("ACEP", "YmlsbA==") +
                           Attr("ACNA", "Report") + "@PJL SET HOLD=STORE\r\n" + JobName("Report") +
                           Attr("BANR", "OFF") + Attr("JCRQ", "ann@example.org") +
                           Attr("MDOC", "2") +
                           "@PJL COMMENT ZQJOBINFO VERSION=1.3.0\r\n"
                           "@PJL COMMENT ZQJOBINFO BEGIN\r\n"
                           "@PJL COMMENT ZQJOBINFO END\r\n"
                           "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
    }
    // GWL has a sequence of its own, not just another line end: HOLD and JOBNAME move up behind
    // the JOB line, while the host address, owner and computer name come near the end. MSCF and
    // SSNA appear here and were not in the PostScript header, with the same settings.
    manager.SetCurrent("PDLKind", "GWL");
    {
        CJclMaker maker(&manager, &block);
        std::string out;
        ASSERT_TRUE(maker.Make(out));
        EXPECT_EQ(out, uel + "@PJL JOB MODE=PRINTER\n" + "@PJL SET HOLD=STORE\n" +
                           "@PJL SET JOBNAME=\"Report\"\n" + "@PJL SET RENDERMODE=GRAYSCALE\n" +
                           Attr("JOEP", "c2VjcmV0", "\n") + Attr("DAID", "A-7", "\n") +
                           Attr("ACID", "B-1", "\n") + Attr("ACEP", "YmlsbA==", "\n") +
                           Attr("ACNA", "Report", "\n") + Attr("BANR", "OFF", "\n") +
                           Attr("JCRQ", "ann@example.org", "\n") + Attr("NLPP", "1", "\n") +
                           "@PJL SET JOBATTR=\"@HADR=10.0.0.7\"\n" + Attr("JOAU", "alice", "\n") +
                           Attr("CNAM", "HOST-7", "\n") + Attr("MDOC", "2", "\n") +
                           Attr("MSCF", "ON", "\n") + Attr("SSNA", "Sales", "\n") +
                           "@PJL ENTER LANGUAGE=GWL\n");
    }
    // PCL XL carries the document name comment after the universal exit
    // and leaves the GWL-only attributes out.
    manager.SetCurrent("PDLKind", "PCL");
    {
        CJclMaker maker(&manager, &block);
        std::string out;
        ASSERT_TRUE(maker.Make(out));
        // Searching backwards from position 0 can match only at the very start, so this holds just
        // when the header begins with the universal exit.
        EXPECT_EQ(out.rfind(uel, 0), 0u);
        // The two lines are searched for as one string, which also proves that the comment stands
        // directly before the JOB line.
        EXPECT_NE(out.find("@PJL COMMENT DNAME=Report\n@PJL JOB MODE=PRINTER\n"),
                  std::string::npos);
        // The switch and the range name are still set as they were for GWL, so the PDL kind alone
        // keeps these lines out.
        EXPECT_EQ(out.find("MSCF"), std::string::npos);
        EXPECT_EQ(out.find("SSNA"), std::string::npos);
    }
}
