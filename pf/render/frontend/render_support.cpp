/*
 * Supplies the render plug-in with facts about its surroundings: its own module and folder, the
 * resource string library, device capabilities, the job's user, the host program and country
 * defaults. One locked record holds what is shared by the whole process, namely the module handle,
 * the counted string library and two cached answers. The string helpers need the library loaded by
 * LoadResourceDll, and fall back to fixed texts or 0 without it. Most functions return 1 for
 * success and 0 for failure, and the small text and number converters further down serve the
 * others.
 */
#include "render/frontend/render_support.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/base/base64_scrambler.h"
#include "framework/base/critical_section.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/log.h"
#include "framework/base/text_helpers.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/system.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"

namespace Zqpf {

namespace {

// ---- Process-wide state ------------------------------------------------------

struct SupportState {
    CCriticalSection2 lock;  // guards everything below
    HMODULE module = nullptr;
    // Handle and use count move together: the handle is set on the first successful load, and
    // cleared when the last use is given back.
    HMODULE resourceDll = nullptr;
    DWORD resourceUses = 0;
    // Tells whether moduleFolder is filled. It is reset whenever the module handle changes.
    bool folderKnown = false;
    std::u16string moduleFolder;
    // 255 means not yet looked up and 254 means the country could not be read; otherwise it is the
    // table's 0 or 1.
    BYTE switch8K16K = 255;
};

// Built on the first call, so it is ready even when the module is only just attaching.
SupportState& State() {
    static SupportState state;
    return state;
}

// The caller must hold the lock. When no handle has been set, the module is found from the address
// of a function inside it and then remembered.
HMODULE OwnModuleLocked(SupportState& state) {
    if (state.module == nullptr)
        state.module = PfModuleFromAddress(reinterpret_cast<const void*>(&State));
    return state.module;
}

// Returns an empty text when the library is not loaded or lacks the string, and cuts longer
// strings to maxChars. The lock is released once the handle has been read, so the caller must keep
// its use of the library until this returns.
std::u16string LoadLibraryString(UINT id, int maxChars) {
    const HMODULE library = GetResourceDll();
    if (library == nullptr) return {};
    std::vector<WCHAR> text(static_cast<size_t>(maxChars) + 1, 0);
    // The size passed includes the terminator, hence one more than maxChars: a limit of 31 uses a
    // buffer of 32.
    const int length = LoadStringW(library, id, text.data(), maxChars + 1);
    if (length <= 0) return {};
    return std::u16string(text.data(), static_cast<size_t>(length));
}

// A library string read as a decimal number; 0 when missing or not a number.
LONG LibraryNumber(UINT id, int maxChars) {
    const std::u16string text = LoadLibraryString(id, maxChars);
    DWORD value = 0;
    if (text.empty() || ParseWideNumber(text.c_str(), &value) == 0) return 0;
    // ParseWideNumber also accepts a 0x prefix. A string such as 0x10 would parse as 16, but the x
    // fails this check and the result is 0.
    for (char16_t c : text)
        if (c < u'0' || c > u'9') return 0;  // hexadecimal is not what these hold
    return static_cast<LONG>(value);
}

// ---- Country table -------------------------------------------------------------

struct CountryRow {
    // Compared with the number that Windows reports for the user's locale through LOCALE_ICOUNTRY.
    WORD country;
    // Paper series from 0 to 4, as GetLocalePaperSeries returns it before any reduction.
    BYTE series;
    BYTE switch8K16K;
};

// Countries with series 0 and switch 0 give the same result as a country that is absent. The
// switch is 1 for 86 and 852 alone. Rows may stand in any order as long as no country appears
// twice, since the first match wins.
constexpr CountryRow kCountries[] = {
    {1, 4, 0},   {2, 4, 0},  {51, 3, 0},  {52, 3, 0},  {54, 3, 0},  {55, 3, 0},  {56, 3, 0},
    {57, 3, 0},  {58, 3, 0}, {593, 3, 0}, {60, 2, 0},  {62, 2, 0},  {63, 2, 0},  {65, 2, 0},
    {66, 2, 0},  {82, 2, 0}, {84, 2, 0},  {86, 2, 1},  {852, 2, 1}, {886, 2, 0}, {81, 1, 0},
    {7, 0, 0},   {20, 0, 0}, {27, 0, 0},  {30, 0, 0},  {31, 0, 0},  {32, 0, 0},  {33, 0, 0},
    {34, 0, 0},  {36, 0, 0}, {39, 0, 0},  {40, 0, 0},  {41, 0, 0},  {43, 0, 0},  {44, 0, 0},
    {45, 0, 0},  {46, 0, 0}, {47, 0, 0},  {48, 0, 0},  {49, 0, 0},  {61, 0, 0},  {64, 0, 0},
    {90, 0, 0},  {91, 0, 0}, {212, 0, 0}, {351, 0, 0}, {353, 0, 0}, {358, 0, 0}, {359, 0, 0},
    {420, 0, 0},
};
static_assert(std::size(kCountries) == 50);

const CountryRow* FindCountry(DWORD country) {
    for (const CountryRow& row : kCountries)
        if (row.country == country) return &row;
    return nullptr;
}

// Reads the user's locale setting as text and parses it. The output is written just on success, so
// callers can tell an unreadable country from a number.
bool ReadCountry(DWORD* country) {
    WCHAR text[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return false;
    DWORD value = 0;
    if (ParseWideNumber(text, &value) == 0) return false;
    *country = value;
    return true;
}

// Counts the ordinary space and the full-width ideographic space as blank.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\u3000'; }

// Names the full hook table is given to, cut to eight characters and in
// upper case: the host program and its viewer.
constexpr const char* kFullHookHosts[] = {"KELHOST.", "KELVIEW."};

}  // namespace

// ---- Module and string library ------------------------------------------------

void SetRenderModule(HMODULE module) {
    SupportState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.module = module;
    // The cached folder belongs to the previous handle, so it is dropped and worked out again at
    // the next request.
    state.folderKnown = false;
    state.moduleFolder.clear();
}

HMODULE GetRenderModule() {
    SupportState& state = State();
    CCriticalSectionLock guard(state.lock);
    return OwnModuleLocked(state);
}

// Gives the folder with its trailing backslash, so a file name can be appended directly. A buffer
// that is too small receives a cut text and the result is still 1, so callers should offer
// MAX_PATH characters.
int GetModuleFolder(WCHAR* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    SupportState& state = State();
    std::u16string folder;
    {
        CCriticalSectionLock guard(state.lock);
        if (!state.folderKnown) {
            WCHAR path[MAX_PATH] = {};
            const DWORD length = GetModuleFileNameW(OwnModuleLocked(state), path, MAX_PATH);
            // A length equal to the buffer size means the path was cut. Failures here are not
            // remembered, so the next call tries again.
            if (length == 0 || length >= MAX_PATH) return 0;
            const std::u16string file(path, length);
            const size_t slash = file.rfind(u'\\');
            if (slash == std::u16string::npos) return 0;
            state.moduleFolder = file.substr(0, slash + 1);
            state.folderKnown = true;
        }
        // Copied while locked, so the caller's buffer can be filled after the lock is gone.
        folder = state.moduleFolder;
    }
    const size_t count = std::min<size_t>(folder.size(), size - 1);
    std::copy(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    buffer[count] = 0;
    return 1;
}

// Counts uses. The first successful call loads the library and later ones just add a use, so each
// successful load needs one FreeResourceDll. Nothing is returned; a failed attempt leaves the
// count at 0, and GetResourceDll then gives null.
void LoadResourceDll(IRenderPdevOwner* plugin) {
    SupportState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (state.resourceDll != nullptr) {
        ++state.resourceUses;
        return;
    }
    if (state.resourceUses != 0) return;
    WCHAR name[kResourceDllPathChars] = {};
    if (GetResourceStringDllPath(plugin, name) == 0) return;
    // The lock is recursive: the folder lookup takes it again.
    WCHAR folder[MAX_PATH] = {};
    if (GetModuleFolder(folder, MAX_PATH) == 0) return;
    const std::u16string path = std::u16string(folder) + name;
    if (path.size() > MAX_PATH) return;
    // Opened as a data file by full path: strings can be read from it, but none of its code runs
    // and its dependencies are not loaded.
    state.resourceDll = LoadLibraryExW(
        path.c_str(), nullptr,
        LOAD_WITH_ALTERED_SEARCH_PATH | DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE);
    if (state.resourceDll != nullptr) ++state.resourceUses;
}

void FreeResourceDll() {
    SupportState& state = State();
    CCriticalSectionLock guard(state.lock);
    if (state.resourceUses == 0) return;
    // The library is unloaded with its last use. With three uses, two calls merely count down and
    // the third frees it. A call without any use outstanding returns above and does nothing.
    if (state.resourceUses == 1 && state.resourceDll != nullptr) {
        FreeLibrary(state.resourceDll);
        state.resourceDll = nullptr;
    }
    --state.resourceUses;
}

HMODULE GetResourceDll() {
    SupportState& state = State();
    CCriticalSectionLock guard(state.lock);
    return state.resourceDll;
}

DWORD GetResourceDllUseCount() {
    SupportState& state = State();
    CCriticalSectionLock guard(state.lock);
    return state.resourceUses;
}

// ---- Description and settings ---------------------------------------------------

int GetDeviceModeNumber(RenderPDEV* pdev) {
    // Maps the model's keyword to 1 to 4 by its place in the list below, so the order of the names
    // is part of the result. A missing keyword or an unlisted value gives 0.
    if (pdev == nullptr) return 0;
    char mode[256] = {};
    if (GetModelKeyword(pdev->owner, "*RMDeviceMode:", sizeof mode, mode) == 0) return 0;
    static constexpr const char* kModes[] = {"PRINTER", "DIRECTFAX", "PRINTER_ZN", "MF_ZN"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(mode, kModes[i]) == 0) return i + 1;
    return 0;
}

int IsCapabilitySupported(RenderPDEV* pdev, DWORD capability) {
    const char* keyword = nullptr;
    switch (capability) {
        case 0x10000:
        case 0x20000:
        case 0x40000:
            // These three are granted without asking the model, even when pdev is null.
            return 1;
        case kCapBookletOrderFaceUp:
            keyword = "*CapSupport_BOOKLET_ORDER_FACEUP:";
            break;
        case kCapRyobiFont:
            keyword = "*CapSupport_RYOBI_FONT:";
            break;
        case kCapHeiseiFont:
            keyword = "*CapSupport_HEISEI_FONT:";
            break;
        case kCapJba:
            keyword = "*CapSupport_JBA:";
            break;
        case kCapKjolBktp:
            keyword = "*CapSupport_KJOL_BKTP:";
            break;
        case kCapFontHeaderWithoutMetrics:
            keyword = "*CapSupport_FONTHDR_WO_METRICS:";
            break;
        case kCapQsbInteraction:
            keyword = "*CapSupport_ENABLE_QSB_INTERACTION:";
            break;
        case kCapInterposerByPdl:
            keyword = "*CapSupport_INTERPOSER_BY_PDL:";
            break;
        case kCapConstBoxPrint:
            keyword = "*CapSupport_CONST_BOXPRINT:";
            break;
        case kCapComboBookletFinishing:
            keyword = "*CapSupport_COMBO_BKLT_FINISHING:";
            break;
        case kCapSwitchBookletHeaderFooter:
            keyword = "*CapSupport_SWITCH_BOOKLET_HEADERFOOTER:";
            break;
        case kCapPclNewSectionCommand:
            keyword = "*CapSupport_PCL_NEWSECTION_COMMAND:";
            break;
        default:
            return 0;  // kCapNever among them
    }
    if (pdev == nullptr) return 0;
    char value[32] = {};
    if (GetModelKeyword(pdev->owner, keyword, sizeof value, value) == 0) return 0;
    // The model must say exactly True; another spelling or case, or a missing keyword, counts as
    // unsupported.
    return std::strcmp(value, "True") == 0 ? 1 : 0;
}

std::u16string GetFormFolder(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->owner == nullptr) return {};
    CDeviceModelMgrDdm* manager = pdev->owner->GetDeviceModelMgr();
    if (manager == nullptr) return {};
    std::vector<std::string> values;
    if (manager->GetFeatureDDAttribute("FormFolder", "*DefaultOption:", values) != S_OK ||
        values.empty())
        return {};
    std::u16string folder = AnsiToWide(values.front());
    // 258 characters plus the added backslash make 259, which with a terminator just fills a
    // MAX_PATH buffer.
    if (folder.empty() || folder.size() > 258) return {};
    return folder + u"\\";
}

int GetFeatureValueRange(IRenderPdevOwner* plugin, const char* feature, LONG* minimum,
                         LONG* maximum) {
    if (minimum == nullptr || maximum == nullptr) return 0;
    char low[64] = {};
    char high[64] = {};
    if (GetOptionAttribute(plugin, feature, "*MinValue:", sizeof low, low) == 0 ||
        GetOptionAttribute(plugin, feature, "*MaxValue:", sizeof high, high) == 0)
        return 0;
    LONG lowValue = 0;
    LONG highValue = 0;
    // Both limits are parsed before either output is written, so a bad maximum does not leave the
    // caller with half a range.
    if (!ParseSignedDecimal(low, &lowValue) || !ParseSignedDecimal(high, &highValue)) return 0;
    *minimum = lowValue;
    *maximum = highValue;
    return 1;
}

// ---- Strings of the resource library ----------------------------------------------

int GetCustomFormName(DWORD index, WCHAR* buffer, DWORD size) {
    // Builds the base text plus a number counted from one: index 0 gives Custom1 when the library
    // has no string of its own.
    if (buffer == nullptr || size == 0) return 0;
    std::u16string base = LoadLibraryString(26102, 31);
    if (base.empty()) base = u"Custom";
    // The 1ull widens the sum to 64 bits, so the largest index does not wrap round to 0.
    const std::u16string name = base + Utf8ToWide(std::to_string(index + 1ull));
    // The name needs room for its terminator. One that does not fit is not cut; the buffer becomes
    // an empty text and the result is 0.
    if (name.size() >= size) {
        buffer[0] = 0;
        return 0;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    return 1;
}

int GetLanguageNumber(DWORD* number) {
    // A null pointer is the sole failure. A missing or non-numeric string still returns 1, with
    // the number set to 0.
    if (number == nullptr) return 0;
    *number = static_cast<DWORD>(LibraryNumber(8308, 4));
    return 1;
}

// Starts from a fresh record and then overwrites the fields known here. Numbers that the library
// lacks become 0.
void FillResourceDefaultRecord(ResourceDefaultRecord* record) {
    if (record == nullptr) return;
    *record = ResourceDefaultRecord{};
    record->value5156 = LibraryNumber(5156, 11);
    record->value5172 = LibraryNumber(5172, 11);
    record->value5173 = LibraryNumber(5173, 11);
    record->weight = 400;
    record->value21090 = static_cast<BYTE>(LibraryNumber(21090, 11));
    record->tail[2] = 2;
    std::u16string name = LoadLibraryString(1812, 31);
    if (name.empty()) name = u"Undefined";
    // At most 31 characters arrive here, the limit given to the lookup. No terminator is written,
    // so the fresh record has to supply the zeros behind the name.
    std::copy(name.begin(), name.end(), record->name);
}

// ---- User and host ---------------------------------------------------------------

const WCHAR* GetJobUserName(WCHAR* buffer, DWORD* size) {
    // On success the result points into the caller's buffer, past any leading blanks, so it must
    // not be used after the buffer is gone. A null result with a usable buffer means that the
    // placeholder name was written there instead.
    if (buffer == nullptr || size == nullptr || *size == 0) return nullptr;
    const DWORD capacity = *size;
    DWORD length = capacity;
    bool have = GetUserNameW(buffer, &length) != 0;
    // A process running as the system account says nothing about who printed, so the name is
    // treated as missing and the default logon user is tried.
    if (have && CompareStringOrdinal(buffer, -1, u"System", -1, TRUE) == CSTR_EQUAL) have = false;
    if (!have) {
        std::u16string fallback;
        if (GetWinlogonDefaultUserName(fallback) && !fallback.empty() &&
            fallback.size() < capacity) {
            std::copy(fallback.begin(), fallback.end(), buffer);
            buffer[fallback.size()] = 0;
            have = true;
        }
    }
    if (have) {
        const WCHAR* first = buffer;
        const WCHAR* end = buffer + capacity;
        while (first < end && *first != 0 && IsBlank(*first)) ++first;
        // A name made up of blanks alone falls through to the placeholder.
        if (first < end && *first != 0) return first;
    }
    const std::u16string unknown = u"UnknownUser";
    // The placeholder is cut to fit: a capacity of 8 leaves Unknown and its terminator.
    const size_t count = std::min<size_t>(unknown.size(), capacity - 1);
    std::copy(unknown.begin(), unknown.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    buffer[count] = 0;
    return nullptr;
}

// Takes the first command-line argument and removes its folder. The extension stays if the command
// line had one, which is why callers deal with both forms.
std::u16string GetHostExecutableName() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return {};
    std::u16string program = count > 0 && arguments[0] != nullptr ? arguments[0] : u"";
    // The whole argument list is one allocation, freed by this single call; the program name has
    // already been copied out of it.
    LocalFree(arguments);
    const size_t slash = program.rfind(u'\\');
    return slash == std::u16string::npos ? program : program.substr(slash + 1);
}

int IsHostSplwow64() {
    const std::u16string name = GetHostExecutableName();
    return CompareStringOrdinal(name.c_str(), -1, u"splwow64", -1, TRUE) == CSTR_EQUAL ||
                   CompareStringOrdinal(name.c_str(), -1, u"splwow64.exe", -1, TRUE) == CSTR_EQUAL
               ? 1
               : 0;
}

// Selects between the two hook sets, for the table in EnableDriver and the mask in DriverDMS
// alike. The host's file name is put in upper case and cut to eight characters, so the dot after a
// seven-letter name counts and the rest of the extension does not.
int UseFullHookTable() {
    std::string name = ToUpperAscii(WideToUtf8(GetHostExecutableName()));
    if (name.size() > 8) name.resize(8);
    if (name.empty()) return 0;
    char encoded[25] = {};
    int encodedLength = 0;
    if (ScrambleAndEncode(name.c_str(), static_cast<int>(name.size()), encoded, &encodedLength) !=
        0)
        return 0;
    for (const char* host : kFullHookHosts) {
        // Both names go through the same encoding and the results are compared, so equal names
        // must always encode to the same text. A listed name that fails to encode is skipped.
        char expected[25] = {};
        int expectedLength = 0;
        if (ScrambleAndEncode(host, static_cast<int>(std::strlen(host)), expected,
                              &expectedLength) == 0 &&
            expectedLength == encodedLength && std::strcmp(expected, encoded) == 0)
            return 1;
    }
    return 0;
}

int GetDebugLogFolder(WCHAR buffer[260]) {
    if (buffer == nullptr) return 0;
    // The framework's log keeps its trace files in the same folder: one
    // place to look, made the same way.
    std::u16string folder = CLog::GetLogFolder(CLog::kTraceLogName);
    if (folder.empty()) return 0;
    if (folder.back() == u'\\') folder.pop_back();
    // The caller's buffer holds 260 characters, terminator included, so 259 is the longest folder
    // accepted.
    if (folder.size() >= 260) return 0;
    std::copy(folder.begin(), folder.end(), buffer);
    buffer[folder.size()] = 0;
    return 1;
}

// ---- Numbers and texts --------------------------------------------------------------

int ParseWideNumber(const WCHAR* text, DWORD* value) {
    // Accepts plain decimal or 0x hexadecimal, with no sign, blank or trailing text. The output is
    // written just on success.
    if (text == nullptr || value == nullptr || text[0] == 0) return 0;
    unsigned long long number = 0;
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        const WCHAR* p = text + 2;
        // A bare 0x without digits is refused.
        if (*p == 0) return 0;
        for (; *p != 0; ++p) {
            int digit = -1;
            if (*p >= u'0' && *p <= u'9')
                digit = *p - u'0';
            else if (*p >= u'a' && *p <= u'f')
                digit = *p - u'a' + 10;
            else if (*p >= u'A' && *p <= u'F')
                digit = *p - u'A' + 10;
            if (digit < 0) return 0;
            number = number * 16 + static_cast<unsigned>(digit);
            if (number > 0xFFFFFFFFull) return 0;
        }
    } else {
        for (const WCHAR* p = text; *p != 0; ++p) {
            if (*p < u'0' || *p > u'9') return 0;
            number = number * 10 + static_cast<unsigned>(*p - u'0');
            // Checked after each digit, so the 64-bit number cannot overflow before it is refused:
            // 4294967295 passes and 4294967296 does not.
            if (number > 0xFFFFFFFFull) return 0;
        }
    }
    *value = static_cast<DWORD>(number);
    return 1;
}

DWORD GetFileSizeOf(const WCHAR* path) {
    if (path == nullptr) return 0;
    // Sharing both read and write lets the size be read while another program has the file open
    // for writing.
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    // A failure is reported as 0, so callers cannot tell it from an empty file.
    return size == INVALID_FILE_SIZE ? 0 : size;
}

int ScrambleAndEncode(const char* text, int length, char output[25], int* outputLength) {
    if (text == nullptr || output == nullptr || outputLength == nullptr) return -1;
    // Base64 turns each 3 bytes into 4 characters, so 18 bytes give 24, and the terminator fills
    // the 25th place of the output. Longer input is cut to its first 18 bytes.
    length = std::min(length, 18);
    if (length <= 0) return -2;
    BYTE* scrambled = new (std::nothrow) BYTE[static_cast<size_t>(length)];
    if (scrambled == nullptr) return -10;
    int count = 0;
    int status =
        ScrambleBytes(reinterpret_cast<const BYTE*>(text), length, scrambled, &count, length);
    if (status == 0) {
        status = Base64Encode(scrambled, length, output, outputLength, 24);
        if (status == 0) output[*outputLength] = 0;
    }
    // The temporary bytes are cleared and freed on both the success and the failure path, which is
    // why the status is returned only at the end.
    std::memset(scrambled, 0, static_cast<size_t>(length));
    delete[] scrambled;
    return status;
}

namespace {

// Picks a usable code page: the asked one when the system can convert a single letter with it,
// else the system's ANSI page. Zero and CP_THREAD_ACP go straight to the latter.
UINT AnsiCodePage(UINT asked) {
    if (asked != 0 && asked != CP_THREAD_ACP) {
        // A code page the system does not know fails the probe.
        const char probe = 'A';
        if (MultiByteToWideChar(asked, 0, &probe, 1, nullptr, 0) > 0) return asked;
    }
    return GetACP();
}

}  // namespace

int WideToAnsiAlloc(const WCHAR* text, std::unique_ptr<char[]>& output, DWORD* length,
                    UINT codePage) {
    if (text == nullptr || length == nullptr) return 0;
    const UINT page = AnsiCodePage(codePage);
    // The first pass just measures, terminator included because the input length is -1. The second
    // pass fills a buffer of exactly that size.
    const int needed = WideCharToMultiByte(page, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return 0;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(needed)]());
    if (!buffer) return 0;
    const int written =
        WideCharToMultiByte(page, 0, text, -1, buffer.get(), needed, nullptr, nullptr);
    if (written <= 0) return 0;
    // The caller's pointer and length change just when everything has worked; on failure they keep
    // their old values. The length leaves out the terminator, so a text of three plain letters
    // reports 3.
    output = std::move(buffer);
    *length = static_cast<DWORD>(written - 1);
    return 1;
}

int AnsiToWideAlloc(const char* text, std::unique_ptr<WCHAR[]>& output, DWORD* length,
                    UINT codePage) {
    if (text == nullptr || length == nullptr) return 0;
    const UINT page = AnsiCodePage(codePage);
    const int needed = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
    if (needed <= 0) return 0;
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[static_cast<size_t>(needed)]());
    if (!buffer) return 0;
    const int written = MultiByteToWideChar(page, 0, text, -1, buffer.get(), needed);
    if (written <= 0) return 0;
    // The reported length includes the terminator, unlike the one from WideToAnsiAlloc: three
    // plain letters give 4 here.
    output = std::move(buffer);
    *length = static_cast<DWORD>(written);
    return 1;
}

// ---- Country defaults -----------------------------------------------------------------

int GetLocaleA4Flag(WORD* flag) {
    if (flag == nullptr) return 0;
    DWORD country = 0;
    if (!ReadCountry(&country)) return 0;
    // Countries in these ranges get 0 and all others 1. The gaps are deliberate parts of the test:
    // 55 and 593 lie between the ranges and therefore get 1.
    const bool letter = country == 1 || country == 2 || (country >= 50 && country <= 54) ||
                        (country >= 56 && country <= 59) || (country >= 500 && country <= 592) ||
                        (country >= 594 && country <= 599);
    *flag = letter ? 0 : 1;
    return 1;
}

int GetLocalePaperSeries(BYTE* series, bool reduce) {
    if (series == nullptr) return 0;
    DWORD country = 0;
    if (!ReadCountry(&country)) return 0;
    const CountryRow* row = FindCountry(country);
    BYTE value = row != nullptr ? row->series : 0;
    // Reduction folds series 2 into 1 and series 3 into 0, and leaves 0, 1 and 4 alone. Country 86
    // gives 2, or 1 when reduced; country 52 gives 3, or 0 when reduced.
    if (reduce && value == 2)
        value = 1;
    else if (reduce && value == 3)
        value = 0;
    *series = value;
    return 1;
}

BYTE GetLocale8K16KSwitch() {
    SupportState& state = State();
    {
        CCriticalSectionLock guard(state.lock);
        // The lock is held for the check and again for the store, but not during the locale
        // lookup. Two threads may both look the country up; the later store simply replaces the
        // earlier one.
        if (state.switch8K16K != 255) return state.switch8K16K;
    }
    DWORD country = 0;
    BYTE answer = 254;
    if (ReadCountry(&country)) {
        const CountryRow* row = FindCountry(country);
        answer = row != nullptr ? row->switch8K16K : 0;
    }
    CCriticalSectionLock guard(state.lock);
    // The answer 254 for an unreadable country is cached as well, so it stays until
    // ResetRenderSupportState.
    state.switch8K16K = answer;
    return answer;
}

// Forgets the cached folder and country switch, so the next request works them out again. The
// module handle and the string library with its use count are left alone, since callers may still
// hold uses.
void ResetRenderSupportState() {
    SupportState& state = State();
    CCriticalSectionLock guard(state.lock);
    state.folderKnown = false;
    state.moduleFolder.clear();
    state.switch8K16K = 255;
}

}  // namespace Zqpf
