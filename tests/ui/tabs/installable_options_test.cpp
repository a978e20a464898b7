// The installable-options dialog of the sample printer's properties: each
// row names an option and what is installed, a double click moves to the
// next choice, the defaults button puts the options back, and whatever
// changes an option by hand forgets the printer's address.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/installable_options.h"

namespace {

using sheettest::SheetFixture;

// Opens the printer's property sheet, brings up the installable-options dialog on it, and runs a
// test's steps while that dialog is open. Steps go through the real controls, and Data() shows
// what they did to the settings. Results are copied into the test's locals and mostly checked once
// the sheet has closed.
class InstallableOptionsTest : public SheetFixture {
  protected:
    Zqpf::IDataMgr& Data() { return Object()->GetDataMgr(); }
    // Expected texts are taken from the model, so a test doesn't depend on the exact wording of a
    // choice.
    std::u16string Shown(const std::string& feature, const std::string& option) {
        std::u16string name;
        Data().GetOptionDisplayNameStr(feature, option, name);
        return name;
    }
    // Plays the printer's properties with the dialog open; `body` runs in it.
    void InDialog(const std::function<void(HWND)>& body) {
        // The steps are queued before RunSheet, because they have to run while the sheet is open.
        // Capturing `body` by reference works since InDialog does not return before RunSheet does.
        pfui::Queue("open", [&] {
            // Registered ahead of the click that opens the dialog, since the steps must be in
            // place when it appears.
            pfui::ExpectModal("DLG_D032_InstallableOptions", [&] {
                HWND dialog = pfui::Modal();
                ASSERT_NE(dialog, nullptr);
                body(dialog);
                // Closes the dialog after the test's steps, so the sheet can then be cancelled.
                pfui::Click(pfui::Find(dialog, "2"));
            });
            pfui::Click(Control("BTN_T001_InstallableOptions"));
            pfui::SheetCancel();
        });
        RunSheet(false, u"Larkfield LC-450 Properties");
    }
};

TEST_F(InstallableOptionsTest, RowsNameTheOptionAndADoubleClickMovesToTheNextChoice) {
    std::u16string left, right, product;
    size_t rows = 0;
    std::string duplex, addressAfterChange;
    InDialog([&](HWND dialog) {
        HWND list = pfui::Find(dialog, "LST_D032_InstallableOptionList");
        ASSERT_NE(list, nullptr);
        rows = pfui::Items(list).size();
        // A second list object on the same dialog and control, made to reach GetRowTexts, which
        // the window handle does not offer. It needs Initialize and Refresh before its rows are
        // read.
        Zqpf::CListBox_OptionList probe(nullptr, &Data(), dialog, "LST_D032_InstallableOptionList");
        ASSERT_TRUE(probe.Initialize(nullptr));
        Zqpf::CMsgInfo message(Zqpf::kMsgRefresh, 0, 0, dialog);
        probe.Refresh(message);
        EXPECT_TRUE(probe.GetRowTexts(0, left, right));
        std::u16string none;
        // Rows count from zero, so the number of rows is the first index past the end.
        EXPECT_FALSE(probe.GetRowTexts(static_cast<int>(rows), none, none));
        product = pfui::Text(pfui::Find(dialog, "ST_D032_ProductName"));

        // Gives the address a value first; otherwise an empty one after the double click would
        // prove nothing.
        Data().SetOptionString("NetworkAddress", "192.0.2.9");
        // Row 0 is the duplex unit: it shows the text for "False", and the double click moves it
        // on to "True".
        ASSERT_TRUE(pfui::DoubleClick(list, 0));
        Data().GetOptionString("DuplexOption", duplex);
        Data().GetOptionString("NetworkAddress", addressAfterChange);
    });
    EXPECT_EQ(rows, 8u);
    EXPECT_EQ(left, u"Duplex Unit");
    EXPECT_EQ(right, Shown("DuplexOption", "False"));
    EXPECT_FALSE(product.empty()) << "the driver's name";
    EXPECT_EQ(duplex, "True");
    EXPECT_EQ(addressAfterChange, "");
}

TEST_F(InstallableOptionsTest, DefaultsAndTheSettingsComboForgetTheAddress) {
    std::string duplex, afterDefaults, afterCombo, composition, fallback;
    InDialog([&](HWND dialog) {
        std::vector<std::string> values;
        ASSERT_EQ(Data().GetFeatureDDAttribute("DuplexOption", "DefaultOption", values), S_OK);
        ASSERT_FALSE(values.empty());
        fallback = values.front();
        // Moves the option off its default so the button has something to undo: with a default of
        // "False" it becomes "True", and the click must bring "False" back.
        Data().SetOptionString("DuplexOption", fallback == "True" ? "False" : "True");
        Data().SetOptionString("NetworkAddress", "192.0.2.9");
        pfui::Click(pfui::Find(dialog, "BTN_D032_OptionsDefault"));
        Data().GetOptionString("DuplexOption", duplex);
        Data().GetOptionString("NetworkAddress", afterDefaults);
        // The defaults button has just cleared the address, so it is set again to test the combo
        // on its own.
        Data().SetOptionString("NetworkAddress", "192.0.2.9");
        HWND combo = pfui::Find(dialog, "CMB_D032_SettingsToChange");
        // Choosing the entry at index 1 sets TrayComposition to "4TrayHC" and, like a change made
        // in the list, clears the address.
        ASSERT_TRUE(pfui::Select(combo, 1));
        Data().GetOptionString("TrayComposition", composition);
        Data().GetOptionString("NetworkAddress", afterCombo);
    });
    EXPECT_EQ(duplex, fallback);
    EXPECT_EQ(afterDefaults, "");
    EXPECT_EQ(composition, "4TrayHC");
    EXPECT_EQ(afterCombo, "");
}

}  // namespace
