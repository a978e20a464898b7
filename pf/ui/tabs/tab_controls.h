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
#include "ui/dialogs/booklet/booklet_controls.h"
#include "ui/dialogs/copies_and_job_type.h"
#include "ui/dialogs/zoom_controls.h"
#include "ui/featurecontrols/color_pages.h"
#include "ui/featurecontrols/finishing_summary.h"
#include "ui/featurecontrols/form_browse.h"
#include "ui/featurecontrols/graphics_controls.h"
#include "ui/featurecontrols/no_finisher_shift.h"
#include "ui/featurecontrols/paper_menus.h"
#include "ui/featurecontrols/paper_size_zoom_info.h"
#include "ui/featurecontrols/previews/finisher_summary.h"
#include "ui/tabs/layout_tab_controls.h"
#include "ui/watermark/watermark_selection.h"

namespace Zqpf {

class CDFaxHandlerProxy;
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
    const std::u16string& GetTitleText() override { return OpenerTitleText(); }
};
// Opens the job type's dialog; a secure or sample job that is the
// printer's default job type turns to normal print when its dialog is
// cancelled without a user ID.  In ui/dialogs/copies_and_job_type.cpp.
class CButton_JobType : public CButton_DOT {
  public:
    using CButton_DOT::CButton_DOT;
    void OpenDialogAction(const std::string& dialog) override;
};
KEL_TAB_CONTROL(CButton_OpenSaveSetting, CShiftedButton)
KEL_TAB_CONTROL(CButton_OpenEditSetting, CShiftedButton)
KEL_TAB_CONTROL(CButton_DefaultLayoutWatermark, CButton)
// Sends a form file the user picks to the printer as a form job, and on the
// user's word makes its name "FormOverlayName" (ui/dialogs/forms/form_register.cpp).
class CButton_OpenRegisterForm : public CButton {
  public:
    using CButton::CButton;
    const std::u16string& GetTitleText() override { return OpenerTitleText(); }
    int OnCommand(CMsgInfo& message) override;
    virtual int OnClicked(CMsgInfo& message);
    // The chosen file's full path and its name with extension; false when
    // the user chose none.
    virtual bool BrowseFormFile(std::u16string& path, std::u16string& fileName);
};

// Owns the security-marking bridge of the sheet's printer.  The button is
// hidden whenever the bridge says marking cannot be used, whatever its
// feature says; a click opens the library's settings and refreshes the page
// when they were changed.
class CButton_OpenSealwiseSettings : public CButton {
  public:
    CButton_OpenSealwiseSettings(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name, const std::string& display);
    ~CButton_OpenSealwiseSettings() override;

    void ShowState(LONG state, HWND window) override;
    int OnCommand(CMsgInfo& message) override;
    // The feature's text and the suffix of buttons that open a window.
    const std::u16string& GetTitleText() override;

    CQsbHandler* GetQsbHandler() const { return m_qsb.get(); }
    // Puts another bridge in place (tests stand in for the library).
    void SetQsbHandler(std::unique_ptr<CQsbHandler> handler);

  private:
    std::unique_ptr<CQsbHandler> m_qsb;
};

// Keeps the display name it was made with.  A click opens the fax
// library's phone book over the prepared fax data folder, when the library
// is there and takes the help file, before the button's own action.
class CButton_FaxExeTool : public CButton_DOT {
  public:
    CButton_FaxExeTool(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                       const std::string& display);
    ~CButton_FaxExeTool() override;
    int OnCommand(CMsgInfo& message) override;

  private:
    std::unique_ptr<CDFaxHandlerProxy> m_fax;
};

// Static texts: the base takes the display and a title-suffix string.
KEL_TAB_CONTROL(CStaticText_Favorites, CShiftedStaticText)
// The configuration tab's information texts stay whatever the user's
// access rights.
class CStaticText_Info : public CStaticText {
  public:
    using CStaticText::CStaticText;
    LONG LimitStateByAccess(LONG state) override { return state; }
};

// Check boxes, combo boxes, radio buttons.

// Edit boxes.

#undef KEL_TAB_CONTROL

}  // namespace Zqpf

// The special-pages list and its buttons (they build on CButton_DOT above).
#include "ui/featurecontrols/specialpages/sp_summary_list.h"
