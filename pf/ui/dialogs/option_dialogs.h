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

// Dialogs whose open flag is "True" from their initialisation until the
// dialog object goes.
class CDspOpenFlagDlg : public CDspFlaggedDlg {
  public:
    CDspOpenFlagDlg(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission,
                    const char* flag)
        : CDspFlaggedDlg(info, data, name, permission, flag), m_openFlag(flag) {}
    INT_PTR OnInitDialog(CMsgInfo& message) override;

  private:
    const char* m_openFlag;
};

// One class for the booklet-creation and booklet-finishing layouts.
class CDlgBookletCreation : public CDspOpenFlagDlg {
  public:
    CDlgBookletCreation(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                        bool permission)
        : CDspOpenFlagDlg(info, data, name, permission, "IsOpenBookletCreationDialog") {}
};

class CDlgFolding : public CDspOpenFlagDlg {
  public:
    CDlgFolding(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
        : CDspOpenFlagDlg(info, data, name, permission, "IsOpenFoldingDialog") {}
};

// Tool tips always show on a "GWL" driver.
class CDlgTransparencySeparators : public CDspOpenFlagDlg {
  public:
    CDlgTransparencySeparators(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                               bool permission)
        : CDspOpenFlagDlg(info, data, name, permission, "IsOpenTransparencySeparatorsDialog") {}
    bool IsToolTipEnabled() override;
};

// OK remembers the standard paper's long edge while trimming is on, so that
// the trim width keeps its limits when trimming is switched off.
class CDlgTrimmerSquareFold : public CDspOpenFlagDlg {
  public:
    CDlgTrimmerSquareFold(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                          bool permission)
        : CDspOpenFlagDlg(info, data, name, permission, "IsOpenTrimmerSquareFoldDialog") {}
    INT_PTR OnOK(CMsgInfo& message) override;
};

// Tool tips always show, whatever the user's setting.
class CDlgPosterBooklet : public CDspOpenFlagDlg {
  public:
    CDlgPosterBooklet(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission)
        : CDspOpenFlagDlg(info, data, name, permission, "IsOpenPosterBookletDialog") {}
    bool IsToolTipEnabled() override { return true; }
};

}  // namespace Zqpf
