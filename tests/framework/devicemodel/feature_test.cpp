// Feature objects on their own: the option list's macro filter, the pin's
// refusal to invent a value, the flag parser and the system features.

#include "framework/devicemodel/features/feature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/devicemodel/features/feature_described.h"
#include "framework/devicemodel/features/feature_factory.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// A feature whose model lists three options and whose "@CM_" macro is set
// by the test.
class ListedFeature : public CFeature {
  public:
    // Both pointers are null, so the overrides below supply the options and the macro. The name
    // "Tray" matters: the tests expect the macro to be asked for as "@CM_Tray".
    ListedFeature() : CFeature(nullptr, nullptr, "Tray", kModelPlugIn, 0) {}
    // Hands out the static array itself and counts the call, which lets a test tell a cached list
    // from one fetched again.
    HRESULT EnumOptionsFromModel(const char* const** options, DWORD* count) override {
        ++enumerations;
        *options = kOptions;
        *count = 3;
        return S_OK;
    }
    // Returning false means the macro does not exist and the list stays unfiltered. Returning true
    // with no options means it exists but names nothing, which filters every option out. The name
    // is recorded before that choice, so it can be checked in both cases.
    bool EvaluateMacro(const std::string& macro, std::vector<std::string>& options) override {
        lastMacro = macro;
        if (!macroExists) return false;
        options = macroOptions;
        return true;
    }

    static constexpr const char* kOptions[] = {"Auto", "Tray1", "Tray2"};
    bool macroExists = false;
    std::vector<std::string> macroOptions;
    std::string lastMacro;
    int enumerations = 0;
};

// Copies the names into strings, so the comparisons go by text and not by pointer, and the result
// does not depend on how long the feature keeps its list.
std::vector<std::string> List(CFeature& feature) {
    const char* const* options = nullptr;
    DWORD count = 0;
    EXPECT_EQ(feature.GetOptionList(&options, &count, 0), S_OK);
    return std::vector<std::string>(options, options + count);
}

TEST(Feature, OptionListFilteredByMacro) {
    struct Case {
        bool exists;
        std::vector<std::string> named;
        std::vector<std::string> expected;
    };
    // In the second row "Other" is named by the macro but is not an option of the model, so it
    // does not appear. The macro can only narrow the model's list, never add to it.
    const Case cases[] = {
        {false, {}, {"Auto", "Tray1", "Tray2"}},                // no such macro: every option
        {true, {"Tray2", "Auto", "Other"}, {"Auto", "Tray2"}},  // model order kept
    };
    for (const Case& c : cases) {
        ListedFeature feature;
        feature.macroExists = c.exists;
        feature.macroOptions = c.named;
        EXPECT_EQ(List(feature), c.expected);
        EXPECT_EQ(feature.lastMacro, "@CM_Tray");
        // Cached once filled.
        EXPECT_EQ(List(feature), c.expected);
        // Two calls of List, one enumeration: the second call was answered from the cache.
        EXPECT_EQ(feature.enumerations, 1);
    }
    // A macro naming nothing gives an empty list, which counts as not filled.
    ListedFeature empty;
    empty.macroExists = true;
    // A non-null pointer and a count of 9 go in, so the checks below prove that the call
    // overwrites both outputs. The pointer is never dereferenced.
    const char* const* options = reinterpret_cast<const char* const*>(&empty);
    DWORD count = 9;
    ASSERT_EQ(empty.GetOptionList(&options, &count, 0), S_OK);
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(count, 0u);
    List(empty);
    // The first call left nothing that counts as cached, so List enumerates again and the counter
    // goes from 1 to 2.
    EXPECT_EQ(empty.enumerations, 2);

    std::vector<std::string> list = {"A", "B", "C"};
    // Removal works the other way round from the filter: options the macro names are taken out of
    // the caller's list. The macro name comes from the argument, here "@CM_Paper", and not from
    // the feature's own name "Tray".
    ListedFeature remover;
    remover.macroExists = true;
    remover.macroOptions = {"B"};
    EXPECT_EQ(remover.RemoveMacroOptions("Paper", list), S_OK);
    EXPECT_EQ(remover.lastMacro, "@CM_Paper");
    EXPECT_EQ(list, (std::vector<std::string>{"A", "C"}));
}

TEST(Feature, WithoutModelsEverythingFails) {
    // With neither a manager nor a container there is nothing to read from or write to, so calls
    // that need a model must return E_FAIL. The attributes at the end are still answered.
    CFeature feature(nullptr, nullptr, "Lonely", kModelCore, 1);
    const char* option = "untouched";
    EXPECT_EQ(feature.GetOption(&option), E_FAIL);
    DWORD result = 0;
    EXPECT_EQ(feature.SetOption("X", &result), E_FAIL);
    const char* const* options = nullptr;
    DWORD count = 0;
    EXPECT_EQ(feature.GetOptionList(&options, &count, 0), E_FAIL);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(feature.GetOptionAttribute("X", "DisplayName", &type, &data, &size), E_FAIL);
    EXPECT_FALSE(feature.IsDevmodeFieldSet(nullptr, 0, 1));
    // Without a manager the driver counts as ordinary.
    ASSERT_EQ(feature.GetAttribute("*CustomizeFlag:", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "None");
    // The size counts the terminating zero: four letters of "None" plus one.
    EXPECT_EQ(size, 5u);
    ASSERT_EQ(feature.GetAttribute("NeedOptionUpdate", &type, &data, &size), S_OK);
    // The same 1 that was passed as the constructor's last argument.
    EXPECT_EQ(data[0], 1);
}

TEST(Feature, CustomizeFlagParsing) {
    struct Case {
        WORD start;
        const char* text;
        WORD expected;
    };
    // The flags are bits. "DefaultOption" adds 2 to what is there, so 1 becomes 3; "NotChange"
    // sets 2 and 4 together, giving 6; "None" clears those and leaves 1. The text must match
    // exactly: another letter case or two words in one string changes nothing.
    const Case cases[] = {
        {0, "DefaultOption", 2}, {0, "NotChange", 6}, {6, "None", 1},
        {1, "DefaultOption", 3}, {0, "notchange", 0}, {0, "NotChange DefaultOption", 0},
    };
    for (const Case& c : cases) {
        CCustomizeState state;
        state.flags = c.start;
        ParseCustomizeFlag(state, c.text);
        EXPECT_EQ(state.flags, c.expected) << c.text;
    }
}

TEST(Feature, SystemFeatures) {
    TestMachine machine;
    CDeviceModelContainer container;
    container.BindGpd(nullptr);  // a Unidrv core
    CFeature_OSType os(nullptr, &container);
    CFeature_CPUType cpu(nullptr, &container);
    CFeature_PluginType plugin(nullptr, &container);
    const char* option = nullptr;
    ASSERT_EQ(plugin.GetOption(&option), S_OK);
    EXPECT_STREQ(option, "UniDrv");
    EXPECT_EQ(List(plugin), (std::vector<std::string>{"PScript", "UniDrv"}));
    EXPECT_EQ(List(os).size(), 5u);
    EXPECT_EQ(List(cpu), (std::vector<std::string>{"Intelx86", "AMD64"}));
    ASSERT_EQ(cpu.GetOption(&option), S_OK);
    EXPECT_STREQ(option, "AMD64");
    struct Arch {
        const char16_t* setting;
        HRESULT hr;
        const char* option;
    };
    // "0" selects the first listed option. "12" matches neither listed option, and the read then
    // fails instead of falling back to a default.
    for (const Arch& a : {Arch{u"0", S_OK, "Intelx86"}, Arch{u"12", E_FAIL, nullptr}}) {
        ASSERT_TRUE(PfSetMachineSetting(u"ProcessorArchitecture", a.setting));
        // Cleared for each case, so that the "AMD64" read earlier cannot pass for a fresh answer.
        option = nullptr;
        EXPECT_EQ(cpu.GetOption(&option), a.hr);
        if (a.option != nullptr) {
            EXPECT_STREQ(option, a.option);
        }
    }
    DWORD result = 0;
    // The operating-system feature reports the machine and cannot be set. It has no default option
    // to report either, as the last check shows.
    EXPECT_EQ(os.SetOption("WindowsXP", &result), E_FAIL);
    EXPECT_EQ(os.IsPrinterProperty(), 0);
    EXPECT_EQ(os.GetInputType(), 11);
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(os.GetAttribute("DefaultOption", &type, &data, &size), E_FAIL);
}

// The second argument chooses between lookups with different contents: "TrueTypeFont" is found
// only with true, while "TTOption" is found with false. Names are matched with their letter case,
// so "papersize" finds nothing.
TEST(Feature, FactoryTable) {
    ASSERT_NE(FindFeatureClassRow("PaperSize", false), nullptr);
    EXPECT_EQ(FindFeatureClassRow("PaperSize", false)->needOptionUpdate, 1);
    EXPECT_EQ(FindFeatureClassRow("CustomPageWidth", true)->needOptionUpdate, 0);
    EXPECT_EQ(FindFeatureClassRow("TrueTypeFont", false), nullptr);
    EXPECT_NE(FindFeatureClassRow("TrueTypeFont", true), nullptr);
    EXPECT_NE(FindFeatureClassRow("TTOption", false), nullptr);
    EXPECT_EQ(FindFeatureClassRow("papersize", false), nullptr);
}

}  // namespace
