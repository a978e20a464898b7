// The render plug-in's named escapes that the user-interface plug-in sends
// during a job on the job's device context (Unidrv path): what the current
// page needs, the stamp mode while it draws into the page, the header/footer
// record, the private-escape status, the security-marking data and the
// job-owner data.  The records are fixed in size; every answer and every
// size the render side reports is checked here before a byte is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi.h"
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

// ---- The user-interface plug-in's side -----------------------------------
// True with the record when the render side answered 1 with a whole record.
bool GetPageInfo(HDC dc, int32_t when, PageInfoRecord& record);
// Enters (1) or leaves (0) stamp mode; the render side's answer (1, or -1
// when the switch failed; 0 when the escape is refused).
int SetStampMode(HDC dc, int32_t enter, int32_t* currentMode = nullptr);
bool GetPescStatus(HDC dc, PescStatus& status);
// Security-marking data in two steps: the size (command 0), then exactly
// that many bytes (command 1).  False, with `data` empty, when a step fails
// or the size is 0 or beyond kMaxQsbDataSize.
bool GetQsbData(HDC dc, std::vector<BYTE>& data);
// Job-owner data in two steps; false, with `data` empty, unless the render
// side announces and delivers exactly 850 bytes.
bool GetJobOwnerInfo(HDC dc, std::vector<BYTE>& data);
// Tells the render side that an extra page was opened (1) or closed (0);
// the render side's answer.
int SetCallStartPage(HDC dc, int32_t opened);
// The document's form-file switch; the render side's answer (1 on success).
int DisableFormFile(HDC dc, int32_t disable);

}  // namespace Zqpf
