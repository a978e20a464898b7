// The doors of printer device contexts into the document events of the
// user-interface core driver (see platform/coredriver_ui.h).  A context
// without a user-interface plug-in passes every door unchanged.
#pragma once

#include <vector>

#include "platform/devmode.h"
#include "platform/docevent.h"
#include "platform/types.h"

// CREATEDCPRE for a new printer context: false (with the last error) when
// the plug-in refused the context or could not be made.  A DEVMODE the
// plug-in handed back is copied into `replaced` (left empty otherwise).
bool PfDocEventCreateDc(HDC dc, LPCWSTR device, const DEVMODEW* devmode,
                        std::vector<BYTE>* replaced);
// CREATEDCPOST once the context is made (`made` false when it failed).
void PfDocEventCreateDcPost(HDC dc, bool made);
// ABORTDOC for a document still open, DELETEDC, and the plug-in object
// released.
void PfDocEventDeleteDc(HDC dc);

// The application's document calls with their events around the driver's.
int PfDocEventStartDoc(HDC dc, const DOCINFOW* info);
int PfDocEventEndDoc(HDC dc, bool abort);
HDC PfDocEventResetDc(HDC dc, const DEVMODEW* devmode);
// STARTPAGE or ENDPAGE before the driver's page call: false (with the last
// error) when the plug-in failed it.
bool PfDocEventPage(HDC dc, bool start);
// ESCAPE before the escape goes on; its answer does not stop the escape.
void PfDocEventEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out);
