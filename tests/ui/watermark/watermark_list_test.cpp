// The watermark list over both catalogues: the rules between predefined and
// user watermarks, selection with its reset to defaults, the counts, the
// preview settings and the list's process-wide lifetime.

#include "ui/watermark/watermark_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "framework/persistence/current_user_reg_access.h"
#include "support/test_machine.h"
#include "ui/watermark/display_defaults.h"
#include "watermark_support.h"

namespace {

using namespace Zqpf;

// The options of this feature stand for the predefined watermarks; the name, text and angle of
// each are read from attributes of the option.
constexpr char kList[] = "WaterMarkDefaultList";

// Four predefined watermarks A to D; "Watermark" has six options.
struct ListSettings : wmtest::WmSettings {
    // The angle of 30 differs from the dialog's default of 0, so a test can tell a watermark that
    // was applied from settings that were only reset.
    ListSettings() {
        m.AddFeature(kList, {"P1", "P2", "P3", "P4"}, "P1");
        const char16_t* names[] = {u"A", u"B", u"C", u"D"};
        const char* options[] = {"P1", "P2", "P3", "P4"};
        for (int i = 0; i < 4; ++i) {
            m.SetWide(options[i], "*Name:", names[i]);
            m.SetWide(options[i], "*Text:", std::u16string(u"text of ") + names[i]);
            m.SetOptionAttribute(kList, options[i], "*Angle:", {"30"});
        }
        // "None" is no watermark, so the other five options set the room for user watermarks:
        // GetUserMaxCount gives 5, and with the four predefined ones GetMaxCount gives 9.
        m.AddFeature("Watermark", {"None", "W1", "W2", "W3", "W4", "W5"}, "None");
    }
};

// Builds the list directly over two catalogues of its own instead of going through GetInstance, so
// these tests share no process-wide list and need no reset.
class ListTest : public ::testing::Test {
  protected:
    // Add stores what the settings hold at that moment, so the text has to be made current before
    // the call. A failing ASSERT here leaves only this helper; the calling test runs on.
    void AddUser(const std::u16string& name, const char* text) {
        s.m.SetCurrent("wmText", text);
        ASSERT_EQ(list.Add(&s.data, name), S_OK);
    }

    // The order of declaration counts: the catalogues are given the address of s.data and the list
    // the addresses of both catalogues, so each must be constructed before its user and destroyed
    // after it.
    TestMachine machine;
    ListSettings s;
    wmtest::WmManager& m = s.m;
    CWaterMarkPreDef predefined{&s.data};
    CWaterMarkUserDef user{&s.data};
    CWaterMarkList list{&predefined, &user};
};

// Y is added before X, and the order values written afterwards put X first, so the names must
// follow the stored order and not the order of adding.
TEST_F(ListTest, NamesArePredefinedThenTheUsersInTheirOrder) {
    AddUser(u"Y", "y");
    AddUser(u"X", "x");
    // The sub key of an entry is its name in four hex digits for the character: X is U+0058 and Y
    // is U+0059.
    CCurrentUserRegAccess(user.GetKeyPath() + u"\\0058").WriteDword(u"Order", 0);
    CCurrentUserRegAccess(user.GetKeyPath() + u"\\0059").WriteDword(u"Order", 1);
    // The vector starts with an entry of its own to show that GetNames replaces the contents and
    // does not append to them.
    std::vector<std::u16string> names{u"stale"};
    ASSERT_EQ(list.GetNames(names), S_OK);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"C", u"D", u"X", u"Y"}));
    EXPECT_EQ(list.GetCount(), 6u);
    EXPECT_EQ(list.GetMaxCount(&s.data), 9u);
    EXPECT_EQ(list.GetUserMaxCount(&s.data), 5u);
    EXPECT_TRUE(list.Contains(u"X"));
    EXPECT_TRUE(list.Contains(u"A"));
    EXPECT_TRUE(list.IsPredefined(u"A"));
    EXPECT_FALSE(list.IsUserDefined(u"A"));
    // Names are compared with their case: X is stored, x is not found.
    EXPECT_FALSE(list.Contains(u"x"));
}

// Adding under a user name that exists replaces that entry, so the count stays at 1 and the later
// text wins.
TEST_F(ListTest, AddRefusesEmptyAndPredefinedNamesAndOverwritesUserOnes) {
    EXPECT_EQ(list.Add(&s.data, u""), E_FAIL);
    EXPECT_EQ(list.Add(&s.data, u"B"), E_FAIL);
    EXPECT_EQ(user.GetCount(), 0u);
    AddUser(u"Mine", "first");
    AddUser(u"Mine", "second");
    EXPECT_EQ(user.GetCount(), 1u);
    // With the current text emptied, "second" can only come back out of the store.
    m.SetCurrent("wmText", "");
    ASSERT_EQ(list.Select(&s.data, u"Mine"), S_OK);
    EXPECT_EQ(m.Get("wmText"), "second");
}

// Select works in two steps: it puts the features of the edit dialog back to their defaults, then
// applies the watermark found, asking the predefined catalogue before the user's.
TEST_F(ListTest, SelectResetsTheEditDialogThenPrefersThePredefinedWatermark) {
    // A user watermark under a predefined name (as another program could
    // store it) is never selected.
    m.SetCurrent("wmText", "user's B");
    // The entry goes straight into the user catalogue, because list.Add refuses a predefined name.
    ASSERT_EQ(user.Save(&s.data, u"B"), S_OK);
    m.SetCurrent("wmColor", "255");
    m.SetCurrent("wmScale", "50");
    m.SetCurrent("WatermarkOptions", "Background");  // not on the dialog
    ASSERT_EQ(list.Select(&s.data, u"B"), S_OK);
    EXPECT_EQ(m.Get("wmText"), "text of B");
    EXPECT_EQ(m.Get("wmAngle"), "30");
    EXPECT_EQ(m.Get("wmName"), "B");
    EXPECT_EQ(m.Get("wmColor"), "0");  // reset although no element shows it
    EXPECT_EQ(m.Get("WatermarkOptions"), "Background");
    std::vector<std::u16string> names;
    ASSERT_EQ(list.GetNames(names), S_OK);
    // GetNames joins both catalogues without removing duplicates, so B is listed twice although
    // Select can reach only the predefined one.
    EXPECT_EQ(std::count(names.begin(), names.end(), u"B"), 2);

    // An unknown name is an error, yet the reset has already happened by then: text, angle and
    // name are at their defaults and the former selection is gone.
    ASSERT_EQ(list.Select(&s.data, u"Nowhere"), E_FAIL);
    EXPECT_EQ(m.Get("wmText"), "");
    EXPECT_EQ(m.Get("wmAngle"), "0");
    EXPECT_EQ(m.Get("wmName"), "");

    // The empty name means no watermark; choosing it succeeds and clears the current name.
    m.SetCurrent("wmName", "A");
    ASSERT_EQ(list.Select(&s.data, u""), S_OK);
    EXPECT_EQ(m.Get("wmName"), "");
}

TEST_F(ListTest, DeleteTakesUserWatermarksOnlyAndLeavesNoneSelected) {
    AddUser(u"Mine", "mine");
    ASSERT_EQ(list.Select(&s.data, u"A"), S_OK);
    // A refused deletion must leave the selection alone, so A is still current after both calls.
    EXPECT_EQ(list.Delete(&s.data, u"A"), E_FAIL);
    EXPECT_EQ(list.Delete(&s.data, u""), E_FAIL);
    EXPECT_EQ(m.Get("wmName"), "A");
    EXPECT_TRUE(list.IsPredefined(u"A"));

    // Deleting the selected watermark also resets the dialog's settings; otherwise the name and
    // text of an entry that no longer exists would stay current.
    ASSERT_EQ(list.Select(&s.data, u"Mine"), S_OK);
    EXPECT_EQ(list.Delete(&s.data, u"Mine"), S_OK);
    EXPECT_FALSE(list.Contains(u"Mine"));
    EXPECT_EQ(m.Get("wmName"), "");
    EXPECT_EQ(m.Get("wmText"), "");

    AddUser(u"One", "1");
    AddUser(u"Two", "2");
    ASSERT_EQ(list.Select(&s.data, u"Two"), S_OK);
    EXPECT_EQ(list.DeleteAll(&s.data), S_OK);
    EXPECT_EQ(user.GetCount(), 0u);
    EXPECT_EQ(m.Get("wmName"), "");
}

TEST_F(ListTest, OnlyAUserWatermarkIsModifiedOrSynchronised) {
    AddUser(u"Mine", "mine");
    // With no name or a predefined one there is no user entry to compare with or to write to, so a
    // changed text does not count as modified and Sync fails in both directions.
    for (const char* name : {"", "A"}) {
        SCOPED_TRACE(name);
        m.SetCurrent("wmName", name);
        m.SetCurrent("wmText", "changed");
        EXPECT_FALSE(list.IsModified(&s.data));
        EXPECT_EQ(list.Sync(&s.data, true), E_FAIL);
        EXPECT_EQ(list.Sync(&s.data, false), E_FAIL);
    }
    ASSERT_EQ(list.Select(&s.data, u"Mine"), S_OK);
    EXPECT_FALSE(list.IsModified(&s.data));
    m.SetCurrent("wmText", "changed");
    EXPECT_TRUE(list.IsModified(&s.data));
    // With true, Sync goes from the store to the settings: the edited text "changed" is replaced
    // by the stored "mine".
    EXPECT_EQ(list.Sync(&s.data, true), S_OK);
    EXPECT_EQ(m.Get("wmText"), "mine");
}

// The colour mode comes from the DefaultOption attribute of its own feature, while paper size and
// orientation are copied from the document's features. Each starts with a different value so that
// the change can be seen.
TEST(WatermarkPreview, StartsWithTheDocumentsPaperAndTheDefaultColourMode) {
    wmtest::WmSettings s;
    s.m.AddFeature("wmPreviewInColor", {"On", "Off"}, "Off");
    s.m.SetFeatureAttribute("wmPreviewInColor", "DefaultOption", {"On"});
    s.m.AddFeature("wmPreviewPaperSize", {}, "Letter");
    s.m.AddFeature("wmPreviewOrientation", {}, "Portrait");
    s.m.AddFeature("PaperSize", {}, "A5");
    s.m.AddFeature("Orientation", {}, "Landscape");
    InitWatermarkPreviewSettings(&s.data);
    EXPECT_EQ(s.m.Get("wmPreviewInColor"), "On");
    EXPECT_EQ(s.m.Get("wmPreviewPaperSize"), "A5");
    EXPECT_EQ(s.m.Get("wmPreviewOrientation"), "Landscape");

    // Nothing to read: nothing changes.
    wmtest::WmSettings bare;
    // This model has neither a DefaultOption attribute nor the document's paper features, and it
    // lacks the preview orientation altogether.
    bare.m.AddFeature("wmPreviewInColor", {"On", "Off"}, "Off");
    bare.m.AddFeature("wmPreviewPaperSize", {}, "Letter");
    InitWatermarkPreviewSettings(&bare.data);
    EXPECT_EQ(bare.m.Get("wmPreviewInColor"), "Off");
    EXPECT_EQ(bare.m.Get("wmPreviewPaperSize"), "Letter");
}

TEST(DisplayDefaults, FeaturesOfTheDisplayInLayoutOrderEachOnce) {
    wmtest::WmSettings s;
    // The second entry for wmType must not add a second result; the feature keeps the place where
    // it was first met.
    s.layout.features["GRP_Name"].push_back("wmType");  // shown twice
    const std::vector<std::string> features =
        CollectDisplayFeatures(&s.data, kEditWatermarkDisplay);
    const std::vector<std::string> expected = {"wmName",
                                               "wmType",
                                               "wmText",
                                               "wmBitmap",
                                               "wmTimeFormat",
                                               "wmAngle",
                                               "wmScale",
                                               "wmDensity",
                                               "wmPosition",
                                               "wmHorizontal",
                                               "wmVertical",
                                               "wmBorder",
                                               "wmRepeatOnWholePage",
                                               "wmLogfont",
                                               "wmColor"};
    EXPECT_EQ(features, expected);
    // No layout: nothing to reset.
    CDataMgr bare;
    // This manager has a device model but no layout handler, so no features can be collected and
    // the reset has nothing to work on.
    bare.SetDeviceModelMgr(&s.m);
    EXPECT_TRUE(CollectDisplayFeatures(&bare, kEditWatermarkDisplay).empty());
    EXPECT_EQ(ResetDisplayToDefaults(&bare, kEditWatermarkDisplay), 1);
}

// A description of its own for a model, with the user store's sub key.
std::unique_ptr<CDeviceDescription_PlugIn> ModelDescription(const TestMachine& machine,
                                                            const std::string& name,
                                                            const std::string& subKey) {
    // The folder "c" under the machine's root stands for drive C, so the file written here is the
    // one opened below as C:\dxd.
    const std::filesystem::path folder = std::filesystem::path(machine.root()) / "c" / "dxd";
    std::filesystem::create_directories(folder);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the tree reads it.
    std::ofstream(folder / (name + ".dxd"), std::ios::binary)
        << "*RegSubKey: \"" << subKey << "\"\r\n";
    CDxdTree tree(u"C:\\dxd\\" + Utf8ToWide(name) + u".dxd");
    return std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
}

TEST(WatermarkListInstance, EachModelHasItsOwnCataloguesAndStore) {
    TestMachine machine;
    // The instances live as long as the process, so any left by an earlier test have to go first.
    CWaterMarkList::ResetInstanceForTests();
    EXPECT_EQ(CWaterMarkList::GetInstance(nullptr), nullptr);
    // The settings keep plain pointers to these descriptions; being declared first, the
    // descriptions are destroyed last.
    const auto firstModel = ModelDescription(machine, "first", "Kel\\First");
    const auto secondModel = ModelDescription(machine, "second", "Kel\\Second");
    wmtest::WmSettings first, second, firstAgain;
    first.m.AddFeature(kList, {"P"}, "P");
    first.m.SetWide("P", "*Name:", u"First");
    first.m.SetDescriptionForTest(firstModel.get());
    second.m.AddFeature(kList, {"P"}, "P");
    second.m.SetWide("P", "*Name:", u"Second");
    second.m.SetDescriptionForTest(secondModel.get());
    // A separate settings object with the same description as the first: getting the same list for
    // it shows that the model decides, not the data manager.
    firstAgain.m.AddFeature(kList, {"P"}, "P");
    firstAgain.m.SetWide("P", "*Name:", u"First");
    firstAgain.m.SetDescriptionForTest(firstModel.get());
    for (auto* s : {&first, &second, &firstAgain})
        s->m.AddFeature("Watermark", {"None", "W1", "W2"}, "None");

    // The settings-exchange session came first for the second model.
    CWaterMarkPreDef* shared = CWaterMarkPreDef::GetInstance(&second.data);
    CWaterMarkList* one = CWaterMarkList::GetInstance(&first.data);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->IsPredefined(u"First"));
    EXPECT_FALSE(one->IsPredefined(u"Second"));

    // A printer of another model in the same process sees its own
    // watermarks, and keeps the user's in its own key.
    CWaterMarkList* two = CWaterMarkList::GetInstance(&second.data);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two, one);
    EXPECT_TRUE(two->IsPredefined(u"Second"));
    EXPECT_FALSE(two->IsPredefined(u"First"));
    // The list took over the predefined catalogue that already existed for this model instead of
    // making another.
    EXPECT_EQ(CWaterMarkPreDef::GetInstance(&second.data), shared);
    EXPECT_EQ(CWaterMarkUserDef::GetInstance(&first.data)->GetKeyPath(),
              u"Software\\Kel\\First\\WaterMark");
    EXPECT_EQ(CWaterMarkUserDef::GetInstance(&second.data)->GetKeyPath(),
              u"Software\\Kel\\Second\\WaterMark");
    first.m.SetCurrent("wmText", "mine");
    ASSERT_EQ(one->Add(&first.data, u"Mine"), S_OK);
    EXPECT_TRUE(one->IsUserDefined(u"Mine"));
    EXPECT_FALSE(two->IsUserDefined(u"Mine"));
    EXPECT_TRUE(CCurrentUserRegAccess(u"Software\\Kel\\First\\WaterMark").KeyExists());

    // The same model again: the same list.
    EXPECT_EQ(CWaterMarkList::GetInstance(&firstAgain.data), one);

    // The reset also drops both catalogues of each model, so no GetInstance has anything left to
    // return for a null manager.
    CWaterMarkList::ResetInstanceForTests();
    EXPECT_EQ(CWaterMarkPreDef::GetInstance(nullptr), nullptr);
    EXPECT_EQ(CWaterMarkUserDef::GetInstance(nullptr), nullptr);
    EXPECT_EQ(CWaterMarkList::GetInstance(nullptr), nullptr);
}

}  // namespace
