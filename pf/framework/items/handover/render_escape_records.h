// The named escapes that the user-interface plug-in sends to the render
// plug-in during a job (Unidrv path), their codes and their fixed records.
// Both plug-ins read these records, so they live in the framework; every
// size is checked against them before a byte is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace Zqpf {

constexpr int GWLESC_GETPAGEINFO = 0x5001;
constexpr int GWLESC_GETSETSTAMPMODE = 0x5003;
constexpr int GWLESC_SETPAPEROFFSET = 0x5004;
constexpr int GWLESC_GETHEADERFOOTER = 0x5006;
constexpr int GWLESC_SETHEADERFOOTER = 0x5007;
constexpr int GWLESC_GETSETHEADERMODE = 0x5008;
constexpr int GWLESC_GETHEADERFOOTERPAGENUM = 0x500D;
constexpr int GWLESC_GETPESC_STATUS = 0x5028;
constexpr int GWLESC_SETPESC_STATUS = 0x5029;
constexpr int GWLESC_DISABLEFORMFILE = 0x502B;
constexpr int GWLESC_GET_QSBDATA = 0x502E;
constexpr int GWLESC_SET_JOBOWNERINFO = 0x5033;
constexpr int GWLESC_GET_JOBOWNERINFO = 0x5034;
constexpr int GWLESC_GET_JOBID = 0x5043;
constexpr int GWLESC_GETSETCALLSTARTPAGE = 0x5044;

constexpr DWORD kHeaderFooterRecordSize = 768;
constexpr DWORD kJobOwnerInfoSize = 850;
// The largest security-marking data the render side may announce; a larger
// size is taken for a broken answer rather than allocated.
constexpr DWORD kMaxQsbDataSize = 1u << 20;

// Input of GWLESC_GETPAGEINFO.
constexpr int32_t kPageInfoEndOfPage = 0;
constexpr int32_t kPageInfoEndOfDocument = 1;

// The output of GWLESC_GETPAGEINFO.  Rectangles are whole device pixels:
// left, top, right, bottom.  All zero while the render side's page
// machinery is not set up.
struct PageInfoRecord {
    int32_t sheetStamp;    // the physical sheet's watermark is due now
    int32_t pageStamp;     // this page's watermark is due now (0 at the end of the document)
    int32_t headerFooter;  // header and footer are due now
    float surfaceRect[4];  // drawing surface, moved by the imposition offsets when a stamp is due
    float paperRect[4];    // output paper, x and y exchanged when the render side turns the page
};
static_assert(sizeof(PageInfoRecord) == 44);
static_assert(offsetof(PageInfoRecord, surfaceRect) == 12);
static_assert(offsetof(PageInfoRecord, paperRect) == 28);

// The render side's private-escape status.
struct PescStatus {
    int32_t gateOpen;         // private gate opened by the application
    int32_t colorModeSwitch;  // page colour mode switched by the application
    int16_t colorMode;        // 1 or 2 as the application set it, -1 unset
    BYTE padding[2];
};
static_assert(sizeof(PescStatus) == 12);
static_assert(offsetof(PescStatus, colorMode) == 8);

// Record sizes the render side accepts for a named escape: -1 when the
// input or output size is not the record's, 0 when they are (or the escape
// has no fixed record).  `input` is read only for the int16 command of the
// two fetches with a size step.
int CheckNamedEscapeRecord(int escape, int inputSize, const BYTE* input, int outputSize);

// The job-owner record that GWLESC_SET_JOBOWNERINFO and
// GWLESC_GET_JOBOWNERINFO carry.  Texts are narrow, zero-terminated within
// their fields; the two passwords are held only in their scrambled form.
struct JobOwnerInfo {
    WORD flags;  // kJobOwner* bits: which fields an application stored
    char jobOwner[65];
    char jobOwnerPassword[65];
    char billingId[65];
    char billingIdPassword[65];
    char accountId[65];
    char loginName[261];
    char documentName[261];
    char zero;
};
static_assert(sizeof(JobOwnerInfo) == kJobOwnerInfoSize);
static_assert(offsetof(JobOwnerInfo, jobOwnerPassword) == 67);
static_assert(offsetof(JobOwnerInfo, billingId) == 132);
static_assert(offsetof(JobOwnerInfo, billingIdPassword) == 197);
static_assert(offsetof(JobOwnerInfo, accountId) == 262);
static_assert(offsetof(JobOwnerInfo, loginName) == 327);
static_assert(offsetof(JobOwnerInfo, documentName) == 588);

constexpr WORD kJobOwnerJobOwner = 0x01;
constexpr WORD kJobOwnerPassword = 0x02;
constexpr WORD kJobOwnerBillingId = 0x04;
constexpr WORD kJobOwnerBillingPassword = 0x08;
constexpr WORD kJobOwnerAccountId = 0x10;
constexpr WORD kJobOwnerLoginName = 0x20;
constexpr WORD kJobOwnerDocumentName = 0x40;

}  // namespace Zqpf
