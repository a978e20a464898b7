// Small helpers shared by the subcommands that talk to the spooler: a printer
// handle that closes itself, answer buffers for the spooler's packed queries,
// and readable texts of the platform's error codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/text_helpers.h"
#include "platform/machine.h"
#include "platform/spooler.h"

namespace kelhost {

inline std::u16string Wide(const std::string& utf8) { return Zqpf::Utf8ToWide(utf8); }
inline std::string Narrow(const std::u16string& wide) { return Zqpf::WideToUtf8(wide); }
inline std::string Narrow(const WCHAR* wide) {
    return wide ? Zqpf::WideToUtf8(std::u16string(wide)) : std::string();
}

// The platform's error code as text for messages ("access denied (5)").
inline std::string ErrorText(DWORD error) {
    const char* text = nullptr;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            text = "not found";
            break;
        case ERROR_PATH_NOT_FOUND:
            text = "path not found";
            break;
        case ERROR_ACCESS_DENIED:
            text = "access denied";
            break;
        case ERROR_INVALID_HANDLE:
            text = "invalid handle";
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            text = "out of memory";
            break;
        case ERROR_INVALID_DATA:
            text = "invalid data";
            break;
        case ERROR_WRITE_FAULT:
            text = "write fault";
            break;
        case ERROR_READ_FAULT:
            text = "read fault";
            break;
        case ERROR_DISK_FULL: {
            // Named where: the write of this process that found no room.
            const std::string at = PfMachineDiskFullAt();
            return "the disk is full" + (at.empty() ? std::string() : ": no room to write " + at) +
                   " (" + std::to_string(error) + ")";
        }
        case ERROR_INVALID_PARAMETER:
            text = "invalid parameter";
            break;
        case ERROR_INVALID_NAME:
            text = "invalid name";
            break;
        case ERROR_INVALID_LEVEL:
            text = "invalid level";
            break;
        case ERROR_ALREADY_EXISTS:
            text = "already exists";
            break;
        case ERROR_MORE_DATA:
            text = "more data";
            break;
        case ERROR_UNKNOWN_PRINTER_DRIVER:
            text = "unknown printer driver";
            break;
        case ERROR_INVALID_PRINTER_NAME:
            text = "unknown printer";
            break;
        case ERROR_PRINTER_ALREADY_EXISTS:
            text = "printer already exists";
            break;
        case ERROR_INVALID_DATATYPE:
            text = "invalid data type";
            break;
        case ERROR_INVALID_ENVIRONMENT:
            text = "invalid environment";
            break;
        case ERROR_CANTOPEN:
            text = "cannot open the machine's database";
            break;
        case ERROR_CANTREAD:
            text = "cannot read the machine's database";
            break;
        case ERROR_CANTWRITE:
            text = "cannot write the machine's database";
            break;
        case ERROR_WRITE_PROTECT:
            text = "the machine root is read-only";
            break;
        case ERROR_BUSY:
            text = "the machine's database is held by another process";
            break;
        case ERROR_CANT_RESOLVE_FILENAME:
            // Reads follow no link out of the machine root; writes follow
            // none in place of the file, nor one out of the root.
            text = "a symbolic link stands in the path";
            break;
        case ERROR_PRINT_CANCELLED:
            text =
                "the driver stopped the job (a prompt was cancelled, or a check of the job's "
                "settings refused it; its message says which)";
            break;
        default:
            break;
    }
    std::string code = std::to_string(error);
    return text ? std::string(text) + " (" + code + ")" : "error " + code;
}

// Why writes to the machine failed, where this process saw a cause: a
// full disk, or a wait for the database given up.  Empty when it saw none.
inline std::string MachineWriteTrouble() {
    if (!PfMachineDiskFullAt().empty()) return ErrorText(ERROR_DISK_FULL);
    if (std::string held; PfMachineGaveUpWaiting(&held))
        return "gave up waiting for the machine's database " + held +
               ", which another process holds";
    return {};
}

// An open printer; closed when it goes out of scope.
class PrinterHandle {
  public:
    PrinterHandle() = default;
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    ~PrinterHandle() { Close(); }

    // Opens `name` with the given rights, or with the platform's default
    // (read and print) when `access` is 0.  On failure answers the error.
    DWORD Open(const std::u16string& name, ACCESS_MASK access) {
        Close();
        std::u16string copy = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        if (!OpenPrinterW(copy.data(), &h, access ? &defaults : nullptr)) {
            DWORD error = GetLastError();
            return error ? error : ERROR_INVALID_PRINTER_NAME;
        }
        handle_ = h;
        return ERROR_SUCCESS;
    }
    void Close() {
        if (handle_) ClosePrinter(handle_);
        handle_ = nullptr;
    }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

// Room for one packed answer of the spooler.  The answer holds structures
// with pointers, so the storage is kept 8-byte aligned.
class AnswerBuffer {
  public:
    LPBYTE Resize(DWORD bytes) {
        words_.assign((static_cast<size_t>(bytes) + 7) / 8, 0);
        size_ = bytes;
        return data();
    }
    LPBYTE data() { return words_.empty() ? nullptr : reinterpret_cast<LPBYTE>(words_.data()); }
    DWORD size() const { return size_; }

  private:
    std::vector<std::uint64_t> words_;
    DWORD size_ = 0;
};

// The strings of a multi-string, up to its first empty string or the end of
// the `chars` characters given, whichever comes first.
inline std::vector<std::u16string> SplitMultiString(const WCHAR* text, size_t chars) {
    std::vector<std::u16string> items;
    if (!text) return items;
    size_t i = 0;
    while (i < chars && text[i] != 0) {
        size_t start = i;
        while (i < chars && text[i] != 0) ++i;
        items.emplace_back(text + start, i - start);
        ++i;  // the terminator
    }
    return items;
}

// A multi-string of the spooler's answer, which ends with an empty string.
inline std::vector<std::u16string> SplitMultiString(const WCHAR* text) {
    std::vector<std::u16string> items;
    if (!text) return items;
    while (*text) {
        std::u16string item(text);
        text += item.size() + 1;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace kelhost
