// The watermark editor: its dialog, and its own work: the checks and the
// normalising done on OK before the watermark is stored under its name, the
// Defaults button, and the colour, font and bitmap choosers that write
// "wmColor", "wmLogfont" and "wmBitmap".  The dialog works on the current
// watermark's settings directly; Cancel is the opening command's restore.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_edit.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

class CWaterMarkList;
class IDataMgr;

// Dialog items of the editor's template.
constexpr int kWatermarkNameItem = 41002;
constexpr int kWatermarkBitmapButtonItem = 41011;

// Strings of the "String" libraries the editor loads.
constexpr UINT kWatermarkDefaultName = 21089;
constexpr UINT kWatermarkDefaultText = 21091;
constexpr UINT kWatermarkBitmapFilterText = 41137;
constexpr UINT kWatermarkBitmapFilterPattern = 41138;
constexpr UINT kWatermarkBitmapFallbackFolder = 41140;

// Opening: a new watermark starts from the defaults with the default name
// and text; the preview settings start from the document.
void PrepareWatermarkEditor(IDataMgr* data, CWaterMarkList* list);

// The OK checks and the store, in order; false (with `focusItem` set to
// the dialog item to focus, or 0) when the dialog stays open after the
// message it showed.  On true the watermark is stored, "Watermark" is
// "None" and "IsOpenWatermarkDialog" is "False".
bool SaveEditedWatermark(IDataMgr* data, CWaterMarkList* list, HWND window, int& focusItem);

// The Defaults button: a predefined watermark being edited is reloaded
// (its name kept); anything else returns to the defaults with the default
// text as text and name.
void ResetEditedWatermark(IDataMgr* data, CWaterMarkList* list);

// The choosers; true when the user chose (and the setting was written).
bool ChooseStampColor(IDataMgr* data, HWND owner);
// `dpiX`/`dpiY` the screen's: the stored font is in points.
bool ChooseStampFont(IDataMgr* data, HWND owner, int dpiX, int dpiY);
bool ChooseWatermarkBitmap(IDataMgr* data, HWND owner);

// The preview swallows the mouse message that follows a file dialog's
// closing: set by the bitmap button, taken (and cleared) by the preview.
void NoteFileDialogClosed();
bool TakeFileDialogClosed();

// A name or text of `minimum` to `maximum` UTF-16 units (a maximum of 0:
// none) that is not a non-empty run of white space only.
bool IsWatermarkTextInRange(const std::u16string& text, DWORD minimum, DWORD maximum);

// The watermark editor: the current watermark's name is kept as the old
// name and "IsOpenWatermarkDialog" is "True" before the dialog is shown.
class CDlgEditWatermark : public CDspDlg {
  public:
    CDlgEditWatermark(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                      bool permission);
    CWaterMarkList* GetWaterMarkList() const { return m_list; }
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;

  private:
    CWaterMarkList* m_list;
};

// The name and text boxes: every keystroke reaches the setting at once so
// the preview follows; the checks are made on leaving the box and at OK.
class CEditBox_WmName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    int OnUpdate(CMsgInfo& message) override;
    bool IsInRange(const std::u16string& text) override;
    void ShowInputError() override;
};

// A new position clears the offsets before the position is set.
class CRadioButtons_WmPosition : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    int OnCommand(CMsgInfo& message) override;
};

class CButton_OpenStampColor : public CButton {
  public:
    using CButton::CButton;
    const std::u16string& GetTitleText() override { return OpenerTitleText(); }
    int OnCommand(CMsgInfo& message) override;
    virtual bool OpenCommonDialog();
};

class CButton_OpenStampFont : public CButton {
  public:
    using CButton::CButton;
    const std::u16string& GetTitleText() override { return OpenerTitleText(); }
    int OnCommand(CMsgInfo& message) override;
    virtual bool OpenCommonDialog();
};

class CButton_OpenSelectBitmap : public CButton {
  public:
    using CButton::CButton;
    const std::u16string& GetTitleText() override { return OpenerTitleText(); }
    int OnCommand(CMsgInfo& message) override;
    virtual bool OpenCommonDialog();
};

class CButton_DefaultWatermark : public CButton {
  public:
    using CButton::CButton;
    int RunDefault() override;
};

}  // namespace Zqpf
