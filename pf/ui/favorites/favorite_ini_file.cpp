#include "ui/favorites/favorite_ini_file.h"

#include <cstdio>
#include <vector>

#include "framework/base/driver_info.h"
#include "framework/base/feature_set_switches.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/data_mgr.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "platform/files.h"
#include "platform/nls.h"
#include "platform/profile.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

constexpr char16_t kHeader[] = u"Header";
constexpr char16_t kSelComment[] = u"Sel Comment";
constexpr char16_t kModelName[] = u"Model Name";
constexpr char16_t kCustomizeId[] = u"CustomizeID";
constexpr char16_t kSelName[] = u"Sel Name";

// Read limits, in characters with the terminator.
constexpr DWORD kModelNameRoom = 32;
constexpr DWORD kCustomizeIdRoom = 256;
constexpr DWORD kSectionNamesRoom = 2048;
constexpr DWORD kSectionRoom = 2048;
// No name field of a description is longer; a larger "*MaxLength:" is not
// believed.
constexpr DWORD kMaxNameLength = 1024;

const char16_t kLineBreak[] = u"\r\n";

bool WriteKey(const std::u16string& section, const std::u16string& key,
              const std::u16string& value, const std::u16string& path) {
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str()) !=
           FALSE;
}

// The value, read into `room` characters (terminator included).
std::u16string ReadKey(const char16_t* section, const char16_t* key, DWORD room,
                       const std::u16string& path) {
    std::vector<char16_t> buffer(room + 1, 0);
    const DWORD count = GetPrivateProfileStringW(section, key, u"", buffer.data(), room, path.c_str());
    return std::u16string(buffer.data(), count < room ? count : room - 1);
}

std::u16string Decimal(unsigned value) { return Utf8ToWide(std::to_string(value)); }

}  // namespace

bool ParseIniSection(const std::u16string& text,
                     std::vector<std::pair<std::string, std::u16string>>& pairs) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(u'\0', at);
        if (end == std::u16string::npos) end = text.size();
        if (end == at) break;  // the empty line ends the list
        const std::u16string line = text.substr(at, end - at);
        const size_t equals = line.find(u'=');
        if (equals == std::u16string::npos) return false;
        pairs.emplace_back(WideToUtf8(line.substr(0, equals)), line.substr(equals + 1));
        at = end + 1;
    }
    return true;
}

bool CFavoriteINIFileInfo::DriverName(std::u16string& name) {
    name.clear();
    if (m_data == nullptr) return false;
    PrinterInfoBuffer info(m_data->GetPrinterHandle(), 2);
    if (!info.Load()) return false;
    const PRINTER_INFO_2W* printer = info.As<PRINTER_INFO_2W>();
    if (printer == nullptr || printer->pDriverName == nullptr) return false;
    name = printer->pDriverName;
    return !name.empty();
}

bool CFavoriteINIFileInfo::IsSecret(const std::string& feature) {
    std::vector<std::string> values;
    return m_data->GetFeatureDDAttribute(feature, "*Security:", values) == S_OK &&
           !values.empty() && values.front() == "Encrypt";
}

bool CFavoriteINIFileInfo::GetCustomizeID(std::u16string& id) {
    id.clear();
    if (m_data == nullptr) return false;
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    if (manager == nullptr || !manager->IsCustomizedDriver()) return false;
    std::string text;
    if (m_data->GetGlobalAttributeString("*PDCTID:", text) == S_OK) {
        id = Utf8ToWide(text);
        return true;
    }
    return GetPrinterId(m_data->GetPrinterHandle(), &id);
}

bool CFavoriteINIFileInfo::WriteComment(const std::u16string& comment) {
    size_t at = 0;
    for (unsigned index = 1;; ++index) {
        const size_t brk = comment.find(kLineBreak, at);
        const std::u16string piece =
            comment.substr(at, brk == std::u16string::npos ? std::u16string::npos : brk - at);
        char key[128];
        std::snprintf(key, sizeof key, "String%u", index);
        if (!WriteKey(kSelComment, Utf8ToWide(key), piece, m_path)) return false;
        if (brk == std::u16string::npos) return true;
        at = brk + 2;
    }
}

bool CFavoriteINIFileInfo::Write(const FavoriteEntry& entry) {
    if (m_data == nullptr) return false;
    DeleteFileW(m_path.c_str());
    std::u16string driver;
    if (!DriverName(driver)) return false;
    PrinterInfoBuffer info(m_data->GetPrinterHandle(), 2);
    WORD driverVersion = 0;
    if (info.Load()) {
        const PRINTER_INFO_2W* printer = info.As<PRINTER_INFO_2W>();
        if (printer != nullptr && printer->pDevMode != nullptr) {
            driverVersion = printer->pDevMode->dmDriverVersion;
        }
    }
    if (!WriteKey(kHeader, kModelName, driver, m_path) ||
        !WriteKey(kHeader, u"DRVVersion", Decimal(driverVersion), m_path) ||
        !WriteKey(kHeader, u"Lang", Decimal(GetUserDefaultLangID()), m_path)) {
        return false;
    }
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    std::u16string id;
    if (manager != nullptr && manager->IsCustomizedDriver() && GetCustomizeID(id)) {
        WriteKey(kHeader, kCustomizeId, id, m_path);
    }
    if (!WriteKey(kHeader, kSelName, entry.name, m_path)) return false;
    if (!WriteComment(entry.comment)) return false;
    for (const auto& [feature, value] : entry.settings) {
        if (IsSecret(feature)) continue;
        if (!WriteKey(Utf8ToWide(feature), u"Keyword", value, m_path)) return false;
    }
    return true;
}

bool CFavoriteINIFileInfo::CheckModel() {
    if (m_data == nullptr) return false;
    std::u16string ownId;
    GetCustomizeID(ownId);
    const std::u16string fileId = ReadKey(kHeader, kCustomizeId, kCustomizeIdRoom, m_path);
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    if (manager != nullptr && manager->IsCustomizedDriver()) {
        if (ownId.empty() || ownId != fileId) return false;
    } else if (!fileId.empty()) {
        return false;
    }
    std::u16string driver;
    if (!DriverName(driver)) return false;
    const std::u16string model = ReadKey(kHeader, kModelName, kModelNameRoom, m_path);
    return !model.empty() && model == driver;
}

bool CFavoriteINIFileInfo::Read(FavoriteEntry& entry) {
    if (m_data == nullptr) return false;
    std::vector<std::string> values;
    DWORD maxLength = 0;
    // Without a length limit the name cannot be bounded: refuse the file.
    if (m_data->GetFeatureDDAttribute("FavoriteNameEdit", "*MaxLength:", values) != S_OK ||
        values.empty() || !ParseUnsignedDecimal(values.front().c_str(), &maxLength) ||
        maxLength == 0 || maxLength > kMaxNameLength) {
        return false;
    }
    std::u16string name = ReadKey(kHeader, kSelName, maxLength + 1, m_path);
    if (name.empty()) return false;
    TruncateToMbcsLength(name, GetFeatureSetCodePage(m_data->GetDeviceModelMgr()), maxLength);
    if (name.empty()) return false;

    std::vector<char16_t> names(kSectionNamesRoom + 1, 0);
    const DWORD namesCount =
        GetPrivateProfileSectionNamesW(names.data(), kSectionNamesRoom, m_path.c_str());
    if (namesCount == 0) return false;
    const std::u16string nameList(names.data(), namesCount < kSectionNamesRoom ? namesCount
                                                                               : kSectionNamesRoom);

    FavoriteEntry read;
    read.name = name;
    read.storedName = name;
    size_t at = 0;
    while (at < nameList.size()) {
        size_t end = nameList.find(u'\0', at);
        if (end == std::u16string::npos) end = nameList.size();
        if (end == at) break;
        const std::u16string section = nameList.substr(at, end - at);
        at = end + 1;
        if (section == kHeader) continue;
        std::vector<char16_t> lines(kSectionRoom + 1, 0);
        const DWORD count =
            GetPrivateProfileSectionW(section.c_str(), lines.data(), kSectionRoom, m_path.c_str());
        if (count == 0) return false;
        std::vector<std::pair<std::string, std::u16string>> pairs;
        const std::u16string text(lines.data(), count < kSectionRoom ? count : kSectionRoom);
        // A section whose first line is not "key=value" is no section this
        // system writes: the file is damaged.
        ParseIniSection(text, pairs);
        if (pairs.empty()) return false;
        if (section == kSelComment) {
            std::u16string comment;
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (i > 0) comment += kLineBreak;
                comment += pairs[i].second;
            }
            read.comment = comment;
        } else {
            read.settings[WideToUtf8(section)] = pairs.front().second;
        }
    }
    entry = std::move(read);
    return true;
}

}  // namespace Zqpf
