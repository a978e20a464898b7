// The engine's own escapes: the platform's standard escapes it supports,
// and the GWLESC escapes that the user-interface plug-in speaks with it
// during a job.  Every record size is checked before a byte is read or
// written; a wrong size or a missing buffer answers -1.
#pragma once

#include "platform/printoem.h"
#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

constexpr int SETCOPYCOUNT = 17;
constexpr int PASSTHROUGH = 19;
constexpr int GETTECHNOLOGY = 20;

constexpr int PESC_PRIVATEGATE = 4209;
constexpr int PESC_DIRECT_BLT = 4210;
constexpr int PESC_SET_PAGE_COLORMODE = 4211;
constexpr int PESC_LAYOUT = 4212;
constexpr int PESC_QSB_INTERACTION = 4216;
constexpr int PESC_JOBOWNER = 4224;
constexpr int PESC_ACCOUNTID = 4225;
constexpr int PESC_JOBOWNERPASSWORD = 4226;
constexpr int PESC_BILLINGID = 4227;
constexpr int PESC_BILLINGIDPASSWORD = 4228;
constexpr int PESC_LOGINNAME = 4229;
constexpr int PESC_DOCNAME = 4230;

struct EngineEscapeRow {
    DWORD code;
    const char* name;
};
constexpr size_t kEngineEscapeCount = 30;
extern const EngineEscapeRow EngineEscapeTable[kEngineEscapeCount];
// The row of a code; null when the engine does not know it.
const EngineEscapeRow* FindEngineEscape(DWORD code);

// The engine record behind a device object; null when a link is missing.
RenderPDEV* FindRenderPdev(PDEVOBJ surface);

// The engine's answer (the dispatch of the escape table).
LONG DispatchEngineEscape(PDEVOBJ surface, ULONG escape, ULONG inputSize, const void* input,
                          ULONG outputSize, void* output);

LONG HandleSetCopyCount(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                        void* output);
LONG HandleSetHeaderFooter(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                           void* output);

}  // namespace Zqpf
