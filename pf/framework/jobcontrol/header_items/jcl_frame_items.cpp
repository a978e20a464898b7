/*
 * Writes the fixed lines that frame a header and the job's client identifier. The frame items
 * depend at most on the job type or PDL kind; JCID tries two sources in turn and stops at the
 * first that yields an identifier.
 */
#include "framework/jobcontrol/header_items/jcl_frame_items.h"

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/job_info_block.h"

namespace Zqpf {

bool CJclItem_UEL::Write(std::string& output) {
    output += "\x1B%-12345X";
    return true;
}

bool CJclItem_EOJ::Write(std::string& output) {
    WriteLine(output, "@PJL EOJ");
    return true;
}

bool CJclItem_JOBMODE::Write(std::string& output) {
    WriteLine(output,
              GetJobTypeCode() == kJobFax ? "@PJL JOB MODE=DIRECTFAX" : "@PJL JOB MODE=PRINTER");
    return true;
}

bool CJclItem_LANGUAGE::Write(std::string& output) {
    switch (PdlKindOf()) {
        case kPdlPostScript:
            WriteLine(output, "@PJL ENTER LANGUAGE=POSTSCRIPT");
            return true;
        case kPdlPclXl:
            WriteLine(output, "@PJL ENTER LANGUAGE=PCLXL");
            return true;
        case kPdlGwl:
            WriteLine(output, "@PJL ENTER LANGUAGE=GWL");
            return true;
        // Without a known PDL kind there is no language to enter, so nothing is written and the
        // caller gets false.
        default:
            return false;
    }
}

bool CJclItem_JCID::Write(std::string& output) {
    // A source that returns false has left the output untouched, so the second can be tried
    // without undoing anything.
    if (FromDocumentMonitor(output)) return true;
    return FromJobIdOption(output);
}

bool CJclItem_JCID::FromDocumentMonitor(std::string& output) {
    std::string monitor;
    // An unreadable switch counts like "Off": both fall back to the "JobID" option.
    if (Manager() == nullptr || Manager()->GetOptionString("UseDocumentMonitor", monitor) != S_OK ||
        monitor == "Off")
        return false;
    const std::string jobId =
        JobInfo() != nullptr ? JobInfo()->GetString(kJobItemDocMonJobId) : std::string();
    // A monitor in use without a stored identifier also falls back, so no empty JCID is written.
    if (jobId.empty()) return false;
    return WriteClientId(output, jobId);
}

bool CJclItem_JCID::FromJobIdOption(std::string& output) {
    std::string jobId;
    if (Manager() == nullptr || Manager()->GetOptionString("JobID", jobId) != S_OK || jobId.empty())
        return false;
    return WriteClientId(output, jobId);
}

bool CJclItem_JCID::WriteClientId(std::string& output, const std::string& text) {
    WriteJobAttr(output, "JCID", text);
    return true;
}

}  // namespace Zqpf
