// Choosing a form file: the extension dropped, the folder and name checked
// against their features' limits with the dialog asked again, a cancel
// that stores nothing; and the font-size box's half-point rules.

#include "ui/featurecontrols/form_browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data.h"
#include "platform/commdlg.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
using maptest::MapData;

// Fractions round down to the half point: 10.7 becomes 10.5 and 10.3 becomes 10. "10.55" fits the
// five characters of maxLength, so its second decimal is what gets it refused. With "," as
// separator the dot is refused too.
TEST(FontSize, HalfPointsWithTheUsersSeparator) {
    FontSizeRules rules;
    rules.minimum = 4;
    rules.maximum = 72;
    rules.maxLength = 5;
    struct Case {
        std::u16string separator;
        std::u16string text;
        bool valid;
        std::u16string shown;
    };
    const Case cases[] = {
        {u".", u"10.7", true, u"10.5"}, {u".", u"10.3", true, u"10"},
        {u".", u"10.5", true, u"10.5"}, {u".", u"10", true, u"10"},
        {u",", u"10,7", true, u"10,5"}, {u".", u"72", true, u"72"},
        {u".", u"72.5", false, u""},    {u".", u"3.9", false, u""},
        {u".", u"1a", false, u""},      {u".", u"10.55", false, u""},
        {u".", u"", false, u""},        {u".", u"100000", false, u""},
        {u",", u"10.5", false, u""},
    };
    for (const Case& c : cases) {
        rules.separator = c.separator;
        std::u16string shown;
        EXPECT_EQ(NormalizeFontSize(c.text, rules, shown), c.valid)
            << std::string(c.text.begin(), c.text.end());
        // The output text is compared for accepted input only; what a refusal leaves in it is not
        // pinned down here.
        if (c.valid) {
            EXPECT_EQ(shown, c.shown) << std::string(c.text.begin(), c.text.end());
        }
    }
    EXPECT_EQ(TranslateFontSizeText(u"10.5", u","), u"10,5");
    EXPECT_EQ(TranslateFontSizeText(u"10.5", u"."), u"10.5");
}

TEST(FormName, ExtensionIsEverythingFromTheLastDot) {
    EXPECT_EQ(RemoveExtension(u"form.dat"), u"form");
    EXPECT_EQ(RemoveExtension(u"a.b.dat"), u"a.b");
    EXPECT_EQ(RemoveExtension(u"plain"), u"plain");
}

class FormBrowse : public ::testing::Test {
  protected:
    // machine_ is built with the fixture, before this runs. Dialog answers and requests are
    // dropped first, because the tests count requests exactly. CreateDirectoryW fails on a folder
    // that exists, so each test needs a machine without C:\Forms.
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        PfForgetFileDialogAnswers();
        PfTakeFileDialogRequests();
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Forms", nullptr));
        // Folder limit 12, name limit 8: "C:\Forms\" has 9 characters and passes,
        // "C:\Forms\Longer\" has 16 and fails; "form" passes, "ninechars" has 9 and fails.
        data.featureAttributes[{"FormFolder", "*MaxLength:"}] = {"12"};
        data.featureAttributes[{"FormName", "*MaxLength:"}] = {"8"};
        data.featureNames = {{"FormBrowseFilter", u"*.dat"}, {"FormBrowseTitle", u"Form"}};
        data.strings = {{20413, u"Form files (%s)"}};
        data.wide["FormFolder"] = u"C:\\Forms";
    }
    void TearDown() override {
        PfForgetFileDialogAnswers();
        CoUninitialize();
    }
    TestMachine machine_;
    MapData data;
};

TEST_F(FormBrowse, ChosenFileIsStoredWithoutItsExtension) {
    CButton_BrowseForm button(nullptr, &data, nullptr, "BTN_D047_Browse", "");
    EXPECT_EQ(button.GetNameFeature(), "FormName");
    PfAnswerFileDialog(u"C:\\Forms\\form.dat");
    button.Browse();
    // The stored folder gains a closing backslash that the starting value lacked.
    EXPECT_EQ(data.wide["FormFolder"], u"C:\\Forms\\");
    EXPECT_EQ(data.wide["FormName"], u"form");
    const std::vector<PfFileDialogRequest> dialogs = PfTakeFileDialogRequests();
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(dialogs[0].filters.size(), 1u);
    EXPECT_EQ(dialogs[0].filters[0].first, u"Form files (*.dat)");
    // The mask checks both flags at once: the folder must exist, but the file need not, so a new
    // name can be chosen.
    EXPECT_EQ(dialogs[0].flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST), OFN_PATHMUSTEXIST);
}

TEST_F(FormBrowse, ATooLongNameAsksAgainAndCancelStoresNothing) {
    CButton_BrowseForm button(nullptr, &data, nullptr, "BTN_D047_Browse", "");
    EXPECT_TRUE(button.CheckSelection(u"", u""));
    EXPECT_TRUE(button.CheckSelection(u"C:\\Forms\\", u"form"));
    EXPECT_FALSE(button.CheckSelection(u"C:\\Forms\\", u"ninechars"));
    EXPECT_FALSE(button.CheckSelection(u"C:\\Forms\\Longer\\", u"form"));
    // Two answers are queued because the refused name opens the dialog a second time; the cancel
    // then ends the loop. That makes two requests but one message box.
    PfAnswerFileDialog(u"C:\\Forms\\ninechars.dat");
    PfCancelNextFileDialog();
    button.Browse();
    // count is used because indexing the map would itself create the entry.
    EXPECT_EQ(data.wide.count("FormName"), 0u);
    EXPECT_EQ(data.wide["FormFolder"], u"C:\\Forms");
    EXPECT_EQ(PfTakeFileDialogRequests().size(), 2u);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

}  // namespace
