// The settings hand-over at the first display of a sheet: the launch
// context, the load of the settings for it, the open-time rules of the
// constraint engine, the notices queued for after the first display and the
// decimal separator of the user's locale.  It runs once per sheet: its own
// load marks the settings loaded and every later tab returns at once.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/devmode/modify_devmode.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/pre_config_checks.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/persistence/custom_form.h"
#include "platform/nls.h"
#include "platform/spooler.h"
#include "ui/dialogs/booklet/poster_check.h"
#include "ui/dialogs/forms/print_margins.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/docevent/temp_docprop_files.h"
#include "ui/entry/dsp_base.h"
#include "ui/tabs/adc_info_control.h"

namespace Zqpf {

namespace {

// The locale's decimal separator (LOCALE_SDECIMAL).
constexpr LCTYPE kLocaleDecimal = 0x000E;

std::string Option(IDataMgr* data, const std::string& feature, bool* ok = nullptr) {
    std::string value;
    const bool read = data->GetOptionString(feature, value) == S_OK;
    if (ok != nullptr) *ok = read;
    return read ? value : std::string();
}

void WritePairs(IDataMgr* data, const CFinalSolutionsInfo& solutions) {
    const std::vector<CFeatureOptionEntry> pairs = solutions.GetList();
    for (const CFeatureOptionEntry& pair : pairs) data->SetOptionString(pair.feature, pair.option);
}

// The queued notice that a held job lacks its user ID.
class CQueuedJobTypeNotice : public CDspOwnedObject {
  public:
    CQueuedJobTypeNotice(IDataMgr* data, const std::u16string& strings, HWND parent)
        : m_message(data, strings, parent, {{"JobType", "NormalPrint"}}) {}
    void Perform() override { m_message.Show(); }

  private:
    CCstMessage_16 m_message;
};

// The queued notice that a secure job's passcode is shorter than the
// printer asks: the job stays held, and the user is told which setting wants
// how many digits (the passcode itself is never shown).
class CQueuedPasscodeNotice : public CDspOwnedObject {
  public:
    CQueuedPasscodeNotice(IDataMgr* data, const std::u16string& strings, HWND parent, LONG digits)
        : m_message(data, strings, parent), m_digits(digits) {}
    void Perform() override { m_message.ShowEx("SecurePrintPasscode", m_digits); }

  private:
    CCstMessage_55 m_message;
    LONG m_digits;
};

}  // namespace

void CDspBase::InitSettings(bool onlyOnce, HWND window) {
    if (m_data == nullptr || m_info == nullptr) return;
    if (onlyOnce && m_data->IsSettingsLoaded()) return;
    m_info->SetSheetWindow(window);
    const LONG context = m_info->GetLaunchContext(window);
    HANDLE printer = m_data->GetPrinterHandle();
    {
        CDocPropFile files(printer);
        files.RemoveStaleFiles();
    }
    m_data->LoadSettings(printer, context, true, false);
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    if (manager != nullptr && manager->GetQsbInfo() != nullptr)
        manager->GetQsbInfo()->Load(printer, static_cast<int>(context));
    // The installed options as the printer reports them, applied silently.
    if (IsDeviceInfoUsable(m_data)) {
        CADCInfomationControl readBack(m_parent, m_data);
        std::string address;
        readBack.Run(kAdcModeSilent, address);
    }
    // An application's DEVMODE brings its fonts, tray and paper size.
    if (context == kLaunchApplication && manager != nullptr) {
        CModifyDevmode modify(manager);
        modify.SyncPublicDevmodePartial();
        CheckApplicationDevmode();
    }
    RunOpenChecks(window);
    CheckHeaderFooterLimit();
    SetDecimalSeparator();
}

bool CDspBase::GetAdministratorOption(const std::string& feature, std::string& option) {
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    CCustomizeInfo customize(manager);
    if (manager != nullptr && customize.IsDefaultOptionFlag(feature))
        return customize.GetDefaultOption(feature, option);
    PrinterInfoBuffer info(m_data->GetPrinterHandle(), 2);
    if (info.Load()) {
        const auto* printer = info.As<PRINTER_INFO_2W>();
        if (printer != nullptr && printer->pDevMode != nullptr) {
            // The DEVMODE lies in the spooler's answer: it is read only when
            // its whole size does.
            const BYTE* begin = info.Data();
            const BYTE* end = begin + info.Size();
            const auto* devmode = reinterpret_cast<const BYTE*>(printer->pDevMode);
            if (devmode < begin || end - devmode < static_cast<std::ptrdiff_t>(sizeof(DEVMODEW)))
                return false;
            const DWORD size =
                static_cast<DWORD>(printer->pDevMode->dmSize) + printer->pDevMode->dmDriverExtra;
            if (static_cast<std::ptrdiff_t>(size) > end - devmode) return false;
            const char* read = nullptr;
            if (m_data->GetOptionFromDevmode(printer->pDevMode, size, feature.c_str(), &read) !=
                    S_OK ||
                read == nullptr)
                return false;
            option = read;
            return true;
        }
    }
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute(feature, "DefaultOption", values) != S_OK || values.empty())
        return false;
    option = values.front();
    return true;
}

void CDspBase::CheckApplicationDevmode() {
    static const char* const kApplicationFeatures[] = {
        "PaperSize", "PaperType", "Resolution",   "Duplex",   "Collate",   "Orientation",
        "ColorMode", "InputBin",  "AppZoomValue", "TTOption", "ICMMethod", "ICMIntent"};
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    bool messageDue = false;
    for (const char* feature : kApplicationFeatures) {
        bool read = false;
        const std::string current = Option(m_data, feature, &read);
        if (!read) continue;
        std::string administrator;
        if (!GetAdministratorOption(feature, administrator) || administrator == current) continue;
        CWhyCstInfo why;
        m_data->CstResolveQuiet(nullptr, 0, feature, current, &why);
        // The application's choice stands unless it is in conflict.
        if (why.GetCauses().empty()) continue;
        m_data->SetOptionString(feature, administrator);
        CFinalSolutionsInfo solutions;
        if (m_data->CstCheckAndConfirm(nullptr, 0, feature, current, &solutions)) {
            WritePairs(m_data, solutions);
        } else if (manager != nullptr && manager->IsCustomizedDriver() && solutions.IsWarning()) {
            messageDue = true;
        }
    }
    if (messageDue) {
        CCstMessage_113 message(m_data, MessageContextOf(m_data), m_parent);
        message.Show();
    }
}

void CDspBase::RunOpenChecks(HWND window) {
    CFinalSolutionsInfo solutions;
    m_data->CstCheckAndConfirm(nullptr, 0, "AllProp", "OPEN", &solutions);
    WritePairs(m_data, solutions);
    if (m_info->GetSheetKind() != 1) return;
    QueueJobTypeNotice();
    PostMessageW(window, kMsgPostInit, 0, 0);
    CheckOutputPaperSize();
    CheckTraySelection();
    const bool accepted = m_data->CstCheckAndConfirm(nullptr, 0, "DocProp", "OPEN", &solutions);
    if (accepted || !solutions.IsWarning()) {
        WritePairs(m_data, solutions);
    } else if (LockedFeatureMeetsPrinterProperty(solutions)) {
        // A feature fixed by the site's customisation conflicts with a
        // setting only the printer's properties can change: nothing on this
        // sheet can resolve that, so the whole sheet becomes read-only.
        CCstMessage_114 message(m_data, MessageContextOf(m_data), m_parent);
        message.Show();
        m_info->SetPermission(false);
        return;
    }
    // Otherwise the locked features keep their values and nothing of the
    // refused answer is set.
    CheckSecurePasscode();
    CheckMarginEntries();
    CheckPosterAtOpen();
}

bool CDspBase::HasPrinterPropertyFeature(const std::vector<CFeatureOptionEntry>& list) {
    for (const CFeatureOptionEntry& entry : list) {
        if (entry.feature == "PDLKind" || entry.feature.rfind("pfsst_", 0) == 0) continue;
        std::vector<std::string> type;
        if (m_data->GetFeatureDDAttribute(entry.feature, "*Featuretype:", type) == S_OK &&
            !type.empty() && type.front() == "PRINTER_PROPERTY")
            return true;
    }
    return false;
}

bool CDspBase::LockedFeatureMeetsPrinterProperty(const CFinalSolutionsInfo& solutions) {
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    if (manager == nullptr) return false;
    CCustomizeInfo customize(manager);
    const std::vector<CFeatureOptionEntry> pairs = solutions.GetList();
    for (const CFeatureOptionEntry& pair : pairs) {
        if (!customize.IsNotChange(pair.feature)) continue;
        bool read = false;
        const std::string current = Option(m_data, pair.feature, &read);
        if (!read) continue;
        CWhyCstInfo why;
        m_data->CstResolve(nullptr, 0, pair.feature, current, &why);
        if (HasPrinterPropertyFeature(why.GetCauses()) ||
            HasPrinterPropertyFeature(why.GetSolutions()))
            return true;
    }
    return false;
}

void CDspBase::QueueJobTypeNotice() {
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    if (manager == nullptr) return;
    CCustomizeInfo customize(manager);
    if (manager->IsCustomizedDriver() && customize.IsNotChange("JobType")) return;
    const bool gwl = Option(m_data, "PDLKind") == "GWL";
    const std::string job = Option(m_data, "JobType");
    bool due = gwl && job == "SamplePrint" && Option(m_data, "Copies") == "1";
    if (!due && gwl && (job == "SamplePrint" || job == "SecurePrint")) {
        CPreConfigInfo preConfig(m_data->GetPrinterHandle());
        const bool administered =
            customize.IsFixedTo("JobType", "SamplePrint") ||
            customize.IsFixedTo("JobType", "SecurePrint") ||
            customize.IsCurrentAndDefault("JobType", "SamplePrint") ||
            customize.IsCurrentAndDefault("JobType", "SecurePrint") ||
            IsPreConfigDefaultAndCurrent(preConfig, "JobType", "SamplePrint", m_data) ||
            IsPreConfigEnforcedAndCurrent(preConfig, "JobType", "SamplePrint", m_data) ||
            IsPreConfigDefaultAndCurrent(preConfig, "JobType", "SecurePrint", m_data) ||
            IsPreConfigEnforcedAndCurrent(preConfig, "JobType", "SecurePrint", m_data);
        std::u16string user;
        if (m_data->GetOptionW("SecurePrintUserID", user) != S_OK) user.clear();
        due = !administered && user.empty();
    }
    if (!due) return;
    AddOwnedObject(
        std::make_unique<CQueuedJobTypeNotice>(m_data, MessageContextOf(m_data), m_parent));
}

void CDspBase::CheckSecurePasscode() {
    if (Option(m_data, "JobType") != "SecurePrint") return;
    // Only the passcode's length is looked at; its value goes nowhere.
    std::u16string passcode;
    if (m_data->GetOptionW("SecurePrintPasscode", passcode) != S_OK) passcode.clear();
    bool read = false;
    const std::string minimum = Option(m_data, "MinDigitPasscode", &read);
    const long digits = read ? std::strtol(minimum.c_str(), nullptr, 10) : 0;
    if (digits <= 0 || static_cast<long>(passcode.size()) >= digits) return;
    // A held job never turns into a normal one behind the user's back: what
    // was meant to wait for its passcode would come out of the printer for
    // anyone to take.  The job type stays, and the user is told the passcode
    // is too short once the page is shown (printing asks again).
    AddOwnedObject(std::make_unique<CQueuedPasscodeNotice>(m_data, MessageContextOf(m_data),
                                                           m_parent, static_cast<LONG>(digits)));
}

// ---- Margins and poster tiling at open --------------------------------------------------

void CDspBase::CheckMarginEntries() {
    bool read = false;
    if (Option(m_data, "PDLKind", &read) == "PS" && read) return;
    // Custom sizes are read afresh: a form changed since the margins were
    // set gives its present size.
    if (IDeviceModelMgr* manager = m_data->GetDeviceModelMgr())
        CForm::GetInstance(manager)->Reload();
    // The user is told that stored margins went back to their defaults.
    if (ResetMarginsBeyondPaper(m_data) > 0) ShowMarginsTooLarge(m_data, m_parent);
}

void CDspBase::CheckPosterAtOpen() {
    CCstPosterChecker checker(m_data, nullptr);
    if (!checker.Init("DocProp", "OPEN")) return;
    checker.Check("DocProp", "OPEN");
}

void CDspBase::CheckOutputPaperSize() {
    if (Option(m_data, "PDLKind") != "GWL" || Option(m_data, "ThinkGreenPrint") != "On") return;
    bool read = false;
    const std::string output = Option(m_data, "OutputPaperSize", &read);
    if (!read) return;
    std::vector<std::string> sizes;
    if (!m_data->CstEvaluateMacro("@CM_OutputPaperSize_CanSelectPaperSize", "OutputPaperSize",
                                  sizes))
        return;
    const bool listed = std::find(sizes.begin(), sizes.end(), output) != sizes.end();
    if (!listed) {
        std::vector<std::string> fallback;
        if (m_data->GetFeatureDDAttribute("OutputPaperSize", "DefaultOption", fallback) == S_OK &&
            !fallback.empty())
            m_data->SetOptionString("OutputPaperSize", fallback.front());
        m_data->SetOptionString("ThinkGreenPrint", "Off");
        return;
    }
    if (output != "SameAsPaperSize") return;
    sizes.clear();
    if (!m_data->CstEvaluateMacro("@CM_PaperSize_ForcePaperType_CannotSelectBy_BypassPaperType",
                                  "PaperSize", sizes))
        return;
    const std::string paper = Option(m_data, "PaperSize", &read);
    if (!read || std::find(sizes.begin(), sizes.end(), paper) == sizes.end()) return;
    std::vector<std::string> fallback;
    if (m_data->GetFeatureDDAttribute("PaperSize", "DefaultOption", fallback) == S_OK &&
        !fallback.empty())
        m_data->SetOptionString("PaperSize", fallback.front());
}

void CDspBase::CheckTraySelection() {
    bool read = false;
    const std::string pdl = Option(m_data, "PDLKind", &read);
    if (!read || pdl == "PS") return;
    if (m_info->GetKnownLaunchContext() != kLaunchApplication) return;
    if (Option(m_data, "PaperTraySelectionMethod") == "Application" &&
        Option(m_data, "DefaultSource") == "FormSource")
        m_data->SetOptionString("InputBin", "Auto");
}

void CDspBase::CheckHeaderFooterLimit() {
    if (Option(m_data, "PDLKind") == "PS") return;
    bool administers = false;
    std::vector<BYTE> buffer;
    DWORD needed = 0;
    HANDLE printer = m_data->GetPrinterHandle();
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_1W)) {
        buffer.resize(needed);
        if (GetPrinterW(printer, 1, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
            PRINTER_DEFAULTSW defaults{};
            defaults.DesiredAccess = PRINTER_ALL_ACCESS;
            HANDLE admin = nullptr;
            if (info->pName != nullptr && OpenPrinterW(info->pName, &admin, &defaults)) {
                administers = true;
                ClosePrinter(admin);
            }
        }
    }
    const bool fromApplication = m_info->GetKnownLaunchContext() == kLaunchApplication;
    if ((fromApplication || !administers) && Option(m_data, "HeaderFooterLimit") == "On")
        m_data->SetOptionString("IsEnableChangeHF", "True");
}

void CDspBase::SetDecimalSeparator() {
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, kLocaleDecimal, nullptr, 0);
    if (length <= 0 || length > 16) return;
    std::vector<WCHAR> buffer(static_cast<size_t>(length));
    const int written = GetLocaleInfoW(LOCALE_USER_DEFAULT, kLocaleDecimal, buffer.data(), length);
    if (written <= 0) return;
    const std::u16string separator(buffer.data());
    if (separator.size() != 1) return;
    const std::string utf8 = WideToUtf8(separator);
    if (utf8.empty() || IsDBCSLeadByte(static_cast<BYTE>(utf8[0]))) return;
    m_data->SetOptionW("DecimalComma", separator);
}

}  // namespace Zqpf
