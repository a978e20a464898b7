#include "framework/devicemodel/charcode_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/devicemodel/manager_over_text.h"
#include "resfile.h"

namespace {

using namespace Zqpf;
using ManagerOverText = dmtest::SettingsOverText;

// A text feature with the rule lines given.
std::string TextFeature(const std::string& name, const std::string& rules) {
    return "*Feature: " + name +
           "\n{\n    *OEMDataType: TEMPORARY\n    *DataType: STR(32)\n    *DefaultOption: \"\"\n" +
           rules + "}\n";
}

// The feature set chooses the code page of the rules.
std::string FeatureSet(const std::string& codePage) {
    return "*Feature: pfsst_FeatureSet\n{\n    *OEMDataType: TEMPORARY\n    *InputType: PickOne\n"
           "    *DataType: BYTE\n    *DefaultOption: Set\n    *Option: Set\n    {\n"
           "        *CodePage: " +
           codePage + "\n    }\n}\n";
}

std::string RuleFeatures() {
    return TextFeature("NoRules", "") + TextFeature("Ascii", "    *MinMaxSb: \"20,7E\"\n") +
           TextFeature("AsciiNoQuote", "    *MinMaxSb: \"20,7E\"\n    *InhibitCharsSb: \"22\"\n") +
           TextFeature("KanaKanji", "    *MinMaxDb: \"81,40,9F,FC\"\n") +
           TextFeature("Both",
                       "    *MinMaxSb: \"20,7E\"\n    *MinMaxDb: \"88,9F,98,72\"\n"
                       "    *InhibitCharsDb: \"88,A0\"\n") +
           TextFeature("BrokenDb", "    *MinMaxDb: \"81,40,9F\"\n") +
           // Rules inside a "*CodeRange:" block are texts of the string
           // library.
           "*Feature: RESDLL\n{\n    *Option: Rules\n    {\n        *Name: \"rules.dll\"\n    "
           "}\n}\n"
           "*Feature: PerOption\n{\n    *OEMDataType: TEMPORARY\n    *InputType: PickOne\n"
           "    *DataType: BYTE\n    *DefaultOption: Digits\n    *MinMaxSb: \"20,7E\"\n"
           "    *Option: Digits\n    {\n        *CodeRange:\n        {\n"
           "            *MinMaxSb: RESDLL.Rules.1\n        }\n    }\n"
           "    *Option: Any\n}\n";
}

std::string LibraryBytes(const std::vector<std::pair<int, std::u16string>>& strings) {
    pfres::ResourceContent content;
    for (const auto& [id, text] : strings)
        content.strings.push_back({static_cast<std::uint16_t>(id), 0, text});
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(pfres::WriteResourceFile(content, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class CharCodeRules : public ::testing::Test {
  protected:
    void Start(const std::string& codePage) {
        ASSERT_NO_FATAL_FAILURE(m.Start(FeatureSet(codePage) + RuleFeatures()));
        // The library lies beside the description.
        std::ofstream(
            std::filesystem::path(m.fixture().machine().root()) / "c" / "dxd" / "rules.dll",
            std::ios::binary)
            << LibraryBytes({{1, u"30,39"}});
    }
    bool Check(const char* feature, const std::u16string& text, bool singleByteOnly = false) {
        CCheckStringCode rules(&m.manager(), feature);
        return rules.CheckWideString(text, singleByteOnly);
    }
    ManagerOverText m;
};

TEST_F(CharCodeRules, WideTextInCodePage932) {
    ASSERT_NO_FATAL_FAILURE(Start("932"));
    struct Case {
        const char* feature;
        std::u16string text;
        bool singleByteOnly;
        bool expected;
    } cases[] = {
        // No rules: everything passes, also what the code page cannot hold.
        {"NoRules", u"abc", false, true},
        {"NoRules", u"\u00E9\u20AC", false, true},
        // Single-byte ranges only.
        {"Ascii", u"abc ~", false, true},
        {"Ascii", u"", false, true},
        {"Ascii", u"a\u007F", false, false},    // DEL lies outside 20-7E
        {"Ascii", u"caf\u00E9", false, false},  // not in the code page
        {"Ascii", u"\u3042", false, false},     // a double-byte character
        {"Ascii", u"ab\tc", false, false},
        {"AsciiNoQuote", u"say hi", false, true},
        {"AsciiNoQuote", u"say \"hi\"", false, false},
        // Double-byte ranges only: single bytes are in no range...
        {"KanaKanji", u"\u3042\u3044", false, true},
        {"KanaKanji", u"a\u3042", false, false},
        // ...but with the single-byte-only flag and no single-byte ranges
        // nothing is walked.
        {"KanaKanji", u"abc", true, true},
        {"KanaKanji", u"\u3042", true, true},
        // Both kinds, with a forbidden double-byte character.
        {"Both", u"a \u4E9C", false, true},  // 0x889F, the first of the range
        {"Both", u"\u5516", false, false},   // 0x88A0, forbidden
        {"Both", u"\u3042", false, false},   // 0x82A0, below the range
        {"Both", u"a \u4E9C", true, false},  // double-byte with the flag
        {"Both", u"abc", true, true},
        {"BrokenDb", u"\u3042", false, false},  // ranges not in groups of four
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.feature, c.text, c.singleByteOnly), c.expected)
            << c.feature << " #" << (&c - cases);
}

TEST_F(CharCodeRules, Utf8FeatureSetStillAppliesTheRules) {
    // Under UTF-8 every byte of "é" is a single byte outside 20-7E.
    ASSERT_NO_FATAL_FAILURE(Start("65001"));
    EXPECT_TRUE(Check("Ascii", u"abc"));
    EXPECT_FALSE(Check("Ascii", u"caf\u00E9"));
    EXPECT_FALSE(Check("AsciiNoQuote", u"\""));
    EXPECT_TRUE(Check("NoRules", u"caf\u00E9"));
}

TEST_F(CharCodeRules, OptionRulesReplaceTheFeatures) {
    ASSERT_NO_FATAL_FAILURE(Start("1252"));
    CCheckStringCode digits(&m.manager(), "PerOption", "Digits");
    EXPECT_EQ(digits.SingleByteRanges(), (std::vector<BYTE>{0x30, 0x39}));
    EXPECT_TRUE(digits.CheckWideString(u"0123", false));
    EXPECT_FALSE(digits.CheckWideString(u"12a", false));
    // An option without rules has none, whatever the feature says.
    CCheckStringCode any(&m.manager(), "PerOption", "Any");
    EXPECT_TRUE(any.SingleByteRanges().empty());
    EXPECT_TRUE(any.CheckWideString(u"anything \u00E9", false));
    CCheckStringCode feature(&m.manager(), "PerOption");
    EXPECT_EQ(feature.SingleByteRanges(), (std::vector<BYTE>{0x20, 0x7E}));
}

TEST_F(CharCodeRules, MultiByteTextInTheCodePage) {
    ASSERT_NO_FATAL_FAILURE(Start("932"));
    CCheckStringCode both(&m.manager(), "Both");
    EXPECT_TRUE(both.CheckMultiByteString("a \x88\x9F"));
    EXPECT_FALSE(both.CheckMultiByteString("\x88\xA0"));
    EXPECT_FALSE(both.CheckMultiByteString("\x82\xA0"));
    EXPECT_FALSE(both.CheckMultiByteString("\x7F"));
    // A lead byte at the end has no trail byte: no character, and nothing is
    // read past the terminator.
    EXPECT_FALSE(both.CheckMultiByteString("a\x88"));
    EXPECT_TRUE(both.CheckMultiByteString(nullptr));
    EXPECT_TRUE(both.CheckMultiByteString(""));
    CCheckStringCode none(&m.manager(), "NoRules");
    EXPECT_TRUE(none.CheckMultiByteString("\x88"));

    const BYTE first[] = {0x88, 0x9F}, last[] = {0x98, 0x72}, after[] = {0x98, 0x73};
    EXPECT_TRUE(both.IsInDoubleByteRange(first));
    EXPECT_TRUE(both.IsInDoubleByteRange(last));
    EXPECT_FALSE(both.IsInDoubleByteRange(after));
    CCheckStringCode broken(&m.manager(), "BrokenDb");
    EXPECT_FALSE(broken.IsInDoubleByteRange(first));
}

TEST(CharCodeRuleValues, HexadecimalListsReadAsTheRunTimeReadsThem) {
    struct Case {
        const char* value;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"20,7E", {0x20, 0x7E}},
        {"00,41", {0x41}},             // 0 adds nothing
        {" 0x41 , -1", {0x41, 0xFF}},  // blanks, "0x", a sign
        {"41 42,43", {0x41, 0x43}},    // text behind a number up to the comma
        {"zz,41", {0x41}},             // no number: nothing, then the next
        {"141", {0x41}},               // the low byte
        {"41,", {0x41}},
        {"41;42", {0x41}},  // no comma: the value is done
        {"", {}},
    };
    std::string features;
    for (size_t i = 0; i < std::size(cases); ++i)
        features += TextFeature("V" + std::to_string(i),
                                std::string("    *MinMaxSb: \"") + cases[i].value + "\"\n");
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(features));
    for (size_t i = 0; i < std::size(cases); ++i) {
        CCheckStringCode rules(&m.manager(), "V" + std::to_string(i));
        EXPECT_EQ(rules.SingleByteRanges(), cases[i].bytes) << cases[i].value;
    }
    // A keyword that cannot be read leaves the list empty.
    CCheckStringCode missing(&m.manager(), "NoSuchFeature");
    EXPECT_TRUE(missing.SingleByteRanges().empty());
    CCheckStringCode noManager(nullptr, "V0");
    EXPECT_TRUE(noManager.SingleByteRanges().empty());
}

// ---- Colour profiles ---------------------------------------------------------

std::string Header(const char* deviceClass, const char* colourSpace, const char* connection,
                   const char* signature, size_t size = 132) {
    std::string bytes(size, '\0');
    auto put = [&](size_t offset, const char* text) {
        if (offset + 4 <= bytes.size()) bytes.replace(offset, 4, text, 4);
    };
    put(12, deviceClass);
    put(16, colourSpace);
    put(20, connection);
    put(36, signature);
    return bytes;
}

class IccProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            m.Start(TextFeature("Profile", "    *MaxLength: 40\n") + TextFeature("Unlimited", "")));
    }
    // Writes the file C:\icc\<name> and checks it.
    LONG Check(const std::string& name, const std::string& bytes, bool expected,
               const std::string& feature = "Profile") {
        const auto folder = std::filesystem::path(m.fixture().machine().root()) / "c" / "icc";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << bytes;
        const std::u16string path = u"C:\\icc\\" + std::u16string(name.begin(), name.end());
        return CheckPath(path, expected, feature);
    }
    LONG CheckPath(const std::u16string& path, bool expected,
                   const std::string& feature = "Profile") {
        CCommCheckICCProFile record(feature, path, &m.manager());
        EXPECT_EQ(IsValidIccProfileFile(&record), expected);
        return record.m_result;
    }
    ManagerOverText m;
};

TEST_F(IccProfile, HeaderChecks) {
    struct Case {
        std::string bytes;
        bool valid;
        LONG result;
    } cases[] = {
        {Header("mntr", "RGB ", "XYZ ", "acsp"), true, 1},
        {Header("scnr", "RGB ", "Lab ", "nicc"), true, 2},
        {Header("mntr", "CMYK", "XYZ ", "acsp"), false, -6},
        {Header("prtr", "RGB ", "XYZ ", "acsp"), false, -6},
        {Header("mntr", "RGB ", "Luv ", "acsp"), false, -7},
        {Header("mntr", "RGB ", "XYZ ", "ACSP"), false, -5},
        {Header("mntr", "RGB ", "XYZ ", "acsp", 100), false, -3},
        {Header("mntr", "RGB ", "XYZ ", "acsp", 131), false, -3},
        {Header("mntr", "RGB ", "XYZ ", "acsp", 4000), true, 1},
        {std::string(), false, -3},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Check("p" + std::to_string(i) + ".icc", cases[i].bytes, cases[i].valid),
                  cases[i].result)
            << "case " << i;
}

TEST_F(IccProfile, PathLengthAndMissingFiles) {
    EXPECT_EQ(CheckPath(u"", false), -10);
    EXPECT_EQ(CheckPath(u"C:\\icc\\missing.icc", false), -2);
    // 40 UTF-8 bytes are allowed, 41 not; "é" counts two.
    const std::u16string forty = u"C:\\icc\\" + std::u16string(29, u'a') + u".icc";
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(CheckPath(forty, false), -2);
    EXPECT_EQ(CheckPath(forty + u"x", false), -10);
    EXPECT_EQ(CheckPath(u"C:\\icc\\" + std::u16string(28, u'a') + u"\u00E9.icc", false), -10);
    // Without "*MaxLength:" the platform's path limit holds.
    EXPECT_EQ(CheckPath(u"C:\\icc\\" + std::u16string(250, u'a'), false, "Unlimited"), -2);
    EXPECT_EQ(CheckPath(u"C:\\icc\\" + std::u16string(260, u'a'), false, "Unlimited"), -10);
    EXPECT_FALSE(IsValidIccProfileFile(nullptr));
}

}  // namespace
