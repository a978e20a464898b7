// The hold instructions of jobs the device keeps instead of printing at
// once: sample (proof) jobs, secure jobs with a passcode, delayed jobs with
// their release time and jobs stored in a device mailbox; and the user name
// of secure and sample jobs.  Passcodes and mailbox passwords go out only
// in their scrambled form.
#pragma once

#include <ctime>
#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

class CJclItem_HOLD : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

    // "yyyy:mm:dd:hh:mm" of the next moment at `hour`:`minute` that is not
    // earlier than `now` (to the minute): today or tomorrow.  False, with
    // nothing set, for an hour or minute that names no time of day or a
    // local time that cannot be made.
    static bool ReleaseTime(std::time_t now, int hour, int minute, std::string& text);

  protected:
    // The current time; false when the clock cannot be read.
    virtual bool ReadClock(std::time_t& now);

  private:
    void WriteSecure(std::string& output);
    void WriteDelayed(std::string& output);
    void WriteMailbox(std::string& output);
};

class CJclItem_USERNAME : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
