#include "framework/jobcontrol/header_items/jcl_hold_items.h"

#include <cstdio>

#include "framework/base/value_encoders.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/job_info_block.h"

namespace Zqpf {

namespace {

std::string ItemText(CJobInfoBlock* block, LONG item) {
    return block != nullptr && block->IsValid() ? block->GetString(item) : std::string();
}

}  // namespace

bool CJclItem_HOLD::Write(std::string& output) {
    switch (GetJobTypeCode()) {
        case kJobSecurePrint:
            WriteSecure(output);
            return true;
        case kJobSamplePrint:
            WritePjlSet(output, "HOLD", "PROOF", false);
            return true;
        case kJobDelayedPrint:
            WriteDelayed(output);
            return true;
        case kJobSaveToMailBox:
            WriteMailbox(output);
            return true;
        default:
            return false;
    }
}

void CJclItem_HOLD::WriteSecure(std::string& output) {
    WritePjlSet(output, "HOLD", "STORE", false);
    const std::string passcode = ItemText(JobInfo(), kJobItemSecurePasscode);
    if (passcode.empty()) return;
    WritePjlSet(output, "HOLDTYPE", "PRIVATE", false);
    WritePjlSet(output, "HOLDENCRYPTKEY", EncodeSecuredValue(passcode), true);
}

bool CJclItem_HOLD::ReadClock(std::time_t& now) {
    now = std::time(nullptr);
    return now != static_cast<std::time_t>(-1);
}

bool CJclItem_HOLD::ReleaseTime(std::time_t now, int hour, int minute, std::string& text) {
    // A stored value that names no time of day would reach the device as a
    // release time it cannot keep; the line is left out instead.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return false;
    if (hour * 60 + minute < local.tm_hour * 60 + local.tm_min) {
        // Tomorrow by the calendar: a day of a clock change is not 86400
        // seconds long, so the day is counted on and the date normalised.
        local.tm_mday += 1;
        local.tm_hour = 12;
        local.tm_min = 0;
        local.tm_sec = 0;
        local.tm_isdst = -1;
        if (std::mktime(&local) == static_cast<std::time_t>(-1)) return false;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%4d:%02d:%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, hour, minute);
    text = buffer;
    return true;
}

void CJclItem_HOLD::WriteDelayed(std::string& output) {
    LONG value = 0;
    if (Manager() == nullptr || Manager()->GetOptionInt("DelayedPrintTime", &value) != S_OK) return;
    const int hour = static_cast<int>((static_cast<DWORD>(value) >> 8) & 0xFF);
    const int minute = static_cast<int>(static_cast<DWORD>(value) & 0xFF);
    // Without the current time the day cannot be told; a wrong day would
    // hold the job a day too long or release it at once, so no line.
    std::time_t now = 0;
    std::string text;
    if (!ReadClock(now) || !ReleaseTime(now, hour, minute, text)) return;
    WriteJobAttr(output, "PRTM", text);
}

void CJclItem_HOLD::WriteMailbox(std::string& output) {
    WritePjlSet(output, "HOLD", "BOXSTORE", false);
    std::string password;
    if (Manager() != nullptr && Manager()->GetOptionString("MailboxPassword", password) == S_OK &&
        !password.empty()) {
        WritePjlSet(output, "HOLDTYPE", "PRIVATE", false);
        WritePjlSet(output, "BOXENCRYPTKEY", EncodeSecuredValue(password), true);
    }
    std::string number;
    if (Manager() != nullptr && Manager()->GetOptionString("MailboxNumber", number) == S_OK &&
        !number.empty())
        WritePjlSet(output, "BOXNUMBER", number, false);
}

bool CJclItem_USERNAME::Write(std::string& output) {
    const LONG type = GetJobTypeCode();
    if (type != kJobSecurePrint && type != kJobSamplePrint) return false;
    const std::string user = ItemText(JobInfo(), kJobItemSecureUserId);
    if (user.empty()) return false;
    WritePjlSet(output, "USERNAME", user, true);
    return true;
}

}  // namespace Zqpf
