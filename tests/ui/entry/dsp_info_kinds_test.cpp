// The display-information kinds over a real facade whose device-model
// manager answers from tables: the factory's choice, display and option
// states under constraints, the warning switch and customisation, the text
// kinds' limits and round trips, the number kind's range and text widths,
// and user changes reaching the constraint-checked facade calls.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "ui/entry/dsp_info.h"

namespace {

using namespace Zqpf;

// Settings (text), option lists and feature attributes from tables.
class TableManager : public CDeviceModelMgr {
  public:
    std::map<std::string, std::string> settings;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> attributes;
    std::vector<std::string> failingWrites;
    int listCalls = 0;

    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = settings.find(feature);
        if (it == settings.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        if (Fails(feature)) return E_FAIL;
        settings[feature] = option;
        return S_OK;
    }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string text;
        if (GetOptionString(feature, text) != S_OK) return E_FAIL;
        option = Utf8ToWide(text);
        return S_OK;
    }
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override {
        return SetOptionString(feature, WideToUtf8(option));
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        std::string text;
        if (GetOptionString(feature, text) != S_OK) return E_FAIL;
        *value = static_cast<LONG>(std::stol(text));
        return S_OK;
    }
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        return SetOptionString(feature, std::to_string(value));
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        ++listCalls;
        const auto it = lists.find(feature);
        if (it == lists.end()) return E_FAIL;
        names = it->second;
        return S_OK;
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        const auto it = attributes.find({feature, name});
        if (it == attributes.end()) return E_FAIL;
        values = it->second;
        return S_OK;
    }
    HRESULT GetFeatureAttribute(const char*, const char*, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        name = u"[" + Utf8ToWide(feature) + u"]";
        return true;
    }
    bool GetOptionDisplayNameStr(const std::string&, const std::string& option,
                                 std::u16string& name) override {
        name = Utf8ToWide(option);
        return true;
    }

  private:
    bool Fails(const std::string& feature) const {
        for (const std::string& f : failingWrites)
            if (f == feature) return true;
        return false;
    }
};

// Feature actions and constrained options as the engine would report them.
class StubHandler : public ICstHandler {
  public:
    std::map<std::string, LONG> featureActions;
    std::map<std::string, std::vector<std::pair<std::string, LONG>>> optionActions;

    bool CollectConstrainedFeatures(void*, DWORD, CCstFeaturesInfo*) override { return true; }
    bool CollectConstrainedOptions(void*, DWORD, const std::string& feature,
                                   CCstOptionsInfo* options) override {
        const auto it = optionActions.find(feature);
        if (it == optionActions.end()) return true;
        for (const auto& [option, action] : it->second) options->Add(option, action, "");
        return true;
    }
    bool Check(void*, DWORD, const std::string&, const std::string&, CWhyCstInfo*, bool) override {
        return true;
    }
    bool CheckWithSwitchTrace(void*, DWORD, const std::string&, const std::string&,
                              CWhyCstInfo*) override {
        return true;
    }
    bool CheckAndSolve(void*, DWORD, const std::string&, const std::string&,
                       CFinalSolutionsInfo*) override {
        return true;
    }
    bool RefreshFeatureStates() override { return true; }
    LONG GetFeatureState(const std::string& feature) override {
        const auto it = featureActions.find(feature);
        return it == featureActions.end() ? 0 : it->second;
    }
    bool EvaluateMacro(const std::string&, const std::string&, OptionList&) override {
        return false;
    }
    CCstDMM* GetCstDMM() override { return nullptr; }
    bool IsChangeAllowed(LONG) override { return true; }
};

struct Change {
    std::string feature;
    std::string value;
    ICstHandler* handler;
    CCstMessageCreator* creator;
};

// The real facade, with the constraint-checked changes recorded and
// answered as the test says.
class Facade : public CDataMgr {
  public:
    std::vector<Change> changes;
    bool answer = true;

    bool ChangeOption(const std::string& feature, const std::string& option, ICstHandler* handler,
                      CCstMessageCreator* creator) override {
        changes.push_back({feature, option, handler, creator});
        return answer;
    }
    bool ChangeOptionInt(const std::string& feature, LONG value, ICstHandler* handler,
                         CCstMessageCreator* creator) override {
        changes.push_back({feature, std::to_string(value), handler, creator});
        return answer;
    }
};

class DspInfoKinds : public ::testing::Test {
  protected:
    DspInfoKinds() {
        data.SetDeviceModelMgr(&manager);
        data.SetCstHandler(&handler);
    }
    void Attribute(const std::string& feature, const std::string& name,
                   std::vector<std::string> values) {
        manager.attributes[{feature, name}] = std::move(values);
    }

    TableManager manager;
    StubHandler handler;
    Facade data;
    CCstMessageCreator creator{&data, u"", nullptr};
};

enum class Kind { Base, Select, SelectText, Text, Value };

Kind KindOf(const CDspInfo* info) {
    if (dynamic_cast<const CDspInfo_SelectText*>(info) != nullptr) return Kind::SelectText;
    if (dynamic_cast<const CDspInfo_Select*>(info) != nullptr) return Kind::Select;
    if (dynamic_cast<const CDspInfo_Text*>(info) != nullptr) return Kind::Text;
    if (dynamic_cast<const CDspInfo_Value*>(info) != nullptr) return Kind::Value;
    return Kind::Base;
}

TEST_F(DspInfoKinds, FactoryChoosesTheKindFromTheDescription) {
    struct Case {
        const char* feature;
        bool listed;  // the option list answers
        std::vector<std::string> options;
        std::vector<std::string> maxLength;  // empty: attribute absent
        std::vector<std::string> maxValue;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"ListAndLength", true, {"A", "B"}, {"31"}, {}, Kind::SelectText},
        {"ListOnly", true, {"A"}, {}, {}, Kind::Select},
        // A list wins over a range.
        {"ListAndRange", true, {"A"}, {}, {"9"}, Kind::Select},
        {"RangeOnly", false, {}, {}, {"50"}, Kind::Value},
        {"RangeAndLength", false, {}, {"31"}, {"50"}, Kind::Value},
        {"LengthOnly", false, {}, {"31"}, {}, Kind::Text},
        // An empty list is no list.
        {"EmptyList", true, {}, {"31"}, {}, Kind::Text},
        // An attribute whose value is empty counts as absent.
        {"EmptyLength", true, {"A"}, {""}, {}, Kind::Select},
        {"EmptyRange", false, {}, {}, {""}, Kind::Base},
        {"Nothing", false, {}, {}, {}, Kind::Base},
    };
    for (const Case& c : cases) {
        if (c.listed) manager.lists[c.feature] = c.options;
        if (!c.maxLength.empty()) Attribute(c.feature, "*MaxLength:", c.maxLength);
        if (!c.maxValue.empty()) Attribute(c.feature, "*MaxValue:", c.maxValue);
        std::unique_ptr<CDspInfo> info = CDspInfo::Create(&data, c.feature);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(KindOf(info.get()), c.kind) << c.feature;
        // The factory only looks; the control's first refresh binds.
        EXPECT_EQ(info->GetFeatureName(), "") << c.feature;
    }

    // The handler given is kept; without one the facade's is used.
    StubHandler own;
    EXPECT_EQ(CDspInfo::Create(&data, "ListOnly", &own)->GetCstHandler(), &own);
    EXPECT_EQ(CDspInfo::Create(&data, "ListOnly")->GetCstHandler(), &handler);
    EXPECT_EQ(KindOf(CDspInfo::Create(nullptr, "ListOnly").get()), Kind::Base);
}

TEST_F(DspInfoKinds, DisplayStateFollowsTheFeatureAction) {
    CDspInfo info(&data);
    ASSERT_TRUE(info.SetFeature("Duplex"));
    EXPECT_EQ(info.GetDisplayName(), u"[Duplex]");
    // action, state after, changed
    const std::vector<std::tuple<LONG, LONG, bool>> steps = {
        {8, 6, true},  {3, 6, false},  // a solving action keeps the state
        {5, 6, false}, {7, 5, true},  {9, 7, true}, {1, 7, false}, {6, 0, true}, {0, 0, false},
    };
    for (const auto& [action, state, changed] : steps) {
        handler.featureActions["Duplex"] = action;
        EXPECT_EQ(info.UpdateState(), changed) << action;
        EXPECT_EQ(info.GetState(), state) << action;
    }
    // Rebinding resets the state; binding the same feature again does not.
    handler.featureActions["Duplex"] = 9;
    info.UpdateState();
    EXPECT_FALSE(info.SetFeature("Duplex"));
    EXPECT_EQ(info.GetState(), 7);
    EXPECT_TRUE(info.SetFeature("Staple"));
    EXPECT_EQ(info.GetState(), 0);
}

TEST_F(DspInfoKinds, OptionStatesUnderConstraintsAndTheWarningSwitch) {
    manager.lists["Media"] = {"N",    "Silent",  "Change", "SelChange", "Sel", "NotAllow",
                              "Show", "Checked", "Dim",    "Hide",      "Free"};
    handler.optionActions["Media"] = {{"Silent", 1},  {"Change", 2},   {"SelChange", 3},
                                      {"Sel", 4},     {"NotAllow", 5}, {"Show", 6},
                                      {"Checked", 7}, {"Dim", 8},      {"Hide", 9}};
    // option states with warnings off, then on
    const std::vector<LONG> quiet = {0, 1, 1, 1, 3, 4, 0, 0, 6, 7, 0};
    const std::vector<LONG> warned = {0, 1, 2, 3, 3, 4, 0, 0, 6, 7, 0};

    CDspInfo_Select info(&data);
    info.SetFeature("Media");
    EXPECT_TRUE(info.UpdateOptionStates());
    for (DWORD i = 0; i < quiet.size(); ++i)
        EXPECT_EQ(info.GetOptionState(i), quiet[i]) << info.GetOptionKeyword(i);
    EXPECT_FALSE(info.UpdateOptionStates());

    manager.settings["WarningDisplaying"] = "Show";
    EXPECT_TRUE(info.UpdateOptionStates());
    for (DWORD i = 0; i < warned.size(); ++i)
        EXPECT_EQ(info.GetOptionState(i), warned[i]) << info.GetOptionKeyword(i);

    // A marked option keeps whatever state it had; an option the engine no
    // longer names is normal again.
    handler.optionActions["Media"] = {{"Checked", 7}, {"Dim", 7}};
    EXPECT_TRUE(info.UpdateOptionStates());
    EXPECT_EQ(info.GetOptionState(8), 6);  // "Dim" kept
    EXPECT_EQ(info.GetOptionState(9), 0);  // "Hide" released
    EXPECT_EQ(info.GetOptionState(2), 0);
}

TEST_F(DspInfoKinds, TheOptionCustomisationFixesStaysVisible) {
    manager.lists["Tray"] = {"Auto", "Tray1", "Tray2"};
    handler.optionActions["Tray"] = {{"Tray1", 8}};
    CDspInfo_Select info(&data);
    info.SetFeature("Tray");
    info.UpdateOptionStates();
    ASSERT_EQ(info.GetOptionState(1), 6);

    // Customised as unchangeable, fixed to "Tray1": hiding leaves "Tray1" in
    // its previous state and hides the others.
    Attribute("Tray", "*CustomizeFlag:", {"NotChange"});
    Attribute("Tray", "DefaultOption", {"Tray1"});
    handler.optionActions["Tray"] = {{"Auto", 9}, {"Tray1", 9}, {"Tray2", 9}};
    EXPECT_TRUE(info.UpdateOptionStates());
    EXPECT_EQ(info.GetOptionState(0), 7);
    EXPECT_EQ(info.GetOptionState(1), 6);
    EXPECT_EQ(info.GetOptionState(2), 7);

    // Only a default that may be changed: no exception.
    Attribute("Tray", "*CustomizeFlag:", {"DefaultOption"});
    EXPECT_TRUE(info.UpdateOptionStates());
    EXPECT_EQ(info.GetOptionState(1), 7);

    // The handler given to the object is asked, not the facade's.
    StubHandler own;
    CDspInfo_Select mine(&data, &own);
    mine.SetFeature("Tray");
    EXPECT_FALSE(mine.UpdateOptionStates());
    EXPECT_EQ(mine.GetOptionState(0), 0);
}

TEST_F(DspInfoKinds, UserPicksSkipHiddenOptionsAndGoThroughTheEngine) {
    manager.lists["Bin"] = {"A", "B", "C"};
    manager.settings["Bin"] = "A";
    handler.optionActions["Bin"] = {{"B", 9}};
    CDspInfo_Select info(&data);
    EXPECT_TRUE(info.Update("Bin"));
    info.UpdateValue();
    EXPECT_EQ(info.ShownToOptionIndex(1), 2u);
    EXPECT_EQ(info.CountShownBefore(3), 2u);

    EXPECT_TRUE(info.OnUserSelect(&creator, 1));
    ASSERT_EQ(data.changes.size(), 1u);
    EXPECT_EQ(data.changes[0].feature, "Bin");
    EXPECT_EQ(data.changes[0].value, "C");
    EXPECT_EQ(data.changes[0].handler, &handler);
    EXPECT_EQ(data.changes[0].creator, &creator);
    EXPECT_EQ(info.GetSelection(), 2u);
    // The same entry again is no change.
    EXPECT_FALSE(info.OnUserSelect(&creator, 1));
    EXPECT_EQ(data.changes.size(), 1u);

    // A refused change answers false; the user's pick is held until the
    // next refresh brings back the feature's real option.
    data.answer = false;
    EXPECT_FALSE(info.OnUserSelect(&creator, 0));
    EXPECT_EQ(info.GetSelection(), 0u);
    info.SetSelection(2);
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 0u);

    // Every other option refused or hidden: the next selectable one is the
    // selection itself.
    handler.optionActions["Bin"] = {{"B", 9}, {"C", 5}};
    info.UpdateOptionStates();
    EXPECT_EQ(info.NextSelectableOption(), 0u);
    handler.optionActions["Bin"] = {{"B", 8}, {"C", 4}};
    info.UpdateOptionStates();
    EXPECT_EQ(info.NextSelectableOption(), 2u);
}

TEST_F(DspInfoKinds, SelectTextHoldsTheTextAndMatchesAnOption) {
    manager.lists["Name"] = {"Alpha", "Beta"};
    Attribute("Name", "*MaxLength:", {"20"});
    Attribute("Name", "*MinLength:", {"2"});
    manager.settings["Name"] = "Beta";
    CDspInfo_SelectText info(&data);
    ASSERT_TRUE(info.SetFeature("Name"));
    EXPECT_EQ(info.GetMaxLength(), 20u);
    EXPECT_EQ(info.GetMinLength(), 2u);
    EXPECT_EQ(info.GetOptionCount(), 2u);

    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetText(), u"Beta");
    EXPECT_EQ(info.GetSelection(), 1u);
    // Unchanged text: nothing to redraw, and no option selected.
    EXPECT_FALSE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 2u);
    // Typed text that no option shows.
    manager.settings["Name"] = "beta";
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 2u);

    // A failed read keeps the text.
    manager.settings.erase("Name");
    EXPECT_FALSE(info.UpdateValue());
    EXPECT_EQ(info.GetText(), u"beta");

    // The commit writes the held text, once.
    info.SetText(u"Gamma");
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(manager.settings["Name"], "Gamma");
    EXPECT_FALSE(info.CommitValue());

    // The same feature whose list is unchanged keeps text and limits.
    Attribute("Name", "*MaxLength:", {"5"});
    EXPECT_FALSE(info.SetFeature("Name"));
    EXPECT_EQ(info.GetText(), u"Gamma");
    EXPECT_EQ(info.GetMaxLength(), 20u);
    // A changed list counts as a new binding: text emptied, limits reread.
    manager.lists["Name"].push_back("Delta");
    EXPECT_TRUE(info.SetFeature("Name"));
    EXPECT_EQ(info.GetText(), u"");
    EXPECT_EQ(info.GetMaxLength(), 5u);
    EXPECT_EQ(info.GetOptionCount(), 3u);
}

TEST_F(DspInfoKinds, TextLimitsFromTheDescription) {
    struct Case {
        const char* feature;
        std::vector<std::string> maxLength;  // empty: absent
        std::vector<std::string> minLength;
        DWORD max;
        DWORD min;
    };
    const std::vector<Case> cases = {
        {"Plain", {"63"}, {}, 63, 0},
        {"Both", {"16", "x"}, {"4"}, 16, 4},
        {"MinOnly", {}, {"3"}, 0, 3},
        {"Padded", {" 12 chars"}, {"+2"}, 12, 2},
        // Nonsense in the description never becomes a huge limit.
        {"Negative", {"-5"}, {"-1"}, 0, 0},
        {"Junk", {"many"}, {"1"}, 0, 1},
        {"Huge", {"99999999999"}, {}, 2147483647u, 0},
    };
    for (const Case& c : cases) {
        if (!c.maxLength.empty()) Attribute(c.feature, "*MaxLength:", c.maxLength);
        if (!c.minLength.empty()) Attribute(c.feature, "*MinLength:", c.minLength);
        CDspInfo_Text info(&data);
        ASSERT_TRUE(info.SetFeature(c.feature));
        EXPECT_EQ(info.GetMaxLength(), c.max) << c.feature;
        EXPECT_EQ(info.GetMinLength(), c.min) << c.feature;
    }
}

TEST_F(DspInfoKinds, TextRoundTrip) {
    Attribute("Comment", "*MaxLength:", {"31"});
    CDspInfo_Text info(&data);
    ASSERT_TRUE(info.SetFeature("Comment"));
    // An unreadable feature: nothing held, nothing changed.
    EXPECT_FALSE(info.UpdateValue());
    manager.settings["Comment"] = "Hello";
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetText(), u"Hello");
    EXPECT_FALSE(info.UpdateValue());
    EXPECT_FALSE(info.CommitValue());

    info.SetText(u"Bye");
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(manager.settings["Comment"], "Bye");
    // A write the manager refuses is not reported as done.
    info.SetText(u"Lost");
    manager.failingWrites = {"Comment"};
    EXPECT_FALSE(info.CommitValue());
    EXPECT_EQ(manager.settings["Comment"], "Bye");

    // Rebinding empties the text.
    EXPECT_TRUE(info.SetFeature("Other"));
    EXPECT_EQ(info.GetText(), u"");
    EXPECT_EQ(info.GetMaxLength(), 0u);
    // Text operations of the list and number kinds: text ignored.
    EXPECT_EQ(info.GetOptionCount(), 0u);
    EXPECT_EQ(info.GetMaxValue(), 0);
}

TEST_F(DspInfoKinds, ValueRangeAndTextWidths) {
    struct Case {
        const char* feature;
        std::vector<std::string> maxValue;  // empty: absent
        std::vector<std::string> minValue;
        LONG max;
        LONG min;
        DWORD width;
    };
    const std::vector<Case> cases = {
        {"Signed", {"50"}, {"-100"}, 50, -100, 4},
        {"MaxLonger", {"1000"}, {"1"}, 1000, 1, 4},
        {"MaxOnly", {"250"}, {}, 250, 0, 3},
        {"Neither", {}, {}, 0, 0, 1},
        {"MinOnly", {}, {"-7"}, 0, -7, 2},
        {"Clamped", {"99999999999"}, {"-99999999999"}, 2147483647, -2147483647 - 1, 12},
    };
    for (const Case& c : cases) {
        if (!c.maxValue.empty()) Attribute(c.feature, "*MaxValue:", c.maxValue);
        if (!c.minValue.empty()) Attribute(c.feature, "*MinValue:", c.minValue);
        CDspInfo_Value info(&data);
        ASSERT_TRUE(info.SetFeature(c.feature));
        EXPECT_EQ(info.GetMaxValue(), c.max) << c.feature;
        EXPECT_EQ(info.GetMinValue(), c.min) << c.feature;
        EXPECT_EQ(info.GetMaxLength(), c.width) << c.feature;
        EXPECT_EQ(info.GetMinLength(), 1u) << c.feature;
    }
}

TEST_F(DspInfoKinds, ValueRoundTripAndUserValues) {
    Attribute("Copies", "*MaxValue:", {"999"});
    Attribute("Copies", "*MinValue:", {"1"});
    manager.settings["Copies"] = "3";
    CDspInfo_Value info(&data);
    info.SetFeature("Copies");
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetValue(), 3);
    EXPECT_FALSE(info.UpdateValue());
    EXPECT_FALSE(info.CommitValue());
    info.SetValue(7);
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(manager.settings["Copies"], "7");

    // The user's value goes through the engine; outside the range is the
    // control's concern, so it passes unchanged.
    EXPECT_FALSE(info.OnUserValue(&creator, 7));
    EXPECT_TRUE(data.changes.empty());
    EXPECT_TRUE(info.OnUserValue(&creator, 1200));
    ASSERT_EQ(data.changes.size(), 1u);
    EXPECT_EQ(data.changes[0].value, "1200");
    EXPECT_EQ(data.changes[0].handler, &handler);
    EXPECT_EQ(data.changes[0].creator, &creator);
    // Refused: the answer is the engine's and the next refresh restores.
    data.answer = false;
    EXPECT_FALSE(info.OnUserValue(&creator, 5));
    EXPECT_EQ(info.GetValue(), 5);
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetValue(), 7);
}

TEST_F(DspInfoKinds, PlainBaseAnswersItsDefaults) {
    std::unique_ptr<CDspInfo> info = CDspInfo::Create(&data, "Bare");
    EXPECT_TRUE(info->Update("Bare"));
    EXPECT_FALSE(info->Update("Bare"));
    info->SetText(u"ignored");
    info->SetValue(4);
    info->SetSelection(3);
    EXPECT_EQ(info->GetText(), u"");
    EXPECT_EQ(info->GetValue(), 0);
    EXPECT_EQ(info->GetSelection(), 0u);
    EXPECT_EQ(info->GetOptionCount(), 0u);
    EXPECT_EQ(info->GetOptionKeyword(0), "");
    EXPECT_EQ(info->GetMaxLength(), 0u);
    EXPECT_FALSE(info->UpdateValue());
    EXPECT_FALSE(info->CommitValue());
    EXPECT_FALSE(info->OnUserValue(&creator, 1));
    EXPECT_FALSE(info->OnUserSelect(&creator, 0));
    EXPECT_TRUE(data.changes.empty());
}

}  // namespace
