/*
 * Exercises the functions that keep per-user settings of a printer in the registry, in a child of
 * the driver's key named by the printer's "PRNID". A fixture installs and opens one printer on a
 * test machine; the tests then call the functions with that handle and look at the outcome through
 * CCurrentUserRegAccess on the same paths. The four bytes in a child's unnamed value, the
 * printer's attributes, decide whether a purge may remove it, so several tests plant children with
 * chosen markers. Injected faults are spent by the call they hit, which is why a repeated call
 * succeeds.
 */
#include "framework/persistence/printer_user_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// Has to agree with the *RegSubKey entry that Install writes into model.dxd: the tested functions
// put "Software\" before "Maker\Model".
constexpr char16_t kDriverKey[] = u"Software\\Maker\\Model";
constexpr char16_t kDontShowKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// A printer whose description names the driver key, opened with full access
// and given a known "PRNID".
class PrinterUserRegistry : public ::testing::Test {
  protected:
    // A failed ASSERT ends SetUp early and skips the test body, but TearDown still runs, so
    // printer_ may be null there.
    void SetUp() override {
        name_ = Install(u"Printer One");
        printer_ = Open(name_);
        ASSERT_NE(printer_, nullptr);
        ASSERT_TRUE(SetPrinterId(printer_, u"Q:1234"));
    }
    // Faults are cleared before the handle is closed, so one that a test did not use up cannot
    // outlive it.
    void TearDown() override {
        PfClearFaults();
        if (printer_) ClosePrinter(printer_);
    }
    std::u16string Install(const std::u16string& name) {
        return machine_.InstallPrinter(name, u"Per-user Registry Driver",
                                       {{u"model.dxd", "*RegSubKey: \"Maker\\Model\"\r\n"}});
    }
    // The name is taken by value because OpenPrinterW wants a writable string. A failed open is
    // recorded but does not stop the test; the caller then gets the handle as OpenPrinterW left
    // it.
    static HANDLE Open(std::u16string name) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(name.data(), &h, &defaults)) << GetLastError();
        return h;
    }
    // Makes a child of the driver key with a marker of `size` bytes (none for
    // 0) and a sub-key holding a value.
    static void MakeChild(const std::u16string& child, DWORD attributes, DWORD size = 4) {
        const std::u16string path = std::u16string(kDriverKey) + u"\\" + child;
        // Writing into the sub-key makes the child on the way, so the child exists even when no
        // marker follows.
        ASSERT_TRUE(CCurrentUserRegAccess(path + u"\\NonDev").WriteDword(u"V", 1));
        if (size > 0) {
            // Only the low byte of the attributes is kept, which is enough for 0x10, 0x40 and
            // 0x48. The array also limits size to 4.
            const BYTE marker[4] = {static_cast<BYTE>(attributes), 0, 0, 0};
            ASSERT_TRUE(CCurrentUserRegAccess(path).WriteBinary(u"", marker, size));
        }
    }
    static bool Exists(const std::u16string& child) {
        return CCurrentUserRegAccess(std::u16string(kDriverKey) + u"\\" + child).KeyExists();
    }

    // Built before SetUp installs the printer and destroyed after TearDown has closed the handle,
    // so the handle does not outlive its machine.
    TestMachine machine_;
    std::u16string name_;
    HANDLE printer_ = nullptr;
};

TEST_F(PrinterUserRegistry, FirstWriteMakesTheKeyMarkedWithTheAttributes) {
    std::u16string path;
    ASSERT_TRUE(GetPrinterUserKeyPath(printer_, path));
    EXPECT_EQ(path, u"Software\\Maker\\Model\\Q:1234");
    // Asking for the path only computes it; the key is made by the first write.
    EXPECT_FALSE(Exists(u"Q:1234"));
    std::u16string text;
    EXPECT_FALSE(ReadPrinterUserString(printer_, u"NonDev", u"Name", text));

    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Name", u"value"));
    DWORD size = 0;
    // Empty sub-key and value names address the unnamed value of the printer's own key, which is
    // where the marker is.
    const std::unique_ptr<BYTE[]> marker = ReadPrinterUserBinary(printer_, u"", u"", size);
    ASSERT_EQ(size, 4u);
    DWORD needed = 0;
    // The first call has no buffer and serves only to learn the size needed.
    GetPrinterW(printer_, 5, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 5, info.data(), needed, &needed));
    const DWORD attributes = reinterpret_cast<PRINTER_INFO_5W*>(info.data())->Attributes;
    EXPECT_TRUE(attributes & PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_EQ(std::memcmp(marker.get(), &attributes, 4), 0);

    // Every typed operation reaches the caller's sub-key.
    EXPECT_TRUE(ReadPrinterUserString(printer_, u"NonDev", u"Name", text));
    EXPECT_EQ(text, u"value");
    ASSERT_TRUE(WritePrinterUserDword(printer_, u"UserInfo", u"Count", 5));
    DWORD value = 0;
    EXPECT_TRUE(ReadPrinterUserDword(printer_, u"UserInfo", u"Count", value));
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(WritePrinterUserMultiString(printer_, u"NonDev", u"List", {u"a", u"b"}));
    std::vector<std::u16string> list;
    EXPECT_TRUE(ReadPrinterUserMultiString(printer_, u"NonDev", u"List", list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"b"}));

    std::vector<BYTE> blob = {1, 2, 3};
    ASSERT_TRUE(WritePrinterUserBlob(printer_, u"NonDev", u"Blob", blob));
    EXPECT_TRUE(blob.empty()) << "the list is consumed";
    // The list starts with a 9 to show that reading appends: {9} and the stored 1, 2, 3 give {9,
    // 1, 2, 3}.
    std::vector<BYTE> read = {9};
    EXPECT_TRUE(ReadPrinterUserBlob(printer_, u"NonDev", u"Blob", read));
    EXPECT_EQ(read, (std::vector<BYTE>{9, 1, 2, 3}));
    ASSERT_TRUE(WritePrinterUserBinary(printer_, u"NonDev", u"Empty", nullptr, 0));
    // A value of zero bytes can be written, but reading it as a blob reports failure.
    EXPECT_FALSE(ReadPrinterUserBlob(printer_, u"NonDev", u"Empty", read));

    EXPECT_TRUE(DeletePrinterUserValue(printer_, u"NonDev", u"Name"));
    EXPECT_FALSE(ReadPrinterUserString(printer_, u"NonDev", u"Name", text));
}

// The purge scenario: made when the printer's key is made, it removes only
// keys marked local whose name is no local printer's "PRNID".
TEST_F(PrinterUserRegistry, MakingAKeyPurgesOnlyStaleLocalKeys) {
    const std::u16string other = Install(u"Printer Two");
    HANDLE second = Open(other);
    // The handle is closed again before the purge, which has to find this identity by listing and
    // opening the printers itself.
    ASSERT_TRUE(SetPrinterId(second, u"Live:1"));
    ClosePrinter(second);
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kDriverKey) + u"\\CustomForms\\0041")
                    .WriteDword(u"FormWidth", 1000));
    // Only the local bit, 0x40, counts: 0x48 & 0x40 is set although another bit is too, while 0x10
    // & 0x40 is 0 and keeps the next key.
    MakeChild(u"Old:1", 0x48);
    MakeChild(u"Connection:1", 0x10);
    MakeChild(u"Live:1", 0x40);
    // The first byte does carry the local bit, so it is the length alone that saves this key.
    MakeChild(u"ShortMarker", 0x40, 2);

    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Name", u"value"));
    EXPECT_TRUE(Exists(u"Q:1234"));
    EXPECT_FALSE(Exists(u"Old:1")) << "marked local, printer gone";
    EXPECT_FALSE(Exists(u"Old:1\\NonDev"));
    EXPECT_TRUE(Exists(u"CustomForms\\0041")) << "no marker";
    EXPECT_TRUE(Exists(u"Connection:1")) << "not marked local";
    EXPECT_TRUE(Exists(u"Live:1")) << "a local printer's key";
    EXPECT_TRUE(Exists(u"ShortMarker")) << "a marker that is not 4 bytes is none";

    // The purge runs only when a per-printer key has to be made.
    MakeChild(u"Old:2", 0x40);
    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Other", u"value"));
    EXPECT_TRUE(Exists(u"Old:2"));

    // Asked directly, a key kept for lack of the local bit makes it false.
    EXPECT_FALSE(DeleteStalePrinterKeys(printer_, {u"Old:2", u"Connection:1", u""}));
    // A false result does not mean that nothing was done: the stale key in the same list is gone.
    EXPECT_FALSE(Exists(u"Old:2"));
    EXPECT_TRUE(Exists(u"Connection:1"));
    // The empty name in the list, joined to the driver key's path, would mean the driver key
    // itself, and deleting that would take every printer's settings along.
    EXPECT_TRUE(CCurrentUserRegAccess(kDriverKey).KeyExists());
}

// Without a complete list of identities, the key of a living printer could pass for a stale one,
// so a printer that cannot be listed or opened stops the purge before it deletes anything.
TEST_F(PrinterUserRegistry, NoPurgeWhenThePrintersCannotBeListed) {
    MakeChild(u"Old:1", 0x40);
    std::u16string path;
    // Loads the driver's description first, so that the faults meet the purge's own calls.
    ASSERT_TRUE(GetPrinterUserKeyPath(printer_, path));
    PfInjectFault("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(PurgeStalePrinterKeys(printer_));
    EXPECT_TRUE(Exists(u"Old:1"));
    PfInjectFault("OpenPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(PurgeStalePrinterKeys(printer_));
    EXPECT_TRUE(Exists(u"Old:1"));
    EXPECT_TRUE(PurgeStalePrinterKeys(printer_));
    EXPECT_FALSE(Exists(u"Old:1"));
}

// A key left without its marker would be kept by each later purge, as the CustomForms key is, so a
// write that cannot mark a new key must not leave it behind.
TEST_F(PrinterUserRegistry, FailedWritesLeaveNoUnmarkedKey) {
    // The description is loaded first, so that the faults below meet the
    // calls they are meant for.
    std::u16string path;
    ASSERT_TRUE(GetPrinterUserKeyPath(printer_, path));
    // Printer information that cannot be read: nothing is made.
    PfInjectFault("GetPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WritePrinterUserString(printer_, u"NonDev", u"Name", u"value"));
    EXPECT_FALSE(Exists(u"Q:1234"));
    // A marker that cannot be written: the new key goes again, and the next
    // write makes and marks it.
    PfInjectFault("RegSetValueExW", ERROR_CANTWRITE);
    EXPECT_FALSE(WritePrinterUserString(printer_, u"NonDev", u"Name", u"value"));
    EXPECT_FALSE(Exists(u"Q:1234"));
    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Name", u"value"));
    DWORD size = 0;
    EXPECT_TRUE(ReadPrinterUserBinary(printer_, u"", u"", size));
    EXPECT_EQ(size, 4u);
}

TEST_F(PrinterUserRegistry, IdentitiesThatNameNoSingleKeyAreRefused) {
    // An empty identity would lead to the driver key itself, and "Q\1234" to a key 1234 nested
    // below Q instead of one direct child.
    for (const char16_t* id : {u"", u"Q\\1234"}) {
        ASSERT_TRUE(SetPrinterId(printer_, id));
        std::u16string path;
        EXPECT_FALSE(GetPrinterUserKeyPath(printer_, path));
        EXPECT_FALSE(WritePrinterUserDword(printer_, u"NonDev", u"V", 1));
        EXPECT_TRUE(GetFavoritesKeyPath(printer_).empty());
    }
    EXPECT_FALSE(CCurrentUserRegAccess(kDriverKey).KeyExists());
    // ResetPrinterUserState with an empty identity never takes the driver
    // key for the printer's own.
    MakeChild(u"Q:1234", 0x40);
    const BYTE localMarker[4] = {0x40, 0, 0, 0};
    // The driver key gets a local marker too, so that a missing marker cannot be what protects it.
    // Were the empty identity joined to the path, the reset would find a marked key and remove
    // Q:1234 with it.
    ASSERT_TRUE(CCurrentUserRegAccess(kDriverKey).WriteBinary(u"", localMarker, 4));
    ASSERT_TRUE(SetPrinterId(printer_, u""));
    EXPECT_TRUE(ResetPrinterUserState(printer_));
    EXPECT_TRUE(Exists(u"Q:1234"));
}

TEST_F(PrinterUserRegistry, ResetRemovesThePrintersKeyAndItsAnswers) {
    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Name", u"value"));
    CCurrentUserRegAccess dontShow(kDontShowKey);
    // The answers are text values named by the identity, alone or followed by "IsInitialized".
    // Both go in a reset, while Other:9 belongs to another identity and stays.
    ASSERT_TRUE(dontShow.WriteString(u"Q:1234", u"yes"));
    ASSERT_TRUE(dontShow.WriteString(u"Q:1234IsInitialized", u"1"));
    ASSERT_TRUE(dontShow.WriteString(u"Other:9", u"yes"));
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kDriverKey) + u"\\WaterMark\\W1")
                    .WriteString(u"Text", u"Draft"));

    EXPECT_TRUE(ResetPrinterUserState(printer_));
    EXPECT_FALSE(Exists(u"Q:1234"));
    std::vector<std::u16string> names;
    ASSERT_TRUE(dontShow.EnumValueNames(names));
    EXPECT_EQ(names, std::vector<std::u16string>{u"Other:9"});
    EXPECT_TRUE(Exists(u"WaterMark\\W1")) << "the watermarks go only on request";

    // An answer stored as a number is not this driver's and stays.
    ASSERT_TRUE(dontShow.WriteDword(u"Q:1234", 1));
    // The printer's key went in the first reset, and a reset without one still succeeds.
    EXPECT_TRUE(ResetPrinterUserState(printer_));
    DWORD value = 0;
    EXPECT_TRUE(dontShow.ReadDword(u"Q:1234", value));

    EXPECT_TRUE(DeleteWaterMarkKey(printer_));
    EXPECT_FALSE(Exists(u"WaterMark"));
    EXPECT_FALSE(DeleteCustomFormsKey(printer_)) << "there is none";

    // A printer without "PRNID" has nothing to reset.
    ASSERT_TRUE(DeletePrinterDataValue(printer_, u"", u"PRNID"));
    // A missing "PRNID" makes the reset fail, whereas an empty one, as set in the test above, lets
    // it succeed.
    EXPECT_FALSE(ResetPrinterUserState(printer_));
}

TEST_F(PrinterUserRegistry, FavoritesLiveBelowThePrintersKeyByHexName) {
    // The character's code is written as four hexadecimal digits, so A, which is 0x41, becomes
    // 0041.
    EXPECT_EQ(MakeFavoriteKeyName(u"A"), u"Favorite\\0041");
    EXPECT_EQ(GetFavoritesKeyPath(printer_), u"Software\\Maker\\Model\\Q:1234\\Favorite");
    for (const char16_t* name : {u"A", u"Gr\u00fc\u00df", u"Draft 2"})
        ASSERT_TRUE(WritePrinterUserString(printer_, MakeFavoriteKeyName(name), u"Comment", u"c"));
    EXPECT_TRUE(Exists(u"Q:1234\\Favorite\\0041"));

    CFavoriteRegInfo favorites(GetFavoritesKeyPath(printer_));
    // Handing over the object's own list fills it in place. The order follows the first letters'
    // codes: A is 0041, D is 0044 and G is 0047.
    ASSERT_TRUE(EnumFavoriteKeys(favorites, favorites.GetNames()));
    // Child keys come in the order of their hexadecimal names.
    EXPECT_EQ(favorites.GetNames(),
              (std::vector<std::u16string>{u"A", u"Draft 2", u"Gr\u00fc\u00df"}));
    size_t position = 9;
    EXPECT_TRUE(favorites.FindFavorite(u"Draft 2", position));
    EXPECT_EQ(position, 1u);
    // The comparison is exact, so a difference in case is enough to miss.
    EXPECT_FALSE(favorites.FindFavorite(u"draft 2", position));

    EXPECT_TRUE(favorites.DeleteFavorite(u"A"));
    EXPECT_EQ(favorites.GetNames(), (std::vector<std::u16string>{u"Draft 2", u"Gr\u00fc\u00df"}));
    // An empty name counts as success, unlike a name looked for below a key that does not exist.
    EXPECT_TRUE(favorites.DeleteFavorite(u""));
    EXPECT_EQ(favorites.GetNames().size(), 2u) << "an empty name deletes nothing";

    CFavoriteRegInfo missing(u"Software\\Maker\\Model\\None\\Favorite");
    EXPECT_FALSE(missing.DeleteFavorite(u"A"));
    // The old entry shows that the list is emptied even when the enumeration fails.
    std::vector<std::u16string> names = {u"stale"};
    EXPECT_FALSE(EnumFavoriteKeys(missing, names));
    EXPECT_TRUE(names.empty());
}

}  // namespace
