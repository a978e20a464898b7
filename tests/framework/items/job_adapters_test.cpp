// Items of the job's kind and protection: job type and form overlay,
// accounting, the two password families, the mailbox number, the network
// address and the delayed-print time.

#include "framework/items/adapters/ddm_adapters_job.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "adapter_fake_manager.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"

namespace {

using namespace Zqpf;
using itemfake::Add;
using itemfake::FakeManager;

// The fake manager's options hold the current choice of each feature in plain text. Tests set them
// before a read and look at them after a write, so both directions of a conversion are checked
// against the same stored form.
class JobItemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Add<CDdmAdpt_PrintType>(manager);
        Add<CDdmAdpt_EnableJBA>(manager);
        Add<CDdmAdpt_Password>(manager);
        Add<CDdmAdpt_PasswordWithEncrypting>(manager);
        Add<CDdmAdpt_KnowledgeBoxNo>(manager);
        Add<CDdmAdpt_NetworkAddress>(manager);
        Add<CDdmAdpt_DelayedPrintTime>(manager);
    }
    // The result starts at -1 and is returned after a failure too. Tables that expect -1 for a
    // failing item therefore also check that the adapter left the result alone.
    LONG Read(WORD item, HRESULT expected = S_OK) {
        LONG value = -1;
        EXPECT_EQ(manager.GetItemInt(nullptr, 0, item, &value), expected) << item;
        return value;
    }
    // The item's text, "<failed>" when the read fails.
    std::u16string Text(WORD item) {
        std::u16string text;
        if (manager.FindAdapter(item)->GetTextW(nullptr, 0, item, text) != S_OK) return u"<failed>";
        return text;
    }
    // Goes straight to the adapter, so a null text can be passed. The item must belong to an
    // adapter added in SetUp, since the result of FindAdapter is used unchecked.
    HRESULT Write(WORD item, const char16_t* text) {
        return manager.FindAdapter(item)->SetTextW(nullptr, 0, item, text);
    }
    FakeManager manager;
};

TEST_F(JobItemsTest, JobTypeAndFormOverlay) {
    struct Case {
        const char* job;
        LONG type;     // item 334, -1: fails
        LONG overlay;  // item 336, -1: fails
    };
    // Both items are views of the one JobType feature. "Form" has no type number of its own: item
    // 334 reads it as 0, like a normal print, and only item 336 tells the two apart. An unknown or
    // empty option fails for both.
    for (const Case& c :
         {Case{"NormalPrint", 0, 0}, Case{"SecurePrint", 1, 0}, Case{"SamplePrint", 2, 0},
          Case{"SaveToMailBox", 3, 0}, Case{"DelayedPrint", 4, 0}, Case{"Fax", 5, 0},
          Case{"Form", 0, 1}, Case{"Booklet", -1, -1}, Case{"", -1, -1}}) {
        manager.options["JobType"] = c.job;
        EXPECT_EQ(Read(334, c.type < 0 ? E_FAIL : S_OK), c.type) << c.job;
        EXPECT_EQ(Read(336, c.overlay < 0 ? E_FAIL : S_OK), c.overlay) << c.job;
    }
    manager.options.clear();
    Read(334, E_FAIL);
    LONG value = -1;
    EXPECT_EQ(manager.FindAdapter(334)->GetInt(nullptr, 0, 335, &value), E_FAIL);

    // The index of a name is its value in item 334.
    const char* jobs[] = {"NormalPrint",   "SecurePrint",  "SamplePrint",
                          "SaveToMailBox", "DelayedPrint", "Fax"};
    for (LONG type = 0; type <= 5; ++type) {
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, 334, type), S_OK);
        EXPECT_EQ(manager.Option("JobType"), jobs[type]);
    }
    // The model has no fax: the refused write is answered as refused.
    manager.refused = {"JobType"};
    manager.options["JobType"] = "NormalPrint";
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 334, 5), E_FAIL);
    EXPECT_EQ(manager.writes.back(), (std::pair<std::string, std::string>{"JobType", "Fax"}));
    // Switching the overlay on is a write of JobType as well, so the same refusal comes back here.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 336, 1), E_FAIL);
    manager.refused.clear();

    // Switching the overlay off is done by choosing another job type: 0 is
    // true of any other job, and refused while the job is a form overlay.
    manager.options["JobType"] = "Form";
    manager.writes.clear();
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 336, 0), E_FAIL);
    EXPECT_EQ(manager.Option("JobType"), "Form");
    manager.options["JobType"] = "SecurePrint";
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 336, 0), S_OK);
    manager.options["JobType"] = "Form";
    for (const auto& [item, bad] :
         std::vector<std::pair<WORD, LONG>>{{334, 6}, {334, -1}, {336, 2}, {336, -1}})
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, item, bad), E_FAIL) << item << " " << bad;
    EXPECT_EQ(manager.FindAdapter(334)->SetInt(nullptr, 0, 335, 0), E_FAIL);
    // This covers every call since the writes were cleared: the refused values, and also the
    // accepted 0 on SecurePrint, which succeeds without writing.
    EXPECT_TRUE(manager.writes.empty());
    manager.options["JobType"] = "NormalPrint";
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 336, 1), S_OK);
    EXPECT_EQ(manager.Option("JobType"), "Form");

    std::vector<LONG> values;
    // The values of item 334 follow the options that the model lists. "Form" adds none, and 5
    // appears only once "Fax" is listed.
    manager.lists["JobType"] = {"NormalPrint",   "SecurePrint",  "SamplePrint",
                                "SaveToMailBox", "DelayedPrint", "Form"};
    EXPECT_TRUE(manager.GetItemValueList(334, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1, 2, 3, 4}));
    manager.lists["JobType"].push_back("Fax");
    EXPECT_TRUE(manager.GetItemValueList(334, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(manager.GetItemValueList(336, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1}));
}

TEST_F(JobItemsTest, AccountingMovesOnlyAsFarAsAsked) {
    struct Case {
        const char* current;
        WORD item;
        LONG value;
        HRESULT result;
        const char* after;
    };
    // One feature with the states None, Standard and UseTool serves two switches. Item 5203 is on
    // in both Standard and UseTool, item 5186 only in UseTool. A write changes the state only if
    // the switch does not already have the value: 5203 = 1 keeps UseTool instead of lowering it to
    // Standard, and 5186 = 0 keeps None instead of raising it. Values other than 0 and 1 fail and
    // change nothing.
    const Case cases[] = {
        {"UseTool", 5203, 1, S_OK, "UseTool"},     {"UseTool", 5186, 0, S_OK, "Standard"},
        {"UseTool", 5203, 0, S_OK, "None"},        {"None", 5186, 1, S_OK, "UseTool"},
        {"None", 5203, 1, S_OK, "Standard"},       {"Standard", 5203, 1, S_OK, "Standard"},
        {"Standard", 5186, 0, S_OK, "Standard"},   {"None", 5186, 0, S_OK, "None"},
        {"Standard", 5203, 2, E_FAIL, "Standard"}, {"Standard", 5186, -1, E_FAIL, "Standard"},
    };
    for (const Case& c : cases) {
        manager.options["AccountingSystem"] = c.current;
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, c.item, c.value), c.result)
            << c.current << " " << c.item << " " << c.value;
        EXPECT_EQ(manager.Option("AccountingSystem"), c.after)
            << c.current << " " << c.item << " " << c.value;
    }
    EXPECT_EQ(manager.FindAdapter(5203)->SetInt(nullptr, 0, 5204, 0), E_FAIL);
    manager.options["AccountingSystem"] = "UseTool";
    EXPECT_EQ(Read(5203), 1);
    EXPECT_EQ(Read(5186), 1);
    manager.refused = {"AccountingSystem"};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 5203, 0), E_FAIL);  // the write's own result
    manager.options.clear();
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 5186, 1), E_FAIL);
    std::vector<LONG> values;
    EXPECT_TRUE(manager.GetItemValueList(5186, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1}));
}

TEST_F(JobItemsTest, PasswordItemsAndSizes) {
    // Each pair names one password feature twice: first the item that carries the scrambled text,
    // then the item that takes the plain text. The order matches the feature names below.
    const std::pair<WORD, WORD> items[] = {{1858, 29185}, {5159, 29186}, {5160, 29187},
                                           {5161, 29188}, {5175, 29189}, {5181, 29190},
                                           {5182, 29191}, {5185, 29192}};
    const char* features[] = {
        "MailboxPassword",           "SecurePrintPasscode",        "JobOwnerNamePassword_Admin",
        "JobOwnerNamePassword_User", "JobOwnerNamePassword_Popup", "BillingIDPassword_Admin",
        "BillingIDPassword_User",    "BillingIDPassword_Popup"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(PasswordFeatureOfItem(items[i].first), features[i]);
        EXPECT_STREQ(PasswordFeatureOfItem(items[i].second), features[i]);
        EXPECT_STREQ(manager.FindAdapter(items[i].first)->Name(), "CDdmAdpt_Password");
        EXPECT_STREQ(manager.FindAdapter(items[i].second)->Name(),
                     "CDdmAdpt_PasswordWithEncrypting");
    }
    // An item without a password feature gives an empty string, not a null pointer.
    EXPECT_STREQ(PasswordFeatureOfItem(5162), "");

    struct Case {
        const char* maxLength;  // null: no attribute
        DWORD scrambledBytes;
        DWORD plainBytes;
    };
    // Sizes are in bytes of UTF-16 text with its terminator. Scrambled text is Base64, four
    // characters for each three begun: a length of 8 needs 12 + 1 characters, 26 bytes, while
    // plain text needs 8 + 1, 18 bytes. A length of 0 still leaves room for the terminator, but a
    // missing or non-numeric attribute gives size 0.
    for (const Case& c : {Case{"8", 26, 18}, Case{"1", 10, 4}, Case{"0", 2, 2}, Case{nullptr, 0, 0},
                          Case{"eight", 0, 0}}) {
        manager.attributes.clear();
        if (c.maxLength) manager.attributes["SecurePrintPasscode *MaxLength:"] = c.maxLength;
        for (const auto& [item, bytes] :
             {std::pair<WORD, DWORD>{5159, c.scrambledBytes}, {29186, c.plainBytes}}) {
            // The starting values are ones the call must replace, so an output that was left unset
            // would show.
            std::string feature = "x";
            LONG type = -1;
            DWORD size = 99;
            EXPECT_EQ(manager.FindAdapter(item)->GetItemInfo(item, feature, &type, &size), S_OK);
            EXPECT_EQ(feature, "");
            EXPECT_EQ(type, kDdmText);
            EXPECT_EQ(size, bytes) << item << " " << (c.maxLength ? c.maxLength : "-");
            LONG kind = -1;
            EXPECT_EQ(manager.GetItemValueSize(item, &kind), bytes / 2);
            EXPECT_EQ(kind, kDdmKindText);
        }
    }
    // Item sizes stay per item: another password feature has its own.
    manager.attributes["MailboxPassword *MaxLength:"] = "20";
    // For a length of 20 this is 7 groups of 4 characters plus the terminator, 29. Item 5159 still
    // has the unusable "eight" from the last case and stays at 0.
    EXPECT_EQ(manager.GetItemValueSize(1858, nullptr), 29u);
    EXPECT_EQ(manager.GetItemValueSize(5159, nullptr), 0u);
}

TEST_F(JobItemsTest, ScrambledPasswordsRoundTrip) {
    manager.options["SecurePrintPasscode"] = "s3cret";
    const std::u16string stored = Text(5159);
    // The option holds the plain password. The adapter scrambles it on the way out and restores it
    // on the way in, so text that was read can be written back unchanged.
    EXPECT_EQ(stored, Utf8ToWide(EncodeSecuredValue("s3cret")));
    EXPECT_EQ(stored.find(u"s3cret"), std::u16string::npos);

    ASSERT_EQ(Write(5159, stored.c_str()), S_OK);
    EXPECT_EQ(manager.Option("SecurePrintPasscode"), "s3cret");
    const std::u16string other = Utf8ToWide(EncodeSecuredValue("n3w-pass"));
    ASSERT_EQ(Write(5159, other.c_str()), S_OK);
    EXPECT_EQ(manager.Option("SecurePrintPasscode"), "n3w-pass");

    // Text that is no scrambled value is refused, not stored as no password.
    manager.writes.clear();
    EXPECT_EQ(Write(5159, u"A"), E_FAIL);  // a cut-off Base64 group
    EXPECT_EQ(Write(5159, u"="), E_FAIL);
    // A null text is an error, while the empty text below is a valid value that clears the
    // password.
    EXPECT_EQ(Write(5159, nullptr), E_FAIL);
    EXPECT_TRUE(manager.writes.empty());
    EXPECT_EQ(manager.Option("SecurePrintPasscode"), "n3w-pass");
    // The empty text is the stored form of no password.
    EXPECT_EQ(Write(5159, u""), S_OK);
    EXPECT_EQ(manager.Option("SecurePrintPasscode"), "");
    EXPECT_EQ(Text(5159), u"");

    manager.options.clear();
    manager.readFailure = E_INVALIDARG;
    std::u16string text;
    // The manager's own error code is passed on instead of being turned into E_FAIL.
    EXPECT_EQ(manager.FindAdapter(1858)->GetTextW(nullptr, 0, 1858, text), E_INVALIDARG);
    // Integer operations are not served.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 1858, 1), E_FAIL);
}

TEST_F(JobItemsTest, PlainPasswordsAreWriteOnly) {
    manager.options["BillingIDPassword_User"] = "kept";
    // Reading succeeds with an empty text and does not reveal that a password is stored. For that
    // reason an empty write must leave the password alone: otherwise writing back what was read
    // would erase it. The scrambled items differ, as there the empty text clears.
    EXPECT_EQ(Text(29191), u"");
    EXPECT_EQ(Write(29191, u""), S_OK);
    EXPECT_EQ(manager.Option("BillingIDPassword_User"), "kept");
    EXPECT_EQ(Write(29191, u"p\u00e4ss"), S_OK);
    EXPECT_EQ(manager.Option("BillingIDPassword_User"), "p\xc3\xa4ss");  // unchanged, as UTF-8
    EXPECT_EQ(Text(29191), u"");
    manager.refused = {"BillingIDPassword_User"};
    EXPECT_EQ(Write(29191, u"other"), E_FAIL);
}

TEST_F(JobItemsTest, MailboxNumberAndNetworkAddress) {
    manager.options["MailboxNumber"] = "00042";
    // The number is handled as text, so its leading zeros survive.
    EXPECT_EQ(Text(435), u"00042");
    EXPECT_EQ(Write(435, u""), S_OK);  // written also when empty
    EXPECT_EQ(manager.Option("MailboxNumber"), "");
    EXPECT_EQ(manager.GetItemValueSize(435, nullptr), 5u);
    // The narrow form is held to the item's five characters.
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 435, "123456", 6), E_FAIL);
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 435, "12345", 5), S_OK);
    EXPECT_EQ(manager.Option("MailboxNumber"), "12345");
    manager.options.clear();
    manager.readFailure = E_INVALIDARG;
    std::u16string text;
    // With the same failure underneath, item 435 answers E_FAIL while item 8209 hands on the
    // manager's code.
    EXPECT_EQ(manager.FindAdapter(435)->GetTextW(nullptr, 0, 435, text), E_FAIL);
    EXPECT_EQ(manager.FindAdapter(8209)->GetTextW(nullptr, 0, 8209, text), E_INVALIDARG);

    struct Case {
        const char* address;
        std::u16string item8209;
        std::u16string item8213;
    };
    // Two items share one feature, and each shows only its own kind of address. The IPv6 form
    // appears in item 8213, everything else, host names included, in item 8209. The item that does
    // not match reads as empty with S_OK, not as a failure.
    for (const Case& c :
         {Case{"192.168.0.10", u"192.168.0.10", u""}, Case{"fe80::1", u"", u"fe80::1"},
          Case{"printer.local", u"printer.local", u""}}) {
        manager.options["NetworkAddress"] = c.address;
        EXPECT_EQ(Text(8209), c.item8209) << c.address;
        EXPECT_EQ(Text(8213), c.item8213) << c.address;
    }
    // Because the item that does not match reads as empty, an empty write is ignored; storing it
    // would erase the address that the other item shows.
    EXPECT_EQ(Write(8213, u""), S_OK);
    EXPECT_EQ(manager.Option("NetworkAddress"), "printer.local");
    EXPECT_EQ(Write(8213, u"10.0.0.1"), S_OK);  // either item writes the one feature
    EXPECT_EQ(manager.Option("NetworkAddress"), "10.0.0.1");
    EXPECT_EQ(manager.GetItemValueSize(8213, nullptr), 42u);
}

TEST_F(JobItemsTest, DelayedPrintTime) {
    // One number holds both items: 451 is its high byte and 452 its low byte. 5150 is 0x141E, that
    // is 20 * 256 + 30, and may be stored in decimal or hexadecimal.
    for (const char* text : {"5150", "0x141E", "0X141e"}) {
        manager.options["DelayedPrintTime"] = text;
        EXPECT_EQ(Read(451), 20) << text;
        EXPECT_EQ(Read(452), 30) << text;
    }
    struct Case {
        const char* before;
        WORD item;
        LONG value;
        const char* after;
    };
    // A write replaces one byte, keeps the other and stores decimal: 7 * 256 + 30 = 1822. The
    // value is cut to eight bits, so 0x1FF stores 255 and -1 gives 255 * 256 + 30 = 65310. Bits of
    // the old number above the low sixteen are dropped: 70000 is 0x11170, its high byte is 0x11,
    // and 17 * 256 + 1 = 4353.
    for (const Case& c : {Case{"5150", 451, 7, "1822"}, Case{"0x141E", 451, 7, "1822"},
                          Case{"5150", 452, 5, "5125"}, Case{"5150", 452, 0x1FF, "5375"},
                          Case{"5150", 451, -1, "65310"}, Case{"70000", 452, 1, "4353"}}) {
        manager.options["DelayedPrintTime"] = c.before;
        EXPECT_EQ(manager.SetItemInt(nullptr, 0, c.item, c.value), S_OK);
        EXPECT_EQ(manager.Option("DelayedPrintTime"), c.after)
            << c.before << " " << c.item << " " << c.value;
    }
    // Another item keeps the number as it is, written in decimal.
    manager.options["DelayedPrintTime"] = "0xFFFFFFFF";
    CDdmAdapter* adapter = manager.FindAdapter(451);
    // All 32 bits are kept here, and they are written as an unsigned number.
    EXPECT_EQ(adapter->SetInt(nullptr, 0, 450, 1), S_OK);
    EXPECT_EQ(manager.Option("DelayedPrintTime"), "4294967295");
    LONG value = -7;
    EXPECT_EQ(adapter->GetInt(nullptr, 0, 450, &value), S_OK);
    EXPECT_EQ(value, -7);

    manager.options.clear();
    manager.readFailure = E_INVALIDARG;
    // A read passes on the manager's code. A write has to read the old number first to keep the
    // other byte, and it reports that failed read as E_FAIL.
    Read(451, E_INVALIDARG);
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 452, 1), E_FAIL);
}

}  // namespace
