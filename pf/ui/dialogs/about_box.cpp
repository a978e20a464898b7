/*
 * Fills an About dialog with version, model, product and legal texts and fits the window around
 * its logo bitmap. The free functions build the strings from the description data, the resource
 * module's version record and the installed driver's configuration file; a source that cannot be
 * read mostly leaves its part empty. The text control chooses its string by control name in its
 * constructor and applies font and text in Refresh. The logo control loads the bitmap on
 * activation, resizes the dialog to it, moves the other controls to match, and paints the product
 * text over the bitmap.
 */
#include "ui/dialogs/about_box.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/paint.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/version.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// Counts a terminator, so the formatted line keeps at most 127 characters.
constexpr size_t kVersionLineChars = 128;

// Null data and a failed lookup both read as an empty string, so callers can compare the result
// directly without checking for errors.
std::string Read(IDataMgr* data, const std::string& feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

// A missing or unreadable feature reads as empty and therefore counts as the old design.
bool NewDesign(IDataMgr* data) { return Read(data, "pfsst_NewCI") == "On"; }

std::u16string String(IDataMgr* data, UINT id) {
    std::u16string text;
    if (data == nullptr || !data->LoadDescriptionString(id, text)) text.clear();
    return text;
}

bool Global(IDataMgr* data, const std::string& keyword, std::string& text) {
    text.clear();
    return data != nullptr && data->GetGlobalAttributeString(keyword, text) == S_OK;
}

// An identifier that is present but empty counts as none.
bool HasProductId(IDataMgr* data) {
    std::string id;
    return Global(data, "*PDCTID:", id) && !id.empty();
}

// A string of the record's first translation, or false.
bool RecordString(const void* record, const char16_t* name, std::u16string& out) {
    void* value = nullptr;
    UINT length = 0;
    // The length is in bytes here; one translation entry is two WORDs, language then code page,
    // hence the minimum of 4.
    if (!VerQueryValueW(record, u"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return false;
    WORD pair[2];
    std::memcpy(pair, value, sizeof pair);
    static const char16_t kHex[] = u"0123456789abcdef";
    // The string block is named by eight hex digits, language first: the words 0x0409 and 0x04B0
    // give "040904b0". Each word is written from its highest nibble down, so leading zeros are
    // kept.
    std::u16string path = u"\\StringFileInfo\\";
    for (WORD word : pair)
        for (int shift = 12; shift >= 0; shift -= 4) path += kHex[(word >> shift) & 0xF];
    path += u"\\";
    path += name;
    if (!VerQueryValueW(record, path.c_str(), &value, &length) || value == nullptr) return false;
    const auto* text = static_cast<const char16_t*>(value);
    // For string values the length counts characters. The scan stops at the terminator or at that
    // length, whichever comes first, so a value without a terminator is not read past its end.
    size_t size = 0;
    while (size < length && text[size] != u'\0') ++size;
    out.assign(text, size);
    return true;
}

// An empty vector stands for every failure: no version resource, no such file, or a failed read.
std::vector<BYTE> FileVersionRecord(const std::u16string& file) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    std::vector<BYTE> record;
    if (size == 0) return record;
    record.resize(size);
    if (!GetFileVersionInfoW(file.c_str(), handle, size, record.data())) record.clear();
    return record;
}

}  // namespace

bool ParseVersionRecord(const void* record, DWORD size, ModuleVersion& out) {
    if (record == nullptr || size < sizeof(VS_FIXEDFILEINFO)) return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record, u"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    VS_FIXEDFILEINFO fixed;
    // Copied out rather than used in place, so the fields do not depend on the lifetime of the
    // record.
    std::memcpy(&fixed, value, sizeof fixed);
    out.productMS = fixed.dwProductVersionMS;
    out.productLS = fixed.dwProductVersionLS;
    return RecordString(record, u"LegalCopyRight", out.legalCopyRight);
}

// The output is reset first, so a failure at any step before parsing leaves no values from an
// earlier call. The module is found through the library named in the About dialog's layout entry,
// and its version resource has the number 1.
bool ReadModuleVersion(IDataMgr* data, ModuleVersion& out) {
    out = ModuleVersion{};
    if (data == nullptr) return false;
    std::u16string library;
    UINT id = 0;
    if (!GetLayoutResourceId(data, "DLG_D029_About", "Resource", library, id)) return false;
    HMODULE module = data->FindResourceModule(library, 1, RT_VERSION);
    if (module == nullptr) return false;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
    if (resource == nullptr) return false;
    const DWORD size = SizeofResource(module, resource);
    const void* bytes = LockResource(LoadResource(module, resource));
    if (bytes == nullptr || size == 0) return false;
    // The reader walks lengths inside the record: a private, aligned copy.
    std::vector<BYTE> record(static_cast<const BYTE*>(bytes),
                             static_cast<const BYTE*>(bytes) + size);
    return ParseVersionRecord(record.data(), size, out);
}

// Static controls and DrawTextW take a single "&" as the mark for an underlined letter. Doubling
// it shows it as written: "A&B" becomes "A&&B" and is displayed as "A&B".
std::u16string EscapeAmpersands(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

// A small printf whose format comes from description data, so it is never passed to a real printf.
// The type of the argument, not the letter, decides how it is printed: "%d.%d" with 3 and 20 gives
// "3.20", and "%d" with a text argument inserts the text.
std::u16string FormatVersionLine(const std::u16string& format,
                                 const std::vector<FormatArgument>& arguments, size_t limit) {
    std::u16string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        // A lone "%" at the very end has no letter after it and is copied as it is.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char16_t kind = format[++i];
        if (kind == u'%') {
            out += u'%';
        } else if (kind == u'd' || kind == u'u' || kind == u's') {
            // A placeholder beyond the last argument prints nothing; surplus arguments are
            // ignored.
            if (next < arguments.size()) {
                const FormatArgument& argument = arguments[next++];
                if (const LONG* number = std::get_if<LONG>(&argument)) {
                    const std::string digits = std::to_string(*number);
                    out.append(digits.begin(), digits.end());
                } else {
                    out += std::get<std::u16string>(argument);
                }
            }
        } else {
            // Unknown letters stay visible. Widths are not understood either: "%02d" comes out
            // unchanged and uses up no argument.
            out += u'%';
            out += kind;
        }
    }
    // The limit includes room for a terminator, as a buffer size would; 0 means no limit.
    if (limit > 0 && out.size() > limit - 1) out.resize(limit - 1);
    return out;
}

bool GetModelNameText(IDataMgr* data, std::u16string& text) {
    std::string name;
    text.clear();
    if (!Global(data, "*ModelName:", name)) return false;
    text = Utf8ToWide(name);
    return true;
}

// The order of the arguments is fixed by the format string 8303: four version numbers, a text,
// then the launch context. A productMS of 0x00030014 supplies 3 and 20. Only the formatted part is
// cut to the limit; the texts appended after it are not.
std::u16string GetVersionInfoText(IDataMgr* data, const ModuleVersion& version, LONG context) {
    std::u16string text = String(data, 8307) + u"\r\n";
    const std::vector<FormatArgument> arguments = {static_cast<LONG>(HIWORD(version.productMS)),
                                                   static_cast<LONG>(LOWORD(version.productMS)),
                                                   static_cast<LONG>(HIWORD(version.productLS)),
                                                   static_cast<LONG>(LOWORD(version.productLS)),
                                                   String(data, 8308),
                                                   context};
    text += FormatVersionLine(String(data, 8303), arguments, kVersionLineChars);
    text += u" ";
    text += String(data, 8305);
    if (HasProductId(data)) text += u" " + String(data, 26305);
    return text;
}

std::u16string GetProductIDText(IDataMgr* data) {
    if (!HasProductId(data)) return {};
    std::u16string text = String(data, 26306);
    std::string comment;
    // Only the comment is escaped; the resource text before it is used as loaded, so an "&" there
    // keeps its special meaning.
    if (Global(data, "*AdditionalVersionComment:", comment))
        text += EscapeAmpersands(Utf8ToWide(comment));
    return text;
}

bool GetDriverVersionText(IDataMgr* data, std::u16string& text) {
    text.clear();
    if (data == nullptr) return false;
    HANDLE printer = data->GetPrinterHandle();
    if (printer == nullptr) return false;
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail; it only reports the size needed. The
    // size check after it also covers the case where nothing was reported.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_2W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
    // The strings of the structure lie in the same buffer, so the buffer must outlive every use of
    // the pointer.
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    if (info->pConfigFile == nullptr) return false;
    const std::vector<BYTE> record = FileVersionRecord(info->pConfigFile);
    if (record.empty()) return false;
    std::u16string product;
    std::u16string legal;
    // Either text may be missing from the record; it then stays empty and the function still
    // succeeds with the rest.
    RecordString(record.data(), u"ProductVersion", product);
    RecordString(record.data(), u"LegalCopyRight", legal);
    text = String(data, 8309) + product + u"\r\n" + legal;
    return true;
}

std::u16string GetLegalNoticeText(IDataMgr* data, const ModuleVersion& version) {
    std::u16string text = version.legalCopyRight;
    if (Read(data, "PDLKind") == "PS") {
        std::u16string driver;
        GetDriverVersionText(data, driver);
        return text + u"\r\n" + driver;
    }
    return u"\r\n\r\n" + text;
}

// Only the first value of the attribute counts. White is the answer for everything but "Black",
// including null data and a missing attribute.
COLORREF GetLogoTextColor(IDataMgr* data) {
    std::vector<std::string> values;
    if (data != nullptr &&
        data->GetFeatureDDAttribute("CorporateLogo", "*FontColor:", values) == S_OK &&
        !values.empty() && values.front() == "Black")
        return 0;
    return 0xFFFFFF;
}

// ---- The texts ----------------------------------------------------------------------------

CStaticText_VersionInfo::CStaticText_VersionInfo(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                                 const std::string& name,
                                                 const std::string& display)
    : CStaticText(info, data, dialog, name, display, 0) {
    m_logFont.lfWeight = 400;
    std::memcpy(m_logFont.lfFaceName, u"Arial", sizeof(u"Arial"));
    // The result is ignored on purpose of the flow below: whatever was not read stays at its
    // default, and the texts are built from that.
    ModuleVersion version;
    ReadModuleVersion(data, version);
    if (name == "TXT_D029_AboutModelName") {
        GetModelNameText(data, m_versionText);
        m_pointHeight = 18;
        m_logFont.lfWeight = 700;
    } else if (name == "TXT_D029_VersionInfo") {
        const LONG context = info != nullptr ? info->GetLaunchContext(dialog) : 0;
        m_versionText = GetVersionInfoText(data, version, context);
        m_logFont.lfWeight = 700;
    } else if (name == "TXT_D029_CommentInfo") {
        m_versionText = GetProductIDText(data);
        m_logFont.lfWeight = 700;
        std::memset(m_logFont.lfFaceName, 0, sizeof m_logFont.lfFaceName);
        std::memcpy(m_logFont.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
    } else if (name == "TXT_D029_CopyRightInfo") {
        m_versionText = GetLegalNoticeText(data, version);
    }
    // Holds plain points until Refresh knows the resolution and replaces it with a pixel height.
    m_logFont.lfHeight = m_pointHeight;
}

CStaticText_VersionInfo::~CStaticText_VersionInfo() {
    if (m_font != nullptr) DeleteObject(m_font);
}

int CStaticText_VersionInfo::Refresh(CMsgInfo&) {
    // Runs when something changed or when no font exists yet, so the first call always sets the
    // text and a failed font creation is tried again on the next one.
    if (GetChangeFlags() != 0 || m_font == nullptr) {
        HDC dc = GetDC(m_dialog);
        if (dc != nullptr) {
            const int dpi = NewDesign(m_data) ? 96 : GetDeviceCaps(dc, LOGPIXELSY);
            // A point is 1/72 inch: 18 points at 96 dpi give -24, at 120 dpi -30. The negative
            // sign asks for character height rather than cell height. The new design always uses
            // 96.
            m_logFont.lfHeight = -(m_pointHeight * dpi / 72);
            if (m_font == nullptr) m_font = CreateFontIndirectW(&m_logFont);
            ReleaseDC(m_dialog, dc);
        }
        if (m_font != nullptr && m_window != nullptr) {
            // The control only borrows the font; this object keeps it and deletes it in its
            // destructor.
            SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
            SetWindowTextW(m_window, m_versionText.c_str());
        }
    }
    ApplyState();
    return 1;
}

INT_PTR CStaticText_VersionInfo::OnCtlColorStatic(CMsgInfo& message) {
    if (!NewDesign(m_data)) return 0;
    HDC dc = reinterpret_cast<HDC>(message.GetWParam());
    SetTextColor(dc, GetLogoTextColor(m_data));
    SetBkMode(dc, TRANSPARENT);
    // With a hollow brush and transparent text background, whatever lies behind the control stays
    // visible. Stock objects need no deletion.
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

LONG CStaticText_VersionInfo::GetDisplayState() {
    // These texts belong to no setting: neither access rights nor a
    // missing feature hide them.
    return m_dspInfo ? m_dspInfo->GetState() : kShowNormal;
}

// ---- The web site -------------------------------------------------------------------------

int OpenCorporationWebSite(IDataMgr* data, HWND owner) {
    const std::u16string address = String(data, 8311);
    // A model without an address makes the button do nothing; the result is 1 either way, whether
    // or not the shell could open it.
    if (!address.empty())
        ShellExecuteW(owner, u"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 1;
}

int CButton_ExecuteWebSite::OnCommand(CMsgInfo&) {
    return OpenCorporationWebSite(m_data, m_dialog);
}

// ---- The logo ---------------------------------------------------------------------------

namespace {

constexpr int kLogoStrip = 30081;
constexpr int kTextBlock = 3802;
constexpr int kWebButton = 3803;
constexpr int kLegalBlock = 3805;
constexpr int kProductText = 3807;

// The screen's resolution along one axis; 96 when it cannot be read.
int ScreenResolution(int index) {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, index) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

CBitmapCtrl_CorporationLogo::CBitmapCtrl_CorporationLogo(CSystemUIInfo* info, IDataMgr* data,
                                                         HWND dialog, const std::string& name)
    : CBitmapCtrl(info, data, dialog, name), m_productText(GetProductIDText(data)) {}

CBitmapCtrl_CorporationLogo::~CBitmapCtrl_CorporationLogo() {
    // The bitmap is taken out of the control before it is deleted, so the control never refers to
    // a dead handle. The window may already be gone by then, hence the IsWindow check.
    if (m_window != nullptr && m_logo != nullptr && IsWindow(m_window))
        SendMessageW(m_window, STM_SETIMAGE, IMAGE_BITMAP, 0);
    if (m_logo != nullptr) DeleteObject(m_logo);
}

bool CBitmapCtrl_CorporationLogo::GetChildRect(int item, RECT& rect) {
    rect = RECT{};
    HWND child = GetDlgItem(m_dialog, item);
    if (child == nullptr || !GetWindowRect(child, &rect)) return false;
    // Two points are the rectangle's two corners, converted together from screen to dialog client
    // coordinates.
    MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
    return true;
}

bool CBitmapCtrl_CorporationLogo::OffsetControl(int item, int dx, int dy) {
    RECT rect{};
    if (!GetChildRect(item, rect)) return false;
    return MoveWindow(GetDlgItem(m_dialog, item), rect.left + dx, rect.top + dy,
                      rect.right - rect.left, rect.bottom - rect.top, TRUE) != FALSE;
}

bool CBitmapCtrl_CorporationLogo::ResizeControl(int item, int dw, int dh) {
    RECT rect{};
    if (!GetChildRect(item, rect)) return false;
    const int dpiX = ScreenResolution(LOGPIXELSX);
    const int dpiY = ScreenResolution(LOGPIXELSY);
    // Position and size are both scaled to 96 dpi before the increments are added: at 144 dpi a
    // left edge of 300 becomes 200. The increments themselves are not scaled.
    const int left = MulDiv(rect.left, 96, dpiX);
    const int right = MulDiv(rect.right, 96, dpiX);
    const int top = MulDiv(rect.top, 96, dpiY);
    const int bottom = MulDiv(rect.bottom, 96, dpiY);
    return MoveWindow(GetDlgItem(m_dialog, item), left, top, right - left + dw, bottom - top + dh,
                      TRUE) != FALSE;
}

int CBitmapCtrl_CorporationLogo::OnActivate(CMsgInfo& message) {
    const int result = CBitmapCtrl::OnActivate(message);
    // The bitmap is loaded once and kept for later activations and for DrawLogo.
    if (m_logo == nullptr) {
        const LONG id = GetBitmapID();
        m_logo = LoadBitmapResource(FindBitmapModule(id), id);
    }
    if (m_logo != nullptr && m_window != nullptr)
        SendMessageW(m_window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_logo));
    RECT client{};
    RECT logo{};
    RECT strip{};
    if (!GetClientRect(m_dialog, &client) || !GetChildRect(m_controlId, logo) ||
        !GetChildRect(kLogoStrip, strip))
        return result;
    // How far the logo reaches past the client area, and its lower edge past the strip's: a logo
    // ending at 500 in a client 480 wide gives 20. Negative values shrink the dialog. The strip is
    // measured even when hidden, since a hidden window keeps its rectangle.
    const int dx = std::max(logo.left, logo.right) - std::abs(client.right - client.left);
    const int dy = logo.bottom - strip.bottom;
    RECT window{};
    if (!GetWindowRect(m_dialog, &window)) return result;
    // A popup's window rectangle is in screen coordinates, which MoveWindow
    // takes for it; a child's must be mapped into its parent's.
    POINT corner{window.left, window.top};
    if (HWND parent = GetParent(m_dialog);
        parent != nullptr && (GetWindowLongPtrW(m_dialog, GWL_STYLE) & WS_CHILD) != 0)
        ScreenToClient(parent, &corner);
    // The frame's thickness does not change, so adding to the outer size changes the client area
    // by the same amount.
    if (!MoveWindow(m_dialog, corner.x, corner.y, window.right - window.left + dx,
                    window.bottom - window.top + dy, FALSE))
        return result;
    // Only the vertical fields are used: 20 and 30 dialog units, turned into pixels by
    // MapDialogRect and then scaled to 96 dpi.
    RECT units{0, 20, 0, 30};
    MapDialogRect(m_dialog, &units);
    const int dpiY = ScreenResolution(LOGPIXELSY);
    const int t1 = MulDiv(units.top, 96, dpiY);
    const int t2 = MulDiv(units.bottom, 96, dpiY);
    // Resize comes before offset for each block. ResizeControl rescales the position as well, so a
    // shift made earlier would be scaled along with it.
    ResizeControl(kTextBlock, dx, dy + t1);
    OffsetControl(kTextBlock, 0, t1);
    ResizeControl(kProductText, dx, dy + t1);
    OffsetControl(kProductText, 0, t1);
    ResizeControl(kLegalBlock, dx, dy + t2);
    OffsetControl(kLegalBlock, 0, t2);
    OffsetControl(kWebButton, dx, dy);
    OffsetControl(IDOK, dx, dy);
    return result;
}

bool CBitmapCtrl_CorporationLogo::GetTextRect(RECT& rect) {
    rect = RECT{};
    HWND text = GetDlgItem(m_dialog, kProductText);
    if (text == nullptr || m_window == nullptr || !GetWindowRect(text, &rect)) return false;
    RECT legal{};
    // The text area ends one pixel above the legal block when the two overlap, but never above its
    // own top. Both rectangles are still in screen coordinates here.
    if (HWND below = GetDlgItem(m_dialog, kLegalBlock);
        below != nullptr && GetWindowRect(below, &legal) && legal.top - 1 < rect.bottom)
        rect.bottom = std::max(rect.top, legal.top - 1);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    return true;
}

void CBitmapCtrl_CorporationLogo::DrawLogo(HDC dc) {
    if (dc == nullptr) return;
    RECT client{};
    if (m_window != nullptr) GetClientRect(m_window, &client);
    BITMAP info{};
    if (m_logo != nullptr && GetObjectW(m_logo, sizeof info, &info) == sizeof info) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory != nullptr) {
            HGDIOBJ previous = SelectObject(memory, m_logo);
            // Copied without stretching and cut to the client area; without a window the rectangle
            // is empty and nothing is copied.
            BitBlt(dc, 0, 0, std::min<int>(info.bmWidth, client.right),
                   std::min<int>(info.bmHeight, client.bottom), memory, 0, 0, SRCCOPY);
            // The bitmap must leave the memory context before that is deleted, since it is used
            // again at the next paint.
            SelectObject(memory, previous);
            DeleteDC(memory);
        }
    }
    RECT text{};
    if (m_productText.empty() || !GetTextRect(text)) return;
    // The text borrows the font of the product text control. If that control reports none, the
    // context's current font is used and there is nothing to restore.
    HGDIOBJ font = nullptr;
    if (HWND item = GetDlgItem(m_dialog, kProductText); item != nullptr)
        if (auto handle = reinterpret_cast<HGDIOBJ>(SendMessageW(item, WM_GETFONT, 0, 0)))
            font = SelectObject(dc, handle);
    const COLORREF colour = SetTextColor(dc, GetLogoTextColor(m_data));
    const int mode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, m_productText.c_str(), -1, &text,
              DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS);
    // The context belongs to the caller, so mode, colour and font are put back as they were.
    SetBkMode(dc, mode);
    SetTextColor(dc, colour);
    if (font != nullptr) SelectObject(dc, font);
}

LRESULT CBitmapCtrl_CorporationLogo::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    DrawLogo(dc);
    EndPaint(m_window, &paint);
    return 1;
}

INT_PTR CDlgAbout::InitControls(CMsgInfo& message) {
    // The new design hides the strip, but the logo control still measures it when laying out the
    // dialog.
    if (NewDesign(m_data)) ShowWindow(GetDlgItem(m_window, 30081), SW_HIDE);
    return CDspDlg::InitControls(message);
}

}  // namespace Zqpf
