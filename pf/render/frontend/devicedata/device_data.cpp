/*
 * Loads a printer's device description, a .ddd file and its .cdd companion, into memory and
 * answers queries on it. The main file is opened first and owns a shared state (first resource
 * library, scratch buffer, resource-string switch) that the companion borrows, so the companion is
 * closed first. Header parsing puts the read cursor behind the header. Records are then read
 * through that cursor, while section queries walk the bytes from the header on and leave the
 * cursor alone. Both routes meet in one text decoder, which takes a text from a resource library
 * or from its inverted bytes. Conversions between narrow and wide text close the set.
 */
#include "render/frontend/devicedata/device_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "framework/base/byte_order.h"
#include "platform/filemap.h"
#include "platform/files.h"
#include "platform/nls.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "render/frontend/render_support.h"
#include "render/frontend/render_trace.h"

namespace Zqpf {

namespace {

// Process-wide, not per handle: the latest successful load overwrites it. Relaxed order is enough
// because the number stands alone and no other data is published through it.
std::atomic<DWORD> g_formatLevel{0};
// Null means the built-in way of finding the folder is used; the same holds for the hook below,
// which falls back to rereading the trace settings.
std::atomic<DeviceDataFolderProvider> g_folderProvider{nullptr};
std::atomic<DeviceDataSettingsHook> g_settingsHook{nullptr};

// Shape of each section: counted sections start with a 16-bit count; an
// element size of 0 means a 16-bit length and that many bytes.
struct SectionShape {
    // The two fields combine. {true, 0} is a count followed by that many length-prefixed entries;
    // {false, 0} is a single length-prefixed entry with no count in front.
    bool counted;
    WORD elementSize;
};
// The index is the section key and the order is the order in the file. No offsets are stored, so a
// wrong row shifts every section after it. For example, sections 0 to 2 take 4 + 2 + 4 bytes, so
// the count of section 3 lies 10 bytes after the header and its elements start at 12.
constexpr SectionShape kSections[kDeviceDataSectionCount] = {
    {false, 4}, {false, 2}, {false, 4}, {true, 2},  {false, 2}, {false, 1}, {false, 4},
    {false, 1}, {false, 4}, {false, 4}, {false, 2}, {false, 4}, {false, 4}, {false, 0},
    {true, 1},  {false, 4}, {false, 2}, {false, 0}, {false, 0}, {false, 0}, {false, 0},
    {false, 0}, {false, 0}, {false, 1}, {false, 2}, {false, 2}, {false, 4}, {true, 2},
    {true, 0},  {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {true, 2},
    {true, 0},  {true, 0},  {false, 0}, {false, 0}, {true, 4},  {false, 2}, {false, 2},
};

// Folds a to z and nothing else, independent of locale. Other letters must match exactly, which is
// enough for comparing the file extensions used here.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// The text after the last ".", or none when there is no ".".
std::optional<std::u16string> Extension(const std::u16string& path) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos) return std::nullopt;
    return path.substr(dot + 1);
}

// Needs a path with a dot. Without one, npos + 1 wraps to 0 and the result is the bare extension.
// Both callers pass names whose extension has already been matched against ddd.
std::u16string ReplaceExtension(const std::u16string& path, const char16_t* extension) {
    return path.substr(0, path.rfind(u'.') + 1) + extension;
}

std::u16string AfterLastBackslash(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// MultiByteToWideChar treats a length of 0 as an error, hence the early return. Because the length
// is explicit, no terminator is converted or counted. A failed conversion gives an empty string,
// the same as empty input.
std::u16string AnsiToWide(const char* text, size_t length) {
    std::u16string out;
    if (length == 0) return out;
    const int need = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (need <= 0) return out;
    out.resize(static_cast<size_t>(need));
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out.data(), need);
    return out;
}

// A zero-padded narrow text of a fixed field.
std::u16string FixedText(const BYTE* field, size_t size) {
    // A field filled to its last byte has no terminator, so the search for one is bounded by the
    // field size.
    const auto* text = reinterpret_cast<const char*>(field);
    const size_t length = strnlen(text, size);
    return AnsiToWide(text, length);
}

// Walks a file's sections with a cursor of its own, so a section read in
// the middle of a record (a text that names a resource library) leaves the
// record's read position alone.  On success `pos` is at the first element
// of section `key` and `count` its element count.
bool FindSection(const DeviceDataFile& file, int key, size_t* pos, DWORD* count) {
    if (!file.open || key < 0 || key >= kDeviceDataSectionCount) return false;
    const size_t size = file.bytes.size();
    size_t at = kDeviceDataHeaderSize;
    // Yields 1 for an uncounted section, so the walk below can treat both kinds alike. It fails if
    // the two count bytes would run past the end.
    auto readCount = [&](int k, DWORD* n) {
        if (!kSections[k].counted) {
            *n = 1;
            return true;
        }
        if (size - at < 2) return false;
        *n = ReadLe16(&file.bytes[at]);
        at += 2;
        return true;
    };
    // This check, and the one before each advance, keeps `at` <= `size`. The unsigned `size - at`
    // tests would wrap to a huge number without it.
    if (at > size) return false;
    for (int k = 0; k < key; ++k) {
        DWORD n = 0;
        if (!readCount(k, &n)) return false;
        for (DWORD i = 0; i < n; ++i) {
            // For a length-prefixed element the size comes from the file: bytes 05 00 mean that 2
            // + 5 bytes are stepped over.
            size_t element = kSections[k].elementSize;
            if (element == 0) {
                if (size - at < 2) return false;
                element = ReadLe16(&file.bytes[at]);
                at += 2;
            }
            if (size - at < element) return false;
            at += element;
        }
    }
    // Only the count of the wanted section is checked, not that its elements fit in the file.
    // Callers must check bounds as they read. For a length-prefixed section the position is that
    // of the first length, not of the first text byte.
    if (!readCount(key, count)) return false;
    *pos = at;
    return true;
}

// A section-35 entry decoded as plain text: a library name that named a
// resource string would need a library to be read.
std::optional<std::u16string> LibraryName(DeviceDataFile* file, DWORD index) {
    size_t at = 0;
    DWORD count = 0;
    // The index is 0-based here, while library numbers in texts start at 1. Checking it against
    // the count is what ends the loop below, which has no limit of its own.
    if (!FindSection(*file, kDeviceDataLibrarySection, &at, &count) || index >= count)
        return std::nullopt;
    const size_t size = file->bytes.size();
    for (DWORD i = 0;; ++i) {
        if (size - at < 2) return std::nullopt;
        const WORD length = ReadLe16(&file->bytes[at]);
        at += 2;
        if (size - at < length) return std::nullopt;
        if (i == index) {
            std::string inverted(length, '\0');
            // Texts are stored with each bit inverted, so 'A' (0x41) is in the file as 0xBE and a
            // terminating zero as 0xFF.
            for (WORD b = 0; b < length; ++b) inverted[b] = static_cast<char>(~file->bytes[at + b]);
            std::u16string name = AnsiToWide(inverted.data(), strnlen(inverted.data(), length));
            if (name.empty()) return std::nullopt;
            return name;
        }
        at += length;
    }
}

std::optional<std::u16string> ModuleFolder() {
    DeviceDataFolderProvider provider = g_folderProvider.load();
    std::u16string folder;
    if (provider != nullptr) {
        // An installed provider has the final word: if it fails or gives an empty folder, the
        // built-in lookup is not tried.
        if (!provider(&folder) || folder.empty()) return std::nullopt;
        return folder;
    }
    WCHAR buffer[MAX_PATH];
    if (GetModuleFolder(buffer, MAX_PATH) == 0 || buffer[0] == 0) return std::nullopt;
    return std::u16string(buffer);
}

void RereadTraceSettings(const std::u16string& /*settingsPath*/) { ReadTraceSettings(); }

HMODULE LoadResourceLibrary(const std::u16string& name) {
    const auto folder = ModuleFolder();
    if (!folder) return nullptr;
    // Joined without a separator, so the folder has to end in a backslash. The same is true where
    // the settings path is built in OpenDeviceData.
    const std::u16string path = *folder + name;
    if (path.size() >= MAX_PATH) return nullptr;
    // The library is wanted for its string table. With DONT_RESOLVE_DLL_REFERENCES, Windows
    // neither calls its entry point nor loads the modules it depends on.
    return LoadLibraryExW(path.c_str(), nullptr,
                          LOAD_WITH_ALTERED_SEARCH_PATH | DONT_RESOLVE_DLL_REFERENCES);
}

bool LoadLibraryString(HMODULE library, WORD stringId, std::u16string* text) {
    WCHAR buffer[kDeviceDataResourceStringMax + 1];
    // LoadStringW returns the number of characters without the terminator, and 0 when the string
    // does not exist. `text` is written only on success, so the caller can still fall back to the
    // inline text.
    const int got = LoadStringW(library, stringId, buffer, kDeviceDataResourceStringMax + 1);
    if (got <= 0) return false;
    text->assign(buffer, static_cast<size_t>(got));
    return true;
}

// The resource string a text field names; false when it cannot be had.
bool ResourceString(DeviceDataFile* file, WORD library, WORD stringId, std::u16string* text) {
    DeviceDataShared* shared = file->shared;
    // Library 1 is entry 0 of the main file's list, even when the text comes from the companion.
    // Its module stays loaded in the shared state until the main file is closed.
    if (library == 1) {
        if (shared->mainLibrary == nullptr) {
            const auto name = LibraryName(shared->mainFile, 0);
            shared->mainLibrary = name ? LoadResourceLibrary(*name) : nullptr;
            if (shared->mainLibrary == nullptr) {
                // Switches resource strings off for both files, so a missing main library is not
                // searched for again with each text. Later texts decode from their inline bytes.
                shared->resourceStringsEnabled = false;
                return false;
            }
        }
        return LoadLibraryString(shared->mainLibrary, stringId, text);
    }
    // Other numbers index the list of the file that holds the text: library 3 is its entry 2. The
    // module is loaded and freed within this call. Number 0 must not get here, as the subtraction
    // would wrap; the decoder filters it out.
    const auto name = LibraryName(file, library - 1u);
    if (!name) return false;
    HMODULE module = LoadResourceLibrary(*name);
    if (module == nullptr) return false;
    const bool found = LoadLibraryString(module, stringId, text);
    FreeLibrary(module);
    return found;
}

int ReadFileBytes(const std::u16string& path, std::vector<BYTE>* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kDeviceDataFailed;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    HANDLE mapping = nullptr;
    const void* view = nullptr;
    int result = kDeviceDataFailed;
    // An empty file cannot be mapped, and a file of 4 GB or more sets the high part; both end as
    // kDeviceDataFailed.
    if (size != INVALID_FILE_SIZE && high == 0 && size != 0)
        mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view != nullptr) {
        // The copy may run out of memory. Catching that here lets the view, the mapping and the
        // file handle be released below before the result is returned.
        try {
            const auto* begin = static_cast<const BYTE*>(view);
            bytes->assign(begin, begin + size);
            result = kDeviceDataOk;
        } catch (const std::bad_alloc&) {
            result = kDeviceDataNoMemory;
        }
        UnmapViewOfFile(view);
    }
    if (mapping != nullptr) CloseHandle(mapping);
    CloseHandle(file);
    return result;
}

}  // namespace

// ---- DeviceDataFile ---------------------------------------------------------

DeviceDataFile::~DeviceDataFile() { CloseDeviceDataFile(this); }

bool DeviceDataFile::CanRead(size_t count) const {
    // Testing the position first keeps the subtraction from wrapping. Each cursor read goes
    // through this check before it moves, so a failed read leaves the position unchanged.
    return open && position <= bytes.size() && bytes.size() - position >= count;
}

bool DeviceDataFile::ReadU8(BYTE* value) {
    if (!CanRead(1)) return false;
    *value = bytes[position++];
    return true;
}

bool DeviceDataFile::ReadU16(WORD* value) {
    if (!CanRead(2)) return false;
    *value = ReadLe16(&bytes[position]);
    position += 2;
    return true;
}

bool DeviceDataFile::ReadU32(DWORD* value) {
    if (!CanRead(4)) return false;
    const BYTE* p = &bytes[position];
    *value = static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
             static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
    position += 4;
    return true;
}

bool DeviceDataFile::Skip(size_t count) {
    if (!CanRead(count)) return false;
    position += count;
    return true;
}

// Hands out a pointer into `bytes` instead of a copy. It is valid until the file is closed or
// opened again.
bool DeviceDataFile::Take(size_t count, const BYTE** data) {
    if (!CanRead(count)) return false;
    *data = bytes.data() + position;
    position += count;
    return true;
}

bool DeviceDataFile::Seek(size_t offset) {
    // An offset equal to the size is accepted: the cursor then stands at the end, where any read
    // of one or more bytes fails.
    if (!open || offset > bytes.size()) return false;
    position = offset;
    return true;
}

// ---- Opening and closing ----------------------------------------------------

int OpenDeviceDataFile(const std::u16string& path, DeviceDataFile* file, DeviceDataFile* partner) {
    if (file == nullptr || path.empty()) return kDeviceDataFailed;
    // Reopening is allowed: the old contents, and the shared state if this file owns it, are
    // released first. A companion still pointing at that state must not be used afterwards.
    CloseDeviceDataFile(file);
    try {
        if (partner == nullptr) {
            file->ownedShared = std::make_unique<DeviceDataShared>();
            file->ownedShared->mainFile = file;
            file->shared = file->ownedShared.get();
        } else {
            if (partner->shared == nullptr) return kDeviceDataFailed;
            // Borrowed, not owned: the partner has to stay open for as long as this file decodes
            // texts.
            file->shared = partner->shared;
        }
        const int result = ReadFileBytes(path, &file->bytes);
        if (result != kDeviceDataOk) {
            CloseDeviceDataFile(file);
            return result;
        }
    } catch (const std::bad_alloc&) {
        CloseDeviceDataFile(file);
        return kDeviceDataNoMemory;
    }
    file->open = true;
    file->position = 0;
    return kDeviceDataOk;
}

void CloseDeviceDataFile(DeviceDataFile* file) {
    if (file == nullptr) return;
    file->open = false;
    file->bytes.clear();
    file->bytes.shrink_to_fit();
    file->position = 0;
    file->fileName.clear();
    if (file->ownedShared) {
        // The module goes before the state that holds its handle. A companion has no ownedShared
        // and just drops its pointer, so the library is freed once, with the main file. Closing an
        // already closed file does nothing further.
        if (file->ownedShared->mainLibrary != nullptr) FreeLibrary(file->ownedShared->mainLibrary);
        file->ownedShared.reset();
    }
    file->shared = nullptr;
}

// Reads three numbers after the first colon, each pair separated by one character of any kind:
// "x:1.2.300" gives 1, 2 and 300. A place without digits counts as 0, and text after the third
// number is ignored. The outputs are written only when all three have been read.
bool ParseDeviceDataVersion(const std::string& text, BYTE* major, BYTE* minor, WORD* build) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    size_t at = colon + 1;
    // Digits as a number; more than the limit fails (checked as it grows, so
    // no long run of digits can overflow).
    auto number = [&](DWORD limit, DWORD* value) {
        DWORD n = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            n = n * 10 + static_cast<DWORD>(text[at] - '0');
            // For the limit 255, "256" fails when n goes from 25 to 256. As n is at most 65535
            // before each step, n * 10 + 9 always fits a DWORD.
            if (n > limit) return false;
            ++at;
        }
        *value = n;
        return true;
    };
    DWORD a = 0, b = 0, c = 0;
    if (!number(255, &a)) return false;
    if (at >= text.size()) return false;
    ++at;
    if (!number(255, &b)) return false;
    if (at >= text.size()) return false;
    ++at;
    if (at >= text.size()) return false;
    if (!number(65535, &c)) return false;
    *major = static_cast<BYTE>(a);
    *minor = static_cast<BYTE>(b);
    *build = static_cast<WORD>(c);
    return true;
}

int ReadDeviceDataHeader(DeviceDataFile* file) {
    // The fixed offsets below reach up to byte 159 (96 + 64), so kDeviceDataHeaderSize must not be
    // less than 160.
    if (file == nullptr || !file->open || file->bytes.size() < kDeviceDataHeaderSize)
        return kDeviceDataFailed;
    const BYTE* h = file->bytes.data();
    const auto* version = reinterpret_cast<const char*>(h + 64);
    const std::string versionText(version, strnlen(version, 24));
    BYTE major = 0, minor = 0;
    WORD build = 0;
    if (!ParseDeviceDataVersion(versionText, &major, &minor, &build)) return kDeviceDataFailed;
    // Both names are converted before the numeric fields and the cursor are set, so running out of
    // memory leaves those as they were.
    try {
        file->firstName = FixedText(h, 64);
        file->secondName = FixedText(h + 96, 64);
    } catch (const std::bad_alloc&) {
        return kDeviceDataNoMemory;
    }
    file->major = major;
    file->minor = minor;
    file->build = build;
    // Packed so that plain integer comparison orders versions: 1.2 build 300 becomes (256 + 2) *
    // 65536 + 300 = 0x0102012C.
    file->version = (static_cast<DWORD>(major) * 256 + minor) * 65536 + build;
    // Stored with the high byte first, unlike the little-endian numbers in the sections: bytes 00
    // 00 01 02 give 258.
    file->formatLevel = static_cast<DWORD>(h[92]) << 24 | static_cast<DWORD>(h[93]) << 16 |
                        static_cast<DWORD>(h[94]) << 8 | h[95];
    file->position = kDeviceDataHeaderSize;
    return kDeviceDataOk;
}

int LoadDeviceDescription(const std::u16string& path, DeviceDataFile* main,
                          DeviceDataFile* companion) {
    if (main == nullptr || companion == nullptr) return kDeviceDataFailed;
    const auto extension = Extension(path);
    if (!extension || !EqualsNoCase(*extension, u"DDD")) return kDeviceDataFailed;
    int result = OpenDeviceDataFile(path, main, nullptr);
    if (result == kDeviceDataOk) result = ReadDeviceDataHeader(main);
    if (result != kDeviceDataOk) {
        CloseDeviceDataFile(main);
        return result;
    }
    try {
        // The companion has the same path with another extension, so abc.ddd leads to abc.cdd.
        // Passing `main` as partner makes it borrow the shared state, which is why the main file
        // has to be open by now.
        result = OpenDeviceDataFile(ReplaceExtension(path, u"cdd"), companion, main);
        if (result == kDeviceDataOk) result = ReadDeviceDataHeader(companion);
        if (result == kDeviceDataOk) {
            main->fileName = AfterLastBackslash(path);
            // Both files carry the name of the .ddd file, not their own.
            companion->fileName = main->fileName;
        }
    } catch (const std::bad_alloc&) {
        result = kDeviceDataNoMemory;
    }
    if (result != kDeviceDataOk) {
        // Companion first, since it points into the state that closing the main file destroys.
        CloseDeviceDataFile(companion);
        CloseDeviceDataFile(main);
        return result;
    }
    // Stored only after both files have loaded, so a failed load leaves the previous level in
    // place.
    g_formatLevel.store(main->formatLevel, std::memory_order_relaxed);
    return kDeviceDataOk;
}

std::u16string FindDeviceDescriptionFile(HANDLE printer) {
    DWORD needed = 0;
    // This first call is expected to fail; it only reports the buffer size needed. If that stays 0
    // there is nothing to query, and the result is an empty path.
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    // Walk the multi-string only inside the buffer the spooler filled.
    const auto* end = reinterpret_cast<const WCHAR*>(buffer.data() + buffer.size());
    // The list is a run of zero-terminated names closed by an empty one. For "a.dll", "b.DDD", ""
    // the second name is returned, spelled as the spooler gave it. A last name without a
    // terminator inside the buffer is dropped.
    for (const WCHAR* name = info->pDependentFiles; name != nullptr && name < end && *name != 0;) {
        const WCHAR* stop = name;
        while (stop < end && *stop != 0) ++stop;
        if (stop == end) break;
        const std::u16string file(name, stop);
        const auto extension = Extension(file);
        if (extension && EqualsNoCase(*extension, u"ddd")) return file;
        name = stop + 1;
    }
    return {};
}

DeviceDataHandle* OpenDeviceData(HANDLE printer) {
    DeviceDataHandle* handle = new (std::nothrow) DeviceDataHandle;
    if (handle == nullptr) return nullptr;
    try {
        const std::u16string path = FindDeviceDescriptionFile(printer);
        if (path.empty() ||
            LoadDeviceDescription(path, &handle->main, &handle->companion) != kDeviceDataOk) {
            CloseDeviceData(handle);
            return nullptr;
        }
        // The model's settings file beside the plug-in: the trace rereads it.
        const auto folder = ModuleFolder();
        DeviceDataSettingsHook hook = g_settingsHook.load();
        if (hook == nullptr) hook = &RereadTraceSettings;
        // Settings are optional: an unknown folder or a missing file does not fail the open. For
        // abc.ddd the file looked for is abc.cfg, and the hook runs only if it exists.
        if (folder) {
            const std::u16string settings =
                *folder + ReplaceExtension(handle->main.fileName, u"cfg");
            if (GetFileAttributesW(settings.c_str()) != INVALID_FILE_ATTRIBUTES) hook(settings);
        }
    } catch (const std::bad_alloc&) {
        CloseDeviceData(handle);
        return nullptr;
    }
    return handle;
}

bool CloseDeviceData(DeviceDataHandle* handle) {
    if (handle == nullptr) return false;
    // Has to be read before closing, which clears both flags. The handle is deleted whatever the
    // result, so callers must not use it again even on false.
    const bool bothOpen = handle->main.open && handle->companion.open;
    CloseDeviceDataFile(&handle->companion);
    CloseDeviceDataFile(&handle->main);
    delete handle;
    return bothOpen;
}

DWORD GetDeviceDataFormatLevel() { return g_formatLevel.load(std::memory_order_relaxed); }

void SetDeviceDataModuleFolderProvider(DeviceDataFolderProvider provider) {
    g_folderProvider.store(provider);
}

void SetDeviceDataSettingsHook(DeviceDataSettingsHook hook) { g_settingsHook.store(hook); }

// ---- Sections ---------------------------------------------------------------

DWORD ReadDeviceDataValue(DeviceDataFile* main, int key, DWORD size, DWORD index) {
    size_t at = 0;
    DWORD count = 0;
    if (main == nullptr || !FindSection(*main, key, &at, &count) || index >= count) return 0;
    const size_t fileSize = main->bytes.size();
    const size_t skip = static_cast<size_t>(index) * size;
    if (fileSize - at < skip) return 0;
    at += skip;
    const size_t take = std::min<DWORD>(size, 4);
    if (fileSize - at < take) return 0;
    DWORD value = 0;
    for (size_t i = 0; i < take; ++i) value |= static_cast<DWORD>(main->bytes[at + i]) << (8 * i);
    return value;
}

// Meant for sections of length-prefixed texts; in any other section the element bytes would be
// taken for lengths. Entries differ in size, so reaching one means stepping over all before it.
// Unlike LibraryName, it lets an entry name a resource string.
std::optional<std::u16string> ReadDeviceDataEntry(DeviceDataFile* main, int key, DWORD index) {
    size_t at = 0;
    DWORD count = 0;
    if (main == nullptr || !FindSection(*main, key, &at, &count) || index >= count)
        return std::nullopt;
    const size_t size = main->bytes.size();
    for (DWORD i = 0;; ++i) {
        if (size - at < 2) return std::nullopt;
        const WORD length = ReadLe16(&main->bytes[at]);
        at += 2;
        if (size - at < length) return std::nullopt;
        if (i == index) {
            std::u16string text;
            if (DecodeDeviceDataText(main, main->bytes.data() + at, length, &text) != kDeviceDataOk)
                return std::nullopt;
            return text;
        }
        at += length;
    }
}

// ---- Texts and typed values --------------------------------------------------

int DecodeDeviceDataText(DeviceDataFile* file, const BYTE* body, size_t length,
                         std::u16string* text) {
    if (file == nullptr || file->shared == nullptr || text == nullptr) return kDeviceDataFailed;
    try {
        text->clear();
        if (length == 0) return kDeviceDataOk;
        DeviceDataShared* shared = file->shared;
        // A text may end in a 5-byte reference: library number, string id, then a raw zero. An
        // ending of 02 00 10 00 00 means library 2, string 16. An inline text that stores its own
        // terminator ends in 0xFF instead, because that zero is inverted. If the lookup fails, the
        // inline bytes in front of the reference are used.
        if (shared->resourceStringsEnabled && length > 5 && body[length - 1] == 0) {
            const WORD library = ReadLe16(body + length - 5);
            const WORD stringId = ReadLe16(body + length - 3);
            if (library != 0 && stringId != 0 && ResourceString(file, library, stringId, text))
                return kDeviceDataOk;
        }
        std::string& scratch = shared->scratch;
        // The buffer belongs to the shared state and is overwritten by each inline decode of
        // either file, so nothing may keep a pointer into it.
        scratch.resize(length);
        for (size_t i = 0; i < length; ++i) scratch[i] = static_cast<char>(~body[i]);
        // Ends the text at the first inverted zero, which also cuts off any reference that follows
        // it.
        const size_t narrow = strnlen(scratch.data(), length);
        if (narrow == 0) return kDeviceDataOk;
        const int need =
            MultiByteToWideChar(CP_ACP, 0, scratch.data(), static_cast<int>(narrow), nullptr, 0);
        if (need <= 0) return kDeviceDataFailed;
        text->resize(static_cast<size_t>(need));
        MultiByteToWideChar(CP_ACP, 0, scratch.data(), static_cast<int>(narrow), text->data(),
                            need);
        return kDeviceDataOk;
    } catch (const std::bad_alloc&) {
        return kDeviceDataNoMemory;
    }
}

int ReadDeviceDataText(DeviceDataFile* file, std::u16string* text, bool* present) {
    if (present != nullptr) *present = false;
    WORD length = 0;
    const BYTE* body = nullptr;
    if (file == nullptr || !file->ReadU16(&length)) return kDeviceDataFailed;
    if (!file->Take(length, &body)) return kDeviceDataFailed;
    // A zero length is a success with an empty text and `present` left false, which lets callers
    // tell "no text stored" from a stored one.
    if (length == 0) {
        text->clear();
        return kDeviceDataOk;
    }
    const int result = DecodeDeviceDataText(file, body, length, text);
    if (result == kDeviceDataOk && present != nullptr) *present = true;
    return result;
}

// A record is a type byte, a 16-bit length and the payload. On return `length` describes the
// decoded value and no longer the bytes in the file, except for types handled by the default case.
int ReadDeviceDataTypedValue(DeviceDataFile* file, DeviceTypedValue* value) {
    *value = DeviceTypedValue{};
    if (file == nullptr || !file->ReadU8(&value->type) || !file->ReadU16(&value->length))
        return kDeviceDataFailed;
    if (value->length == 0) return kDeviceDataOk;
    switch (value->type) {
        case 1: {
            BYTE flag = 0;
            if (!file->ReadU8(&flag)) return kDeviceDataFailed;
            value->number = flag != 0 ? 1 : 0;
            value->length = 4;
            return kDeviceDataOk;
        }
        case 10:
            if (!file->ReadU32(&value->number)) return kDeviceDataFailed;
            value->length = 4;
            return kDeviceDataOk;
        case 6: {
            const BYTE* body = nullptr;
            if (!file->Take(value->length, &body)) return kDeviceDataFailed;
            const int result = DecodeDeviceDataText(file, body, value->length, &value->text);
            if (result != kDeviceDataOk) return result;
            value->length =
                static_cast<WORD>(std::min<size_t>(2 * (value->text.size() + 1), 0xFFFF));
            return kDeviceDataOk;
        }
        default: {
            const BYTE* body = nullptr;
            if (!file->Take(value->length, &body)) return kDeviceDataFailed;
            // Points into the file's own bytes, so the value must not outlive the open file.
            // `number` also gets up to the first 4 bytes, low byte first: 01 02 03 gives 0x030201.
            value->raw = body;
            for (size_t i = 0; i < std::min<size_t>(value->length, 4); ++i)
                value->number |= static_cast<DWORD>(body[i]) << (8 * i);
            return kDeviceDataOk;
        }
    }
}

// ---- Text helpers ----------------------------------------------------------

UINT ResolveCodePage(UINT codePage) {
    if (codePage == 0) return GetACP();
    // A code page the system converts is one it knows.
    const char probe = 'A';
    WCHAR out = 0;
    // Converting one plain letter is the test; an unknown page makes the call fail and the
    // system's ANSI page is used instead.
    if (MultiByteToWideChar(codePage, 0, &probe, 1, &out, 1) != 1) return GetACP();
    return codePage;
}

std::u16string NarrowToWideDup(const char* text, size_t* count) {
    std::u16string out;
    if (text != nullptr) out = AnsiToWide(text, std::strlen(text));
    if (count != nullptr) *count = out.size();
    return out;
}

// Returns the number of characters in the whole text, not the number copied, so a null buffer or a
// capacity of 0 can be used to measure. Capacity includes the terminator: with 4, at most 3
// characters are copied.
int NarrowToWide(UINT codePage, WCHAR* buffer, const char* text, int capacity) {
    if (text == nullptr) return 0;
    const UINT page = ResolveCodePage(codePage);
    int characters = 0;
    for (const char* p = text; *p != 0; ++p, ++characters)
        if (IsDBCSLeadByteEx(page, static_cast<BYTE>(*p)) && p[1] != 0) ++p;
    if (capacity > 0 && buffer != nullptr) {
        std::u16string wide;
        const int length = static_cast<int>(std::strlen(text));
        const int need = MultiByteToWideChar(page, 0, text, length, nullptr, 0);
        if (need > 0) {
            wide.resize(static_cast<size_t>(need));
            MultiByteToWideChar(page, 0, text, length, wide.data(), need);
        }
        const size_t copy = std::min<size_t>(wide.size(), static_cast<size_t>(capacity - 1));
        std::copy_n(wide.data(), copy, buffer);
        buffer[copy] = 0;
    }
    return characters;
}

WCHAR* NarrowToWideBuffer(WCHAR* buffer, const char* text, int capacity) {
    if (buffer == nullptr || text == nullptr) return buffer;
    const std::u16string wide = NarrowToWideDup(text);
    // A capacity below 1 means no limit, and the caller's buffer must then hold the whole text and
    // its terminator.
    const size_t room = capacity < 1 ? wide.size() + 1 : static_cast<size_t>(capacity);
    const size_t copy = std::min(wide.size(), room - 1);
    std::copy_n(wide.data(), copy, buffer);
    buffer[copy] = 0;
    return buffer;
}

// With size 0 it returns the bytes needed including the terminator; otherwise it returns the bytes
// written without it. A caller that measures first must allow for that difference of one.
int WideToNarrow(UINT codePage, const WCHAR* text, char* buffer, int size) {
    if (size < 0 || (size > 0 && buffer == nullptr) || text == nullptr) return 0;
    const UINT page = ResolveCodePage(codePage);
    std::string out;
    for (const WCHAR* p = text; *p != 0; ++p) {
        char bytes[4];
        const int n = WideCharToMultiByte(page, 0, p, 1, bytes, sizeof bytes, nullptr, nullptr);
        if (n <= 0) continue;
        // Keeps one byte free for the terminator and stops before a unit that does not fit whole,
        // so no multibyte sequence is cut. With size 4, "abcd" gives "abc" and returns 3.
        if (size > 0 && out.size() + static_cast<size_t>(n) + 1 > static_cast<size_t>(size)) break;
        out.append(bytes, static_cast<size_t>(n));
    }
    if (size == 0) return static_cast<int>(out.size()) + 1;
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = 0;
    return static_cast<int>(out.size());
}

std::optional<std::string> WideToAnsiDup(const WCHAR* text) {
    if (text == nullptr) return std::nullopt;
    // At least 1 for any non-null text, because the terminator is counted, so `need - 1` below
    // cannot go negative. For "abc" it is 4, and the final resize to 3 drops the terminator again.
    const int need = WideToNarrow(0, text, nullptr, 0);
    std::string out(static_cast<size_t>(need), '\0');
    WideToNarrow(0, text, out.data(), need);
    out.resize(static_cast<size_t>(need - 1));
    return out;
}

bool IsWindowsXPOrLater() {
    OSVERSIONINFOW info{};
    // GetVersionExW fails unless the structure size is set beforehand.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return false;
    // Major and minor are joined so that one comparison is enough: 5.0 gives 1280 and fails, 5.1
    // gives 1281 and passes, as does 6.0 with 1536.
    return info.dwMajorVersion * 256 + info.dwMinorVersion >= 5 * 256 + 1;
}

}  // namespace Zqpf
