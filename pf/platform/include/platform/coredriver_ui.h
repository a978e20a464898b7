// The user-interface core driver of the PCL family (the Unidrv road), as far
// as a printer's device context meets it at print time: the core driver
// passes every document event of the context to its user-interface
// plug-in (IPrintOemUI2::DocumentEvent) with the event's code and records.
//
// For a printer whose configuration file is the Unidrv user-interface core
// driver ("UNIDRVUI.DLL"), each printer device context (CreateDCW; not an
// information context) gets one plug-in object made through the module's
// exports (DllGetClassObject, the class factory, IPrintOemUI2), with the
// core helper of the printer's GPD published to it, and its own printer
// handle.  The plug-in is asked DOCUMENTEVENT_QUERYFILTER once, when the
// context is made; without a filter it gets every event.  The events come
// in the platform's order:
//   CreateDCW    CREATEDCPRE (DOCEVENT_CREATEDCPRE; the output is a
//                DEVMODEW* the plug-in may point at a DEVMODE of its own,
//                which the context then takes), CREATEDCPOST (the address
//                of that DEVMODEW*)
//   StartDocW    STARTDOCPRE (the address of the DOCINFOW*), the driver's
//                document, STARTDOCPOST (the job id, a LONG)
//   StartPage    STARTPAGE, then the driver's page
//   EndPage      ENDPAGE, then the driver's page end
//   EndDoc       ENDDOCPRE, the driver's end, ENDDOCPOST
//   AbortDoc     ABORTDOC, then the driver's abort
//   ResetDCW     RESETDCPRE (the address of the new DEVMODEW*; the output a
//                DEVMODEW* as for CREATEDCPRE), the reset, RESETDCPOST
//   ExtEscape    ESCAPE (DOCEVENT_ESCAPE and the caller's output), then the
//                escape as before; not for escapes the plug-in sends while
//                it answers an event
//   DeleteDC     ABORTDOC when a document is still open, then DELETEDC
// DOCUMENTEVENT_FAILURE fails the call it precedes: CreateDCW answers no
// context, StartDocW SP_ERROR with no job left in the spooler (a failed
// STARTDOCPOST aborts the job just made), StartPage and EndPage SP_ERROR,
// EndDoc SP_ERROR with the job aborted, ResetDCW null.  A last error the
// plug-in left is kept; without one the call fails with
// ERROR_PRINT_CANCELLED.
//
// These functions are the layer's own, used by the host program and the
// tests to put the core driver in place.
#pragma once

#include <functional>
#include <string>

#include "platform/com.h"
#include "platform/types.h"

// Registers the user-interface plug-in from the shared object at
// `pluginHostPath` (a host path).  The module is loaded here, so that a
// missing or foreign file is reported at once: false with the reason in
// `error`.  A loaded module stays loaded until the process ends (its
// objects may still be referenced by windows and states of the platform).
// Registering again replaces the earlier registration.
bool PfRegisterUiCoreDriver(const std::string& pluginHostPath, std::string* error);
// The same with the plug-in's class-object entry given directly, for tests
// that stand in a plug-in of their own.
void PfRegisterUiCoreDriverEntry(LPFNGETCLASSOBJECT getClassObject);
// Device contexts made afterwards get no document events; those made
// before keep their plug-in object until they are deleted.
void PfUnregisterUiCoreDriver();

// Device contexts with a plug-in object now, for tests that look for leaks.
size_t PfUiCoreDriverContextCount();
