// Option pages and dialogs that record in a flag feature that they are
// open, and the separators-and-covers dialog, whose OK needs a page list
// while separators are inserted.
#pragma once

#include <string>

#include "ui/entry/dsp_creator.h"

namespace Zqpf {

// The edge-erase page: "IsOpenEdgeErasePropPage" is "True" while it is the
// active page; a page that refuses to be left keeps it "True".
class CPropPageEdgeErase : public CDspPropPage {
  public:
    using CDspPropPage::CDspPropPage;
    INT_PTR OnSetActive(CMsgInfo& message) override;
    INT_PTR OnKillActive(CMsgInfo& message) override;
};

// "IsOpenAdvancedTraySelection" becomes "True" when the dialog opens and
// stays so after it closes, until the dialog object goes.
class CDlgAdvancedTraySelection : public CDspFlaggedDlg {
  public:
    CDlgAdvancedTraySelection(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                              bool permission)
        : CDspFlaggedDlg(info, data, name, permission, "IsOpenAdvancedTraySelection") {}
    INT_PTR OnInitDialog(CMsgInfo& message) override;
};

class CDlgSeparatorsCovers : public CDspFlaggedDlg {
  public:
    CDlgSeparatorsCovers(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                         bool permission)
        : CDspFlaggedDlg(info, data, name, permission, "IsOpenSeparatorsCoversDialog") {}
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    // With separators on and no page typed, message 68 and the dialog stays.
    INT_PTR OnOK(CMsgInfo& message) override;
};

}  // namespace Zqpf
