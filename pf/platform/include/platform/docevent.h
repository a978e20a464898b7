// Document events of printer device contexts and printer escapes.
//
// The core driver passes every document event of a printer device context
// to its user-interface plug-in with the event's code and the event's input
// and output records.  During a job the plug-ins talk to each other through
// printer escapes on the job's device context: ExtEscape hands the escape to
// whatever answers escapes for that device context.  Here that is a receiver
// registered for the device context (the render plug-in's escape entry, or a
// test standing in for it).
#pragma once

#include <functional>

#include "platform/devmode.h"
#include "platform/gdi.h"
#include "platform/types.h"

// ---- Document events -------------------------------------------------------
constexpr int DOCUMENTEVENT_CREATEDCPRE = 1;
constexpr int DOCUMENTEVENT_CREATEDCPOST = 2;
constexpr int DOCUMENTEVENT_RESETDCPRE = 3;
constexpr int DOCUMENTEVENT_RESETDCPOST = 4;
constexpr int DOCUMENTEVENT_STARTDOCPRE = 5;
constexpr int DOCUMENTEVENT_STARTPAGE = 6;
constexpr int DOCUMENTEVENT_ENDPAGE = 7;
constexpr int DOCUMENTEVENT_ENDDOCPRE = 8;
constexpr int DOCUMENTEVENT_ABORTDOC = 9;
constexpr int DOCUMENTEVENT_DELETEDC = 10;
constexpr int DOCUMENTEVENT_ESCAPE = 11;
constexpr int DOCUMENTEVENT_ENDDOCPOST = 12;
constexpr int DOCUMENTEVENT_STARTDOCPOST = 13;
constexpr int DOCUMENTEVENT_QUERYFILTER = 14;

// Answers of a document event.
constexpr int DOCUMENTEVENT_SUCCESS = 1;
constexpr int DOCUMENTEVENT_UNSUPPORTED = 0;
constexpr int DOCUMENTEVENT_FAILURE = -1;

// Output of DOCUMENTEVENT_QUERYFILTER: the caller allocates room for
// cElementsAllocated codes in aDocEventCall (the output size says how many
// bytes the record really has); the plug-in answers how many it wants and
// how many it wrote.
struct DOCEVENT_FILTER {
    UINT cElementsAllocated;
    UINT cElementsNeeded;
    UINT cElementsReturned;
    DWORD aDocEventCall[1];
};
static_assert(offsetof(DOCEVENT_FILTER, aDocEventCall) == 12);

// Input of DOCUMENTEVENT_CREATEDCPRE.
struct DOCEVENT_CREATEDCPRE {
    LPWSTR pszDriver;
    LPWSTR pszDevice;
    DEVMODEW* pdm;
    BOOL bIC;  // an information context: nothing is printed on it
};

// Input of DOCUMENTEVENT_ESCAPE: the escape an application sent on the DC.
struct DOCEVENT_ESCAPE {
    int iEscape;
    int cjInput;
    PVOID pvInData;
};

// ---- Printer escapes -------------------------------------------------------
// The escape that asks whether another escape is supported (its input is
// the int32 code).
constexpr int QUERYESCSUPPORT = 8;

// Sends an escape to the device context.  The answer is the receiver's;
// 0 with ERROR_NOT_SUPPORTED when nothing answers escapes for the device
// context, and 0 with ERROR_INVALID_PARAMETER for a negative size or a
// positive size without its buffer (nothing is then sent).
int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);

// The layer's own: what answers the escapes of one device context.  The
// receiver gets exactly what ExtEscape was given (sizes already checked).
// An empty receiver removes the registration.  Process-wide.
using PfEscapeReceiver = std::function<int(HDC dc, int escape, int inputSize, LPCSTR input,
                                           int outputSize, LPSTR output)>;
void PfSetEscapeReceiver(HDC dc, PfEscapeReceiver receiver);

// ---- Pages of the job's device context --------------------------------------
// The record of StartDoc; the document name may be null.
struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};

// Opens and closes a page of the device context: above 0 on success, -1
// (SP_ERROR) with ERROR_INVALID_HANDLE when nothing answers pages for the
// device context.  As on the platform, the core driver's page events
// (DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_ENDPAGE) come from these calls: the
// receiver delivers them.
constexpr int SP_ERROR = -1;
int StartPage(HDC dc);
int EndPage(HDC dc);

// The layer's own: what answers the page calls of one device context
// (`start` true for StartPage).  An empty receiver removes the
// registration.  Process-wide; the receiver runs outside the layer's lock.
using PfPageReceiver = std::function<int(HDC dc, bool start)>;
void PfSetPageReceiver(HDC dc, PfPageReceiver receiver);
