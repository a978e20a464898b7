#include "ui/controls/ctr_creator.h"

#include <new>
#include <stdexcept>

#include "framework/devicemodel/data_mgr.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_menu.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/dialogs/copies_box.h"
#include "ui/dialogs/secure_print.h"
#include "ui/dialogs/zoom_controls.h"
#include "ui/featurecontrols/job_entries.h"
#include "ui/featurecontrols/paper_size_combo.h"
#include "ui/featurecontrols/separator_locations.h"
#include "ui/tabs/paper_summary.h"
#include "ui/tabs/tab_controls.h"

namespace Zqpf {

CCtrlBase* CCtrCreator::Create(const std::string& name, HWND dialog, const std::string& display,
                               void* context) {
    if (CCtrlBase* named = CreateNamedControl(name, dialog, display, context)) return named;
    return CreateByKind(name, dialog, display);
}

// The builders of the feature-specific classes join this chain with their
// classes, in the chain's fixed order; an identifier no builder claims goes
// to the generic class of its kind.
CCtrlBase* CCtrCreator::CreateNamedControl(const std::string& name, HWND dialog,
                                           const std::string& display, void*) {
    using Builder = CCtrlBase* (CCtrCreator::*)(const std::string&, HWND, const std::string&);
    static const Builder kChain[] = {
        &CCtrCreator::CreateStoredJobControls,  // step 2
        &CCtrCreator::CreatePaperSummaryControls,
        &CCtrCreator::CreateSeparatorControls,        // step 4
        &CCtrCreator::CreateEMailControls,            // step 9
        &CCtrCreator::CreateCustomPaperSizeControls,  // step 26
    };
    for (Builder builder : kChain) {
        if (CCtrlBase* control = (this->*builder)(name, dialog, display)) return control;
    }
    // The feature-specific controls of the property-sheet tabs.
    if (CCtrlBase* control = CreateTabPageControl(m_info, m_data, name, dialog, display))
        return control;
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateStoredJobControls(const std::string& name, HWND dialog,
                                                const std::string&) {
    if (name == "EDT_D005_MailboxNumber")
        return new (std::nothrow) CEditBox_MailBoxNumber(m_info, m_data, dialog, name);
    if (name == "EDT_D005_MailboxPassword")
        return new (std::nothrow) CEditBoxSBCS(m_info, m_data, dialog, name);
    if (name == "SPN_T013_Copies")
        return new (std::nothrow) CSpinEditBox_Copies(m_info, m_data, dialog, name);
    if (name == "EDT_T013_SpecifyZoomValue")
        return new (std::nothrow) CEditBox_ApplicationZoom(m_info, m_data, dialog, name);
    if (name == "CHK_T013_ApplicationZoom")
        return new (std::nothrow) CCheckBox_ApplicationZoom(m_info, m_data, dialog, name);
    if (name == "EDT_D002_SecurePrintUserID" || name == "EDT_D003_SecurePrintUserID")
        return new (std::nothrow) CEditBox_SecurePrintUserID(m_info, m_data, dialog, name);
    if (name == "EDT_D002_SecurePrintPasscode")
        return new (std::nothrow) CEditBox_SecurePrintPasscode(m_info, m_data, dialog, name);
    if (name == "EDT_D002_RetrieveDocName" || name == "EDT_D003_RetrieveDocName" ||
        name == "EDT_D004_RetrieveDocName" || name == "EDT_D005_RetrieveDocName")
        return new (std::nothrow) CEditBoxMBCS_DocName(m_info, m_data, dialog, name);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreatePaperSummaryControls(const std::string& name, HWND dialog,
                                                   const std::string&) {
    if (name == "EDT_T003_PaperSummary" || name == "EDT_D007_PaperSummary" ||
        name == "EDT_D009_PaperSummary")
        return new (std::nothrow) CEditBox_PaperSummary(m_info, m_data, dialog, name);
    if (name == "CMB_D007_PaperSize")
        return new (std::nothrow) CComboBox_PaperSize(m_info, m_data, dialog, name);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateSeparatorControls(const std::string& name, HWND dialog,
                                                const std::string&) {
    if (name == "EDT_D008_SeparatorLocations")
        return new (std::nothrow) CEditBox_SeparatorLocations(m_info, m_data, dialog, name);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateEMailControls(const std::string& name, HWND dialog,
                                            const std::string& display) {
    if (name == "EDT_D027_EMailAddress")
        return new (std::nothrow) CEditBox_EmailAddress(m_info, m_data, dialog, name);
    if (name == "BTN_D027_OK")
        return new (std::nothrow) CButton_EmailAddressOk(m_info, m_data, dialog, name, display);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateCustomPaperSizeControls(const std::string& name, HWND dialog,
                                                      const std::string& display) {
    if (name == "SPN_D034_CustomPageWidth" || name == "SPN_D034_CustomPageLength")
        return new (std::nothrow) CSpinEditBox_Decimal(m_info, m_data, dialog, name, 1, 10, true);
    if (name == "TXT_D034_UNITCUSTOMPAGEWIDTH" || name == "TXT_D034_UNITCUSTOMPAGELENGTH")
        return new (std::nothrow) CStaticText_Units(m_info, m_data, dialog, name, display, 0);
    if (name == "RBN_D034_CustomPageUnits")
        return new (std::nothrow)
            CRadioButtons_Units(m_info, m_data, dialog, name, kTitleSuffixColon);
    return nullptr;
}

CMenuEntry* CCtrCreator::CreateMenu(HWND dialog, LONG kind, const std::string& name, WORD firstId) {
    CMenuEntry* entry = nullptr;
    if (kind == kKindMenu) {
        entry = new (std::nothrow) CMenu(m_info, m_data, dialog, name, firstId);
    } else if (kind == kKindMenuSeparator) {
        entry = new (std::nothrow) CMenuSeparator(m_info, m_data, dialog, name, firstId);
    } else if (kind == kKindMenuItem) {
        std::string feature;
        try {
            if (m_data != nullptr) m_data->GetLayoutFeature(name, feature);
        } catch (const std::invalid_argument&) {
            feature.clear();
        }
        std::vector<std::string> action;
        const bool hasAction = m_data != nullptr && !feature.empty() &&
                               m_data->GetFeatureDDAttribute(feature, "*Action:", action) == S_OK;
        if (hasAction) {
            entry = new (std::nothrow) CMenuAction(m_info, m_data, dialog, name, firstId);
        } else {
            entry = new (std::nothrow) CMenuItems(m_info, m_data, dialog, name, firstId);
        }
        // An item whose whole feature the rules hide is left out.
        if (entry != nullptr && entry->GetDisplayState() == kShowHidden) {
            delete entry;
            return nullptr;
        }
    }
    if (entry != nullptr) entry->Build();
    return entry;
}

CCtrlBase* CCtrCreator::CreateEditBoxByInputType(const std::string& name, HWND dialog) {
    if (m_data == nullptr) return nullptr;
    std::string feature;
    try {
        if (!m_data->GetLayoutFeature(name, feature)) return nullptr;
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    std::vector<std::string> type;
    if (m_data->GetFeatureDDAttribute(feature, "*InputType:", type) != S_OK || type.empty())
        return nullptr;
    if (type.front() == "Text") return new (std::nothrow) CEditBox(m_info, m_data, dialog, name);
    if (type.front() == "Integer")
        return new (std::nothrow) CEditBox_Value(m_info, m_data, dialog, name);
    return nullptr;
}

CCtrlBase* CCtrCreator::CreateByKind(const std::string& name, HWND dialog,
                                     const std::string& display) {
    if (m_data == nullptr) return nullptr;
    LONG kind = 0;
    try {
        kind = m_data->GetLayoutTypeID(name);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    switch (kind) {
        case kKindStaticText:
            return new (std::nothrow) CStaticText(m_info, m_data, dialog, name, display, 0);
        case kKindStaticTextWithGroup:
            return new (std::nothrow)
                CStaticTextWithGroup(m_info, m_data, dialog, name, display, 0);
        case kKindStaticTextTitle:
            return new (std::nothrow)
                CStaticTextTitle(m_info, m_data, dialog, name, display, kTitleSuffixColon);
        case kKindStaticTextDescription:
            return new (std::nothrow)
                CStaticTextDescription(m_info, m_data, dialog, name, display, 0);
        case kKindComboBox:
            return new (std::nothrow) CComboBox(m_info, m_data, dialog, name);
        case kKindIconicComboBox:
            return new (std::nothrow) CIconicComboBox(m_info, m_data, dialog, name);
        case kKindEditBox:
            return CreateEditBoxByInputType(name, dialog);
        case kKindRadioButtons:
            return new (std::nothrow)
                CRadioButtons(m_info, m_data, dialog, name, kTitleSuffixColon);
        case kKindRadioButtonsWithGroup:
            return new (std::nothrow) CRadioButtons_withGroupBox(m_info, m_data, dialog, name);
        case kKindSpinEditBox:
            return new (std::nothrow) CSpinEditBox(m_info, m_data, dialog, name);
        case kKindPushButton:
            return new (std::nothrow) CButton(m_info, m_data, dialog, name, display);
        case kKindCheckBox:
            return new (std::nothrow) CCheckBox(m_info, m_data, dialog, name);
        case kKindStaticControl:
            return new (std::nothrow) CStaticControl(m_info, m_data, dialog, name);
        default:
            // Lists, bitmaps, icons, time pickers, sliders and trees get
            // their generic classes with those classes; until then, and for the
            // kinds that never make a control (menus, single radio buttons,
            // nodes, containers), none.
            return nullptr;
    }
}

}  // namespace Zqpf
