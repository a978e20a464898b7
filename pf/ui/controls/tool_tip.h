// The tool tip of a display and the key handling of edit boxes.
//
// `CToolTip` wraps the platform's tool-tip window: each display embeds one
// and creates its window when the dialog window is attached; controls
// register their windows with it and supply the texts on demand.
// `CHotKeyEvent` runs on every key message of an edit box or editable combo
// box: it makes the help key and the dialog's access keys respect the
// content check of the control that has the focus, and marks the moments
// when a "Defaults" or "Cancel" kind of button is pressed by key.
#pragma once

#include <string>

#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

class CCtrlBase;
class CMsgInfo;
class IDataMgr;

class CToolTip {
  public:
    CToolTip() = default;
    virtual ~CToolTip() = default;
    CToolTip(const CToolTip&) = delete;
    CToolTip& operator=(const CToolTip&) = delete;

    // Creates the tool-tip window for `owner`; a `maxWidth` of 0 leaves the
    // tip width alone.  False when the window cannot be made.
    virtual bool Create(HWND owner, int maxWidth);
    virtual bool AddToolRect(UINT_PTR id, const RECT& rect, const char16_t* text);
    virtual bool AddToolWithText(HWND tool, const char16_t* text);
    // The owner supplies the text on demand (TTN_GETDISPINFOW).
    virtual bool AddTool(HWND tool);
    virtual LRESULT UpdateToolText(HWND tool, const char16_t* text);
    virtual LRESULT UpdateRectText(UINT_PTR id, const char16_t* text);
    virtual LRESULT NewToolRect(UINT_PTR id, const RECT& rect);
    virtual LRESULT Update();

    HWND GetWindow() const { return m_window; }
    HWND GetOwner() const { return m_owner; }
    UINT GetToolInfoSize() const { return m_toolInfoSize; }

  private:
    LRESULT Send(UINT message, UINT flags, UINT_PTR id, const RECT* rect, bool withModule,
                 const char16_t* text);

    HWND m_owner = nullptr;
    HWND m_window = nullptr;
    UINT m_toolInfoSize = 72;
};

class CHotKeyEvent {
  public:
    CHotKeyEvent(CMsgInfo& message, IDataMgr* data, CCtrlBase* control, HWND controlWindow,
                 HWND dialog)
        : m_message(message),
          m_data(data),
          m_control(control),
          m_controlWindow(controlWindow),
          m_dialog(dialog) {}
    virtual ~CHotKeyEvent() = default;

    // 1 handled (the caller answers the message itself), 0 not handled.
    virtual int OnKey();

  protected:
    CMsgInfo& m_message;
    IDataMgr* m_data;
    CCtrlBase* m_control;
    HWND m_controlWindow;
    HWND m_dialog;
};

// The favourites dialogs, whose delete button has access key D.
class CHotKeyEvent_DeleteAction : public CHotKeyEvent {
  public:
    using CHotKeyEvent::CHotKeyEvent;
    int OnKey() override;
};

// The key code of an access-key character: digits their own, letters the
// capital letter's; 0 for any other character.
UINT AccessKeyCode(char c);

}  // namespace Zqpf
