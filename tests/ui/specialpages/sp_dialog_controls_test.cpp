// The special-pages dialogs' own logic over a recording data manager: the
// page-list checks, the settings an add dialog loads from the selected
// elements, the cover-option switch to one paper, the defaults button in
// multi-edit, and the custom-size order check.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraint/cst_info.h"
#include "platform/msgbox.h"
#include "sp_test_support.h"
#include "support/layoutless_data.h"
#include "ui/dialogs/sp_add_dialogs.h"
#include "ui/entry/dsp_base.h"
#include "ui/featurecontrols/specialpages/sp_dialog_controls.h"
#include "ui/featurecontrols/specialpages/sp_paper_menus.h"
#include "ui/featurecontrols/specialpages/sp_summary_list.h"
#include "ui/specialpages/sp_element.h"
#include "ui/specialpages/sp_list_view_display_info.h"

namespace {

using namespace Zqpf;

// Checks the result code for each form of page list with limits 1 to 9999, then the order in which
// the rules apply.
TEST(SPPageListCheck, CodesOfTheListRules) {
    struct Case {
        const char16_t* text;
        int code;
    };
    // Two open ranges are refused when a space parts them, as in "3- 7-", but pass with a comma,
    // as in "3-, 7-". A lone "-" fails for lack of a digit, while "1, -" has one and gets the
    // open-range code instead. "12-3, 0" contains both a reversed range and a zero, and the zero
    // decides.
    const Case cases[] = {
        {u"", kSPPagesOk},
        {u"5", kSPPagesOk},
        {u"0", kSPPagesOutOfRange},
        {u"10000", kSPPagesOutOfRange},
        {u"99999999999999", kSPPagesOutOfRange},
        {u"12-3", kSPPagesReversed},
        {u"3-", kSPPagesOk},
        {u"-7", kSPPagesOk},
        {u"3- 7-", kSPPagesTwoOpenRanges},
        {u"3-, 7-", kSPPagesOk},
        {u"-", kSPPagesNoDigit},
        {u"1, -", kSPPagesTwoOpenRanges},
        {u"3-5 8-", kSPPagesOk},
        {u"-2 8-", kSPPagesTwoOpenRanges},
        {u"1,2,3", kSPPagesOk},
        // Digit runs are checked before any range is built.
        {u"12-3, 0", kSPPagesOutOfRange},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSPPageList(c.text, 1, 9999), c.code)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    // The character rules come first.
    auto refuseAll = [](void*, const std::u16string&) { return false; };
    // The callback refuses every text, so a list that is otherwise valid now gets the character
    // code. Empty text is still accepted, even with this callback.
    EXPECT_EQ(CheckSPPageList(u"5", 1, 9999, refuseAll), kSPPagesBadCharacter);
    EXPECT_EQ(CheckSPPageList(u"", 1, 9999, refuseAll), kSPPagesOk);
}

// A recording data manager without a layout: every constraint check
// accepts the change as asked, defaults come from a map.
class DialogData : public WithoutLayout<sptest::ListData> {
  public:
    // Feature name to default option; a feature missing here has no default, and asking for it
    // fails.
    std::map<std::string, std::string> defaults;

    bool GetLayoutText(const std::string&, std::u16string&) override { return false; }
    // Records the requested option as the solution, except for "DocProp", which is accepted
    // without an entry. The caller may pass null when it does not want the solutions.
    bool CstCheckAndConfirm(void*, DWORD, const std::string& feature, const std::string& option,
                            CFinalSolutionsInfo* final) override {
        if (feature != "DocProp" && final != nullptr) final->SetSolution(feature, option);
        return true;
    }
    // Answers just the "DefaultOption" attribute. The output is cleared first, so a failed call
    // leaves no values from an earlier one.
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        values.clear();
        const auto it = defaults.find(feature);
        if (name != "DefaultOption" || it == defaults.end()) return E_FAIL;
        values.push_back(it->second);
        return S_OK;
    }
    // Numbers and wide text are turned into UTF-8 strings and passed to SetOptionString, so tests
    // can compare one form: 2100 becomes "2100".
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        return SetOptionString(feature, std::to_string(value));
    }
    HRESULT SetOptionW(const std::string& feature, const std::u16string& value) override {
        return SetOptionString(feature, Zqpf::WideToUtf8(value));
    }
};

// Page 0 makes an insert placed "Before"; page 1 and up makes one placed "After". The length,
// 2970, comes ahead of the width, 2100, in the constructor. Pass state 0 for an element that is
// not selected.
std::unique_ptr<CSPElement> Insert(LONG page, const std::string& size, LONG quantity = 2,
                                   DWORD state = kSPSelected) {
    return std::make_unique<CSP_InsertElement>(page >= 1 ? "After" : "Before", size, "White",
                                               "Plain", "Off", "Millimeter", quantity, page, 2970,
                                               2100, state);
}

// The constructor takes neither pages nor duplex, so they are set afterwards. A single page is
// given as equal first and last pages.
std::unique_ptr<CSPElement> Exception(LONG first, LONG last, const std::string& duplex,
                                      DWORD state = kSPSelected) {
    auto e = std::make_unique<CSP_ExceptionElement>("A4", "White", "Plain", "Millimeter", 2970,
                                                    2100, state);
    e->SetFirstPage(first);
    e->SetLastPage(last);
    e->SetExceptionDuplex(duplex);
    return e;
}

// Covers are made with state 0, so they are not selected; the cover dialog has to find them by
// their place in the list. Any kind other than the front cover gets the option "BackOnly".
std::unique_ptr<CSPElement> Cover(SPElementKind kind, const std::string& size) {
    return std::make_unique<CSP_CoverElement>(kind == kSPFrontCover ? "FrontOnly" : "BackOnly",
                                              size, "Blue", "Heavyweight", "Blank", "Off",
                                              "Millimeter", 2970, 2100, kind, 0);
}

// Gives each test an empty working list and a data manager with known defaults. The dialogs under
// test are not handed the list, so tests prepare it through list_ before constructing them.
class SPDialogLogic : public ::testing::Test {
  protected:
    void SetUp() override {
        list_ = GetWorkingSPList();
        ASSERT_NE(list_, nullptr);
        list_->Reset();
        data_.defaults = {{"SPPaperSize", "A4"},    {"SPPaperColor", "White"},
                          {"SPPaperType", "Plain"}, {"ExceptionDuplex", "Simplex"},
                          {"ExceptionPages", ""},   {"InsertQuantity", "1"}};
    }
    // The working list is shared beyond a single test, so elements left in it would be loaded by
    // the next dialog.
    void TearDown() override { list_->Reset(); }

    // The features written, in order, with their values.
    std::vector<std::string> Written() const {
        // Keeps the order of writing and repeats, so a test can check the sequence as well as the
        // final values.
        std::vector<std::string> out;
        for (const auto& w : data_.writes) out.push_back(w.feature + "=" + w.value);
        return out;
    }

    DialogData data_;
    CSP_ListViewDisplayInfo* list_ = nullptr;
};

TEST_F(SPDialogLogic, InsertsEditedTogetherLoadTheirPagesAndMarkDifferences) {
    list_->AppendElement(Insert(3, "A3"));
    list_->AppendElement(Insert(8, "Letter"));
    // Not selected, so its page 9 must be absent from the loaded pages, "3, 8".
    list_->AppendElement(Insert(9, "A3", 2, 0));
    // Two selected elements together with the edit action are what make this a multi-edit.
    list_->SetCurrentAction(kSPActionEdit);
    ASSERT_TRUE(list_->IsMultiEdit());
    CDlgAddInserts dialog(nullptr, &data_, "DLG_D036_AddInserts", true);
    ASSERT_TRUE(dialog.HasElementsToLoad());
    dialog.LoadElements();
    // The sizes A3 and Letter differ, so the default A4 is written and the size's no-change flag
    // is On. Colour and type agree and their flags are Off. The quantity is the elements' own 2,
    // not the default 1. The comparison covers the order of the writes too.
    EXPECT_EQ(Written(), (std::vector<std::string>{
                             "SPPaperSize=A4", "SPPaperColor=White", "SPPaperType=Plain",
                             "SPPaperSizeNoChange=On", "SPPaperColorNoChange=Off",
                             "SPPaperTypeNoChange=Off", "SPTray8Inserter=Off", "InsertQuantity=2",
                             "InsertOptions=After", "Units=Millimeter", "InsertPages=3, 8",
                             "SPCustomPageWidth=2100", "SPCustomPageLength=2970"}));
}

TEST_F(SPDialogLogic, ASingleInsertBeforeTheDocumentLoadsNoPages) {
    // Page 0 stands for a place before the document, so the option is "Before" and the page text
    // stays empty rather than showing "0".
    list_->AppendElement(Insert(0, "A4"));
    CDlgAddInserts dialog(nullptr, &data_, "DLG_D036_AddInserts", true);
    ASSERT_TRUE(dialog.HasElementsToLoad());
    dialog.LoadElements();
    EXPECT_EQ(data_.Get("InsertPages"), "");
    EXPECT_EQ(data_.Get("InsertOptions"), "Before");
    EXPECT_EQ(data_.Get("SPPaperSizeNoChange"), "Off");
}

// Loads exceptions twice, first editing two together and then adding beside one, because the
// action decides whether the selected elements' pages are taken over.
TEST_F(SPDialogLogic, ExceptionsWithOtherDuplexShowNoChangeAndAddingResetsThePages) {
    list_->AppendElement(Exception(2, 4, "DuplexLongEdge"));
    list_->AppendElement(Exception(7, 7, "Simplex"));
    list_->SetCurrentAction(kSPActionEdit);
    CDlgAddExceptions edit(nullptr, &data_, "DLG_D037_AddExceptions", true);
    edit.LoadElements();
    // The two duplex values differ, so the default Simplex is shown with the flag On. Pages 2 to 4
    // and 7 to 7 are joined as "2-4, 7", where equal ends shrink to one number.
    EXPECT_EQ(data_.Get("ExceptionDuplexNoChange"), "On");
    EXPECT_EQ(data_.Get("ExceptionDuplex"), "Simplex");
    EXPECT_EQ(data_.Get("ExceptionPages"), "2-4, 7");

    // Adding beside one selected exception takes its paper, not its pages.
    list_->Reset();
    list_->AppendElement(Exception(2, 4, "DuplexLongEdge"));
    list_->SetCurrentAction(kSPActionAddExceptions);
    // Leftover page text from an earlier dialog, put here so the empty result below proves that
    // loading clears it.
    data_.settings["ExceptionPages"] = "2-4";
    CDlgAddExceptions add(nullptr, &data_, "DLG_D037_AddExceptions", true);
    ASSERT_TRUE(add.HasElementsToLoad());
    add.LoadElements();
    EXPECT_EQ(data_.Get("ExceptionPages"), "");
    // DuplexLongEdge is not the default, so it can only have come from the selected element.
    EXPECT_EQ(data_.Get("ExceptionDuplex"), "DuplexLongEdge");
    EXPECT_EQ(data_.Get("ExceptionDuplexNoChange"), "Off");
}

// A front cover at the head of the list fills the plain paper features, and a back cover at its
// end fills those ending in "2nd".
TEST_F(SPDialogLogic, CoversLoadWhatTheListBeginsAndEndsWith) {
    struct Case {
        std::vector<SPElementKind> kinds;
        const char* option;
        bool first;
        bool second;
    };
    // The flags first and second tell which of the two paper sets must be written. A null option
    // means the row does not check CoverOptions.
    const Case cases[] = {
        {{kSPInsert, kSPBackCover}, "BackOnly", false, true},
        {{kSPFrontCover, kSPInsert}, "FrontOnly", true, false},
        {{kSPFrontCover, kSPBackCover}, nullptr, true, true},
    };
    for (const Case& c : cases) {
        list_->Reset();
        // Settings persist from case to case, so the checks look at this case's writes alone.
        data_.writes.clear();
        // Covers are A3 and inserts A4, so an A3 among the writes must come from a cover.
        for (SPElementKind kind : c.kinds)
            list_->AppendElement(kind == kSPInsert ? Insert(1, "A4") : Cover(kind, "A3"));
        CDlgAddCovers dialog(nullptr, &data_, "DLG_D035_AddCovers", true);
        ASSERT_TRUE(dialog.HasElementsToLoad());
        dialog.LoadElements();
        const auto written = Written();
        auto has = [&](const std::string& w) {
            return std::find(written.begin(), written.end(), w) != written.end();
        };
        if (c.option != nullptr) {
            EXPECT_TRUE(has(std::string("CoverOptions=") + c.option));
        }
        EXPECT_EQ(has("SPPaperSize=A3"), c.first) << c.kinds.size();
        EXPECT_EQ(has("SPPaperSize2nd=A3"), c.second);
        // The units are written with the front cover's paper; a back cover alone does not write
        // them.
        EXPECT_EQ(has("Units=Millimeter"), c.first);
    }
    list_->Reset();
    list_->AppendElement(Insert(1, "A4"));
    // A list without covers gives the dialog nothing to load, even though it holds an insert.
    EXPECT_FALSE(CDlgAddCovers(nullptr, &data_, "DLG_D035_AddCovers", true).HasElementsToLoad());
}

// Accepts every change as asked.
class AcceptAll : public CCstHandler_Override {
  public:
    // Wraps no further handler, so every answer below is its own.
    AcceptAll() : CCstHandler_Override(nullptr) {}
    CCstDMM* GetCstDMM() override { return nullptr; }
    LONG GetFeatureState(const std::string&) override { return 0; }
    bool RefreshFeatureStates() override { return true; }
    bool IsChangeAllowed(LONG) override { return true; }
    bool CollectConstrainedOptions(void*, DWORD, const std::string&, CCstOptionsInfo*) override {
        return true;
    }
    // Stores the request and adds nothing, so any further solutions in a test come from the
    // handler wrapped around this one. The final pointer must not be null.
    bool CheckAndSolve(void*, DWORD, const std::string& feature, const std::string& option,
                       CFinalSolutionsInfo* final) override {
        final->SetSolution(feature, option);
        return true;
    }
};

// Changing the covers to "Both" makes one paper serve front and back. The front paper is copied to
// the second set, unless the covers were "BackOnly" before.
TEST_F(SPDialogLogic, SwitchingToOnePaperCopiesTheFrontPaperInTheSameChange) {
    AcceptAll wrapped;
    CCstHandler_CoverOptions handler(&wrapped, &data_);
    data_.settings = {{"SPPaperSize", "A3"},
                      {"SPPaperType", "Heavyweight"},
                      {"SPPaperColor", "Blue"},
                      {"SPTray8Inserter", "Off"},
                      {"OpenSPAdvancedPaperSelection", "Off"}};
    for (const char* from : {"FrontOnly", "BackOnly", "BothDifferent"}) {
        data_.settings["CoverOptions"] = from;
        CFinalSolutionsInfo solutions;
        ASSERT_TRUE(handler.CheckAndSolve(nullptr, 0, "CoverOptions", "Both", &solutions));
        const bool copies = std::string(from) != "BackOnly";
        EXPECT_EQ(solutions.Contains("SPPaperSize2nd", "A3"), copies) << from;
        EXPECT_EQ(solutions.Contains("SPPaperColor2nd", "Blue"), copies) << from;
        // One solution is the CoverOptions change itself; a copy adds five more, giving 6. From
        // "BackOnly" the request stands alone.
        EXPECT_EQ(solutions.GetList().size(), copies ? 6u : 1u) << from;
    }
}

TEST_F(SPDialogLogic, AWidthAboveTheLengthIsExchangedAfterTheNotice) {
    PfResetMessageBoxes();
    // The answer has to be queued before the call, because the notice appears while
    // OrderCustomSize runs.
    PfQueueMessageBoxAnswer(IDOK);
    data_.settings["SPCustomPageWidth"] = "2970";
    data_.settings["SPCustomPageLength"] = "2100";
    // True reports an exchange: 2970 wide by 2100 long becomes 2100 by 2970.
    EXPECT_TRUE(OrderCustomSize(&data_, nullptr, "SPCustomPageWidth", "SPCustomPageLength"));
    EXPECT_EQ(data_.Get("SPCustomPageWidth"), "2100");
    EXPECT_EQ(data_.Get("SPCustomPageLength"), "2970");
    // Taking the record also empties it, which lets the later check prove that equal sides show no
    // box.
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
    // Equal sides pass without a word.
    data_.settings["SPCustomPageWidth"] = "2100";
    data_.settings["SPCustomPageLength"] = "2100";
    EXPECT_FALSE(OrderCustomSize(&data_, nullptr, "SPCustomPageWidth", "SPCustomPageLength"));
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

// Changes one setting at a time on the same box, so each expected text depends on the settings
// left by the steps before it.
TEST_F(SPDialogLogic, PaperSummaryLinesInserterAndNoChangeText) {
    data_.settings = {{"SPPaperSize", "A4"},
                      {"SPPaperColor", "Blue"},
                      {"SPPaperType", "Plain"},
                      {"SPTray8Inserter", "Off"},
                      {"IsOpenAddExceptionsDialog", "False"},
                      {"SPPaperSizeNoChange", "Off"},
                      {"SPPaperColorNoChange", "On"},
                      {"SPPaperTypeNoChange", "Off"}};
    CEditBox_SPPaperSummary box(nullptr, &data_, nullptr, "EDT_D036_InsertPaperSummary");
    // The colour's no-change flag is On, so its line is left out while size and type are listed.
    EXPECT_EQ(box.ComposeText(),
              u"<SPPaperSize>: SPPaperSize:A4\r\n<SPPaperType>: SPPaperType:Plain\r\n");
    // Fed from the inserter, the paper is the inserter's name alone, except
    // in the exceptions dialog.
    data_.settings["SPTray8Inserter"] = "On";
    EXPECT_EQ(box.ComposeText(), u"<SPTray8Inserter>");
    data_.settings["IsOpenAddExceptionsDialog"] = "True";
    EXPECT_NE(box.ComposeText().find(u"<SPPaperSize>: "), std::u16string::npos);
    // With the exceptions flag back to "False", the level of 9 is the one thing that brings the
    // paper lines back: a constrained inserter does not count, though its setting is On.
    data_.levels["SPTray8Inserter"] = 9;
    data_.settings["IsOpenAddExceptionsDialog"] = "False";
    EXPECT_NE(box.ComposeText().find(u"<SPPaperSize>: "), std::u16string::npos);
    // Every attribute kept as each element has it.
    data_.settings["SPPaperSizeNoChange"] = "On";
    data_.settings["SPPaperTypeNoChange"] = "On";
    // With all three no-change flags On there are no lines to list, and a single text takes their
    // place.
    EXPECT_EQ(box.ComposeText(), u"#54210");
    // Without a button to ask, a click opens the box's menu.
    EXPECT_EQ(box.GetMenuName(), "MN_InsertSelectPaper");
    // The same class also serves the job's summary. Under this control name it offers no menu and
    // reads the job's own PaperSize.
    CEditBox_SPPaperSummary job(nullptr, &data_, nullptr, "EDT_D036_JobSettingReferenceSummary");
    EXPECT_EQ(job.GetMenuName(), "");
    data_.settings["PaperSize"] = "A4";
    // Finding the text at position 0 means the summary begins with it; whatever follows is left
    // open.
    EXPECT_EQ(job.ComposeText().rfind(u"<PaperSize>: PaperSize:A4\r\n", 0), 0u);
    // With FitToNewPage On, the first line shows the output size A3 instead of the original A4.
    data_.settings["FitToNewPage"] = "On";
    data_.settings["OutputPaperSize"] = "A3";
    EXPECT_EQ(job.ComposeText().rfind(u"<OutputPaperSize>: OutputPaperSize:A3\r\n", 0), 0u);
}

// The run returns 0, so the last action stays as it was, while the current action is back to none
// and cannot affect a later dialog.
TEST_F(SPDialogLogic, ADialogThatDoesNotEndWithOkKeepsTheLastOperation) {
    list_->SetLastAction(kSPActionDelete);
    EXPECT_EQ(RunSPActionDialog(nullptr, &data_, nullptr, "", kSPActionAddInserts, false), 0);
    EXPECT_EQ(list_->GetLastAction(), kSPActionDelete);
    EXPECT_EQ(list_->GetCurrentAction(), kSPActionNone);
}

TEST_F(SPDialogLogic, ATrayPaperEndsNoChangeAndFollowsOnePaperForBoth) {
    AcceptAll engine;
    // The data manager keeps a pointer to this local handler and outlives it, so the pointer is
    // cleared at the end of the test.
    data_.SetCstHandler(&engine);
    CTrayEntry tray;
    tray.size = "SpecifySize";
    tray.colour = "Yellow";
    tray.type = "Recycled";
    // Tray sizes are a hundred times finer than the settings: 200000 is stored as "2000" and
    // 300000 as "3000".
    tray.width = 200000;
    tray.length = 300000;
    data_.settings = {{"CoverOptions", "Both"},
                      {"SPPaperSizeNoChange", "On"},
                      {"SPTray8Inserter2nd", "On"},
                      {"CustomPageWidth", "2100"}};
    CMenuItems_SPPaperInDevice back(nullptr, &data_, nullptr, "MI_SPPaperInDevice2nd", 1);
    // The feature names are set before the entry is compared or selected, as both work on the
    // item's own set of features.
    back.SetFeatureNames();
    EXPECT_FALSE(back.IsEntryCurrent(tray));
    EXPECT_TRUE(back.SelectEntry(tray));
    EXPECT_EQ(data_.Get("SPPaperSizeNoChange"), "Off");
    EXPECT_EQ(data_.Get("SPTray8Inserter2nd"), "Off");
    // The item belongs to the second paper, but with CoverOptions at "Both" the front set has to
    // receive the same values.
    for (const char* suffix : {"", "2nd"}) {
        const std::string s(suffix);
        EXPECT_EQ(data_.Get("SPPaperSize" + s), "SpecifySize") << s;
        EXPECT_EQ(data_.Get("SPPaperColor" + s), "Yellow") << s;
        EXPECT_EQ(data_.Get("SPCustomPageWidth" + s), "2000") << s;
        EXPECT_EQ(data_.Get("SPCustomPageLength" + s), "3000") << s;
    }
    // The job's own custom size is not the special page's.
    EXPECT_EQ(data_.Get("CustomPageWidth"), "2100");
    // The same question was answered with false before the selection, so the entry is matched
    // against the settings just written.
    EXPECT_TRUE(back.IsEntryCurrent(tray));
    // Without a readable cover choice only the flags change.
    data_.settings.erase("CoverOptions");
    data_.settings["SPPaperColor2nd"] = "White";
    // The colour stays White rather than turning to the tray's Yellow, and the false result tells
    // the caller that the paper was not taken.
    EXPECT_FALSE(back.SelectEntry(tray));
    EXPECT_EQ(data_.Get("SPPaperColor2nd"), "White");
    data_.SetCstHandler(nullptr);
}

// Compares a click with room in the list to one at the insert limit, then asks the picture for a
// dialog that is not its own.
TEST_F(SPDialogLogic, TheAddPicturesDoNothingWhileTheListIsFull) {
    CActionBitmap_Inserts inserts(nullptr, &data_, nullptr, "BMP_T010_AddInserts");
    CMsgInfo message(WM_LBUTTONUP, 0, 0, nullptr);
    EXPECT_EQ(inserts.OnBitmapClick(message), 1);
    // Pages run from 1 to kSPMaxInserts, one insert each, which brings the list exactly to its
    // limit. State 0 keeps them unselected.
    for (LONG page = 1; page <= static_cast<LONG>(kSPMaxInserts); ++page)
        list_->AppendElement(Insert(page, "A4", 1, 0));
    EXPECT_EQ(inserts.OnBitmapClick(message), 0);
    // A picture opens only its own dialog.
    list_->SetLastAction(kSPActionMove);
    // The name belongs to the covers dialog, so the inserts picture returns 1 and the last action,
    // set to Move just before, is untouched.
    EXPECT_EQ(inserts.OpenActionDialog("DLG_D035_AddCovers"), 1);
    EXPECT_EQ(list_->GetLastAction(), kSPActionMove);
}

}  // namespace
