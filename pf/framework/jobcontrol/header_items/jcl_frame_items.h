// The items that frame a job-control header and name the job: the
// universal exit, the end of job, the job mode, the language switch and the
// job client identifier.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// ESC "%-12345X", with no line end.
class CJclItem_UEL : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "@PJL EOJ".
class CJclItem_EOJ : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "@PJL JOB MODE=DIRECTFAX" for a fax job, else "@PJL JOB MODE=PRINTER".
class CJclItem_JOBMODE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "@PJL ENTER LANGUAGE=" POSTSCRIPT, PCLXL or GWL by the PDL kind.
class CJclItem_LANGUAGE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// The job client identifier "JCID": the document monitor's job identifier
// when the monitor is used, else the "JobID" setting.  Written in every
// PDL kind and job type.
class CJclItem_JCID : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
    virtual bool FromDocumentMonitor(std::string& output);
    virtual bool FromJobIdOption(std::string& output);
    virtual bool WriteClientId(std::string& output, const std::string& text);
};

}  // namespace Zqpf
