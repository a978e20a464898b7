// The job-type input check: job types that need data of their own (a
// mailbox number or document name, a user ID and passcode, a form name)
// may not leave the basic or paper tab without it.  A missing entry shows
// its numbered message and opens the job type's dialog with the faulty
// field focused; the page then stays.
#pragma once

#include <string>

#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

class CSystemUIInfo;
class IDataMgr;

// True when the page may be left or applied.
bool CheckJobTypeInput(IDataMgr* data, CSystemUIInfo* info, HWND owner);
// "MinDigitPasscode" as 1 to 12; 0 for "0", any other option or no read.
int GetMinDigitPasscode(IDataMgr* data);
// Creates, runs and destroys the dialog with `focus` focused when it opens.
void OpenJobTypeDialog(IDataMgr* data, CSystemUIInfo* info, HWND owner, const std::string& dialog,
                       const std::string& focus);

}  // namespace Zqpf
