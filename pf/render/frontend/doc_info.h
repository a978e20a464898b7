// The document information: what the user-interface plug-in handed over for
// the running document (job-information block, device options, fax cover
// sheet, security-marking data, status and job-owner records), parsed from
// the data block it sends by private escape or leaves in a job-information
// file.  One per document, owned by the plug-in PDEV, made at each document
// start and handed to a replacing PDEV.
//
// Everything parsed here is outside input: every length and offset of the
// data block is checked before it is read.  The block can carry job-owner
// passwords and the secure-print passcode (in the job-information block):
// nothing here logs them, and every copy this object drops is zeroed.
#pragma once

#include <memory>
#include <vector>

#include "framework/items/handover/render_escape_records.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/printoem.h"
#include "platform/types.h"
#include "render/frontend/pdev_lifecycle.h"

namespace Zqpf {

class CDeviceModelMgrDdm;

// Which of the job information's side buffers holds which data-block entry.
constexpr int kSideFaxCoverSheet = 0;
constexpr int kSideDeviceOptions = 1;
constexpr int kSideQsbSettings = 2;
constexpr int kSideQsbData = 3;

// An owned byte block: its size and its bytes.
struct ByteBlock {
    DWORD size = 0;
    std::unique_ptr<BYTE[]> bytes;
};
// n = 0 answers true and leaves the block; null data answers false; the
// buffer is reallocated only when n differs from the current size.  The old
// bytes are zeroed before they are dropped (they may be a secret record).
bool AssignByteBuffer(ByteBlock& block, DWORD n, const BYTE* data);
void ClearByteBuffer(ByteBlock& block);

class DocumentInfoBase : public PdevDocumentInfo {
  public:
    explicit DocumentInfoBase(DWORD jobId);
    // Zeroes and frees the pending escape record; the job information wipes
    // its own buffers.
    ~DocumentInfoBase() override;
    DocumentInfoBase(const DocumentInfoBase&) = delete;
    DocumentInfoBase& operator=(const DocumentInfoBase&) = delete;

    // The block's size on success, -1 on failure.  A failed entry makes the
    // answer -1 but the later entries are still handled.  `surface` is the
    // device object the engine escapes of the block go to (may be null).
    virtual LONG ParseDataBlock(CDeviceModelMgrDdm* manager, DWORD size, const BYTE* bytes,
                                PDEVOBJ surface);
    // Applies the feature/option pairs to the manager and keeps a copy.
    virtual bool ApplyDeviceOptions(CDeviceModelMgrDdm* manager, DWORD size, const BYTE* bytes);
    // The base keeps no header/footer record.
    virtual bool SetHeaderFooter(PDEVOBJ surface, DWORD size, const BYTE* record);

    // ---- PdevDocumentInfo ----
    bool IsPageStarted() const override { return pageStarted != 0; }
    bool GetDeviceOptions(const BYTE** data, DWORD* size) const override;
    CJobInfoBlock* GetJobInfo() override { return &jobInfo; }
    bool IsJobInfoLoaded() const override { return jobInfoLoaded != 0; }

    // The pending escape (sent after each data block); false when none.
    bool HasPendingEscape() const { return pendingEscape != 0; }

    DWORD jobId = 0;
    BYTE jobInfoLoaded = 0;
    BYTE pageStarted = 0;
    // Once set, stays set for the rest of the document.
    BYTE pendingEscape = 0;
    ByteBlock pendingEscapeData;
    DWORD pendingEscapeCode = 0;
    DWORD pendingEscapeSize = 0;
    CJobInfoBlock jobInfo;
    DWORD markingValues[2] = {0, 0};

  private:
    bool HandleEntry(CDeviceModelMgrDdm* manager, LONG id, const BYTE* data, DWORD length,
                     PDEVOBJ surface);
};

class DocumentInfoUni : public DocumentInfoBase {
  public:
    explicit DocumentInfoUni(DWORD jobId) : DocumentInfoBase(jobId) {}
    // True when the engine answers 1 to GWLESC_SETHEADERFOOTER with the
    // record; false without a surface.
    bool SetHeaderFooter(PDEVOBJ surface, DWORD size, const BYTE* record) override;
};

// The document information of a device object's plug-in PDEV; null when
// there is none or it is not ours.
DocumentInfoBase* GetDocumentInfoOf(PDEVOBJ pdevobj);

// Copies the job-owner record's fields into the job information (items 26
// to 33): the flags word, the six owner texts and the document name.  False
// without a record or job information.
bool SetJobInfoDocumentFields(CJobInfoBlock* jobInfo, const JobOwnerInfo* owner);

}  // namespace Zqpf
