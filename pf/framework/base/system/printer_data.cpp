#include "framework/base/system/printer_data.h"

#include <cstring>

#include "framework/base/system/driver_info.h"
#include "platform/registry.h"
#include "platform/rpc.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

constexpr char16_t kDriverDataKey[] = u"PrinterDriverData";
constexpr char16_t kPrinterIdName[] = u"PRNID";
constexpr char16_t kCacheIdName[] = u"FeatureDataCache_ID";
constexpr char16_t kCacheIdCheckName[] = u"FeatureDataCache_ID_Check";

// How often a read is retried when the value keeps changing size between the
// size query and the read (another process writing it meanwhile).
constexpr int kReadAttempts = 4;

std::u16string KeyOf(const std::u16string& subKey) {
    std::u16string key = kDriverDataKey;
    if (!subKey.empty()) {
        key += u'\\';
        key += subKey;
    }
    return key;
}

// Reads one value whole into `data`, with its type.  False when it is missing
// or cannot be read.  Each attempt asks for the size, then reads into a buffer
// of exactly that size; a value that another process makes larger meanwhile
// answers ERROR_MORE_DATA instead of overflowing the buffer, and the size is
// asked again, a bounded number of times.
bool ReadValue(HANDLE printer, const std::u16string& key, const std::u16string& name, DWORD& type,
               std::vector<BYTE>& data) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        DWORD valueType = 0;
        DWORD needed = 0;
        DWORD rc =
            GetPrinterDataExW(printer, key.c_str(), name.c_str(), &valueType, nullptr, 0, &needed);
        if (rc == ERROR_SUCCESS) {
            // A value of no bytes.
            data.clear();
            type = valueType;
            return true;
        }
        if (rc != ERROR_MORE_DATA) return false;
        if (needed == 0) continue;
        std::vector<BYTE> buffer(needed);
        DWORD got = 0;
        rc = GetPrinterDataExW(printer, key.c_str(), name.c_str(), &valueType, buffer.data(),
                               needed, &got);
        if (rc == ERROR_SUCCESS) {
            // A value that shrank meanwhile is read at its new size.
            if (got < buffer.size()) buffer.resize(got);
            data = std::move(buffer);
            type = valueType;
            return true;
        }
        if (rc != ERROR_MORE_DATA) return false;
    }
    return false;
}

DWORD FirstWord(const BYTE* bytes) {
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

// The first 32-bit word of a value directly under "PrinterDriverData"; false
// when the value is missing or too short to hold one.
bool ReadFirstWord(HANDLE printer, const std::u16string& name, DWORD& word) {
    DWORD size = 0;
    const std::unique_ptr<BYTE[]> blob = GetPrinterDataBlob(printer, name, size);
    if (!blob || size < 4) return false;
    word = FirstWord(blob.get());
    return true;
}

bool WriteValue(HANDLE printer, const std::u16string& key, const std::u16string& name, DWORD type,
                const void* data, DWORD size) {
    // The platform takes a non-constant pointer but only reads from it; an
    // empty value still needs a valid pointer.
    BYTE empty = 0;
    auto* bytes = data != nullptr ? static_cast<BYTE*>(const_cast<void*>(data)) : &empty;
    return SetPrinterDataExW(printer, key.c_str(), name.c_str(), type, bytes, size) ==
           ERROR_SUCCESS;
}

// The UTF-16 units of a value; a last odd byte is no unit and is dropped.
std::u16string UnitsOf(const std::vector<BYTE>& data) {
    std::u16string units(data.size() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
    return units;
}

}  // namespace

// ---- Reads -------------------------------------------------------------------

bool GetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::u16string& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(printer, KeyOf(subKey), name, type, data) || type != REG_SZ) return false;
    const std::u16string units = UnitsOf(data);
    value = units.substr(0, units.find(u'\0'));
    return true;
}

bool GetPrinterDataMultiString(HANDLE printer, const std::u16string& subKey,
                               const std::u16string& name, std::vector<std::u16string>& list) {
    list.clear();
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(printer, KeyOf(subKey), name, type, data) || type != REG_MULTI_SZ) return false;
    const std::u16string units = UnitsOf(data);
    size_t start = 0;
    while (start < units.size()) {
        const size_t end = std::min(units.find(u'\0', start), units.size());
        // An empty string ends the list (the closing terminator).
        if (end == start) break;
        list.push_back(units.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool GetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                         DWORD& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(printer, KeyOf(subKey), name, type, data) || data.size() < 4) return false;
    value = FirstWord(data.data());
    return true;
}

bool GetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>& bytes) {
    bytes.clear();
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(printer, KeyOf(subKey), name, type, data) || type != REG_BINARY || data.empty())
        return false;
    bytes = std::move(data);
    return true;
}

bool GetPrinterDataBinaryBuffer(HANDLE printer, const std::u16string& subKey,
                                const std::u16string& name, DWORD& size, BYTE* buffer) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(printer, KeyOf(subKey), name, type, data) || type != REG_BINARY || data.empty())
        return false;
    const auto valueSize = static_cast<DWORD>(data.size());
    if (buffer == nullptr || size < valueSize) {
        size = valueSize;
        return false;
    }
    std::memcpy(buffer, data.data(), valueSize);
    size = valueSize;
    return true;
}

std::unique_ptr<BYTE[]> GetPrinterDataBlob(HANDLE printer, const std::u16string& name,
                                           DWORD& size) {
    size = 0;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(printer, kDriverDataKey, name, type, data) || data.empty()) return nullptr;
    auto blob = std::make_unique<BYTE[]>(data.size());
    std::memcpy(blob.get(), data.data(), data.size());
    size = static_cast<DWORD>(data.size());
    return blob;
}

// ---- Writes ------------------------------------------------------------------

bool SetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const std::u16string& value) {
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    return WriteValue(printer, KeyOf(subKey), name, REG_SZ, value.c_str(), bytes);
}

bool SetPrinterDataMultiString(HANDLE printer, const std::u16string& subKey,
                               const std::u16string& name,
                               const std::vector<std::u16string>& list) {
    std::u16string units;
    for (const std::u16string& text : list) {
        units += text;
        units += u'\0';
    }
    units += u'\0';
    const auto bytes = static_cast<DWORD>(units.size() * sizeof(char16_t));
    return WriteValue(printer, KeyOf(subKey), name, REG_MULTI_SZ, units.data(), bytes);
}

bool SetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                         DWORD value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return WriteValue(printer, KeyOf(subKey), name, REG_DWORD, bytes, sizeof(bytes));
}

bool SetPrinterDataBinaryVector(HANDLE printer, const std::u16string& subKey,
                                const std::u16string& name, const std::vector<BYTE>& bytes) {
    return WriteValue(printer, KeyOf(subKey), name, REG_BINARY, bytes.data(),
                      static_cast<DWORD>(bytes.size()));
}

bool SetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const BYTE* bytes, DWORD count) {
    if (name.empty() || bytes == nullptr || count == 0) return false;
    return WriteValue(printer, KeyOf(subKey), name, REG_BINARY, bytes, count);
}

bool SetPrinterDataBinaryRaw(HANDLE printer, const std::u16string& name, const BYTE* bytes,
                             DWORD count) {
    if (name.empty() || bytes == nullptr || count == 0) return false;
    return WriteValue(printer, kDriverDataKey, name, REG_BINARY, bytes, count);
}

bool DeletePrinterDataValue(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name) {
    if (name.empty()) return false;
    return DeletePrinterDataExW(printer, KeyOf(subKey).c_str(), name.c_str()) == ERROR_SUCCESS;
}

// ---- Printer identity ------------------------------------------------------------

bool SetPrinterId(HANDLE printer, const std::u16string& id) {
    return SetPrinterDataString(printer, u"", kPrinterIdName, id);
}

bool GetPrinterId(HANDLE printer, std::u16string* id) {
    std::u16string existing;
    if (GetPrinterDataString(printer, u"", kPrinterIdName, existing)) {
        if (id != nullptr) *id = existing;
        return true;
    }

    // The identity names per-user keys and files of this printer on every
    // machine it is shared to, so only a globally unique UUID will do; one
    // unique only on this computer is refused.
    UUID uuid{};
    if (UuidCreate(&uuid) != RPC_S_OK) return false;
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&uuid, &text) != RPC_S_OK || text == nullptr) return false;
    const std::u16string uuidText = text;
    RpcStringFreeW(&text);

    const std::u16string made = GetDriverName(printer) + u":" + uuidText;
    if (!SetPrinterId(printer, made)) return false;
    if (id != nullptr) *id = made;
    return true;
}

// ---- Settings-store cache identity ----------------------------------------------------

bool IsFeatureDataCacheIdCurrent(HANDLE printer, DWORD id) {
    DWORD stored = 0;
    if (!ReadFirstWord(printer, kCacheIdName, stored)) return id == 0;
    return stored == id;
}

std::unique_ptr<BYTE[]> ReadFeatureDataCacheValue(HANDLE printer, const std::u16string& name,
                                                  DWORD& size, DWORD id) {
    size = 0;
    if (name.empty() || !IsFeatureDataCacheIdCurrent(printer, id)) return nullptr;
    return GetPrinterDataBlob(printer, name, size);
}

bool IsFeatureDataCacheIdConsistent(HANDLE printer) {
    DWORD id = 0;
    ReadFirstWord(printer, kCacheIdName, id);
    DWORD check = 0;
    if (!ReadFirstWord(printer, kCacheIdCheckName, check)) return id == 0;
    return check == id;
}

bool WriteFeatureDataCacheValue(HANDLE printer, const std::u16string& name, const BYTE* data,
                                DWORD size) {
    if (name.empty() || (data == nullptr && size != 0)) return false;
    if (size > 0xFFFFFFFFu - kFeatureDataCacheHeaderSize) return false;
    std::vector<BYTE> value(kFeatureDataCacheHeaderSize + size, 0);
    // Header: 32-bit 0, 16-bit 1 (little endian), the data offset, a zero.
    value[4] = 1;
    value[6] = static_cast<BYTE>(kFeatureDataCacheHeaderSize);
    if (size != 0) std::memcpy(value.data() + kFeatureDataCacheHeaderSize, data, size);
    return WriteValue(printer, kDriverDataKey, name, REG_BINARY, value.data(),
                      static_cast<DWORD>(value.size()));
}

}  // namespace Zqpf
