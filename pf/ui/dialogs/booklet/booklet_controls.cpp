/*
 * Narrows the "Booklet" options by the state of other features and ties a list and an icon to that
 * rule. Initialize runs the base class first, then wraps the data manager's constraint handler in
 * a new one and hands a raw pointer to it to new display information. When options are collected,
 * the wrapped rules go first and hide entries are added after them. The display information must
 * be dropped before its handler is replaced or destroyed.
 */
#include "ui/dialogs/booklet/booklet_controls.h"

#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr LONG kActionHide = 9;

}  // namespace

bool CCstHandler_Booklet::CollectConstrainedOptions(void* reserved, DWORD reservedValue,
                                                    const std::string& feature,
                                                    CCstOptionsInfo* options) {
    if (!CCstHandler_Override::CollectConstrainedOptions(reserved, reservedValue, feature, options))
        return false;
    // Without a list there is nothing to add to, so the wrapped success stands.
    if (options == nullptr) return true;
    ICstHandler* wrapped = GetWrapped();
    auto usable = [&](const std::string& name) {
        return wrapped->IsChangeAllowed(wrapped->GetFeatureState(name));
    };
    // The level of one option of another feature; usable when not listed.
    auto optionUsable = [&](const char* name, const char* option) {
        CCstOptionsInfo listed;
        // A failed collection counts as usable, like an option that is not listed.
        if (!wrapped->CollectConstrainedOptions(nullptr, 0, name, &listed)) return true;
        for (const COptionEntry& entry : listed.GetList())
            if (entry.option == option) return wrapped->IsChangeAllowed(entry.action);
        return true;
    };
    auto hide = [&](std::initializer_list<const char*> hidden) {
        for (const char* option : hidden) options->Add(option, kActionHide, "");
    };
    std::string button;
    try {
        // A missing data manager, an unknown button and an exception end alike: the name is empty
        // and the button test below is skipped.
        if (m_data == nullptr || !m_data->GetLayoutFeature("BTN_T013_OpenPosterBooklet", button))
            button.clear();
    } catch (const std::exception&) {
        button.clear();
    }
    if ((!button.empty() && !usable(button)) || !usable("PageLayout") ||
        !optionUsable("PageLayout", "Booklet")) {
        hide({"On", "OnFold", "OnFoldAndStaple"});
        return true;
    }
    if (!usable("BookletFinishing")) {
        hide({"OnFold", "OnFoldAndStaple"});
        return true;
    }
    // The two options are judged separately, so one can be hidden while the other stays.
    if (!optionUsable("BookletFinishing", "Fold")) hide({"OnFold"});
    if (!optionUsable("BookletFinishing", "FoldAndStaple")) hide({"OnFoldAndStaple"});
    return true;
}

// Members are destroyed after this body, so the display information has to let go of m_handler
// here.
CComboBox_Booklet::~CComboBox_Booklet() { SetDspInfo(nullptr); }

bool CComboBox_Booklet::Initialize(CToolTip* toolTip) {
    const bool result = CIconicComboBox::Initialize(toolTip);
    if (m_data == nullptr) return result;
    // On a repeated call the assignment below destroys the old handler, which the old display
    // information still points to.
    SetDspInfo(nullptr);
    m_handler = std::make_unique<CCstHandler_Booklet>(m_data->GetCstHandler(), m_data);
    SetDspInfo(CDspInfo::Create(m_data, "Booklet", m_handler.get()));
    return result;
}

CClickIconCtrl_Booklet::~CClickIconCtrl_Booklet() { SetDspInfo(nullptr); }

bool CClickIconCtrl_Booklet::Initialize(CToolTip* toolTip) {
    const bool result = CIconCtrl::Initialize(toolTip);
    if (m_data == nullptr) return result;
    SetDspInfo(nullptr);
    m_handler = std::make_unique<CCstHandler_Booklet>(m_data->GetCstHandler(), m_data);
    SetDspInfo(CDspInfo::Create(m_data, "Booklet", m_handler.get()));
    return result;
}

}  // namespace Zqpf
