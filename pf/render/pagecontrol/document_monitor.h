// Registration of a finished job with the document-monitor service: the job
// record (what was printed, by whom, of which kind) and its destination
// record (where it went) are handed to the monitor's client library, which
// then tracks the job once it has been spooled.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDocMonClient;
struct RenderPDEV;

// Result codes of RegisterDocumentMonitorJob.
constexpr WORD kMonitorRegistered = 1;
constexpr WORD kMonitorFailed = 3;
constexpr WORD kMonitorTextTooLong = 5;
constexpr WORD kMonitorMissingArgument = 6;
constexpr WORD kMonitorBadFaxFlag = 7;

// The kind code of delayed print, whose record carries the delay.
constexpr WORD kMonitorKindDelayed = 5;

// Record layouts the client library reads as they stand.
constexpr size_t kMonitorJobRecordSize = 812;
constexpr size_t kMonitorDestinationRecordSize = 608;

// What the job end knows of the job.  Texts are narrow (the system's ANSI
// code page); a null text is a missing one.
struct MonitorJobDescription {
    WORD faxFlag = 0;  // 0 print job, 1 fax job
    DWORD stapleFlag = 0;
    WORD kindCode = 0;
    const char* portName = nullptr;
    const char* documentName = nullptr;
    const char* kindText = nullptr;  // print jobs
    const char* printerName = nullptr;
    const char* userName = nullptr;
    const char* spare = nullptr;
    const char* faxText1 = nullptr;  // fax jobs
    const char* faxText2 = nullptr;
    BYTE delayHour = 0;
    BYTE delayMinute = 0;
};

// A registered job: the monitor connection (which its owner ends with
// DocMonExec and DocMonUninitialize once the job is spooled) and the
// records handed over, which stay valid as long as this lives: the
// destination record (608 bytes) followed by the job record (812 bytes).
struct DocumentMonitorJob {
    ULONG_PTR handle = 0;
    std::vector<BYTE> records;
};

// Registers the job.  `combinedId` receives client id "." job id.  `client`
// null means the installed client library.  The delay of delayed print is
// counted from the local time of day now.
WORD RegisterDocumentMonitorJob(DocumentMonitorJob* job, std::string* combinedId,
                                const MonitorJobDescription& description,
                                IDocMonClient* client = nullptr);
// The same with the clock given: `now` (seconds since 1970) is stamped into
// the record, `secondsOfDay` is the local time of day the delay starts from.
WORD RegisterDocumentMonitorJobAt(DocumentMonitorJob* job, std::string* combinedId,
                                  const MonitorJobDescription& description, IDocMonClient* client,
                                  std::time_t now, long secondsOfDay);

// Seconds from `secondsOfDay` to hour:minute later today, or on the next
// day when that time has come already (also when it is now).
DWORD MonitorDelaySeconds(long secondsOfDay, BYTE hour, BYTE minute);

// What the document's start told of the job; an empty printer or port name
// is taken from the spooler's printer information.
struct MonitorDocumentInfo {
    std::u16string printerName;
    std::u16string portName;
    std::u16string documentName;
    std::u16string userName;
};

// Builds the job's description from the document and the job's settings
// (print type 334: fax with the hand-over file of item 1799, overlay form,
// secure, sample and delayed print with the output bin's name) and
// registers it.  False, with nothing registered, when a text cannot be had,
// the fax hand-over file cannot be read, or the monitor refuses.  Mailbox
// jobs are not registered.
bool BuildMonitorJobRecord(const MonitorDocumentInfo& document, RenderPDEV* pdev,
                           DocumentMonitorJob* job, std::string* combinedId = nullptr,
                           IDocMonClient* client = nullptr);

}  // namespace Zqpf
