// Icon controls, the slider and the time picker.
//  - `CIconCtrl` paints up to two icons of the resource library into its
//    dialog item: a background and an icon over it; its tool tip is the
//    title followed by the current option's name.
//  - `CClickIconCtrl` is a picture button: the icon is the current option's
//    "*Icon:", the background shows the normal, hover and pressed states,
//    and a release after a press on it steps the feature to its next
//    selectable option.
//  - `CSliderCtrl` drives a track bar from a numeric feature (range, value,
//    page steps and ticks of "*Frequency:").
//  - `CTimeCtrl` drives a date-time picker that edits a time of day stored
//    as hour * 256 + minute.
#pragma once

#include <string>
#include <utility>

#include "platform/gdi.h"
#include "platform/library.h"
#include "platform/window.h"
#include "ui/controls/ctrl_base.h"

namespace Zqpf {

// The backgrounds of a picture button: normal, pressed, hover.
constexpr LONG kIconBackgroundNormal = 28300;
constexpr LONG kIconBackgroundPressed = 28301;
constexpr LONG kIconBackgroundHover = 28302;

class CIconCtrl : public CCtrlBase {
  public:
    using Pair = std::pair<int, int>;

    CIconCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);
    ~CIconCtrl() override;

    bool Initialize(CToolTip* toolTip) override;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    int OnToolTipText(CMsgInfo& message) override;
    bool IsToolTipEnabled() override { return m_toolTipEnabled; }

    virtual void SetIconID(LONG id) { m_iconId = id; }
    virtual void SetBackgroundIconID(LONG id) { m_backgroundId = id; }
    virtual LRESULT WindowProc(CMsgInfo& message);
    virtual bool Redraw();
    virtual void SetToolTip(CToolTip* toolTip) { m_toolTip = toolTip; }
    virtual CToolTip* GetToolTip() const { return m_toolTip; }
    virtual void UpdateToolTipText();
    virtual Pair GetIconPosition() { return {0, 0}; }
    virtual Pair GetBackgroundPosition() { return {0, 0}; }
    virtual Pair GetBackgroundSize() { return {40, 40}; }
    virtual Pair GetIconSize() { return {32, 32}; }
    virtual void DrawIcon(HMODULE module, HDC dc, LONG id, Pair position, Pair size);
    virtual Pair ScaleToDevice(HDC dc, Pair value);
    virtual int OnPaint();
    virtual RECT GetRectInDialog();
    virtual bool NeedsRedraw(BYTE, bool) { return true; }
    virtual LRESULT CallPreviousProc(CMsgInfo& message);
    virtual void Subclass();
    virtual void UpdateIconID() {}

    LONG GetIconID() const { return m_iconId; }
    LONG GetBackgroundIconID() const { return m_backgroundId; }
    const std::u16string& GetToolTipText() const { return m_toolTipText; }

  protected:
    static LRESULT IconWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RestoreWindowProc();

    WNDPROC m_previous = nullptr;
    LONG m_iconId = 0;
    LONG m_backgroundId = 0;
    CToolTip* m_toolTip = nullptr;
    std::u16string m_toolTipText;
    bool m_toolTipEnabled = true;
};

class CClickIconCtrl : public CIconCtrl {
  public:
    // Click states.
    static constexpr LONG kNormal = 0;
    static constexpr LONG kHover = 1;
    static constexpr LONG kPressed = 2;
    static constexpr LONG kReleased = 3;

    CClickIconCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                   int iconX, int iconY);

    int OnActivate(CMsgInfo& message) override;
    LRESULT WindowProc(CMsgInfo& message) override;
    Pair GetIconPosition() override { return PressOffset({m_iconX, m_iconY}); }
    void UpdateIconID() override { SetIconID(GetOptionIconID()); }

    virtual void DisableDoubleClicks();
    virtual void OnSetCursor();
    virtual void OnLButtonDown();
    virtual void OnLButtonUp(CMsgInfo& message);
    virtual void OnMouseMove();
    virtual void OnMouseLeave();
    virtual int OnClick(CMsgInfo& message) override;
    virtual void TrackMouseLeave();
    virtual LONG GetOptionIconID();
    virtual void UpdateBackground();
    virtual Pair PressOffset(Pair position);

    LONG GetClickState() const { return m_clickState; }

  private:
    LONG m_clickState = kNormal;
    int m_iconX;
    int m_iconY;
};

class CSliderCtrl : public CCtrlBase {
  public:
    CSliderCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);

    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int OnHScroll(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    void UpdateValue() override;

    virtual int OnPositionChanged(CMsgInfo& message);
    virtual LONG PositionToValue(LONG position) { return position; }
    virtual LONG ValueToPosition(LONG value) { return value; }
    virtual int StepUp(CMsgInfo& message);
    virtual int StepDown(CMsgInfo& message);
    virtual void ReadFrequency();
    virtual int GetFrequency() const { return m_frequency; }

  private:
    int Step(CMsgInfo& message, LONG delta);

    int m_frequency = 1;
};

class CTimeCtrl : public CCtrlBase {
  public:
    CTimeCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);

    bool IsControlWindow(HWND window) const override;
    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int OnDateTimeChange(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    void UpdateValue() override;

    HWND GetPickerChild() const { return m_child; }

  private:
    HWND m_child = nullptr;
};

// The stored form of a time of day: hour in bits 8 to 15, minute in 0 to 7.
constexpr LONG PackTimeOfDay(int hour, int minute) { return (hour << 8) | minute; }

}  // namespace Zqpf
