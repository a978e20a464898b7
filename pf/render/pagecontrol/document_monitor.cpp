#include "render/pagecontrol/document_monitor.h"

#include <cstring>
#include <new>

#include "framework/jobcontrol/doc_mon_client.h"

namespace Zqpf {

namespace {

// Offsets of the job record.
constexpr size_t kJobKind = 4;
constexpr size_t kJobTime = 8;
constexpr size_t kJobPort = 12;
constexpr size_t kJobId = 272;
constexpr size_t kJobDocument = 336;
constexpr size_t kJobFax1 = 596;
constexpr size_t kJobFax2 = 628;
constexpr size_t kJobStaple = 660;
constexpr size_t kJobDelay = 664;
constexpr size_t kJobKindText = 732;
// Offsets of the destination record.
constexpr size_t kDestPort = 16;
constexpr size_t kDestPrinter = 276;
constexpr size_t kDestUser = 532;
constexpr size_t kDestJobAddress = 600;

constexpr size_t kIdBuffer = 64;
// The combined id must stay below this many characters.
constexpr size_t kCombinedIdLimit = 48;

void PutDword(BYTE* at, DWORD value) { std::memcpy(at, &value, 4); }

// Texts were checked to fit their fields with their zero.
void PutText(BYTE* at, const char* text) {
    if (text != nullptr) std::memcpy(at, text, std::strlen(text));
}

bool Below(const char* text, size_t limit) { return std::strlen(text) < limit; }

// The text the library wrote, when it ends inside the buffer and is shorter
// than the limit.
bool IdText(const char* buffer, std::string* out) {
    const void* end = std::memchr(buffer, 0, kIdBuffer);
    if (end == nullptr) return false;
    *out = std::string(buffer, static_cast<const char*>(end));
    return out->size() < kIdBuffer;
}

}  // namespace

DWORD MonitorDelaySeconds(long secondsOfDay, BYTE hour, BYTE minute) {
    const long target = static_cast<long>(hour) * 3600 + static_cast<long>(minute) * 60;
    const long delay =
        target > secondsOfDay ? target - secondsOfDay : target - secondsOfDay + 86400;
    return delay < 0 ? 0 : static_cast<DWORD>(delay);
}

WORD RegisterDocumentMonitorJob(DocumentMonitorJob* job, std::string* combinedId,
                                const MonitorJobDescription& description, IDocMonClient* client) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    long secondsOfDay = 0;
    if (localtime_r(&now, &local) != nullptr)
        secondsOfDay = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return RegisterDocumentMonitorJobAt(job, combinedId, description, client, now, secondsOfDay);
}

WORD RegisterDocumentMonitorJobAt(DocumentMonitorJob* job, std::string* combinedId,
                                  const MonitorJobDescription& d, IDocMonClient* client,
                                  std::time_t now, long secondsOfDay) {
    const bool fax = d.faxFlag == 1;
    if (job == nullptr || combinedId == nullptr || d.portName == nullptr ||
        d.documentName == nullptr || d.printerName == nullptr || d.userName == nullptr)
        return kMonitorMissingArgument;
    if (d.faxFlag > 1) return kMonitorBadFaxFlag;
    if (fax ? (d.faxText1 == nullptr || d.faxText2 == nullptr) : d.kindText == nullptr)
        return kMonitorMissingArgument;
    if (!Below(d.portName, 260) || !Below(d.documentName, 260) || !Below(d.printerName, 256) ||
        !Below(d.userName, 64))
        return kMonitorTextTooLong;
    if (fax ? (!Below(d.faxText1, 32) || !Below(d.faxText2, 32)) : !Below(d.kindText, 80))
        return kMonitorTextTooLong;

    CDocMonLibraryClient library;
    IDocMonClient& monitor = client != nullptr ? *client : library;
    const ULONG_PTR handle = monitor.Initialize(0);
    if (handle == 0) return kMonitorFailed;
    auto fail = [&](WORD code) {
        monitor.Uninitialize(handle);
        return code;
    };

    char clientBuffer[kIdBuffer] = {};
    char jobBuffer[kIdBuffer] = {};
    std::string clientId, jobId;
    if (!monitor.CreateClientId(handle, clientBuffer, sizeof clientBuffer) ||
        !monitor.CreateJobId(handle, jobBuffer, sizeof jobBuffer) ||
        !IdText(clientBuffer, &clientId) || !IdText(jobBuffer, &jobId))
        return fail(kMonitorFailed);
    const std::string combined = clientId + "." + jobId;
    if (combined.size() >= kCombinedIdLimit) return fail(kMonitorTextTooLong);

    std::vector<BYTE> records;
    try {
        records.assign(kMonitorDestinationRecordSize + kMonitorJobRecordSize, 0);
    } catch (const std::bad_alloc&) {
        return fail(kMonitorFailed);
    }
    BYTE* dest = records.data();
    BYTE* rec = dest + kMonitorDestinationRecordSize;

    PutDword(rec, kMonitorJobRecordSize);
    PutDword(rec + kJobKind, d.kindCode);
    PutDword(rec + kJobTime, static_cast<DWORD>(static_cast<unsigned long long>(now)));
    PutText(rec + kJobPort, d.portName);
    PutText(rec + kJobId, jobId.c_str());
    PutText(rec + kJobDocument, d.documentName);
    if (fax) {
        PutText(rec + kJobFax1, d.faxText1);
        PutText(rec + kJobFax2, d.faxText2);
    } else {
        PutText(rec + kJobKindText, d.kindText);
        PutDword(rec + kJobStaple, d.stapleFlag);
    }
    if (d.kindCode == kMonitorKindDelayed)
        PutDword(rec + kJobDelay, MonitorDelaySeconds(secondsOfDay, d.delayHour, d.delayMinute));

    PutDword(dest, kMonitorDestinationRecordSize);
    PutDword(dest + 4, 1);
    PutDword(dest + 8, 3);
    PutDword(dest + 12, 11);
    PutText(dest + kDestPort, d.portName);
    PutText(dest + kDestPrinter, d.printerName);
    PutText(dest + kDestUser, d.userName);
    const BYTE* address = rec;
    std::memcpy(dest + kDestJobAddress, &address, sizeof address);

    if (!monitor.SetData(handle, dest)) return fail(kMonitorFailed);
    *combinedId = combined;
    job->handle = handle;
    job->records = std::move(records);
    return kMonitorRegistered;
}

}  // namespace Zqpf
