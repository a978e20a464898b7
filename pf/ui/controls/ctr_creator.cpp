#include "ui/controls/ctr_creator.h"

#include <new>
#include <stdexcept>

#include "framework/devicemodel/data_mgr.h"
#include "ui/controls/ctrl_button.h"

namespace Zqpf {

CCtrlBase* CCtrCreator::Create(const std::string& name, HWND dialog, const std::string& display,
                               void* context) {
    if (CCtrlBase* named = CreateNamedControl(name, dialog, display, context)) return named;
    return CreateByKind(name, dialog, display);
}

// The builders of the feature-specific classes join this chain with their
// classes, in the chain's fixed order; an identifier no builder claims goes
// to the generic class of its kind.
CCtrlBase* CCtrCreator::CreateNamedControl(const std::string&, HWND, const std::string&, void*) {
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
        case kKindPushButton:
            return new (std::nothrow) CButton(m_info, m_data, dialog, name, display);
        case kKindCheckBox:
            return new (std::nothrow) CCheckBox(m_info, m_data, dialog, name);
        case kKindStaticControl:
            return new (std::nothrow) CStaticControl(m_info, m_data, dialog, name);
        default:
            // Combo boxes, lists, edit and spin boxes, radio buttons,
            // bitmaps, icons, time pickers, sliders and trees get their
            // generic classes with those classes; until then, and for the
            // kinds that never make a control (menus, single radio buttons,
            // nodes, containers), none.
            return nullptr;
    }
}

}  // namespace Zqpf
