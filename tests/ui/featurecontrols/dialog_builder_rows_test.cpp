// The control factory's rows for the remaining dialogs and the graphics and
// colour pages: each identifier makes its class, with the construction data
// the row gives it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "support/class_of.h"
#include "ui/controls/ctr_creator.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/creator_sheet.h"
#include "ui/featurecontrols/paper_menus.h"
#include "ui/tabs/tab_controls.h"

namespace {

using namespace Zqpf;

using DialogBuilderRows = creatortest::CreatorSheet;

// Asks the control factory for controls by identifier and checks what comes back, first the class
// and then, for a few identifiers, the data the control was built with. Both tests hand a lambda
// to WithCreator, which queues it, runs the sheet, and gives it a factory and the first page's
// window. The factory exists only while the lambda runs, so the controls are made, inspected and
// destroyed inside it. After the lambda returns, the sheet is cancelled, which ends the run.
TEST_F(DialogBuilderRows, EachIdentifierMakesItsClass) {
    WithCreator([](CCtrCreator& creator, HWND page) {
        const std::pair<const char*, const char*> rows[] = {
            {"SPN_D024_LeftRightShift", "CSpinEditBox_Decimal"},
            {"SPN_D028_MarginShiftSide2", "CSpinEditBox_Decimal"},
            {"TXT_D028_MarginShiftSide1_Units", "CStaticText_Units"},
            {"RBN_D028_Units", "CRadioButtons_Units"},
            {"TXT_D059_UnitTrimWidth", "CStaticText_Units"},
            {"RBN_D014_Units", "CRadioButtons_Units"},
            {"SPN_D061_CenterMarginWidth", "CSpinEditBox_Decimal"},
            {"TXT_D061_CenterMarginsUnit", "CStaticText_Units"},
            {"SPN_D078_CreepSize", "CSpinEditBox_CreepSize"},
            {"SPN_D026_wmVertical", "CSpinEditBox_Decimal"},
            {"RBN_D026_wmUnits", "CRadioButtons_Units"},
            {"SPN_D040_CustomPageLength2nd", "CSpinEditBox_Decimal"},
            {"TXT_D040_CustomPageWidth_Unit2nd", "CStaticText_Units"},
            {"RBN_D040_CustomPageUnits", "CRadioButtons_Units"},
            {"TXT_D052_UNITCUSTOMFORMLENGTH", "CStaticText_Units"},
            {"RBN_D052_CustomFormUnits", "CRadioButtons_Units"},
            {"BTN_D035_BackCoverSelectPaper", "CButton_SPSelectPaper"},
            {"BTN_D037_ExceptionSelectPaper", "CButton_SPSelectPaper"},
            {"BTN_D045_IncreasePageOrder", "CButton_SP_Move"},
            {"BTN_C002_Defaults", "CButton_DefaultProFile"},
            {"BTN_T011_Defaults", "CButton_DefaultColor"},
            {"CMB_D054_FontSetupNotAppFontSize", "CEditComboBox_FontSize"},
            {"BMP_D029_CORPORATELOGO", "CBitmapCtrl_CorporationLogo"},
            {"EDT_T005_ImageShiftSummary", "CEditBox_ImageShiftSummary"},
            {"SLD_T005_AppZoomValue", "CSliderCtrl_AppZoomValue"},
            {"EDT_T005_AppZoomValue", "CEditBox_AppZoomValue"},
            {"CHK_T005_TonerSave", "CCheckBox_TonerSave"},
            {"CMB_T005_TonerSave", "CComboBox_TonerSave"},
            {"LST_T009_CMYKColorCorrection", "CListBox_GraphicsMode"},
            {"BMP_T011_ImageTypePreview", "CBitmapCtrl_ImageTypePreview"},
            // The advanced paper dialog's zoom text, though the sample's
            // layout does not place it.
            {"TXT_D007_ZoomInfo", "CStaticText_ZoomInfo_AdvancePaperSelection"},
            {"BMP_D037_ExceptionDuplex", "CSelectOptionBitmap_NoChange"},
            {"EDT_D047_Folder", "CEditBox_FormFolder"},
            {"EDT_D053_Folder", "CEditBox_FormFolder"},
            // Matches are whole and exact.
            {"SPN_D024_LeftRightShift ", "<none>"},
            {"rbn_d028_units", "<none>"},
        };
        for (const auto& [id, cls] : rows) {
            std::unique_ptr<CCtrlBase> control(creator.Create(id, page, "DLG_X", nullptr));
            // A mismatch is reported with its identifier and the loop goes on, so one run shows
            // all the wrong rows.
            EXPECT_EQ(ClassOf(control.get()), cls) << id;
        }
    });
}

TEST_F(DialogBuilderRows, ConstructionDataOfTheRows) {
    WithCreator([](CCtrCreator& creator, HWND page) {
        // The display name defaults to a dummy, and only the checks that depend on it pass their
        // own. The caller owns the control through the returned pointer.
        auto make = [&](const char* id, const char* display = "DLG_X") {
            return std::unique_ptr<CCtrlBase>(creator.Create(id, page, display, nullptr));
        };
        // The scale boxes convert no units: two decimals over 100.
        auto scale = make("SPN_D074_ScaleHorizontal");
        auto* box = dynamic_cast<CSpinEditBox_Decimal*>(scale.get());
        // A null result here means no control or another class. The assertion leaves only the
        // lambda, so WithCreator still cancels the sheet.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetDivisor(), 100);
        EXPECT_EQ(box->GetDecimalDigits(), 2);
        // Covers name their own dialog as the page, inserts the display.
        auto cover = make("BTN_D035_CoverSelectPaper", "DLG_Elsewhere");
        // The two display names passed in differ from the plain dialog names, so a fixed name and
        // a name handed through give different results.
        auto insert = make("BTN_D036_InsertSelectPaper", "DLG_D036_AddInserts_Copy");
        // The static casts below check nothing themselves, so null is ruled out first.
        ASSERT_NE(cover, nullptr);
        ASSERT_NE(insert, nullptr);
        EXPECT_EQ(static_cast<CButton*>(cover.get())->GetDisplayName(), "DLG_D035_AddCovers");
        EXPECT_EQ(static_cast<CButton*>(insert.get())->GetDisplayName(),
                  "DLG_D036_AddInserts_Copy");
        // The increase button of this dialog is checked for class CButton_SP_Move in the test
        // above; here the direction its counterpart's row supplies is what counts.
        auto down = make("BTN_D045_DecreasePageOrder");
        EXPECT_EQ(static_cast<CButton_SP_Move*>(down.get())->GetDirection(), 1);
    });
}

}  // namespace
