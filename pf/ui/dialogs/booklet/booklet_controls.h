// The booklet list and icon of the basic tab: the list hides the booklets
// the page layout or the booklet finishing rules out.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_icon.h"
#include "ui/dialogs/booklet/booklet_options.h"

namespace Zqpf {

// Hides "On", "OnFold" and "OnFoldAndStaple" of "Booklet" when the poster
// and booklet button, the page layout or its booklet option cannot be
// used, and the folding ones when booklet finishing or its matching option
// cannot.
class CCstHandler_Booklet : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    bool CollectConstrainedOptions(void* reserved, DWORD reservedValue, const std::string& feature,
                                   CCstOptionsInfo* options) override;
};

class CComboBox_Booklet : public CIconicComboBox {
  public:
    using CIconicComboBox::CIconicComboBox;
    ~CComboBox_Booklet() override;
    // Bound to "Booklet" whatever the layout names.
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_Booklet> m_handler;
};

class CClickIconCtrl_Booklet : public CClickIconCtrl {
  public:
    using CClickIconCtrl::CClickIconCtrl;
    ~CClickIconCtrl_Booklet() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_Booklet> m_handler;
};

}  // namespace Zqpf
