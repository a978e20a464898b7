/*
 * Turns the settings and stored destination lines of a direct fax job into header lines. Write
 * lets only the fax job type through, then hands the same output string to four steps that append
 * in a fixed order: resolution, report, send header, destinations. The steps do not depend on each
 * other: a setting that cannot be read or has an unlisted value drops its own lines and the rest
 * still go out.
 */
#include "framework/jobcontrol/header_items/jcl_fax_item.h"

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/job_info_block.h"

namespace Zqpf {

namespace {

// A null manager counts as an unreadable option, so the callers need no check of their own.
bool ReadOption(IDeviceModelMgr* manager, const char* feature, std::string& option) {
    return manager != nullptr && manager->GetOptionString(feature, option) == S_OK;
}

}  // namespace

bool CJclItem_FAX::Write(std::string& output) {
    // False means only that the job is not a fax; a fax job returns true even if no step found
    // anything to write.
    if (GetJobTypeCode() != kJobFax) return false;
    WriteResolution(output);
    WriteReport(output);
    WriteSendMarker(output);
    WriteDestinations(output);
    return true;
}

void CJclItem_FAX::WriteResolution(std::string& output) {
    static const struct {
        const char* option;
        const char* resolution;
        const char* fare;
    } kRows[] = {{"Standard", "200", "NORMAL"},
                 {"Fine", "200", "FINE"},
                 {"Superfine400dpi", "400", "SUPERFINE"},
                 {"Superfine600dpi", "600", "ULTRAFINE"}};
    std::string option;
    if (!ReadOption(Manager(), "FaxResolution", option)) return;
    // One row yields two lines. "Standard" and "Fine" both give RESOLUTION 200, so only FARE tells
    // them apart.
    for (const auto& row : kRows) {
        if (option != row.option) continue;
        WritePjlSet(output, "RESOLUTION", row.resolution, false);
        WriteJobAttr(output, "FARE", row.fare);
        return;
    }
}

void CJclItem_FAX::WriteReport(std::string& output) {
    std::string option;
    if (!ReadOption(Manager(), "FaxPrintReport", option)) return;
    const char* value = option == "Always"     ? "ON"
                        : option == "OnError"  ? "ONERROR"
                        : option == "NoReport" ? "OFF"
                                               : nullptr;
    if (value != nullptr) WriteJobAttr(output, "TRRE", value);
}

void CJclItem_FAX::WriteSendMarker(std::string& output) {
    std::string option;
    if (!ReadOption(Manager(), "FaxSendMarker", option)) return;
    const char* value = option == "On" ? "ON" : option == "Off" ? "OFF" : nullptr;
    if (value != nullptr) WriteJobAttr(output, "TXHE", value);
}

void CJclItem_FAX::WriteDestinations(std::string& output) {
    if (JobInfo() == nullptr || !JobInfo()->IsValid()) return;
    // The stored lines end with "\n" whatever the language; each gets the
    // header's own line end.  Text after the last "\n" is not a finished
    // line and stays out.
    const std::string text = JobInfo()->GetString(kJobItemFaxJclText);
    // For "a\n\nb" this collects "a" and an empty line, each with the header's line end; "b" is
    // dropped.
    std::string collected;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        collected.append(text, start, end - start);
        collected += LineEnd();
    }
    output += collected;
}

}  // namespace Zqpf
