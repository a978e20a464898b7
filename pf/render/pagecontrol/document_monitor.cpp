/*
 * Describes a print job to the document-monitor client and registers it there.
 * BuildMonitorJobRecord collects names, user and job kind from the document, the printer and the
 * device items, converts them to ANSI and passes them on. The registration step checks them,
 * obtains two ids from the client and fills a destination record and a job record at fixed offsets
 * in one buffer. The destination record holds the address of the job record, so after success the
 * job object keeps both the buffer and the client handle. Once the client is initialised, each
 * failure releases its handle and leaves the job object unchanged.
 */
#include "render/pagecontrol/document_monitor.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/items/device_model_mgr_ddm.h"
#include "framework/jobcontrol/doc_mon_client.h"
#include "platform/files.h"
#include "platform/nls.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"
#include "render/frontend/special_settings.h"

namespace Zqpf {

namespace {

// Offsets of the job record.
constexpr size_t kJobKind = 4;
constexpr size_t kJobTime = 8;
// Each text field runs up to the next offset, which gives its size: the port has 272 - 12 = 260
// bytes, the id 336 - 272 = 64, the document 596 - 336 = 260 and each fax text 32. The length
// checks in RegisterDocumentMonitorJobAt use the same numbers, so change them together.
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
// The field sizes follow from the offsets here too: 276 - 16 = 260 bytes for the port and 532 -
// 276 = 256 for the printer. The 64 bytes of the user end at 596, and the address starts at 600, a
// multiple of eight.
constexpr size_t kDestPrinter = 276;
constexpr size_t kDestUser = 532;
constexpr size_t kDestJobAddress = 600;

constexpr size_t kIdBuffer = 64;
// The combined id must stay below this many characters.
constexpr size_t kCombinedIdLimit = 48;

// Copying bytes works at any alignment and writes the value in the machine's own byte order.
void PutDword(BYTE* at, DWORD value) { std::memcpy(at, &value, 4); }

// Texts were checked to fit their fields with their zero.
void PutText(BYTE* at, const char* text) {
    // The final zero is not copied; it comes from the record having been zero-filled, so a field
    // must not be written twice.
    if (text != nullptr) std::memcpy(at, text, std::strlen(text));
}

// Strictly less, so that a text of limit - 1 characters still leaves one byte for its zero.
bool Below(const char* text, size_t limit) { return std::strlen(text) < limit; }

// The text the library wrote, when it ends inside the buffer and is shorter
// than the limit.
bool IdText(const char* buffer, std::string* out) {
    // The search is bounded by the buffer because the text is foreign output; building a string
    // directly would read past the end if no zero had been written.
    const void* end = std::memchr(buffer, 0, kIdBuffer);
    if (end == nullptr) return false;
    *out = std::string(buffer, static_cast<const char*>(end));
    return out->size() < kIdBuffer;
}

// Items the job description is made of.
constexpr WORD kItemStapleEdge = 326;
constexpr WORD kItemPrintType = 334;
constexpr WORD kItemOverlayRegistration = 336;
constexpr WORD kItemOverlayFormName = 338;
constexpr WORD kItemDelayHour = 451;
constexpr WORD kItemDelayMinute = 452;
constexpr WORD kItemFaxHandOverFile = 1799;
constexpr WORD kItemFaxKind = 1800;
constexpr WORD kItemUserNameKind = 5127;
constexpr WORD kItemLoginUserName = 5121;
constexpr WORD kItemCardUserName = 5150;

constexpr size_t kFaxTextBytes = 32;

ULONG_PTR ItemValue(RenderPDEV* pdev, WORD id, WORD type, DWORD length) {
    const ULONG_PTR v = GetDeviceItem(pdev, id, type, length);
    // An item that cannot be had looks the same as one with value 0: numbers become 0 and texts a
    // null pointer, which ItemText turns into an empty string.
    return v == kDeviceItemUnavailable ? 0 : v;
}
DWORD ItemByte(RenderPDEV* pdev, WORD id) {
    return static_cast<DWORD>(ItemValue(pdev, id, kItemTypeByte, 1) & 0xFF);
}
std::u16string ItemText(RenderPDEV* pdev, WORD id) {
    const auto* text = reinterpret_cast<const char16_t*>(ItemValue(pdev, id, kItemTypeText, 0));
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// The text in the ANSI code page, cut to at most field - 1 bytes without
// splitting a double-byte character.  False when it cannot be converted.
bool ToAnsiField(const std::u16string& text, size_t field, std::string* out) {
    out->clear();
    // The early return is needed because WideCharToMultiByte fails for a length of zero, and an
    // empty text is valid here.
    if (text.empty()) return true;
    // The first call measures and the second converts. The length is passed explicitly, so the
    // size does not include a final zero.
    const int size =
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.c_str()),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    std::string all(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.c_str()),
                            static_cast<int>(text.size()), all.data(), size, nullptr,
                            nullptr) != size)
        return false;
    const UINT codePage = GetACP();
    size_t keep = 0;
    for (size_t i = 0; i < all.size();) {
        // A lead byte takes its trail byte with it; one standing last in the text counts as a
        // single byte. With a field of 32, sixteen double-byte characters need 32 bytes but 31 are
        // allowed, so the cut falls at 30.
        const size_t width =
            IsDBCSLeadByteEx(codePage, static_cast<BYTE>(all[i])) && i + 1 < all.size() ? 2 : 1;
        if (i + width > field - 1) break;
        i += width;
        keep = i;
    }
    *out = all.substr(0, keep);
    return true;
}

// The two texts the fax front end left for this job, read once; the file
// goes with its handle.
bool ReadFaxTexts(const std::u16string& base, std::string* first, std::string* second) {
    if (base.empty()) return false;
    const std::u16string path = base + u".mk";
    // Share mode 0 makes the open fail while another handle to the file is in use. Delete-on-close
    // removes the file at CloseHandle even when the read failed or came up short.
    const HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char bytes[2 * kFaxTextBytes] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    // Both fields must be present in full, 64 bytes in all; a shorter file gives no texts at all.
    if (!ok || read != sizeof bytes) return false;
    // Each text ends at its zero or at its field, whichever comes first.
    *first = std::string(bytes, strnlen(bytes, kFaxTextBytes - 1));
    *second = std::string(bytes + kFaxTextBytes, strnlen(bytes + kFaxTextBytes, kFaxTextBytes - 1));
    return true;
}

// The display name of the current output bin, cut at its first line end;
// empty when it cannot be had.
std::u16string OutputBinName(RenderPDEV* pdev) {
    IDeviceModelMgr* manager = pdev->owner != nullptr
                                   ? static_cast<IDeviceModelMgr*>(pdev->owner->GetDeviceModelMgr())
                                   : nullptr;
    std::string option;
    std::u16string name;
    if (manager == nullptr || FAILED(manager->GetOptionString("OutputBin", option)) ||
        !manager->GetOptionDisplayNameStr("OutputBin", option, name))
        return {};
    const size_t cr = name.find(u'\r');
    if (cr != std::u16string::npos) name.resize(cr);
    return name;
}

}  // namespace

DWORD MonitorDelaySeconds(long secondsOfDay, BYTE hour, BYTE minute) {
    const long target = static_cast<long>(hour) * 3600 + static_cast<long>(minute) * 60;
    // A target that is not later than now means tomorrow. At 22:30 (81000) a target of 06:00
    // (21600) gives 21600 - 81000 + 86400 = 27000 seconds, and a target equal to the current
    // second gives a full day.
    const long delay =
        target > secondsOfDay ? target - secondsOfDay : target - secondsOfDay + 86400;
    return delay < 0 ? 0 : static_cast<DWORD>(delay);
}

WORD RegisterDocumentMonitorJob(DocumentMonitorJob* job, std::string* combinedId,
                                const MonitorJobDescription& description, IDocMonClient* client) {
    // The clock is read once, so the job's time stamp and the delay refer to the same moment. If
    // the local time cannot be had, the delay is counted from midnight.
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
    // Arguments are checked before the client is initialised, so these returns have no handle to
    // release. A fax job needs both fax texts and another job needs the kind text; the set that
    // does not apply may be null.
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
    // The caller's client takes precedence; the library client serves when none is given.
    IDocMonClient& monitor = client != nullptr ? *client : library;
    const ULONG_PTR handle = monitor.Initialize(0);
    if (handle == 0) return kMonitorFailed;
    // From here on a failing return must go through this lambda, or the client's handle stays
    // open.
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
    // Client id "A1" and job id "7" give "A1.7". The job record receives the job id alone; the
    // combined form goes to the caller.
    const std::string combined = clientId + "." + jobId;
    if (combined.size() >= kCombinedIdLimit) return fail(kMonitorTextTooLong);

    std::vector<BYTE> records;
    try {
        // One block holds both records, destination first. The zero fill supplies the ends of the
        // texts and the value of fields that are not set below.
        records.assign(kMonitorDestinationRecordSize + kMonitorJobRecordSize, 0);
    } catch (const std::bad_alloc&) {
        return fail(kMonitorFailed);
    }
    BYTE* dest = records.data();
    BYTE* rec = dest + kMonitorDestinationRecordSize;

    PutDword(rec, kMonitorJobRecordSize);
    PutDword(rec + kJobKind, d.kindCode);
    // The field has four bytes, so the low 32 bits of the time are stored.
    PutDword(rec + kJobTime, static_cast<DWORD>(static_cast<unsigned long long>(now)));
    PutText(rec + kJobPort, d.portName);
    PutText(rec + kJobId, jobId.c_str());
    PutText(rec + kJobDocument, d.documentName);
    // The fields of the other kind of job stay zero: a fax record has no kind text or staple flag,
    // any other record no fax texts.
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
    // The address points into the same heap block. Moving the vector into the job keeps that block
    // and so the address; a copy of the vector would still hold the address of the first block.
    const BYTE* address = rec;
    std::memcpy(dest + kDestJobAddress, &address, sizeof address);

    // The client receives the destination record and can reach the job record through the address
    // stored in it. The outputs are written after this succeeds, so a failure leaves them as they
    // were.
    if (!monitor.SetData(handle, dest)) return fail(kMonitorFailed);
    *combinedId = combined;
    job->handle = handle;
    job->records = std::move(records);
    return kMonitorRegistered;
}

bool BuildMonitorJobRecord(const MonitorDocumentInfo& document, RenderPDEV* pdev,
                           DocumentMonitorJob* job, std::string* combinedId,
                           IDocMonClient* client) {
    if (pdev == nullptr || job == nullptr) return false;
    std::u16string printerName = document.printerName, portName = document.portName;
    // The document's own names win; the printer is asked when at least one is empty, and it fills
    // just the empty ones. The names are copied into strings because the spooler's answer is freed
    // at the end of this block.
    if (printerName.empty() || portName.empty()) {
        const HANDLE printer = pdev->owner != nullptr ? pdev->owner->GetPrinterHandle() : nullptr;
        const std::unique_ptr<BYTE[]> info = GetPrinterInfo5(printer);
        const auto* five = reinterpret_cast<const PRINTER_INFO_5W*>(info.get());
        if (five != nullptr && printerName.empty() && five->pPrinterName != nullptr)
            printerName = reinterpret_cast<const char16_t*>(five->pPrinterName);
        if (five != nullptr && portName.empty() && five->pPortName != nullptr)
            portName = reinterpret_cast<const char16_t*>(five->pPortName);
    }

    std::u16string user;
    // The user name is chosen in steps: the login or card item according to this kind, then the
    // document's user, then the job's user name, then a fixed text. An empty result at one step
    // leads to the next.
    const DWORD userKind = ItemByte(pdev, kItemUserNameKind);
    if (userKind == 1 || userKind == 4)
        user = ItemText(pdev, kItemLoginUserName);
    else if (userKind == 5 || userKind == 6)
        user = ItemText(pdev, kItemCardUserName);
    if (user.empty()) user = document.userName;
    if (user.empty()) {
        WCHAR buffer[256] = {};
        DWORD size = 256;
        const WCHAR* name = GetJobUserName(buffer, &size);
        user = name != nullptr ? std::u16string(name) : std::u16string(u"UnknownUser");
    }

    // The description below stores pointers into these strings, so they must stay alive and
    // unchanged until the registration returns.
    std::string port, documentName, printer, userName, kindText, fax1, fax2;
    if (!ToAnsiField(portName, 260, &port) ||
        !ToAnsiField(document.documentName, 260, &documentName) ||
        !ToAnsiField(printerName, 256, &printer))
        return false;
    // A user name that cannot be converted is replaced, whereas a failure for port, document or
    // printer ends the call above. ToAnsiField cuts each text to its field, so long names are
    // shortened rather than refused by the length checks.
    if (!ToAnsiField(user, 64, &userName) || userName.empty()) userName = "UnknownUser";

    MonitorJobDescription d;
    const DWORD printType = ItemByte(pdev, kItemPrintType);
    if (printType == 5) {
        d.faxFlag = 1;
        d.kindCode = ItemByte(pdev, kItemFaxKind) == 1 ? 6 : 1;
        // Reading consumes the hand-over file, so a second call for the same job returns false
        // unless the file has been written again.
        if (!ReadFaxTexts(ItemText(pdev, kItemFaxHandOverFile), &fax1, &fax2)) return false;
        d.faxText1 = fax1.c_str();
        d.faxText2 = fax2.c_str();
    } else {
        std::u16string text;
        // Overlay registration is tested before the remaining print types and so overrides them,
        // but a fax job never gets here.
        if (ItemByte(pdev, kItemOverlayRegistration) == 1) {
            d.kindCode = 8;
            text = ItemText(pdev, kItemOverlayFormName);
        } else if (printType == 3) {
            // Mailbox jobs: the text joins parts whose form is not settled.
            return false;
        } else {
            // Print type 1 becomes kind 3, 2 becomes 4 and 4 becomes 5; any other value that
            // arrives here becomes 0.
            d.kindCode = printType == 1 ? 3 : printType == 2 ? 4 : printType == 4 ? 5 : 0;
            text = OutputBinName(pdev);
            if (d.kindCode == kMonitorKindDelayed) {
                d.delayHour = static_cast<BYTE>(ItemByte(pdev, kItemDelayHour));
                d.delayMinute = static_cast<BYTE>(ItemByte(pdev, kItemDelayMinute));
            }
        }
        if (!ToAnsiField(text, 80, &kindText)) return false;
        d.kindText = kindText.c_str();
        // Any nonzero staple edge is reduced to 1, so the record says that the job is stapled but
        // not where.
        d.stapleFlag = ItemValue(pdev, kItemStapleEdge, kItemTypeWord, 2) != 0 ? 1 : 0;
    }
    d.portName = port.c_str();
    d.documentName = documentName.c_str();
    d.printerName = printer.c_str();
    d.userName = userName.c_str();
    d.spare = "";
    std::string id;
    // A local id is passed because the registration refuses a null one, while this method lets its
    // caller leave combinedId out.
    const WORD result = RegisterDocumentMonitorJob(job, &id, d, client);
    if (result != kMonitorRegistered) return false;
    if (combinedId != nullptr) *combinedId = id;
    return true;
}

}  // namespace Zqpf
