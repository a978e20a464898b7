/*
 * Tests a block of numbered job items, each a text, an integer or a record: typed stores,
 * serialising and loading, and filling from the spooler, the settings and a helper library. Small
 * helpers write and read the little-endian format by hand, so the format is checked independently
 * of Serialize and Load. The order of calls matters: user and computer names are set before the
 * job and the block are created, since both pick them up then, and the device model manager is set
 * before a fill.
 */
#include "framework/jobcontrol/job_info_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/value_encoders.h"
#include "jobcontrol_test_support.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"

using namespace Zqpf;
using jctest::FakeManager;
using jctest::PrinterWithJob;

namespace {

// SerializedSize has to be exact, because the return value of Serialize is compared with it. The
// check is an EXPECT since ASSERT can only be used in a function that returns void.
std::vector<BYTE> Serialized(const CJobInfoBlock& block) {
    std::vector<BYTE> bytes(block.SerializedSize());
    EXPECT_EQ(block.Serialize(bytes.data(), static_cast<DWORD>(bytes.size())), bytes.size());
    return bytes;
}

// Reads from the highest byte down, so the result does not depend on the machine's byte order: 18
// 02 00 00 gives 0x218, which is 536. The caller must leave four bytes from the offset on, as
// operator[] does not check.
DWORD Le32(const std::vector<BYTE>& bytes, size_t at) {
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<size_t>(i)];
    return value;
}

// Writes the low byte first: 0x5A714A49 becomes 49 4A 71 5A, the letters IJqZ that a fresh block
// starts with.
void PutLe32(std::vector<BYTE>& bytes, DWORD value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A serialised block made by hand: header from the records given.
std::vector<BYTE> Handmade(const std::vector<std::vector<BYTE>>& records, DWORD magic = 0x5A714A49,
                           DWORD version = 2) {
    // The header carries the body's byte count, so the body is joined first. That count leaves out
    // the 16 header bytes: one "Fax" record makes it 12 + 4 = 16, and the whole block 32.
    std::vector<BYTE> body;
    for (const auto& r : records) body.insert(body.end(), r.begin(), r.end());
    std::vector<BYTE> bytes;
    PutLe32(bytes, magic);
    PutLe32(bytes, version);
    PutLe32(bytes, static_cast<DWORD>(records.size()));
    PutLe32(bytes, static_cast<DWORD>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The length is passed apart from the data so that a test can state a false one or leave out the
// NUL of a text. Nothing here makes the two agree.
std::vector<BYTE> Record(DWORD number, DWORD type, const std::string& data, DWORD length) {
    std::vector<BYTE> r;
    PutLe32(r, number);
    PutLe32(r, type);
    PutLe32(r, length);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}
// The stored length counts the NUL, so "Fax" is written with length 4.
std::vector<BYTE> TextRecord(DWORD number, const std::string& text) {
    return Record(number, 4, text + '\0', static_cast<DWORD>(text.size() + 1));
}

// A failed ASSERT returns only from this helper, and the calling test goes on after it.
void WriteWinlogonUser(const char16_t* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry takes the size in bytes with the terminator: "operator" needs (8 + 1) * 2 = 18.
    ASSERT_EQ(
        RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                       static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * 2)),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

TEST(JobInfoBlock, FreshBlockSerialisesUserComputerAndAccountRecordOnly) {
    TestMachine machine;
    // The names must be in place before the block is built, since a fresh block already holds them
    // as items 3 and 5.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"alice"));
    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"WS7"));
    CJobInfoBlock block;
    ASSERT_TRUE(block.IsValid());
    const std::vector<BYTE> bytes = Serialized(block);

    // The header takes 16 bytes and the three records 18, 16 and 548, which makes 598. The records
    // therefore begin at 16, 34 and 50, each with its data 12 bytes later. The fixed offsets below
    // rest on these text lengths, so a longer user or computer name would move them.
    ASSERT_EQ(bytes.size(), 16u + (12 + 6) + (12 + 4) + (12 + 536));
    EXPECT_EQ(std::memcmp(bytes.data(), "IJqZ", 4), 0);
    EXPECT_EQ(Le32(bytes, 4), 2u);
    EXPECT_EQ(Le32(bytes, 8), 3u);
    EXPECT_EQ(Le32(bytes, 12), bytes.size() - 16);
    // Item 3, then 5, then 16, each {number, type, length} and its data.
    EXPECT_EQ(Le32(bytes, 16), 3u);
    EXPECT_EQ(Le32(bytes, 20), 4u);
    EXPECT_EQ(Le32(bytes, 24), 6u);
    // The explicit count of 6 takes in the NUL, which a plain literal would leave out of the
    // comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28]), 6), std::string("alice", 6));
    EXPECT_EQ(Le32(bytes, 34), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[46]), 4), std::string("WS7", 4));
    EXPECT_EQ(Le32(bytes, 50), 16u);
    EXPECT_EQ(Le32(bytes, 54), 3u);
    EXPECT_EQ(Le32(bytes, 58), 536u);
    // The account record is written even when nothing has filled it, as 536 zero bytes.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 62, bytes.end()), std::vector<BYTE>(536, 0));
}

TEST(JobInfoBlock, TextStoresRespectTypeAndCapacity) {
    TestMachine machine;
    CJobInfoBlock block;
    // Item 5 holds 16 bytes with the NUL: 15 characters fit, 16 do not.
    EXPECT_TRUE(block.SetStringW(5, u"ABCDEFGHIJKLMNO"));
    EXPECT_EQ(block.GetString(5), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(block.GetItemLength(5), 16u);
    // The wide and the narrow setter report the same overlong text differently: this one returns
    // true and the narrow one below false, though neither stores it. A caller of SetStringW has to
    // read the item back to know.
    EXPECT_TRUE(block.SetStringW(5, u"ABCDEFGHIJKLMNOP"));  // true, nothing changed
    EXPECT_EQ(block.GetString(5), "ABCDEFGHIJKLMNO");
    EXPECT_FALSE(block.SetString(5, "ABCDEFGHIJKLMNOP"));

    // A shorter value leaves nothing of the longer one behind it.
    EXPECT_TRUE(block.SetString(5, "XY"));
    EXPECT_EQ(block.GetItemLength(5), 3u);

    EXPECT_FALSE(block.SetString(1, "text"));     // item 1 is an integer
    EXPECT_FALSE(block.SetStringW(16, u"text"));  // item 16 is a record
    EXPECT_FALSE(block.SetString(0, "text"));     // slot 0 is never defined
    EXPECT_FALSE(block.SetString(34, "text"));
    EXPECT_FALSE(block.SetItem(5, nullptr, 1));
    EXPECT_FALSE(block.IsItemSet(2));
    EXPECT_EQ(block.GetString(2), "");
    EXPECT_EQ(block.GetItemLength(2), 0u);

    WCHAR wide[8] = {};
    ASSERT_TRUE(block.SetString(17, "Fax"));
    EXPECT_FALSE(block.GetStringW(17, wide, 7));  // below twice the length (4)
    EXPECT_TRUE(block.GetStringW(17, wide, 8));
    EXPECT_EQ(std::u16string(wide), u"Fax");
}

TEST(JobInfoBlock, SerializeRefusesAShortBufferAndLoadReproducesEveryItem) {
    TestMachine machine;
    CJobInfoBlock source;
    source.SetInt32(1, 4711);
    source.SetString(2, "Quarterly report");
    source.SetInt16(8, 4);
    source.SetString(17, "SecurePrint");
    source.SetString(22, std::string(25711, 'f').c_str());
    AccountRecord record{};
    record.flags = kAccountFlagFromTool;
    SetAccountField(record.accountId, 33, u"A-17");
    source.SetItem(16, &record, sizeof(record));

    const DWORD total = source.SerializedSize();
    // The 0xCC filling makes a stray write visible. Since the refused call must leave each byte as
    // it was, the size check has to come before the first write.
    std::vector<BYTE> buffer(total, 0xCC);
    EXPECT_EQ(source.Serialize(buffer.data(), total - 1), 0u);
    EXPECT_EQ(buffer, std::vector<BYTE>(total, 0xCC));  // nothing written
    ASSERT_EQ(source.Serialize(buffer.data(), total), total);

    CJobInfoBlock target;
    ASSERT_TRUE(target.Load(buffer.data(), total));
    // Going through all the slots also catches an item that turns up in the target without being
    // set in the source.
    for (LONG item = 1; item <= 33; ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(target.IsItemSet(item), source.IsItemSet(item));
        EXPECT_EQ(target.GetItemLength(item), source.GetItemLength(item));
        EXPECT_EQ(target.GetString(item), source.GetString(item));
    }
    EXPECT_EQ(target.GetInt(1), 4711u);
    EXPECT_EQ(target.GetInt(8), 4u);
    AccountRecord loaded{};
    ASSERT_TRUE(target.GetAccountRecord(loaded));
    EXPECT_EQ(std::memcmp(&loaded, &record, sizeof(record)), 0);
    // Equal bytes on writing again show that the stored types and the record order survive too,
    // which the getters above do not tell.
    EXPECT_EQ(Serialized(target), buffer);
}

TEST(JobInfoBlock, LoadRejectsDamagedBlocksWithoutChangingAnything) {
    TestMachine machine;
    const std::vector<BYTE> good = Handmade({TextRecord(17, "Fax")});
    std::vector<BYTE> shortBody = good;
    shortBody.pop_back();  // the record's last byte is missing
    std::vector<BYTE> countTooHigh = good;
    countTooHigh[8] = 2;
    // The data starts at byte 28. Added to that in 32 bits, this length wraps round to 12, which
    // lies inside the block, so an end computed that way would look valid although the record runs
    // far past the bytes.
    std::vector<BYTE> lengthPastEnd = Handmade({Record(17, 4, "Fax", 0xFFFFFFF0u)});
    std::vector<BYTE> byteCountPastEnd = good;
    // Only the low byte changes: the count goes from 16 to 255 while 16 bytes follow the header.
    byteCountPastEnd[12] = 0xFF;
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"wrong magic", Handmade({TextRecord(17, "Fax")}, 0x5A714A48)},
        {"wrong version", Handmade({TextRecord(17, "Fax")}, 0x5A714A49, 1)},
        {"header cut", std::vector<BYTE>(good.begin(), good.begin() + 15)},
        {"record cut", shortBody},
        {"count beyond the records", countTooHigh},
        {"length beyond the bytes", lengthPastEnd},
        {"byte count beyond the bytes", byteCountPastEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CJobInfoBlock block;
        // Loading is all or nothing here: a refused block must leave the items as they were,
        // including the names the new block started with.
        const std::vector<BYTE> before = Serialized(block);
        EXPECT_FALSE(block.Load(c.bytes.data(), static_cast<DWORD>(c.bytes.size())));
        EXPECT_EQ(Serialized(block), before);
    }
    CJobInfoBlock block;
    EXPECT_FALSE(block.Load(nullptr, 100));
    // The undamaged bytes load, which shows that the refusals above come from the damage and not
    // from the way Handmade builds a block.
    EXPECT_TRUE(block.Load(good.data(), static_cast<DWORD>(good.size())));
    EXPECT_EQ(block.GetString(17), "Fax");
}

TEST(JobInfoBlock, LoadLeavesOutRecordsItsTableRefuses) {
    TestMachine machine;
    // The framing is right here, but some records do not suit their slot. Those are left out while
    // Load goes on and returns true, whereas broken framing, as in the previous test, refuses the
    // whole block. The good records at the end prove that reading continued past the refused ones.
    const std::vector<BYTE> bytes = Handmade({
        TextRecord(0, "zero"),                        // slot 0 is never defined
        TextRecord(40, "unknown"),                    // not in the table
        TextRecord(5, std::string(16, 'h')),          // 17 bytes for 16
        Record(13, 4, "secret", 6),                   // text without its NUL
        Record(8, 1, std::string("\x02\x00", 2), 2),  // pages per sheet
        TextRecord(11, "Box 3"),
    });
    CJobInfoBlock block;
    // The new block already holds a computer name, and the overlong record for item 5 must neither
    // replace nor empty it.
    const std::string computer = block.GetString(5);
    ASSERT_TRUE(block.Load(bytes.data(), static_cast<DWORD>(bytes.size())));
    EXPECT_EQ(block.GetString(5), computer);
    EXPECT_FALSE(block.IsItemSet(13));
    EXPECT_EQ(block.GetInt(8), 2u);
    EXPECT_EQ(block.GetString(11), "Box 3");
}

TEST(JobInfoBlock, TruncateDbcsStringNeverSplitsADoubleByteCharacter) {
    TestMachine machine;
    // Which bytes open a double-byte character depends on the code page, so it is fixed before the
    // calls.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    // The six bytes are 61 62 93 FA 96 7B. A limit of 5 would end between 96 and 7B, so the cut
    // moves back to 4. The text is a writable array because it is shortened in place.
    char even[] = "ab\x93\xFA\x96\x7B";  // "ab" and two double-byte characters
    TruncateDbcsString(5, even);
    EXPECT_STREQ(even, "ab\x93\xFA");
    char exact[] = "ab\x93\xFA";
    TruncateDbcsString(4, exact);
    EXPECT_STREQ(exact, "ab\x93\xFA");
    EXPECT_EQ(TruncateDbcsString(4, nullptr), 0);
}

TEST(JobInfoBlock, SpoolerJobGivesDocumentUserAndMachine) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"932"));
    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"\\\\HOSTA"));
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"bob"));
    // 259 single bytes and one double-byte character: 262 bytes with the
    // NUL, so the name is cut, and the cut must not split the character.
    std::u16string document(259, u'd');
    document += u"\u65e5";
    PrinterWithJob job(machine, document);
    FakeManager manager;
    CJobInfoBlock block;
    block.SetDeviceModelMgr(&manager);
    // A new block keeps the leading backslashes of the computer name. SetFromSpoolerJob stores the
    // name without them, so item 5 changes to HOSTA below.
    EXPECT_EQ(block.GetString(5), "\\\\HOSTA");
    ASSERT_TRUE(block.SetFromSpoolerJob(job.printer(), job.jobId()));
    // A text of 260 bytes would hold half of the last character, so the whole character goes and
    // 259 bytes remain.
    EXPECT_EQ(block.GetString(2), std::string(259, 'd'));
    EXPECT_EQ(block.GetString(3), "bob");
    EXPECT_EQ(block.GetString(5), "HOSTA");
    EXPECT_FALSE(block.SetFromSpoolerJob(job.printer(), job.jobId() + 100));

    // A name that fits is stored whole, double-byte character included.
    job.NewJob(u"\u65e5" + std::u16string(10, u'e'));
    ASSERT_TRUE(block.SetFromSpoolerJob(job.printer(), job.jobId()));
    EXPECT_EQ(block.GetString(2), "\x93\xFA" + std::string(10, 'e'));
}

TEST(JobInfoBlock, FillFromSettingsTakesPrinterJobAndSettings) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"carol"));
    ASSERT_TRUE(PfSetMachineSetting(u"ComputerName", u"WS9"));
    PrinterWithJob job(machine, u"Letter");
    FakeManager manager;
    manager.AddFeature("MultipleUp", {"None", "6Up"}, "6Up");
    manager.AddFeature("Sealwise", {"Off", "On"}, "Off");
    manager.AddFeature("AccountMode", {"User", "Admin"}, "User");
    manager.AddFeature("JobOwnerName_User", {}, "carol");
    // AccountMode is "User", so this value must not reach item 12 or the account record.
    manager.AddFeature("JobOwnerName_Admin", {}, "admin");
    manager.AddFeature("JobOwnerNamePassword_User", {}, "pw1");
    manager.AddFeature("SecurePrintUserID", {}, "u77");
    manager.AddFeature("SecurePrintPasscode", {}, "1234");
    manager.AddFeature("MailNotify", {"Off", "On"}, "Off");
    manager.AddFeature("EMailAddress", {}, "carol@example.org");
    CJobInfoBlock block;
    block.SetDeviceModelMgr(&manager);
    // FillFromSettings is given only the printer, so the job is named through item 1, which has to
    // be set first.
    block.SetInt32(1, job.jobId());
    ASSERT_TRUE(block.FillFromSettings(job.printer()));

    EXPECT_EQ(block.GetInt(1), job.jobId());
    EXPECT_EQ(block.GetString(2), "Letter");
    EXPECT_EQ(block.GetString(3), "carol");
    EXPECT_EQ(block.GetString(4), "Test Printer");
    EXPECT_EQ(block.GetString(5), "WS9");
    EXPECT_FALSE(block.IsItemSet(6));  // "Sealwise" is not "On"
    EXPECT_EQ(block.GetString(7), "FILE:");
    EXPECT_EQ(block.GetInt(8), 6u);
    EXPECT_EQ(block.GetString(12), "carol");
    // Item 13 holds the password as typed, while the account record checked below holds the
    // encoded form.
    EXPECT_EQ(block.GetString(13), "pw1");
    EXPECT_EQ(block.GetString(17), "NormalPrint");  // "JobType" unreadable
    EXPECT_EQ(block.GetString(18), "u77");
    EXPECT_EQ(block.GetString(19), "1234");
    EXPECT_FALSE(block.IsItemSet(21));  // "MailNotify" is "Off"
    EXPECT_FALSE(block.IsItemSet(14));  // no helper library

    AccountRecord record{};
    ASSERT_TRUE(block.GetAccountRecord(record));
    EXPECT_EQ(AccountFieldText(record.jobOwnerName, 33), u"carol");
    // The password is kept in its stored form, never as typed.
    EXPECT_EQ(AccountFieldText(record.jobOwnerPassword, 17),
              u"" + Utf8ToWide(EncodeSecuredValue("pw1")));
    // The comparison above would also pass if the encoder returned its input unchanged; this one
    // rules that out.
    EXPECT_NE(AccountFieldText(record.jobOwnerPassword, 17), u"pw1");

    // An option outside the list, and an unreadable one, give one page.
    manager.SetCurrent("MultipleUp", "3Up");
    FakeManager empty;
    // The first manager's current value is missing from its option list and the second manager has
    // no options at all, yet both lead to the same fallback of 1.
    for (FakeManager* source : {&manager, &empty}) {
        CJobInfoBlock other;
        other.SetDeviceModelMgr(source);
        other.FillFromSettings(job.printer());
        EXPECT_EQ(other.GetInt(8), 1u);
    }
}

TEST(JobInfoBlock, UserNameFallsBackFromServiceAccountsAndBlanks) {
    // SYSTEM is recognised in any letter case and gives way to the Winlogon default user, or to
    // UnknownUser if there is none. A login made only of blanks, the wide space U+3000 included,
    // becomes UnknownUser even though a Winlogon name exists.
    const struct {
        const char16_t* login;
        const char16_t* winlogon;  // null: none
        const char* expected;
    } cases[] = {
        {u"SYSTEM", u"operator", "operator"}, {u"system", u"operator", "operator"},
        {u"SyStEm", nullptr, "UnknownUser"},  {u" \u3000 ", u"operator", "UnknownUser"},
        {u"dave", u"operator", "dave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each row gets a new machine, because the row without a Winlogon name would fail if the
        // registry value of an earlier row were still there.
        TestMachine machine;
        ASSERT_TRUE(PfSetMachineSetting(u"UserName", c.login));
        if (c.winlogon != nullptr) WriteWinlogonUser(c.winlogon);
        PrinterWithJob job(machine);
        FakeManager manager;
        CJobInfoBlock block;
        block.SetDeviceModelMgr(&manager);
        block.SetInt32(1, job.jobId());
        block.FillFromSettings(job.printer());
        EXPECT_EQ(block.GetString(3), c.expected);
    }
}

// The render side may run as the system: there the job's owner is the
// user who submitted the spooler job, not a guess from the login.  The user
// interface side keeps the login name.
TEST(JobInfoBlock, TheRenderSideKeepsTheSubmittingUser) {
    const struct {
        CJobInfoBlock::JobUser source;
        const char16_t* login;  // when the block is filled
        const char* expected;
    } cases[] = {
        {CJobInfoBlock::JobUser::SpoolerJobOwner, u"SYSTEM", "alice"},
        {CJobInfoBlock::JobUser::SpoolerJobOwner, u"erin", "alice"},
        {CJobInfoBlock::JobUser::LoginName, u"SYSTEM", "operator"},
        {CJobInfoBlock::JobUser::LoginName, u"erin", "erin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TestMachine machine;
        // With a Winlogon name present, a wrong fallback from SYSTEM would show as "operator"
        // instead of "alice".
        WriteWinlogonUser(u"operator");
        // The spooler job takes its owner from the login at the time it is created. So alice must
        // be set before the job, and the row's login only after it, or owner and login could not
        // be told apart.
        ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"alice"));
        PrinterWithJob job(machine);
        ASSERT_TRUE(PfSetMachineSetting(u"UserName", c.login));
        FakeManager manager;
        CJobInfoBlock block;
        block.SetDeviceModelMgr(&manager);
        block.SetInt32(1, job.jobId());
        block.FillFromSettings(job.printer(), c.source);
        EXPECT_EQ(block.GetString(3), c.expected);
    }
}

TEST(JobInfoBlock, AccountRecordFollowsTheModeAndThePrompt) {
    TestMachine machine;
    FakeManager manager;
    manager.AddFeature("AccountMode", {"User", "Admin"}, "Admin");
    manager.AddFeature("JobOwnerName_User", {}, "user-name");
    manager.AddFeature("JobOwnerName_Admin", {}, "admin-name");
    manager.AddFeature("AccountID_Admin", {}, std::string(33, 'a'));  // one too long
    manager.AddFeature("BillingID_Admin", {}, "B-9");
    manager.AddFeature("AccountPopup_Admin", {"Off", "On"}, "On");
    manager.AddFeature("SpecifyJobOwnerName_Admin", {"LoginName", "EnterName"}, "EnterName");
    // AccountSpecify chooses which prompt values are read. With "BillingID" the value under
    // AccountID_Popup stays out of the record.
    manager.AddFeature("AccountSpecify", {"JobOwner", "BillingID"}, "BillingID");
    manager.AddFeature("BillingID_Popup", {}, "popup-bill");
    manager.AddFeature("BillingIDPassword_Popup", {}, "pp");
    manager.AddFeature("AccountID_Popup", {}, "not-read");
    manager.AddFeature("JobType", {}, "SecurePrint");
    manager.AddFeature("MailNotify", {"Off", "On"}, "On");
    manager.AddFeature("EMailAddress", {}, "x@example.org");
    // A password whose stored form does not fit its 17-character field.
    manager.AddFeature("BillingIDPassword_Admin", {}, "a-long-billing-password");
    CJobInfoBlock block;
    block.SetDeviceModelMgr(&manager);
    block.FillAccountAndJobItems();

    AccountRecord record{};
    ASSERT_TRUE(block.GetAccountRecord(record));
    // Comparing the whole value, not single bits, also catches a flag that should not be there.
    EXPECT_EQ(record.flags, kAccountFlagOwnerNameEntered | kAccountFlagPrompt);
    EXPECT_EQ(AccountFieldText(record.jobOwnerName, 33), u"admin-name");
    // The 33 characters would need 34 places with the NUL. A value that does not fit is left out
    // whole, not cut to 32 characters.
    EXPECT_EQ(AccountFieldText(record.accountId, 33), u"");
    EXPECT_EQ(AccountFieldText(record.billingId, 33), u"B-9");
    EXPECT_EQ(AccountFieldText(record.billingPassword, 17), u"");
    EXPECT_EQ(record.billingPassword[16], 0);
    EXPECT_EQ(AccountFieldText(record.promptBillingId, 33), u"popup-bill");
    EXPECT_EQ(AccountFieldText(record.promptBillingPassword, 17),
              Utf8ToWide(EncodeSecuredValue("pp")));
    EXPECT_EQ(AccountFieldText(record.promptAccountId, 33), u"");
    EXPECT_EQ(block.GetString(12), "admin-name");
    EXPECT_EQ(block.GetString(17), "SecurePrint");
    EXPECT_EQ(block.GetString(21), "x@example.org");

    // Flags are only ever added: a second fill with both off keeps them.
    manager.SetCurrent("AccountPopup_Admin", "Off");
    manager.SetCurrent("SpecifyJobOwnerName_Admin", "LoginName");
    block.FillAccountRecord(1);
    ASSERT_TRUE(block.GetAccountRecord(record));
    EXPECT_EQ(record.flags, kAccountFlagOwnerNameEntered | kAccountFlagPrompt);
    // An item 17 set before the fill is kept.
    manager.SetCurrent("JobType", "DelayedPrint");
    block.FillAccountAndJobItems();
    EXPECT_EQ(block.GetString(17), "SecurePrint");
}

TEST(JobInfoBlock, OwnerInfoTextsAreGatedByTheirFlagsAndTheToolBit) {
    TestMachine machine;
    CJobInfoBlock block;
    WCHAR text[80] = {};
    block.SetString(29, "acid-1");
    block.SetString(32, "luna-1");
    EXPECT_FALSE(block.GetOwnerInfoTextW(29, text, sizeof(text)));  // item 26 not set
    // Item 26 is a mask whose bits count from item 27: item 29 uses bit 2 and item 32 bit 5. The
    // value is 4 + 32 = 36, so bit 0, which belongs to item 27, is clear.
    block.SetInt16(26, (1 << 2) | (1 << 5));
    EXPECT_TRUE(block.GetOwnerInfoTextW(29, text, sizeof(text)));
    EXPECT_EQ(std::u16string(text), u"acid-1");
    EXPECT_FALSE(block.GetOwnerInfoTextW(27, text, sizeof(text)));  // its bit is clear
    EXPECT_FALSE(block.GetOwnerInfoTextW(12, text, sizeof(text)));

    // The tool flag in item 16 takes precedence over the mask: item 29 is now refused although its
    // bit is still set, while item 32 stays readable.
    AccountRecord record{};
    record.flags = kAccountFlagFromTool;
    block.SetItem(16, &record, sizeof(record));
    EXPECT_FALSE(block.GetOwnerInfoTextW(29, text, sizeof(text)));
    EXPECT_TRUE(block.GetOwnerInfoTextW(32, text, sizeof(text)));
    EXPECT_EQ(std::u16string(text), u"luna-1");
}

TEST(JobInfoBlock, SideBuffers) {
    TestMachine machine;
    CJobInfoBlock block;
    const BYTE bytes[3] = {1, 2, 3};
    EXPECT_TRUE(block.SetSideBuffer(0, 0, nullptr));  // nothing to store
    EXPECT_EQ(block.GetSideBuffer(0).count, 0u);
    // A null pointer is accepted only together with a count of 0. Index 3 works and index 4 is
    // refused, so 3 is the last buffer.
    EXPECT_FALSE(block.SetSideBuffer(0, 3, nullptr));
    EXPECT_FALSE(block.SetSideBuffer(4, 3, bytes));
    ASSERT_TRUE(block.SetSideBuffer(3, 3, bytes));
    EXPECT_EQ(block.GetSideBuffer(3).count, 3u);
    EXPECT_EQ(block.GetSideBuffer(3).bytes[2], 3);
}

namespace {

// A stand-in for the helper library: records what it was given.
WORD g_kind = 0;
// The library functions are plain function pointers without a context argument, so what they
// receive is kept in globals. The name is copied because the pointer belongs to the caller.
std::u16string g_name;
DWORD g_capacity = 0;
int FromInput(WORD kind, const WCHAR* name, WORD, int, char* buffer, WORD* capacity, WORD*) {
    g_kind = kind;
    g_name = name;
    g_capacity = *capacity;
    std::strcpy(buffer, "@JOAU=owner");
    return TRUE;
}
// Reports success with a full buffer and no NUL, so the block has to end the text itself; the test
// expects 63 characters to remain.
int HostAddress(char* buffer, WORD* capacity, WORD*) {
    std::memset(buffer, 'h', *capacity);  // fills all of it, no terminator
    return TRUE;
}

}  // namespace

TEST(JobInfoBlock, HelperLibraryFillsTheJobOwnerAndHostTexts) {
    TestMachine machine;
    const std::u16string library =
        u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KelTestDhLib.dll";
    // The file in the driver directory, the path registered below and the name under "*DHDLL:"
    // must all agree for the functions to be found.
    ASSERT_TRUE(machine.WriteDriverFile(u"KelTestDhLib.dll", "stand-in"));
    PfRegisterStandInLibrary(
        library, {{"DHGetKJOLStringOfJobOwnerFromInputW", reinterpret_cast<FARPROC>(&FromInput)},
                  {"DHGetKJOLStringOfHostAddress", reinterpret_cast<FARPROC>(&HostAddress)}});
    FakeManager manager;
    manager.SetGlobal("*DHDLL:", "KelTestDhLib.dll");
    // No AccountMode is given in this test, and the _User options are the ones read.
    manager.AddFeature("SpecifyJobOwnerName_User", {"LoginName", "EnterName"}, "EnterName");
    manager.AddFeature("JobOwnerName_User", {}, "erin");
    CJobInfoBlock block;
    block.SetDeviceModelMgr(&manager);
    EXPECT_TRUE(block.FillHelperItems());
    EXPECT_EQ(block.GetString(14), "@JOAU=owner");
    EXPECT_EQ(g_kind, 5);
    EXPECT_EQ(g_name, u"erin");
    EXPECT_EQ(g_capacity, 64u);
    EXPECT_EQ(block.GetString(15), std::string(63, 'h'));

    // Any other owner setting empties the text and fills nothing.
    manager.SetCurrent("SpecifyJobOwnerName_User", "None");
    CJobInfoBlock other;
    other.SetDeviceModelMgr(&manager);
    EXPECT_FALSE(other.FillHelperItems());
    EXPECT_FALSE(other.IsItemSet(14));
    // The registration is not tied to a local object, so it has to be removed by hand. Only EXPECT
    // checks stand between it and this call; a failed ASSERT would return early and leave the
    // library registered for later tests.
    PfUnregisterStandInLibrary(library);
}
