#include "ui/tabs/adc_info_control.h"

#include <cstring>
#include <vector>

#include "framework/base/system/adc_library_loader.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

// The room given to the library for one text answer: far more than any
// field, so an answer too long for its field is seen and refused instead
// of running past the buffer.
constexpr size_t kTextAnswerRoom = 1024;
constexpr size_t kDrivePart = 3;
constexpr size_t kFolderPart = 256;

std::string Setting(IDataMgr* data, const std::string& feature) {
    std::string value;
    if (data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

std::string Global(IDataMgr* data, const char* keyword) {
    std::string value;
    if (data->GetGlobalAttributeString(keyword, value) != S_OK) value.clear();
    return value;
}

// A file name without any folder step or drive.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

bool IsPlausibleDeviceAddress(const std::string& address) {
    if (address.size() > kAdcAddressMax) return false;
    for (unsigned char c : address) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                        c == ']' || c == '%' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool IsDeviceInfoUsable(IDataMgr* data) {
    if (data == nullptr || Setting(data, "IsIEProtectedProcess") == "True") return false;
    std::string feature;
    if (GetBidiCommFeatureName(data, feature) != S_OK || feature.empty()) return false;
    return Setting(data, feature) == "On";
}

CADCInfomationControl::CADCInfomationControl(HWND parent, IDataMgr* data)
    : m_data(data), m_parent(parent) {}

CADCInfomationControl::~CADCInfomationControl() {
    // The community name does not outlive the object in freed memory.
    std::fill(m_communityName.begin(), m_communityName.end(), '\0');
}

bool CADCInfomationControl::Prepare() {
    if (m_data == nullptr) return false;
    std::u16string strings;
    if (!m_data->GetLayoutText("String", strings)) return false;
    m_networkAddress = Setting(m_data, "NetworkAddress");
    m_languageId = 0;
    std::u16string language;
    if (m_data->LoadResourceString(strings, kAdcLanguageIdString, language)) {
        DWORD value = 0;
        const std::string digits = WideToUtf8(language);
        if (ParseUnsignedDecimal(digits.c_str(), &value) && value <= 0xFFFF)
            m_languageId = static_cast<WORD>(value);
    }
    HANDLE printer = m_data->GetPrinterHandle();
    PrinterInfoBuffer info(printer, 2);
    const PRINTER_INFO_2W* record = info.Load() ? info.As<PRINTER_INFO_2W>() : nullptr;
    if (record == nullptr) return false;
    m_driverName = record->pDriverName != nullptr ? WideToAnsi(record->pDriverName) : "";
    m_portName = record->pPortName != nullptr ? WideToAnsi(record->pPortName) : "";

    m_libraryPath.clear();
    CDriverInfo3 driver(printer);
    const DRIVER_INFO_3W* files = driver.GetBuffer();
    if (files != nullptr && files->pDependentFiles != nullptr && files->pDependentFiles[0] != 0) {
        const std::string first = WideToAnsi(files->pDependentFiles);
        const size_t slash = first.find_last_of("\\/");
        // Drive ("C:\") and folder, each within its part's length.
        if (first.size() >= kDrivePart && first[1] == ':' && slash != std::string::npos &&
            slash + 1 <= kDrivePart + kFolderPart - 1) {
            const std::string library = Global(m_data, "*DriverADCDLL:");
            // The library is a file of the driver's own folder.
            if (IsPlainFileName(library)) m_libraryPath = first.substr(0, slash + 1) + library;
        }
    }
    if (m_libraryPath.empty()) return false;
    m_addOnResourceLibrary = Global(m_data, "*AddResoDLL:");
    m_deviceLibrary = Global(m_data, "*DeviceDLL:");
    m_sysObjectId = Global(m_data, "*SysObjectID:");
    m_communityName = Utf8ToAnsi(Setting(m_data, "CommunityName"));
    return true;
}

DWORD CADCInfomationControl::OpenSession() {
    m_connection = 0;
    if (AdcSetLibraryPath(m_libraryPath.c_str()) == 0) return kAdcRunNotStarted;
    const ULONG_PTR device =
        AdcOpenDevice(m_addOnResourceLibrary.c_str(), m_deviceLibrary.c_str(), 0);
    if (device == 0) return kAdcRunNotStarted;
    DWORD result = kAdcSuccess;
    const auto step = [&](DWORD code) {
        result = code;
        return AdcSucceeded(code);
    };
    bool ok = true;
    if (m_languageId != 0) ok = step(AdcSetAttribute(device, "_ZQZADC_LangId", &m_languageId));
    if (ok) ok = step(AdcSetAttribute(device, "_ZQZADC_Mode", &m_mode));
    if (ok && (m_mode == kAdcModeAddress || m_mode == kAdcModeSilent) && !m_networkAddress.empty())
        ok = step(AdcSetAttribute(device, "_ZQZADC_EWSTryAddress", m_networkAddress.c_str()));
    if (ok) ok = step(AdcSetAttribute(device, "_ZQZADC_CommunityName", m_communityName.c_str()));
    if (ok)
        ok = step(AdcSelectDevice(device, reinterpret_cast<ULONG_PTR>(m_parent), m_portName.c_str(),
                                  m_driverName.c_str(), m_sysObjectId.c_str()));
    if (!ok) {
        AdcCloseDevice(device);
        return result;
    }
    m_connection = device;
    return result;
}

void CADCInfomationControl::CloseConnection() {
    if (m_connection == 0) return;
    AdcCloseDevice(m_connection);
    m_connection = 0;
}

bool CADCInfomationControl::ReadText(const char* name, size_t limit, std::string& text) {
    std::vector<char> buffer(kTextAnswerRoom, 0);
    if (!AdcSucceeded(AdcGetValueString(m_connection, name, 0, buffer.data()))) return false;
    const void* end = std::memchr(buffer.data(), 0, limit + 1);
    if (end == nullptr) return false;
    text.assign(buffer.data(), static_cast<const char*>(end) - buffer.data());
    std::fill(buffer.begin(), buffer.end(), '\0');
    return true;
}

DWORD CADCInfomationControl::Run(WORD mode, std::string& address) {
    m_mode = mode;
    DWORD result = kAdcRunNotStarted;
    if (Prepare()) result = OpenSession();
    if (mode != kAdcModeSilent) {
        if (!ReadAddress(result)) {
            // Nothing usable was read: the run did not succeed, whatever the
            // connection answered.
            if (AdcSucceeded(result)) result = kAdcRunNotStarted;
            CloseConnection();
            return result;
        }
        address = m_networkAddress;
    }
    if (result == kAdcSuccess && mode != kAdcModeAddress && m_connection != 0 &&
        !ApplyInstalledOptions())
        result = kAdcRunNotStarted;
    CloseConnection();
    return result;
}

bool CADCInfomationControl::ReadAddress(DWORD connectionResult) {
    if (m_data == nullptr) return false;
    if (m_mode == kAdcModeAddress && connectionResult != kAdcSuccess) return false;
    std::string address;
    if (AdcSucceeded(connectionResult) && m_connection != 0) {
        if (!ReadText("_ZQZADC_NetworkAddress", kAdcAddressMax, address) ||
            !IsPlausibleDeviceAddress(address)) {
            CloseConnection();
            return false;
        }
        if (m_mode == kAdcModeReport) {
            std::string community;
            if (!ReadText("_ZQZADC_CommunityName", kAdcCommunityMax, community)) {
                CloseConnection();
                return false;
            }
            if (community != m_communityName) {
                m_communityName = community;
                m_data->SetOptionString("CommunityName", AnsiToUtf8(community));
            }
            std::fill(community.begin(), community.end(), '\0');
        }
    } else if (AdcSucceeded(connectionResult)) {
        // A success without a connection cannot be read from.
        return false;
    }
    if (m_mode == kAdcModeReport) m_data->SetOptionString("NetworkAddress", address);
    m_networkAddress = address;
    return true;
}

bool CADCInfomationControl::ApplyInstalledOptions() {
    if (m_data == nullptr || m_connection == 0) return false;
    CAdcDeviceAnswers device(m_connection);
    CAdcModelAccess model(m_data);
    MapInstalledOptions(device, model, m_pending);

    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    if (manager != nullptr) {
        CCustomizeInfo customize(manager);
        for (const auto& [feature, option] : m_pending) {
            if (!customize.IsNotChange(feature) || customize.IsFixedTo(feature, option)) continue;
            std::u16string strings;
            if (m_data->GetLayoutText("String", strings)) {
                CCstMessage_116 message(m_data, strings, m_parent);
                message.Show();
            }
            m_pending.clear();
            return false;
        }
    }
    for (const auto& [feature, option] : m_pending) m_data->SetOptionString(feature, option);

    AdcSettingMap trays;
    if (ReadTrayInformation(device, model, m_pending, trays))
        for (const auto& [feature, option] : trays) m_data->SetOptionString(feature, option);

    if (m_mode == kAdcModeReport) {
        CFinalSolutionsInfo solutions;
        m_data->CstCheckAndConfirm(nullptr, 0, "AllProp", "OPEN", &solutions);
        for (const CFeatureOptionEntry& pair : solutions.GetList())
            m_data->SetOptionString(pair.feature, pair.option);
    }
    return true;
}

void CADCInfomationControl::RunAndReport(std::string& address) {
    const DWORD result = Run(kAdcModeReport, address);
    if (m_data == nullptr) return;
    const char* switchValue = "Off";
    UINT message = kAdcResultFailure;
    if (result == kAdcRunSuccess) {
        for (const char* flag :
             {"CapsOtherChanged", "CapsPapersChanged", "CapsInputBinsChanged", "CapsExtentChanged"})
            m_data->SetOptionString(flag, "On");
        switchValue = "On";
        message = kAdcResultSuccess;
    } else if (result == kAdcRunPartial) {
        switchValue = "On";
    }
    std::string feature;
    if (GetBidiCommFeatureName(m_data, feature) == S_OK && !feature.empty())
        m_data->SetOptionString(feature, switchValue);
    std::u16string text;
    if (m_data->LoadDescriptionString(message, text)) m_data->SetOptionW("ADCResult", text);
}

}  // namespace Zqpf
