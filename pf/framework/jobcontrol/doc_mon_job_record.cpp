/*
 * Builds the fixed-layout record of one print job and passes it to an IDocMonClient. Open
 * connects, has the client write its two identifiers straight into the record, then adds the job's
 * texts, the settings and any fax data. SubmitAt completes it with the time, the delay and the
 * entry address and hands it over. Reset, which the destructor also runs, ends the connection and
 * restores the constructed bytes. Everything but the handle and the client pointer lives in
 * m_bytes, addressed by the offsets of the class.
 */
#include "framework/jobcontrol/doc_mon_job_record.h"

#include <cstring>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/job_info_block.h"

namespace Zqpf {

namespace {

constexpr size_t kJoinedIdLimit = 128;  // client id, ".", job id and the terminator
const char kDeseLine[] = "@PJL SET JOBATTR=\"@DESE";

}  // namespace

// The match is exact and case-sensitive, and a text not in the table counts as normal. For "Fax"
// the answer is provisional: FillFax decides later between the two fax codes.
DWORD DocMonJobKindOf(const std::string& jobType) {
    static const struct {
        const char* type;
        DWORD kind;
    } kKinds[] = {
        {"SecurePrint", kDocMonSecure},
        {"SamplePrint", kDocMonSample},
        {"DelayedPrint", kDocMonDelayed},
        {"SaveToMailBox", kDocMonMailBox},
        {"Form", kDocMonForm},
        {"Fax", kDocMonFaxDese},
    };
    for (const auto& row : kKinds) {
        if (jobType == row.type) return row.kind;
    }
    return kDocMonNormal;
}

// m_client may point at this object's own m_library. A client passed in must outlive the record,
// since the destructor can still call it.
CDocMonJobRecord::CDocMonJobRecord(IDocMonClient* client)
    : m_client(client != nullptr ? client : &m_library) {
    Clear();
}

CDocMonJobRecord::~CDocMonJobRecord() { Reset(); }

// Writes the low byte first on any host; DestWord reads back in the same order.
void CDocMonJobRecord::PutWord(size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD CDocMonJobRecord::DestWord(size_t offset) const {
    const size_t at = kDestPart + offset;
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | m_bytes[at + i];
    return value;
}

// Texts are cut to their field; a text that fills it has no terminator,
// which is how the client expects it.
void CDocMonJobRecord::PutText(size_t at, size_t size, const std::string& text) {
    // Clearing the whole field first keeps the tail of a longer earlier text from showing behind a
    // shorter one.
    std::memset(&m_bytes[at], 0, size);
    std::memcpy(&m_bytes[at], text.data(), text.size() < size ? text.size() : size);
}

std::string CDocMonJobRecord::Text(size_t at, size_t size) const {
    const char* field = reinterpret_cast<const char*>(&m_bytes[at]);
    return std::string(field, strnlen(field, size));
}

std::string CDocMonJobRecord::DestText(size_t offset, size_t size) const {
    return Text(kDestPart + offset, size);
}

std::string CDocMonJobRecord::JobText(size_t offset, size_t size) const {
    return Text(kJobPart + offset, size);
}

WORD CDocMonJobRecord::GetDelayedPrintTime() const {
    return static_cast<WORD>(m_bytes[kDelayedTime] | (m_bytes[kDelayedTime + 1] << 8));
}

void CDocMonJobRecord::Clear() {
    m_bytes.fill(0);
    PutWord(kJobPart, kJobPartSize);
    // The entry count, which DocMonSetData reads at offset 4 to check the record's length; the
    // record has room for exactly one entry.
    PutWord(kJobPart + 4, 1);
    PutWord(kJobPart + 8, 3);
    PutWord(kJobPart + 12, 11);
    PutWord(kDestPart, kDestPartSize);
}

void CDocMonJobRecord::Reset() {
    if (m_handle != 0) {
        m_client->Uninitialize(m_handle);
        m_handle = 0;
    }
    Clear();
}

bool CDocMonJobRecord::Open(CJobInfoBlock& block, IDeviceModelMgr* manager) {
    if (m_handle != 0) Reset();
    m_handle = m_client->Initialize(0);
    if (m_handle == 0) return false;
    // The handle's copy fills the bytes ahead of the job part; the calls themselves use m_handle.
    std::memcpy(&m_bytes[0], &m_handle, sizeof(m_handle));
    char* jobId = reinterpret_cast<char*>(&m_bytes[kDestPart + kDestJobId]);
    char* clientId = reinterpret_cast<char*>(&m_bytes[kClientId]);
    if (!m_client->CreateJobId(m_handle, jobId, kIdSize) ||
        !m_client->CreateClientId(m_handle, clientId, kIdSize)) {
        // A connection exists by now, so it has to be ended as well as the bytes cleared.
        Reset();
        return false;
    }
    // Must follow the identifier calls, because it joins their results into the block. FillFax
    // comes last, since it replaces the job kind written here.
    FillFromJobInfo(block);
    ReadSettings(manager);
    if (block.GetString(kJobItemJobType) == "Fax") FillFax(block);
    return true;
}

void CDocMonJobRecord::FillFromJobInfo(CJobInfoBlock& block) {
    const std::string port = block.GetString(kJobItemPortName);
    PutText(kDestPart + kDestDocument, 260, block.GetString(kJobItemDocumentName));
    PutText(kJobPart + kJobPrinter, 256, block.GetString(kJobItemPrinterName));
    PutText(kJobPart + kJobUser, 64, block.GetString(kJobItemUserName));
    PutText(kJobPart + kJobPort, 260, port);
    PutText(kDestPart + kDestPort, 260, port);
    PutText(kDestPart + kDestText, 80, block.GetString(kJobItemDestination));
    PutWord(kDestPart + kDestKind, DocMonJobKindOf(block.GetString(kJobItemJobType)));

    // The identifiers are read within their fields: one the client filled
    // to the last byte has no terminator, and the joined text then does not fit.
    const std::string clientId = Text(kClientId, kIdSize);
    const std::string jobId = DestText(kDestJobId, kIdSize);
    if (clientId.empty() && jobId.empty()) return;
    const std::string joined = clientId + "." + jobId;
    // Two identifiers of 63 characters need 63 + 1 + 63 + 1 = 128 and fit. Anything longer is not
    // cut; the block's item keeps its old value.
    if (joined.size() + 1 <= kJoinedIdLimit) block.SetString(kJobItemDocMonJobId, joined.c_str());
}

void CDocMonJobRecord::ReadSettings(IDeviceModelMgr* manager) {
    // Stapling counts as on unless the option can be read and says "Off"; without a manager both
    // defaults are stored.
    DWORD staple = 1;
    WORD delayed = 0;
    if (manager != nullptr) {
        std::string option;
        if (manager->GetOptionString("StapleInMenu", option) == S_OK && option == "Off") staple = 0;
        LONG value = 0;
        if (manager->GetOptionInt("DelayedPrintTime", &value) == S_OK) {
            // The low 16 bits hold the hour in the high byte and the minute in the low one: 0x0E1E
            // is 14:30.
            delayed = static_cast<WORD>(value & 0xFFFF);
        }
    }
    PutWord(kDestPart + kDestStaple, staple);
    m_bytes[kDelayedTime] = static_cast<BYTE>(delayed & 0xFF);
    m_bytes[kDelayedTime + 1] = static_cast<BYTE>(delayed >> 8);
}

void CDocMonJobRecord::FillFax(const CJobInfoBlock& block) {
    PutText(kDestPart + kDestFax1, 32, block.GetString(kJobItemFaxLine1));
    PutText(kDestPart + kDestFax2, 32, block.GetString(kJobItemFaxLine2));
    const std::string text = block.GetString(kJobItemFaxJclText);
    DWORD kind = kDocMonFax;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The marker counts only at the very start of a line, and one such line settles the kind.
        // Without one, or with an empty text, the job stays kDocMonFax.
        if (text.compare(start, sizeof(kDeseLine) - 1, kDeseLine) == 0) {
            kind = kDocMonFaxDese;
            break;
        }
        start = end + 1;
    }
    PutWord(kDestPart + kDestKind, kind);
}

void CDocMonJobRecord::Submit() { SubmitAt(std::time(nullptr)); }

void CDocMonJobRecord::SubmitAt(std::time_t now) {
    PutWord(kDestPart + kDestTime, static_cast<DWORD>(static_cast<std::uint64_t>(now)));
    LONG delay = 0;
    if (DestWord(kDestKind) == kDocMonDelayed) {
        const WORD chosen = GetDelayedPrintTime();
        const int hour = chosen >> 8;
        const int minute = chosen & 0xFF;
        std::tm local{};
        localtime_r(&now, &local);
        // Compared in minutes of the local day. At 22:00 with 06:30 chosen, 390 is less than 1320,
        // so the date moves on a day and the delay is 30600 seconds if the clocks do not change.
        if (hour * 60 + minute < local.tm_hour * 60 + local.tm_min) {
            // The chosen time has passed today: it means the next day.
            const std::time_t tomorrow = now + 86400;
            localtime_r(&tomorrow, &local);
        }
        local.tm_sec = 0;
        local.tm_hour = hour;
        local.tm_min = minute;
        // Lets mktime work out whether daylight saving applies at the target time, which may
        // differ from now.
        local.tm_isdst = -1;
        delay = static_cast<LONG>(std::mktime(&local) - now);
    }
    PutWord(kDestPart + kDestDelay, static_cast<DWORD>(delay));
    const BYTE* dest = &m_bytes[kDestPart];
    // Points into this object's own bytes, so the record must stay where it is while the client
    // uses the address.
    std::memcpy(&m_bytes[kJobPart + kJobDestAddress], &dest, sizeof(dest));
    m_bytes[kHandedOver] = m_client->SetData(m_handle, &m_bytes[kJobPart]) ? 1 : 0;
}

}  // namespace Zqpf
