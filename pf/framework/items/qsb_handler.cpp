/*
 * Connects the driver's settings to a marking library that is loaded from a registry path for each
 * operation. CreateLibraryHandle loads it and opens a handle; FillDriverSettings, where driver
 * settings are needed, turns the function numbers the library lists into item IDs and reads their
 * values through adapters; the settings blob follows, and ZQQSB_ReleaseHandle unloads the library.
 * The module and loader functions sit in one process-wide QsbLoader without a lock, so operations
 * must not overlap. IsDriverRegistered must run before an operation, because it alone fills the
 * driver name that CreateLibraryHandle passes on.
 */
#include "framework/items/qsb_handler.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include "framework/base/description/resource_handler.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/items/adapters/ddm_adapter_list.h"
#include "framework/items/adapters/ddm_adapters.h"
#include "framework/items/adapters/ddm_adapters_paper.h"
#include "framework/items/ddm_feature.h"
#include "framework/items/debug_trace.h"
#include "framework/items/item_code_map.h"
#include "framework/items/qsb_adapter_owner.h"
#include "platform/ansi_loader.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace Zqpf {

// "予期しないエラーが発生しました。" and "[隠し印刷の設定]の変更は破棄されます。"
const char kQsbWarningText[] =
    "\x97\x5C\x8A\xFA\x82\xB5\x82\xC8\x82\xA2\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6"
    "\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"
    "\n"
    "\x5B\x89\x42\x82\xB5\x88\xF3\x8D\xFC\x82\xCC\x90\xDD\x92\xE8\x5D\x82\xCC\x95\xCF\x8D\x58"
    "\x82\xCD\x94\x6A\x8A\xFC\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81\x42";
// "警告"
const char kQsbWarningCaption[] = "\x8C\x78\x8D\x90";

namespace {

constexpr char kEnableAttribute[] = "*CapSupport_ENABLE_QSB_INTERACTION:";
constexpr char kTraceText[] = "Fail to access iKVF Devmode from QSB. a_wFuncID = ";

// ---- Process-wide loader state ----------------------------------------------

using LoadLibraryExAFn = HMODULE (*)(LPCSTR fileName, HANDLE file, DWORD flags);
using FreeLibraryFn = BOOL (*)(HMODULE module);
using GetProcAddressFn = FARPROC (*)(HMODULE module, LPCSTR procName);

// The lifetimes differ: FreeQsbModule clears `module` after an operation, while the three function
// pointers stay cached for the next one.
struct QsbLoader {
    HMODULE module = nullptr;
    LoadLibraryExAFn loadLibraryExA = nullptr;
    FreeLibraryFn freeLibrary = nullptr;
    GetProcAddressFn getProcAddress = nullptr;
};

QsbLoader& Loader() {
    // Built on first use and shared by the whole process. The language guards its construction
    // against races, but not later changes to its fields.
    static QsbLoader loader;
    return loader;
}

// Clears the three pointers together, so that a partly resolved set is never left for EntryPoint
// or FreeQsbModule to use.
void ForgetLoaderFunctions() {
    QsbLoader& loader = Loader();
    loader.loadLibraryExA = nullptr;
    loader.freeLibrary = nullptr;
    loader.getProcAddress = nullptr;
}

// The entry point of the loaded library, null when there is no library or
// it lacks the entry point.
template <typename Fn>
Fn EntryPoint(const char* name) {
    // The caller names `Fn`, and the cast checks nothing, so the alias in the header must match
    // the library's real signature. The pointer is dead once FreeQsbModule has run; the wrappers
    // therefore look it up again on each call instead of keeping it.
    const QsbLoader& loader = Loader();
    if (loader.module == nullptr || loader.getProcAddress == nullptr) return nullptr;
    return reinterpret_cast<Fn>(loader.getProcAddress(loader.module, name));
}

void FreeQsbModule() {
    QsbLoader& loader = Loader();
    if (loader.module != nullptr && loader.freeLibrary != nullptr)
        loader.freeLibrary(loader.module);
    // Forgetting the module makes EntryPoint answer null from here on and keeps a second call from
    // freeing it twice.
    loader.module = nullptr;
}

// ---- Registry ----------------------------------------------------------------

class RegKey {
  public:
    RegKey() = default;
    // Copying is barred because two objects holding the same key would both close it.
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    // Open a given object once: a second success would replace `key_` without closing the first
    // key.
    bool Open(HKEY parent, const char16_t* subKey) {
        return RegOpenKeyExW(parent, subKey, 0, KEY_READ, &key_) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Wide registry text up to its first terminator.
std::u16string WideText(const std::vector<BYTE>& data, DWORD size) {
    std::u16string text;
    // Registry text need not end in a terminator, so both sizes bound the loop, and an odd last
    // byte is dropped. The bytes 41 00 42 00 00 00 give "AB".
    for (DWORD i = 0; i + 1 < size && i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return text;
}

// The value's data as narrow text of the ANSI code page, up to its first
// terminator: string values converted, other values as their bytes.
std::string NarrowData(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    // Because WideText stops at the first terminator, a REG_MULTI_SZ value yields its first string
    // alone.
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
        return WideToAnsi(WideText(data, size));
    std::string text;
    for (DWORD i = 0; i < size && i < data.size() && data[i] != 0; ++i)
        text += static_cast<char>(data[i]);
    return text;
}

// The library's path as the registry holds it; false when it cannot be read
// or does not fit the narrow path of the library's installer.
bool ReadInstallPath(std::string& path) {
    path.clear();
    RegKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kQsbRegistryKey)) return false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and so learns just the type and the size in bytes. A value
    // that is not text is refused here, before anything is allocated.
    if (RegQueryValueExW(key.get(), kQsbInstallPathValue, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // A narrow path of at most 256 bytes is at most 256 wide characters.
    if (size > kQsbInstallPathMax * sizeof(char16_t) + sizeof(char16_t)) return false;
    std::vector<BYTE> data(size);
    // If the value has grown since its size was asked for, this query fails and the path stays
    // empty.
    if (size > 0 && RegQueryValueExW(key.get(), kQsbInstallPathValue, nullptr, &type, data.data(),
                                     &size) != ERROR_SUCCESS)
        return false;
    path = WideToAnsi(WideText(data, size));
    // The limit counts the terminating zero: a path of 255 bytes passes and one of 256 is refused.
    // The test is repeated after conversion because one wide character can become two narrow
    // bytes.
    if (path.empty() || path.size() + 1 > kQsbInstallPathMax) {
        path.clear();
        return false;
    }
    return true;
}

// The library's number: the text's leading decimal number, 0 without one.
int32_t DecimalValue(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    // A single sign is accepted after the blanks. Text without digits after it, such as "-" or
    // "abc", gives 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stopping just past 2147483648 keeps the sum far from overflowing, yet lets "-2147483648"
        // through exactly. "4294967296" leaves the loop with its full value and is then clamped to
        // INT32_MAX.
        if (value > static_cast<long long>(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void ShowWarning(HWND parent) {
    // Without a parent window the failure stays silent, so a caller can suppress the box by
    // passing null.
    if (parent == nullptr) return;
    MessageBoxA(parent, kQsbWarningText, kQsbWarningCaption, kQsbWarningStyle);
}

// An empty vector's data() may be any pointer; this makes sure that the library gets null together
// with the size 0.
const BYTE* DataOrNull(const std::vector<BYTE>& bytes) {
    return bytes.empty() ? nullptr : bytes.data();
}

// The library takes sizes as int32_t, so a larger blob must be refused before the cast turns its
// size into a wrong number.
bool FitsInt32(size_t size) { return size <= static_cast<size_t>(INT32_MAX); }

}  // namespace

// ---- The loader ---------------------------------------------------------------

bool ResolveLoaderFunctions() {
    QsbLoader& loader = Loader();
    // The cached set is used only when it is complete; otherwise all three are looked up again.
    if (loader.loadLibraryExA != nullptr && loader.freeLibrary != nullptr &&
        loader.getProcAddress != nullptr)
        return true;
    // GetModuleHandleW adds no reference, so there is nothing to free. KERNEL32 stays loaded for
    // the life of the process, which keeps the cached pointers valid.
    HMODULE kernel32 = GetModuleHandleW(u"KERNEL32");
    if (kernel32 == nullptr) {
        ForgetLoaderFunctions();
        return false;
    }
    loader.loadLibraryExA =
        reinterpret_cast<LoadLibraryExAFn>(GetProcAddress(kernel32, "LoadLibraryExA"));
    loader.freeLibrary = reinterpret_cast<FreeLibraryFn>(GetProcAddress(kernel32, "FreeLibrary"));
    loader.getProcAddress =
        reinterpret_cast<GetProcAddressFn>(GetProcAddress(kernel32, "GetProcAddress"));
    if (loader.loadLibraryExA == nullptr || loader.freeLibrary == nullptr ||
        loader.getProcAddress == nullptr) {
        ForgetLoaderFunctions();
        return false;
    }
    return true;
}

void ResetQsbLoader() {
    ForgetLoaderFunctions();
    Loader().module = nullptr;
}

bool IsReadableFile(const std::string& path) {
    if (path.empty()) return false;
    const std::u16string wide = AnsiToWide(path);
    if (wide.empty()) return false;
    // The file must open with shared reading only, so one that another process holds open for
    // writing counts as unreadable. A folder fails too, since opening one needs a flag that is not
    // given.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
    CloseHandle(file);
    return true;
}

bool ContainsQuotedText(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    // A match at position 0 has no room for the opening quote. An empty name is also found at 0,
    // so an empty driver name is never taken as listed.
    if (at == std::string::npos || at == 0) return false;
    const size_t after = at + name.size();
    // With the name Abc, the text "Abc" in double quotes matches, while "Abc PS" in quotes does
    // not, because a blank follows the name. The quotes thus keep a driver from matching a longer
    // name that begins with its own.
    return text[at - 1] == '"' && after < text.size() && text[after] == '"';
}

bool IsQsbLibraryInstalled() {
    std::string path;
    // The registry entry alone is not enough: it can outlast the file it names, so the file is
    // opened as well.
    return ReadInstallPath(path) && IsReadableFile(path);
}

bool IsQsbPrinterRegistered(const std::string& driverName) {
    RegKey machineKey;
    if (!machineKey.Open(HKEY_LOCAL_MACHINE, kQsbRegistryKey)) return false;
    RegKey printers;
    if (!printers.Open(machineKey.get(), kQsbPrintersSubKey)) return false;
    DWORD values = 0;
    DWORD maxName = 0;
    DWORD maxData = 0;
    if (RegQueryInfoKeyW(printers.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &values, &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    // One unit more than the longest name and data, for their terminators.
    std::vector<char16_t> name(static_cast<size_t>(maxName) + 1);
    std::vector<BYTE> data(static_cast<size_t>(maxData) + sizeof(char16_t));
    for (DWORD index = 0; index < values; ++index) {
        // Both sizes are set again in each round because RegEnumValueW overwrites them with the
        // lengths it returned; a short value would otherwise shrink the room for the next.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        // A failed read ends the search with false; the values after it are not tried.
        if (RegEnumValueW(printers.get(), index, name.data(), &nameLength, nullptr, &type,
                          data.data(), &dataSize) != ERROR_SUCCESS)
            return false;
        const std::string valueName =
            WideToAnsi(std::u16string(name.data(), std::min<size_t>(nameLength, name.size())));
        if (!ContainsQuotedText(NarrowData(type, data, dataSize), driverName)) continue;
        if (valueName.find("TYPE_") == std::string::npos) continue;
        // Index 5 is the place right after a leading "TYPE_". The value name TYPE_1 has '1' there
        // and registers the driver; TYPE_A has a letter there and the search goes on.
        if (valueName.size() > 5 && valueName[5] >= '0' && valueName[5] <= '9') return true;
    }
    return false;
}

QsbHandle ZQQSB_CreateHandle(const std::string& printerName, const std::string& driverName,
                             const std::string& pdl, int32_t number) {
    // Everything is read anew for each handle, so a library installed or moved while the process
    // runs is picked up by the next operation.
    std::string path;
    if (!ReadInstallPath(path)) return nullptr;
    if (!ResolveLoaderFunctions()) return nullptr;
    QsbLoader& loader = Loader();
    // The flag makes Windows look for the library's own dependencies in the library's folder
    // instead of the program's. It relies on the registry holding a full path.
    loader.module = loader.loadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader.module == nullptr) return nullptr;
    auto create = EntryPoint<ZQQSB_CreateHandleFn>("ZQQSB_CreateHandle");
    QsbHandle handle = create != nullptr
                           ? create(printerName.c_str(), driverName.c_str(), pdl.c_str(), number)
                           : nullptr;
    // A null handle leaves no library loaded, so callers release non-null handles only.
    if (handle == nullptr) FreeQsbModule();
    return handle;
}

void ZQQSB_ReleaseHandle(QsbHandle handle) {
    // The handle must be released first, since the code that releases it lies in the module that
    // the next line unloads. The module is freed even when the entry point is missing.
    if (auto release = EntryPoint<ZQQSB_ReleaseHandleFn>("ZQQSB_ReleaseHandle")) release(handle);
    FreeQsbModule();
}

int32_t ZQQSB_GetNumOfIDs(QsbHandle handle) {
    auto fn = EntryPoint<ZQQSB_GetNumOfIDsFn>("ZQQSB_GetNumOfIDs");
    // -1 marks a missing entry here because 0 is a valid count. The wrappers whose answer is a
    // success flag use 0 instead.
    return fn != nullptr ? fn(handle) : -1;
}

int32_t ZQQSB_GetIDList(QsbHandle handle, QsbDriverSetting* records) {
    auto fn = EntryPoint<ZQQSB_GetIDListFn>("ZQQSB_GetIDList");
    return fn != nullptr ? fn(handle, records) : 0;
}

int32_t ZQQSB_SetDriverSettings(QsbHandle handle, QsbDriverSetting* records) {
    auto fn = EntryPoint<ZQQSB_SetDriverSettingsFn>("ZQQSB_SetDriverSettings");
    return fn != nullptr ? fn(handle, records) : 0;
}

int32_t ZQQSB_SetQSBSettings(QsbHandle handle, const BYTE* settings, int32_t settingsSize,
                             const BYTE* second, int32_t secondSize) {
    auto fn = EntryPoint<ZQQSB_SetQSBSettingsFn>("ZQQSB_SetQSBSettings");
    return fn != nullptr ? fn(handle, settings, settingsSize, second, secondSize) : 0;
}

int32_t ZQQSB_GetSizeOfSettings(QsbHandle handle) {
    auto fn = EntryPoint<ZQQSB_GetSizeOfSettingsFn>("ZQQSB_GetSizeOfSettings");
    // ShowSettings takes a negative size as failure, so a missing entry point stops it before the
    // dialog opens.
    return fn != nullptr ? fn(handle) : -1;
}

int32_t ZQQSB_DisplayUI(QsbHandle handle, HWND parent, BYTE* buffer, int32_t bufferSize,
                        int32_t* markingOn) {
    auto fn = EntryPoint<ZQQSB_DisplayUIFn>("ZQQSB_DisplayUI");
    const int32_t answer = fn != nullptr ? fn(handle, parent, buffer, bufferSize, markingOn) : -1;
    // A missing entry point and a dialog that answered -1 look the same from here on, and both
    // show the box. Callers need not warn again.
    if (answer == -1) ShowWarning(parent);
    return answer;
}

int32_t ZQQSB_CheckConflict(QsbHandle handle, QsbDriverSetting* records, const BYTE* settings,
                            int32_t settingsSize, HWND parent) {
    auto fn = EntryPoint<ZQQSB_CheckConflictFn>("ZQQSB_CheckConflict");
    const int32_t answer = fn != nullptr ? fn(handle, records, settings, settingsSize, parent) : -1;
    // The box appears only for a check that reached this wrapper. CQsbHandler::CheckConflict can
    // answer -1 earlier, and then shows nothing.
    if (answer == -1) ShowWarning(parent);
    return answer;
}

int32_t ZQQSB_GetNumOfOutputs(QsbHandle handle) {
    auto fn = EntryPoint<ZQQSB_GetNumOfOutputsFn>("ZQQSB_GetNumOfOutputs");
    return fn != nullptr ? fn(handle) : -1;
}

int32_t ZQQSB_SetJobInfo(QsbHandle handle, const BYTE* jobRecord) {
    auto fn = EntryPoint<ZQQSB_SetJobInfoFn>("ZQQSB_SetJobInfo");
    return fn != nullptr ? fn(handle, jobRecord) : 0;
}

int32_t ZQQSB_AddSM(QsbHandle handle, const std::string& input, const std::string& output,
                    const BYTE* outputRecord, int32_t number) {
    auto fn = EntryPoint<ZQQSB_AddSMFn>("ZQQSB_AddSM");
    // The narrow pointers are valid only during the call.
    return fn != nullptr ? fn(handle, input.c_str(), output.c_str(), outputRecord, number) : 0;
}

// ---- The handler -------------------------------------------------------------

CQsbHandler::CQsbHandler(HANDLE printer, IDeviceModelMgr* manager)
    : m_printer(printer), m_manager(manager) {}

// The destructor is defined here because destroying the unique_ptr members needs the complete
// types, which the header only declares.
CQsbHandler::~CQsbHandler() {
    // The reader and the adapters reach settings through the owner, so it
    // goes last.
    m_reader.reset();
    // The map holds raw pointers to the adapters, so it is emptied before they are destroyed.
    m_itemMap.clear();
    m_adapters.clear();
    m_owner.reset();
}

bool CQsbHandler::IsEnabled() {
    if (m_manager == nullptr) return false;
    std::string enabled;
    // The comparison is exact: "true" or "TRUE" leaves marking disabled, as does an attribute that
    // cannot be read.
    if (m_manager->GetGlobalAttributeString(kEnableAttribute, enabled) != S_OK || enabled != "True")
        return false;
    if (!IsQsbLibraryInstalled()) return false;
    return IsDriverRegistered();
}

bool CQsbHandler::IsDriverRegistered() {
    // The name is stored whatever the answer below is, and CreateLibraryHandle later sends it to
    // the library. If this has not run, because IsEnabled stopped at an earlier test or was not
    // called, the library gets an empty name.
    m_driverName = WideToAnsi(GetDriverName(m_printer));
    return IsQsbPrinterRegistered(m_driverName);
}

QsbHandle CQsbHandler::CreateLibraryHandle() {
    if (m_manager == nullptr) return nullptr;
    // Level 4 matches the PRINTER_INFO_4W read below; the two must change together.
    PrinterInfoBuffer info(m_printer, 4);
    if (!info.Load()) return nullptr;
    const auto* printer = info.As<PRINTER_INFO_4W>();
    if (printer == nullptr) return nullptr;
    m_printerName = printer->pPrinterName != nullptr ? WideToAnsi(printer->pPrinterName) : "";

    std::string pdlKind;
    if (m_manager->GetOptionString("PDLKind", pdlKind) != S_OK) return nullptr;
    std::string pdl;
    // The library is given its own names for the two page languages: GWL becomes ZEVRA and PCL
    // becomes PCLXL. Any other kind ends here with null.
    if (pdlKind == "GWL") {
        pdl = "ZEVRA";
    } else if (pdlKind == "PCL") {
        pdl = "PCLXL";
    } else {
        return nullptr;
    }

    CDeviceDescription_PlugIn* description = m_manager->GetDescription();
    if (description == nullptr) return nullptr;
    CResourceHandler resources(description->GetBaseFolder());
    std::u16string stringDlls;
    // The number is kept as text in the description's string resources, so the list of resource
    // libraries is needed before the string can be loaded.
    if (!GetResourceDllListOfDescription(description, "String", stringDlls)) return nullptr;
    std::u16string numberText;
    if (!resources.LoadString(stringDlls, kQsbNumberStringId, numberText)) return nullptr;

    // The library is loaded only in this last step, so the returns above have nothing to release.
    return ZQQSB_CreateHandle(m_printerName, m_driverName, pdl, DecimalValue(numberText));
}

bool CQsbHandler::FillDriverSettings(QsbHandle handle) {
    // Cleared first, so that a failure does not leave the records of an earlier operation behind.
    m_driverSettings.clear();
    const int32_t count = ZQQSB_GetNumOfIDs(handle);
    // The library writes that many records into the array: a count that
    // cannot be real is a failure, not an allocation.
    // A negative count is the library's failure (or a missing entry).
    if (count < 0 || count > kQsbMaxFunctionCount) return false;
    if (count == 0) return true;
    // New records start with size 12 and zeros from their member defaults, ready for the library
    // to write function numbers into.
    m_driverSettings.resize(static_cast<size_t>(count));
    // Without the list the records carry no function numbers, and sending
    // them would hand the library settings it never named.
    if (ZQQSB_GetIDList(handle, m_driverSettings.data()) == 0) {
        m_driverSettings.clear();
        return false;
    }

    BuildQsbAdapterList();
    for (QsbDriverSetting& record : m_driverSettings) {
        // A code without an item gives 0. AddAdapter never registers 0, so FindAdapter answers
        // null and the record keeps what the library put there.
        const WORD itemId = PublicCodeToItemId(record.functionNumber);
        CDdmAdapter* adapter = FindAdapter(itemId);
        if (adapter == nullptr) continue;
        LONG value = 0;
        if (adapter->GetInt(nullptr, 0, itemId, &value) != S_OK) {
            DebugTraceW(u"%S%04x\n", kTraceText, static_cast<unsigned>(itemId));
            record.value = 0;
            // A failed read ends the loop, unlike a missing adapter, which skips one record. If
            // the third of five reads fails, the first two keep their values, the third becomes 0
            // and the last two stay as the library left them; the answer is still true.
            break;
        }
        record.value = value;
    }
    return true;
}

void CQsbHandler::BuildQsbAdapterList() {
    if (m_manager == nullptr) return;
    if (!m_owner) m_owner = std::make_unique<CQsbAdapterOwner>(m_manager);
    if (!m_reader) m_reader = std::make_unique<CDdmFeature>(m_owner.get());
    // The adapters are built once and reused by later operations of this handler; they read
    // current values through the owner.
    if (!m_adapters.empty()) return;

    // Registered first, so that they serve items 8 and 262 whatever the
    // list below holds.
    AddAdapter(std::make_unique<CDdmAdpt_PaperSizeForQSB>(m_owner.get()));
    AddAdapter(std::make_unique<CDdmAdpt_OutputPaperSizeForQSB>(m_owner.get()));
    BuildDdmAdapterList(*m_owner, m_reader.get(), [this](std::unique_ptr<CDdmAdapter> adapter) {
        if (!adapter) return;
        const CDdmAdapter& made = *adapter;
        // The exact dynamic type is compared, so a class derived from CDdmAdpt_OutputPaperSize
        // would still be added.
        if (typeid(made) == typeid(CDdmAdpt_OutputPaperSize)) return;
        AddAdapter(std::move(adapter));
    });
}

void CQsbHandler::AddAdapter(std::unique_ptr<CDdmAdapter> adapter) {
    if (!adapter) return;
    CDdmAdapter* raw = adapter.get();
    // Growing the vector moves the unique_ptrs, not the adapters, so `raw` and the pointers
    // already in the map stay valid.
    m_adapters.push_back(std::move(adapter));
    std::vector<WORD> ids;
    raw->GetItemIds(ids);
    for (WORD id : ids)
        if (id != 0) m_itemMap.try_emplace(id, raw);
}

CDdmAdapter* CQsbHandler::FindAdapter(WORD itemId) const {
    const auto found = m_itemMap.find(itemId);
    return found != m_itemMap.end() ? found->second : nullptr;
}

int32_t CQsbHandler::ShowSettings(HWND parent) {
    QsbHandle handle = CreateLibraryHandle();
    if (handle == nullptr) return 2;
    // The steps run in a lambda so that each early return still reaches the release below.
    auto dialog = [&]() -> int32_t {
        if (!FillDriverSettings(handle)) return 2;
        if (ZQQSB_SetDriverSettings(handle, m_driverSettings.data()) == 0) return 2;
        // The manager cannot be null here, because CreateLibraryHandle gives no handle without
        // one.
        CQsbInfo* info = m_manager->GetQsbInfo();
        if (info == nullptr) return 2;
        // The stored blob goes in before the size is asked for, and the dialog then fills a buffer
        // of that size.
        const std::vector<BYTE> blob = info->GetData();
        if (!FitsInt32(blob.size()) ||
            ZQQSB_SetQSBSettings(handle, DataOrNull(blob), static_cast<int32_t>(blob.size()),
                                 nullptr, 0) == 0)
            return 2;
        const int32_t size = ZQQSB_GetSizeOfSettings(handle);
        // Any size a settings blob cannot have is the library's failure.
        if (size < 0 || size > kQsbMaxSettingsSize) return 2;
        // One byte more, so that an empty blob still has a buffer to point to.
        std::vector<BYTE> buffer(static_cast<size_t>(size) + 1, 0);
        int32_t markingOn = 0;
        const int32_t answer = ZQQSB_DisplayUI(handle, parent, buffer.data(), size, &markingOn);
        // Only the answer 1 changes anything: the marking option and the blob are stored together.
        // Any other answer leaves both as they were.
        if (answer == 1) {
            m_manager->SetOptionString(kQsbMarkingFeature, markingOn != 0 ? "On" : "Off");
            // Drops the extra byte, so that the stored blob has exactly the size the library
            // named.
            buffer.resize(static_cast<size_t>(size));
            info->SetData(buffer);
        }
        return answer;
    };
    const int32_t answer = dialog();
    ZQQSB_ReleaseHandle(handle);
    return answer;
}

int32_t CQsbHandler::CheckConflict(HWND parent) {
    QsbHandle handle = CreateLibraryHandle();
    if (handle == nullptr) return -1;
    int32_t answer = -1;
    CQsbInfo* info = nullptr;
    if (FillDriverSettings(handle) && (info = m_manager->GetQsbInfo()) != nullptr) {
        const std::vector<BYTE> blob = info->GetData();
        if (blob.empty()) {
            // With no marking settings there is nothing to conflict, so the library is not asked
            // and the answer is the constant 1.
            answer = 1;
        } else if (FitsInt32(blob.size())) {
            answer = ZQQSB_CheckConflict(handle, m_driverSettings.data(), blob.data(),
                                         static_cast<int32_t>(blob.size()), parent);
        }
    }
    ZQQSB_ReleaseHandle(handle);
    // Stays -1 when the settings could not be filled, the info is missing or the blob is too large
    // for the library's size type.
    return answer;
}

bool CQsbHandler::GetNumOfOutputs(const std::vector<BYTE>& settings,
                                  const std::vector<BYTE>& second, int32_t* count) {
    QsbHandle handle = CreateLibraryHandle();
    if (handle == nullptr) return false;
    bool answered = false;
    // Both blobs come from the caller, so neither the driver settings nor the manager's stored
    // blob is used. The library must take them before it can count the outputs.
    if (FitsInt32(settings.size()) && FitsInt32(second.size()) &&
        ZQQSB_SetQSBSettings(handle, DataOrNull(settings), static_cast<int32_t>(settings.size()),
                             DataOrNull(second), static_cast<int32_t>(second.size())) != 0) {
        const int32_t outputs = ZQQSB_GetNumOfOutputs(handle);
        if (outputs != -1) {
            // `count` may be null when just the success matters, and it is left untouched on
            // failure.
            if (count != nullptr) *count = outputs;
            answered = true;
        }
    }
    ZQQSB_ReleaseHandle(handle);
    return answered;
}

}  // namespace Zqpf
