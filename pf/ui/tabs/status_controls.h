// The controls of the main tabs that reach outside the driver: the
// printer-status button (the status program or the device's web page), the
// link picture that shows while the status program reports a live link,
// the output combo boxes and the load-settings button that move up on a
// model without finisher, the latter greyed while no favourite is stored.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/tabs/bidi_exe.h"

namespace Zqpf {

// Starts the printer-status program, or opens the device's web page when
// the button's feature is another than "InvokeBidi".
class CButton_PrinterStatus : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;

  protected:
    // The device's network address (read-back mode 2); false when it
    // cannot be read.
    virtual bool ReadDeviceAddress(std::string& address);
};

// The factory's constructor call; none when memory runs out.
CButton_PrinterStatus* NewPrinterStatusButton(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                              const std::string& name, const std::string& display);

// The link picture polls the status program's "BidiLink" value every five
// seconds (timer 1 of its window) while bidirectional communication is on,
// and shows only while that value is 1.  A click starts the status program.
class CActionBitmap_BidiLink : public CActionBitmap {
  public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPollMilliseconds = 5000;
    static constexpr UINT kRefreshMessage = 0x8001;

    using CActionBitmap::CActionBitmap;
    ~CActionBitmap_BidiLink() override;

    bool Initialize(CToolTip* toolTip) override;
    int Refresh(CMsgInfo& message) override;
    LRESULT OnWindowMessage(CMsgInfo& message) override;
    int OnBitmapClick(CMsgInfo& message) override;
    // Hidden and disabled while the link is not live, so a repaint keeps
    // what the last poll found.
    LONG GetDisplayState() override;

    bool IsWatching() const { return m_watcher != nullptr; }
    DWORD GetLinkState() const { return m_linkState; }

  private:
    std::unique_ptr<BidiKeyReference> m_watcher;
    DWORD m_linkState = 0;
};

// The maker's logo on the paper/output tab: sized to its bitmap when the
// page activates, and a click opens the maker's web site.
class CActionBitmap_Corporation : public CActionBitmap {
  public:
    using CActionBitmap::CActionBitmap;

    int OnActivate(CMsgInfo& message) override;
    int OnBitmapClick(CMsgInfo& message) override;
    // The number of the feature's "*Bitmap:" (a bare number or a library
    // reference); 0 when there is none.
    LONG GetBitmapID() override;
};

// The address of the device's own web page for a network address the
// device reported: "http://" + address + "/", an IPv6 address in brackets;
// empty for an address that cannot name a host.
std::u16string DeviceWebPageAddress(const std::string& address);

// The two output combo boxes share their initialisation.
class CComboBox_OutputColor : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip) override;
};
class CComboBox_OutputMethod : public CComboBox_OutputColor {
  public:
    using CComboBox_OutputColor::CComboBox_OutputColor;
};

// Greys the load-settings feature while the printer has no stored
// favourite.
class CCstHandler_OpenLoadSetting : public CCstHandler_Override {
  public:
    CCstHandler_OpenLoadSetting(IDataMgr* data, ICstHandler* wrapped)
        : CCstHandler_Override(wrapped), m_data(data) {}
    LONG GetFeatureState(const std::string& feature) override;

  private:
    IDataMgr* m_data;
};

class CButton_OpenLoadSetting : public CButton {
  public:
    using CButton::CButton;
    ~CButton_OpenLoadSetting() override;
    bool Initialize(CToolTip* toolTip) override;

  private:
    std::unique_ptr<CCstHandler_OpenLoadSetting> m_handler;
};

}  // namespace Zqpf
