// The user's watermarks in the per-user registry: storing, applying and
// comparing the settings, the list's order and limit, and sub keys that
// another program damaged.

#include "ui/watermark/watermark_userdef.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/persistence/current_user_reg_access.h"
#include "platform/registry.h"
#include "support/test_machine.h"
#include "watermark_support.h"

namespace {

using namespace Zqpf;

constexpr char16_t kStore[] = u"Software\\Undefined\\Print Driver Data\\WaterMark";

class UserDefTest : public ::testing::Test {
  protected:
    UserDefTest() {
        // Five options: at most four user watermarks.
        s.m.AddFeature("Watermark", {"None", "W1", "W2", "W3", "W4"}, "None");
    }
    // The sub key of a name, e.g. 0041 for A.
    CCurrentUserRegAccess Key(const std::u16string& hexName) {
        return CCurrentUserRegAccess(std::u16string(kStore) + u"\\" + hexName);
    }
    DWORD Order(const std::u16string& hexName) {
        DWORD order = 99;
        Key(hexName).ReadDword(u"Order", order);
        return order;
    }
    std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        EXPECT_EQ(store.EnumNames(names), S_OK);
        return names;
    }
    void SaveAs(const std::u16string& name, const char* text) {
        s.m.SetCurrent("wmText", text);
        ASSERT_EQ(store.Save(&s.data, name), S_OK);
    }

    TestMachine machine;
    wmtest::WmSettings s;
    CWaterMarkUserDef store{&s.data};
};

TEST_F(UserDefTest, StoreFollowsTheDescriptionsKeyAndNamesSubKeysInHex) {
    EXPECT_EQ(store.GetKeyPath(), kStore);
    s.m.SetCurrent("wmType", "Bitmap");
    s.m.SetCurrent("wmAngle", "-45");
    s.m.binaries["wmLogfont"][0] = 36;
    SaveAs(u"Draft", "DRAFT");
    CCurrentUserRegAccess key = Key(u"00440072006100660074");
    std::u16string text;
    EXPECT_TRUE(key.ReadString(u"wmType", text));
    EXPECT_EQ(text, u"Bitmap");
    EXPECT_TRUE(key.ReadString(u"wmText", text));
    EXPECT_EQ(text, u"DRAFT");
    DWORD value = 0;
    EXPECT_TRUE(key.ReadDword(u"wmAngle", value));
    EXPECT_EQ(value, static_cast<DWORD>(-45));
    BYTE font[92] = {};
    DWORD length = sizeof font;
    EXPECT_TRUE(key.ReadBinary(u"wmLogfont", font, length));
    EXPECT_EQ(length, 92u);
    EXPECT_EQ(font[0], 36);
    EXPECT_EQ(Order(u"00440072006100660074"), 0u);
    EXPECT_TRUE(store.Contains(u"Draft"));
    EXPECT_FALSE(store.Contains(u"draft"));
    EXPECT_FALSE(store.Contains(u""));
}

TEST_F(UserDefTest, ApplyRestoresTheStoredSettingsAndIsModifiedSeesChanges) {
    s.m.SetCurrent("wmColor", "16711680");
    s.m.SetCurrent("wmPosition", "RightBottom");
    s.m.SetCurrent("wmRepeatOnWholePage", "On");
    s.m.binaries["wmLogfont"][28] = 'Z';
    SaveAs(u"Mine", "Mine text");

    wmtest::WmSettings other;
    ASSERT_EQ(store.Apply(&other.data, u"Mine"), S_OK);
    for (const char* f : {"wmType", "wmText", "wmBitmap", "wmTimeFormat", "wmColor", "wmAngle",
                          "wmDensity", "wmScale", "wmPosition", "wmHorizontal", "wmVertical",
                          "wmRepeatOnWholePage", "wmBorder"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(other.m.Get(f), s.m.Get(f));
    }
    EXPECT_EQ(other.m.binaries["wmLogfont"], s.m.binaries["wmLogfont"]);
    EXPECT_EQ(other.m.Get("wmName"), "Mine");
    EXPECT_FALSE(store.IsModified(&other.data));

    other.m.SetCurrent("wmDensity", "10");
    EXPECT_TRUE(store.IsModified(&other.data));
    EXPECT_EQ(store.Sync(&other.data, true), S_OK);  // reload
    EXPECT_FALSE(store.IsModified(&other.data));
    other.m.binaries["wmLogfont"][91] = 1;
    EXPECT_TRUE(store.IsModified(&other.data));
    EXPECT_EQ(store.Sync(&other.data, false), S_OK);  // store the change
    EXPECT_FALSE(store.IsModified(&other.data));
    EXPECT_EQ(Order(u"004d0069006e0065"), 0u);  // kept

    // A name that is not stored is never modified and cannot be applied.
    other.m.SetCurrent("wmName", "Nobody");
    EXPECT_FALSE(store.IsModified(&other.data));
    EXPECT_EQ(store.Apply(&other.data, u"Nobody"), E_FAIL);
}

TEST_F(UserDefTest, DeleteClosesTheGapInTheOrder) {
    SaveAs(u"A", "a");
    SaveAs(u"B", "b");
    SaveAs(u"C", "c");
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(store.Delete(u"B"), S_OK);
    EXPECT_EQ(Order(u"0041"), 0u);
    EXPECT_EQ(Order(u"0043"), 1u);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"C"}));
    EXPECT_EQ(store.Delete(u"B"), E_FAIL);
    EXPECT_EQ(store.GetCount(), 2u);
    SaveAs(u"D", "d");  // goes to the end
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"C", u"D"}));

    EXPECT_EQ(store.DeleteAll(), S_OK);
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_FALSE(CCurrentUserRegAccess(kStore).KeyExists());
    EXPECT_EQ(store.DeleteAll(), S_OK);  // nothing to delete
    EXPECT_EQ(store.Delete(u"A"), E_FAIL);
}

// A watermark another program left without an order, or with the place of
// another, stays in the list after the others, and a deletion before it
// gives it no order of its own.
TEST_F(UserDefTest, WatermarksWithoutAPlaceOfTheirOwnStayLast) {
    SaveAs(u"A", "a");
    SaveAs(u"B", "b");
    Key(u"0043").WriteDword(u"wmAngle", 30);  // C: no order
    Key(u"0044").WriteDword(u"Order", 0);     // D: A's place
    Key(u"0045").WriteDword(u"Order", 5);     // E: one past the last place
    // The places no sub key holds are left empty.
    std::vector<std::u16string> names = Names();
    names.erase(std::remove(names.begin(), names.end(), u""), names.end());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 2),
              (std::vector<std::u16string>{u"A", u"B"}));
    std::sort(names.begin() + 2, names.end());
    EXPECT_EQ(std::vector<std::u16string>(names.begin() + 2, names.end()),
              (std::vector<std::u16string>{u"C", u"D", u"E"}));
    EXPECT_EQ(store.Delete(u"A"), S_OK);
    EXPECT_EQ(Order(u"0042"), 0u);
    EXPECT_EQ(Order(u"0043"), 99u);  // still none
    EXPECT_EQ(Order(u"0044"), 0u);   // no place before the first
    EXPECT_EQ(Order(u"0045"), 4u);
    EXPECT_EQ(Names()[0], u"B");
}

TEST_F(UserDefTest, TheLimitAndTheNameLengthRefuseNewWatermarksOnly) {
    SaveAs(u"A", "a");
    SaveAs(u"B", "b");
    SaveAs(u"C", "c");
    EXPECT_EQ(store.GetMaxCount(&s.data), 4u);
    SaveAs(u"D", "d");
    s.m.SetCurrent("wmText", "e");
    EXPECT_EQ(store.Save(&s.data, u"E"), E_FAIL);
    EXPECT_FALSE(Key(u"0045").KeyExists());
    SaveAs(u"B", "b2");  // an existing name overwrites
    EXPECT_EQ(Order(u"0042"), 1u);

    // Four options and three watermarks: full.
    wmtest::WmSettings fewer;
    fewer.m.AddFeature("Watermark", {"None", "W1", "W2", "W3"}, "None");
    EXPECT_EQ(store.Delete(u"D"), S_OK);
    EXPECT_EQ(store.Save(&fewer.data, u"E"), E_FAIL);

    // Without options there is no limit.
    wmtest::WmSettings none;
    EXPECT_EQ(store.GetMaxCount(&none.data), 0xFFFFFFFFu);
    EXPECT_EQ(store.Save(&none.data, std::u16string(63, u'n')), S_OK);
    EXPECT_EQ(store.Save(&none.data, std::u16string(64, u'n')), E_FAIL);
    EXPECT_EQ(store.Save(&none.data, u""), E_FAIL);
    EXPECT_EQ(store.GetCount(), 4u);
}

TEST_F(UserDefTest, DamagedSubKeysAreSkippedAndOrdersWithoutPlaceGoLast) {
    Key(u"004100").WriteDword(u"Order", 0);    // six digits
    Key(u"00410x42").WriteDword(u"Order", 0);  // not hexadecimal throughout
    Key(u"0000").WriteDword(u"Order", 0);      // a zero unit
    Key(u"0058").WriteDword(u"Order", 40);     // X: no such place
    Key(u"0059").WriteDword(u"Order", 1);      // Y
    Key(u"005A").WriteDword(u"Order", 0);      // Z, upper-case digits
    std::vector<std::u16string> names = Names();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], u"Z");
    EXPECT_EQ(names[1], u"Y");
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(names[i], u"");
    EXPECT_EQ(names[6], u"X");
    EXPECT_TRUE(store.Contains(u"X"));
    EXPECT_FALSE(store.Contains(u"A"));
    EXPECT_FALSE(store.Contains(u""));
}

TEST_F(UserDefTest, StoredValuesOfTheWrongKindOrSizeAreNotApplied) {
    SaveAs(u"A", "a");
    CCurrentUserRegAccess key = Key(u"0041");
    key.WriteDword(u"wmType", 1);        // not REG_SZ
    key.WriteString(u"wmAngle", u"30");  // not 4 bytes
    const std::vector<BYTE> tooLong(100, 7);
    key.WriteBinary(u"wmLogfont", tooLong.data(), 100);     // past the record's font
    key.WriteString(u"wmText", std::u16string(500, u't'));  // the setting takes it
    wmtest::WmSettings other;
    other.m.SetCurrent("wmType", "TimeStamp");
    other.m.SetCurrent("wmAngle", "5");
    other.m.binaries["wmLogfont"][0] = 9;
    ASSERT_EQ(store.Apply(&other.data, u"A"), S_OK);
    EXPECT_EQ(other.m.Get("wmType"), "TimeStamp");
    EXPECT_EQ(other.m.Get("wmAngle"), "5");
    EXPECT_EQ(other.m.binaries["wmLogfont"][0], 9);
    EXPECT_EQ(other.m.Get("wmText"), std::string(500, 't'));
    EXPECT_TRUE(store.IsModified(&other.data));  // the damaged values differ

    // A shorter stored font is compared over its own length.
    const std::vector<BYTE> shortFont(10, 0);
    key.WriteDword(u"wmAngle", 5);
    key.WriteString(u"wmType", u"TimeStamp");
    key.WriteBinary(u"wmLogfont", shortFont.data(), 10);
    other.m.binaries["wmLogfont"].assign(92, 0);
    other.m.binaries["wmLogfont"][50] = 1;
    EXPECT_FALSE(store.IsModified(&other.data));
}

TEST_F(UserDefTest, BitmapOnThePostScriptPathGoesBehindThePage) {
    s.m.SetCurrent("wmType", "Bitmap");
    SaveAs(u"Logo", "");
    s.m.SetCurrent("wmType", "Text");
    SaveAs(u"Word", "w");
    struct Case {
        const char* pdl;
        const char* before;
        const char* name;
        const char16_t* wname;
        const char* expected;
    };
    const Case cases[] = {
        {"PS", "Text", "Logo", u"Logo", "Background"},
        {"PCL", "Text", "Logo", u"Logo", "Transparency"},
        {"PS", "Bitmap", "Logo", u"Logo", "Transparency"},  // the type does not change
        {"PS", "Bitmap", "Word", u"Word", "Transparency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.before + " " + c.name);
        wmtest::WmSettings other;
        other.m.SetCurrent("PDLKind", c.pdl);
        other.m.SetCurrent("wmType", c.before);
        ASSERT_EQ(store.Apply(&other.data, c.wname), S_OK);
        EXPECT_EQ(other.m.Get("WatermarkOptions"), c.expected);
    }
}

TEST(UserDefInstance, OnePerStoreKey) {
    TestMachine machine;
    CWaterMarkUserDef::DestroyInstanceForTests();
    EXPECT_EQ(CWaterMarkUserDef::GetInstance(nullptr), nullptr);
    wmtest::WmSettings first, second;
    CWaterMarkUserDef* built = CWaterMarkUserDef::GetInstance(&first.data);
    ASSERT_NE(built, nullptr);
    // Neither names a description: both keep the fallback key.
    EXPECT_EQ(built->GetKeyPath(), u"Software\\Undefined\\Print Driver Data\\WaterMark");
    EXPECT_EQ(CWaterMarkUserDef::GetInstance(&second.data), built);
    EXPECT_EQ(CWaterMarkUserDef::GetInstance(nullptr), built);
    CWaterMarkUserDef::DestroyInstanceForTests();
}

}  // namespace
