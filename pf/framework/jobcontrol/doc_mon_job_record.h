// The record of one job that the user-interface plug-in hands to the
// document-monitor client (a job-tracking service outside the program): who
// prints what, where, of which job kind and, for delayed print, how many
// seconds until the chosen time.
//
// The record keeps the client library's fixed binary layout in one block of
// bytes, because the library reads it as it stands.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <string>

#include "framework/jobcontrol/doc_mon_client.h"
#include "platform/types.h"

namespace Zqpf {

class CJobInfoBlock;
class IDeviceModelMgr;

// Job kind codes of the destination part.
enum DocMonJobKind : DWORD {
    kDocMonNormal = 0,
    kDocMonFax = 1,
    kDocMonSecure = 3,
    kDocMonSample = 4,
    kDocMonDelayed = 5,
    kDocMonFaxDese = 6,
    kDocMonForm = 8,
    kDocMonMailBox = 9,
};

class CDocMonJobRecord {
  public:
    static constexpr size_t kSize = 1496;
    static constexpr size_t kJobPart = 8;
    static constexpr size_t kJobPartSize = 608;
    static constexpr size_t kDestPart = 616;
    static constexpr size_t kDestPartSize = 812;
    static constexpr size_t kClientId = 1428;
    static constexpr size_t kIdSize = 64;
    static constexpr size_t kHandedOver = 1492;
    static constexpr size_t kDelayedTime = 1494;
    // Offsets inside the job part.
    static constexpr size_t kJobPort = 16;
    static constexpr size_t kJobPrinter = 276;
    static constexpr size_t kJobUser = 532;
    static constexpr size_t kJobDestAddress = 600;
    // Offsets inside the destination part.
    static constexpr size_t kDestKind = 4;
    static constexpr size_t kDestTime = 8;
    static constexpr size_t kDestPort = 12;
    static constexpr size_t kDestJobId = 272;
    static constexpr size_t kDestDocument = 336;
    static constexpr size_t kDestFax1 = 596;
    static constexpr size_t kDestFax2 = 628;
    static constexpr size_t kDestStaple = 660;
    static constexpr size_t kDestDelay = 664;
    static constexpr size_t kDestText = 732;

    // `client` null means the installed client library (which answers as
    // absent when it is not installed); a given client is not owned.
    explicit CDocMonJobRecord(IDocMonClient* client = nullptr);
    ~CDocMonJobRecord();
    CDocMonJobRecord(const CDocMonJobRecord&) = delete;
    CDocMonJobRecord& operator=(const CDocMonJobRecord&) = delete;

    // Connects and fills the record; changes the block's item 10.  False,
    // with the record reset, when no connection or identifier is obtained.
    bool Open(CJobInfoBlock& block, IDeviceModelMgr* manager);
    // Stamps the time, computes the delay and hands the record over.
    void Submit();
    // The same with `now` as the current time (seconds since 1970).
    void SubmitAt(std::time_t now);
    // Ends the connection and returns to the constructed state.
    void Reset();

    void FillFromJobInfo(CJobInfoBlock& block);
    void ReadSettings(IDeviceModelMgr* manager);
    void FillFax(const CJobInfoBlock& block);

    ULONG_PTR GetHandle() const { return m_handle; }
    bool IsHandedOver() const { return m_bytes[kHandedOver] != 0; }
    IDocMonClient* GetClient() const { return m_client; }

    // The record's bytes, laid out as the client reads them.
    const BYTE* Bytes() const { return m_bytes.data(); }
    DWORD DestWord(size_t offset) const;
    // A text field of the destination or job part, up to its terminator or end.
    std::string DestText(size_t offset, size_t size) const;
    std::string JobText(size_t offset, size_t size) const;
    WORD GetDelayedPrintTime() const;

  private:
    void Clear();
    void PutWord(size_t at, DWORD value);
    void PutText(size_t at, size_t size, const std::string& text);
    std::string Text(size_t at, size_t size) const;

    IDocMonClient* m_client;
    CDocMonLibraryClient m_library;
    ULONG_PTR m_handle = 0;
    std::array<BYTE, kSize> m_bytes{};
};

// The job kind code of a job type text ("Fax" gives the attribute-line code).
DWORD DocMonJobKindOf(const std::string& jobType);

}  // namespace Zqpf
