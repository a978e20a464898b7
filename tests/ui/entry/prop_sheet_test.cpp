// The property-sheet road: the sheet object under the common property-sheet
// host, its tabs and controls driven through the automation driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/devicemodel/layout/layout_check.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/propsheet.h"
#include "sheet_support.h"
#include "ui/controls/ctrl_base.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/prop_sheet.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// Plays the driver's property sheet with an automation driver and checks what the user and the
// host would see. A sheet test queues a step, then RunSheet opens the sheet and the step works on
// its live windows, closes it by Cancel or OK and leaves its findings in captured locals for the
// checks after the run. The dispatch and launch-context tests need no host and call the objects
// directly. The trace is a list of text lines, and the two helpers here search it by substring,
// one for how often a text occurs and one for the order of several.
size_t Count(const std::vector<std::string>& lines, const std::string& text) {
    // Lines are counted, not occurrences: a line that holds the text twice adds one. The match is
    // a plain substring, so "post " also takes in the longer "post sheet/page0 WM_APP+1".
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

// Each text occurs in a line after the line of the text before it.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& texts) {
    auto it = lines.begin();
    for (const std::string& text : texts) {
        // The search starts where the last match ended, so a text that occurs only earlier in the
        // trace is reported as missing.
        it = std::find_if(it, lines.end(),
                          [&](const std::string& l) { return l.find(text) != std::string::npos; });
        if (it == lines.end()) return ::testing::AssertionFailure() << "missing in order: " << text;
        // Steps past the matched line, so one line cannot satisfy two texts; a text listed twice,
        // like "SET_RESULT begin" below, needs two separate lines.
        ++it;
    }
    return ::testing::AssertionSuccess();
}

// ---- Dispatch ------------------------------------------------------------------------

TEST(PropSheetDispatch, RefusesAnotherVersionAndTitlesTheHeader) {
    // The pointer arguments are all null: the version check and the header title have to work
    // without a printer or settings.
    CDevicePropSheet sheet(nullptr, nullptr, nullptr, 2, nullptr);
    PROPSHEETUI_INFO info{};
    // The version is the one wrong field. The reason below is valid, so a refusal can come from
    // the version alone.
    info.Version = 0x0101;
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    // A marker value: a refused call must leave it at 77, while the accepted call further down
    // must bring it to 0.
    info.Result = 77;
    // Cleared first, so that the 87 read afterwards was set by this Dispatch call and not left
    // over from earlier code.
    SetLastError(0);
    EXPECT_EQ(sheet.Dispatch(&info, 0), 0);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(info.Result, 77u);
    EXPECT_EQ(sheet.Dispatch(nullptr, 0), 0);

    info.Version = PROPSHEETUI_INFO_VERSION;
    PROPSHEETUI_INFO_HEADER header{};
    // For this reason code lParam carries the header to fill. Only Version changed since the
    // refused call, and the return value is 0 both times, so Result and the title tell the two
    // outcomes apart.
    EXPECT_EQ(sheet.Dispatch(&info, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_EQ(info.Result, 0u);
    // Fatal, because the next line builds a string from the pointer.
    ASSERT_NE(header.pTitle, nullptr);
    EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");
}

// ---- Launch contexts ---------------------------------------------------------------------

TEST(LaunchContext, FromTheSheetKindFlagsAndOwnerCaptions) {
    TestMachine machine;
    struct Case {
        LONG kind;
        DWORD flags;
        const char16_t* caption;
        LONG context;
        LONG sub;
    } cases[] = {
        {2, 0, u"Larkfield LC-450 Properties", kLaunchPrinterProperties, 0},
        {1, DM_USER_DEFAULT, u"Larkfield LC-450 Printing Defaults", kLaunchPrintingDefaults, 2},
        {1, DM_USER_DEFAULT, u"Larkfield LC-450 Printing Preferences", kLaunchPrintingPreferences,
         1},
        {1, 0, u"Document", kLaunchApplication, 0},
    };
    // The kind and the flags decide first, then the caption: kind 1 with DM_USER_DEFAULT gives
    // defaults (sub 2) or preferences (sub 1) by the owner's caption, while kind 1 without the
    // flag is an application whatever stands above it.
    for (const Case& c : cases) {
        // The caption under test belongs to the middle window, between "Printers" and the sheet,
        // so it has to be found by walking up from the sheet.
        HWND sheet = pfui::BuildOwnerChain(
            {{u"Printers", nullptr}, {c.caption, nullptr}, {u"Sheet", nullptr}});
        ASSERT_NE(sheet, nullptr);
        OEMUIPSPARAM param{};
        param.cbSize = sizeof param;
        param.dwFlags = c.flags;
        CSystemUIInfo info(nullptr, &param, nullptr, c.kind);
        // No case expects -1, so a call that leaves the sub-context unwritten fails the
        // comparison.
        LONG sub = -1;
        EXPECT_EQ(info.GetLaunchContext(sheet, &sub), c.context) << c.context;
        EXPECT_EQ(sub, c.sub) << c.context;
        // Worked out once: later windows do not change it.
        EXPECT_EQ(info.GetLaunchContext(nullptr), c.context);
        pfui::DestroyOwnerChain(sheet);
    }
    // At print time there is no sheet, so the context is known without a window and permission is
    // granted without any flags to read.
    CPrintingUIInfo printing(nullptr);
    EXPECT_EQ(printing.GetLaunchContext(nullptr), kLaunchPrintTime);
    EXPECT_TRUE(printing.HasPermission());
}

// Each flag is tried on both sheet kinds. DM_NOPERMISSION counts for kind 1 and DPS_NOPERMISSION
// for kind 2; reading the wrong kind's flag would turn one of the four answers round.
TEST(LaunchContext, PermissionFollowsTheSheetKindsOwnFlag) {
    OEMUIPSPARAM param{};
    param.dwFlags = DM_NOPERMISSION;
    EXPECT_FALSE(CSystemUIInfo(nullptr, &param, nullptr, 1).HasPermission());
    EXPECT_TRUE(CSystemUIInfo(nullptr, &param, nullptr, 2).HasPermission());
    // Assigned, not added: the document flag has to be gone, or kind 1 would still be refused.
    param.dwFlags = DPS_NOPERMISSION;
    EXPECT_TRUE(CSystemUIInfo(nullptr, &param, nullptr, 1).HasPermission());
    EXPECT_FALSE(CSystemUIInfo(nullptr, &param, nullptr, 2).HasPermission());
}

// ---- The sample's sheets --------------------------------------------------------------------

// An open document sheet holds one count of the per-user "ReferenceCounter"
// of the bidirectional helper and gives it back when it closes; two holders
// count 2, and every release lowers it once, never below 0.
TEST_F(SheetFixture, AnOpenDocumentSheetHoldsOneBidiReference) {
    const std::u16string subKey = u"Printer Bidi";
    // Reads the stored value anew at each call, so the checks see what the sheet and the helpers
    // wrote, not a cached number.
    auto counter = [&](bool* found = nullptr) {
        return ReadBidiReferenceCounter(printer_, subKey, found);
    };
    DWORD whileOpen = 0;
    // The count has to be taken before SheetCancel, while the sheet still holds its reference;
    // after the run it is back at 0.
    pfui::Queue("open", [&] {
        whileOpen = counter();
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(whileOpen, 1u);
    EXPECT_EQ(counter(), 0u);
    IncrementBidiReferenceCounter(printer_, subKey);
    IncrementBidiReferenceCounter(printer_, subKey);
    EXPECT_EQ(counter(), 2u);
    // From 2 the three releases leave 1, 0 and 0: the third finds nothing to take and must not
    // wrap round to a huge unsigned value.
    for (DWORD left : {1u, 0u, 0u}) {
        DecrementBidiReferenceCounter(printer_, subKey);
        EXPECT_EQ(counter(), left);
    }
    // An unreadable counter counts from nothing up and is not lowered.
    const std::u16string other = u"Printer Bidi Other";
    // Starts as true, so the false expected below must have been written by the read.
    bool found = true;
    DecrementBidiReferenceCounter(printer_, other);
    EXPECT_EQ(ReadBidiReferenceCounter(printer_, other, &found), 0u);
    EXPECT_FALSE(found);
    IncrementBidiReferenceCounter(printer_, other);
    EXPECT_EQ(ReadBidiReferenceCounter(printer_, other, &found), 1u);
    EXPECT_TRUE(found);
}

// The titles are copied inside the step because the page windows exist only while the sheet is
// open. The host's count of added pages is compared as well, so a page that was added but is not
// shown would be noticed.
TEST_F(SheetFixture, DocumentSheetHasTheLayoutsTabsInOrder) {
    std::vector<std::u16string> titles;
    pfui::Queue("read the tabs", [&] {
        HWND sheet = pfui::CurrentSheet();
        for (int i = 0; i < pfui::SheetPageCount(sheet); ++i)
            titles.push_back(pfui::SheetPageTitle(sheet, i));
        pfui::SheetCancel();
    });
    const PfComPropSheetRun run = RunSheet();
    EXPECT_EQ(run.pagesAdded, 8);
    EXPECT_EQ(run.title, u"OEM UI Page");
    EXPECT_EQ(titles,
              (std::vector<std::u16string>{u"General", u"Paper", u"Finishing", u"Job", u"Layout",
                                           u"Advanced", u"Watermark/Form", u"Graphics"}));
    // A cancelled sheet ends with 0; the OK test below expects 1.
    EXPECT_EQ(run.sheetResult, 0);
}

TEST_F(SheetFixture, CheckBoxChangePostsOneRefreshAndMarksTheSheetChanged) {
    std::vector<std::string> lines;
    pfui::Queue("tick collate", [&] {
        HWND box = Control("CHK_T013_Collate");
        ASSERT_NE(box, nullptr);
        // The starting state is read, not assumed, so the test flips the box and expects the
        // opposite option value either way.
        const bool was = pfui::Checked(box);
        // The focus leaves the copies box first: its accepted entry posts a
        // refresh of its own.
        pfui::Focus(box);
        const pfui::Mark mark = pfui::TraceMark();
        pfui::Check(box, !was);
        lines = pfui::TraceSince(mark);
        EXPECT_EQ(pfui::Checked(box), !was);
        EXPECT_EQ(Option("Collate"), was ? "Off" : "On");
        // The option names the tab on show, which is the first one because no other tab was
        // selected.
        EXPECT_EQ(Option("CurrentDisplay"), "TAB_T013_Basic");
        pfui::SheetCancel();
    });
    RunSheet();
    // One posted refresh after the click, then the sheet is marked changed.
    EXPECT_EQ(Count(lines, "post "), 1u);
    EXPECT_EQ(Count(lines, "post sheet/page0 WM_APP+1"), 1u);
    EXPECT_EQ(Count(lines, "PSM_CHANGED"), 1u);
    // Gives the first line holding the text, or end() if there is none. A missing left-hand text
    // makes EXPECT_LT fail; the two right-hand texts were each counted once above, so they cannot
    // pass by being absent.
    auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
    };
    EXPECT_LT(at("BN_CLICKED"), at("post sheet/page0 WM_APP+1"));
    EXPECT_LT(at("dispatch sheet/page0 WM_APP+1"), at("PSM_CHANGED"));
}

// A control that refuses its content, as an edit box with a bad value does.
class RefusingControl : public CCtrlBase {
  public:
    RefusingControl(IDataMgr* data, HWND dialog) : CCtrlBase(nullptr, data, dialog, "X", 0) {}
    bool Initialize(CToolTip*) override { return true; }
    // Refusing here is what must stop the page from being left.
    bool Validate() override { return false; }
};

// The refusing control is added to the live first page, then tab 1 is asked for. Because the
// page's controls refuse, the current page must still be 0, yet Cancel must close the sheet all
// the same.
TEST_F(SheetFixture, KillActiveRefusalKeepsThePage) {
    pfui::Queue("refuse on the first page", [&] {
        HWND sheet = pfui::CurrentSheet();
        HWND page = pfui::SheetPage(sheet, 0);
        // The page window keeps its display object's address in DWLP_USER. The cast back from an
        // integer is unchecked, so the type named here has to fit the object stored for page 0.
        auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
        ASSERT_NE(display, nullptr);
        // The display takes ownership, so the control lives on after this statement and is asked
        // when the page is left.
        display->AddControl(std::make_unique<RefusingControl>(display->GetDataMgr(), page));
        pfui::SheetTab(sheet, 1);
        EXPECT_EQ(pfui::SheetCurrentPage(sheet), 0);
        pfui::SheetCancel();
    });
    EXPECT_EQ(RunSheet().sheetResult, 0);
}

TEST_F(SheetFixture, OkAppliesEveryCreatedPageThenSaves) {
    std::vector<std::string> lines;
    pfui::Queue("make two pages and press OK", [&] {
        HWND sheet = pfui::CurrentSheet();
        // Showing a tab for the first time creates its page. Two of the eight pages exist when OK
        // is pressed, which is why two result calls are expected and not eight.
        pfui::SheetTab(sheet, 1);
        // Back to the first page: Collate is found on the current page, and the trace below
        // expects page0 to be the one that loses activation.
        pfui::SheetTab(sheet, 0);
        pfui::Check(Control("CHK_T013_Collate"), true);
        // Marked after the check box was set, so the BN_CLICKED at the head of the sequence
        // belongs to the OK button.
        const pfui::Mark mark = pfui::TraceMark();
        pfui::SheetOk(sheet);
        lines = pfui::TraceSince(mark);
    });
    const PfComPropSheetRun run = RunSheet();
    EXPECT_EQ(run.sheetResult, 1);
    // Each created page reports its result at once, inside its PSN_APPLY.
    EXPECT_EQ(run.setResultCalls, 2);
    EXPECT_EQ(Option("Collate"), "On");
    // The public DEVMODE the sheet was given carries it.
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(devmode_.data())->dmCollate, 1);
    // The OK sequence: the current page is left, then every created page
    // applies and reports its result inside its own PSN_APPLY.
    EXPECT_TRUE(InOrder(lines, {"BN_CLICKED", "page0 WM_NOTIFY id=0 PSN_KILLACTIVE",
                                "page0 WM_NOTIFY id=0 PSN_APPLY ok", "SET_RESULT begin",
                                "result sheet/page0 WM_NOTIFY id=0 PSN_APPLY ok -> 0",
                                "page1 WM_NOTIFY id=0 PSN_APPLY ok", "SET_RESULT begin",
                                "result sheet/page1 WM_NOTIFY id=0 PSN_APPLY ok -> 0"}));
}

TEST_F(SheetFixture, CancelledDialogRestoresItsSettings) {
    std::string before, inside;
    pfui::Queue("open the secure-print dialog", [&] {
        before = Option("ConfirmAtPrint");
        // Index 3 counts from 0 and is the "Job" tab in the order checked above.
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        // The handler has to be in place before the click, because the click opens the modal
        // dialog and comes back only once the dialog is closed.
        pfui::ExpectModal("DLG_D002_SecurePrint", [&] {
            HWND dialog = pfui::Modal();
            // Sets the box to the opposite of the current setting, so there is a real change to
            // undo whichever value it began with.
            pfui::Check(pfui::Find(dialog, "CHK_D002_ConfirmAtPrint"), before != "On");
            inside = Option("ConfirmAtPrint");
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T004_SecurePrint"));
        EXPECT_EQ(Option("ConfirmAtPrint"), before);
        pfui::SheetCancel();
    });
    RunSheet();
    // Shows that the dialog did change the option while open; without this the restore check would
    // also pass if the tick had no effect.
    EXPECT_NE(inside, before);
}

TEST_F(SheetFixture, DefaultsResetsTheTabAndAnAbortedClickDoesNothing) {
    pfui::Queue("change, abort, reset", [&] {
        // Collate's default is On; the sheet starts from a DEVMODE without it.
        ASSERT_EQ(Option("Collate"), "Off");
        HWND defaults = Control("BTN_T013_Defaults");
        // Presses the button and lets go without completing the click, so the defaults must not be
        // applied yet.
        pfui::PressRelease(defaults, false);
        EXPECT_EQ(Option("Collate"), "Off");
        // The completed click sets the option to On and must also redraw the box, which the two
        // checks after it test separately.
        pfui::Click(defaults);
        EXPECT_EQ(Option("Collate"), "On");
        EXPECT_TRUE(pfui::Checked(Control("CHK_T013_Collate")));
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, ToolTipsAskTheControlForTheTitleWithoutMarks) {
    std::u16string tip;
    bool found = false;
    pfui::Queue("read a tip", [&] {
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
        auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
        ASSERT_NE(display, nullptr);
        HWND box = Control("CHK_T013_Collate");
        // The tool is looked up by its page and by the control's window handle used as its id, the
        // pair under which the tip has to be registered.
        tip = PfToolTipText(display->GetToolTip().GetWindow(), page,
                            reinterpret_cast<UINT_PTR>(box), &found);
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_TRUE(found);
    EXPECT_EQ(tip, u"Collate");
}

TEST_F(SheetFixture, TheFirstPageWorksOutWhereTheSheetWasOpenedFrom) {
    struct Case {
        bool document;
        DWORD flags;
        const char16_t* caption;
        LONG context;
    } cases[] = {
        {true, DM_USER_DEFAULT, u"Larkfield LC-450 Printing Defaults", kLaunchPrintingDefaults},
        {true, DM_USER_DEFAULT, u"Larkfield LC-450 Printing Preferences",
         kLaunchPrintingPreferences},
        {true, 0, u"Report.doc - Editor", kLaunchApplication},
        {false, 0, u"Larkfield LC-450 Properties", kLaunchPrinterProperties},
    };
    for (const Case& c : cases) {
        // Must be set before RunSheet, which hands param_ to the sheet; the flags are read from
        // there.
        param_.dwFlags = c.flags;
        LONG context = -1;
        pfui::Queue("read the context", [&] {
            HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
            auto* display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(page, DWLP_USER));
            ASSERT_NE(display, nullptr);
            // Takes no window, so it can only return what the page has already worked out while it
            // was being set up; the -1 above would show that nothing was.
            context = display->GetSystemUIInfo()->GetKnownLaunchContext();
            pfui::SheetCancel();
        });
        RunSheet(c.document, c.caption);
        EXPECT_EQ(context, c.context) << c.context;
        // A new plug-in object for the next sheet: one sheet per object.
        PfCoreDriverSetPlugInDevMode(helper_, printer_, {});
        // The driver's callback holds this object's bare address, so it is cleared just before
        // this release; otherwise a later DevMode call could reach a deleted object.
        plugin_->Release();
        void* object = nullptr;
        ASSERT_EQ(UiGetClassObject(CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
        auto* factory = static_cast<IClassFactory*>(object);
        void* instance = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, &instance), S_OK);
        factory->Release();
        plugin_ = static_cast<IPrintOemUI2*>(instance);
        // The same helper is published twice on purpose: the first call gives the plug-in its core
        // helper and the second its core UI.
        ASSERT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
        ASSERT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
        // A local copy, so that the callback holds this particular object and does not follow the
        // member when the next round replaces it.
        IPrintOemUI2* plugin = plugin_;
        PfCoreDriverSetPlugInDevMode(helper_, printer_, [plugin](DWORD mode, POEMDMPARAM param) {
            return plugin->DevMode(mode, param);
        });
    }
}

// Runs inside an open sheet, which supplies a loaded data manager. The created objects are owned
// by unique_ptr and are never shown; only their class, title and resource id are looked at.
TEST_F(SheetFixture, FactoriesChooseByExactNameThenByLayoutType) {
    pfui::Queue("ask the factories", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        CDspCreator creator;
        std::unique_ptr<CDspTab> tab(creator.CreateTab(&info, data, true, "TAB_T013_Basic"));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->GetResourceID(), 1013u);
        EXPECT_EQ(tab->GetTitle(), u"General");
        // Shows that this tab got the general class, so the special class found for the
        // configuration tab below was chosen by its name.
        EXPECT_EQ(dynamic_cast<CTabConfiguration*>(tab.get()), nullptr);
        // The printer sheet's tab has a class of its own.
        std::unique_ptr<CDspTab> configuration(
            creator.CreateTab(&info, data, true, "TAB_T001_Configuration"));
        EXPECT_NE(dynamic_cast<CTabConfiguration*>(configuration.get()), nullptr);
        // A dialog is no tab, and a tab no dialog or page.
        EXPECT_EQ(std::unique_ptr<CDspTab>(
                      creator.CreateTab(&info, data, true, "DLG_D034_SpecifyPaperSize")),
                  nullptr);
        EXPECT_EQ(
            std::unique_ptr<CDspDlg>(creator.CreateDialog(&info, data, true, "TAB_T013_Basic")),
            nullptr);
        EXPECT_EQ(std::unique_ptr<CDspPropPage>(
                      creator.CreatePropPage(&info, data, true, "TAB_T013_Basic")),
                  nullptr);
        std::unique_ptr<CDspDlg> secure(
            creator.CreateDialog(&info, data, true, "DLG_D002_SecurePrint"));
        EXPECT_NE(dynamic_cast<CDlgSecurePrint*>(secure.get()), nullptr);
        std::unique_ptr<CDspDlg> size(
            creator.CreateDialog(&info, data, true, "DLG_D034_SpecifyPaperSize"));
        ASSERT_NE(size, nullptr);
        // The name has no class of its own, so it falls back on its layout type; the result must
        // be a plain dialog and not a nested property sheet.
        EXPECT_EQ(dynamic_cast<CDspPropSheet*>(size.get()), nullptr);
        // Names compare exactly: another case is not in the layout, and the
        // layout handler's error passes through.
        EXPECT_THROW(creator.CreateTab(&info, data, true, "tab_t013_basic"), std::invalid_argument);
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, PostponedCheckRunsWhenTheCancelKindClickIsAbandoned) {
    std::vector<std::string> lines;
    pfui::Queue("postpone and abandon", [&] {
        HWND defaults = Control("BTN_T013_Defaults");
        // An edit box (id 1101) postponed its check for this button.
        EXPECT_EQ(SendMessageW(defaults, kMsgPostponed, 0, 1101), 1);
        const pfui::Mark mark = pfui::TraceMark();
        pfui::PressRelease(defaults, false);
        lines = pfui::TraceSince(mark);
        // Letting go must also clear this option, or the button would still pass for pressed after
        // the mouse has left it.
        EXPECT_EQ(Option("IsDefultCancelBtnDown"), "False");
        // Once only: a second abandoned click has nothing to hand back.
        const pfui::Mark again = pfui::TraceMark();
        pfui::PressRelease(defaults, false);
        EXPECT_EQ(Count(pfui::TraceSince(again), "post "), 0u);
        pfui::SheetCancel();
    });
    RunSheet();
    // The edit box gets its EN_KILLFOCUS once more, posted to its page.
    EXPECT_EQ(Count(lines, "post sheet/page0 WM_COMMAND id=1101"), 1u);
}

TEST_F(SheetFixture, EveryLayoutResourceAndTitleIsInItsTemplate) {
    // Starts with an entry, so a step that did not run leaves the list non-empty and fails the
    // test.
    std::vector<std::string> problems{"not run"};
    pfui::Queue("check", [&] {
        problems = CheckLayoutTemplates(&Object()->GetDataMgr(), "");
        pfui::SheetCancel();
    });
    RunSheet();
    // front() is evaluated only when the check fails, and then the list has an entry, so the empty
    // list of a passing run is not touched.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(SheetFixture, DeviceSheetShowsTheConfigurationTab) {
    int pages = 0;
    pfui::Queue("count", [&] {
        pages = pfui::SheetPageCount(pfui::CurrentSheet());
        pfui::SheetCancel();
    });
    // The false selects the device sheet, which goes through DevicePropertySheets. Its pages are
    // counted twice, from the window and from the host's record.
    const PfComPropSheetRun run = RunSheet(false, u"Larkfield LC-450 Properties");
    EXPECT_EQ(pages, 2) << "the configuration tab and the advanced-configuration tree";
    EXPECT_EQ(run.pagesAdded, 2);
}

}  // namespace
