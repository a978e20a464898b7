// The booklet, folding and shift settings over a small model of their own:
// the subset limit on changes of "Divide", "BookletFinishing" and
// "FoldingType" (made through the data manager's change, as a control makes
// them), the group rules that dim or hide unit buttons and labels, the
// folding group titles, and the numbers (maximum booklet number, centre
// margin in inches, tab templates); the poster handler's action, which
// makes the change and then runs the poster check; and the booklet list's
// hidden booklets; the address dialog's OK and cancel, and the creep
// settings' rules; and the icon numbers of the icon lists.

#include "ui/dialogs/booklet/booklet_options.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/dialogs/booklet/booklet_controls.h"
#include "ui/dialogs/booklet/creep_controls.h"
#include "ui/dialogs/booklet/poster_booklet.h"
#include "ui/dialogs/enter_url.h"
#include "ui/dialogs/icon_lists.h"
#include "ui/dialogs/zoom_controls.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace {

using namespace Zqpf;

// The data manager the controls would use, with the constrained options
// of "FoldingType" given by the test.
class BookletData : public CDataMgr {
  public:
    // Option and level pairs that CstCollectConstrainedFor reports for "FoldingType"; a test
    // replaces the whole list to describe another state.
    std::vector<std::pair<std::string, LONG>> foldingStates;
    std::map<std::string, std::u16string> featureNames;
    // Maps a layout element to its feature. A test has to enter an element here before it makes
    // the control for it, because the layout is otherwise empty.
    std::map<std::string, std::string> layoutFeatures;

    // No layout beyond the features of its elements.
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>&) override {
        return E_FAIL;
    }
    void EnumLayout(const std::string&, std::vector<std::string>& children, bool) override {
        children.clear();
    }
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        return result;
    }
    bool GetLayoutText(const std::string&, std::u16string& text) override {
        text.clear();
        return false;
    }
    // An element that is not entered answers false and leaves the caller's text untouched.
    bool GetLayoutFeature(const std::string& element, std::string& feature) override {
        const auto it = layoutFeatures.find(element);
        if (it == layoutFeatures.end()) return false;
        feature = it->second;
        return true;
    }

    // Names given by the test come first; any other feature falls back to the data manager's own
    // lookup.
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        const auto it = featureNames.find(feature);
        if (it == featureNames.end()) return CDataMgr::GetFeatureDisplayNameStr(feature, name);
        name = it->second;
        return true;
    }

    // Only "FoldingType" has an answer; for other features, or without a list to fill, the result
    // is false. An empty foldingStates still returns true.
    bool CstCollectConstrainedFor(void*, DWORD, const std::string& feature,
                                  CCstOptionsInfo* options) override {
        if (feature != "FoldingType" || options == nullptr) return false;
        for (const auto& [option, action] : foldingStates) options->Add(option, action, "");
        return true;
    }
};

// The wrapped rules' answer, forced by the test.
class ForcedRules : public CCstHandler_Override {
  public:
    using CCstHandler_Override::CCstHandler_Override;
    // Zero means "do not force": the level found by the wrapped handler then stays.
    LONG level = 0;
    LONG state = 0;
    bool withCause = false;
    // The wrapped handler runs first, and its false is passed on unchanged. The forced level is
    // set afterwards, so it replaces whatever level was found, and the forced cause is added to
    // those already there.
    bool Check(void* reserved, DWORD value, const std::string& feature, const std::string& option,
               CWhyCstInfo* why, bool resetPending) override {
        if (!CCstHandler_Override::Check(reserved, value, feature, option, why, resetPending))
            return false;
        if (why != nullptr && level != 0) why->SetLevel(level);
        if (why != nullptr && withCause) why->AddCause("PageLayout", "Poster", 0);
        return true;
    }
    // The same state for every feature; the wrapped handler is not asked.
    LONG GetFeatureState(const std::string&) override { return state; }
};

// Starts one step short of the subset limit: a PostScript booklet with fold-and-staple, 30 sheets
// per subset and a maximum of 15. Only "Divide" is still "NoSubsets", so changing it to
// "CustomSubsets" is enough to exceed the limit. The tests wrap the rule under test around the
// plain handler and make changes through the data manager.
class BookletModel : public ::testing::Test {
  protected:
    BookletModel() : description_("*Dummy: 1\n"), handler_(description_.description(), &model) {
        model.SetDescriptionForTest(description_.description());
        model.AddFeature("PDLKind", {"PS", "GWL", "PCL"}, "PS");
        model.AddFeature("PageLayout", {"None", "Booklet", "Poster"}, "Booklet");
        model.AddFeature("Divide", {"NoSubsets", "AutoSubsets", "CustomSubsets"}, "NoSubsets");
        model.AddFeature("SheetsPerSubsets", {}, "30");
        model.AddFeature("BookletFinishing", {"Off", "Fold", "FoldAndStaple"}, "FoldAndStaple");
        model.AddFeature("FoldingType", {"Off", "BiFoldMutiple", "BiFoldAndStapleMultiple"}, "Off");
        model.AddFeature("MaxBookletNumber", {"Max_15", "Max_20"}, "Max_15");
        data.SetDeviceModelMgr(&model);
        data.SetCstHandler(&handler_);
    }

    // A failed read gives a text that is no option, so it cannot pass for an empty setting.
    std::string Get(const std::string& feature) {
        std::string option;
        return data.GetOptionString(feature, option) == S_OK ? option : "<unread>";
    }
    // Writes straight into the model without running a handler. Tests can so set up combinations
    // that a change through ChangeOption would correct.
    void Set(const std::string& feature, const std::string& option) {
        model.SetCurrent(feature, option);
    }

    csttest::FakeManager model;
    BookletData data;

  private:
    // Members are built in the order of their declaration, so this one must stay above handler_,
    // whose constructor takes the description from it.
    csttest::DescriptionFixture description_;
    CCstHandler handler_;
};

TEST_F(BookletModel, CustomSubsetsBeyondTheMaximumBringTheSheetCountDown) {
    // The rule runs on the change, not on the stored state. Each round below therefore first puts
    // "Divide" back to "NoSubsets" directly in the model.
    CCstHandler_Divide divide(data.GetCstHandler(), &data);
    // Fold-and-staple with 30 sheets and a maximum of 15: the change goes
    // through silently and the count becomes the maximum.
    ASSERT_TRUE(data.ChangeOption("Divide", "CustomSubsets", &divide, nullptr));
    EXPECT_EQ(Get("Divide"), "CustomSubsets");
    EXPECT_EQ(Get("SheetsPerSubsets"), "15");

    // Folding without staples has no limit.
    Set("Divide", "NoSubsets");
    Set("SheetsPerSubsets", "30");
    Set("BookletFinishing", "Fold");
    ASSERT_TRUE(data.ChangeOption("Divide", "CustomSubsets", &divide, nullptr));
    EXPECT_EQ(Get("SheetsPerSubsets"), "30");

    // Nor a page layout other than the booklet, nor a count at the maximum.
    Set("Divide", "NoSubsets");
    Set("BookletFinishing", "FoldAndStaple");
    Set("PageLayout", "Poster");
    ASSERT_TRUE(data.ChangeOption("Divide", "CustomSubsets", &divide, nullptr));
    EXPECT_EQ(Get("SheetsPerSubsets"), "30");
    Set("Divide", "NoSubsets");
    Set("PageLayout", "Booklet");
    Set("SheetsPerSubsets", "15");
    ASSERT_TRUE(data.ChangeOption("Divide", "CustomSubsets", &divide, nullptr));
    EXPECT_EQ(Get("SheetsPerSubsets"), "15");
}

TEST_F(BookletModel, PageDescriptionDriverSeesTheDivideChangeAsAChoiceWithItsCauses) {
    Set("PDLKind", "GWL");
    CCstHandler_Divide divide(data.GetCstHandler(), &data);
    CWhyCstInfo why;
    // Check only reports; the count itself is brought down by the solution that CheckAndSolve
    // gives further below.
    ASSERT_TRUE(divide.Check(nullptr, 0, "Divide", "CustomSubsets", &why, true));
    EXPECT_EQ(why.GetLevel(), 3);
    // The order matters, as the causes are compared by index. "Divide" appears with the option
    // asked for, although the model still holds "NoSubsets"; the other three carry their stored
    // options.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SheetsPerSubsets", "30"},
        {"PageLayout", "Booklet"},
        {"Divide", "CustomSubsets"},
        {"BookletFinishing", "FoldAndStaple"}};
    ASSERT_EQ(why.GetCauses().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(why.GetCauses()[i].feature, expected[i].first);
        EXPECT_EQ(why.GetCauses()[i].option, expected[i].second);
        EXPECT_EQ(why.GetCauses()[i].action, 0);
    }
    CFinalSolutionsInfo final;
    ASSERT_TRUE(divide.CheckAndSolve(nullptr, 0, "Divide", "CustomSubsets", &final));
    // The solution holds both the lowered count and the change that was asked for, so applying it
    // ends within the limit.
    EXPECT_TRUE(final.Contains("SheetsPerSubsets", "15"));
    EXPECT_TRUE(final.Contains("Divide", "CustomSubsets"));
}

TEST_F(BookletModel, FinishingAndFoldingWithStaplesObeyTheLimitOnPostScriptOnly) {
    struct Case {
        const char* pdl;
        const char* feature;
        const char* option;
        const char* sheetsAfter;
    };
    // The count drops from 30 to 15 only for a stapling option on PostScript. The same option
    // under "GWL" leaves 30, and so does folding without staples. In all rows the change itself
    // goes through.
    const Case cases[] = {
        {"PS", "BookletFinishing", "FoldAndStaple", "15"},
        {"GWL", "BookletFinishing", "FoldAndStaple", "30"},
        {"PS", "BookletFinishing", "Fold", "30"},
        {"PS", "FoldingType", "BiFoldAndStapleMultiple", "15"},
        {"GWL", "FoldingType", "BiFoldAndStapleMultiple", "30"},
        {"PS", "FoldingType", "BiFoldMutiple", "30"},
    };
    for (const Case& c : cases) {
        // All cases share one model, so each sets every feature the rules read; otherwise the 15
        // left by one case would hide a failure in the next.
        Set("PDLKind", c.pdl);
        Set("Divide", "CustomSubsets");
        Set("SheetsPerSubsets", "30");
        Set("BookletFinishing", "Off");
        Set("FoldingType", "Off");
        CCstHandler_BookletFinishing finishing(data.GetCstHandler(), &data);
        CCstHandler_FoldingType folding(data.GetCstHandler(), &data);
        // The two handlers are of different types, and a conditional expression needs one common
        // type, hence the casts to the interface.
        ICstHandler* handler = std::string(c.feature) == "FoldingType"
                                   ? static_cast<ICstHandler*>(&folding)
                                   : static_cast<ICstHandler*>(&finishing);
        ASSERT_TRUE(data.ChangeOption(c.feature, c.option, handler, nullptr)) << c.option;
        EXPECT_EQ(Get(c.feature), c.option);
        EXPECT_EQ(Get("SheetsPerSubsets"), c.sheetsAfter) << c.pdl << " " << c.option;
    }
}

TEST_F(BookletModel, RefusalOfTheWrappedRulesStaysARefusal) {
    ForcedRules rules(data.GetCstHandler());
    // 30 sheets against 15 exceed the limit here too, but the limit must not turn a refusal by the
    // wrapped rules into something milder.
    rules.level = 5;
    CCstHandler_Divide divide(&rules, &data);
    CWhyCstInfo why;
    ASSERT_TRUE(divide.Check(nullptr, 0, "Divide", "CustomSubsets", &why, true));
    EXPECT_EQ(why.GetLevel(), 5);
    // A stronger resolving action is kept too; the solve still adds the count.
    rules.level = 2;
    // Without this the causes and the level 5 of the first check would still be in the object.
    why.Clear();
    ASSERT_TRUE(divide.Check(nullptr, 0, "Divide", "CustomSubsets", &why, true));
    EXPECT_EQ(why.GetLevel(), 2);
}

TEST_F(BookletModel, SubsetLimitOnTheStoredSettings) {
    EXPECT_FALSE(IsSubsetLimitExceeded(&data));  // not custom subsets
    Set("Divide", "CustomSubsets");
    // The starting settings give 30 sheets against a maximum of 15.
    EXPECT_TRUE(IsSubsetLimitExceeded(&data));
    Set("MaxBookletNumber", "Max_20");
    Set("SheetsPerSubsets", "20");
    // The maximum itself is allowed: 20 sheets against "Max_20" is no excess.
    EXPECT_FALSE(IsSubsetLimitExceeded(&data));
    EXPECT_FALSE(IsSubsetLimitExceeded(nullptr));

    struct Case {
        const char* option;
        LONG maximum;
    };
    // The number starts after the last underscore, or at the beginning where there is none, and
    // ends at the first character that is no digit: "A_B_40" gives 40 and "Max_7x" gives 7.
    // Without a leading digit the result is 0, and a number too large for a LONG stops at
    // 2147483647.
    const Case cases[] = {{"Max_15", 15},
                          {"A_B_40", 40},
                          {"25", 25},
                          {"Max_7x", 7},
                          {"Max_", 0},
                          {"Max_x1", 0},
                          {"Max_99999999999", 2147483647}};
    for (const Case& c : cases) {
        Set("MaxBookletNumber", c.option);
        EXPECT_EQ(GetMaxBookletNumber(&data), c.maximum) << c.option;
    }
}

TEST_F(BookletModel, UnitButtonsAndLabelsFollowTheirGroup) {
    model.AddFeature("PrintPosition", {"NotAdjust", "Adjust"}, "NotAdjust");
    model.AddFeature("CenterMargin", {"Off", "On"}, "Off");
    model.AddFeature("TabMarginShift", {"NoShift", "LetterTemplate", "A4Template", "Custom"},
                     "LetterTemplate");
    // Its state is 0 at first, so the answers that follow come from the handlers' own group rules.
    ForcedRules rules(data.GetCstHandler());
    CCstHandler_PrintPositionUnits position(&rules, &data);
    CCstHandler_BookletCreationUnits units(&rules, &data);
    CCstHandler_BookletFinishingUnitsText label(&rules, &data);
    CCstHandler_TabMarginShift tab(&rules, &data);

    // State 0 is usable, 8 dimmed and 9 hidden. Without a position adjustment the unit buttons are
    // hidden, whereas the other groups only dim theirs.
    EXPECT_EQ(position.GetFeatureState("Units"), 9);
    Set("PrintPosition", "Adjust");
    EXPECT_EQ(position.GetFeatureState("Units"), 0);

    // The unit buttons follow the page layout, the label the centre margin.
    EXPECT_EQ(units.GetFeatureState("Units"), 0);
    EXPECT_EQ(label.GetFeatureState("Units"), 8);
    // Both settings are now reversed, which shows that neither answer depends on the other's
    // feature.
    Set("PageLayout", "None");
    Set("CenterMargin", "On");
    EXPECT_EQ(units.GetFeatureState("Units"), 8);
    EXPECT_EQ(label.GetFeatureState("Units"), 0);

    // A template fixes the unit, so the buttons can be used only with "Custom".
    EXPECT_EQ(tab.GetFeatureState("Units"), 8);
    Set("TabMarginShift", "Custom");
    EXPECT_EQ(tab.GetFeatureState("Units"), 0);

    // What the description hides stays hidden; its dimming passes through.
    rules.state = 9;
    Set("PageLayout", "Booklet");
    Set("TabMarginShift", "NoShift");
    // By its own rule the booklet layout gives 0, as seen above; the 9 comes from the wrapped
    // rules and wins.
    EXPECT_EQ(units.GetFeatureState("Units"), 9);
    EXPECT_EQ(tab.GetFeatureState("Units"), 9);
    rules.state = 8;
    EXPECT_EQ(units.GetFeatureState("Units"), 8);
}

TEST_F(BookletModel, TabTemplatesForceTheUnitButtonsAndTheShiftValue) {
    model.AddFeature("Units", {"Millimeter", "Inches"}, "Millimeter");
    model.AddFeature("TabMarginShift", {"NoShift", "LetterTemplate", "A4Template", "Custom"},
                     "LetterTemplate");
    model.AddFeature("TabMarginShiftValue", {}, "55");
    // The controls made below find their features through these two entries.
    data.layoutFeatures["RBN_D046_Units"] = "Units";
    data.layoutFeatures["SPN_D046_TabMarginShiftValue"] = "TabMarginShiftValue";
    // Controls without windows: only their settings are looked at.
    CRadioButtons_TabMarginShiftUnits units(nullptr, &data, nullptr, "RBN_D046_Units", 0);
    auto handler = std::make_unique<CCstHandler_TabMarginShift>(data.GetCstHandler(), &data);
    // The display information is made with a plain pointer to the handler, which therefore has to
    // live as long as the information is in use.
    units.SetDspInfo(CDspInfo::Create(&data, "Units", handler.get()));
    // The letter template: inches, and the buttons redrawn at every refresh.
    EXPECT_EQ(units.GetChangeFlags(), 1);
    // Asking for the change flags also wrote the setting: it was "Millimeter" before the call.
    EXPECT_EQ(Get("Units"), "Inches");
    EXPECT_EQ(units.GetFeatureState(), 6);  // dimmed: the template decides
    Set("TabMarginShift", "A4Template");
    EXPECT_EQ(units.GetChangeFlags(), 1);
    EXPECT_EQ(Get("Units"), "Millimeter");
    // Custom keeps the unit the user had and gives the buttons back.
    Set("Units", "Inches");
    // With "Custom" the next call must leave the unit alone. "Inches" differs from the
    // "Millimeter" that the A4 template forced, so a forced unit left over would be noticed.
    Set("TabMarginShift", "Custom");
    EXPECT_EQ(units.GetChangeFlags(), 1);
    EXPECT_EQ(Get("Units"), "Inches");
    EXPECT_EQ(units.GetFeatureState(), 0);
    // The handler is declared after the control and so destroyed before it. Taking the display
    // information away here keeps the control from holding one whose handler is gone.
    units.SetDspInfo(nullptr);

    CSpinEditBox_TabMarginShiftValue value(nullptr, &data, nullptr, "SPN_D046_TabMarginShiftValue",
                                           1, 10, true);
    // An empty message is enough, since Refresh looks at the current template and writes the
    // forced value by itself.
    CMsgInfo refresh(0, 0, 0, nullptr);
    value.Refresh(refresh);
    EXPECT_EQ(Get("TabMarginShiftValue"), "55");  // custom: as typed
    // "NoShift" forces 0 over the 55, and the letter template then forces 127 over that 0.
    Set("TabMarginShift", "NoShift");
    value.Refresh(refresh);
    EXPECT_EQ(Get("TabMarginShiftValue"), "0");
    Set("TabMarginShift", "LetterTemplate");
    value.Refresh(refresh);
    EXPECT_EQ(Get("TabMarginShiftValue"), "127");
}

TEST_F(BookletModel, FoldingGroupTitleDimsWhenBothItsTypesAreDimmed) {
    CCstHandler_FoldingType folding(data.GetCstHandler(), &data);
    // These pairs reach the handler through the data manager's CstCollectConstrainedFor. A title
    // dims only when both types of its group are listed with level 8.
    data.foldingStates = {{"BiFoldSingleInside", 8}, {"BiFoldSingleOutside", 8}};
    EXPECT_EQ(folding.GetFeatureState("BiFoldSingleTitle"), 8);
    EXPECT_EQ(folding.GetFeatureState("CTriFoldSingleTitle"), 0);  // its types are not listed
    data.foldingStates = {{"BiFoldSingleInside", 8}, {"BiFoldSingleOutside", 9}};
    // One dimmed and one hidden type do not dim the title: 9 does not count as 8 here.
    EXPECT_EQ(folding.GetFeatureState("BiFoldSingleTitle"), 0);
    data.foldingStates = {{"BiFoldMutiple", 8}, {"BiFoldAndStapleMultiple", 8}};
    EXPECT_EQ(folding.GetFeatureState("BiFoldMultipleTitle"), 8);
    // The single-fold types are no longer in the list, so their title is usable again.
    EXPECT_EQ(folding.GetFeatureState("BiFoldSingleTitle"), 0);
    // Only a group title has a list of options; the feature's own name gives null.
    EXPECT_EQ(FoldingGroupOptions("FoldingType"), nullptr);
}

// The poster handler with the check recorded instead of run.
class RecordedPoster : public CCstHandler_Poster {
  public:
    using CCstHandler_Poster::CCstHandler_Poster;
    std::vector<std::string> checks;
    // What CheckPoster answers; false stands for settings the check could not read.
    bool readable = true;
    // Does not call the real check, so the test sees only when it is asked for and with which
    // values.
    bool CheckPoster(const std::string& feature, const std::string& option) override {
        checks.push_back(feature + "=" + option);
        return readable;
    }
};

TEST_F(BookletModel, PosterHandlerChecksAfterEveryChangeItMakes) {
    model.AddFeature("SpecifyZoomValue", {}, "100");
    ForcedRules rules(data.GetCstHandler());
    RecordedPoster poster(&rules, &data, nullptr);
    // Nothing constrains the change: written directly, then checked.
    ASSERT_TRUE(data.ChangeOption("SpecifyZoomValue", "201", &poster, nullptr));
    // The value is read from the model, which shows that the change was stored as well as
    // recorded.
    EXPECT_EQ(Get("SpecifyZoomValue"), "201");
    // Settings the check cannot read keep it from warning, not the change
    // from being made.
    poster.readable = false;
    ASSERT_TRUE(data.ChangeOption("PageLayout", "Poster", &poster, nullptr));
    EXPECT_EQ(Get("PageLayout"), "Poster");
    // A change with causes goes through the action of its level.
    rules.level = 1;
    rules.withCause = true;
    ASSERT_TRUE(data.ChangeOption("SpecifyZoomValue", "150", &poster, nullptr));
    EXPECT_EQ(Get("SpecifyZoomValue"), "150");
    // One record for each change made, in order and with the new value, including the one whose
    // check answered false.
    const std::vector<std::string> expected = {"SpecifyZoomValue=201", "PageLayout=Poster",
                                               "SpecifyZoomValue=150"};
    EXPECT_EQ(poster.checks, expected);
    // A change the model refuses to store is no change, and is not checked.
    rules.level = 0;
    rules.withCause = false;
    EXPECT_FALSE(data.ChangeOption("NoSuchFeature", "1", &poster, nullptr));
    // Still three records: the failed change added none.
    EXPECT_EQ(poster.checks.size(), 3u);
}

TEST_F(BookletModel, CentreMarginHintNamesTheMaximum) {
    // Only the first %s takes the maximum; the second stays in the text as it is.
    data.featureNames["CenterMarginInfo"] = u"Up to %s sheets (%s)";
    // The fake model names an option by its keyword.
    EXPECT_EQ(CenterMarginInfoText(&data), u"Up to Max_15 sheets (%s)");
    data.featureNames["CenterMarginInfo"] = u"No number here";
    EXPECT_EQ(CenterMarginInfoText(&data), u"No number here");
    // This manager has neither a text for the hint nor a maximum; the result is empty, as it is
    // for a null manager.
    BookletData empty;
    csttest::FakeManager none;
    empty.SetDeviceModelMgr(&none);
    EXPECT_EQ(CenterMarginInfoText(&empty), u"");
    EXPECT_EQ(CenterMarginInfoText(nullptr), u"");
}

// Rules given per feature: its level, and its options' levels.
class GivenRules : public CCstHandler_Override {
  public:
    using CCstHandler_Override::CCstHandler_Override;
    std::map<std::string, LONG> levels;
    std::map<std::string, std::vector<std::pair<std::string, LONG>>> optionLevels;
    // A feature without an entry is usable, so a case lists only what it restricts.
    LONG GetFeatureState(const std::string& feature) override {
        const auto it = levels.find(feature);
        return it == levels.end() ? 0 : it->second;
    }
    // Returns true even when nothing is listed; a null list is tolerated and left unfilled.
    bool CollectConstrainedOptions(void*, DWORD, const std::string& feature,
                                   CCstOptionsInfo* options) override {
        const auto it = optionLevels.find(feature);
        if (it != optionLevels.end() && options != nullptr)
            for (const auto& [option, level] : it->second) options->Add(option, level, "");
        return true;
    }
};

TEST_F(BookletModel, BookletListHidesWhatLayoutAndFinishingRuleOut) {
    struct Case {
        const char* what;
        std::map<std::string, LONG> levels;
        std::map<std::string, std::vector<std::pair<std::string, LONG>>> options;
        std::vector<std::string> hidden;
    };
    // A booklet layout that cannot be chosen hides all three booklets. Restricted finishing as a
    // whole hides only the two that fold, and a single finishing option only its own booklet.
    // Levels 5, 8 and 9 hide an entry, while the 2 in the last row is a warning and leaves
    // "OnFoldAndStaple" in the list.
    const Case cases[] = {
        {"all usable", {}, {}, {}},
        {"booklet layout dimmed",
         {},
         {{"PageLayout", {{"Booklet", 8}}}},
         {"On", "OnFold", "OnFoldAndStaple"}},
        {"page layout refused", {{"PageLayout", 5}}, {}, {"On", "OnFold", "OnFoldAndStaple"}},
        {"poster button hidden",
         {{"OpenPosterBooklet", 9}},
         {},
         {"On", "OnFold", "OnFoldAndStaple"}},
        {"finishing dimmed", {{"BookletFinishing", 8}}, {}, {"OnFold", "OnFoldAndStaple"}},
        {"fold and staple hidden",
         {},
         {{"BookletFinishing", {{"FoldAndStaple", 9}}}},
         {"OnFoldAndStaple"}},
        {"fold refused, staple warned",
         {},
         {{"BookletFinishing", {{"Fold", 5}, {"FoldAndStaple", 2}}}},
         {"OnFold"}},
    };
    // The poster button's rule is looked up by layout element, so without this entry the "poster
    // button hidden" case would have no feature to ask about.
    data.layoutFeatures["BTN_T013_OpenPosterBooklet"] = "OpenPosterBooklet";
    for (const Case& c : cases) {
        GivenRules rules(data.GetCstHandler());
        rules.levels = c.levels;
        rules.optionLevels = c.options;
        CCstHandler_Booklet booklet(&rules, &data);
        CCstOptionsInfo options;
        ASSERT_TRUE(booklet.CollectConstrainedOptions(nullptr, 0, "Booklet", &options));
        std::vector<std::string> hidden;
        // Entries with other levels are skipped, as only 9 hides. The comparison below also fixes
        // the order of the hidden ones.
        for (const COptionEntry& entry : options.GetList())
            if (entry.action == 9) hidden.push_back(entry.option);
        EXPECT_EQ(hidden, c.hidden) << c.what;
    }
}

TEST_F(BookletModel, AddressDialogNeedsAnAddress) {
    model.AddFeature("SpecifyURL", {}, "");
    model.AddFeature("LaunchWebBrowser", {"Off", "On"}, "On");
    model.AddFeature("Creep", {"Off", "On"}, "Off");
    CCstHandler_URLOk ok(data.GetCstHandler(), &data);
    CCstHandler_CreepSettingUnits creep(data.GetCstHandler(), &data);
    // OK is dimmed while the address is empty, and the creep units while "Creep" is off.
    EXPECT_EQ(ok.GetFeatureState("OK"), 8);
    EXPECT_EQ(creep.GetFeatureState("Units"), 8);
    // Cancelled without an address: the browser is not launched.
    SwitchBrowserOffWithoutURL(&data);
    EXPECT_EQ(Get("LaunchWebBrowser"), "Off");
    Set("LaunchWebBrowser", "On");
    Set("SpecifyURL", "https://example.invalid/");
    Set("Creep", "On");
    EXPECT_EQ(ok.GetFeatureState("OK"), 0);
    EXPECT_EQ(creep.GetFeatureState("Units"), 0);
    // Now there is an address, so the same call must leave the browser setting on.
    SwitchBrowserOffWithoutURL(&data);
    EXPECT_EQ(Get("LaunchWebBrowser"), "On");
}

TEST_F(BookletModel, IconListTakesTheOptionsIconNumberOrItsDefault) {
    model.AddFeature("DualColorHue", {"Red", "Blue", "Green"}, "Red");
    // The icon number is what follows "LayoutRes=". "blue" is no number and "Green" has no
    // attribute at all, so both get the default passed in, as does a null data manager.
    model.SetOptionAttribute("DualColorHue", "Red", "*Icon:", {"LayoutRes=28250"});
    model.SetOptionAttribute("DualColorHue", "Blue", "*Icon:", {"LayoutRes=blue"});
    EXPECT_EQ(IconicListIconNumber(&data, "DualColorHue", "Red", 28242), 28250u);
    EXPECT_EQ(IconicListIconNumber(&data, "DualColorHue", "Blue", 28242), 28242u);
    EXPECT_EQ(IconicListIconNumber(&data, "DualColorHue", "Green", 28242), 28242u);
    EXPECT_EQ(IconicListIconNumber(nullptr, "DualColorHue", "Red", 7), 7u);
}

TEST_F(BookletModel, CreepSizeFollowsThePaperTypeWhenItsSizeIsKnown) {
    model.AddFeature("CreepPaperType", {"Normal", "Thick"}, "Normal");
    model.AddFeature("NormalPaperCreepSize", {}, "3");
    model.AddFeature("CreepSize", {}, "9");
    data.layoutFeatures["CMB_D078_CreepPaperType"] = "CreepPaperType";
    CComboBox_CreepPaperType creep(nullptr, &data, nullptr, "CMB_D078_CreepPaperType");
    // The paper type is read from the model in these steps; ApplyCreepSize then copies the size
    // for "Normal", 3, over the stored 9.
    creep.Initialize(nullptr);
    creep.GetChangeFlags();
    creep.ApplyCreepSize();
    EXPECT_EQ(Get("CreepSize"), "3");
    // This model has no thick-paper size: the size stays.
    Set("CreepPaperType", "Thick");
    creep.ApplyCreepSize();
    // The 3 is the value from the normal paper, kept and not reset.
    EXPECT_EQ(Get("CreepSize"), "3");
    model.AddFeature("ThickPaperCreepSize", {}, "7");
    // The thick-paper size was added after the first control had been initialised, so a second
    // control goes through the same steps with the feature in place.
    CComboBox_CreepPaperType again(nullptr, &data, nullptr, "CMB_D078_CreepPaperType");
    again.Initialize(nullptr);
    again.GetChangeFlags();
    again.ApplyCreepSize();
    EXPECT_EQ(Get("CreepSize"), "7");
}

TEST(BookletNumbers, CreepLimitsMoveOutwardToTheShownPlaces) {
    struct Case {
        LONG limit, scale;
        int places;
        LONG expected;
    };
    // The limit moves away from zero by half a step of the last shown place. With scale 10 and no
    // places a step is 10, so 100 becomes 105 and -20 becomes -25. With scale 100 and two places a
    // step is 1, whose half is cut to 0, so 100 stays. Zero has no outward side and stays too.
    const Case cases[] = {
        {100, 10, 0, 105},  {0, 10, 0, 0},       {-20, 10, 0, -25}, {100, 100, 2, 100},
        {100, 100, 1, 105}, {100, 1000, 0, 600}, {1, 10, 0, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundLimitOutward(c.limit, c.scale, c.places), c.expected)
            << c.limit << " " << c.scale << " " << c.places;
}

TEST(BookletNumbers, DualColourHueIconOffsets) {
    // At 96 dpi the offsets apply unscaled: 10 + 13 = 23 and 20 - 3 = 17.
    RECT rect{10, 20, 100, 40};
    OffsetDualColorHueIcon(rect, 96, 96);
    EXPECT_EQ(rect.left, 23);
    EXPECT_EQ(rect.top, 17);
    RECT large{0, 0, 0, 0};
    // 19.5 becomes 19 and -3.75 becomes -3; rounding down would give -4 for the second.
    OffsetDualColorHueIcon(large, 144, 120);  // 13 x 1.5, -3 x 1.25 cut towards zero
    EXPECT_EQ(large.left, 19);
    EXPECT_EQ(large.top, -3);
}

TEST(BookletNumbers, CentreMarginInInchesKeepsToItsGrid) {
    // An inch entry is stored to the whole millimetre: 0.50 inch is 13 mm.
    EXPECT_EQ(CenterMarginInchesToStored(50), 130);
    EXPECT_EQ(CenterMarginInchesToStored(0), 0);
    // One inch is 25.4 mm, cut to 25 whole millimetres and stored in tenths as 250.
    EXPECT_EQ(CenterMarginInchesToStored(100), 250);  // 25.4 mm
    // The sign is dropped, so the result equals that for 50.
    EXPECT_EQ(CenterMarginInchesToStored(-50), 130);
    // Shown to the tenth of an inch, in hundredths.
    EXPECT_EQ(CenterMarginStoredToInches(130, false), 50);
    // 12.7 mm is exactly half an inch; the 130 above is 0.512 inch and also shows as 50, so an
    // entry of 0.50 survives being stored and shown again.
    EXPECT_EQ(CenterMarginStoredToInches(127, false), 50);
    EXPECT_EQ(CenterMarginStoredToInches(140, false), 60);  // 0.551 rounds up
    EXPECT_EQ(CenterMarginStoredToInches(140, true), 50);   // cut at a range end
    EXPECT_EQ(CenterMarginStoredToInches(-130, false), 50);
    // For the largest LONG only the grid is checked: the result must still be a whole tenth of an
    // inch.
    EXPECT_EQ(CenterMarginStoredToInches(2147483647, false) % 10, 0);
}

TEST(BookletNumbers, TabTemplatesForceUnitAndValue) {
    // Both templates force the same number; they differ in the unit checked below.
    EXPECT_EQ(TabTemplateShiftValue("LetterTemplate"), 127);
    EXPECT_EQ(TabTemplateShiftValue("A4Template"), 127);
    EXPECT_EQ(TabTemplateShiftValue("NoShift"), 0);
    // -1 means that no value is forced. Zero cannot serve for that, because "NoShift" forces it.
    EXPECT_EQ(TabTemplateShiftValue("Custom"), -1);
    EXPECT_STREQ(TabTemplateUnit("LetterTemplate"), "Inches");
    EXPECT_STREQ(TabTemplateUnit("A4Template"), "Millimeter");
    // An empty text means that no unit is forced.
    EXPECT_STREQ(TabTemplateUnit("NoShift"), "");
}

}  // namespace
