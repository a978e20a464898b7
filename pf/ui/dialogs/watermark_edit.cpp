/*
 * Runs the watermark editor on the current watermark's settings, which the dialog, its controls
 * and the choosers share instead of passing values to each other. Construction notes the name
 * being edited, opening prepares the settings, and OK first validates the controls and then hands
 * over to the save. The save makes its checks, resets what the chosen type does not use, and only
 * then adds the watermark to the list. The choosers write their setting only after the user has
 * confirmed, and a refresh brings the new value to the controls.
 */
#include "ui/dialogs/watermark_edit.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <vector>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "ui/controls/file_dialogs.h"
#include "ui/docevent/watermark_unidrv.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"
#include "ui/watermark/watermark_list.h"

namespace Zqpf {

namespace {

constexpr DWORD kBitmapDialogFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                                     OFN_NOREADONLYRETURN | OFN_NONETWORKBUTTON | OFN_LONGNAMES;
// CF_INITTOLOGFONTSTRUCT opens the dialog on the stored font; without CF_LIMITSIZE the size limits
// set in ChooseStampFont would be ignored.
constexpr DWORD kFontDialogFlags =
    CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_TTONLY;

// One flag for the whole process, not one for each dialog.
std::atomic<bool> gFileDialogClosed{false};

std::u16string StringLibrary(IDataMgr* data) {
    std::u16string library;
    if (data != nullptr) data->GetLayoutText("String", library);
    return library;
}

// A setting that cannot be read counts as empty, so the checks on OK treat it like a name or path
// that was not entered. Unlike StringLibrary, this needs a non-null `data`.
std::u16string Wide(IDataMgr* data, const char* feature) {
    std::u16string value;
    if (data->GetOptionW(feature, value) != S_OK) value.clear();
    return value;
}

std::u16string LoadString(IDataMgr* data, const std::u16string& library, UINT id) {
    std::u16string text;
    if (!data->LoadResourceString(library, id, text)) text.clear();
    return text;
}

void FocusItem(HWND window, int item) {
    if (HWND control = GetDlgItem(window, item)) SetFocus(control);
}

// The document's paper and orientation for the preview.
void PreviewFollowsDocument(IDataMgr* data) {
    std::string value;
    // Each setting is copied only when it could be read; otherwise the preview keeps the value it
    // had.
    if (data->GetOptionString("PaperSize", value) == S_OK)
        data->SetOptionString("wmPreviewPaperSize", value);
    if (data->GetOptionString("Orientation", value) == S_OK)
        data->SetOptionString("wmPreviewOrientation", value);
}

// The first value of a numeric attribute of the feature, decimal.
bool FirstNumber(IDataMgr* data, const char* feature, const char* attribute, int& number) {
    std::vector<std::string> values;
    if (data->GetFeatureDDAttribute(feature, attribute, values) != S_OK || values.empty())
        return false;
    const std::string& text = values.front();
    // The whole text has to be a number: "72" is accepted, while "72pt" is refused although
    // `number` may already hold 72. Callers must not use `number` after false.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadFont(IDataMgr* data, LOGFONTW& font) {
    BYTE bytes[sizeof(LOGFONTW)] = {};
    DWORD size = sizeof bytes;
    // Only a value of exactly the structure's size is taken; otherwise `font` stays as the caller
    // set it.
    if (data->GetOptionBinary("wmLogfont", bytes, &size) != S_OK || size != sizeof bytes)
        return false;
    std::memcpy(&font, bytes, sizeof font);
    return true;
}

// A bitmap file the print can draw: the reader the job's watermark uses
// judges it (rows bottom-up or top-down alike), so the dialog never refuses
// a file the print draws, nor takes one it would leave out; a file whose
// header announces more rows than it holds is not offered to the user.
bool IsUsableBitmap(const std::u16string& path) {
    return !path.empty() && !LoadDibFile(path, false, 100, true).empty();
}

}  // namespace

void NoteFileDialogClosed() { gFileDialogClosed = true; }
// Reading and clearing are one step, so one closing is reported at most once.
bool TakeFileDialogClosed() { return gFileDialogClosed.exchange(false); }

void PrepareWatermarkEditor(IDataMgr* data, CWaterMarkList* list) {
    if (data == nullptr) return;
    if (IsCurrentOption(data, "IsNewWatermark", "True") && list != nullptr) {
        const std::u16string library = StringLibrary(data);
        // Selecting the empty name returns the settings to the defaults, so the text and the name
        // have to be written after it.
        list->Select(data, u"");
        data->SetOptionW("wmText", LoadString(data, library, kWatermarkDefaultText));
        data->SetOptionW("wmName", LoadString(data, library, kWatermarkDefaultName));
    }
    // Runs for an existing watermark too, and with a null list.
    InitWatermarkPreviewSettings(data);
}

// The checks run from the predefined name through the full list, overwriting and the empty name to
// the bitmap. The function itself writes no setting until the last one has passed, so a refusal
// leaves the edited values as they are for another try.
bool SaveEditedWatermark(IDataMgr* data, CWaterMarkList* list, HWND window, int& focusItem) {
    focusItem = 0;
    if (data == nullptr || list == nullptr) return false;
    const std::u16string library = StringLibrary(data);
    const std::u16string name = Wide(data, "wmName");
    if (list->IsPredefined(name)) {
        CCstMessage_81(data, library, window).Show();
        return false;
    }
    const auto full = [&]() { return list->GetCount() >= list->GetMaxCount(data); };
    const auto refuseFull = [&]() {
        // The limit shown is the user's own, whereas the test above uses the maximum of the whole
        // list.
        CCstMessage_29(data, library, window, "Watermark",
                       static_cast<LONG>(list->GetUserMaxCount(data)))
            .Show();
    };
    const auto confirmOverwrite = [&]() {
        CCstMessage_30 question(data, library, window, "Watermark", name);
        if (question.Show() == IDOK) return true;
        // The user declined to overwrite, so the focus goes to the name box for another name.
        focusItem = kWatermarkNameItem;
        return false;
    };
    if (!IsCurrentOption(data, "IsNewWatermark", "False")) {
        // Tested before the overwrite question, so the user is not asked about a replacement that
        // would be refused anyway. A full list refuses a new watermark whatever its name.
        if (full()) {
            refuseFull();
            return false;
        }
        if (list->IsUserDefined(name) && !confirmOverwrite()) return false;
    } else {
        // Saving over an existing user entry takes no new place. With a full list that holds A and
        // B, editing A and saving it as A or B passes here, while C is refused. An empty name goes
        // on to its own message below.
        if (full() && !list->IsUserDefined(name) && !name.empty()) {
            refuseFull();
            focusItem = kWatermarkNameItem;
            return false;
        }
        // Saving under the old name is the ordinary update and needs no question; only a changed
        // name that meets another user entry does.
        if (name != Wide(data, "wmOldName") && list->IsUserDefined(name) && !confirmOverwrite())
            return false;
    }
    // A watermark without a name could not be stored: closing would lose
    // it, so the name is asked for.
    if (name.empty()) {
        CCstMessage_96(data, library, window).ShowEmpty("wmName");
        focusItem = kWatermarkNameItem;
        return false;
    }
    std::string type;
    if (data->GetOptionString("wmType", type) != S_OK) type.clear();
    if (type == "Bitmap" && !IsUsableBitmap(Wide(data, "wmBitmap"))) {
        // An empty path, or a file that is no bitmap the painter can draw.
        CCstMessage_80(data, library, window).Show();
        focusItem = kWatermarkBitmapButtonItem;
        return false;
    }

    // Settings the type does not use return to fixed values, so the stored watermark carries no
    // leftovers from a type tried earlier. Text keeps its border, angle, colour and font.
    if (type == "Text") {
        data->SetOptionW("wmBitmap", u"");
        data->SetOptionInt("wmScale", 100);
        data->SetOptionString("wmTimeFormat", "DateAndTime");
    } else {
        std::u16string text;
        if (!data->LoadDescriptionString(kWatermarkDefaultText, text)) text.clear();
        data->SetOptionW("wmText", text);
        // A time stamp keeps its time format as well as border, angle, colour and font; only the
        // bitmap's settings are reset.
        if (type == "TimeStamp") {
            data->SetOptionW("wmBitmap", u"");
            data->SetOptionInt("wmScale", 100);
        } else {
            // This branch keeps the bitmap's path and scale and resets the settings that serve
            // drawn text.
            data->SetOptionString("wmBorder", "Off");
            data->SetOptionInt("wmAngle", 0);
            data->SetOptionString("wmTimeFormat", "DateAndTime");
            data->SetOptionInt("wmColor", 0);
            DWORD kind = 0;
            const BYTE* bytes = nullptr;
            DWORD size = 0;
            // The default font is taken only when it has the size of a LOGFONTW; otherwise the
            // stored font stays, since a value of another size would make ReadFont fail.
            if (data->GetFeatureAttribute("wmLogfont", "DefaultOption", &kind, &bytes, &size) ==
                    S_OK &&
                bytes != nullptr && size == sizeof(LOGFONTW)) {
                std::vector<BYTE> copy(bytes, bytes + size);
                data->SetOptionBinary("wmLogfont", copy.data(), size);
            }
        }
    }
    // Add receives only the name, so the values to be stored have to be in the settings by now,
    // already normalised.
    if (FAILED(list->Add(data, name))) {
        // Nothing was stored: the dialog stays, so nothing is lost silently.
        focusItem = kWatermarkNameItem;
        return false;
    }
    // Reached only after the watermark is stored. The change goes through the constraint handler,
    // whose messages appear over `window`.
    data->ChangeOptionWithMessages("Watermark", "None", data->GetCstHandler(), window);
    // Outside PostScript a bitmap is not left on "Transparency" but moved to "Background"; text
    // and time stamps keep the option.
    if (!IsCurrentOption(data, "PDLKind", "PS") &&
        IsCurrentOption(data, "WatermarkOptions", "Transparency") && type == "Bitmap")
        data->SetOptionString("WatermarkOptions", "Background");
    // The refusals above return before this line, so the flag stays "True" as long as the dialog
    // is open.
    data->SetOptionString("IsOpenWatermarkDialog", "False");
    InitWatermarkPreviewSettings(data);
    return true;
}

void ResetEditedWatermark(IDataMgr* data, CWaterMarkList* list) {
    if (data == nullptr || list == nullptr) return;
    // Read before Select, which may replace "wmName"; the name is written back at the end.
    std::u16string name = Wide(data, "wmName");
    const std::u16string oldName = Wide(data, "wmOldName");
    // The old name decides, not the one in the box: the user may have typed another since the
    // dialog opened, and that one would not find the predefined entry.
    if (list->IsPredefined(oldName) && IsCurrentOption(data, "IsNewWatermark", "False")) {
        list->Select(data, oldName);
    } else {
        list->Select(data, u"");
        name = LoadString(data, StringLibrary(data), kWatermarkDefaultText);
        data->SetOptionW("wmText", name);
    }
    data->SetOptionW("wmName", name);
    // The defaults also undo a paper or orientation chosen for the preview alone.
    PreviewFollowsDocument(data);
}

bool ChooseStampColor(IDataMgr* data, HWND owner) {
    if (data == nullptr) return false;
    LONG current = 0;
    if (data->GetOptionInt("wmColor", &current) != S_OK) current = 0;
    COLORREF custom[16];
    // The custom colours are white except the first, which offers the current colour. The array
    // lives only for this call, so colours the user defines in it are not kept for the next one.
    for (COLORREF& entry : custom) entry = 0xFFFFFF;
    custom[0] = static_cast<COLORREF>(current);
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    // Makes the dialog start on the colour in rgbResult.
    cc.Flags = CC_RGBINIT;
    cc.rgbResult = static_cast<COLORREF>(current);
    cc.lpCustColors = custom;
    if (!ChooseColorW(&cc)) return false;
    data->SetOptionInt("wmColor", static_cast<LONG>(cc.rgbResult));
    return true;
}

bool ChooseStampFont(IDataMgr* data, HWND owner, int dpiX, int dpiY) {
    if (data == nullptr || dpiX <= 0 || dpiY <= 0) return false;
    LOGFONTW font{};
    if (!ReadFont(data, font)) return false;
    int maximum = 0;
    int minimum = 0;
    // The dialog opens only when both limits are readable and the minimum lies below the maximum.
    if (!FirstNumber(data, "wmLogfont", "*MaxValue:", maximum) ||
        !FirstNumber(data, "wmLogfont", "*MinValue:", minimum) || minimum >= maximum)
        return false;
    // From points to pixels, with the sign turned because a negative height means character height
    // to the font mapper. At 96 dpi a 10-point font becomes -MulDiv(10, 96, 72) = -13.
    font.lfHeight = -MulDiv(font.lfHeight, dpiY, 72);
    font.lfWidth = -MulDiv(font.lfWidth, dpiX, 72);
    LONG colour = 0;
    if (data->GetOptionInt("wmColor", &colour) != S_OK) colour = 0;
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &font;
    cf.rgbColors = static_cast<COLORREF>(colour);
    cf.Flags = kFontDialogFlags;
    // The limits are in points, as the dialog expects, so they are not scaled like the height.
    cf.nSizeMin = minimum;
    cf.nSizeMax = maximum;
    if (!ChooseFontW(&cf)) return false;
    // The reverse of the conversion above: -13 pixels at 96 dpi are 9.75 points, which MulDiv
    // rounds to the 10 it started from. The dpi values have to be the same in both directions, or
    // the size would drift each time the dialog is confirmed.
    font.lfHeight = -MulDiv(font.lfHeight, 72, dpiY);
    font.lfWidth = -MulDiv(font.lfWidth, 72, dpiX);
    std::vector<BYTE> bytes(sizeof font);
    std::memcpy(bytes.data(), &font, sizeof font);
    data->SetOptionBinary("wmLogfont", bytes.data(), static_cast<DWORD>(bytes.size()));
    return true;
}

bool ChooseWatermarkBitmap(IDataMgr* data, HWND owner) {
    if (data == nullptr) return false;
    const std::u16string library = StringLibrary(data);
    CCommOpenFileDlg dialog(owner, data);
    std::u16string description = LoadString(data, library, kWatermarkBitmapFilterText);
    const std::u16string pattern = LoadString(data, library, kWatermarkBitmapFilterPattern);
    // The description may hold one "%s" as the place for the pattern; without it the text is used
    // as loaded.
    if (const size_t at = description.find(u"%s"); at != std::u16string::npos)
        description.replace(at, 2, pattern);
    dialog.AddFilter(description, pattern);
    WCHAR current[MAX_PATH] = {};
    // The result is 0 on failure and the needed size when the buffer is too small; both cases lead
    // to the fallback folder.
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    dialog.SetInitialFolder(length > 0 && length < MAX_PATH
                                ? std::u16string(current, length)
                                : LoadString(data, library, kWatermarkBitmapFallbackFolder));
    dialog.SetFlags(kBitmapDialogFlags);
    std::u16string folder;
    std::u16string file;
    if (!dialog.Show(folder, file)) return false;
    // Joined without a separator, so the folder has to end with its own.
    const std::u16string path = folder + file;
    if (!path.empty() && !IsUsableBitmap(path)) {
        // A file whose header does not hold what it claims: the watermark
        // keeps the bitmap it had.
        CCstMessage_80(data, library, owner).Show();
        return false;
    }
    data->SetOptionW("wmBitmap", path);
    return true;
}

// ---- The dialog and its buttons ----------------------------------------------------------

CDlgEditWatermark::CDlgEditWatermark(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                     bool permission)
    : CDspDlg(info, data, name, permission), m_list(CWaterMarkList::GetInstance(data)) {
    if (data == nullptr) return;
    std::u16string current;
    if (data->GetOptionW("wmName", current) != S_OK) current.clear();
    // Has to happen here: PrepareWatermarkEditor may later replace "wmName", and both the save and
    // Defaults compare against the name the dialog was opened with.
    data->SetOptionW("wmOldName", current);
    data->SetOptionString("IsOpenWatermarkDialog", "True");
}

INT_PTR CDlgEditWatermark::OnInitDialog(CMsgInfo& message) {
    // Comes before the base opening, so that the controls start from the prepared settings.
    PrepareWatermarkEditor(m_data, m_list);
    return CDspDlg::OnInitDialog(message);
}

INT_PTR CDlgEditWatermark::OnOK(CMsgInfo& message) {
    // The save reads the settings, not the controls, so the controls are validated first.
    // Returning 0 keeps the dialog open.
    if (!Validate(message)) return 0;
    int focus = 0;
    if (!SaveEditedWatermark(m_data, m_list, m_window, focus)) {
        // A focus item of 0 means that the refusal belongs to no particular control, and the focus
        // stays where it is.
        if (focus != 0) FocusItem(m_window, focus);
        return 0;
    }
    return EndDialog(m_window, IDOK);
}

// With a minimum of 1 and a maximum of 3, "ab" passes, "" and "abcd" fail on length, and two
// spaces fail at the end. An empty text passes only with a minimum of 0.
bool IsWatermarkTextInRange(const std::u16string& text, DWORD minimum, DWORD maximum) {
    if (text.size() < minimum || (maximum != 0 && text.size() > maximum)) return false;
    if (text.empty()) return true;
    // White space as the platform's classification has it, whatever the
    // process's locale.
    const auto isSpace = [](char16_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    };
    for (char16_t unit : text) {
        if (!isSpace(unit)) return true;
    }
    return false;
}

int CEditBox_WmName::OnUpdate(CMsgInfo& message) {
    if (m_dspInfo) {
        const std::u16string text = GetWindowText();
        // An unchanged text is not committed again, which spares the refresh.
        if (text != m_dspInfo->GetText()) {
            m_dspInfo->SetText(text);
            if (m_dspInfo->CommitValue()) message.PostRefresh();
        }
    }
    // Emptied at each update, changed or not, so Undo has no earlier text to bring back.
    if (m_window != nullptr) SendMessageW(m_window, EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

bool CEditBox_WmName::IsInRange(const std::u16string& text) {
    // Characters that could not be stored are refused as everywhere.
    if (!IsTextAllowed(text)) return false;
    // Without display information there are no length limits, but a text of white space only is
    // still refused.
    if (!m_dspInfo) return IsWatermarkTextInRange(text, 0, 0);
    return IsWatermarkTextInRange(text, m_dspInfo->GetMinLength(), m_dspInfo->GetMaxLength());
}

void CEditBox_WmName::ShowInputError() {
    if (m_data == nullptr || !m_dspInfo) return;
    CCstMessage_96 message(m_data, MessageContext(), m_dialog);
    // An emptied box is asked to be filled; only a long text is too long.
    if (GetWindowText().empty())
        message.ShowEmpty(m_dspInfo->GetFeatureName());
    else
        message.ShowEx(m_dspInfo->GetFeatureName());
}

int CRadioButtons_WmPosition::OnCommand(CMsgInfo& message) {
    const std::vector<Button>& buttons = GetButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (IsDlgButtonChecked(m_dialog, buttons[i].id) != BST_CHECKED) continue;
        // GetSelection still gives the former position here, because the base class takes over the
        // new one only below. Running the base first would hide the change and leave the old
        // offsets. Clicking the position already chosen keeps them.
        if (m_dspInfo && m_data != nullptr && i != m_dspInfo->GetSelection()) {
            m_data->SetOptionInt("wmHorizontal", 0);
            m_data->SetOptionInt("wmVertical", 0);
        }
        break;
    }
    return CRadioButtons::OnCommand(message);
}

int CButton_OpenStampColor::OnCommand(CMsgInfo& message) {
    if (OpenCommonDialog()) message.PostRefresh();
    return 1;
}

bool CButton_OpenStampColor::OpenCommonDialog() { return ChooseStampColor(m_data, m_dialog); }

int CButton_OpenStampFont::OnCommand(CMsgInfo& message) {
    if (OpenCommonDialog()) message.PostRefresh();
    return 1;
}

bool CButton_OpenStampFont::OpenCommonDialog() {
    // ChooseStampFont needs the screen's resolution for its conversion; the context is released
    // before the dialog opens.
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ChooseStampFont(m_data, m_dialog, dpiX, dpiY);
}

int CButton_OpenSelectBitmap::OnCommand(CMsgInfo& message) {
    OpenCommonDialog();
    // Noted and refreshed whatever the result: a cancelled dialog closes as well, and the mouse
    // message that follows must not reach the preview.
    NoteFileDialogClosed();
    message.PostRefresh();
    return 1;
}

bool CButton_OpenSelectBitmap::OpenCommonDialog() {
    return ChooseWatermarkBitmap(m_data, m_dialog);
}

int CButton_DefaultWatermark::RunDefault() {
    // Writes only settings.
    ResetEditedWatermark(m_data, CWaterMarkList::GetInstance(m_data));
    return 1;
}

}  // namespace Zqpf
