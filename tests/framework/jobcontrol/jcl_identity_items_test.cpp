/*
 * Pins down the PJL header lines that tell a printer who sent a job and to which account it
 * belongs. A typical test builds a FakeManager for the printer's features and option attributes
 * and a CJobInfoBlock for the job's strings and account record, runs one item over both and
 * compares the complete text, where an empty string means that the item emits nothing. The block
 * is also an output: the document name item may write a trimmed name back to it. Table rows get a
 * new manager and block each, so no setting carries over. The last test covers the encoding of
 * secrets, which needs neither.
 */
#include "framework/jobcontrol/header_items/jcl_identity_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/base/base64_scrambler.h"
#include "framework/base/value_encoders.h"
#include "framework/jobcontrol/header_items/jcl_account_predicates.h"
#include "framework/jobcontrol/job_info_block.h"
#include "jobcontrol_test_support.h"

using namespace Zqpf;
using jctest::FakeManager;

namespace {

// Each item runs over a manager and a block with a PDL kind.
using jctest::ItemLines;
using jctest::SetOwnerInfo;

// Puts code and value inside the quotes behind one '@', so Attr("LUNA", "alice", "\n") gives @PJL
// SET JOBATTR="@LUNA=alice" and a line feed. The default CR LF fits ItemLines without a kind; PCL
// XL and GWL expectations must pass "\n".
std::string Attr(const std::string& code, const std::string& value, const char* lineEnd = "\r\n") {
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"" + lineEnd;
}

// Replaces the whole account record, so fields a test leaves alone must already be zeroed in
// `record`. ASSERT_TRUE returns from this helper alone: after a failed store the calling test is
// marked failed but runs on.
void SetRecord(CJobInfoBlock& block, const AccountRecord& record) {
    ASSERT_TRUE(block.SetItem(kJobItemAccountRecord, &record, sizeof(record)));
}

// A clock that stands still and counts its readings.
class FixedClockDateTime : public CJclItem_DATETIME {
  public:
    using CJclItem_DATETIME::CJclItem_DATETIME;
    // Tells one reading from two. If date and time came from separate readings, a job at midnight
    // could combine the old date with the new time.
    int readings = 0;
    // Value-initialised, so the fields a test does not set are zero and not random.
    std::tm now{};

  protected:
    // Stands in for the system clock, so that the text MakeLine builds can be compared exactly.
    bool ReadClock(std::tm& out) override {
        ++readings;
        out = now;
        return true;
    }
};

}  // namespace

// The two predicates are independent: with "None" accounting is off, yet "BillingID" still counts
// as a billing ID. Accounting is on for a readable system other than "None", and the comparison
// respects case, so "none" counts as on. A billing ID needs "BillingID" or "UseAll", again in
// exact case, and "UseTool" rules it out.
TEST(JclAccountPredicates, AccountingAndBillingId) {
    TestMachine machine;
    const struct {
        const char* system;     // null: unreadable
        const char* selection;  // null: unreadable
        bool accountingOn;
        bool billingId;
    } cases[] = {
        {"None", "BillingID", false, true},  {"UseTool", "BillingID", true, false},
        {nullptr, "BillingID", false, true}, {nullptr, "UseAll", false, true},
        {"Device", "UseAll", true, true},    {"Device", "UserID", true, false},
        {"Device", nullptr, true, false},    {"none", "billingid", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system ? c.system : "-") + "/" +
                     (c.selection ? c.selection : "-"));
        FakeManager manager;
        // A feature that is never added cannot be read, which is how a null in the table becomes
        // an unreadable setting.
        if (c.system != nullptr) manager.AddFeature("AccountingSystem", {}, c.system);
        if (c.selection != nullptr) manager.AddFeature("AccountIDSelection", {}, c.selection);
        CJobInfoBlock block;
        CJclItem item(&manager, &block);
        EXPECT_EQ(IsAccountingOn(item), c.accountingOn);
        EXPECT_EQ(UsesBillingId(item), c.billingId);
    }
    // With neither manager nor block, all three predicates must answer false and must not touch
    // the null pointers.
    CJclItem bare(nullptr, nullptr);
    EXPECT_FALSE(IsAccountingOn(bare));
    EXPECT_FALSE(UsesBillingId(bare));
    EXPECT_FALSE(IsAccountPromptOn(bare));
}

TEST(JclAccountPredicates, AccountPromptIsBitOneOfTheRecordFlags) {
    TestMachine machine;
    CJobInfoBlock block;
    // The manager may be null here because the prompt flag is read from the account record in the
    // block alone.
    CJclItem item(nullptr, &block);
    EXPECT_FALSE(IsAccountPromptOn(item));  // a fresh, zeroed record
    // The values set the neighbours of the tested bit as well: 0x80000001 & 0x2 is 0 although the
    // lowest and highest bits are set, while 0x3 & 0x2 is 2, so bit zero must not disturb the
    // answer.
    for (DWORD flags : {0x1u, 0x80000001u, 0x2u, 0x3u}) {
        SCOPED_TRACE(flags);
        AccountRecord record{};
        record.flags = flags;
        SetRecord(block, record);
        EXPECT_EQ(IsAccountPromptOn(item), (flags & 0x2) != 0);
    }
}

TEST(JclIdentityItems, DateAndTimeCommentsFromOneReadingInPclXlOnly) {
    TestMachine machine;
    CJobInfoBlock block;
    FixedClockDateTime item(nullptr, &block);
    // std::tm counts years from 1900 and months from 0, so 126 and 11 stand for December 2026. An
    // item that forgot either offset would print another date.
    item.now.tm_year = 2026 - 1900;
    item.now.tm_mon = 11;
    item.now.tm_mday = 31;
    item.now.tm_hour = 23;
    item.now.tm_min = 59;
    item.now.tm_sec = 59;
    EXPECT_EQ(item.MakeLine(kPdlPclXl),
              "@PJL COMMENT DATE=12/31/2026\n@PJL COMMENT TIME=23:59:59\n");
    // Two lines came out of a single reading, so date and time belong to the same moment.
    EXPECT_EQ(item.readings, 1);
    // January with one-digit values checks the other end of the ranges: month 0 must print as 01,
    // and day, hour, minute and second must be padded to two digits.
    item.now.tm_mon = 0;
    item.now.tm_mday = 2;
    item.now.tm_hour = 0;
    item.now.tm_min = 5;
    item.now.tm_sec = 7;
    EXPECT_EQ(item.MakeLine(kPdlPclXl),
              "@PJL COMMENT DATE=01/02/2026\n@PJL COMMENT TIME=00:05:07\n");
    // For these two kinds no comment lines may appear, although the clock would deliver a time.
    EXPECT_EQ(item.MakeLine(kPdlPostScript), "");
    EXPECT_EQ(item.MakeLine(kPdlGwl), "");

    // The real clock gives the same shape.
    CJclItem_DATETIME real(nullptr, &block);
    // The current time is unknown to the test, so it can compare just the total length, which
    // holds if every number is padded, and the fixed first 18 characters.
    const std::string lines = real.MakeLine(kPdlPclXl);
    ASSERT_EQ(lines.size(),
              std::string("@PJL COMMENT DATE=01/02/2026\n@PJL COMMENT TIME=00:05:07\n").size());
    EXPECT_EQ(lines.compare(0, 18, "@PJL COMMENT DATE="), 0);
}

// A name may take 260 bytes, and the cut must not leave half a double-byte character. With 259
// letters and the lead byte 0x82 the last byte goes, from the line and from the block; with 258
// letters and the pair 0x82 0xA0 the name is exactly 260 bytes and stays whole. Names that are
// blank, empty or hold a line break give no line but remain in the block as they were.
TEST(JclIdentityItems, DocumentNameComment) {
    TestMachine machine;
    // One byte short of the limit, so that the byte appended in the table lands exactly on
    // position 260.
    const std::string a259(259, 'a');
    const struct {
        const char* what;
        std::string name;
        std::string line;      // the DNAME value, or "-" for no line
        std::string keptName;  // item 2 afterwards
    } cases[] = {
        {"plain", "Report", "Report", "Report"},
        {"exactly 260 bytes", a259 + "b", a259 + "b", a259 + "b"},
        {"lead byte at 260", a259 + "\x82", a259, a259},
        {"whole double-byte character at the end", std::string(258, 'a') + "\x82\xA0",
         std::string(258, 'a') + "\x82\xA0", std::string(258, 'a') + "\x82\xA0"},
        {"blanks only", "   ", "-", "   "},
        {"empty", "", "-", ""},
        {"line break", "two\nlines", "-", "two\nlines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        CJobInfoBlock block;
        block.SetString(kJobItemDocumentName, c.name.c_str());
        // "-" marks rows without a line, because an empty DNAME value would look different: the
        // prefix would still be there.
        EXPECT_EQ(ItemLines<CJclItem_DNAME>(manager, block, kPdlPclXl),
                  c.line == "-" ? "" : "@PJL COMMENT DNAME=" + c.line + "\n");
        // Running the item may change the block, so the name is read back after the PCL XL call
        // and not assumed.
        EXPECT_EQ(block.GetString(kJobItemDocumentName), c.keptName);
        EXPECT_EQ(ItemLines<CJclItem_DNAME>(manager, block, kPdlGwl), "");
        EXPECT_EQ(ItemLines<CJclItem_DNAME>(manager, block, kPdlPostScript), "");
    }
    // The character rules of option "ACNA" of "PJLInfo" apply.
    FakeManager manager;
    // The attribute gives the allowed single-byte range as hexadecimal bounds. 0xE9 lies above 7E,
    // so "Caf\xE9" suppresses the line; no replacement text is used as it is for the computer
    // name.
    manager.SetOptionAttribute("PJLInfo", "ACNA", "*MinMaxSb:", {"20,7E"});
    CJobInfoBlock block;
    block.SetString(kJobItemDocumentName, "Caf\xE9");
    EXPECT_EQ(ItemLines<CJclItem_DNAME>(manager, block, kPdlPclXl), "");
    block.SetString(kJobItemDocumentName, "Cafe");
    EXPECT_EQ(ItemLines<CJclItem_DNAME>(manager, block, kPdlPclXl), "@PJL COMMENT DNAME=Cafe\n");
}

TEST(JclIdentityItems, ReadyMadeTextAndNotificationAddress) {
    TestMachine machine;
    FakeManager manager;
    CJobInfoBlock block;
    // Both items stay silent while their strings have not been set in a fresh block.
    EXPECT_EQ(ItemLines<CJclItem_JOBATTRTEXT>(manager, block), "");
    EXPECT_EQ(ItemLines<CJclItem_JCRQ>(manager, block), "");
    // This text already carries its own "@HADR=" code, so JOBATTRTEXT just wraps it, whereas JCRQ
    // puts its code before the bare address.
    block.SetString(kJobItemHostAddressJclText, "@HADR=10.0.0.7");
    block.SetString(kJobItemMailAddress, "ann@example.org");
    EXPECT_EQ(ItemLines<CJclItem_JOBATTRTEXT>(manager, block),
              "@PJL SET JOBATTR=\"@HADR=10.0.0.7\"\r\n");
    // The same address ends in a line feed for GWL and in CR LF for the default kind below.
    EXPECT_EQ(ItemLines<CJclItem_JCRQ>(manager, block, kPdlGwl),
              Attr("JCRQ", "ann@example.org", "\n"));
    block.SetString(kJobItemJobType, "Form");  // every job type
    EXPECT_EQ(ItemLines<CJclItem_JCRQ>(manager, block), Attr("JCRQ", "ann@example.org"));
}

// A bad name is replaced as a whole and never shortened: "HOST-7890" has 9 bytes against a limit
// of 8 and becomes "UnknownHost". That fallback is 11 bytes long, so it is not itself held to the
// limit. Without a "*MaxLength:" attribute the item emits nothing, even for a good name.
TEST(JclIdentityItems, ComputerName) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* name;
        const char* limit;     // null: no "*MaxLength:"
        bool asciiOnly;        // character rules of option "CNAM"
        const char* expected;  // null: no line
    } cases[] = {
        {"within the limit", "HOST-7", "8", false, "HOST-7"},
        {"exactly the limit", "HOST-789", "8", false, "HOST-789"},
        {"one byte over", "HOST-7890", "8", false, "UnknownHost"},
        {"empty", "", "8", false, "UnknownHost"},
        {"fails the character rules", "H\xD6ST", "8", true, "UnknownHost"},
        {"keeps the character rules", "HOST", "8", true, "HOST"},
        {"no limit attribute", "HOST", nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        if (c.limit != nullptr)
            manager.SetOptionAttribute("PJLInfo", "CNAM", "*MaxLength:", {c.limit});
        // Rows without character rules leave the attribute out, so a failure there can come from
        // the length or an empty name alone.
        if (c.asciiOnly) manager.SetOptionAttribute("PJLInfo", "CNAM", "*MinMaxSb:", {"20,7E"});
        CJobInfoBlock block;
        block.SetString(kJobItemComputerName, c.name);  // a fresh block has the machine's
        EXPECT_EQ(ItemLines<CJclItem_CNAM>(manager, block),
                  c.expected == nullptr ? "" : Attr("CNAM", c.expected));
    }
}

// Blank and empty differ: a name of blanks, including the double-byte blank 0x81 0x40, becomes
// "UnknownUser", while an empty name gives no line. A form job gives none either. Helper text
// replaces the login name and is enough when there is no login at all.
TEST(JclIdentityItems, LoginUserName) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* user;
        const char* jobType;
        const char* helper;  // item 32
        const char* expected;
    } cases[] = {
        {"plain", "alice", "NormalPrint", nullptr, "alice"},
        {"three blanks", "   ", "SecurePrint", nullptr, "UnknownUser"},
        {"double-byte blank", "\x81\x40", "NormalPrint", nullptr, "UnknownUser"},
        {"empty", "", "NormalPrint", nullptr, nullptr},
        {"form job", "alice", "Form", nullptr, nullptr},
        {"helper text wins", "alice", "Fax", "Alice Smith", "Alice Smith"},
        {"helper text without a user", "", "NormalPrint", "Alice Smith", "Alice Smith"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        CJobInfoBlock block;
        block.SetString(kJobItemUserName, c.user);
        block.SetString(kJobItemJobType, c.jobType);
        // Left unset for a null helper, so that the login name decides.
        if (c.helper != nullptr) SetOwnerInfo(block, 32, c.helper);
        EXPECT_EQ(ItemLines<CJclItem_LUNA>(manager, block, kPdlPclXl),
                  c.expected == nullptr ? "" : Attr("LUNA", c.expected, "\n"));
    }
}

// The record flags choose the source of the name. With 0 it is the login name, with 0x1 or
// 0x80000000 the record's owner, and with 0x3 the prompt owner. Failures depend on that source: an
// unusable login gives no line, an unusable entered owner gives "UnknownUser". Billing IDs turn
// either into "UnknownUser". Helper text passes over the flags, the billing ID and a missing
// limit, but not over accounting being off, as the first row shows.
TEST(JclIdentityItems, JobOwner) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* system;     // "AccountingSystem"
        const char* selection;  // "AccountIDSelection"
        const char* limit;      // null: no "*MaxLength:"
        DWORD flags;            // account record
        const char16_t* owner;
        const char16_t* promptOwner;
        const char* login;
        const char* helper;    // item 27
        const char* expected;  // null: no line
    } cases[] = {
        {"accounting off", "None", "UserID", "32", 0, u"", u"", "alice", "x", nullptr},
        {"unreadable accounting", nullptr, "UserID", "32", 0, u"", u"", "alice", nullptr, nullptr},
        {"login", "Device", "UserID", "32", 0, u"", u"", "alice", nullptr, "alice"},
        {"login, billing ID", "Device", "BillingID", "32", 0, u"", u"", "alice", nullptr,
         "UnknownUser"},
        {"login is UnknownUser", "Device", "UserID", "32", 0, u"", u"", "UnknownUser", nullptr,
         nullptr},
        {"login of blanks", "Device", "UserID", "32", 0, u"", u"", "  ", nullptr, nullptr},
        {"login over the limit", "Device", "UserID", "4", 0, u"", u"", "alice", nullptr, nullptr},
        {"no login", "Device", "UserID", "32", 0, u"", u"", "", nullptr, nullptr},
        {"entered owner", "Device", "UserID", "32", 0x1, u"bob", u"", "alice", nullptr, "bob"},
        {"owner from the tool", "Device", "UserID", "32", 0x80000000, u"bob", u"", "alice", nullptr,
         "bob"},
        {"entered owner, billing ID", "Device", "BillingID", "32", 0x1, u"bob", u"", "alice",
         nullptr, "UnknownUser"},
        {"prompt owner", "Device", "UserID", "32", 0x3, u"bob", u"carol", "alice", nullptr,
         "carol"},
        {"empty entered owner", "Device", "UserID", "32", 0x1, u"", u"", "alice", nullptr,
         "UnknownUser"},
        {"entered owner over the limit", "Device", "UserID", "2", 0x1, u"bob", u"", "alice",
         nullptr, "UnknownUser"},
        {"helper text wins", "Device", "BillingID", nullptr, 0x1, u"bob", u"", "alice", "Dana",
         "Dana"},
        {"no limit attribute", "Device", "UserID", nullptr, 0x1, u"bob", u"", "alice", nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        if (c.system != nullptr) manager.AddFeature("AccountingSystem", {}, c.system);
        // Added without a null check, unlike the system above, so each row must name a selection.
        manager.AddFeature("AccountIDSelection", {}, c.selection);
        if (c.limit != nullptr)
            manager.SetOptionAttribute("PJLInfo", "JOAU", "*MaxLength:", {c.limit});
        CJobInfoBlock block;
        AccountRecord record{};
        record.flags = c.flags;
        // Both owners are stored in every row, so the flags and not a missing field must pick
        // between "bob" and "carol".
        SetAccountField(record.jobOwnerName, 33, c.owner);
        SetAccountField(record.promptJobOwnerName, 33, c.promptOwner);
        SetRecord(block, record);
        block.SetString(kJobItemUserName, c.login);
        if (c.helper != nullptr) SetOwnerInfo(block, 27, c.helper);
        EXPECT_EQ(ItemLines<CJclItem_JOAU>(manager, block),
                  c.expected == nullptr ? "" : Attr("JOAU", c.expected));
    }
    // The character rules of option "JOAU" turn an entered owner into
    // "UnknownUser".
    FakeManager manager;
    manager.AddFeature("AccountingSystem", {}, "Device");
    manager.SetOptionAttribute("PJLInfo", "JOAU", "*MaxLength:", {"32"});
    // The range 41 to 5A covers the capitals A to Z: "bob" starts with 0x62 and fails, "BOB"
    // starts with 0x42 and passes.
    manager.SetOptionAttribute("PJLInfo", "JOAU", "*MinMaxSb:", {"41,5A"});
    CJobInfoBlock block;
    AccountRecord record{};
    record.flags = 0x1;
    SetAccountField(record.jobOwnerName, 33, u"bob");
    SetRecord(block, record);
    EXPECT_EQ(ItemLines<CJclItem_JOAU>(manager, block), Attr("JOAU", "UnknownUser"));
    SetAccountField(record.jobOwnerName, 33, u"BOB");
    // The record is stored again after the change, so the test does not rely on the block seeing
    // edits to the local variable.
    SetRecord(block, record);
    EXPECT_EQ(ItemLines<CJclItem_JOAU>(manager, block), Attr("JOAU", "BOB"));
}

// ID and password travel as a pair from one source: flag 0x2 takes both prompt fields, so an empty
// prompt password is sent empty and does not fall back to the stored one. An empty ID drops both
// lines, even if a prompt ID exists without the flag. Passwords go out exactly as stored, without
// further encoding. A helper ID without a helper password gives the ACID line alone.
TEST(JclIdentityItems, BillingIdAndItsStoredPassword) {
    TestMachine machine;
    const struct {
        const char* what;
        const char* system;
        const char* selection;
        const char* jobType;
        DWORD flags;
        const char16_t* id;
        const char16_t* password;
        const char16_t* promptId;
        const char16_t* promptPassword;
        const char* helperId;        // item 29
        const char* helperPassword;  // item 30
        std::string expected;
    } cases[] = {
        {"stored", "Device", "BillingID", "NormalPrint", 0, u"B-1", u"c2VjcmV0", u"P-1", u"cHc=",
         nullptr, nullptr, Attr("ACID", "B-1") + Attr("ACEP", "c2VjcmV0")},
        {"use all", "Device", "UseAll", "SecurePrint", 0, u"B-1", u"", u"", u"", nullptr, nullptr,
         Attr("ACID", "B-1") + Attr("ACEP", "")},
        {"prompt, empty password", "Device", "BillingID", "NormalPrint", 0x2, u"B-1", u"c2VjcmV0",
         u"P-1", u"", nullptr, nullptr, Attr("ACID", "P-1") + Attr("ACEP", "")},
        {"empty billing ID", "Device", "BillingID", "NormalPrint", 0, u"", u"c2VjcmV0", u"P-1",
         u"cHc=", nullptr, nullptr, ""},
        {"helper texts", "Device", "BillingID", "NormalPrint", 0, u"", u"", u"", u"", "H-1",
         "aGk=", Attr("ACID", "H-1") + Attr("ACEP", "aGk=")},
        {"helper ID only", "Device", "BillingID", "NormalPrint", 0, u"", u"", u"", u"", "H-1",
         nullptr, Attr("ACID", "H-1")},
        {"accounting tool", "UseTool", "BillingID", "NormalPrint", 0, u"B-1", u"c2VjcmV0", u"", u"",
         nullptr, nullptr, ""},
        {"accounting off", "None", "BillingID", "NormalPrint", 0, u"B-1", u"c2VjcmV0", u"", u"",
         nullptr, nullptr, ""},
        {"user IDs", "Device", "UserID", "NormalPrint", 0, u"B-1", u"c2VjcmV0", u"", u"", nullptr,
         nullptr, ""},
        {"fax", "Device", "BillingID", "Fax", 0, u"B-1", u"c2VjcmV0", u"", u"", nullptr, nullptr,
         ""},
        {"form", "Device", "BillingID", "Form", 0, u"B-1", u"c2VjcmV0", u"", u"", nullptr, nullptr,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        manager.AddFeature("AccountingSystem", {}, c.system);
        manager.AddFeature("AccountIDSelection", {}, c.selection);
        CJobInfoBlock block;
        block.SetString(kJobItemJobType, c.jobType);
        AccountRecord record{};
        record.flags = c.flags;
        // All four fields are filled whatever the flags say, so that a value taken from the wrong
        // pair shows up in the text.
        SetAccountField(record.billingId, 33, c.id);
        SetAccountField(record.billingPassword, 17, c.password);
        SetAccountField(record.promptBillingId, 33, c.promptId);
        SetAccountField(record.promptBillingPassword, 17, c.promptPassword);
        SetRecord(block, record);
        // The two helper items are set separately, because an absent password item and an empty
        // password lead to different output.
        if (c.helperId != nullptr) SetOwnerInfo(block, 29, c.helperId);
        if (c.helperPassword != nullptr) SetOwnerInfo(block, 30, c.helperPassword);
        EXPECT_EQ(ItemLines<CJclItem_ACID>(manager, block), c.expected);
    }
}

TEST(ScrambleSecretText, EncodesAsTheStoredSecretsAreEncoded) {
    const std::string secret = "pa55word";
    char out[kSecretTextBufferBytes];
    // Filling the buffer with a known byte shows later whether a call wrote to it, and makes a
    // missing terminator noticeable.
    std::memset(out, 'x', sizeof(out));
    ASSERT_EQ(ScrambleSecretText(secret.c_str(), out), 1);
    const std::string encoded(out);
    EXPECT_EQ(encoded.find(secret), std::string::npos);
    // The result must match EncodeSecuredValue and be readable by DecodeSecuredValue, so secrets
    // written by either function can be decoded the same way.
    EXPECT_EQ(encoded, EncodeSecuredValue(secret));
    EXPECT_EQ(DecodeSecuredValue(encoded), secret);

    // The longest secret: 64 bytes give 88 characters and the terminator.
    const std::string longest(64, 'k');
    // Base64 turns each started group of 3 bytes into 4 characters: 64 bytes make 22 groups, hence
    // 88.
    ASSERT_EQ(ScrambleSecretText(longest.c_str(), out), 1);
    EXPECT_EQ(std::strlen(out), 88u);
    EXPECT_EQ(DecodeSecuredValue(out), longest);

    // Refusals leave the output as it was.
    for (const char* bad : {"", static_cast<const char*>(nullptr)}) {
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(ScrambleSecretText(bad, out), 0);
        // Compared by length and not as a C string, so a single changed byte anywhere in the
        // buffer is found.
        EXPECT_EQ(std::string(out, sizeof(out)), std::string(sizeof(out), 'x'));
    }
    // By the same sum 65 bytes would also need 88 characters, so the refusal depends on the length
    // of the secret and not on the room in the buffer.
    const std::string tooLong(65, 'k');
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(ScrambleSecretText(tooLong.c_str(), out), 0);
    EXPECT_EQ(std::string(out, sizeof(out)), std::string(sizeof(out), 'x'));
    // A null output is refused with 0 as well, even for a valid secret.
    EXPECT_EQ(ScrambleSecretText("abc", nullptr), 0);
}
