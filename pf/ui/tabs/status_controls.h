// The controls of the main tabs that reach outside the driver: the
// printer-status button (the status program or the device's web page), the
// link picture that shows while the status program reports a live link,
// the output combo boxes and the load-settings button that move up on a
// model without finisher, the latter greyed while no favourite is stored.
#pragma once

#include <memory>
#include <string>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/tabs/bidi_exe.h"

namespace Zqpf {

class CButton_PrinterStatus : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
};

// The factory's constructor call; none when memory runs out.
CButton_PrinterStatus* NewPrinterStatusButton(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                              const std::string& name, const std::string& display);

// The link picture polls the status program's "BidiLink" value every five
// seconds (timer 1 of its window) while bidirectional communication is on.
class CActionBitmap_BidiLink : public CStaticControl {
  public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPollMilliseconds = 5000;
    static constexpr UINT kRefreshMessage = 0x8001;

    using CStaticControl::CStaticControl;
    ~CActionBitmap_BidiLink() override;

    bool Initialize(CToolTip* toolTip) override;
    int Refresh(CMsgInfo& message) override;
    int OnClick(CMsgInfo& message) override;
    // Every message of the picture's window passes here first.
    virtual void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

    bool IsWatching() const { return m_watcher != nullptr; }
    DWORD GetLinkState() const { return m_linkState; }

  private:
    class Subclass : public CSubClassBase {
      public:
        explicit Subclass(CActionBitmap_BidiLink& owner) : m_owner(owner) {}
        LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

      private:
        CActionBitmap_BidiLink& m_owner;
    };

    std::unique_ptr<BidiKeyReference> m_watcher;
    DWORD m_linkState = 0;
    Subclass m_subclass{*this};
};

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
