// Field layouts: which features a store holds, their entries, the order and
// offsets of their values, and the layout cache in printer data.

#include "framework/persistence/field_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/persistence/preservation.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/printer_driver_settings.h"
#include "persistence_test_support.h"
#include "platform/machine.h"

namespace {

using namespace Zqpf;
using persisttest::PrinterModel;

// Kind 0 features in an order that the "*DMOrder:" sort changes; one left
// out for a lower-case type name, one for having no option at all, one for
// its keyword map (the core driver keeps it).  Two "PRINTERDATA" features
// keep description order whatever their "*DMOrder:".
const char kModel[] = R"(*Feature: Alpha
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(32)
    *DMOrder: 9
    *DefaultOption: abc
}
*Feature: Beta
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DMOrder: 10
    *Option: A
    *Option: B
}
*Feature: Gamma
{
    *OEMDataType: OEMDM_MUST
    *DataType: dword
    *DefaultOption: 1
}
*Feature: Delta
{
    *OEMDataType: OEMDM_MUST
    *Security: Encrypt
    *DefaultOption: 5
}
*Feature: Eps
{
    *OEMDataType: OEMDM_MUST
    *DataType: BIT
    *DMOrder: 2
    *DefaultOption: 0
}
*Feature: Zeta
{
    *OEMDataType: OEMDM_MUST
    *DataType: DWORD(x)
    *DMOrder: 3
    *DefaultOption: 7
}
*Feature: Eta
{
    *OEMDataType: OEMDM_MUST
    *DataType: LONG
}
*Feature: Iota
{
    *OEMDataType: OEMDM_MUST
    *GPDKeywordMap: Iota
    *DefaultOption: 1
}
*Feature: Theta
{
    *OEMDataType: PRINTERDATA
    *DMOrder: 9
    *DefaultOption: 1
}
*Feature: Kappa
{
    *OEMDataType: PRINTERDATA
    *DataType: WORD
    *DMOrder: 10
    *DefaultOption: 1
}
*Feature: Lambda
{
    *OEMDataType: TEMPORARY
    *GPDKeywordMap: Lambda
    *DefaultOption: 1
}
)";

// Appends one 12-byte cache entry: the record in four bytes, count and offset in two each, then
// four single bytes with the type last. Beta's entry, after its record, is 01 00 04 00 04 03 01
// 87. The tests below that damage or cut a blob rely on these positions.
void PutEntry(std::vector<BYTE>& out, DWORD record, WORD count, WORD offset, BYTE defaultPos,
              BYTE orderPos, BYTE size, BYTE type) {
    // Shifting by 0, 8, 16 and 24 writes the low byte first whatever the byte order of the host,
    // so the expected blob does not depend on the machine that runs the test.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(record >> (8 * i)));
    out.push_back(static_cast<BYTE>(count));
    out.push_back(static_cast<BYTE>(count >> 8));
    out.push_back(static_cast<BYTE>(offset));
    out.push_back(static_cast<BYTE>(offset >> 8));
    out.insert(out.end(), {defaultPos, orderPos, size, type});
}

// The two bytes at 6 are the data offset, 8, so the entries follow directly. The header is the
// same for a store of five features and for one of none: it holds no count, and only the blob's
// length tells how many entries there are.
const std::vector<BYTE> kHeader = {0, 0, 0, 0, 1, 0, 8, 0};

TEST(FieldLayout, DevmodeLayoutAndCacheBytes) {
    PrinterModel model(kModel);
    {
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        // Delta takes 4 bytes, Beta 1, Eps 0, Zeta 4 and Alpha 32 elements of 2 bytes, which is 4
        // + 1 + 0 + 4 + 64 = 73.
        EXPECT_EQ(settings.GetStore(0)->GetDataSize(), 73u);
        // Theta has no "*DataType:" and gets 4 bytes; Kappa's WORD adds 2.
        EXPECT_EQ(settings.GetStore(1)->GetDataSize(), 6u);
    }
    // Delta has no "*DMOrder:" and comes first; "10" sorts before "2" and
    // "9"; the BIT value takes no room, so Zeta starts where Eps does.
    std::vector<BYTE> expected = kHeader;
    // The two positions count lines inside the feature's block from 0: "*DefaultOption:" is
    // Delta's third line, hence 2, and 0 stands for the missing "*DMOrder:". The bit 0x40 comes
    // with "*Security: Encrypt".
    PutEntry(expected, model.FeatureRecord("Delta"), 1, 0, 2, 0, 4, 9 | 0x40);
    // Beta has no "*DefaultOption:", so the default position is that of its first "*Option:", the
    // fifth line, hence 4. The bit 0x80 comes with "*InputType: PickOne".
    PutEntry(expected, model.FeatureRecord("Beta"), 1, 4, 4, 3, 1, 7 | 0x80);
    PutEntry(expected, model.FeatureRecord("Eps"), 1, 5, 3, 2, 0, 6);
    // The length in "DWORD(x)" is no number and counts as 1, so the feature stays in the layout
    // with a single 4-byte element.
    PutEntry(expected, model.FeatureRecord("Zeta"), 1, 5, 3, 2, 4, 9);
    // The count is in elements, not bytes: 32 elements of size 2 start at 4 + 1 + 0 + 4 = 9 and
    // end at 73, the size of the data.
    PutEntry(expected, model.FeatureRecord("Alpha"), 32, 9, 3, 2, 2, 10);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_Devmode"), expected);

    // Other stores keep description order.
    expected = kHeader;
    // Sorted as text, "10" would put Kappa before Theta's "9". Theta at offset 0 shows that no
    // sort took place here.
    PutEntry(expected, model.FeatureRecord("Theta"), 1, 0, 2, 1, 4, 9);
    PutEntry(expected, model.FeatureRecord("Kappa"), 1, 4, 3, 2, 2, 8);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_PrinterData_Ex"), expected);

    // The temporary store keeps keyword-mapped features; a store without
    // features caches the header alone.
    expected = kHeader;
    PutEntry(expected, model.FeatureRecord("Lambda"), 1, 0, 2, 0, 4, 9);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_Temp"), expected);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_NonDev"), kHeader);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_UserDeviceOptions_Ex"), kHeader);
    // A store whose name has an "_Ex" form is cached under that form alone; the plain name must
    // stay unwritten.
    EXPECT_TRUE(model.PrinterValue(u"FeatureDataCache_UserDeviceOptions").empty());
}

// A cache cut short, at an entry's end or inside one, is rebuilt like any
// other garbage: the features it lost keep their slots and their stored
// values.
TEST(FieldLayout, TruncatedCacheIsRebuilt) {
    PrinterModel model(kModel);
    {
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        // The value must differ from Kappa's default of 1, or the reads further down could not
        // tell a stored value from a default.
        ASSERT_EQ(settings.SetOption(nullptr, 0, "Kappa", "12"), S_OK);
        ASSERT_TRUE(settings.Save(model.printer(), kSourcePrinterProperties));
    }
    const std::vector<BYTE> devmode = model.PrinterValue(u"FeatureDataCache_Devmode");
    const std::vector<BYTE> printerData = model.PrinterValue(u"FeatureDataCache_PrinterData_Ex");
    // Five entries of 12 bytes behind the header make 68. The cuts below are chosen for this
    // length: the largest, 59, leaves 9 bytes, the header and one byte of the first entry.
    ASSERT_EQ(devmode.size(), 8u + 5 * 12);
    ASSERT_EQ(printerData.size(), 8u + 2 * 12);
    // Cuts of 12, 24, 36 and 48 remove whole entries and the others end inside one. The
    // whole-entry cuts are the harder case: what remains is well formed, and since the header has
    // no count, only a comparison with the description can show the loss.
    for (const size_t cut : {12u, 13u, 17u, 23u, 24u, 36u, 48u, 59u}) {
        std::vector<BYTE> shortened(devmode.begin(), devmode.end() - static_cast<long>(cut));
        ASSERT_TRUE(SetPrinterDataBinaryRaw(model.printer(), u"FeatureDataCache_Devmode",
                                            shortened.data(),
                                            static_cast<DWORD>(shortened.size())));
        {
            CPreservation_Devmode store;
            ASSERT_TRUE(store.InitLayout(model.description(), model.printer(),
                                         {"OEMDM_MUST", nullptr, nullptr}, true));
            EXPECT_EQ(store.GetLayout().size(), 5u) << cut;
            // After a cut of 12 the four entries left describe just 9 bytes of data. A layout that
            // trusted them would report 9 here instead of 73.
            EXPECT_EQ(store.GetDataSize(), 73u) << cut;
            // Alpha is the last entry, so it is damaged or lost by each of the cuts.
            EXPECT_NE(store.FindValueSlot("Alpha"), nullptr) << cut;
        }
        // The rebuilt layout must also be written back, byte for byte as before the cut.
        EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_Devmode"), devmode) << cut;
    }
    // The printer-data store: Kappa's stored value is shown, not its default.
    for (const size_t cut : {1u, 5u, 12u, 13u, 24u}) {
        // The blob has 32 bytes. A cut of 12 leaves Theta alone, and a cut of 24 leaves the bare
        // header, which is exactly what a store without features caches.
        std::vector<BYTE> shortened(printerData.begin(),
                                    printerData.end() - static_cast<long>(cut));
        ASSERT_TRUE(SetPrinterDataBinaryRaw(model.printer(), u"FeatureDataCache_PrinterData_Ex",
                                            shortened.data(),
                                            static_cast<DWORD>(shortened.size())));
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        // Checked before the load because the stored value can be read only through a slot. A
        // layout that had lost Kappa would make its value unreachable although the value is still
        // in the printer data.
        ASSERT_NE(settings.GetStore(1)->FindValueSlot("Kappa"), nullptr) << cut;
        ASSERT_TRUE(settings.Load(model.printer(), kSourcePrinterProperties)) << cut;
        const char* value = nullptr;
        ASSERT_EQ(settings.GetOption(nullptr, 0, "Kappa", &value), S_OK) << cut;
        EXPECT_STREQ(value, "12") << cut;
        EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_PrinterData_Ex"), printerData) << cut;
    }
}

// A cache whose entries do not fit together is not used: the layout is
// built again from the description.
TEST(FieldLayout, UnsoundCacheIsRebuilt) {
    PrinterModel model(kModel);
    {
        CPreservation_Devmode store;
        ASSERT_TRUE(store.InitLayout(model.description(), model.printer(),
                                     {"OEMDM_MUST", nullptr, nullptr}, true));
    }
    // Taken from a layout that was just built, so it serves both as the base for each damaged blob
    // and as the result expected after the rebuild.
    const std::vector<BYTE> good = model.PrinterValue(u"FeatureDataCache_Devmode");
    struct Case {
        const char* name;
        size_t at;  // byte of the blob to change
        BYTE value;
    };
    // Each case changes one byte. 8 + 12 + 7 is the high byte of the second entry's offset, which
    // turns Beta's 4 into 0xF004, far beyond 73. 8 + 11 and 8 + 10 are the first entry's type and
    // size, and 8 + 3 is the top byte of its record. Byte 6 moves the data offset from 8 to 200 in
    // a blob of 68 bytes.
    const Case cases[] = {
        {"offset far past the data", 8 + 12 + 7, 0xF0}, {"unknown type id", 8 + 11, 0x3F},
        {"element size not of its type", 8 + 10, 3},    {"record that is no entry", 8 + 3, 0x70},
        {"data offset past the blob", 6, 200},
    };
    for (const Case& c : cases) {
        // Starts from the good blob each time, so that a case cannot pass because of the damage
        // done by the one before.
        std::vector<BYTE> bad = good;
        bad[c.at] = c.value;
        ASSERT_TRUE(SetPrinterDataBinaryRaw(model.printer(), u"FeatureDataCache_Devmode",
                                            bad.data(), static_cast<DWORD>(bad.size())));
        CPreservation_Devmode store;
        ASSERT_TRUE(store.InitLayout(model.description(), model.printer(),
                                     {"OEMDM_MUST", nullptr, nullptr}, true))
            << c.name;
        EXPECT_EQ(store.GetDataSize(), 73u) << c.name;
        EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_Devmode"), good) << c.name;
    }
    // Shorter than its header.
    const BYTE tiny[3] = {0, 0, 0};
    // Three bytes do not even reach the data offset at 6, so the length has to be checked before
    // any header field is read.
    ASSERT_TRUE(SetPrinterDataBinaryRaw(model.printer(), u"FeatureDataCache_Devmode", tiny, 3));
    CPreservation_Devmode store;
    ASSERT_TRUE(store.InitLayout(model.description(), model.printer(),
                                 {"OEMDM_MUST", nullptr, nullptr}, true));
    EXPECT_EQ(store.GetDataSize(), 73u);
}

TEST(FieldLayout, UnchangedDescriptionWritesNoCacheValues) {
    PrinterModel model(kModel, 0x1234);
    { CPrinterDriverSettings first(model.description(), model.printer(), nullptr); }
    // The identifier is the description's source hash, kept as four bytes with the low one first.
    const std::vector<BYTE> id = {0x34, 0x12, 0, 0};
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_ID"), id);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_ID_Check"), id);
    EXPECT_TRUE(IsFeatureDataCacheIdConsistent(model.printer()));

    // Any printer-data write of the second construction would consume the
    // pending fault.
    PfInjectFault("SetPrinterDataExW", ERROR_ACCESS_DENIED, 1);
    {
        CPrinterDriverSettings second(model.description(), model.printer(), nullptr);
        EXPECT_EQ(second.GetStore(0)->GetDataSize(), 73u);
    }
    DWORD error = 0;
    // The fault is still there to be taken, so the second construction made no call that could use
    // it up. Its layout of 73 bytes therefore came without a single write.
    EXPECT_TRUE(PfTakeFault("SetPrinterDataExW", &error));
    PfClearFaults();
}

TEST(FieldLayout, ChangedDescriptionRebuildsTheCaches) {
    PrinterModel model(kModel, 0x1234);
    { CPrinterDriverSettings first(model.description(), model.printer(), nullptr); }
    const std::vector<BYTE> oldBlob = model.PrinterValue(u"FeatureDataCache_PrinterData_Ex");

    // The new driver's description drops Theta.
    std::string text = kModel;
    const size_t theta = text.find("*Feature: Theta");
    // Removes the text from Theta's heading up to Kappa's, which leaves the features around it
    // untouched.
    text.erase(theta, text.find("*Feature: Kappa") - theta);
    model.Redescribe(text, 0x5678);
    {
        CPrinterDriverSettings second(model.description(), model.printer(), nullptr);
        // Only Kappa's 2 bytes remain. With the old cache the size would still be 6 and Theta
        // would keep a slot for a feature that the description no longer has.
        EXPECT_EQ(second.GetStore(1)->GetDataSize(), 2u);
        EXPECT_EQ(second.GetStore(1)->FindValueSlot("Theta"), nullptr);
    }
    std::vector<BYTE> expected = kHeader;
    // Kappa moves from offset 4 to 0. Its record is looked up in the new description, since
    // removing a feature may renumber the records.
    PutEntry(expected, model.FeatureRecord("Kappa"), 1, 0, 3, 2, 2, 8);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_PrinterData_Ex"), expected);
    EXPECT_NE(expected, oldBlob);
    const std::vector<BYTE> id = {0x78, 0x56, 0, 0};
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_ID"), id);
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_ID_Check"), id);
}

// Without the right to change the printer nothing is cached; the next
// construction finds the identifier stale and writes everything.
TEST(FieldLayout, FailedWritesAreRetriedAtTheNextConstruction) {
    PrinterModel model(kModel, 0x1234);
    // The count is far above the number of values that one construction writes, so that no write
    // gets through by outlasting the faults.
    PfInjectFault("SetPrinterDataExW", ERROR_ACCESS_DENIED, 100);
    {
        CPrinterDriverSettings first(model.description(), model.printer(), nullptr);
        // The layout is built in memory whether or not it can be cached, so settings can be sized
        // and changed without write access.
        EXPECT_EQ(first.GetStore(0)->GetDataSize(), 73u);
        EXPECT_EQ(first.SetOption(nullptr, 0, "Kappa", "12"), S_OK);
    }
    PfClearFaults();
    // The missing identifier is what makes the next construction write again. Had it been stored
    // while the layouts were not, the caches would pass for current.
    EXPECT_TRUE(model.PrinterValue(u"FeatureDataCache_ID").empty());
    EXPECT_TRUE(model.PrinterValue(u"FeatureDataCache_Devmode").empty());
    { CPrinterDriverSettings second(model.description(), model.printer(), nullptr); }
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_ID"), (std::vector<BYTE>{0x34, 0x12, 0, 0}));
    EXPECT_EQ(model.PrinterValue(u"FeatureDataCache_Devmode").size(), 8u + 5 * 12);
}

TEST(FieldLayout, CacheValueNames) {
    // The store is never given a layout: the name follows from the three words alone.
    CPreservation store;
    struct Case {
        StoreWords words;
        const char16_t* name;
        const char16_t* nameEx;
    };
    // The two names differ only for the printer-data kinds. "EXTERNAL" alone has no name because a
    // missing second word is not filled in here.
    const Case cases[] = {
        {{"OEMDM_MUST", nullptr, nullptr},
         u"FeatureDataCache_Devmode",
         u"FeatureDataCache_Devmode"},
        {{"PRINTERDATA", nullptr, nullptr},
         u"FeatureDataCache_PrinterData",
         u"FeatureDataCache_PrinterData_Ex"},
        {{"EXTERNAL", "POPUP", nullptr},
         u"FeatureDataCache_UserInfoPopUp",
         u"FeatureDataCache_UserInfoPopUp"},
        {{"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_COMMUNICATION"},
         u"FeatureDataCache_UserDeviceCommunication",
         u"FeatureDataCache_UserDeviceCommunication_Ex"},
        // Words compare exactly, and a combination of no kind has no name.
        {{"EXTERNAL", nullptr, nullptr}, nullptr, nullptr},
        {{"oemdm", nullptr, nullptr}, nullptr, nullptr},
        {{"PRINTERDATA", "DOC_PROPERTY", nullptr}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char16_t* name = store.GetCacheValueName(c.words);
        const char16_t* nameEx = store.GetCacheValueNameEx(c.words);
        // A string cannot be built from a null pointer, so "-" stands for "no name" on both sides
        // of the comparison.
        EXPECT_EQ(name ? std::u16string(name) : u"-", c.name ? c.name : u"-");
        EXPECT_EQ(nameEx ? std::u16string(nameEx) : u"-", c.nameEx ? c.nameEx : u"-");
    }
}

}  // namespace
