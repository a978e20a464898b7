// The doors of printer device contexts into the document events of the
// user-interface core driver (see platform/coredriver_ui.h).  The core
// driver stands above this area: it installs its doors when a
// user-interface plug-in is first registered, and until then (or in a
// program without it) every door passes unchanged, as for a context
// without such a plug-in.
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

// The core driver's side of each door above, with the same contract.
struct PfDocEventDoors {
    bool (*createDc)(HDC dc, LPCWSTR device, const DEVMODEW* devmode, std::vector<BYTE>* replaced);
    void (*createDcPost)(HDC dc, bool made);
    void (*deleteDc)(HDC dc);
    int (*startDoc)(HDC dc, const DOCINFOW* info);
    int (*endDoc)(HDC dc, bool abort);
    HDC (*resetDc)(HDC dc, const DEVMODEW* devmode);
    bool (*page)(HDC dc, bool start);
    void (*escape)(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out);
};
// Installs the doors for the rest of the process (a context made through
// them keeps needing them until it is deleted).  `doors` outlives the
// process's contexts; a door left null passes unchanged.
void PfInstallDocEventDoors(const PfDocEventDoors* doors);
