// The header/footer dialog of the sample's job tab: the printed-items list
// toggles an item with a double click and draws its columns, the font face
// starts at the model's default, the font size takes digits in range only
// (normalised, or refused with the range message and the old text back),
// the bold and italic boxes carry their own caption font, and the colours
// draw their squares.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/header_footer_controls.h"

namespace {

using sheettest::SheetFixture;

class HeaderFooterFixture : public SheetFixture {
  protected:
    // Queues the steps first and then runs the sheet, which carries them out. The modal callback
    // is registered before the click that opens the dialog. A failed ASSERT in `inside` returns
    // from that function only, so the dialog and the sheet are still closed afterwards.
    void InDialog(std::function<void(HWND)> inside) {
        pfui::Queue("job tab", [this, inside] {
            pfui::SheetTab(pfui::CurrentSheet(), 3);
            pfui::ExpectModal("DLG_D056_HeaderFooter", [inside] {
                HWND dialog = pfui::Modal();
                inside(dialog);
                pfui::Click(pfui::Find(dialog, "2"));
            });
            pfui::Click(Control("BTN_T004_HeaderFooter"));
            pfui::SheetCancel();
        });
        RunSheet();
    }
    static HWND ComboEdit(HWND combo) {
        COMBOBOXINFO info{};
        // GetComboBoxInfo fails unless cbSize holds the size of the structure. hwndItem is then
        // the edit part of the combo box, where the text is typed.
        info.cbSize = sizeof(info);
        return GetComboBoxInfo(combo, &info) ? info.hwndItem : nullptr;
    }
};

TEST_F(HeaderFooterFixture, DoubleClickTogglesAnItemAndTheRowsDraw) {
    std::vector<std::u16string> rows;
    std::string afterOne, afterTwo, other;
    // Starts at a value that cannot pass, so the check after the dialog fails if `inside` stops
    // early.
    int drawn = -1;
    InDialog([&](HWND dialog) {
        HWND list = pfui::Find(dialog, "LST_D056_HFPrintedItems");
        ASSERT_NE(list, nullptr);
        rows = pfui::Items(list);
        drawn = PfDrawOwnerItems(list);
        // Rows count from 0, so this is the third one, "Document name". The first double click
        // turns its option on and the second turns it off again, while the user name's option
        // stays off.
        ASSERT_TRUE(pfui::DoubleClick(list, 2));
        afterOne = Option("HFDocNameToPrint");
        ASSERT_TRUE(pfui::DoubleClick(list, 2));
        afterTwo = Option("HFDocNameToPrint");
        other = Option("HFUserNameToPrint");
    });
    // The size is asserted before rows[2] is read.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], u"Document name");
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(afterOne, "On");
    EXPECT_EQ(afterTwo, "Off");
    EXPECT_EQ(other, "Off");
}

TEST_F(HeaderFooterFixture, FontSizeIsNormalisedOrRefusedWithTheRangeMessage) {
    std::u16string shownAtOpen, normalised, restored;
    std::string stored, storedAfterRefusal;
    std::vector<PfMessageBox> boxes;
    bool focusBack = false;
    InDialog([&](HWND dialog) {
        HWND combo = pfui::Find(dialog, "CMB_D056_HFFontSize");
        ASSERT_NE(combo, nullptr);
        HWND edit = ComboEdit(combo);
        ASSERT_NE(edit, nullptr);
        shownAtOpen = pfui::Text(edit);
        // Clears earlier messages so that the count of four covers only the refusals below.
        PfTakeShownMessageBoxes();
        pfui::Focus(edit);
        pfui::SetText(edit, u"08");
        // Leaving the box is what triggers the check: "08" is stored and shown as "8", which
        // becomes the value that later refusals restore.
        pfui::Tab();
        normalised = pfui::Text(edit);
        stored = Option("HFFontSize");
        // One text above the range, one below it, one with a letter and one empty. Each brings one
        // message, and the stored size stays "8".
        for (const std::u16string& bad : {std::u16string(u"99"), std::u16string(u"5"),
                                          std::u16string(u"1x"), std::u16string(u"")}) {
            pfui::Focus(edit);
            pfui::SetText(edit, bad);
            // The answer must be queued before the Tab, since the message box opens while the
            // focus is leaving.
            pfui::AnswerMessageBox(IDOK);
            pfui::Tab();
        }
        boxes = PfTakeShownMessageBoxes();
        restored = pfui::Text(edit);
        storedAfterRefusal = Option("HFFontSize");
        // Either window counts, as the focus may be reported on the combo box or on the edit
        // inside it.
        focusBack = GetFocus() == edit || GetFocus() == combo;
    });
    EXPECT_EQ(shownAtOpen, u"10");
    EXPECT_EQ(normalised, u"8");
    EXPECT_EQ(stored, "8");
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_EQ(restored, u"8");
    EXPECT_EQ(storedAfterRefusal, "8");
    EXPECT_TRUE(focusBack);
}

TEST_F(HeaderFooterFixture, FontFaceColoursAndCaptionFonts) {
    std::string face;
    std::vector<std::u16string> colours;
    int drawn = -1;
    bool ownFont = false;
    std::string picked;
    InDialog([&](HWND dialog) {
        face = Option("HFFont");
        HWND colour = pfui::Find(dialog, "CMB_D056_HFFontColor");
        ASSERT_NE(colour, nullptr);
        colours = pfui::Items(colour);
        // The list is dropped down while its rows are drawn and closed again before a colour is
        // selected.
        SendMessageW(colour, CB_SHOWDROPDOWN, TRUE, 0);
        drawn = PfDrawOwnerItems(colour);
        SendMessageW(colour, CB_SHOWDROPDOWN, FALSE, 0);
        ASSERT_TRUE(pfui::Select(colour, u"Blue"));
        picked = Option("HFFontColor");
        HWND bold = pfui::Find(dialog, "CHK_D056_HFFontBold");
        HWND dialogFont = reinterpret_cast<HWND>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        // WM_GETFONT returns 0 for a control that uses the system font, so the box must report a
        // font that is neither 0 nor the dialog's.
        ownFont = SendMessageW(bold, WM_GETFONT, 0, 0) != 0 &&
                  reinterpret_cast<HWND>(SendMessageW(bold, WM_GETFONT, 0, 0)) != dialogFont;
    });
    // An empty face becomes the model's default face when the box shows.
    EXPECT_EQ(face, "Arial");
    EXPECT_EQ(colours.size(), 7u);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(picked, "Blue");
    EXPECT_TRUE(ownFont);
}

TEST(HeaderFooterColours, OptionsNameTheirColoursAndOthersAreBlack) {
    using Zqpf::CComboBox_HFFontColor;
    // The colours are the table's own shades, not the pure ones: "Red" is 255, 51, 0. A name
    // outside the table, such as "Magenta", and an empty name both fall back to black.
    EXPECT_EQ(CComboBox_HFFontColor::OptionColour("Red"), RGB(255, 51, 0));
    EXPECT_EQ(CComboBox_HFFontColor::OptionColour("Purple"), RGB(141, 81, 147));
    EXPECT_EQ(CComboBox_HFFontColor::OptionColour("Magenta"), RGB(0, 0, 0));
    EXPECT_EQ(CComboBox_HFFontColor::OptionColour(""), RGB(0, 0, 0));
}

}  // namespace
