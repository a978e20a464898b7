#include "ui/dialogs/about_box.h"

#include <cstring>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/data_mgr.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/version.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr size_t kVersionLineChars = 128;

std::string Read(IDataMgr* data, const std::string& feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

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

bool HasProductId(IDataMgr* data) {
    std::string id;
    return Global(data, "*PDCTID:", id) && !id.empty();
}

// A string of the record's first translation, or false.
bool RecordString(const void* record, const char16_t* name, std::u16string& out) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record, u"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return false;
    WORD pair[2];
    std::memcpy(pair, value, sizeof pair);
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string path = u"\\StringFileInfo\\";
    for (WORD word : pair)
        for (int shift = 12; shift >= 0; shift -= 4) path += kHex[(word >> shift) & 0xF];
    path += u"\\";
    path += name;
    if (!VerQueryValueW(record, path.c_str(), &value, &length) || value == nullptr) return false;
    const auto* text = static_cast<const char16_t*>(value);
    size_t size = 0;
    while (size < length && text[size] != u'\0') ++size;
    out.assign(text, size);
    return true;
}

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
    std::memcpy(&fixed, value, sizeof fixed);
    out.productMS = fixed.dwProductVersionMS;
    out.productLS = fixed.dwProductVersionLS;
    return RecordString(record, u"LegalCopyRight", out.legalCopyRight);
}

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

std::u16string EscapeAmpersands(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

std::u16string FormatVersionLine(const std::u16string& format,
                                 const std::vector<FormatArgument>& arguments, size_t limit) {
    std::u16string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char16_t kind = format[++i];
        if (kind == u'%') {
            out += u'%';
        } else if (kind == u'd' || kind == u'u' || kind == u's') {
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
            out += u'%';
            out += kind;
        }
    }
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
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_2W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    if (info->pConfigFile == nullptr) return false;
    const std::vector<BYTE> record = FileVersionRecord(info->pConfigFile);
    if (record.empty()) return false;
    std::u16string product;
    std::u16string legal;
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
    m_logFont.lfHeight = m_pointHeight;
}

CStaticText_VersionInfo::~CStaticText_VersionInfo() {
    if (m_font != nullptr) DeleteObject(m_font);
}

int CStaticText_VersionInfo::Refresh(CMsgInfo&) {
    if (GetChangeFlags() != 0 || m_font == nullptr) {
        HDC dc = GetDC(m_dialog);
        if (dc != nullptr) {
            const int dpi = NewDesign(m_data) ? 96 : GetDeviceCaps(dc, LOGPIXELSY);
            m_logFont.lfHeight = -(m_pointHeight * dpi / 72);
            if (m_font == nullptr) m_font = CreateFontIndirectW(&m_logFont);
            ReleaseDC(m_dialog, dc);
        }
        if (m_font != nullptr && m_window != nullptr) {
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
    if (!address.empty())
        ShellExecuteW(owner, u"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 1;
}

int CButton_ExecuteWebSite::OnCommand(CMsgInfo&) {
    return OpenCorporationWebSite(m_data, m_dialog);
}

INT_PTR CDlgAbout::InitControls(CMsgInfo& message) {
    if (NewDesign(m_data)) ShowWindow(GetDlgItem(m_window, 30081), SW_HIDE);
    return CDspDlg::InitControls(message);
}

}  // namespace Zqpf
