#include "framework/items/handover/job_info_file_name.h"

#include <cstring>

namespace Zqpf {

namespace {

constexpr size_t kUserOffset = 9;
constexpr size_t kUserChars = 20;  // plus the terminating zero: 21 units
constexpr size_t kMachineOffset = 51;
constexpr size_t kMachineChars = 15;  // plus the terminating zero: 16 units

void PutWord(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

size_t Length(LPCWSTR text) {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) ++n;
    }
    return n;
}

// Copies `count` UTF-16 units little-endian; the zero after them is already
// there because the record was cleared.
void PutText(BYTE* at, LPCWSTR text, size_t count) {
    for (size_t i = 0; i < count; ++i) PutWord(at + 2 * i, static_cast<WORD>(text[i]));
}

}  // namespace

HRESULT CJobInfoFileName::SetJob(const JOB_INFO_1W& job) {
    m_record.fill(0);
    BYTE* r = m_record.data();
    const SYSTEMTIME& t = job.Submitted;
    PutWord(r + 0, t.wYear);
    r[2] = static_cast<BYTE>(t.wMonth & 0xFF);
    r[3] = static_cast<BYTE>(t.wDay & 0xFF);
    r[4] = static_cast<BYTE>(t.wHour & 0xFF);
    r[5] = static_cast<BYTE>(t.wMinute & 0xFF);
    r[6] = static_cast<BYTE>(t.wSecond & 0xFF);
    PutWord(r + 7, t.wMilliseconds);

    // The user name keeps its end: names sharing a long common prefix (a
    // domain, say) still differ.
    const size_t userLength = Length(job.pUserName);
    if (userLength <= kUserChars) {
        PutText(r + kUserOffset, job.pUserName, userLength);
    } else {
        PutText(r + kUserOffset, job.pUserName + (userLength - kUserChars), kUserChars);
    }
    const size_t machineLength = Length(job.pMachineName);
    PutText(r + kMachineOffset, job.pMachineName,
            machineLength < kMachineChars ? machineLength : kMachineChars);
    m_set = true;
    return S_OK;
}

HRESULT CJobInfoFileName::GetFileName(std::u16string& out) {
    if (!m_set) return E_FAIL;
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    out.clear();
    out.reserve(2 * kRecordSize + 4);
    for (const BYTE b : m_record) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    out += u".vjf";
    return S_OK;
}

}  // namespace Zqpf
