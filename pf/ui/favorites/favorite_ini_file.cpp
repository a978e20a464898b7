#include "ui/favorites/favorite_ini_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/value_limits.h"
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

bool WriteKey(const std::u16string& section, const std::u16string& key, const std::u16string& value,
              const std::u16string& path) {
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str()) !=
           FALSE;
}

// The value, read into `room` characters (terminator included).
std::u16string ReadKey(const char16_t* section, const char16_t* key, DWORD room,
                       const std::u16string& path) {
    std::vector<char16_t> buffer(room + 1, 0);
    const DWORD count =
        GetPrivateProfileStringW(section, key, u"", buffer.data(), room, path.c_str());
    return std::u16string(buffer.data(), count < room ? count : room - 1);
}

std::u16string Decimal(unsigned value) { return Utf8ToWide(std::to_string(value)); }

// Names the platform's INI calls would take for a header section (they
// compare names without case); a setting under such a name would write into
// the header.
bool IsReservedSection(const std::u16string& name) {
    auto same = [&](const char16_t* reserved) {
        const std::u16string other(reserved);
        if (other.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char16_t a = name[i], b = other[i];
            if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
            if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
            if (a != b) return false;
        }
        return true;
    };
    return same(kHeader) || same(kSelComment);
}

// The whole items of a multi-string that fit in `room` characters with their
// terminators and the list's closing zero.  The platform cuts a list that
// does not fit anywhere, so it is read with two characters to spare and a
// cut item is never taken for a whole one.
std::vector<std::u16string> WholeItems(const std::vector<char16_t>& buffer, DWORD count,
                                       DWORD room) {
    std::vector<std::u16string> items;
    const size_t limit = std::min<size_t>(count, buffer.size());
    size_t at = 0;
    while (at < limit) {
        size_t end = at;
        while (end < limit && buffer[end] != 0) ++end;
        if (end == at || end >= limit) break;  // the empty item ends the list
        if (end + 1 >= room) break;            // beyond the room: not seen
        items.emplace_back(buffer.data() + at, end - at);
        at = end + 1;
    }
    return items;
}

// A multi-string list as the platform answers it, `room` characters at most;
// `cut` says whether the list held more than the room.
template <typename Call>
std::vector<std::u16string> ReadList(DWORD room, Call call, bool* cut = nullptr) {
    std::vector<char16_t> buffer(room + 2, 0);
    const DWORD count = call(buffer.data(), room + 2);
    if (cut != nullptr) *cut = count >= room;
    return WholeItems(buffer, count, room);
}

std::u16string Number(size_t value) { return Utf8ToWide(std::to_string(value)); }

}  // namespace

bool IsStorableFavoriteName(const std::u16string& name, bool blankAllowed) {
    bool visible = false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F || c == u'\\') return false;
        if (c != u' ' && c != u'\t' && c != 0x3000) visible = true;
    }
    return visible || blankAllowed;
}

bool IsFavoriteFileSizeAcceptable(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    CloseHandle(file);
    return low != INVALID_FILE_SIZE && high == 0 && low <= kMaxFavoriteFileBytes;
}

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
        // Secrets stay in the user's protected store; a name that is no
        // section of its own would overwrite the header.
        const std::u16string section = Utf8ToWide(feature);
        if (section.empty() || IsReservedSection(section) || IsSecret(feature)) continue;
        if (!WriteKey(section, u"Keyword", value, m_path)) return false;
    }
    return true;
}

bool CFavoriteINIFileInfo::CheckModel() {
    m_problem.clear();
    if (m_data == nullptr) return false;
    if (!IsFavoriteFileSizeAcceptable(m_path)) {
        m_problem = u"it cannot be read, or is larger than " + Number(kMaxFavoriteFileBytes >> 10) +
                    u" KiB, more than any favourite takes";
        return false;
    }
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
    // Read with room to spare, so that a longer name is seen as another
    // model's and never compared cut.
    const std::u16string model = ReadKey(kHeader, kModelName, kModelNameRoom + 2, m_path);
    if (model.size() >= kModelNameRoom) {
        m_problem = u"its model name is longer than " + Number(kModelNameRoom - 1) +
                    u" characters, so it was written for no printer model of this driver";
        return false;
    }
    return !model.empty() && model == driver;
}

bool CFavoriteINIFileInfo::Read(FavoriteEntry& entry) {
    if (m_data == nullptr || !IsFavoriteFileSizeAcceptable(m_path)) return false;
    std::vector<std::string> values;
    DWORD maxLength = 0;
    // Without a length limit the name cannot be bounded: refuse the file.
    if (m_data->GetFeatureDDAttribute("FavoriteNameEdit", "*MaxLength:", values) != S_OK ||
        values.empty() || !ParseUnsignedDecimal(values.front().c_str(), &maxLength) ||
        maxLength == 0 || maxLength > kMaxNameLength) {
        return false;
    }
    m_problem.clear();
    m_secretsLeftOut.clear();
    // Read with room to spare: a longer name is refused, never cut.
    std::u16string name = ReadKey(kHeader, kSelName, maxLength + 2, m_path);
    if (name.empty()) {
        m_problem = u"it names no favourite (\"Sel Name\")";
        return false;
    }
    if (name.size() > maxLength) {
        m_problem = u"the favourite's name is longer than " + Number(maxLength) + u" characters";
        return false;
    }
    std::u16string fitted = name;
    TruncateToMbcsLength(fitted, GetFeatureSetCodePage(m_data->GetDeviceModelMgr()), maxLength);
    if (fitted != name) {
        m_problem = u"the favourite's name is longer than " + Number(maxLength) + u" bytes";
        return false;
    }
    if (!IsStorableFavoriteName(name)) {
        m_problem =
            u"the favourite's name holds characters a name cannot hold (a backslash, a "
            u"control character) or only blanks";
        return false;
    }

    bool cut = false;
    const std::vector<std::u16string> sections = ReadList(
        kSectionNamesRoom,
        [&](char16_t* buffer, DWORD size) {
            return GetPrivateProfileSectionNamesW(buffer, size, m_path.c_str());
        },
        &cut);
    if (cut) {
        m_problem = u"the names of its settings take more than " + Number(kSectionNamesRoom) +
                    u" characters, so not all of them can be read";
        return false;
    }
    if (sections.empty()) return false;

    FavoriteEntry read;
    read.name = name;
    read.storedName = name;
    for (const std::u16string& section : sections) {
        if (section == kHeader) continue;
        const std::vector<std::u16string> lines = ReadList(
            kSectionRoom,
            [&](char16_t* buffer, DWORD size) {
                return GetPrivateProfileSectionW(section.c_str(), buffer, size, m_path.c_str());
            },
            &cut);
        if (cut) {
            m_problem = u"the section \"" + section.substr(0, 40) + u"\" is longer than " +
                        Number(kSectionRoom) + u" characters";
            return false;
        }
        if (lines.empty()) return false;
        std::u16string text;
        for (const std::u16string& line : lines) {
            text += line;
            text += u'\0';
        }
        std::vector<std::pair<std::string, std::u16string>> pairs;
        // A section whose first line is not "key=value" is no section this
        // system writes: the file is damaged.
        const bool whole = ParseIniSection(text, pairs);
        if (pairs.empty()) return false;
        // A line that is no "key=value" behind one that is: a zero character
        // inside the value split it (the value read whole holds the zero),
        // or the line is damaged.  Either way the value would be taken cut,
        // so the favourite is not taken at all.
        if (!whole) {
            const std::u16string value = ReadKey(
                section.c_str(), Utf8ToWide(pairs.front().first).c_str(), kSectionRoom, m_path);
            const std::u16string shown = section.substr(0, 40);
            m_problem =
                value.find(u'\0') != std::u16string::npos
                    ? u"the value of its setting \"" + shown +
                          u"\" holds a zero character (U+0000), which no setting keeps"
                    : u"its section \"" + shown + u"\" holds a line that is no \"key=value\"";
            return false;
        }
        if (section == kSelComment) {
            std::u16string comment;
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (i > 0) comment += kLineBreak;
                comment += pairs[i].second;
            }
            read.comment = comment;
        } else {
            // No export writes a secret: one in a file would reach the store
            // in the clear.
            const std::string feature = WideToUtf8(section);
            if (IsSecret(feature))
                m_secretsLeftOut.push_back(feature);
            else
                read.settings[feature] = pairs.front().second;
        }
    }
    entry = std::move(read);
    return true;
}

std::u16string CheckImportedSettings(IDataMgr* data, const FavoriteEntry& entry) {
    if (data == nullptr) return u"the printer's settings cannot be read";
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    std::vector<std::string> known;
    if (manager == nullptr || data->GetFeatureNameList(known) != S_OK)
        return u"the printer's settings cannot be read";
    std::sort(known.begin(), known.end());
    for (const auto& [feature, value] : entry.settings) {
        const std::string shownFeature = WideToUtf8(Utf8ToWide(feature).substr(0, 40));
        // A setting this printer does not have is kept in the entry and
        // never reaches the store (only savable features do).
        if (!std::binary_search(known.begin(), known.end(), feature)) continue;
        CValueLimits limits;
        if (!ReadValueLimits(manager, feature, limits)) continue;
        // A value is quoted short: the file is anyone's.
        std::u16string shown = value.size() > 40 ? value.substr(0, 40) + u"..." : value;
        // A text is held to the characters its entry box takes, as
        // `kelhost set` holds it: the file is not trusted to have come from
        // a box.
        std::string why = CheckValueAgainstLimits(limits, feature, WideToUtf8(value), false);
        if (why.empty())
            why = CheckTextCharacters(manager, limits, feature, WideToUtf8(value), false);
        if (why.empty()) continue;
        if (value.size() <= 40) return Utf8ToWide(why);
        return Utf8ToWide("feature " + shownFeature + " cannot take the value \"") + shown + u"\"";
    }
    return {};
}

}  // namespace Zqpf
