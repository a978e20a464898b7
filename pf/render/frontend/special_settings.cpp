/*
 * Collects the frontend's work with Windows: temporary files, raw print jobs, printer data, INI
 * sections, driver information and plain file calls, and on top of these the reading of device
 * items. Font pairs come from LoadSpecialSettings, out of the printer data or from the installed
 * builder, and FindKeyInPairList searches them; BuildFontSubstitutionPairs makes a list in the
 * same layout from single records. GetHelperLibraryPath joins the folder from GetDriverDirectory
 * to a name from the model description. GetDeviceItem reads a raw value and then lets other items
 * decide whether it stands, is replaced or is unavailable.
 */
#include "render/frontend/special_settings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/persistence/dme_table.h"
#include "platform/nls.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"

namespace Zqpf {

namespace {

// GetTempFileNameW uses at most three characters of a prefix, so a longer one would be cut.
constexpr const WCHAR* kTempPrefix = u"ZQP";
constexpr const WCHAR* kLastResortTempName = u"c:\\zqgwl.tmp";

bool TryTempFolder(const WCHAR* folder, WCHAR name[MAX_PATH]) {
    // With 0 as the number, the call picks an unused name and also creates the file, so success
    // shows that the folder can be written to.
    return GetTempFileNameW(folder, kTempPrefix, 0, name) != 0;
}

}  // namespace

int CreateSpoolTempFile(WCHAR name[MAX_PATH]) {
    WCHAR folder[MAX_PATH];
    const DWORD tempLength = GetTempPathW(MAX_PATH, folder);
    // A length of MAX_PATH or more means that the folder did not fit and the buffer holds no
    // usable path; 0 means that the call failed. Either way the next folder is tried, and the same
    // test guards each of them.
    if (tempLength > 0 && tempLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    const UINT windowsLength = GetWindowsDirectoryW(folder, MAX_PATH);
    if (windowsLength > 0 && windowsLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    const UINT systemLength = GetSystemDirectoryW(folder, MAX_PATH);
    if (systemLength > 0 && systemLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, folder);
    if (currentLength > 0 && currentLength < MAX_PATH && TryTempFolder(folder, name)) return 1;
    // The last resort is only a name: unlike the attempts above, it creates no file and does not
    // show that one can be created, yet the answer is still 1.
    const std::u16string fallback(kLastResortTempName);
    std::copy(fallback.begin(), fallback.end(), name);
    name[fallback.size()] = 0;
    return 1;
}

// Opens the printer a second time by its name, so the raw job runs on a handle of its own and the
// caller's handle is left without a document. The returned handle belongs to the caller.
HANDLE OpenRawPrintJob(HANDLE printer, LPCWSTR documentName) {
    if (printer == nullptr) return nullptr;
    DWORD needed = 0;
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_1W)) return nullptr;
    // DWORD-aligned room for the packed structure and its strings.
    std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!GetPrinterW(printer, 1, reinterpret_cast<LPBYTE>(buffer.data()),
                     static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed))
        return nullptr;
    const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
    if (info->pName == nullptr) return nullptr;
    std::u16string printerName(info->pName);
    HANDLE job = nullptr;
    if (!OpenPrinterW(printerName.data(), &job, nullptr)) return nullptr;

    // The structure takes pointers to writable text, so the name and the data type are held in
    // local strings that must outlive the StartDocPrinterW call. A null document name becomes an
    // empty one.
    std::u16string docName = documentName ? std::u16string(documentName) : std::u16string();
    std::u16string dataType = u"RAW";
    DOC_INFO_1W docInfo{docName.data(), nullptr, dataType.data()};
    // The job is written and ended by the output stream; a document or page
    // that did not start shows up there as a failed write.
    StartDocPrinterW(job, 1, reinterpret_cast<LPBYTE>(&docInfo));
    // The page can only be started inside a document, so this call has to follow StartDocPrinterW.
    StartPagePrinter(job);
    return job;
}

// Sends the data in pieces of at most kWritePrinterPieceMax bytes. On failure the count stays 0
// even if earlier pieces have already reached the spooler, so a caller cannot resume from it.
int WritePrinterChunked(HANDLE printer, const void* data, DWORD length, DWORD* written) {
    if (written) *written = 0;
    if (length == 0) return 1;
    if (data == nullptr) return 0;
    const auto* bytes = static_cast<const BYTE*>(data);
    DWORD total = 0;
    DWORD remaining = length;
    // The comparison is strict so that the write after the loop always has something to send:
    // twice the maximum goes out as one piece here and one full piece below, never with an empty
    // third.
    while (remaining > kWritePrinterPieceMax) {
        DWORD done = 0;
        if (!WritePrinter(printer, const_cast<BYTE*>(bytes), kWritePrinterPieceMax, &done) ||
            done != kWritePrinterPieceMax)
            return 0;
        bytes += done;
        total += done;
        remaining -= done;
    }
    DWORD done = 0;
    // The last piece may be taken only in part and still answer 1; the caller has to compare the
    // written count with the length.
    if (!WritePrinter(printer, const_cast<BYTE*>(bytes), remaining, &done)) return 0;
    total += done;
    if (written) *written = total;
    return 1;
}

// ---- Font-substitution pairs ----------------------------------------------------

namespace {

// Null until SetDeviceDataPairBuilder is called; until then a printer without a usable stored
// table yields no pairs.
std::atomic<DeviceDataPairBuilder> g_pairBuilder{nullptr};

// Both numbers count bytes, not characters. The capacity therefore grows 1279, 2559, 3839 and so
// on.
constexpr DWORD kPairBufferStart = 1279;
constexpr DWORD kPairBufferStep = 1280;

// A zero-filled buffer of `bytes` bytes with room for two more zero
// characters, so that a walk always meets the end of the list inside it.
FontSubstitutionPairs NewPairBuffer(size_t bytes) {
    // An odd byte count is rounded up to a whole character before the two spare ones are added:
    // 1279 bytes give 640 + 2 = 642 characters.
    const size_t chars = (bytes + 1) / sizeof(WCHAR) + 2;
    return FontSubstitutionPairs(new (std::nothrow) WCHAR[chars]());
}

}  // namespace

FontSubstitutionPairs LoadSpecialSettings(HANDLE printer) {
    if (printer == nullptr) return nullptr;
    DWORD declared = 0;
    // A missing size and a size of 0 both mean that no table is stored, and the builder is asked
    // instead.
    if (GetPrinterDataDword(printer, std::u16string(), u"FontSubTableSize", declared) &&
        declared != 0) {
        // The value is read only into a buffer of the declared size: a value
        // longer than that is refused, never cut or read past.
        DWORD type = 0;
        DWORD needed = 0;
        // Called without a buffer, this only finds out how long the value is now, which may differ
        // from the declared size.
        const DWORD probe = GetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTable", &type,
                                              nullptr, 0, &needed);
        if ((probe == ERROR_MORE_DATA || probe == ERROR_SUCCESS) && needed != 0 &&
            needed <= declared) {
            FontSubstitutionPairs pairs = NewPairBuffer(needed);
            DWORD read = 0;
            // If the value has grown since the probe, this read fails and control falls through to
            // the builder instead of returning part of a table.
            if (pairs &&
                GetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTable", &type,
                                  reinterpret_cast<LPBYTE>(pairs.get()), needed,
                                  &read) == ERROR_SUCCESS &&
                read <= needed)
                return pairs;
        }
    }
    const DeviceDataPairBuilder builder = g_pairBuilder.load();
    return builder != nullptr ? builder(printer) : nullptr;
}

// Lays the pairs out as face name, zero, device font, zero, and so on, with an empty text as the
// end. One record can give several pairs, since each of its face names is paired with the same
// device font.
FontSubstitutionPairs BuildFontSubstitutionPairs(const FontSubstitutionReader& read) {
    if (!read) return nullptr;
    std::vector<WCHAR> list;
    size_t capacityBytes = kPairBufferStart;
    auto append = [&](const std::u16string& text) {
        list.insert(list.end(), text.begin(), text.end());
        list.push_back(0);
    };
    // Identifiers run upwards from 1 without a limit of their own: the loop ends only when the
    // reader answers 2, or when a record is refused.
    for (DWORD id = 1;; ++id) {
        FontSubstitutionRecord record;
        const int status = read(id, record);
        if (status == 2) break;
        // One unreadable or unfit record discards the whole list, so the caller gets either every
        // pair or null.
        if (status != 0 || !record.isFontSubstitution || record.deviceFont.empty()) return nullptr;
        for (const std::u16string& face : record.faceNames) {
            // A face name of 5 characters and a device font of 7 take (5 + 1 + 7 + 1) * 2 = 28
            // bytes, both terminators included.
            const size_t pairBytes = (face.size() + 1 + record.deviceFont.size() + 1) * 2;
            // The extra 2 bytes are for the zero that closes the list. With 1250 bytes used and 28
            // to add, 1280 exceeds 1279 and the capacity becomes 2559.
            while (list.size() * 2 + pairBytes + 2 > capacityBytes)
                capacityBytes += kPairBufferStep;
            append(face);
            append(record.deviceFont);
        }
    }
    FontSubstitutionPairs pairs = NewPairBuffer(capacityBytes);
    if (!pairs) return nullptr;
    // The list itself has no closing zero; the zero-filled rest of the buffer supplies it. Without
    // any records the result is an empty list, not null.
    std::copy(list.begin(), list.end(), pairs.get());
    return pairs;
}

void SetDeviceDataPairBuilder(DeviceDataPairBuilder builder) { g_pairBuilder.store(builder); }

// The answer points into the list and is valid only as long as the list is. The comparison
// respects case, and the first of two equal keys wins.
const WCHAR* FindKeyInPairList(const WCHAR* pairs, const WCHAR* key) {
    if (pairs == nullptr || key == nullptr) return nullptr;
    const std::u16string_view wanted(key);
    const WCHAR* p = pairs;
    while (*p != 0) {
        const std::u16string_view pairKey(p);
        // In the list A, B, C, D of one-character texts the first value is at index 2, the next
        // key at 4 and its value at 6.
        const WCHAR* value = p + pairKey.size() + 1;
        if (pairKey == wanted) return value;
        // A list whose last value is missing ends here too.
        if (*value == 0) return nullptr;
        p = value + std::u16string_view(value).size() + 1;
    }
    return nullptr;
}

// ---- INI sections ---------------------------------------------------------------

bool ReadIniSection(const WCHAR* path, const WCHAR* section, std::vector<std::u16string>& lines) {
    lines.clear();
    if (path == nullptr || section == nullptr) return false;
    // GetPrivateProfileSectionW answers 0 for an empty section as well as for a missing one. This
    // test separates them: an empty section gives true and no lines.
    if (!HasIniSection(path, section)) return false;
    // A cut answer is two characters short of the buffer: grow and read
    // again, within a bound that no settings file comes near.
    for (DWORD size = 4096; size <= (1u << 20); size *= 2) {
        std::vector<WCHAR> buffer(size, 0);
        const DWORD length = GetPrivateProfileSectionW(section, buffer.data(), size, path);
        // For the first buffer of 4096 this is 4094. A section that happens to have just that
        // length is merely read once more with 8192.
        if (length == size - 2) continue;
        const WCHAR* p = buffer.data();
        const WCHAR* end = buffer.data() + std::min<DWORD>(length, size);
        while (p < end && *p != 0) {
            const WCHAR* start = p;
            while (p < end && *p != 0) ++p;
            // The entry is taken without its zero, which the next step then skips to reach the
            // following entry.
            lines.emplace_back(start, p);
            ++p;
        }
        return true;
    }
    // Reached only when the section filled even the largest buffer; the lines are still empty
    // then, so no cut section is passed on.
    return false;
}

// Answers the index of the matching line, or -1. A caller that wants all matches calls again with
// that index plus 1.
int FindIniValueFrom(size_t start, bool lastMatch, const std::vector<std::u16string>& lines,
                     std::u16string_view prefix, std::u16string* value) {
    int found = -1;
    for (size_t i = start; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        // The length is tested first so that the comparison never reads past a short line. Case is
        // ignored, so "logout.ddmid=" meets the prefix "LOGOUT.DDMID=".
        if (line.size() < prefix.size() ||
            CompareStringOrdinal(line.data(), static_cast<int>(prefix.size()), prefix.data(),
                                 static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
            continue;
        found = static_cast<int>(i);
        // When the last match is wanted the search runs on, so a later duplicate overrides an
        // earlier one.
        if (!lastMatch) break;
    }
    // The line "LOGOUT.DDMID=20" with the prefix "LOGOUT.DDMID=" gives "20". Without a match the
    // value is left as it was.
    if (found >= 0 && value != nullptr)
        *value = lines[static_cast<size_t>(found)].substr(prefix.size());
    return found;
}

// ---- Printer and driver information -------------------------------------------

namespace {

// Asks for the size, allocates that much and asks again. The structure at the start of the answer
// holds pointers into the same block, so they die with the returned buffer.
template <typename Query>
std::unique_ptr<BYTE[]> PackedAnswer(Query query) {
    // Another process may change the information between the two calls.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD needed = 0;
        query(nullptr, 0, &needed);
        if (needed == 0) return nullptr;
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]());
        if (!buffer) return nullptr;
        DWORD again = 0;
        if (query(buffer.get(), needed, &again)) return buffer;
        // Only a buffer that has become too small is worth another round, which asks for the size
        // afresh; every other error is final.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return nullptr;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<BYTE[]> GetPrinterInfo5(HANDLE printer) {
    if (printer == nullptr) return nullptr;
    return PackedAnswer([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
        return GetPrinterW(printer, 5, buffer, size, needed) != FALSE;
    });
}

// The level decides which structure the bytes hold, so the caller must cast to the matching one,
// as GetDriverDirectory does with 2 and DRIVER_INFO_2W.
std::unique_ptr<BYTE[]> GetPrinterDriverInfo(HANDLE printer, DWORD level) {
    if (printer == nullptr) return nullptr;
    return PackedAnswer([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
        return GetPrinterDriverW(printer, nullptr, level, buffer, size, needed) != FALSE;
    });
}

std::u16string GetDriverDirectory(HANDLE printer) {
    const std::unique_ptr<BYTE[]> info = GetPrinterDriverInfo(printer, 2);
    if (!info) return {};
    const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info.get());
    if (driver->pDriverPath == nullptr) return {};
    const std::u16string path(driver->pDriverPath);
    size_t dll = std::u16string::npos;
    for (size_t i = 0; i + 4 <= path.size(); ++i)
        if (CompareStringOrdinal(path.c_str() + i, 4, u".DLL", 4, TRUE) == CSTR_EQUAL) {
            dll = i;
            break;
        }
    if (dll == std::u16string::npos) return {};
    // The search runs backwards from the extension: "C:\drv\3\abc.dll" has its last backslash at
    // index 8 and yields "C:\drv\3\". The backslash is kept so that a file name can be appended
    // directly.
    const size_t slash = path.rfind(u'\\', dll);
    if (slash == std::u16string::npos) return {};
    return path.substr(0, slash + 1);
}

std::u16string GetHelperLibraryPath(RenderPDEV* pdev, HANDLE printer, DWORD kind) {
    const char* keyword = nullptr;
    switch (kind) {
        case kHelperImageEngine:
            keyword = "*RMKpxDLL:";
            break;
        case kHelperImageEngineInterface:
            keyword = "*RMKpxIFDLL:";
            break;
        case kHelperMarking:
            keyword = "*RMMMRDLL:";
            break;
        default:
            return {};
    }
    const std::u16string folder = GetDriverDirectory(printer);
    if (folder.empty() || pdev == nullptr) return {};
    char name[256] = {};
    if (GetModelKeyword(pdev->owner, keyword, sizeof name, name) == 0 || name[0] == 0) return {};
    // The length -1 makes the count include the terminator, so "abc.dll" needs 8 and a result of 1
    // would be an empty name.
    const int needed = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (needed <= 1) return {};
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), needed) != needed) return {};
    // Drops the converted terminator, which would otherwise stay inside the returned path as a
    // character.
    wide.pop_back();
    return folder + wide;
}

// ---- Files ------------------------------------------------------------------------

HANDLE FileOpen(const WCHAR* path, DWORD flags) {
    if (path == nullptr) return INVALID_HANDLE_VALUE;
    const DWORD access =
        (flags & kFileReadOnly) != 0 ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    // OPEN_ALWAYS creates a missing file, also when only reading was asked for, so a successful
    // open does not show that the file existed before.
    const DWORD disposition = (flags & kFileCreateAlways) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    // The share mode 0 keeps the file to this handle: another open of it fails until the handle is
    // closed.
    return CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int FileRead(HANDLE file, void* buffer, DWORD count, DWORD* done) {
    if (done != nullptr) *done = 0;
    if (count == 0) return 1;
    if (buffer == nullptr) return 0;
    DWORD transferred = 0;
    if (!ReadFile(file, buffer, count, &transferred, nullptr)) return 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so the answer is 1 and only the count
    // shows that nothing is left.
    if (done != nullptr) *done = transferred;
    return 1;
}

int FileWrite(HANDLE file, const void* buffer, DWORD count, DWORD* done) {
    if (done != nullptr) *done = 0;
    if (count == 0) return 1;
    if (buffer == nullptr) return 0;
    DWORD transferred = 0;
    if (!WriteFile(file, buffer, count, &transferred, nullptr)) return 0;
    if (done != nullptr) *done = transferred;
    return 1;
}

LONGLONG FileSeekEnd(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return -1;
    LONG high = 0;
    // 0xFFFFFFFF is also a valid low half of a position, so only the last error tells it from a
    // failure, and an older error must not linger.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(file, 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
    // A file of 5368709120 bytes comes back as high 1 and low 0x40000000. The file position stays
    // at the end, so a caller that wants to read must move it back.
    return (static_cast<LONGLONG>(high) << 32) | low;
}

// ---- Device items ------------------------------------------------------------------

namespace {

// A governing item with its defined type and width; false when unreadable.
bool ReadGoverning(RenderPDEV* pdev, WORD item, DWORD* value) {
    WORD type = 3;
    DWORD length = 0;
    unsigned char slot[8] = {};
    if (CallQueryDeviceItem(item, pdev, &type, &length, slot) != kDeviceItemOk) return false;
    DWORD number = 0;
    std::memcpy(&number, slot, 4);
    // A reported length outside 1 to 4 is treated as a full 4 bytes.
    const DWORD width = length >= 1 && length <= 4 ? length : 4;
    // Bytes beyond the item's width are masked off: with a length of 2, 0xFFFF0002 becomes 2. The
    // guard is needed because a shift by 32 bits is undefined.
    if (width < 4) number &= (1u << (8 * width)) - 1;
    *value = number;
    return true;
}

bool In(WORD item, WORD first, WORD last) { return item >= first && item <= last; }

}  // namespace

int GetItemNeutralDefault(WORD item, ULONG_PTR* value) {
    if (value == nullptr) return 3;
    // These are exactly the items for which GetDependentItemState can answer 2. An item given a
    // rule there but not listed here would come out as unavailable instead of neutral.
    const bool hasNeutral = item == 273 || In(item, 392, 400) || item == 1303 || item == 1304 ||
                            item == 1307 || item == 1308 || item == 1311 || item == 1317 ||
                            item == 1318 || In(item, 274, 288) || item == 291 || item == 454 ||
                            item == 1832 || item == 1833;
    if (!hasNeutral) return 3;
    // Numbers of every width and the two texts (a null pointer) are all 0.
    *value = 0;
    return 0;
}

// Overwrites the value only when the governing item is readable and calls for it, so the caller
// must have put the item's own value there first. With item 20 at 1200, item 346 becomes 0; at 600
// it keeps its value.
void GetComputedItem(WORD item, RenderPDEV* pdev, ULONG_PTR* value) {
    if (value == nullptr) return;
    DWORD governing = 0;
    if (item == 346) {
        if (ReadGoverning(pdev, 20, &governing) && governing != 600) *value = 0;
    } else if (item == 8205) {
        if (ReadGoverning(pdev, 336, &governing) && governing == 1) *value = 0x1010802;
    }
}

// Answers 1 when the item's own value counts, 2 when the neutral default replaces it, and 3 when
// the governing item cannot be read.
int GetDependentItemState(WORD item, RenderPDEV* pdev) {
    auto rule293 = [&]() {
        DWORD value = 0;
        if (!ReadGoverning(pdev, 293, &value)) return 3;
        return value == 2 || value == 4 ? 1 : 2;
    };
    auto colourMode = [&](DWORD* value) { return ReadGoverning(pdev, 270, value); };
    DWORD value = 0;
    if (In(item, 273, 277) || In(item, 282, 288) || item == 1303 || item == 1304 || item == 1832 ||
        item == 1833)
        return rule293();
    // Two rules in a row: a value of 1 in item 270 settles the matter, and item 293 is read only
    // otherwise. With 270 at 0 and 293 at 4 the answer is 1.
    if (In(item, 278, 281) || item == 291) {
        if (!colourMode(&value)) return 3;
        return value == 1 ? 2 : rule293();
    }
    if (In(item, 392, 400) || item == 1317) {
        if (!colourMode(&value)) return 3;
        return value == 1 ? 2 : 1;
    }
    // The reverse of the group above: here the item counts only while item 270 is 1.
    if (item == 454 || item == 1308 || item == 1311 || item == 1318) {
        if (!colourMode(&value)) return 3;
        return value == 1 ? 1 : 2;
    }
    if (item == 1307) {
        if (!ReadGoverning(pdev, 271, &value)) return 3;
        // Only the low byte is compared, so 0x0108 passes as 8.
        return (value & 0xFF) == 8 ? 1 : 2;
    }
    return 1;
}

ULONG_PTR GetDeviceItem(RenderPDEV* pdev, WORD item, WORD type, DWORD length) {
    // The query gets the addresses of type and length and may change them, so the decoding below
    // goes by these copies and not by what the caller asked for.
    WORD workType = type;
    DWORD workLength = length;
    unsigned char slot[8] = {};
    if (CallQueryDeviceItem(item, pdev, &workType, &workLength, slot) != kDeviceItemOk)
        return kDeviceItemUnavailable;
    ULONG_PTR value = 0;
    // For this type the slot holds a pointer to text. The address itself is returned, not a copy,
    // so the text must not be freed by the caller.
    if (workType == 6) {
        const WCHAR* text = nullptr;
        std::memcpy(&text, slot, sizeof text);
        value = reinterpret_cast<ULONG_PTR>(text);
    } else {
        DWORD number = 0;
        std::memcpy(&number, slot, 4);
        if (workLength >= 1 && workLength < 4) number &= (1u << (8 * workLength)) - 1;
        value = number;
    }
    // These two have their own rule and return here; the dependency rules below are not applied to
    // them.
    if (item == 346 || item == 8205) {
        GetComputedItem(item, pdev, &value);
        return value;
    }
    switch (GetDependentItemState(item, pdev)) {
        case 1:
            return value;
        case 2: {
            ULONG_PTR neutral = 0;
            return GetItemNeutralDefault(item, &neutral) == 0 ? neutral : kDeviceItemUnavailable;
        }
        default:
            return kDeviceItemUnavailable;
    }
}

}  // namespace Zqpf
