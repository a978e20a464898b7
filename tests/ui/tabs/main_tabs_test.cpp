// The helpers of the basic and paper/output tabs: when the status program
// may start, where controls move without a finisher, and the "Previous"
// favourite that every apply writes.

#include "ui/tabs/main_tabs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "favorite_test_support.h"
#include "tab_test_support.h"
#include "ui/entry/dsp_base.h"
#include "ui/tabs/favorite_command.h"

namespace {

using namespace Zqpf;
using favtest::FavoriteFixture;

// Runs the helpers of the basic and paper/output tabs against a model made of the fixture's own
// features plus the ones declared here. The tests set options by name, call a helper or a tab
// object, and read the outcome back from the same data manager or from the stored favourite. The
// defaults below are the state a test starts from, and an option must be declared here before a
// table row can set it. The savable feature list lives outside the fixture, so it is cleared
// around each test. The configuration tests also lend the data manager a layout of their own and
// take it back before that layout goes away.
const char kTabFeatures[] = R"(*Feature: PDLKind
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: PCL
    *Option: PCL
    *Option: PS
    *Option: GWL
}
*Feature: IsIEProtectedProcess
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: pfsst_FeatureSet
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: ZN
    *Option: ZN
    *Option: ZQ
    *Option: TKV
    *Option: XX
}
*Feature: BiDirectionalCommunication
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: GetTrayInfomation
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Finisher
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: None
    *Option: None
    *Option: BFinisher
}
*Feature: DisplayPreviousAccountSettings_Admin
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: DisplayPreviousAccountSettings_User
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: CoilPunch
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: False
    *Option: False
    *Option: True
}
)";

// The constructor body runs after fixture_ is built, and the destructor body before it is
// destroyed, so both resets happen while the model exists.
class MainTabsTest : public ::testing::Test {
  protected:
    // The savable features are this model's, not a model of an earlier test.
    MainTabsTest() { ResetSavableFeatureList(); }
    ~MainTabsTest() override { ResetSavableFeatureList(); }
    // A failed ASSERT here leaves only this helper, not the calling test; the streamed pair tells
    // which setting of a table was turned down.
    void Set(const char* feature, const char* option) {
        ASSERT_EQ(data()->SetOptionString(feature, option), S_OK) << feature << "=" << option;
    }
    IDataMgr* data() { return fixture_.data(); }

    FavoriteFixture fixture_{kTabFeatures};
};

TEST_F(MainTabsTest, FeatureValueIsAnExactComparison) {
    Set("Stapling", "On");
    EXPECT_TRUE(IsFeatureValue(data(), "Stapling", "On"));
    EXPECT_FALSE(IsFeatureValue(data(), "Stapling", "on"));
    // A feature the model lacks does not even equal the empty string, so a failed lookup is not
    // taken for an empty value.
    EXPECT_FALSE(IsFeatureValue(data(), "NoSuchFeature", ""));
    EXPECT_FALSE(IsFeatureValue(nullptr, "Stapling", "On"));
}

TEST_F(MainTabsTest, StatusProgramFollowsTheFeatureSetsLinkFeature) {
    // ZN goes by BiDirectionalCommunication, ZQ and TKV by GetTrayInfomation: ZN with Off/On is
    // free, while ZQ with the same pair is restricted. A protected process lifts the restriction
    // (ZN, On, True gives false), and XX is not restricted even with both links on.
    struct Case {
        const char* featureSet;
        const char* bidi;
        const char* trayInfo;
        const char* protectedProcess;
        bool restricted;
    } const cases[] = {
        {"ZN", "On", "Off", "False", true},  {"ZN", "Off", "On", "False", false},
        {"ZQ", "Off", "On", "False", true},  {"TKV", "Off", "On", "False", true},
        {"ZQ", "On", "Off", "False", false}, {"ZN", "On", "Off", "True", false},
        {"XX", "On", "On", "False", false},
    };
    // The model keeps its values from row to row, so each row sets all four options rather than
    // only those that differ.
    for (const Case& c : cases) {
        Set("pfsst_FeatureSet", c.featureSet);
        Set("BiDirectionalCommunication", c.bidi);
        Set("GetTrayInfomation", c.trayInfo);
        Set("IsIEProtectedProcess", c.protectedProcess);
        EXPECT_EQ(IsProtectedModeRestricted(data()), c.restricted)
            << c.featureSet << " " << c.bidi << " " << c.trayInfo << " " << c.protectedProcess;
    }
}

TEST_F(MainTabsTest, NoFinisherOffsetOnlyWithoutFinisherOutsideGwl) {
    // The first two rows move; each later one spoils a single condition of the first: the GWL
    // driver, a finisher, coil punch, or the ZQ feature set. TKV beside PS shows that neither of
    // those two stands in the way.
    struct Case {
        const char* pdl;
        const char* finisher;
        const char* coil;
        const char* featureSet;
        bool moves;
    } const cases[] = {
        {"PCL", "None", "False", "ZN", true},  {"PS", "None", "False", "TKV", true},
        {"GWL", "None", "False", "ZN", false}, {"PCL", "BFinisher", "False", "ZN", false},
        {"PCL", "None", "True", "ZN", false},  {"PCL", "None", "False", "ZQ", false},
    };
    for (const Case& c : cases) {
        Set("PDLKind", c.pdl);
        Set("Finisher", c.finisher);
        Set("CoilPunch", c.coil);
        Set("pfsst_FeatureSet", c.featureSet);
        // Starting from 5 makes the zeros below meaningful: the helper has to overwrite both
        // fields, also in the rows where it returns false.
        NoFinisherOffset offset{5, 5};
        EXPECT_EQ(GetNoFinisherOffset(data(), offset), c.moves) << c.pdl << " " << c.finisher;
        // The model has no offset string: a move by nothing.
        EXPECT_EQ(offset.horizontal, 0);
        EXPECT_EQ(offset.vertical, 0);
    }
}

TEST_F(MainTabsTest, ApplyWritesTheCurrentSettingsAsPrevious) {
    CUICmd_Favorite favorites(data());
    const std::u16string previous = favorites.GetPreviousName();
    ASSERT_EQ(previous, u"Previous");
    // Each read uses a new command object, so the answer comes from the store and not from
    // anything the favorites object above may hold. A failed load becomes a marker text that no
    // option has, which keeps "not stored" apart from a stored value.
    auto stored = [&](const char* feature) {
        std::u16string value;
        bool usedDefault = false;
        CUICmd_Favorite reader(data());
        return reader.LoadFavorite(previous, feature, value, usedDefault) ? value : u"<default>";
    };
    Set("Stapling", "On");
    Set("Quality", "Fine");
    SavePreviousSettings(data());
    EXPECT_EQ(stored("Stapling"), u"On");
    EXPECT_EQ(stored("Quality"), u"Fine");

    // A protected process or the PS driver leave "Previous" alone.
    Set("Stapling", "Off");
    // Stapling is now Off while "Previous" holds On, so a write would show at once. The flag is
    // put back before PS is chosen, so that each condition is tested by itself.
    Set("IsIEProtectedProcess", "True");
    SavePreviousSettings(data());
    EXPECT_EQ(stored("Stapling"), u"On");
    Set("IsIEProtectedProcess", "False");
    Set("PDLKind", "PS");
    SavePreviousSettings(data());
    EXPECT_EQ(stored("Stapling"), u"On");

    // Any other driver rewrites it whole: a default value is no longer kept.
    Set("PDLKind", "GWL");
    // Stapling stands at its default Off, so the rewrite drops the entry and the load fails.
    // Quality is still Fine, which is not its default, and is kept.
    SavePreviousSettings(data());
    EXPECT_EQ(stored("Stapling"), u"<default>");
    EXPECT_EQ(stored("Quality"), u"Fine");
}

TEST_F(MainTabsTest, ConfigurationApplyResetsUserDetailsOnlyAfterAChange) {
    tabtest::TitleLayout layout;
    layout.children["DLG_D030_EnterUserDetails"] = {"EDT_D030_User", "EDT_D030_Other"};
    layout.features["EDT_D030_User"] = {"Stapling"};
    // The second element also names a feature the model does not have; that must not stop Quality
    // from being reset.
    layout.features["EDT_D030_Other"] = {"Quality", "NoSuchFeature"};
    data()->SetLayoutHandler(&layout);
    {
        CTabConfiguration tab(nullptr, data(), "TAB_T001_Configuration", true);
        CMsgInfo init(WM_INITDIALOG, 0, 0, nullptr);
        // Opening the tab records both switches, here Off and Off. Each apply compares the current
        // switches with these kept values.
        tab.OnInitDialog(init);
        EXPECT_EQ(tab.GetKeptAdmin(), "Off");
        EXPECT_EQ(tab.GetKeptUser(), "Off");
        Set("Stapling", "On");
        Set("Quality", "Fine");
        CMsgInfo apply(WM_NOTIFY, 0, 0, nullptr);
        // No change of either switch: nothing is reset.
        tab.OnApply(apply);
        EXPECT_TRUE(IsFeatureValue(data(), "Stapling", "On"));
        // A changed switch resets the dialog's features to their defaults,
        // once.
        Set("DisplayPreviousAccountSettings_User", "On");
        tab.OnApply(apply);
        EXPECT_TRUE(IsFeatureValue(data(), "Stapling", "Off"));
        EXPECT_TRUE(IsFeatureValue(data(), "Quality", "Normal"));
        EXPECT_EQ(tab.GetKeptUser(), "On");
        // The last apply has taken On as the kept value, so the next one sees no change and this
        // setting survives.
        Set("Stapling", "On");
        tab.OnApply(apply);
        EXPECT_TRUE(IsFeatureValue(data(), "Stapling", "On"));
    }
    // The data manager outlives the local layout, so the pointer has to be cleared before the
    // function returns.
    data()->SetLayoutHandler(nullptr);
}

TEST_F(MainTabsTest, ConfigurationApplyWithoutTheUserDetailsDialogGoesOn) {
    // The layout handler's answer for an element it does not hold.
    struct NoDialog : tabtest::TitleLayout {
        // Throws for any element, so the tab cannot learn which features the dialog holds.
        void EnumLayout(const std::string& element, std::vector<std::string>&, bool) override {
            throw std::invalid_argument(element);
        }
    } layout;
    data()->SetLayoutHandler(&layout);
    {
        CTabConfiguration tab(nullptr, data(), "TAB_T001_Configuration", true);
        Set("DisplayPreviousAccountSettings_Admin", "On");
        Set("Stapling", "On");
        CMsgInfo apply(WM_NOTIFY, 0, 0, nullptr);
        // The switch did change, so the apply does try the reset. The exception must stay inside
        // it: the new switch value is still kept, and Stapling is left as it was because no
        // feature could be found to reset.
        EXPECT_NO_THROW(tab.OnApply(apply));
        EXPECT_EQ(tab.GetKeptAdmin(), "On");
        EXPECT_TRUE(IsFeatureValue(data(), "Stapling", "On"));
    }
    data()->SetLayoutHandler(nullptr);
}

}  // namespace
