// The special-page elements: the three texts of their list-view row, their
// comparison and their copies.

#include "ui/specialpages/sp_element.h"

#include <gtest/gtest.h>

#include "sp_test_support.h"
#include "ui/specialpages/sp_list_view_display_info.h"

namespace {

using namespace Zqpf;

// Turns the UTF-16 column texts into UTF-8, so that the expectations can be written as plain
// literals and a failure prints readable text.
std::string Narrow(const std::u16string& text) { return WideToUtf8(text); }

// Builds a cover in which only the printing option, the tray 8 option and the kind vary. The
// option "Both", the paper, the units and the size stay fixed, so two covers made here differ by
// nothing but these arguments.
CSP_CoverElement Cover(const std::string& printing, const std::string& tray8,
                       SPElementKind kind = kSPFrontCover) {
    return CSP_CoverElement("Both", "A4", "White", "Plain", printing, tray8, "Millimeter", 0, 0,
                            kind, 0);
}

// The constructor takes neither pages nor duplex, so they are set afterwards. The pages go in as
// given, even with the first behind the last, which the page column test relies on.
CSP_ExceptionElement Exception(LONG first, LONG last, const std::string& duplex) {
    CSP_ExceptionElement e("A3", "Blue", "Thick1", "Millimeter", 0, 0, 0);
    e.SetFirstPage(first);
    e.SetLastPage(last);
    e.SetExceptionDuplex(duplex);
    return e;
}

class ElementTest : public ::testing::Test {
  protected:
    // Values the texts read from the data. "DecimalComma" holds the decimal mark itself, not a
    // flag, and "NumberInSequence" is the number printed behind tab stock. A test that needs
    // another mark overwrites it.
    ElementTest() {
        data().settings["DecimalComma"] = ".";
        data().settings["NumberInSequence"] = "3";
    }
    sptest::FakeData& data() { return fixture_.data; }
    sptest::DataFixture fixture_;
};

TEST_F(ElementTest, AccessorsOfEachKind) {
    // The page is 12 and the quantity 2; the last argument is the state. An insert answers
    // GetFirstPage with its own page, but has no last page and gives -1 for it.
    CSP_InsertElement insert("After", "A4", "White", "Plain", "Off", "Inches", 2, 12, 10, 20, 0);
    // The getters are called through the base class. A kind that lacks a field still answers: ""
    // for a text and -1 for a number.
    const CSPElement& e = insert;
    EXPECT_EQ(e.GetKind(), kSPInsert);
    EXPECT_EQ(e.GetCoverOption(), "");
    EXPECT_EQ(e.GetInsertOption(), "After");
    EXPECT_EQ(e.GetTray8Inserter(), "Off");
    EXPECT_EQ(e.GetQuantity(), 2);
    EXPECT_EQ(e.GetPage(), 12);
    EXPECT_EQ(e.GetFirstPage(), 12);
    EXPECT_EQ(e.GetLastPage(), -1);
    EXPECT_EQ(e.GetUnits(), "Inches");

    // Setters for fields a cover does not have are accepted and ignored: after SetPage(5) the page
    // still reads -1, so shared code may call them on an element of another kind.
    CSP_CoverElement cover = Cover("Blank", "On", kSPBackCover);
    EXPECT_EQ(cover.GetKind(), kSPBackCover);
    EXPECT_EQ(cover.GetQuantity(), -1);
    EXPECT_EQ(cover.GetFirstPage(), -1);
    EXPECT_EQ(cover.GetExceptionDuplex(), "");
    cover.SetPage(5);  // not a cover's field
    cover.SetFirstPage(5);
    EXPECT_EQ(cover.GetPage(), -1);

    CSP_ExceptionElement exception = Exception(5, 9, "None");
    EXPECT_EQ(exception.GetTray8Inserter(), "");
    EXPECT_EQ(exception.GetFirstPage(), 5);
    EXPECT_EQ(exception.GetLastPage(), 9);
    EXPECT_EQ(exception.GetPage(), -1);
}

TEST_F(ElementTest, PageAndTypeColumns) {
    EXPECT_EQ(Narrow(Cover("Blank", "Off").GetPageText(&data())), "#54435");
    EXPECT_EQ(Narrow(Cover("Blank", "Off", kSPBackCover).GetPageText(&data())), "#54436");
    EXPECT_EQ(Narrow(Cover("Blank", "Off").GetTypeText(&data())), "#54437");

    // An insert before page 1 carries page 0, and its column shows the name of the option instead
    // of a number. An "After" insert shows its page.
    CSP_InsertElement before("Before", "A4", "White", "Plain", "Off", "Millimeter", 1, 0, 0, 0, 0);
    EXPECT_EQ(Narrow(before.GetPageText(&data())), "InsertOptions:Before");
    CSP_InsertElement after("After", "A4", "White", "Plain", "Off", "Millimeter", 1, 12, 0, 0, 0);
    EXPECT_EQ(Narrow(after.GetPageText(&data())), "12");
    EXPECT_EQ(Narrow(after.GetTypeText(&data())), "#54439");

    // A range is written out only when the last page lies beyond the first: 5 to 9 gives "5-9",
    // while 5 to 5 and the reversed 9 to 5 give just the first page.
    EXPECT_EQ(Narrow(Exception(5, 5, "None").GetPageText(&data())), "5");
    EXPECT_EQ(Narrow(Exception(5, 9, "None").GetPageText(&data())), "5-9");
    EXPECT_EQ(Narrow(Exception(9, 5, "None").GetPageText(&data())), "9");
    EXPECT_EQ(Narrow(Exception(5, 9, "None").GetTypeText(&data())), "#54440");
}

TEST_F(ElementTest, SettingsColumnOfEachKind) {
    // Paper names are those of the first-side features, for back covers too.
    EXPECT_EQ(Narrow(Cover("Blank", "Off", kSPBackCover).GetSettingsText(&data())),
              "CoverPrintingOptions:Blank; SPPaperSize:A4, SPPaperColor:White, "
              "SPPaperType:Plain");
    // The quantity follows its label without a space, so "#544384" is the text "#54438" and then
    // quantity 4. Custom colours and types get a label of their own in front of the option name.
    CSP_InsertElement insert("After", "A4", "CustomColor1", "CustomType2", "Off", "Millimeter", 4,
                             2, 0, 0, 0);
    EXPECT_EQ(Narrow(insert.GetSettingsText(&data())),
              "#544384; SPPaperSize:A4, #54444SPPaperColor:CustomColor1, "
              "#54445SPPaperType:CustomType2");
    // With duplex "None" an exception drops the leading part together with its "; ", so the text
    // starts at the paper. With "Duplex" both appear.
    EXPECT_EQ(Narrow(Exception(1, 2, "None").GetSettingsText(&data())),
              "SPPaperSize:A3, SPPaperColor:Blue, SPPaperType:Thick1");
    EXPECT_EQ(Narrow(Exception(1, 2, "Duplex").GetSettingsText(&data())),
              "ExceptionDuplex:Duplex; SPPaperSize:A3, SPPaperColor:Blue, SPPaperType:Thick1");
}

TEST_F(ElementTest, Tray8TextReplacesThePaperWhileTheRulesShowIt) {
    // The same const element is formatted under changing levels, so the rules must be looked up on
    // each call and not remembered in the element. At level 9 the paper text returns although the
    // option is still "On".
    const CSP_CoverElement cover = Cover("Printed", "On");
    EXPECT_EQ(Narrow(cover.GetSettingsText(&data())),
              "CoverPrintingOptions:Printed; <SPTray8Inserter>");
    data().levels["SPTray8Inserter"] = 9;
    EXPECT_EQ(Narrow(cover.GetSettingsText(&data())),
              "CoverPrintingOptions:Printed; SPPaperSize:A4, SPPaperColor:White, "
              "SPPaperType:Plain");
    data().levels["SPTray8Inserter"] = 8;  // dimmed is still shown
    CSP_InsertElement insert("After", "A4", "White", "Plain", "On", "Millimeter", 1, 2, 0, 0, 0);
    EXPECT_EQ(Narrow(insert.GetSettingsText(&data())), "#544381; <SPTray8Inserter>");
}

TEST_F(ElementTest, TabStockEndsWithTheSequenceNumber) {
    CSP_InsertElement tab("After", "A4", "White", "Tab2", "Off", "Millimeter", 1, 2, 0, 0, 0);
    EXPECT_EQ(Narrow(tab.GetSettingsText(&data())),
              "#544381; SPPaperSize:A4, SPPaperColor:White, "
              "SPPaperType:Tab2<Parentheses_Left>3<Parentheses_Right>");
    // "Tab2Exception" shows that a suffix behind the tab name is accepted. "Tab5" and the
    // lower-case "tab1" get no number, so the caller can append the result without checking the
    // type first.
    EXPECT_EQ(Narrow(CSP_ListViewDisplayInfo::FormatTabNumber("Tab2Exception", &data())),
              "<Parentheses_Left>3<Parentheses_Right>");
    EXPECT_EQ(Narrow(CSP_ListViewDisplayInfo::FormatTabNumber("Tab5", &data())), "");
    EXPECT_EQ(Narrow(CSP_ListViewDisplayInfo::FormatTabNumber("tab1", &data())), "");
}

TEST_F(ElementTest, UnknownNamesKeepTheSeparators) {
    // The data now has no display names for these options. Each name becomes an empty text, but
    // the two ", " between the three remain.
    data().unnamed = {"A3", "Blue", "Thick1"};
    EXPECT_EQ(Narrow(Exception(1, 2, "None").GetSettingsText(&data())), ", , ");
}

TEST_F(ElementTest, CustomSizeInEachUnit) {
    struct Case {
        LONG width, length;
        const char* units;
        const char* mark;
        const char* text;
    };
    // Sizes are in tenths of a millimetre. 2159 is 215.9 mm, which divided by 25.4 is 8.50 inches
    // and times 72 is 612 points. Only the printed digits take the decimal mark, points have no
    // decimals, and a unit outside the three known ones gives an empty text.
    const Case cases[] = {
        {1480, 2100, "Millimeter", ".", "148.0 x 210.0 mm"},
        {1480, 2100, "Millimeter", ",", "148,0 x 210,0 mm"},
        {2159, 2794, "Inches", ".", "8.50 x 11.00 Inches"},
        {2159, 2794, "Inches", ",", "8,50 x 11,00 Inches"},
        {2159, 2794, "Point", ",", "612 x 792 Points"},
        {-1480, 2100, "Millimeter", ".", "-148.0 x 210.0 mm"},
        {1480, 2100, "Meter", ".", ""},
        // No mark of its own: the numbers keep their points.
        {1480, 2100, "Millimeter", "", "148.0 x 210.0 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + c.mark);
        data().settings["DecimalComma"] = c.mark;
        EXPECT_EQ(
            Narrow(CSP_ListViewDisplayInfo::FormatCustomSize(c.width, c.length, c.units, &data())),
            c.text);
    }
    // Lengths at the ends of 32 bits are shown, not overflowed.
    data().settings["DecimalComma"] = ".";
    // 2147483647 / 254 is 8454660.03 after rounding. INT32_MIN has no positive counterpart in 32
    // bits, so negating it in that width to print the sign would overflow.
    EXPECT_EQ(
        Narrow(CSP_ListViewDisplayInfo::FormatCustomSize(INT32_MAX, INT32_MIN, "Inches", &data())),
        "8454660.03 x -8454660.03 Inches");

    // "SpecifySize" puts the measured size where the paper name would stand. The constructor takes
    // the length before the width, 2100 then 1480, while the text shows the width first.
    CSP_ExceptionElement custom("SpecifySize", "White", "Plain", "Millimeter", 2100, 1480, 0);
    custom.SetExceptionDuplex("None");
    EXPECT_EQ(Narrow(custom.GetSettingsText(&data())),
              "148.0 x 210.0 mm, SPPaperColor:White, SPPaperType:Plain");
    // An unknown unit leaves the size empty, but its separator stays.
    CSP_ExceptionElement otherUnits("SpecifySize", "White", "Plain", "Feet", 2100, 1480, 0);
    otherUnits.SetExceptionDuplex("None");
    EXPECT_EQ(Narrow(otherUnits.GetSettingsText(&data())),
              ", SPPaperColor:White, SPPaperType:Plain");
}

TEST_F(ElementTest, DifferenceIgnoresTheStateAndClonesKeepIt) {
    // The element all the changes below are measured against; each of them sets a value that
    // differs from the one given here.
    CSP_InsertElement a("After", "A4", "White", "Plain", "Off", "Millimeter", 2, 12, 10, 20, 0);
    std::unique_ptr<CSPElement> b = a.Clone();
    EXPECT_FALSE(a.IsDifferent(b.get()));
    b->SetState(kSPSelected);
    EXPECT_FALSE(a.IsDifferent(b.get()));
    EXPECT_TRUE(a.IsDifferent(nullptr));

    a.SetState(kSPSelected);
    std::unique_ptr<CSPElement> copy = a.Clone();
    EXPECT_EQ(copy->GetState(), kSPSelected);
    EXPECT_EQ(copy->GetKind(), kSPInsert);
    EXPECT_EQ(copy->GetQuantity(), 2);

    // Each compared field on its own makes a difference.
    using Change = void (*)(CSPElement&);
    // Lambdas without captures convert to plain function pointers. Every entry alters one field of
    // a fresh clone, so a field left out of the comparison fails on its own, and the trace names
    // its index.
    const Change changes[] = {
        [](CSPElement& e) { e.SetPaperSize("A3"); },
        [](CSPElement& e) { e.SetPaperColor("Blue"); },
        [](CSPElement& e) { e.SetPaperType("Thick"); },
        [](CSPElement& e) { e.SetTray8Inserter("On"); },
        [](CSPElement& e) { e.SetInsertOption("Before"); },
        [](CSPElement& e) { e.SetQuantity(3); },
        [](CSPElement& e) { e.SetPage(13); },
        [](CSPElement& e) { e.SetCustomLength(11); },
        [](CSPElement& e) { e.SetCustomWidth(21); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<CSPElement> other = a.Clone();
        changes[i](*other);
        EXPECT_TRUE(a.IsDifferent(other.get()));
        // The comparison must hold in both directions, whichever element is asked.
        EXPECT_TRUE(other->IsDifferent(&a));
    }
    // The units have no entry in the table above; a second insert that differs only in "Inches"
    // covers them.
    CSP_InsertElement inches("After", "A4", "White", "Plain", "Off", "Inches", 2, 12, 10, 20, 0);
    EXPECT_TRUE(a.IsDifferent(&inches));

    // Front and back covers with the same fields differ by kind; an
    // exception is never equal to an insert.
    const CSP_CoverElement front = Cover("Blank", "Off");
    const CSP_CoverElement back = Cover("Blank", "Off", kSPBackCover);
    EXPECT_TRUE(front.IsDifferent(&back));
    EXPECT_FALSE(front.IsDifferent(front.Clone().get()));
    const CSP_ExceptionElement e = Exception(1, 2, "None");
    EXPECT_TRUE(e.IsDifferent(&a));
    std::unique_ptr<CSPElement> e2 = e.Clone();
    EXPECT_FALSE(e.IsDifferent(e2.get()));
    e2->SetLastPage(3);
    EXPECT_TRUE(e.IsDifferent(e2.get()));
    // A fresh clone is needed here: the last page changed before would already make a difference
    // and hide a missing duplex comparison.
    e2 = e.Clone();
    e2->SetExceptionDuplex("Duplex");
    EXPECT_TRUE(e.IsDifferent(e2.get()));
    std::unique_ptr<CSPElement> c2 = front.Clone();
    // SetCoverOption is called on the cover class, hence the cast. It is valid because the clone
    // of a cover is itself a cover.
    static_cast<CSP_CoverElement&>(*c2).SetCoverOption("FrontOnly");
    EXPECT_TRUE(front.IsDifferent(c2.get()));
    c2 = front.Clone();
    c2->SetCoverPrintingOption("Printed");
    EXPECT_TRUE(front.IsDifferent(c2.get()));
}

// The comparison is strict: an element does not come before itself. The standard sorting
// algorithms require this of their predicate.
TEST_F(ElementTest, ExceptionsSortByFirstPage) {
    const CSP_ExceptionElement a = Exception(3, 4, "None");
    const CSP_ExceptionElement b = Exception(7, 7, "None");
    EXPECT_TRUE(CompareFirstPage(&a, &b));
    EXPECT_FALSE(CompareFirstPage(&b, &a));
    EXPECT_FALSE(CompareFirstPage(&a, &a));
}

}  // namespace
