// The UI commands that open a dialog or a nested property sheet modally.
// Each takes a snapshot of every current option before the window opens and
// puts it back when the window ends with Cancel, then repairs the few
// settings a plain restore leaves inconsistent.  Commands are built on the
// stack by the control or page that runs them, run once and destroyed; they
// own nothing but the snapshot, which lives only inside one Execute.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/types.h"
#include "platform/window.h"
#include "ui/tabs/ui_command_default.h"

namespace Zqpf {

class CDspDlg;
class CDspPropSheet;
class IDataMgr;

// The snapshot of all current options.
class CUICmd_SettingsBackup : public CUICommand {
  public:
    explicit CUICmd_SettingsBackup(IDataMgr* data) : m_data(data) {}
    ~CUICmd_SettingsBackup() override;
    CUICmd_SettingsBackup(const CUICmd_SettingsBackup&) = delete;
    CUICmd_SettingsBackup& operator=(const CUICmd_SettingsBackup&) = delete;

    // Takes the snapshot (a previous one is freed); 1.
    LONG Execute() override;
    // Puts the snapshot back; it stays held.  1 (0 without a snapshot).
    virtual LONG Restore();
    // Frees the snapshot.
    void Free();
    bool HasSnapshot() const { return m_snapshot != nullptr; }

  private:
    IDataMgr* m_data;
    std::unique_ptr<std::map<std::string, std::string>> m_snapshot;
};

// Opens one dialog display; Cancel restores the settings.
class CUICmd_OpenDlg : public CUICommand {
  public:
    // The dialog is borrowed (its creator deletes it after Execute) and may
    // be null.
    CUICmd_OpenDlg(CDspDlg* dialog, IDataMgr* data)
        : m_pDlg(dialog), m_backup(data), m_data(data) {}

    // 0 without a dialog, else the dialog's closing code.
    LONG Execute() override;

  protected:
    // After the restore of a cancelled dialog.
    virtual void AfterCancel() {}

    CDspDlg* m_pDlg;
    CUICmd_SettingsBackup m_backup;
    IDataMgr* m_data;
};

// The job-type dialogs: a cancelled dialog without the text its job type
// needs falls back to a normal job.
class CUICmd_OpenDlg_JobType : public CUICmd_OpenDlg {
  public:
    CUICmd_OpenDlg_JobType(CDspDlg* dialog, IDataMgr* data, const std::string& name)
        : CUICmd_OpenDlg(dialog, data), m_name(name) {}

  protected:
    void AfterCancel() override;

  private:
    const std::string& m_name;
};

// The paper-size dialogs: a cancelled dialog re-applies the restored paper
// and output sizes through the constraint engine, messages parented to the
// control that opened it.
class CUICmd_OpenDlg_CustomPaperSize : public CUICmd_OpenDlg {
  public:
    CUICmd_OpenDlg_CustomPaperSize(CDspDlg* dialog, IDataMgr* data, HWND owner)
        : CUICmd_OpenDlg(dialog, data), m_owner(owner) {}

  protected:
    void AfterCancel() override;

  private:
    HWND m_owner;
};

// The e-mail confirmation dialog: cancelled without an address, the mail
// notice is switched off when the constraint engine accepts it.
class CUICmd_OpenDlg_EmailJobConfirmation : public CUICmd_OpenDlg {
  public:
    using CUICmd_OpenDlg::CUICmd_OpenDlg;

  protected:
    void AfterCancel() override;
};

// Opens a nested property sheet, on the page the feature's "*Action:" names
// third when it has three values.
class CUICmd_OpenPropSheet : public CUICommand {
  public:
    CUICmd_OpenPropSheet(CDspPropSheet* sheet, IDataMgr* data, const std::string& feature)
        : m_pDlg(sheet), m_backup(data), m_data(data), m_feature(feature) {}

    LONG Execute() override;

  private:
    CDspPropSheet* m_pDlg;
    CUICmd_SettingsBackup m_backup;
    IDataMgr* m_data;
    std::string m_feature;
};

// Sets every pair of the constraint engine's answer for `feature` =
// `option`, in order, when it accepts the change (or always, with `always`).
void ApplyConfirmedChange(IDataMgr* data, const std::string& feature, const std::string& option,
                          bool always);

}  // namespace Zqpf
