// The render side of the hand-over from the user-interface plug-in: the
// filter that answers the private escapes in front of the engine's escapes,
// and the reader of the job-information file that a separately spooled
// document leaves behind.
//
// Escape data comes from another module through an application-reachable
// road: every size is checked before a byte is read, and a malformed
// request answers -1.
#pragma once

#include <string>

#include "framework/items/handover/render_data_block.h"
#include "platform/docevent.h"
#include "platform/printoem.h"
#include "platform/types.h"

namespace Zqpf {

class CDeviceModelMgrDdm;
class DocumentInfoBase;

// The first 32-bit value of the "ZQPV" input: a job-information block follows.
constexpr DWORD kEscapeJobInfoMarker = kJobInfoRecordMark;

// Built on the stack for each escape call.
class CEscapeBase {
  public:
    CEscapeBase() = default;
    virtual ~CEscapeBase() = default;
    CEscapeBase(const CEscapeBase&) = delete;
    CEscapeBase& operator=(const CEscapeBase&) = delete;

    // 0 when the filter does not handle the escape (it then goes to the
    // engine); a surface without a device object answers 0.
    virtual LONG Filter(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                        ULONG outputSize, void* output);
    virtual LONG QuerySupport(ULONG inputSize, const void* input);
    virtual LONG OnJobInfo(PDEVOBJ surface, ULONG inputSize, const void* input);
    virtual LONG OnDataBlock(PDEVOBJ surface, ULONG inputSize, const void* input, ULONG outputSize,
                             void* output);
    virtual LONG OnModeQuery(PDEVOBJ surface, ULONG inputSize, const void* input, ULONG outputSize,
                             void* output);
    virtual LONG OnStartDocAnnounce(PDEVOBJ surface, ULONG inputSize, const void* input);
    virtual LONG OnJobInfoFileName(PDEVOBJ surface, ULONG inputSize, const void* input);
    // "oKVF" belongs to the engine.
    virtual LONG OnPsInjection() { return 0; }
    // Whether `code` is in the zero-terminated list.
    virtual bool IsInList(DWORD code, const DWORD* list);

  private:
    LONG DevmodeAnswer(PDEVOBJ surface, bool postScriptLayout, ULONG outputSize, void* output);
};

// Built on the stack at the document start of a document that was started
// without an announcement and is not a data carrier.
class CEscapeStreamData {
  public:
    CEscapeStreamData() = default;
    virtual ~CEscapeStreamData() = default;
    CEscapeStreamData(const CEscapeStreamData&) = delete;
    CEscapeStreamData& operator=(const CEscapeStreamData&) = delete;

    // True when the file was absent or read (whatever its content).
    virtual bool Apply(PDEVOBJ devobj, DWORD jobId, PDEVOBJ surface);
    // The job's job-information file in the temporary folder.
    virtual bool GetFileName(HANDLE printer, DWORD jobId, std::u16string& path);
    // 0 when the file cannot be read; otherwise its size, or -1 when
    // opening, allocating or reading failed.  A file that was opened is
    // deleted, except when the allocation failed.
    virtual LONG ReadAndDelete(CDeviceModelMgrDdm* manager, DocumentInfoBase* info,
                               const std::u16string& path, PDEVOBJ surface);
};

}  // namespace Zqpf
