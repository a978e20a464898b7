// The tab classes and the tabs' feature-specific controls are chosen by the
// layout identifier, whole and exact; anything else gets the generic class.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "support/class_of.h"
#include "ui/controls/ctr_creator.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/favorite_command.h"
#include "ui/tabs/main_tabs.h"
#include "ui/tabs/tab_controls.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// The classes themselves are the control catalogue's rows (featurecontrols'
// control_catalogue_test, made there on a tab and on a dialog); here, what
// some of them carry beyond their class.
TEST_F(SheetFixture, CatalogueControlsCarryTheirSettings) {
    pfui::Queue("the catalogue", [&] {
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        CCtrCreator creator(&info, &Object()->GetDataMgr());
        auto make = [&](const char* id) {
            return std::unique_ptr<CCtrlBase>(creator.Create(id, page, "TAB_T013_Basic", nullptr));
        };
        auto increase = make("BTN_T010_IncreasePageOrder");
        auto decrease = make("BTN_T010_DecreasePageOrder");
        EXPECT_EQ(static_cast<CButton_SP_Move*>(increase.get())->GetDirection(), 0);
        EXPECT_EQ(static_cast<CButton_SP_Move*>(decrease.get())->GetDirection(), 1);
        // Both booklet icons sit at 8, 8; the colour-mode icons at 9, 9.
        for (const char* id : {"CLI_T013_BOOKLET", "CLI_T016_BOOKLET"}) {
            auto icon = make(id);
            ASSERT_NE(icon, nullptr) << id;
            EXPECT_EQ(static_cast<CClickIconCtrl*>(icon.get())->GetIconPosition(),
                      std::make_pair(8, 8))
                << id;
        }
        auto colorMode = make("CLI_T016_COLORMODE");
        EXPECT_EQ(static_cast<CClickIconCtrl*>(colorMode.get())->GetIconPosition(),
                  std::make_pair(9, 9));
        auto tray = make("CMB_T016_InputBin");
        EXPECT_TRUE(static_cast<CComboBox_InputBinAndPaperInfo*>(tray.get())->HasAutoPaper());
        // The reset button of tab T005 is another builder's, not this one's.
        EXPECT_EQ(CreateTabPageControl(&info, &Object()->GetDataMgr(), "BTN_T005_Defaults", page,
                                       "TAB_T005_Graphics"),
                  nullptr);
        // The favourites combos filled the shared savable list from the
        // sample; later tests bring models of their own.
        ResetSavableFeatureList();
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, UnknownIdentifiersFallBackToTheirLayoutKind) {
    pfui::Queue("fallbacks", [&] {
        HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        CCtrCreator creator(&info, &Object()->GetDataMgr());
        auto make = [&](const char* id) {
            return std::unique_ptr<CCtrlBase>(creator.Create(id, page, "TAB_T013_Basic", nullptr));
        };
        // A combo box of the basic tab that no row names: the generic class.
        EXPECT_EQ(ClassOf(make("CMB_T013_Duplex").get()), "CComboBox");
        // Case and whole-string matches only; an identifier the layout does
        // not hold is no control at all.
        EXPECT_EQ(ClassOf(make("btn_t013_defaults").get()), "<none>");
        EXPECT_EQ(ClassOf(make("BTN_T013_Defaults ").get()), "<none>");
        EXPECT_EQ(ClassOf(make("TXT_T099_NoSuchControl").get()), "<none>");

        // Tabs: the three classes by name, the generic tab for any other.
        IDataMgr* data = &Object()->GetDataMgr();
        CDspCreator tabs;
        auto tab = [&](const char* name) {
            return std::unique_ptr<CDspTab>(tabs.CreateTab(&info, data, true, name));
        };
        EXPECT_EQ(ClassOf(tab("TAB_T013_Basic").get()), "CTabBasic");
        EXPECT_EQ(ClassOf(tab("TAB_T013_Basic_Marten").get()), "CTabBasic");
        EXPECT_EQ(ClassOf(tab("TAB_T003_PaperOutput").get()), "CTabPaperOutput");
        EXPECT_EQ(ClassOf(tab("TAB_T001_Configuration").get()), "CTabConfiguration");
        EXPECT_EQ(ClassOf(tab("TAB_T004_Job").get()), "CDspTab");
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, TheBasicTabShowsToolTipsWhateverTheSwitchSays) {
    pfui::Queue("tool tips", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        CSystemUIInfo info(nullptr, &param_, nullptr, 1);
        data->SetOptionString("pfsst_UseToolTip", "Off");
        CTabBasic basic(&info, data, "TAB_T013_Basic", true);
        CTabPaperOutput paper(&info, data, "TAB_T003_PaperOutput", true);
        EXPECT_TRUE(basic.IsToolTipEnabled());
        EXPECT_EQ(paper.IsToolTipEnabled(), paper.CDspTab::IsToolTipEnabled());
        pfui::SheetCancel();
    });
    RunSheet();
}

TEST_F(SheetFixture, TheSheetViewNamesTheTabAndControlClasses) {
    ProcessResult r = RunKelhost(machine_.root(), {"ui", "Larkfield LC-450", "document", "--show"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("[TAB_T013_Basic] {CTabBasic}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[TAB_T003_PaperOutput] {CTabPaperOutput}"), std::string::npos);
    EXPECT_NE(r.out.find("[BTN_T013_Defaults] {CButton_DefaultPaperOutput}"), std::string::npos);
    // Controls of the earlier builders of the chain are named alike.
    EXPECT_NE(r.out.find("[SPN_T013_Copies] {CSpinEditBox_Copies}"), std::string::npos);
    EXPECT_NE(r.out.find("[BMP_T003_SelectFinishingA] {CBitmapCtrl_FinisherSummaryA}"),
              std::string::npos);
    // A control of the generic kind names no class.
    EXPECT_NE(r.out.find("[CMB_T003_PaperSize] \""), std::string::npos);
    // The generic tab names no class.
    EXPECT_EQ(r.out.find("[TAB_T004_Job] {"), std::string::npos);
}

}  // namespace
