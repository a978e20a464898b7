// The predefined watermarks of "WaterMarkDefaultList": the names, applying
// one to the settings, the font words and the catalogue's lifetime.

#include "ui/watermark/watermark_predef.h"

#include <gtest/gtest.h>

#include <cstring>

#include "watermark_support.h"

namespace {

using namespace Zqpf;

// Tests the catalogue of predefined watermarks against settings held in memory. The fixture fills
// the option list before a test body runs, and each test that adds attributes does so before it
// builds its catalogue. Apply then writes into the same manager, so the results are read back
// through `m`. The last test leaves the fixture aside and works on the process-wide instance,
// which it clears at both ends.
constexpr char kList[] = "WaterMarkDefaultList";

class PreDefTest : public ::testing::Test {
  protected:
    PreDefTest() {
        // Five options but two usable names: WM3 repeats WM1's name, WM4's is empty and WM5 has
        // none.
        m.AddFeature(kList, {"WM1", "WM2", "WM3", "WM4", "WM5"}, "WM1");
        m.SetWide("WM1", "*Name:", u"Draft");
        m.SetWide("WM2", "*Name:", u"Confidential");
        m.SetWide("WM3", "*Name:", u"Draft");  // a second "Draft": not listed
        m.SetWide("WM4", "*Name:", u"");       // no name: not listed
        // WM5 has no readable name at all.
        Option("WM1", "*Type:", "Text");
        // Text values go in as wide answers through SetWide; the words and numbers below are
        // narrow attributes.
        m.SetWide("WM1", "*Text:", u"DRAFT");
        Option("WM1", "*Color:", "255");
        Option("WM1", "*Angle:", "45");
        Option("WM1", "*Position:", "LeftTop");
        Option("WM1", "*Horizontal:", "-20");
        Option("WM1", "*IsRepeatOnWholePage:", "On");
        Option("WM1", "*FontHeight:", "48");
        Option("WM1", "*FontWeight:", "FW_BOLD");
        Option("WM1", "*FontItalic:", "True");
        Option("WM1", "*FontCharSet:", "SHIFTJIS_CHARSET");
        Option("WM1", "*FontPitchAndFamily:", "VARIABLE_PITCH|FF_SWISS");
        m.SetWide("WM1", "*FontFaceName:", u"Arial");
        // Differs from WM1's "DRAFT", so applying "Draft" shows which of the two options was used.
        m.SetWide("WM3", "*Text:", u"second");
        // These defaults differ from the present values, "" and "Off", so finding them after Apply
        // proves the default was written and the setting was not merely left alone.
        m.SetFeatureAttribute("wmText", "DefaultOption", {"Sample"});
        m.SetFeatureAttribute("wmBorder", "DefaultOption", {"Circle"});
    }
    void Option(const char* option, const char* attribute, const char* value) {
        m.SetOptionAttribute(kList, option, attribute, {value});
    }

    wmtest::WmSettings s;
    // Declared after `s` because members are initialised in declaration order and this reference
    // binds into `s`.
    wmtest::WmManager& m = s.m;
};

TEST_F(PreDefTest, NamesKeepDescriptionOrderAndTheFirstOfEachName) {
    CWaterMarkPreDef catalogue(&s.data);
    EXPECT_EQ(catalogue.GetNames(), (std::vector<std::u16string>{u"Draft", u"Confidential"}));
    EXPECT_EQ(catalogue.GetCount(), 2u);
    EXPECT_EQ(catalogue.GetMaxCount(), 2u);
    EXPECT_EQ(catalogue.OptionOf(u"Draft"), "WM1");
    EXPECT_TRUE(catalogue.Contains(u"Confidential"));
    // Lookup is case-sensitive.
    EXPECT_FALSE(catalogue.Contains(u"draft"));
    // WM4's empty name must not make the empty string a known watermark.
    EXPECT_FALSE(catalogue.Contains(u""));
}

TEST_F(PreDefTest, ApplyCopiesEveryPropertyWithDefaultsForMissingOnes) {
    CWaterMarkPreDef catalogue(&s.data);
    // A leftover value: WM1 has no bitmap attribute, so the "" expected below shows that Apply
    // resets the setting.
    m.SetCurrent("wmBitmap", "old.bmp");
    ASSERT_EQ(catalogue.Apply(&s.data, u"Draft"), S_OK);
    EXPECT_EQ(m.Get("wmName"), "Draft");
    EXPECT_EQ(m.Get("wmType"), "Text");
    EXPECT_EQ(m.Get("wmText"), "DRAFT");
    EXPECT_EQ(m.Get("wmColor"), "255");
    EXPECT_EQ(m.Get("wmAngle"), "45");
    EXPECT_EQ(m.Get("wmPosition"), "LeftTop");
    EXPECT_EQ(m.Get("wmHorizontal"), "-20");
    EXPECT_EQ(m.Get("wmRepeatOnWholePage"), "On");
    // Missing attributes: the description default of the setting.
    EXPECT_EQ(m.Get("wmBorder"), "Circle");
    EXPECT_EQ(m.Get("wmBitmap"), "");
    EXPECT_EQ(m.Get("wmScale"), "100");

    LOGFONTW font{};
    // An ASSERT, since the memcpy below would read past the stored bytes if the record were
    // shorter.
    ASSERT_EQ(m.binaries["wmLogfont"].size(), sizeof font);
    std::memcpy(&font, m.binaries["wmLogfont"].data(), sizeof font);
    EXPECT_EQ(font.lfHeight, 48);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfCharSet, 128);
    // VARIABLE_PITCH is 2 and FF_SWISS is 32, so the joined words give 34.
    EXPECT_EQ(font.lfPitchAndFamily, 2 | 32);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Arial");

    // An option without "*Text:" gets the default of "wmText".
    ASSERT_EQ(catalogue.Apply(&s.data, u"Confidential"), S_OK);
    // The first Apply left "DRAFT" here, so the second one has to overwrite it even without an
    // attribute of its own.
    EXPECT_EQ(m.Get("wmText"), "Sample");
    EXPECT_EQ(m.Get("wmName"), "Confidential");
}

TEST_F(PreDefTest, ApplyOfAnUnknownNameChangesNothingAndARefusalStopsNothing) {
    CWaterMarkPreDef catalogue(&s.data);
    EXPECT_EQ(catalogue.Apply(&s.data, u"draft"), E_FAIL);
    EXPECT_EQ(m.Get("wmName"), "");

    // From here on wmType refuses reads and writes. Apply must still return S_OK and go on to the
    // settings after it.
    m.Forget("wmType");
    EXPECT_EQ(catalogue.Apply(&s.data, u"Draft"), S_OK);
    EXPECT_EQ(m.Get("wmText"), "DRAFT");
    EXPECT_EQ(m.Get("wmBorder"), "Circle");
}

TEST_F(PreDefTest, FontWordsAndFlags) {
    CWaterMarkPreDef catalogue(&s.data);
    // Each row gives one text and the result of both parsers. ParseConstant takes the whole text
    // as one word or number, so a joined list gives 0. ParseFlags splits at '|' and combines the
    // parts.
    struct Case {
        const char* text;
        int constant;
        int flags;
    };
    // Empty parts add nothing, so "|FIXED_PITCH||FF_ROMAN|" is 1 | 16 = 17. Words are
    // case-sensitive and unknown ones count as 0. Numbers stop at the first non-digit, as "12abc"
    // gives 12, and too large a number is held at the int maximum.
    const Case cases[] = {
        {"FW_SEMIBOLD", 600, 600},
        {"550", 550, 550},
        {"MAC_CHARSET", 77, 77},
        {"CLIP_DFA_OVERRIDE", 64, 64},
        {"OUT_PS_ONLY_PRECIS", 10, 10},
        {"CLEARTYPE_QUALITY", 5, 5},
        {"CLIP_DEFAULT_PRECIS|CLIP_LH_ANGLES", 0, 16},
        {"CLIP_DEFAULT_PRECIS| CLIP_LH_ANGLES", 0, 0},  // blanks are not removed
        {"|FIXED_PITCH||FF_ROMAN|", 0, 1 | 16},
        {"fw_bold", 0, 0},
        {"-7", -7, -7},
        {"12abc", 12, 12},
        {"", 0, 0},
        {"99999999999", 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(catalogue.ParseConstant(c.text), c.constant);
        EXPECT_EQ(catalogue.ParseFlags(c.text), c.flags);
    }
}

TEST_F(PreDefTest, LogFontKeepsByteFieldsAndTheFaceNameInsideTheRecord) {
    // Only the exact spelling "True" switches a flag on; this one must give 0.
    Option("WM2", "*FontItalic:", "true");
    Option("WM2", "*FontUnderline:", "True");
    Option("WM2", "*FontCharSet:", "FW_BOLD");  // one table for every word: 700
    Option("WM2", "*FontClipPrecision:", "CLIP_LH_ANGLES|CLIP_TT_ALWAYS");
    // Longer than lfFaceName, which holds 32 units: 31 remain and the last is the terminator.
    m.SetWide("WM2", "*FontFaceName:", std::u16string(40, u'F'));
    CWaterMarkPreDef catalogue(&s.data);
    LOGFONTW font;
    // Filled with a non-zero pattern so that a field ReadLogFont skipped would show. The zeros
    // expected for lfStrikeOut and lfHeight, which have no attribute, must therefore have been
    // written.
    std::memset(&font, 0x55, sizeof font);
    catalogue.ReadLogFont(&s.data, "WM2", font);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(font.lfUnderline, 1);
    EXPECT_EQ(font.lfStrikeOut, 0);
    // 700 is 0x2BC; the byte field keeps 0xBC, which is 188.
    EXPECT_EQ(font.lfCharSet, 700 & 0xFF);
    EXPECT_EQ(font.lfClipPrecision, 16 | 32);
    EXPECT_EQ(font.lfHeight, 0);
    // Building the string from the bare array also relies on a terminator inside the field.
    EXPECT_EQ(std::u16string(font.lfFaceName), std::u16string(31, u'F'));
}

TEST(PreDefEmpty, ADescriptionWithoutTheListGivesAnEmptyCatalogue) {
    // Plain settings without the fixture, so "WaterMarkDefaultList" was never added.
    wmtest::WmSettings s;
    CWaterMarkPreDef catalogue(&s.data);
    EXPECT_EQ(catalogue.GetCount(), 0u);
    EXPECT_FALSE(catalogue.Contains(u"Draft"));
    EXPECT_EQ(catalogue.Apply(&s.data, u"Draft"), E_FAIL);
}

TEST(WideAttributeText, StopsAtTheTerminatorOrTheEndOfTheAnswer) {
    const char16_t text[] = {u'A', u'B', 0, u'C'};
    std::u16string out;
    // The size is in bytes: 8 covers all four units, yet the text ends at the zero before 'C'.
    ASSERT_TRUE(WideAttributeText(kADT_UNICODE, reinterpret_cast<const BYTE*>(text), 8, out));
    EXPECT_EQ(out, u"AB");
    ASSERT_TRUE(WideAttributeText(kADT_UNICODE, reinterpret_cast<const BYTE*>(text), 3, out));
    EXPECT_EQ(out, u"A");  // an odd last byte is not half a unit
    EXPECT_FALSE(WideAttributeText(kADT_ASCII, reinterpret_cast<const BYTE*>(text), 8, out));
    EXPECT_FALSE(WideAttributeText(kADT_UNICODE, nullptr, 8, out));
}

TEST(PreDefInstance, BuiltOncePerModel) {
    // The instance outlives a single test, so one left by earlier code in this process is dropped
    // first.
    CWaterMarkPreDef::DestroyInstanceForTests();
    // Without settings there is nothing to build from, and no earlier instance to return.
    EXPECT_EQ(CWaterMarkPreDef::GetInstance(nullptr), nullptr);
    wmtest::WmSettings first, second, again;
    first.m.AddFeature(kList, {"A"}, "A");
    first.m.SetWide("A", "*Name:", u"First");
    second.m.AddFeature(kList, {"B"}, "B");
    second.m.SetWide("B", "*Name:", u"Second");
    // Only the description's identity counts here, never its content.
    auto* firstModel = reinterpret_cast<CDeviceDescription_PlugIn*>(&first);
    // The cast addresses serve only as two distinct identities and must never be dereferenced.
    auto* secondModel = reinterpret_cast<CDeviceDescription_PlugIn*>(&second);
    first.m.SetDescriptionForTest(firstModel);
    second.m.SetDescriptionForTest(secondModel);
    // Shares the first model's identity but has no list of its own, so a catalogue read from it
    // would be empty.
    again.m.SetDescriptionForTest(firstModel);

    CWaterMarkPreDef* built = CWaterMarkPreDef::GetInstance(&first.data);
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->Contains(u"First"));
    EXPECT_EQ(CWaterMarkPreDef::GetInstance(&again.data), built) << "read once per model";
    CWaterMarkPreDef* other = CWaterMarkPreDef::GetInstance(&second.data);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, built);
    EXPECT_TRUE(other->Contains(u"Second"));
    EXPECT_FALSE(other->Contains(u"First"));
    // Null settings now return the latest catalogue, unlike at the start of the test.
    EXPECT_EQ(CWaterMarkPreDef::GetInstance(nullptr), other) << "the one asked for last";

    CWaterMarkPreDef::DestroyInstanceForTests();
    EXPECT_EQ(CWaterMarkPreDef::GetInstance(nullptr), nullptr);
}

}  // namespace
