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

// The codes and records are shared with the render plug-in.
#include "framework/items/handover/render_escape_records.h"
#include "platform/gdi.h"
#include "platform/types.h"

namespace Zqpf {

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
