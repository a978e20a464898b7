// Stand-in for the management host's "HNWPluginUtil" (see the header).

#include "mgmt/hostlib/hnw_plugin_util.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "platform/spooler.h"

namespace {

// Keeps one printer's driver settings in memory as two maps by name, one for integers and one for
// texts, and moves them to and from a multi-string value in the printer's spooler data.
// SetDdmFileName must come first, then Load fills the maps, and Save writes them back if the
// printer was opened for writing. The named accessors mostly go through GetInteger and SetInteger,
// which refuse to work before a load. Setters remove a name from the other map before storing it.
// Texts whose names mark them as secret stay in memory and are never written to the store.
constexpr char16_t kStoreValue[] = u"ManagementDeviceInfo";
// A store larger than this is not ours and is not read.
constexpr size_t kMaxStoredEntries = 4096;

// Setting names of the driver values the named accessors reach.
constexpr char kDuplex[] = "Driver_DuplexPrint";
// These texts are also the keys inside the saved entries. Changing one makes values saved under
// the old key unreachable through the named accessors.
constexpr char kInputBin[] = "Driver_InputTray";
constexpr char kInputBinDriverValue[] = "InputBinDriverValue";
constexpr char kOptionTrayModule[] = "OptionTrayModule";
constexpr char kHCFType[] = "HCFType";
constexpr char kDispBeforeSetting[] = "Driver_DispBeforeSetting";
constexpr char kDispUserIDAsterisk[] = "Driver_DispUserIDAsterisk";
constexpr char kDispAccountIDAsterisk[] = "Driver_DispAccountIDAsterisk";
constexpr char kUserIDType[] = "Driver_UserIDType";
constexpr char kTwoColorPrint[] = "Driver_DualColorPrint";
constexpr char kDualColorMode[] = "Driver_DualColorMode";
constexpr char kTTFontType[] = "Driver_TTFontType";
constexpr char kStructVersion[] = "StructVersion";

// The printer opened with the rights asked; null when it cannot be.
class PrinterHandle {
  public:
    PrinterHandle(const std::string& name, ACCESS_MASK access) {
        // OpenPrinterW takes a pointer to non-const text, so the name is converted into a local
        // string that lives through the call.
        std::u16string wide = Zqpf::Utf8ToWide(name);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = access;
        if (!OpenPrinterW(wide.data(), &handle_, &defaults)) {
            handle_ = nullptr;
            // Read straight after the failed open, before another system call can replace the
            // thread's last error. Load and Save use it to tell denied access from a printer that
            // cannot be opened.
            error_ = GetLastError();
        }
    }
    ~PrinterHandle() {
        if (handle_ != nullptr) ClosePrinter(handle_);
    }
    // A copy would hold the same handle and close it a second time.
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    HANDLE get() const { return handle_; }
    DWORD error() const { return error_; }

  private:
    HANDLE handle_ = nullptr;
    DWORD error_ = 0;
};

// A whole decimal 32-bit number, nothing else.
bool ParseInt32(const std::string& text, int32_t* value) {
    // strtoll reports no error for an empty text and returns 0 with the end pointer at the start,
    // so the checks below would take it as a valid 0.
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // The end pointer must reach the end of the text: "12x" stops at the x and is refused instead
    // of being read as 12.
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    // A long long holds more than the target type: 2147483648 parses without error but is one
    // above INT32_MAX, so it is refused here.
    if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

// The equals sign separates name and value in a saved entry. A name "a=b" with value 1 would be
// saved as "i:a=b=1" and split on loading into name "a" and value "b=1".
bool ValidName(const char* name) {
    return name != nullptr && *name != '\0' && std::strchr(name, '=') == nullptr;
}

// Builds the key of one tray property: tray 2 with "PaperSize" gives "InputTray2.PaperSize".
std::string TrayKey(int32_t tray, const char* field) {
    return "InputTray" + std::to_string(tray) + "." + field;
}

}  // namespace

// A null name is kept as an empty one, which Load later answers with HNW_E_PRINTER_NOT_FOUND.
CHNWDeviceInfoPCL::CHNWDeviceInfoPCL(const char* printer_name)
    : printer_name_(printer_name != nullptr ? printer_name : "") {}

CHNWDeviceInfoPCL::~CHNWDeviceInfoPCL() { WipeSecrets(); }

// The name alone decides, by a case-sensitive search for "Password" anywhere in it. The test is
// applied to texts only; integers are saved and loaded whatever their name.
bool CHNWDeviceInfoPCL::IsSecret(const std::string& name) {
    return name.find("Password") != std::string::npos;
}

void CHNWDeviceInfoPCL::WipeSecrets() {
    for (auto& [name, text] : texts_) {
        if (!IsSecret(name)) continue;
        // Writing through a volatile pointer keeps the compiler from dropping the stores as
        // useless when the text is about to be freed.
        volatile char* bytes = text.data();
        for (size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
    }
}

// A refused name leaves the earlier one in place. An empty name is accepted here, but Load then
// returns HNW_E_NO_DDM_FILE.
HNWRESULT CHNWDeviceInfoPCL::SetDdmFileName(const char* name) {
    if (name == nullptr) return HNW_E_NULL_ARGUMENT;
    if (std::strlen(name) > 259) return HNW_E_VALUE_TOO_LONG;
    ddm_file_ = name;
    return HNW_OK;
}

// Each failure returns before any member changes, so earlier settings survive a failed load. A
// successful load replaces both maps whole, including changes that were not saved.
HNWRESULT CHNWDeviceInfoPCL::Load(bool read_only, int32_t info_type, int32_t access_type) {
    if (ddm_file_.empty()) return HNW_E_NO_DDM_FILE;
    if (printer_name_.empty()) return HNW_E_PRINTER_NOT_FOUND;
    HNWRESULT result = HNW_OK;
    bool opened_read_only = read_only;
    std::unique_ptr<PrinterHandle> printer;
    if (!read_only) {
        printer = std::make_unique<PrinterHandle>(printer_name_, PRINTER_ACCESS_ADMINISTER);
        // Only denied access falls back to reading. With any other error the handle object stays
        // in place, the second open is skipped and the null check below reports the printer as not
        // found.
        if (printer->get() == nullptr && printer->error() == ERROR_ACCESS_DENIED) {
            printer.reset();
            opened_read_only = true;
            result = HNW_I_OPENED_FOR_READING;
        }
    }
    if (!printer) printer = std::make_unique<PrinterHandle>(printer_name_, PRINTER_ACCESS_USE);
    if (printer->get() == nullptr) return HNW_E_PRINTER_NOT_FOUND;

    std::vector<std::u16string> entries;
    std::map<std::string, int32_t> integers;
    std::map<std::string, std::string> texts;
    // A printer whose settings were never saved opens with none.
    if (Zqpf::GetPrinterDataMultiString(printer->get(), u"", kStoreValue, entries)) {
        // Only the first 4096 entries are looked at; the rest are ignored without failing the
        // load.
        if (entries.size() > kMaxStoredEntries) entries.resize(kMaxStoredEntries);
        for (const std::u16string& wide : entries) {
            const std::string entry = Zqpf::WideToUtf8(wide);
            const size_t equals = entry.find('=');
            // An entry is a type letter, a colon, a name, an equals sign and a value.
            // "i:HCFType=2" has its equals sign at 9, so the name is the 7 characters from
            // position 2. An equals sign at 2 means an empty name.
            if (entry.size() < 3 || entry[1] != ':' || equals == std::string::npos || equals == 2) {
                continue;
            }
            const std::string name = entry.substr(2, equals - 2);
            // The split is at the first equals sign, so a text value may contain more of them:
            // "s:Note=a=b" gives "a=b".
            const std::string value = entry.substr(equals + 1);
            int32_t number = 0;
            // Unknown type letters, malformed numbers, over-long texts and secret texts are
            // skipped one by one, and the remaining entries still load. When an entry of the same
            // type and name repeats, the last one wins.
            if (entry[0] == 'i' && ParseInt32(value, &number)) {
                integers[name] = number;
            } else if (entry[0] == 's' && value.size() <= HNW_MAX_SETTING_TEXT && !IsSecret(name)) {
                texts[name] = value;
            }
        }
    }
    // Must come before the maps are replaced, because the move below gives up the old texts and
    // they could no longer be overwritten.
    WipeSecrets();
    integers_ = std::move(integers);
    texts_ = std::move(texts);
    loaded_ = true;
    // Records how the printer was really opened, not what was asked, so Save refuses after a
    // fallback to reading.
    read_only_ = opened_read_only;
    info_type_ = info_type;
    access_type_ = access_type;
    // HNW_I_OPENED_FOR_READING also comes with fully loaded settings; it tells the caller only
    // that Save will refuse.
    return result;
}

// Builds the whole list from both maps and hands it over in one call, so names no longer in the
// maps are not part of what is written.
HNWRESULT CHNWDeviceInfoPCL::Save() {
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    if (read_only_) return HNW_E_READ_ONLY;
    // Load closed its handle on return, so the printer is opened afresh here, and the rights are
    // tested again because they may have changed since.
    PrinterHandle printer(printer_name_, PRINTER_ACCESS_ADMINISTER);
    if (printer.get() == nullptr) {
        return printer.error() == ERROR_ACCESS_DENIED ? HNW_E_READ_ONLY : HNW_E_PRINTER_NOT_FOUND;
    }
    std::vector<std::u16string> entries;
    for (const auto& [name, value] : integers_) {
        entries.push_back(Zqpf::Utf8ToWide("i:" + name + "=" + std::to_string(value)));
    }
    for (const auto& [name, value] : texts_) {
        // A secret text therefore lasts only until the next successful Load, which rebuilds the
        // texts from the store.
        if (IsSecret(name)) continue;
        entries.push_back(Zqpf::Utf8ToWide("s:" + name + "=" + value));
    }
    if (!Zqpf::SetPrinterDataMultiString(printer.get(), u"", kStoreValue, entries)) {
        return HNW_E_STORE_FAILED;
    }
    return HNW_OK;
}

// Does not look at loaded_, so before a load it simply finds nothing. A null value pointer turns
// it into a test for presence.
bool CHNWDeviceInfoPCL::HasInteger(const std::string& name, int32_t* value) const {
    const auto it = integers_.find(name);
    if (it == integers_.end()) return false;
    if (value != nullptr) *value = it->second;
    return true;
}

bool CHNWDeviceInfoPCL::HasText(const std::string& name, std::string* value) const {
    const auto it = texts_.find(name);
    if (it == texts_.end()) return false;
    if (value != nullptr) *value = it->second;
    return true;
}

int32_t CHNWDeviceInfoPCL::IntegerOr(const std::string& name, int32_t fallback) const {
    const auto it = integers_.find(name);
    return it != integers_.end() ? it->second : fallback;
}

// A setting that is missing reads as 0 with HNW_OK. Callers that must tell a missing setting from
// a stored 0 need get_driver_info or HasInteger.
HNWRESULT CHNWDeviceInfoPCL::GetInteger(const char* key, int32_t* value) const {
    if (value == nullptr) return HNW_E_NULL_ARGUMENT;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    *value = IntegerOr(key, 0);
    return HNW_OK;
}

HNWRESULT CHNWDeviceInfoPCL::SetInteger(const std::string& name, int32_t value) {
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    // Without this, a name that was a text before would sit in both maps, and Save would write an
    // "i:" and an "s:" entry for it.
    texts_.erase(name);
    integers_[name] = value;
    return HNW_OK;
}

HNWRESULT CHNWDeviceInfoPCL::GetInputBin(int32_t* value) const {
    return GetInteger(kInputBin, value);
}
// Falls back in two steps: the driver's own value, then the Driver_InputTray setting, then 0. With
// only Driver_InputTray=3 held, the result is 3.
HNWRESULT CHNWDeviceInfoPCL::GetInputBinDriverValue(int32_t* value) const {
    if (value == nullptr) return HNW_E_NULL_ARGUMENT;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    *value = IntegerOr(kInputBinDriverValue, IntegerOr(kInputBin, 0));
    return HNW_OK;
}
HNWRESULT CHNWDeviceInfoPCL::GetOptionTrayModule(int32_t* value) const {
    return GetInteger(kOptionTrayModule, value);
}
HNWRESULT CHNWDeviceInfoPCL::GetHCFType(int32_t* value) const {
    return GetInteger(kHCFType, value);
}
HNWRESULT CHNWDeviceInfoPCL::GetDispBeforeSetting(int32_t* value) const {
    return GetInteger(kDispBeforeSetting, value);
}
HNWRESULT CHNWDeviceInfoPCL::GetDispUserIDAsterisk(int32_t* value) const {
    return GetInteger(kDispUserIDAsterisk, value);
}
HNWRESULT CHNWDeviceInfoPCL::GetDispAccountIDAsterisk(int32_t* value) const {
    return GetInteger(kDispAccountIDAsterisk, value);
}
HNWRESULT CHNWDeviceInfoPCL::GetUserIDType2(int32_t* value) const {
    return GetInteger(kUserIDType, value);
}
HNWRESULT CHNWDeviceInfoPCL::Get2ColorPrint(int32_t* value) const {
    return GetInteger(kTwoColorPrint, value);
}
HNWRESULT CHNWDeviceInfoPCL::GetDualColorMode(int32_t* value) const {
    return GetInteger(kDualColorMode, value);
}
// The version is unsigned for callers but kept as a signed integer like the other numbers; the
// casts go there and back. A missing entry gives the default version, not 0.
HNWRESULT CHNWDeviceInfoPCL::GetPrinterDriverStructVersion(uint32_t* value) const {
    if (value == nullptr) return HNW_E_NULL_ARGUMENT;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    *value = static_cast<uint32_t>(
        IntegerOr(kStructVersion, static_cast<int32_t>(HNW_DEFAULT_DRIVER_STRUCT_VERSION)));
    return HNW_OK;
}

HNWRESULT CHNWDeviceInfoPCL::SetDuplex(int32_t value) { return SetInteger(kDuplex, value); }
HNWRESULT CHNWDeviceInfoPCL::SetUserIDType2(int32_t value) {
    return SetInteger(kUserIDType, value);
}
// The driver keeps the display flags inverted: 0 when on.
HNWRESULT CHNWDeviceInfoPCL::SetDispBeforeSetting(bool on) {
    return SetInteger(kDispBeforeSetting, on ? 0 : 1);
}
HNWRESULT CHNWDeviceInfoPCL::SetDispUserIDAsterisk(bool on) {
    return SetInteger(kDispUserIDAsterisk, on ? 0 : 1);
}
HNWRESULT CHNWDeviceInfoPCL::SetDispAccountIDAsterisk(bool on) {
    return SetInteger(kDispAccountIDAsterisk, on ? 0 : 1);
}
HNWRESULT CHNWDeviceInfoPCL::SetTTFontTypeIKVF(int32_t value) {
    return SetInteger(kTTFontType, value);
}
HNWRESULT CHNWDeviceInfoPCL::Set2ColorPrint(int32_t value) {
    return SetInteger(kTwoColorPrint, value);
}
HNWRESULT CHNWDeviceInfoPCL::SetDualColorMode(int32_t value) {
    return SetInteger(kDualColorMode, value);
}

// The arguments are checked before the loaded state, so a bad table is reported even before a
// load. A count of 0 with a valid table succeeds and changes nothing.
HNWRESULT CHNWDeviceInfoPCL::SetDDMOption(uint32_t option_bits, const HNW_DDM_OPTION_ENTRY* table,
                                          int32_t count) {
    if (table == nullptr || count < 0 || count > 64) return HNW_E_BAD_ARGUMENT;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    for (int32_t i = 0; i < count; ++i) {
        // Options that are off are written as 0, not skipped, so a value from an earlier call
        // cannot linger. With option_bits 5, a row with option_bit 4 and driver_option 7 sets
        // DDMOption7 to 1, and a row with option_bit 2 stores 0.
        SetInteger("DDMOption" + std::to_string(table[i].driver_option),
                   (option_bits & table[i].option_bit) != 0 ? 1 : 0);
    }
    return HNW_OK;
}

HNWRESULT CHNWDeviceInfoPCL::SetHCFType(int32_t value) { return SetInteger(kHCFType, value); }
HNWRESULT CHNWDeviceInfoPCL::SetFinisherType(int32_t value) {
    return SetInteger("FinisherType", value);
}
HNWRESULT CHNWDeviceInfoPCL::SetBookletMAXNumber(int32_t value) {
    return SetInteger("BookletMaxNumber", value);
}
HNWRESULT CHNWDeviceInfoPCL::SetPunchHoleSelect(int32_t value) {
    return SetInteger("PunchHoleSelect", value);
}
HNWRESULT CHNWDeviceInfoPCL::SetPaperSizeGroup(int32_t value) {
    return SetInteger("PaperSizeGroup", value);
}
HNWRESULT CHNWDeviceInfoPCL::Set8K16KPaperSize(int32_t value) {
    return SetInteger("8K16KPaperSize", value);
}
// The key contains "Password", but the value is an integer, so it is saved and loaded like other
// numbers.
HNWRESULT CHNWDeviceInfoPCL::SetPaswordMin(int32_t value) {
    return SetInteger("PasswordMinLength", value);
}
HNWRESULT CHNWDeviceInfoPCL::SetCustomUserPrompt(int32_t value) {
    return SetInteger("CustomUserPrompt", value);
}
HNWRESULT CHNWDeviceInfoPCL::SetOptionTrayModule(int32_t value) {
    return SetInteger(kOptionTrayModule, value);
}
// Any nonzero flag is stored as 1.
HNWRESULT CHNWDeviceInfoPCL::SetLongSizePrintDetection(uint8_t flag) {
    return SetInteger("LongSizePrintDetection", flag != 0 ? 1 : 0);
}

// Everything that can be refused is checked before the first write, so a tray is never left half
// updated. This is also why the results of SetInteger are not looked at.
HNWRESULT CHNWDeviceInfoPCL::SetInputTrayInfoPFV(int32_t tray, int32_t paper_size, int32_t media,
                                                 int32_t feed_direction, const char* paper_text,
                                                 const char* color_text) {
    if (paper_text == nullptr || color_text == nullptr) return HNW_E_NULL_ARGUMENT;
    if (tray < 0 || tray > HNW_MAX_DRIVER_TRAY) return HNW_E_BAD_ARGUMENT;
    // strlen needs terminated texts. The fields of HNW_INPUT_TRAY_RECORD may lack a terminator
    // when full, so they have to be copied with a bound before they are passed here.
    if (std::strlen(paper_text) > 63 || std::strlen(color_text) > 63) return HNW_E_VALUE_TOO_LONG;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    SetInteger(TrayKey(tray, "PaperSize"), paper_size);
    SetInteger(TrayKey(tray, "Media"), media);
    SetInteger(TrayKey(tray, "FeedDirection"), feed_direction);
    // Texts have no shared setter like SetInteger, so the integer of the same name is removed by
    // hand before each text is stored.
    integers_.erase(TrayKey(tray, "PaperText"));
    texts_[TrayKey(tray, "PaperText")] = paper_text;
    integers_.erase(TrayKey(tray, "ColorText"));
    texts_[TrayKey(tray, "ColorText")] = color_text;
    return HNW_OK;
}

// Stored under its own key, so it does not replace the ColorText that SetInputTrayInfoPFV writes
// for the same tray.
HNWRESULT CHNWDeviceInfoPCL::SetInputTrayUserPaperColorName(int32_t tray, const char* color_text) {
    if (color_text == nullptr) return HNW_E_NULL_ARGUMENT;
    if (tray < 0 || tray > HNW_MAX_DRIVER_TRAY) return HNW_E_BAD_ARGUMENT;
    if (std::strlen(color_text) > 63) return HNW_E_VALUE_TOO_LONG;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    integers_.erase(TrayKey(tray, "UserColorName"));
    texts_[TrayKey(tray, "UserColorName")] = color_text;
    return HNW_OK;
}

// Only the tray number is checked; width and height are stored as given, negative values included.
HNWRESULT CHNWDeviceInfoPCL::SetInputTrayInfoForUserDefineForIKVF(int32_t tray, int32_t width,
                                                                  int32_t height) {
    if (tray < 0 || tray > HNW_MAX_DRIVER_TRAY) return HNW_E_BAD_ARGUMENT;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    SetInteger(TrayKey(tray, "CustomWidth"), width);
    SetInteger(TrayKey(tray, "CustomHeight"), height);
    return HNW_OK;
}

// Only the length is checked; the text is stored without being parsed as an address.
HNWRESULT CHNWDeviceInfoPCL::SetNetworkAddressIPv6(const char* address_text) {
    if (address_text == nullptr) return HNW_E_NULL_ARGUMENT;
    // The longest text form of an IPv6 address with a zone.
    if (std::strlen(address_text) > 63) return HNW_E_VALUE_TOO_LONG;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    integers_.erase("NetworkAddressIPv6");
    texts_["NetworkAddressIPv6"] = address_text;
    return HNW_OK;
}

// To ask for the needed size, pass a real buffer with *size set to 0, since a null buffer is
// refused. For "abc" the call then sets *size to 4 and returns HNW_E_BUFFER_TOO_SMALL.
HNWRESULT CHNWDeviceInfoPCL::get_driver_info(const char* name, char* buffer, uint32_t* size,
                                             int32_t) const {
    if (name == nullptr || buffer == nullptr || size == nullptr) return HNW_E_NULL_ARGUMENT;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    const auto it = texts_.find(name);
    if (it == texts_.end()) return HNW_E_NO_SUCH_SETTING;
    const size_t needed = it->second.size() + 1;
    if (needed > *size) {
        *size = static_cast<uint32_t>(needed);
        return HNW_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, it->second.c_str(), needed);
    *size = static_cast<uint32_t>(needed);
    return HNW_OK;
}

// Looks only among the integers, so a name held as text gives HNW_E_NO_SUCH_SETTING, as does a
// missing one.
HNWRESULT CHNWDeviceInfoPCL::get_driver_info(const char* name, int32_t* value, int32_t) const {
    if (name == nullptr || value == nullptr) return HNW_E_NULL_ARGUMENT;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    const auto it = integers_.find(name);
    if (it == integers_.end()) return HNW_E_NO_SUCH_SETTING;
    *value = it->second;
    return HNW_OK;
}

HNWRESULT CHNWDeviceInfoPCL::set_driver_info(const char* name, const char* value, int32_t) {
    if (name == nullptr || value == nullptr) return HNW_E_NULL_ARGUMENT;
    // Null was reported separately above, so this code means an empty name or one with an equals
    // sign.
    if (!ValidName(name)) return HNW_E_BAD_ARGUMENT;
    if (std::strlen(value) > HNW_MAX_SETTING_TEXT) return HNW_E_VALUE_TOO_LONG;
    if (!loaded_) return HNW_E_NO_DRIVER_INFO;
    integers_.erase(name);
    // Creates an empty text when the name is new; the wipe loop below then has nothing to do.
    auto& slot = texts_[name];
    if (IsSecret(name)) {
        // The old secret is overwritten before the assignment, because a shorter new value would
        // leave its tail in the buffer and a longer one could move to new memory.
        volatile char* bytes = slot.data();
        for (size_t i = 0; i < slot.size(); ++i) bytes[i] = '\0';
    }
    slot = value;
    return HNW_OK;
}

HNWRESULT CHNWDeviceInfoPCL::set_driver_info(const char* name, int32_t value, int32_t) {
    if (name == nullptr) return HNW_E_NULL_ARGUMENT;
    if (!ValidName(name)) return HNW_E_BAD_ARGUMENT;
    // SetInteger makes the loaded check, so an invalid name is reported first even when nothing
    // has been loaded.
    return SetInteger(name, value);
}
