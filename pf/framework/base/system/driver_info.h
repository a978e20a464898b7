// The driver information of a printer (driver name, dependent files, files
// found by extension) and holders of the spooler's printer and job
// information.  Failures are reported by the result; nothing here throws.
#pragma once

#include <memory>
#include <string>

#include "platform/spooler.h"
#include "platform/types.h"

namespace Zqpf {

// One answer of the spooler's driver-information query for one level, or
// none.  The buffer holds the record followed by its strings.
class CDriverInfo {
  public:
    CDriverInfo() = default;
    CDriverInfo(const CDriverInfo&) = delete;
    CDriverInfo& operator=(const CDriverInfo&) = delete;
    virtual ~CDriverInfo();

    // Asks the spooler for the size, then for the information, for this
    // process's driver environment.  The buffer is none when the size query
    // gives 0 or the second query fails.  True when a buffer is held.
    bool Load(HANDLE printer, DWORD level);

    const BYTE* Data() const { return buffer_.get(); }
    DWORD Size() const { return size_; }

  protected:
    // The record at the start of the buffer when the buffer is large enough
    // for it, else none.
    template <typename Record>
    const Record* RecordOf() const {
        return buffer_ && size_ >= sizeof(Record) ? reinterpret_cast<const Record*>(buffer_.get())
                                                  : nullptr;
    }

  private:
    std::unique_ptr<BYTE[]> buffer_;
    DWORD size_ = 0;
};

// Level 1: the driver name.
class CDriverInfo1 : public CDriverInfo {
  public:
    CDriverInfo1() = default;
    explicit CDriverInfo1(HANDLE printer) { Load(printer, 1); }
    const DRIVER_INFO_1W* GetBuffer() const { return RecordOf<DRIVER_INFO_1W>(); }
};

// Level 3: the driver's files, among them the list of dependent files.
class CDriverInfo3 : public CDriverInfo {
  public:
    CDriverInfo3() = default;
    explicit CDriverInfo3(HANDLE printer) { Load(printer, 3); }
    const DRIVER_INFO_3W* GetBuffer() const { return RecordOf<DRIVER_INFO_3W>(); }
};

// The driver's name; empty text when it cannot be read.
std::u16string GetDriverName(HANDLE printer);

// True when the file name of `path` (after its last "\" or "/") ends, from
// its first ".", in `extension` (given with its dot), the letters A to Z
// compared without case and all other characters exactly.  The dot is looked
// for in the file name only, so a driver folder whose name holds a dot does
// not hide the extension of the files in it.
bool HasFileExtension(const std::u16string& path, const std::u16string& extension);
// The extension HasFileExtension compares, from the dot on, with the letters
// A to Z in lower case; empty when the file name has no dot.
std::u16string FileExtensionOf(const std::u16string& path);

// The full path of the driver's first dependent file with that extension;
// empty text when there is none or the information cannot be read.
std::u16string GetDependentFilePath(HANDLE printer, const std::u16string& extension);

// The buffer of one packed answer of the spooler, owned.
class CSpoolerAnswer {
  public:
    const BYTE* Data() const { return buffer_.get(); }
    DWORD Size() const { return size_; }
    // The record at the start of the buffer when it is large enough for it.
    template <typename Record>
    const Record* As() const {
        return buffer_ && size_ >= sizeof(Record) ? reinterpret_cast<const Record*>(buffer_.get())
                                                  : nullptr;
    }
    void Free() {
        buffer_.reset();
        size_ = 0;
    }

  protected:
    std::unique_ptr<BYTE[]> buffer_;
    DWORD size_ = 0;
};

// One answer of the spooler's printer-information query.
class PrinterInfoBuffer : public CSpoolerAnswer {
  public:
    PrinterInfoBuffer() = default;
    PrinterInfoBuffer(HANDLE printer, DWORD level) : printer_(printer), level_(level) {}

    // Frees the previous buffer, asks for the size, then for the information
    // at the held printer and level.  True when a buffer is held.
    bool Load();
    bool Load(HANDLE printer, DWORD level);

  private:
    HANDLE printer_ = nullptr;
    DWORD level_ = 0;
};

// One answer of the spooler's job-information query.
class JobInfoBuffer : public CSpoolerAnswer {
  public:
    JobInfoBuffer() = default;
    JobInfoBuffer(HANDLE printer, DWORD jobId, DWORD level)
        : printer_(printer), jobId_(jobId), level_(level) {}

    bool Load();
    bool Load(HANDLE printer, DWORD jobId, DWORD level);

  private:
    HANDLE printer_ = nullptr;
    DWORD jobId_ = 0;
    DWORD level_ = 0;
};

}  // namespace Zqpf
