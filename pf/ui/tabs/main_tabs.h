// The basic, paper/output and configuration tabs, and the small helpers
// these tabs and many of their controls share.
//
// The basic and paper/output tabs start the printer-status program when
// the sheet opens on a printer whose status link is on, keep the user on
// the page while the job type lacks its data, and save the settings as the
// built-in "Previous" favourite on every apply.  The configuration tab
// resets the features of the user-details dialog whenever one of the two
// "DisplayPreviousAccountSettings" options has changed since it was shown.
#pragma once

#include <string>

#include "platform/types.h"
#include "platform/window.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

class CCtrlBase;
class IDataMgr;

// The window property that names a display or control object's class, for
// the host's text view of a sheet.  Its value is a static wide string.
inline constexpr char16_t kDisplayClassProperty[] = u"KelDisplayClass";
void SetDisplayClassName(HWND window, const char16_t* name);
// The window property that holds the text an owner-drawn field draws (the
// favourites combo's name with its changed mark), for the same view.  Its
// value is a wide string the control owns while the property is set.
inline constexpr char16_t kFieldTextProperty[] = u"KelFieldText";
// The class name the property holds; empty when there is none.
std::u16string GetDisplayClassName(HWND window);
// Names the control's own class (its most derived one, without the
// namespace) on its window.
void SetDisplayClassNameOf(const CCtrlBase* control);

// Holds the tab's data manager for the start of the printer-status program.
class CBidiADCInitializer {
  public:
    explicit CBidiADCInitializer(IDataMgr* data) : m_data(data) {}
    virtual ~CBidiADCInitializer() = default;
    IDataMgr* GetDataMgr() const { return m_data; }

  private:
    IDataMgr* m_data;
};

// The feature's current option is exactly `option`; false when it cannot
// be read.
bool IsFeatureValue(IDataMgr* data, const std::string& feature, const std::string& option);
// The printer-status program may start: not in a protected process, and
// the feature set's status-link feature is "On".
bool IsProtectedModeRestricted(IDataMgr* data);
// Writes the program's settings and starts it; failures are not reported.
void LaunchPrinterBidi(const CBidiADCInitializer& initializer);
// The current settings become the values of the "Previous" favourite.
void SavePreviousSettings(IDataMgr* data);
// The offset by which controls move on a model without finisher; false
// (and {0, 0}) when they stay.
struct NoFinisherOffset {
    int32_t horizontal = 0;
    int32_t vertical = 0;
};
bool GetNoFinisherOffset(IDataMgr* data, NoFinisherOffset& offset);

// The basic and paper/output tabs share every body; the basic tab also
// shows tool tips whatever "pfsst_UseToolTip" says.
class CTabPaperOutput : public CDspTab {
  public:
    CTabPaperOutput(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CTabPaperOutput() override;

    INT_PTR OnInitDialog(CMsgInfo& message) override;
    bool Validate(CMsgInfo& message) override;
    INT_PTR OnApply(CMsgInfo& message) override;

    const CBidiADCInitializer& GetBidiInitializer() const { return m_bidi; }

  protected:
    virtual const char16_t* ClassName() const { return u"CTabPaperOutput"; }

  private:
    CBidiADCInitializer m_bidi;
};

class CTabBasic : public CTabPaperOutput {
  public:
    using CTabPaperOutput::CTabPaperOutput;
    bool IsToolTipEnabled() override { return true; }

  protected:
    const char16_t* ClassName() const override { return u"CTabBasic"; }
};

class CTabConfiguration : public CDspTab {
  public:
    using CDspTab::CDspTab;

    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnApply(CMsgInfo& message) override;

    const std::string& GetKeptAdmin() const { return m_admin; }
    const std::string& GetKeptUser() const { return m_user; }

  private:
    void ReadAccountOptions(std::string& admin, std::string& user);
    // Every feature of the user-details dialog back to its single default.
    void ResetUserDetailFeatures();

    std::string m_admin;
    std::string m_user;
};

}  // namespace Zqpf
