/*
 * Writes what surrounds the pages of a print job: the PJL header and trailer, the PCL XL stream
 * header, the session's opening and close, and trace comments. WriteJobStart and WriteJobEnd set
 * the order, and both go through WriteJobControl for the PJL parts. Steps that other code may
 * replace are called through the shared table g_services, and the rest of the state lives in the
 * PDEV. ReleaseJobResources then clears that state for the next job. Resetting the graphics state
 * for a page and creating a folder path stand apart from this sequence.
 */
#include "render/pagecontrol/job_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/jobcontrol/doc_mon_client.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/nls.h"
#include "platform/spooler.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/doc_info.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/job_info_comment.h"
#include "render/pagecontrol/job_info_record.h"
#include "render/pagecontrol/output_stream.h"
#include "render/pagecontrol/page_placement.h"
#include "render/pagecontrol/page_replay.h"
#include "render/pclxl/pclxl_encoder.h"
#include "render/pclxl/pclxl_graphics_state.h"
#include "render/pclxl/placement_cache.h"

namespace Zqpf {

namespace {

// The store's entries are never empty: a table without them uses the
// page store and its replay.
PageJobServices WithStore(PageJobServices services) {
    if (services.startPageStore == nullptr) services.startPageStore = &StartPageStore;
    if (services.beginStoredPage == nullptr) services.beginStoredPage = &BeginStoredPage;
    if (services.endStoredPage == nullptr) services.endStoredPage = &EndStoredPage;
    if (services.bookletEndOfSide == nullptr) services.bookletEndOfSide = &BookletEndOfSide;
    if (services.outputPosterTiles == nullptr) services.outputPosterTiles = &OutputPosterTiles;
    if (services.discardPageStore == nullptr) services.discardPageStore = &DiscardPageStore;
    if (services.endStoredDocument == nullptr) services.endStoredDocument = &EndStoredDocument;
    return services;
}

// Built through WithStore, so the page-store entries can be called with no null test, as
// ReleaseJobResources does. The entries for building the header, opening the session and releasing
// drawing resources may stay null and are tested where they are used.
PageJobServices g_services = WithStore(PageJobServices{});

bool DefaultBuildJobHeader(RenderPDEV* pdev, int header, LONG* bookletCount,
                           std::vector<BYTE>* bytes) {
    BYTE* buffer = nullptr;
    DWORD length = 0;
    if (!BuildJobHeader(pdev->owner, &buffer, &length, header, bookletCount)) return false;
    // Takes ownership before the copy, so the array is freed on every way out, even if assign
    // throws. It is released only after the fill below has cleared the bytes.
    std::unique_ptr<BYTE[]> owned(buffer);
    bytes->assign(buffer, buffer + length);
    // The header can carry a job-owner password or a passcode.
    std::fill(buffer, buffer + length, BYTE{0});
    return true;
}

bool HasStream(const RenderPDEV* pdev) { return pdev != nullptr && pdev->output != nullptr; }

// Returns 0 only when the stream took exactly `count` bytes; a short write fails just like a null
// PDEV or an absent stream.
int Write(RenderPDEV* pdev, const void* bytes, DWORD count) {
    if (!HasStream(pdev)) return -1;
    return OutputWrite(pdev->output.get(), count, bytes) == static_cast<LONG>(count) ? 0 : -1;
}

int Write(RenderPDEV* pdev, const std::string& text) {
    return Write(pdev, text.data(), static_cast<DWORD>(text.size()));
}

// An item the device data does not offer counts as not set, the same as an item whose value is 0.
bool ItemSet(RenderPDEV* pdev, WORD id) {
    const ULONG_PTR value = GetDeviceItem(pdev, id, kItemTypeLong, 4);
    return value != 0 && value != kDeviceItemUnavailable;
}

// The ANSI form of at most `chars` wide characters.
std::string Narrow(const WCHAR* text, size_t chars) {
    if (text == nullptr) return {};
    std::u16string wide(text, std::char_traits<char16_t>::length(text));
    // The limit counts UTF-16 units before the conversion, not bytes after it: 64 units can give
    // more than 64 bytes in a multibyte code page.
    if (wide.size() > chars) wide.resize(chars);
    char buffer[kTraceCommentBytes * 2];
    // The length of -1 converts the terminator too, so success gives at least 1. A result too long
    // for the buffer gives 0, and so an empty string rather than a cut one.
    const int done = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, buffer,
                                         static_cast<int>(sizeof buffer), nullptr, nullptr);
    return done > 0 ? std::string(buffer) : std::string();
}

// The printer opened for the document takes precedence over the PDEV's own. With no printer or no
// port information the name is empty, and the trace comment then shows an empty pair of brackets.
std::string PortName(RenderPDEV* pdev) {
    HANDLE printer = pdev->jobSettings.documentPrinter != nullptr
                         ? pdev->jobSettings.documentPrinter
                         : pdev->printer;
    if (printer == nullptr) return {};
    std::unique_ptr<BYTE[]> info = GetPrinterInfo5(printer);
    if (!info) return {};
    const auto* record = reinterpret_cast<const PRINTER_INFO_5W*>(info.get());
    return Narrow(record->pPortName, kTraceCommentBytes);
}

// Appends as much of the part as the comment's room allows.
void AppendPart(std::string& text, const std::string& part) {
    // The inner min keeps the unsigned subtraction from wrapping once the text is full; the room
    // is then 0 and nothing is appended.
    const size_t room = kTraceCommentBytes - 1 - std::min(text.size(), kTraceCommentBytes - 1);
    text.append(part, 0, std::min(part.size(), room));
}

}  // namespace

void SetPageJobServices(const PageJobServices& services) { g_services = WithStore(services); }

// An empty table passed through WithStore brings back the page-store defaults and sets the
// optional entries to null, which selects their built-in behaviour.
void ResetPageJobServices() { SetPageJobServices(PageJobServices{}); }

const PageJobServices& GetPageJobServices() { return g_services; }

int WriteTraceComment(RenderPDEV* pdev, const char* text, DWORD flags) {
    if (pdev == nullptr) return -1;
    // Done before the text is tested, so a call with a null text can just start the timer. It also
    // precedes the elapsed part, so a call with both flags measures from this moment.
    if ((flags & kTraceStartTimer) != 0) pdev->page.jobTimerStart = GetTickCount();
    if (text == nullptr) return 0;

    // One byte stays free for the closing quote.
    std::string comment = "\"";
    if ((flags & kTraceStampAndNames) != 0) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth,
                      now.wDay, now.wHour, now.wMinute, now.wSecond);
        AppendPart(comment, stamp);
        AppendPart(comment, "[" + Narrow(pdev->jobSettings.documentName, 64) + "]");
        AppendPart(comment, "[" + PortName(pdev) + "]");
    }
    if ((flags & kTraceElapsed) != 0) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "[%ldms]",
                      static_cast<long>(GetTickCount() - pdev->page.jobTimerStart));
        AppendPart(comment, elapsed);
    }
    AppendPart(comment, text);
    // The parts can fill kTraceCommentBytes - 1 characters. Cutting to one fewer makes room for
    // the closing quote, and the terminator still fits within kTraceCommentBytes.
    comment.resize(std::min(comment.size(), kTraceCommentBytes - 2));
    comment += '"';
    return PxlWriteComment(pdev, comment.c_str());
}

// Feature A adds 1 and feature B adds 4, and only a setting of exactly 1 counts as on. Both on
// gives "ZQSR=05", B alone "ZQSR=04", neither "ZQSR=00".
int WriteSrComment(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    const int value = (pdev->jobSettings.pclXl20FeatureA == 1 ? 1 : 0) +
                      (pdev->jobSettings.pclXl20FeatureB == 1 ? 4 : 0);
    char text[16];
    std::snprintf(text, sizeof text, "ZQSR=%02d", value);
    return PxlWriteComment(pdev, text);
}

int WriteStreamHeader(RenderPDEV* pdev) {
    if (!HasStream(pdev)) return -1;
    // The version is packed one byte per part below bit 24: 0x030100 is written as 3.1.0. The
    // leading ")" of the header announces little-endian binary data to the PCL XL interpreter.
    const DWORD v = GetPclXlVersion(pdev);
    char text[128];
    std::snprintf(text, sizeof text, ") HP-PCL XL;2;1;ZQRVN2-%u.%u.%u,", (v >> 16) & 0xFF,
                  (v >> 8) & 0xFF, v & 0xFF);
    if (Write(pdev, std::string(text)) != 0) return -1;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // These values are used when the system version cannot be read, so the header line always
    // carries a version.
    DWORD major = 5;
    DWORD minor = 0;
    if (GetVersionExW(&version)) {
        major = version.dwMajorVersion;
        minor = version.dwMinorVersion;
    }
    std::snprintf(text, sizeof text, "%s%x.%x,%s%d.%d.%d.%d%c", "WINNT-", major, minor, "RVN2DRV-",
                  6, 6, 7, 1, '\n');
    return Write(pdev, std::string(text));
}

int WriteDriverTraceComments(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    // The empty text still writes a comment with the time stamp, document name and port name.
    // Results are combined with or, so a failed comment does not stop the later ones but still
    // makes the return value nonzero.
    int result = WriteTraceComment(pdev, "", kTraceStampAndNames);
    const std::u16string path = FindDeviceDescriptionFile(pdev->printer);
    if (!path.empty()) {
        const size_t slash = path.find_last_of(u'\\');
        const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
        const DeviceDataHandle* data = pdev->deviceData.get();
        OSVERSIONINFOW version{};
        version.dwOSVersionInfoSize = sizeof version;
        GetVersionExW(&version);
        char text[kTraceCommentBytes];
        std::snprintf(text, sizeof text, "[%s:%lx:%lx][%lx:%lx:%lx:%lx:%s][%lx]",
                      Narrow(name.c_str(), 64).c_str(),
                      static_cast<unsigned long>(data != nullptr ? data->main.version : 0),
                      static_cast<unsigned long>(data != nullptr ? data->companion.version : 0),
                      static_cast<unsigned long>(version.dwMajorVersion),
                      static_cast<unsigned long>(version.dwMinorVersion),
                      static_cast<unsigned long>(version.dwBuildNumber),
                      static_cast<unsigned long>(version.dwPlatformId),
                      Narrow(version.szCSDVersion, 64).c_str(),
                      static_cast<unsigned long>(
                          static_cast<DWORD>(GetDeviceItem(pdev, 8205, kItemTypeLong, 4))));
        result |= WriteTraceComment(pdev, text, kTraceElapsed);
    }
    char text[64];
    std::snprintf(text, sizeof text, "[PF%s][DRV-x64]", "06060701");
    result |= WriteTraceComment(pdev, text, kTraceElapsed);
    return result;
}

namespace {

// The extra-page record of the job: taken from the job-information holder
// when it carries one, else the one the PDEV already keeps.  Its page is
// left to follow the session's opening and is entered into the
// job-information record as one more sheet.  A record whose used count
// does not fit its bytes, or that holds no page, is not written.
int TakeExtraPageRecord(RenderPDEV* pdev) {
    CJobInfoBlock* holder = pdev->owner != nullptr ? pdev->owner->GetJobInfo() : nullptr;
    if (holder != nullptr) {
        const CJobInfoBlock::SideBuffer& side = holder->GetSideBuffer(kSideFaxCoverSheet);
        if (side.count > 0 && side.bytes != nullptr)
            pdev->extraPageRecord.assign(side.bytes.get(), side.bytes.get() + side.count);
    }
    const std::vector<BYTE>& record = pdev->extraPageRecord;
    constexpr size_t kCounts = 8;
    if (record.size() <= kCounts) return 0;
    DWORD used = 0;
    std::memcpy(&used, record.data(), sizeof used);
    // The size is known to exceed the eight count bytes here, so the subtraction cannot wrap. A
    // record of 108 bytes may use up to 100; a count of 101 is refused and the job goes on without
    // the page.
    if (used == 0 || used > record.size() - kCounts) return 0;
    pdev->pendingSessionBytes.assign(record.begin() + kCounts, record.begin() + kCounts + used);
    return AddHeaderPageJobInfo(pdev, record.data(), static_cast<DWORD>(record.size()));
}

}  // namespace

int WriteJobControl(RenderPDEV* pdev, int header) {
    if (!HasStream(pdev)) return -1;
    const JobSettings& job = pdev->jobSettings;
    if (header != 0) {
        LONG count = 0;
        if (job.bookletFinishingCombined != 0) {
            const LONG n = pdev->output->pageCount;
            // Gives two sides for each started group of four pages: 5 pages give (8 / 4) * 2 = 4.
            // A one-sided cover takes two pages on a single side, so 6 pages give (11 / 4) * 2 - 1
            // = 3 and 7 pages give 5.
            count = job.oneSidedCover != 0 ? ((n - 1 + 6) / 4) * 2 - 1 : ((n - 1 + 4) / 4) * 2;
        }
        pdev->bookletSheetSideCount = count;
        std::vector<BYTE> bytes;
        auto build = g_services.buildJobHeader != nullptr ? g_services.buildJobHeader
                                                          : &DefaultBuildJobHeader;
        if (!build(pdev, 1, &pdev->bookletSheetSideCount, &bytes) || bytes.empty()) return -1;
        const int result = Write(pdev, bytes.data(), static_cast<DWORD>(bytes.size()));
        // Cleared before the result is looked at, so the header's secrets do not stay in memory
        // after a failed write either.
        std::fill(bytes.begin(), bytes.end(), BYTE{0});
        if (result != 0) return result;
        return TakeExtraPageRecord(pdev);
    }

    char uel[16];
    // The UEL sequence leaves PCL XL and returns the printer to PJL; without it the EOJ line would
    // be read as page data.
    const int uelLength = WriteUel(uel);
    static const char kEndOfJob[] = "@PJL EOJ\n";
    if (job.jobInfoComment == 0)
        return Write(pdev, std::string(uel, static_cast<size_t>(uelLength)) + kEndOfJob);

    if (Write(pdev, uel, static_cast<DWORD>(uelLength)) != 0) return -1;
    if (pdev->jobInfo) {
        char piece[kJobInfoPieceSize];
        DWORD more = 1;
        // The job information goes out in pieces, each written before the next one reuses the
        // buffer, until the writer reports that nothing more follows.
        while (more != 0) {
            WORD error = 0;
            const DWORD length =
                WriteJobInfoComment(pdev->jobInfo.get(), piece, sizeof piece, &more, &error);
            // A line longer than the piece would never be placed.
            if (length == 0 && more != 0) return -1;
            if (Write(pdev, piece, length) != 0) return -1;
        }
    }
    return Write(pdev, std::string(kEndOfJob));
}

// The order is fixed by the stream: PJL header, PCL XL stream header, session opening, then
// comments. WriteJobControl comes first also because it fills pendingSessionBytes, meant to follow
// the opening. An overlay registration gets neither PJL nor a session here, only the stream header
// and perhaps the ZQPT comment. The first failure ends the sequence.
int WriteJobStart(RenderPDEV* pdev, int /*index*/) {
    if (!HasStream(pdev)) return -1;
    const bool overlay = pdev->jobSettings.overlayRegistration != 0;
    int result = 0;
    if (!overlay && (result = WriteJobControl(pdev, 1)) != 0) return result;
    if ((result = WriteStreamHeader(pdev)) != 0) return result;
    if (!overlay) {
        const auto session = g_services.writeBeginSession != nullptr ? g_services.writeBeginSession
                                                                     : &WriteBeginSession;
        if ((result = session(pdev)) != 0) return result;
        if ((result = WriteDriverTraceComments(pdev)) != 0) return result;
    }
    if (ItemSet(pdev, 1358)) result = PxlWriteComment(pdev, "ZQPT=01");
    return result;
}

int WriteJobEnd(RenderPDEV* pdev) {
    if (!HasStream(pdev)) return -1;
    const bool overlay = pdev->jobSettings.overlayRegistration != 0;
    // Written while the session is still open; its result is ignored, so a lost trace comment does
    // not fail the job.
    WriteTraceComment(pdev, "EndJob", kTraceElapsed);
    int session = 0;
    if (!overlay) {
        session |= PxlWriteByte(pdev, kPxlOpCloseDataSource);
        session |= PxlWriteByte(pdev, kPxlOpEndSession);
    }
    // Must precede WriteJobControl, which writes the job-information record out in the trailer.
    FillJobInfoRecord(pdev);
    int trailer = 0;
    // The trailer is attempted even when closing the session failed, so the printer still gets its
    // end of job; the session's failure is what the caller then sees.
    if (!overlay) trailer = WriteJobControl(pdev, 0);
    return session != 0 ? -1 : trailer;
}

int ResetGraphicsStateForPage(RenderPDEV* pdev, int force) {
    if (pdev == nullptr) return -1;
    const JobSettings& job = pdev->jobSettings;
    // Without `force`, the state cache and placement flags are renewed only for an overlay stream;
    // the placement cache is reset on every call.
    if (force != 0 || job.overlayStream != 0) {
        ResetPclXlStateCache(pdev);
        pdev->placement.compare = 1;
        // Pages stored for re-imposition are placed anew when replayed.
        pdev->placement.storeFlag =
            job.poster != 0 || job.booklet != 0 || job.reverseOrder != 0 ? 1 : 0;
    }
    return ResetPlacementCache(pdev) != 0 ? -1 : 0;
}

int CloseDocumentMonitorJob(RenderPDEV* pdev) {
    if (pdev == nullptr || pdev->documentMonitorJob == 0) return 0;
    const ULONG_PTR handle = pdev->documentMonitorJob;
    // Cleared before the calls, so ReleaseJobResources does not uninitialize the same handle a
    // second time.
    pdev->documentMonitorJob = 0;
    DocMonExec(handle);
    return DocMonUninitialize(handle) != 0 ? 0 : -1;
}

int ReleaseJobResources(RenderPDEV* pdev) {
    if (pdev == nullptr) return -1;
    int result = 0;
    pdev->colorContext.reset();
    if (g_services.releaseDrawingResources != nullptr &&
        g_services.releaseDrawingResources(pdev) != 0)
        result = -1;
    // A monitor job still open at this point is closed without DocMonExec, unlike in
    // CloseDocumentMonitorJob.
    if (pdev->documentMonitorJob != 0) {
        DocMonUninitialize(pdev->documentMonitorJob);
        pdev->documentMonitorJob = 0;
    }
    // Pages still in the store (an aborted job) go with their file.
    if (pdev->output != nullptr && (pdev->page.storeControl & kStoreActive) != 0) {
        // The store's low six control bits and the cursor are put back to rest before the store
        // itself is discarded.
        pdev->page.storeControl &= ~DWORD{0x003F};
        pdev->output->cursor.state = kCursorIdle;
        g_services.discardPageStore(pdev);
    }
    pdev->escapes.headerFooter.reset();
    pdev->placement = PlacementCache{};
    // The next job defines its overlay stream again and gets no bytes left
    // over from this job's header.
    pdev->pendingSessionBytes.clear();
    pdev->overlayHasData = 0;
    pdev->overlayDefined = 0;
    pdev->jobInfo.reset();
    // The marking blocks may carry the user's marking secrets.
    for (std::vector<BYTE>* block : {&pdev->jobRun.markingSettings, &pdev->jobRun.markingData}) {
        // Zeroed first because clear() only sets the size to 0 and leaves the bytes in the
        // vector's memory.
        std::fill(block->begin(), block->end(), BYTE{0});
        block->clear();
    }
    pdev->jobRun.markingValue = 0;
    pdev->escapes.doNotCount = 0;
    return result;
}

// Creates the path level by level, since CreateDirectoryW makes only the last component. For
// "C:\a\b" the loop makes "C:\a" and the final step makes the full path. It stops at the first
// level that fails.
int CreateFolderPath(HINSTANCE resourceLibrary, const WCHAR* path) {
    if (path == nullptr) return -1;
    const std::u16string full(path);
    // 0xA5 is the yen sign, which takes the place of the backslash on Japanese systems.
    auto isSeparator = [](char16_t c) { return c == u'\\' || c == u'/' || c == 0xA5; };
    size_t position = 0;
    if (!full.empty() && isSeparator(full[0])) {
        // A network path: its server and share are not made.
        position = 1;
        while (position < full.size() && isSeparator(full[position])) ++position;
        // Passes over two components with their separators: for "\\server\share\a\b" the position
        // ends at "a", so the first folder made is "\\server\share\a".
        for (int component = 0; component < 2 && position < full.size(); ++component) {
            while (position < full.size() && !isSeparator(full[position])) ++position;
            if (position < full.size()) ++position;
        }
    } else if (full.size() >= 2 && full[1] == u':') {
        position = 2;
        if (position < full.size() && isSeparator(full[position])) ++position;
    }

    auto make = [&](const std::u16string& folder) -> int {
        if (folder.empty() || CreateDirectoryW(folder.c_str(), nullptr)) return 0;
        // Existing levels are the normal case and count as success. The error code is read before
        // any other system call can replace it.
        if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
        WCHAR text[256] = {};
        WCHAR caption[256] = {};
        if (resourceLibrary != nullptr) {
            LoadStringW(resourceLibrary, kFolderErrorTextId, text, 255);
            LoadStringW(resourceLibrary, kFolderErrorCaptionId, caption, 255);
        }
        // The user is told at once. The result is -1 when the message was shown and -2 when the
        // box itself could not be opened; without a resource library both texts are empty.
        const int answer = MessageBoxW(GetActiveWindow(), text, caption,
                                       MB_SETFOREGROUND | MB_ICONWARNING | MB_OK);
        return answer != 0 ? -1 : -2;
    };

    for (; position < full.size(); ++position) {
        if (!isSeparator(full[position])) continue;
        if (const int result = make(full.substr(0, position)); result != 0) return result;
    }
    // A path ending in a separator had its last folder made in the loop, so only a path without
    // one needs this step.
    if (!full.empty() && !isSeparator(full.back())) return make(full);
    return 0;
}

}  // namespace Zqpf
