// The feature-specific controls of the property-sheet tabs, and the
// builder that picks one of them by the layout identifier of a dialog item.
// Each identifier is compared whole and exactly; an identifier the builder
// does not know is left to the generic class of its layout kind.
//
// Most of these classes add nothing to their base yet beyond their name:
// their own behaviour belongs to the pages that use them.  The ones with
// behaviour of their own are declared in favorite_combo.h and
// status_controls.h.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/controls/tray_combo.h"
#include "ui/dialogs/copies_box.h"
#include "ui/featurecontrols/color_pages.h"
#include "ui/featurecontrols/finisher_summary.h"
#include "ui/featurecontrols/finishing_summary.h"
#include "ui/featurecontrols/form_browse.h"
#include "ui/featurecontrols/paper_menus.h"
#include "ui/tabs/layout_tab_controls.h"
#include "ui/watermark/watermark_selection.h"

namespace Zqpf {

class CQsbHandler;
class CWaterMarkList;

// A control of the tabs' own classes for the identifier, owned by the
// caller; none when no row names it (or memory runs out).
CCtrlBase* CreateTabPageControl(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                HWND dialog, const std::string& display);

#define KEL_TAB_CONTROL(Class, Base) \
    class Class : public Base {      \
      public:                        \
        using Base::Base;            \
    };

// Buttons: the base takes the display whose settings they act on.
class CButton_DOT : public CButton {
  public:
    using CButton::CButton;
};
KEL_TAB_CONTROL(CButton_JobType, CButton_DOT)
KEL_TAB_CONTROL(CButton_SP_Edit, CButton_DOT)
KEL_TAB_CONTROL(CButton_OpenSaveSetting, CButton)
KEL_TAB_CONTROL(CButton_OpenEditSetting, CButton)
KEL_TAB_CONTROL(CButton_DefaultLayoutWatermark, CButton)
KEL_TAB_CONTROL(CButton_SP_Delete, CButton)
KEL_TAB_CONTROL(CButton_SP_DeleteAll, CButton)
KEL_TAB_CONTROL(CButton_SP_Undo, CButton)
KEL_TAB_CONTROL(CButton_SP_AddCovers, CButton)
KEL_TAB_CONTROL(CButton_SP_AddInserts, CButton)
KEL_TAB_CONTROL(CButton_SP_AddExceptions, CButton)
KEL_TAB_CONTROL(CButton_SP_Help, CButton)
KEL_TAB_CONTROL(CButton_DefaultColor, CButton)
KEL_TAB_CONTROL(CButton_OpenRegisterForm, CButton)

// Moves the selected special page towards the start (0) or the end (1).
class CButton_SP_Move : public CButton {
  public:
    CButton_SP_Move(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                    const std::string& display, int direction)
        : CButton(info, data, dialog, name, display), m_direction(direction) {}
    int GetDirection() const { return m_direction; }

  private:
    int m_direction;
};


// Owns the security-marking bridge of the sheet's printer.
class CButton_OpenSealwiseSettings : public CButton {
  public:
    CButton_OpenSealwiseSettings(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name, const std::string& display);
    ~CButton_OpenSealwiseSettings() override;
    CQsbHandler* GetQsbHandler() const { return m_qsb.get(); }

  private:
    std::unique_ptr<CQsbHandler> m_qsb;
};

// Keeps the display name it was made with.
class CButton_FaxExeTool : public CButton_DOT {
  public:
    using CButton_DOT::CButton_DOT;
};

// Static texts: the base takes the display and a title-suffix string.
KEL_TAB_CONTROL(CStaticText_Favorites, CStaticText)
KEL_TAB_CONTROL(CStaticText_Info, CStaticText)

// Check boxes, combo boxes, radio buttons.
KEL_TAB_CONTROL(CCheckBox_TonerSave, CCheckBox)
KEL_TAB_CONTROL(CComboBox_TonerSave, CComboBox)
KEL_TAB_CONTROL(CComboBox_PaperSizeGWL, CComboBox)
KEL_TAB_CONTROL(CComboBox_JobType, CComboBox)
KEL_TAB_CONTROL(CComboBox_Booklet, CComboBox)
KEL_TAB_CONTROL(CIconicComboBox_DualColorHue, CIconicComboBox)


// Edit boxes.
KEL_TAB_CONTROL(CEditBox_ImageShiftSummary, CEditBox_Summary)
KEL_TAB_CONTROL(CEditBox_AppZoomValue, CEditBox_Value)
KEL_TAB_CONTROL(CSpinEditBox_Copies_Marten, CSpinEditBox_Copies)

#undef KEL_TAB_CONTROL

}  // namespace Zqpf
