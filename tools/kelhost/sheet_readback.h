// What a property sheet held at its OK, read back as the next process reads
// it: an OK that reports its settings saved has to leave them where the
// next `kelhost settings`, sheet or job finds them.
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "host_printer_context.h"
#include "platform/compstui.h"

namespace kelhost {

// Reads the printer's settings as a new process does (the kept DEVMODE and
// the settings stores, through the context `kelhost settings` uses) and
// compares each setting the sheet held at OK (`held`, as the plug-in noted
// it) with them.  `notKept` gets one line a setting that differs,
// "FEATURE: the sheet set X, the settings hold Y", a secret's values never
// shown.  Left out: a sheet's working state and actions, which no store
// keeps, what the sheet held no value for, on a printer-properties sheet
// (not `document`) the job's settings of the private DEVMODE block, which
// that sheet does not hold, and on a document sheet the printer's own
// store, which that sheet does not save.  Answers 0, or the exit code
// after a failure to read the printer was reported through `ctx`.  The
// caller holds no lock of the printer's settings.  `scope` is the DEVMODE
// the sheet kept (the printing defaults' sheet keeps the printer's own).
int SheetSettingsNotKept(Context& ctx, const std::string& printer, bool ps, bool document,
                         const std::vector<PfAppliedSetting>& held,
                         std::vector<std::string>& notKept,
                         DevmodeScope scope = DevmodeScope::User);

}  // namespace kelhost
