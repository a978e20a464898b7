// The name of the file through which the user-interface plug-in hands a
// job's information to the render plug-in.  Both plug-ins derive it from the
// spooler's record of the job alone, so they agree on it without any other
// channel: the submission time, user name and machine name are packed into a
// fixed 83-byte record, spelled out in upper-case hexadecimal plus ".vjf".
// The folder is the caller's choice.
#pragma once

#include <array>
#include <string>

#include "platform/spooler.h"
#include "platform/types.h"

namespace Zqpf {

class CJobInfoFileName {
  public:
    static constexpr size_t kRecordSize = 83;

    CJobInfoFileName() = default;
    virtual ~CJobInfoFileName() = default;

    // E_FAIL with `out` untouched before SetJob; otherwise the 170-character
    // name replaces `out`.
    virtual HRESULT GetFileName(std::u16string& out);
    // Takes over the job's submission time, user and machine name (an
    // absent name counts as empty); always S_OK.  A second call replaces the
    // record.
    virtual HRESULT SetJob(const JOB_INFO_1W& job);

    const std::array<BYTE, kRecordSize>& Record() const { return m_record; }

  private:
    std::array<BYTE, kRecordSize> m_record{};
    bool m_set = false;
};

}  // namespace Zqpf
