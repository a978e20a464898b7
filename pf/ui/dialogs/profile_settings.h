// The colour-profile page: the monitor profile and the input-image
// profile, each one of the model's options or an ICC profile file chosen
// from disk.  Every path to a file the page lets stand is a valid profile:
// a bad file is dropped wherever it turns up (page activation, a changed
// choice, the file dialog), the user is told, and the profile falls back.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

// One profile of the page.
struct ProFilePair {
    const char* profileFeature;  // "ProfileMonitor", "ProfileInputImage"
    const char* pathFeature;     // "MonitorICCSetting", "InputImageICCSetting"
    const char* browseButton;
    const char* fallback;  // the profile after a bad file on page activation
};
const ProFilePair& MonitorProFile();
const ProFilePair& InputImageProFile();

// 0 when the file is a valid profile, else the check's negative reason
// (-2 cannot be opened, -10 empty or too long, -1 when the check gave none).
LONG CheckIccProfile(IDataMgr* data, const std::string& pathFeature, const std::u16string& path);

// Tells the user that the profile file is bad: the text after the path's
// last backslash is named.  A non-empty path without a backslash shows
// nothing and answers -1; otherwise the message's answer.
int ShowIccProfileError(IDataMgr* data, HWND owner, const std::u16string& path, LONG code);

// Checks of a change: 0 when there is nothing to report, else the check's
// negative reason.  The settings-change checks act when "ProFileSettings"
// becomes "ICCFile" and the profile names its file; the profile-change
// checks when the profile becomes "FileName".
LONG CheckMonitorIccOnSettingsChange(IDataMgr* data, const std::string& feature,
                                     const std::string& option);
LONG CheckInputIccOnSettingsChange(IDataMgr* data, const std::string& feature,
                                   const std::string& option);
LONG CheckMonitorIccOnProfileChange(IDataMgr* data, const std::string& feature,
                                    const std::string& option);
LONG CheckInputIccOnProfileChange(IDataMgr* data, const std::string& feature,
                                  const std::string& option);

class CDlgProFileSettings : public CDspPropPage {
  public:
    using CDspPropPage::CDspPropPage;
    INT_PTR OnSetActive(CMsgInfo& message) override;
    // The activation's check of both stored files.
    void DropBadProfileFiles();
};

// The page's handlers: the data manager's, with the profile files checked
// after every quiet resolution and every confirmed change.
class CCstHandler_ProFile : public CCstHandler_Override {
  public:
    CCstHandler_ProFile(ICstHandler* wrapped, IDataMgr* data, HWND owner, bool settingsKind)
        : CCstHandler_Override(wrapped), m_data(data), m_owner(owner), m_settings(settingsKind) {}
    // The quiet resolution.
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;

  private:
    LONG RunCheck(bool monitor, const std::string& feature, const std::string& option);

    IDataMgr* m_data;
    HWND m_owner;
    bool m_settings;
};
class CCstHandler_ProFile_RadioButtons : public CCstHandler_ProFile {
  public:
    CCstHandler_ProFile_RadioButtons(ICstHandler* wrapped, IDataMgr* data, HWND owner)
        : CCstHandler_ProFile(wrapped, data, owner, true) {}
};
class CCstHandler_ProFile_ComboBox : public CCstHandler_ProFile {
  public:
    CCstHandler_ProFile_ComboBox(ICstHandler* wrapped, IDataMgr* data, HWND owner)
        : CCstHandler_ProFile(wrapped, data, owner, false) {}
};

class CRadioButtons_ProFileSettings : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    ~CRadioButtons_ProFileSettings() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_ProFile_RadioButtons> m_handler;
};

class CComboBox_ProFile : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CComboBox_ProFile() override;
    bool Initialize(CToolTip* toolTip) override;
    // The options, and the stored file's name as the last entry whenever a
    // path is stored; that entry is selected while the profile is
    // "FileName".
    void Update(BYTE flags, bool valueChanged) override;
    void GetCurrentOptionText(std::u16string& text) override;
    // The name of the file stored for the bound profile; empty without one.
    std::u16string StoredFileName();

  private:
    std::unique_ptr<CCstHandler_ProFile_ComboBox> m_handler;
};

class CButton_BrowseProFile : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
    const std::u16string& GetTitleText() override;
    // Asks for a profile file until a valid one is chosen or the dialog is
    // cancelled; stores it with the profile set to "FileName".
    virtual void Browse();
};

}  // namespace Zqpf
