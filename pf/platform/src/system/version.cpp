// Version records read from module files, walked with every length checked:
// the record comes from a file and may be damaged.

#include "platform/version.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/system.h"

namespace {

// The record as GetFileVersionInfoW copies it.  A process keeps the last
// record read per file, so the two calls read the file once.
std::vector<BYTE> ReadRecord(LPCWSTR fileName, DWORD& error) {
    // An empty result always comes with an error code, which both callers pass on through
    // SetLastError.
    error = ERROR_SUCCESS;
    if (fileName == nullptr) {
        error = ERROR_INVALID_PARAMETER;
        return {};
    }
    // Loaded as data, so the module's own code is not run just to read its version.
    HMODULE module = LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_FILE_NOT_FOUND;
        return {};
    }
    std::vector<BYTE> bytes;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
    if (found == nullptr) {
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    } else {
        const DWORD size = SizeofResource(module, found);
        const void* data = LockResource(LoadResource(module, found));
        if (data == nullptr || size == 0) {
            error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        } else {
            // The bytes are copied because data points into the module, which is released below.
            bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
        }
    }
    FreeLibrary(module);
    return bytes;
}

// Joins two bytes low first, so neither the host's byte order nor the alignment of p matters.
WORD Read16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Rounds up to a multiple of four: 30 becomes 32, and 32 stays.
size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// One block inside [begin, end): its key, value and children, or false when
// its lengths leave the range.
struct Block {
    std::u16string key;
    const BYTE* value = nullptr;
    WORD valueLength = 0;
    WORD type = 0;
    const BYTE* children = nullptr;
    const BYTE* end = nullptr;
};

// A block is three words (total length, value length, type), a zero-terminated key, the value and
// then child blocks, with value and children on 4-byte boundaries. On false, block may be partly
// filled and must not be used.
bool ReadBlock(const BYTE* begin, const BYTE* limit, Block& block) {
    if (limit - begin < 6) return false;
    const WORD length = Read16(begin);
    // The length covers the whole block with its children, so it can be neither shorter than the
    // header nor longer than the range.
    if (length < 6 || length > limit - begin) return false;
    block.end = begin + length;
    block.valueLength = Read16(begin + 2);
    block.type = Read16(begin + 4);
    const BYTE* p = begin + 6;
    block.key.clear();
    for (;;) {
        if (block.end - p < 2) return false;
        const WORD c = Read16(p);
        p += 2;
        if (c == 0) break;
        block.key += static_cast<char16_t>(c);
    }
    // Padding is counted from the start of the block and not from the memory address. The key
    // "VarFileInfo" ends at 6 + 24 = 30, so its value starts at 32.
    p = begin + Align4(static_cast<size_t>(p - begin));
    // Text values count characters, binary values bytes.
    const size_t valueBytes =
        block.type == 1 ? static_cast<size_t>(block.valueLength) * 2 : block.valueLength;
    // p is tested first, since a negative difference cast to size_t would become huge and pass.
    if (p > block.end || valueBytes > static_cast<size_t>(block.end - p)) return false;
    block.value = p;
    p = begin + Align4(static_cast<size_t>(p + valueBytes - begin));
    // Padding may carry p past the end when nothing follows the value; the clamp then leaves an
    // empty range of children.
    block.children = p < block.end ? p : block.end;
    return true;
}

// Folds only ASCII letters, so key comparison does not depend on the locale.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameKey(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
    if (handle != nullptr) *handle = 0;
    DWORD error = ERROR_SUCCESS;
    std::vector<BYTE> record = ReadRecord(fileName, error);
    if (record.empty()) {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(record.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data) {
    if (data == nullptr || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    std::vector<BYTE> record = ReadRecord(fileName, error);
    if (record.empty()) {
        SetLastError(error);
        return FALSE;
    }
    // A short buffer receives the beginning of the record, and the call still succeeds.
    std::memcpy(data, record.data(), std::min<size_t>(length, record.size()));
    if (length < record.size()) {
        // A cut record still walks: its root length is made to fit.
        auto* bytes = static_cast<BYTE*>(data);
        // The root length is a two-byte word stored low byte first, so a one-byte buffer has no
        // room for it.
        if (length >= 2) {
            bytes[0] = static_cast<BYTE>(length);
            bytes[1] = static_cast<BYTE>(length >> 8);
        }
    }
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID blockData, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    // Both outputs are cleared first, so every failure leaves null and zero.
    if (buffer != nullptr) *buffer = nullptr;
    if (length != nullptr) *length = 0;
    if (blockData == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        return FALSE;
    }
    const auto* begin = static_cast<const BYTE*>(blockData);
    Block block;
    // The root's own length bounds every walk below it.
    if (!ReadBlock(begin, begin + Read16(begin), block)) return FALSE;
    std::u16string path = subBlock;
    std::vector<std::u16string> steps;
    size_t start = 0;
    // Empty pieces are skipped, so "\" gives no steps and selects the root's value, while
    // "\VarFileInfo\Translation" gives two.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        if (end > start) steps.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    for (const std::u16string& step : steps) {
        bool found = false;
        for (const BYTE* p = block.children; p < block.end;) {
            Block child;
            // A damaged sibling ahead of the wanted key ends the whole query, since its length is
            // needed to find the next one.
            if (!ReadBlock(p, block.end, child)) return FALSE;
            if (SameKey(child.key, step)) {
                // Descends one level: the next step searches this child's children.
                block = child;
                found = true;
                break;
            }
            // A block is at least 6 bytes long, so p always advances and the loop ends.
            p += Align4(static_cast<size_t>(child.end - p));
        }
        if (!found) return FALSE;
    }
    // An empty value counts as not found. Otherwise the result points into the caller's record and
    // lasts no longer than it; the length counts characters for text and bytes for binary values.
    if (block.valueLength == 0) return FALSE;
    *buffer = const_cast<BYTE*>(block.value);
    *length = block.valueLength;
    return TRUE;
}
