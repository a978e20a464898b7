// The engine's side of the conversation with the maker's security-marking
// library at the end of a document: the job record that tells the library
// who prints what, built in the library's fixed layout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// The job record handed to the library: its size, a zero word, the
// submission time (seconds since 1970, 64-bit), then the host address, user
// name, computer name and document name as narrow text of the ANSI code
// page, each with its terminating zero in a field of fixed size.
constexpr size_t kMarkingJobRecordSize = 808;
constexpr size_t kMarkingHostAt = 16, kMarkingHostSize = 16;
constexpr size_t kMarkingUserAt = 32, kMarkingUserSize = 256;
constexpr size_t kMarkingComputerAt = 288, kMarkingComputerSize = 260;
constexpr size_t kMarkingDocumentAt = 548, kMarkingDocumentSize = 260;

struct MarkingIdentity {
    std::u16string hostAddress;
    std::u16string userName;
    std::u16string computerName;
    std::u16string documentName;
};

// Builds the record for `now`.  A text longer than its field is cut at the
// last whole character that fits, so that no two-byte character is split.
// False when a text cannot be converted to the ANSI code page.
bool BuildMarkingJobRecord(const MarkingIdentity& identity, LONGLONG now,
                           std::vector<BYTE>* record);

// Hands the record (made for the current time) to the library: 1, or -101
// when a text cannot be converted or the library refuses it.
int QsbSetJobInfo(void* handle, const MarkingIdentity& identity);

// Whether the model takes part in security marking: the description says
// "*CapSupport_ENABLE_QSB_INTERACTION:" "True" (exactly), the library is
// installed, and its "PRINTERS" key holds a value named "TYPE_" and a digit
// whose data is the model name.  1 or 0.
int QsbIsModelRegistered(RenderPDEV* pdev, const std::u16string& modelName);

// A marking library handle; released (and the library freed) with it.
struct QsbHandleHolder {
    void* handle = nullptr;
    QsbHandleHolder() = default;
    QsbHandleHolder(const QsbHandleHolder&) = delete;
    QsbHandleHolder& operator=(const QsbHandleHolder&) = delete;
    ~QsbHandleHolder();
};

// Results of QsbCreateHandle besides kQsbPrepared (1), kQsbMissingArgument,
// kQsbNoMemory and kQsbLibraryFailed.
constexpr int kQsbConversionFailed = -7;
constexpr int kQsbNoLanguageNumber = -8;

// Loads the library and makes a handle for the printer and model, for the
// page-description language "PCLXL" and the model's language number
// (string 8308 of its string library; `languageNumber` 0 reads it from the
// plug-in's copy of that library).
int QsbCreateHandle(const std::u16string& printerName, const std::u16string& modelName,
                    std::unique_ptr<QsbHandleHolder>* holder, DWORD languageNumber = 0);

// Results of QsbPrepareOutputs.
constexpr int kQsbPrepared = 1;
constexpr int kQsbMissingArgument = -1;
constexpr int kQsbUnknownId = -4;
constexpr int kQsbNoMemory = -5;
constexpr int kQsbUnreadableItem = -6;
constexpr int kQsbEmptyIdList = -100;
constexpr int kQsbLibraryFailed = -101;

// The driver settings the library asks for, each answered from the job's
// device item its marking id stands for (read as 32 bits).  `list` receives
// them on success; an id with no item, or an item that cannot be read,
// fails the whole list rather than send the library a made-up value.
struct QsbDriverSetting;
int QsbPrepareOutputs(void* handle, RenderPDEV* pdev, std::vector<QsbDriverSetting>* list);

// The marking library as the job end drives it, through the framework's
// loader: installed and registered for the model, a handle made for the
// printer and model, the driver settings it asks for answered from the
// job's device items (QsbPrepareOutputs), the job record passed with the
// settings once they are found free of conflicts, and each marked output
// written by the library with its output record.  Put in place by
// InstallRenderEngine.
struct SecurityMarkingLibrary;
SecurityMarkingLibrary FrameworkMarkingLibrary();

}  // namespace Zqpf
