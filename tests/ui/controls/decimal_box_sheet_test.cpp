// The custom-size dialog of the sample: decimal spin boxes over a length in
// tenths of a millimetre, shown in the unit its radio buttons choose.

#include <gtest/gtest.h>

#include <string>

#include "platform/controls.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

TEST_F(SheetFixture, CustomSizeShowsAndReadsLengthsInTheChosenUnit) {
    std::string widthMm, widthIn, afterType, afterSpin, unitsInside;
    std::u16string shownMm, shownIn, unitText;
    pfui::Queue("custom size", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("DLG_D034_SpecifyPaperSize", [&] {
            HWND dialog = pfui::Modal();
            HWND width = pfui::Find(dialog, "SPN_D034_CustomPageWidth");
            HWND inches = pfui::Find(dialog, "RBN_D034_Inches");
            ASSERT_NE(width, nullptr);
            ASSERT_NE(inches, nullptr);
            EXPECT_TRUE(pfui::Checked(pfui::Find(dialog, "RBN_D034_Millimeter")));
            shownMm = pfui::Text(width);
            widthMm = Option("CustomPageWidth");
            // Inches: the same stored length in hundredths of an inch.
            pfui::Click(inches);
            unitsInside = Option("Units");
            shownIn = pfui::Text(width);
            widthIn = Option("CustomPageWidth");
            // 8.5 inches typed, stored in tenths of a millimetre.
            pfui::Focus(width);
            SendMessageW(width, EM_SETSEL, 0, -1);
            pfui::Type(width, u"8.5");
            pfui::Tab();
            afterType = Option("CustomPageWidth");
            // One step up: one hundredth of an inch more, stored at once.
            pfui::Spin(pfui::Find(dialog, "2111"), 1);
            afterSpin = Option("CustomPageWidth");
            // More decimals than shown: refused, not rounded.
            pfui::Focus(width);
            SendMessageW(width, EM_SETSEL, 0, -1);
            pfui::Type(width, u"8.505");
            pfui::Tab();
            EXPECT_EQ(Option("CustomPageWidth"), afterSpin);
            EXPECT_EQ(GetFocus(), width);
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T003_SpecifyPaperSize"));
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_EQ(widthMm, "2100");
    EXPECT_EQ(shownMm, u"210.0");
    EXPECT_EQ(unitsInside, "Inches");
    EXPECT_EQ(widthIn, "2100");    // showing another unit changes nothing stored
    EXPECT_EQ(shownIn, u"8.27");   // 210 mm
    EXPECT_EQ(afterType, "2159");  // 8.5 in = 215.9 mm
    EXPECT_EQ(afterSpin, "2162");  // 8.51 in
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
}

// A length is shown in hundredths of an inch rounded to the nearest, and the
// up arrow at the maximum keeps the maximum.
TEST_F(SheetFixture, CustomSizeRoundsInchesAndStopsAtTheMaximum) {
    std::u16string roundedDown, roundedUp;
    std::string atMaximum, afterSpin;
    pfui::Queue("custom size", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("DLG_D034_SpecifyPaperSize", [&] {
            HWND dialog = pfui::Modal();
            HWND width = pfui::Find(dialog, "SPN_D034_CustomPageWidth");
            ASSERT_NE(width, nullptr);
            auto shownInInches = [&](const std::u16string& millimetres) {
                pfui::Click(pfui::Find(dialog, "RBN_D034_Millimeter"));
                pfui::Focus(width);
                SendMessageW(width, EM_SETSEL, 0, -1);
                pfui::Type(width, millimetres);
                pfui::Tab();
                pfui::Click(pfui::Find(dialog, "RBN_D034_Inches"));
                return pfui::Text(width);
            };
            roundedDown = shownInInches(u"211.2");  // 8.314 in
            roundedUp = shownInInches(u"211.7");    // 8.3346 in
            pfui::Click(pfui::Find(dialog, "RBN_D034_Millimeter"));
            pfui::Focus(width);
            SendMessageW(width, EM_SETSEL, 0, -1);
            pfui::Type(width, u"297.0");
            pfui::Tab();
            atMaximum = Option("CustomPageWidth");
            pfui::Spin(pfui::Find(dialog, "2111"), 1);
            afterSpin = Option("CustomPageWidth");
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T003_SpecifyPaperSize"));
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_EQ(roundedDown, u"8.31");
    EXPECT_EQ(roundedUp, u"8.33");
    EXPECT_EQ(atMaximum, "2970");
    EXPECT_EQ(afterSpin, "2970");
}

}  // namespace
