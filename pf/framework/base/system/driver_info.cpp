#include "framework/base/system/driver_info.h"

#include <cstdint>

namespace Zqpf {

namespace {

// The zero-terminated string at `text` when it starts and ends inside the
// buffer; empty text otherwise, so a malformed answer is never read past its
// end.
std::u16string StringInBuffer(const BYTE* buffer, DWORD size, const WCHAR* text) {
    if (buffer == nullptr || text == nullptr) return {};
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    const auto end = begin + size;
    auto at = reinterpret_cast<std::uintptr_t>(text);
    if (at < begin || at >= end) return {};
    std::u16string result;
    for (; at + sizeof(WCHAR) <= end; at += sizeof(WCHAR)) {
        const WCHAR unit = *reinterpret_cast<const WCHAR*>(at);
        if (unit == 0) return result;
        result.push_back(unit);
    }
    return {};
}

char16_t ToLowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

// The spooler's two-call protocol: size first, then the information into a
// buffer of that size.  A size that grows between the calls (another process
// changed the printer) fails the second call, which leaves no buffer.
template <typename Query>
bool LoadInfo(std::unique_ptr<BYTE[]>& buffer, DWORD& size, Query query) {
    buffer.reset();
    size = 0;
    DWORD needed = 0;
    query(nullptr, 0, &needed);
    if (needed == 0) return false;
    auto data = std::make_unique<BYTE[]>(needed);
    DWORD second = 0;
    if (!query(data.get(), needed, &second)) return false;
    buffer = std::move(data);
    size = needed;
    return true;
}

}  // namespace

CDriverInfo::~CDriverInfo() = default;

bool CDriverInfo::Load(HANDLE printer, DWORD level) {
    return LoadInfo(buffer_, size_, [&](LPBYTE data, DWORD cb, LPDWORD needed) {
        return GetPrinterDriverW(printer, nullptr, level, data, cb, needed) != FALSE;
    });
}

std::u16string GetDriverName(HANDLE printer) {
    CDriverInfo1 info(printer);
    const DRIVER_INFO_1W* record = info.GetBuffer();
    if (record == nullptr) return {};
    return StringInBuffer(info.Data(), info.Size(), record->pName);
}

namespace {

// Where the extension of the file name starts: its first dot, npos for none.
size_t ExtensionStart(const std::u16string& path) {
    const size_t separator = path.find_last_of(u"\\/");
    const size_t nameStart = separator == std::u16string::npos ? 0 : separator + 1;
    return path.find(u'.', nameStart);
}

}  // namespace

std::u16string FileExtensionOf(const std::u16string& path) {
    const size_t dot = ExtensionStart(path);
    if (dot == std::u16string::npos) return {};
    std::u16string extension = path.substr(dot);
    for (char16_t& c : extension) c = ToLowerAscii(c);
    return extension;
}

bool HasFileExtension(const std::u16string& path, const std::u16string& extension) {
    const size_t dot = ExtensionStart(path);
    if (dot == std::u16string::npos) return false;
    if (path.size() - dot != extension.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i)
        if (ToLowerAscii(path[dot + i]) != ToLowerAscii(extension[i])) return false;
    return true;
}

std::u16string GetDependentFilePath(HANDLE printer, const std::u16string& extension) {
    CDriverInfo3 info(printer);
    const DRIVER_INFO_3W* record = info.GetBuffer();
    if (record == nullptr || record->pDependentFiles == nullptr) return {};
    // The list is a multi-string inside the buffer: walk it entry by entry,
    // each bounded by the buffer's end.
    const BYTE* const begin = info.Data();
    const auto end = reinterpret_cast<std::uintptr_t>(begin) + info.Size();
    const WCHAR* entry = record->pDependentFiles;
    while (reinterpret_cast<std::uintptr_t>(entry) < end) {
        const std::u16string path = StringInBuffer(begin, info.Size(), entry);
        if (path.empty()) break;
        if (HasFileExtension(path, extension)) return path;
        entry += path.size() + 1;
    }
    return {};
}

bool PrinterInfoBuffer::Load() {
    return LoadInfo(buffer_, size_, [&](LPBYTE data, DWORD cb, LPDWORD needed) {
        return GetPrinterW(printer_, level_, data, cb, needed) != FALSE;
    });
}

bool PrinterInfoBuffer::Load(HANDLE printer, DWORD level) {
    printer_ = printer;
    level_ = level;
    return Load();
}

bool JobInfoBuffer::Load() {
    return LoadInfo(buffer_, size_, [&](LPBYTE data, DWORD cb, LPDWORD needed) {
        return GetJobW(printer_, jobId_, level_, data, cb, needed) != FALSE;
    });
}

bool JobInfoBuffer::Load(HANDLE printer, DWORD jobId, DWORD level) {
    printer_ = printer;
    jobId_ = jobId;
    level_ = level;
    return Load();
}

}  // namespace Zqpf
