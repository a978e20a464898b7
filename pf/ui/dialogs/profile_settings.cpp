/*
 * Checks the ICC profile files chosen for the monitor and the input image and keeps bad ones out
 * of the model. Page activation, a changed choice passing through the controls' constraint
 * handlers, and the browse dialog all lead to CheckIccProfile. Activation, the confirmed change
 * and the browse dialog report a failure through ShowIccProfileError; the quiet check only sets
 * the level of its result. The two ProFilePair tables tie each profile feature to its path
 * feature, so the same code serves both. A stored path is checked only when the profile's option
 * is, or becomes, "FileName".
 */
#include "ui/dialogs/profile_settings.h"

#include <vector>

#include "framework/constraint/cst_info.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "ui/controls/file_dialogs.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr ProFilePair kMonitor = {"ProfileMonitor", "MonitorICCSetting",
                                  "BTN_C002_Pro_BrowseMonitor", "None"};
constexpr ProFilePair kInputImage = {"ProfileInputImage", "InputImageICCSetting",
                                     "BTN_C002_InputImage", "Monitor"};

std::string Read(IDataMgr* data, const std::string& feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

std::u16string ReadPath(IDataMgr* data, const std::string& feature) {
    std::u16string value;
    if (data == nullptr || data->GetOptionW(feature, value) != S_OK) value.clear();
    return value;
}

// The text after the last backslash; empty for a path without one.
std::u16string FileNameOf(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
}

// Switching to "ICCFile" checks nothing and answers 0 when the profile uses one of the model's own
// options or has no path yet.
LONG SettingsChange(IDataMgr* data, const ProFilePair& pair, const std::string& feature,
                    const std::string& option) {
    if (feature != "ProFileSettings" || option != "ICCFile") return 0;
    const std::u16string path = ReadPath(data, pair.pathFeature);
    if (Read(data, pair.profileFeature) != "FileName" || path.empty()) return 0;
    return CheckIccProfile(data, pair.pathFeature, path);
}

LONG ProfileChange(IDataMgr* data, const ProFilePair& pair, const std::string& feature,
                   const std::string& option) {
    if (feature != pair.profileFeature || option != "FileName") return 0;
    const std::u16string path = ReadPath(data, pair.pathFeature);
    if (path.empty()) return 0;
    return CheckIccProfile(data, pair.pathFeature, path);
}

// A description string whose first "%s" is replaced by another string.
std::u16string FilterText(IDataMgr* data, UINT text, UINT pattern, std::u16string& patternText) {
    std::u16string description;
    if (!data->LoadDescriptionString(text, description)) description.clear();
    if (!data->LoadDescriptionString(pattern, patternText)) patternText.clear();
    // Only the first mark is replaced: "X (%s)" with the pattern "*.y" becomes "X (*.y)".
    // patternText also goes back to the caller, who needs it as the filter itself.
    const size_t at = description.find(u"%s");
    if (at != std::u16string::npos) description.replace(at, 2, patternText);
    return description;
}

}  // namespace

const ProFilePair& MonitorProFile() { return kMonitor; }
const ProFilePair& InputImageProFile() { return kInputImage; }

LONG CheckIccProfile(IDataMgr* data, const std::string& pathFeature, const std::u16string& path) {
    CCommCheckICCProFile record(pathFeature, path,
                                data != nullptr ? data->GetDeviceModelMgr() : nullptr);
    if (IsValidIccProfileFile(&record)) return 0;
    // A failure without a reason is still a failure.
    return record.m_result < 0 ? record.m_result : -1;
}

int ShowIccProfileError(IDataMgr* data, HWND owner, const std::u16string& path, LONG code) {
    std::u16string name;
    // An empty path is let through with an empty name; a bare "a.icc" returns -1 before any
    // message, while "C:\c\a.icc" is named as "a.icc".
    if (!path.empty()) {
        if (path.find(u'\\') == std::u16string::npos) return -1;
        name = FileNameOf(path);
    }
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    CCstMessage_10 message(data, context, owner, &name, kMessageWarningOk);
    // The text pair follows the reason: cannot be opened, empty or too long, and one shared pair
    // for the other codes, including the -1 that CheckIccProfile supplies.
    if (code == -2) return message.ShowEx(4087, 4088);
    if (code == -10) return message.ShowEx(4091, 4092);
    return message.ShowEx(4093, 4094);
}

LONG CheckMonitorIccOnSettingsChange(IDataMgr* data, const std::string& feature,
                                     const std::string& option) {
    return SettingsChange(data, kMonitor, feature, option);
}
LONG CheckInputIccOnSettingsChange(IDataMgr* data, const std::string& feature,
                                   const std::string& option) {
    return SettingsChange(data, kInputImage, feature, option);
}
LONG CheckMonitorIccOnProfileChange(IDataMgr* data, const std::string& feature,
                                    const std::string& option) {
    return ProfileChange(data, kMonitor, feature, option);
}
LONG CheckInputIccOnProfileChange(IDataMgr* data, const std::string& feature,
                                  const std::string& option) {
    return ProfileChange(data, kInputImage, feature, option);
}

// ---- The page -----------------------------------------------------------------------------

void CDlgProFileSettings::DropBadProfileFiles() {
    if (m_data == nullptr || Read(m_data, "ProFileSettings") != "ICCFile") return;
    for (const ProFilePair* pair : {&kMonitor, &kInputImage}) {
        const std::u16string path = ReadPath(m_data, pair->pathFeature);
        if (path.empty() || Read(m_data, pair->profileFeature) != "FileName") continue;
        const LONG code = CheckIccProfile(m_data, pair->pathFeature, path);
        if (code == 0) continue;
        // Both features change before the message appears, so the model is already consistent
        // while the box is open; the local copy of the path still supplies the name. The monitor
        // falls back to "None", the input image to "Monitor".
        m_data->SetOptionW(pair->pathFeature, u"");
        m_data->SetOptionString(pair->profileFeature, pair->fallback);
        ShowIccProfileError(m_data, m_window, path, code);
    }
}

INT_PTR CDlgProFileSettings::OnSetActive(CMsgInfo& message) {
    // Has to run before the base activation, so that whatever the base brings up shows the
    // fallback and not the dropped file.
    DropBadProfileFiles();
    return CDspPropPage::OnSetActive(message);
}

// ---- The handlers -------------------------------------------------------------------------

LONG CCstHandler_ProFile::RunCheck(bool monitor, const std::string& feature,
                                   const std::string& option) {
    // A change of "ProFileSettings" can concern both profiles; a combo box changes one profile
    // feature, so for it the other pair answers 0.
    if (m_settings)
        return monitor ? CheckMonitorIccOnSettingsChange(m_data, feature, option)
                       : CheckInputIccOnSettingsChange(m_data, feature, option);
    return monitor ? CheckMonitorIccOnProfileChange(m_data, feature, option)
                   : CheckInputIccOnProfileChange(m_data, feature, option);
}

bool CCstHandler_ProFile::Check(void* reserved, DWORD reservedValue, const std::string& feature,
                                const std::string& option, CWhyCstInfo* why, bool resetPending) {
    if (!CCstHandler_Override::Check(reserved, reservedValue, feature, option, why, resetPending))
        return false;
    // Both files are checked before the level is set. A bad file does not make the check fail: the
    // answer stays true, only the level in why tells of it, and nothing is cleared or shown here.
    const LONG monitor = RunCheck(true, feature, option);
    const LONG input = RunCheck(false, feature, option);
    if ((monitor < 0 || input < 0) && why != nullptr) why->SetLevel(1);
    return true;
}

bool CCstHandler_ProFile::CheckAndSolve(void* reserved, DWORD reservedValue,
                                        const std::string& feature, const std::string& option,
                                        CFinalSolutionsInfo* finalSolutions) {
    if (m_data == nullptr ||
        !m_data->CstCheckAndConfirm(reserved, reservedValue, feature, option, finalSolutions))
        return false;
    for (const ProFilePair* pair : {&kMonitor, &kInputImage}) {
        const LONG code = RunCheck(pair == &kMonitor, feature, option);
        if (code >= 0) continue;
        const std::u16string path = ReadPath(m_data, pair->pathFeature);
        m_data->SetOptionW(pair->pathFeature, u"");
        ShowIccProfileError(m_data, m_owner, path, code);
        // Unlike page activation, this does not set the profile feature: the model's default
        // option goes into the caller's solutions under that feature. Without solutions or a
        // default, only the path is cleared.
        std::vector<std::string> defaults;
        if (finalSolutions != nullptr &&
            m_data->GetFeatureDDAttribute(pair->profileFeature, "*DefaultOption:", defaults) ==
                S_OK &&
            !defaults.empty())
            finalSolutions->SetSolution(pair->profileFeature, defaults.front());
    }
    return true;
}

// ---- The controls -------------------------------------------------------------------------

CRadioButtons_ProFileSettings::~CRadioButtons_ProFileSettings() {
    // The display information refers to the handler: it goes first.
    SetDspInfo(nullptr);
}

bool CRadioButtons_ProFileSettings::Initialize(CToolTip* toolTip) {
    // A second call finds the display information and changes nothing, so the handler it refers to
    // is not replaced under it.
    if (HasDspInfo()) return true;
    if (!CRadioButtons::Initialize(toolTip)) return false;
    if (m_data == nullptr) return false;
    // The new handler wraps the data manager's own and must exist before the display information,
    // which gets its raw pointer. m_dialog becomes the owner of its messages.
    m_handler = std::make_unique<CCstHandler_ProFile_RadioButtons>(m_data->GetCstHandler(), m_data,
                                                                   m_dialog);
    SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), m_handler.get()));
    return true;
}

// m_handler is destroyed once this body ends, ahead of the base class, so the display information
// that refers to it has to go now.
CComboBox_ProFile::~CComboBox_ProFile() { SetDspInfo(nullptr); }

bool CComboBox_ProFile::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip)) return false;
    if (m_data == nullptr) return false;
    m_handler =
        std::make_unique<CCstHandler_ProFile_ComboBox>(m_data->GetCstHandler(), m_data, m_dialog);
    SetDspInfo(CDspInfo::Create(m_data, LayoutFeature(), m_handler.get()));
    return true;
}

// Empty for a feature of neither pair and for a stored path without a backslash; Update then adds
// no file row.
std::u16string CComboBox_ProFile::StoredFileName() {
    const std::string feature = GetFeatureName();
    const char* path = feature == kMonitor.profileFeature      ? kMonitor.pathFeature
                       : feature == kInputImage.profileFeature ? kInputImage.pathFeature
                                                               : nullptr;
    if (path == nullptr) return {};
    return FileNameOf(ReadPath(m_data, path));
}

void CComboBox_ProFile::Update(BYTE flags, bool valueChanged) {
    CDspInfo* info = GetDspInfo();
    if (info == nullptr || m_window == nullptr) {
        CComboBox::Update(flags, valueChanged);
        return;
    }
    const std::u16string name = StoredFileName();
    // The options with a text of their own; the stored file's name stands
    // for "FileName" as the last entry whenever a path is stored.
    SendMessageW(m_window, CB_RESETCONTENT, 0, 0);
    const DWORD count = info->GetOptionCount();
    const DWORD selection = info->GetSelection();
    // Skipped options make row numbers differ from option indexes, so the row returned by
    // CB_ADDSTRING is kept: with three options of which the second is "FileName", option 2 lands
    // in row 1. -1 stands for no row.
    LRESULT selectedRow = -1;
    for (DWORD i = 0; i < count; ++i) {
        if (info->GetOptionState(i) == kOptStateHidden || info->GetOptionKeyword(i) == "FileName")
            continue;
        const std::u16string text = info->GetOptionDisplayName(i);
        if (text.empty()) continue;
        const std::u16string shown = TranslateText(text);
        const LRESULT row =
            SendMessageW(m_window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        if (i == selection) selectedRow = row;
    }
    if (!name.empty()) {
        const LRESULT row =
            SendMessageW(m_window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The bound is tested first, because a selection outside the options must not be used as
        // an index.
        if (selection < count && info->GetOptionKeyword(selection) == "FileName") selectedRow = row;
        if (SwitchOn("pfsst_UseComboBoxExtension")) SetDroppedWidth(MeasureText(name));
    }
    // With -1 the box shows no selection, as when the profile is "FileName" but no path is stored.
    SendMessageW(m_window, CB_SETCURSEL, static_cast<WPARAM>(selectedRow), 0);
    CCtrlBase::Update(flags, valueChanged);
    UpdateToolTipText();
}

void CComboBox_ProFile::GetCurrentOptionText(std::u16string& text) {
    if (Read(m_data, GetFeatureName()) == "FileName") {
        text = StoredFileName();
        return;
    }
    CComboBox::GetCurrentOptionText(text);
}

const std::u16string& CButton_BrowseProFile::GetTitleText() { return OpenerTitleText(); }

int CButton_BrowseProFile::OnCommand(CMsgInfo& message) {
    Browse();
    message.PostRefresh();
    return 1;
}

void CButton_BrowseProFile::Browse() {
    if (m_data == nullptr) return;
    const ProFilePair& pair = m_name == kInputImage.browseButton ? kInputImage : kMonitor;
    CCommOpenFileDlg dialog(GetWindow(), m_data);
    dialog.SetFlags(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    for (const auto& [text, pattern] : {std::pair<UINT, UINT>{20375, 20377}, {20376, 20378}}) {
        std::u16string patternText;
        const std::u16string description = FilterText(m_data, text, pattern, patternText);
        dialog.AddFilter(description, patternText);
    }
    WCHAR system[kFileDialogBufferChars] = {};
    std::u16string folder;
    // GetSystemDirectoryW answers 0 on failure and the needed size when the buffer is too small,
    // so both bounds are tested; the folder then stays empty, as it does if the appended part
    // makes it too long.
    const UINT length = GetSystemDirectoryW(system, kFileDialogBufferChars);
    if (length > 0 && length < kFileDialogBufferChars) {
        folder = std::u16string(system, length) + u"\\Spool\\Drivers\\Color";
        if (folder.size() >= kFileDialogBufferChars) folder.clear();
    }
    dialog.SetInitialFolder(folder);
    std::u16string title;
    if (!m_data->GetFeatureDisplayNameStr("ProFileBrowseTitle", title)) title.clear();
    dialog.SetTitle(title);
    for (;;) {
        std::u16string chosenFolder;
        std::u16string chosenName;
        if (!dialog.Show(chosenFolder, chosenName)) return;
        // Joined without a separator: the folder has to end in a backslash, which
        // ShowIccProfileError also needs to find the name.
        const std::u16string path = chosenFolder + chosenName;
        const LONG code = CheckIccProfile(m_data, pair.pathFeature, path);
        if (code == 0) {
            // The path goes in first, so that "FileName" is not set while the path is still the
            // old one.
            m_data->SetOptionW(pair.pathFeature, path);
            m_data->SetOptionString(pair.profileFeature, "FileName");
            return;
        }
        // Nothing is stored: the user is told and asked again.
        ShowIccProfileError(m_data, m_dialog, path, code);
    }
}

}  // namespace Zqpf
