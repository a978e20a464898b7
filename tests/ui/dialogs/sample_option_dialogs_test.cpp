// The option dialogs of the sample's sheets, each opened from its tab as the
// user opens it: booklet finishing and creep from the layout tab, poster and
// booklet from the general tab, folding and the trimmer from the finishing
// tab, the transparency separators from the finishing menu and the web
// address from the job tab's web-page list.  Each dialog shows its controls
// as the classes that act on them, raises its open flag while it is shown,
// and hands its change to the settings on OK only.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/main_tabs.h"

namespace {

using namespace Zqpf;

// Where a dialog opens from: the tab, then a click on the button (or, for
// the transparency separators, the line of the finishing button's menu).
struct Opening {
    const char16_t* tab;
    const char* button;
    const char16_t* menuLine;  // null: the button opens the dialog itself
    const char* dialog;
};

const Opening kBooklet{u"Layout", "BTN_T006_OpenBookletFinishing", nullptr,
                       "DLG_D025_BookletFinishing"};
const Opening kCreep{u"Layout", "BTN_T006_CreepSettings", nullptr, "DLG_D078_CreepSettings"};
const Opening kPoster{u"General", "BTN_T013_OpenPosterBooklet", nullptr,
                      "DLG_D061_PosterBooklet_Creep"};
const Opening kFolding{u"Finishing", "BTN_T016_Folding", nullptr, "DLG_D014_Folding"};
const Opening kTrimmer{u"Finishing", "BTN_T016_Trimmer", nullptr, "DLG_D059_TrimmerSquareFold"};
const Opening kSeparators{u"Finishing", "BTN_T003_SelectFinishing", u"Transparency separators...",
                          "DLG_D009_TransparencySeparators"};

class SampleOptionDialogs : public sheettest::SheetFixture {
  protected:
    static HWND InDialog(const std::string& selector) {
        return pfui::Find(pfui::Modal(), selector);
    }
    static std::string ClassOf(const std::string& selector) {
        return WideToUtf8(GetDisplayClassName(InDialog(selector)));
    }
    // Opens the dialog from its tab and runs `inside` in it; `inside` ends
    // the dialog.  Runs inside a queued step of the sheet.
    void Open(const Opening& opening, const std::function<void()>& inside) {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), std::u16string(opening.tab)));
        pfui::ExpectModal(opening.dialog, inside);
        if (opening.menuLine != nullptr) pfui::AnswerMenu({opening.menuLine});
        ASSERT_TRUE(pfui::Click(Control(opening.button)));
    }
};

TEST_F(SampleOptionDialogs, EachOpensFromItsTabWithItsOwnControlsAndFlag) {
    struct Case {
        Opening opening;
        const char* flag;  // null: the dialog keeps none
        std::vector<std::pair<const char*, const char*>> classes;
    };
    const std::vector<Case> cases = {
        {kBooklet,
         "IsOpenBookletCreationDialog",
         {{"EDT_D025_SheetsPerSubsets", "CEditBox_SheetsPerSubsets"},
          {"SPN_D025_CenterMarginWidth", "CSpinEditBox_CenterMarginWidth"},
          {"TXT_D025_CenterMarginsUnit", "CStaticText_BookletFinishingUnits"}}},
        {kPoster,
         "IsOpenPosterBookletDialog",
         {{"CMB_D061_PosterMode", "CIconicComboBox_PosterMode"},
          {"SPN_D061_SheetsPerSubsets", "CSpinEditBox_SheetsPerSubsets"},
          {"TXT_D061_CenterMarginInfo", "CStaticText_CenterMarginInfo"},
          {"CMB_D061_CreepPaperType", "CComboBox_CreepPaperType"},
          {"SPN_D061_CreepMarginSize", "CSpinEditBox_CreepMarginSize"}}},
        {kFolding,
         "IsOpenFoldingDialog",
         {{"TXT_D014_BIFOLDSINGLETITLE", "CStaticTextTitle_FoldingType"},
          {"TXT_D014_ZTRIFOLDSINGLETITLE", "CStaticTextTitle_FoldingType"}}},
        {kTrimmer,
         "IsOpenTrimmerSquareFoldDialog",
         {{"CHK_D059_BookletTrim", "CCheckBox_TrimWidth"},
          {"SPN_D059_TrimWidth", "CSpinEditBox_TrimWidth"},
          {"TXT_D059_DisplayTrimWidth", "CStaticText_DisplayTrimWidth"},
          {"TXT_D059_UnitTrimWidth", "CStaticText_Units"}}},
        {kCreep,
         nullptr,
         {{"CMB_D078_CreepPaperType", "CComboBox_CreepPaperType"},
          {"SPN_D078_CreepMarginSize", "CSpinEditBox_CreepMarginSize"}}},
        {kSeparators,
         "IsOpenTransparencySeparatorsDialog",
         {{"CMB_D009_OHPPaperTray", "CComboBox_InputBinAndPaperInfo"},
          {"EDT_D009_PaperSummary", "CEditBox_PaperSummary"}}},
    };
    std::vector<std::string> whileOpen(cases.size()), afterwards(cases.size());
    std::vector<std::vector<std::string>> shown(cases.size());
    pfui::Queue("open each dialog", [&, this] {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            Open(c.opening, [&, i, this] {
                if (c.flag != nullptr) whileOpen[i] = Option(c.flag);
                for (const auto& [control, cls] : c.classes) shown[i].push_back(ClassOf(control));
                pfui::Click(InDialog("2"));
            });
            if (c.flag != nullptr) afterwards[i] = Option(c.flag);
        }
        pfui::SheetCancel();
    });
    RunSheet();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.opening.dialog);
        if (c.flag != nullptr) {
            EXPECT_EQ(whileOpen[i], "True");
            EXPECT_EQ(afterwards[i], "False");
        }
        ASSERT_EQ(shown[i].size(), c.classes.size());
        for (size_t k = 0; k < c.classes.size(); ++k)
            EXPECT_EQ(shown[i][k], c.classes[k].second) << c.classes[k].first;
    }
}

// One change in each dialog: OK hands it to the settings, Cancel puts the
// earlier value back.
TEST_F(SampleOptionDialogs, OkKeepsTheDialogsChangeAndCancelUndoesIt) {
    struct Case {
        Opening opening;
        std::function<void()> change;
        const char* feature;
        const char* before;
        const char* changed;
    };
    const std::vector<Case> cases = {
        {kBooklet, [] { pfui::Click(InDialog("RBN_D025_Fold")); }, "BookletFinishing", "Off",
         "Fold"},
        {kPoster, [] { pfui::Click(InDialog("RBN_D061_PageLayoutBooklet")); }, "PageLayout", "None",
         "Booklet"},
        {kFolding, [] { pfui::Click(InDialog("RBN_D014_BiFoldMutiple")); }, "FoldingType", "Off",
         "BiFoldMutiple"},
        {kCreep, [] { pfui::Check(InDialog("CHK_D078_Creep"), true); }, "Creep", "Off", "On"},
        {kTrimmer, [] { pfui::Check(InDialog("CHK_D059_BookletTrim"), true); }, "BookletTrim",
         "Off", "On"},
        {kSeparators, [] { pfui::Select(InDialog("CMB_D009_OHPPaperTray"), 1); }, "OHPPaperTray",
         "Auto", "Tray1"},
    };
    std::vector<std::string> cancelled(cases.size()), kept(cases.size());
    pfui::Queue("change each dialog", [&, this] {
        // The duplex unit and the finisher that booklets and folding need.
        for (const auto& [feature, option] : std::vector<std::pair<const char*, const char*>>{
                 {"DuplexOption", "True"}, {"Finisher", "CFinisher"}})
            ASSERT_EQ(Object()->GetDataMgr().SetOptionString(feature, option), S_OK) << feature;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            Open(c.opening, [&] {
                c.change();
                pfui::Click(InDialog("2"));
            });
            cancelled[i] = Option(c.feature);
            Open(c.opening, [&] {
                c.change();
                pfui::Click(InDialog("1"));
            });
            kept[i] = Option(c.feature);
        }
        pfui::SheetCancel();
    });
    RunSheet();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].opening.dialog);
        EXPECT_EQ(cancelled[i], cases[i].before);
        EXPECT_EQ(kept[i], cases[i].changed);
    }
}

// The sample's maximum of 15 sheets per subset holds for fold-and-staple on
// a PostScript driver: choosing it with 30 custom sheets per subset brings
// the count down to the maximum.
TEST_F(SampleOptionDialogs, FoldAndStapleBringsTheSubsetDownToTheSamplesMaximum) {
    std::string finishing, sheets;
    pfui::Queue("subset limit", [&, this] {
        IDataMgr& data = Object()->GetDataMgr();
        for (const auto& [feature, option] :
             std::vector<std::pair<const char*, const char*>>{{"DuplexOption", "True"},
                                                              {"Finisher", "CFinisher"},
                                                              {"PDLKind", "PS"},
                                                              {"PageLayout", "Booklet"},
                                                              {"Divide", "CustomSubsets"},
                                                              {"SheetsPerSubsets", "30"}})
            ASSERT_EQ(data.SetOptionString(feature, option), S_OK) << feature;
        Open(kBooklet, [&, this] {
            pfui::Click(InDialog("RBN_D025_FoldAndStaple"));
            finishing = Option("BookletFinishing");
            sheets = Option("SheetsPerSubsets");
            pfui::Click(InDialog("2"));
        });
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(finishing, "FoldAndStaple");
    EXPECT_EQ(sheets, "15");
}

// The creep size follows the paper type chosen in the dialog; the poster
// dialog's hint names the sample's maximum sheets per subset.
TEST_F(SampleOptionDialogs, CreepSizeFollowsThePaperTypeAndTheHintNamesTheMaximum) {
    std::string normal, thick;
    std::u16string hint;
    pfui::Queue("creep and hint", [&, this] {
        Open(kCreep, [&, this] {
            normal = Option("CreepSize");
            pfui::Select(InDialog("CMB_D078_CreepPaperType"), std::u16string(u"Thick Paper"));
            thick = Option("CreepSize");
            pfui::Click(InDialog("1"));
        });
        Open(kPoster, [&] {
            hint = pfui::Text(InDialog("TXT_D061_CenterMarginInfo"));
            pfui::Click(InDialog("2"));
        });
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(normal, "10");
    EXPECT_EQ(thick, "20");
    EXPECT_EQ(hint, u"Up to 15 sheets per subset with fold and staple");
}

// The trim width is entered as the finished width, half of A4's long edge
// less the stored value: the range line shows 128.5 to 148.5 mm (stored 200
// to 0), and a width of 140.0 mm is stored as 85, with the long edge kept
// for the time trimming is off.  Cancel keeps neither trimming nor width.
TEST_F(SampleOptionDialogs, TheTrimmerKeepsTheTrimWidthOnOkOnly) {
    std::u16string range, rangeInInches;
    std::string cancelledTrim, cancelledWidth, trim, width, longEdge;
    auto setWidth = [] {
        pfui::Check(InDialog("CHK_D059_BookletTrim"), true);
        pfui::SetText(InDialog("SPN_D059_TrimWidth"), u"140.0");
        pfui::Tab();
    };
    pfui::Queue("trim width", [&, this] {
        Open(kTrimmer, [&] {
            setWidth();
            pfui::Click(InDialog("2"));
        });
        cancelledTrim = Option("BookletTrim");
        cancelledWidth = Option("TrimWidth");
        Open(kTrimmer, [&] {
            setWidth();
            range = pfui::Text(InDialog("TXT_D059_DisplayTrimWidth"));
            pfui::Click(InDialog("RBN_D059_Inches"));
            rangeInInches = pfui::Text(InDialog("TXT_D059_DisplayTrimWidth"));
            pfui::Click(InDialog("RBN_D059_Millimeter"));
            pfui::Click(InDialog("1"));
        });
        trim = Option("BookletTrim");
        width = Option("TrimWidth");
        longEdge = Option("TrimWidthLongEdgeSize");
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(cancelledTrim, "Off");
    EXPECT_EQ(cancelledWidth, "0");
    EXPECT_EQ(range, u"Input range: 128.5 to 148.5 mm");
    EXPECT_EQ(rangeInInches, u"Input range: 5.06 to 5.85 inches");
    EXPECT_EQ(trim, "On");
    EXPECT_EQ(width, "85");
    EXPECT_EQ(longEdge, "2970");
}

// Turning the job tab's web page on asks for the address: OK needs one and
// keeps it; Cancel without one turns the web page off again.
TEST_F(SampleOptionDialogs, TheWebPageAsksForItsAddress) {
    bool okWhileEmpty = true, okWithAddress = false;
    std::string launchAfterCancel, launchAfterOk;
    std::u16string address;
    pfui::Queue("web page", [&, this] {
        ASSERT_TRUE(pfui::SheetTab(pfui::CurrentSheet(), std::u16string(u"Job")));
        HWND list = Control("CMB_T004_LaunchWebBrowser");
        pfui::ExpectModal("DLG_D075_EnterURL", [] { pfui::Click(InDialog("2")); });
        pfui::Select(list, std::u16string(u"On"));
        launchAfterCancel = Option("LaunchWebBrowser");
        pfui::ExpectModal("DLG_D075_EnterURL", [&] {
            okWhileEmpty = pfui::Enabled(InDialog("1"));
            pfui::Type(InDialog("EDT_D075_SpecifyURL"), u"https://example.invalid/done");
            okWithAddress = pfui::Enabled(InDialog("1"));
            pfui::Click(InDialog("1"));
        });
        pfui::Select(list, std::u16string(u"On"));
        launchAfterOk = Option("LaunchWebBrowser");
        Object()->GetDataMgr().GetOptionW("SpecifyURL", address);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(launchAfterCancel, "Off");
    EXPECT_FALSE(okWhileEmpty);
    EXPECT_TRUE(okWithAddress);
    EXPECT_EQ(launchAfterOk, "On");
    EXPECT_EQ(address, u"https://example.invalid/done");
}

}  // namespace

// A measured value shows its unit beside it, and the unit follows the
// dialog's unit buttons: millimetres, then inches.
TEST_F(SampleOptionDialogs, EachMeasuredValueShowsItsUnit) {
    const Opening customSize{u"Paper", "BTN_T003_SpecifyPaperSize", nullptr,
                             "DLG_D034_SpecifyPaperSize"};
    const Opening printPosition{u"Graphics", "BTN_T005_PrintPosition", nullptr,
                                "DLG_D024_PrintPosition"};
    struct Case {
        Opening opening;
        const char* unitText;
        const char* inches;
        const char* millimetres;
    };
    const std::vector<Case> cases = {
        {customSize, "TXT_D034_UNITCUSTOMPAGEWIDTH", "RBN_D034_Inches", "RBN_D034_Millimeter"},
        {printPosition, "TXT_D024_UpDownShift", "RBN_D024_Inches", "RBN_D024_Millimeter"},
        {kTrimmer, "TXT_D059_UnitTrimWidth", "RBN_D059_Inches", "RBN_D059_Millimeter"},
    };
    std::vector<std::u16string> inMillimetres(cases.size()), inInches(cases.size());
    pfui::Queue("units", [&, this] {
        // The shift and its unit are only for a shifted print position,
        // which the sample ships without.
        ASSERT_EQ(Object()->GetDataMgr().SetOptionString("PrintPosition", "Adjust"), S_OK);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            Open(c.opening, [&, i] {
                inMillimetres[i] = pfui::Text(InDialog(c.unitText));
                pfui::Click(InDialog(c.inches));
                inInches[i] = pfui::Text(InDialog(c.unitText));
                pfui::Click(InDialog(c.millimetres));
                pfui::Click(InDialog("2"));
            });
        }
        pfui::SheetCancel();
    });
    RunSheet();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].opening.dialog);
        EXPECT_EQ(inMillimetres[i], u"mm");
        EXPECT_EQ(inInches[i], u"inches");
    }
}
