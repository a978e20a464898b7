/*
 * Builds the block of PJL comment lines that sums up a PostScript job, turning device options into
 * key=value text. WriteJobInfoComment fixes the order of the lines and hands copies, duplex and
 * booklet to helpers that append to the same output. Reads go through Read, and an option that
 * cannot be read drops its own line without ending the block. Fax and form jobs get no copies,
 * duplex, booklet, staple or punch lines.
 */
#include "framework/jobcontrol/header_items/jcl_job_info_comment.h"

#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

bool CJclItem_PSJOBINFO::Read(const char* feature, std::string& option) {
    // The null test must come first, since it guards the call behind it. On false, option may
    // still hold text from an earlier read, so it is used only after true.
    return Manager() != nullptr && Manager()->GetOptionString(feature, option) == S_OK;
}

void CJclItem_PSJOBINFO::WriteJobInfoLine(std::string& output, const std::string& key,
                                          const std::string& value) {
    WriteLine(output, "@PJL COMMENT ZQJOBINFO " + key + "=" + value);
}

bool CJclItem_PSJOBINFO::WriteJobInfoComment(std::string& output) {
    if (PdlKindOf() != kPdlPostScript) return false;
    std::string option;

    // The version line stands ahead of the BEGIN marker, not inside the block.
    WriteJobInfoLine(output, "VERSION", "1.3.0");
    WriteLine(output, "@PJL COMMENT ZQJOBINFO BEGIN");

    if (Read("OutputPSLevel", option))
        WriteJobInfoLine(output, "PDLTYPE", "PDL[POSTSCRIPT]:VERSION[" + option + "]");

    // An unreadable job type counts as a print job: the finishing lines
    // below are still considered.
    bool faxOrForm = false;
    if (Read("JobType", option)) {
        const char* type = "PRINT";
        if (option == "Fax") {
            type = "DIRECTFAX";
            faxOrForm = true;
        } else if (option == "Form") {
            type = "FORMREGISTRATION";
            faxOrForm = true;
        }
        WriteJobInfoLine(output, "JOBTYPE", type);
    }

    if (!faxOrForm) {
        WriteCopies(output);
        WriteDuplex(output);
    }

    if (Read("OutputColor", option)) {
        // Unlisted colour keywords stay UNICOLOR; the six dual colour names become BICOLOR.
        const char* mode = "UNICOLOR";
        if (option == "Auto")
            mode = "COLOR";
        else if (option == "Gray")
            mode = "GRAYSCALE";
        else
            for (const char* dual : {"DualColorRed", "DualColorGreen", "DualColorBlue",
                                     "DualColorCyan", "DualColorMagenta", "DualColorYellow"})
                if (option == dual) mode = "BICOLOR";
        WriteJobInfoLine(output, "COLORMODE", mode);
    }

    if (Read("MultipleUp", option)) {
        // The whole keyword is compared, so "16Up" gives 16 and is not taken for "6Up". Other
        // layouts report 1.
        const char* nup = "1";
        for (const char* n : {"2", "4", "6", "9", "16"})
            if (option == std::string(n) + "Up") nup = n;
        WriteJobInfoLine(output, "NUP", nup);
    }

    if (!faxOrForm) {
        WriteBooklet(output);
        if (Read("StapleInMenu", option))
            WriteJobInfoLine(output, "STAPLE", option == "Off" ? "OFF" : "ON");
        if (Read("PunchHoleInMenu", option))
            WriteJobInfoLine(output, "PUNCH", option == "None" ? "OFF" : "ON");
    }

    WriteLine(output, "@PJL COMMENT ZQJOBINFO END");
    return true;
}

void CJclItem_PSJOBINFO::WriteCopies(std::string& output) {
    std::string copies;
    std::string collate;
    std::string deviceCollate;
    // All three options are needed; if one cannot be read, neither copy line is written.
    if (!Read("Copies", copies) || !Read("Collate", collate) ||
        !Read("DeviceCollate", deviceCollate))
        return;
    std::string jobCopies = "1";
    std::string pageCopies = "1";
    // With 3 copies, collate "Off" gives JOBCOPIES=1 and PAGECOPIES=3. Otherwise a collating
    // device gives 3 and 1, and without device collation both stay 1.
    if (collate == "Off")
        pageCopies = copies;
    else if (deviceCollate == "True")
        jobCopies = copies;
    WriteJobInfoLine(output, "JOBCOPIES", jobCopies);
    WriteJobInfoLine(output, "PAGECOPIES", pageCopies);
}

void CJclItem_PSJOBINFO::WriteDuplex(std::string& output) {
    std::string option;
    // A booklet is always bound on the short edge.
    if (Read("BookletLayout", option) && option == "On") {
        WriteJobInfoLine(output, "DUPLEXTYPE", "TUMBLE");
        return;
    }
    if (!Read("Duplex", option)) return;
    const char* type = option == "None"             ? "SIMPLEX"
                       : option == "DuplexLongEdge" ? "DUPLEX"
                                                    : "TUMBLE";
    WriteJobInfoLine(output, "DUPLEXTYPE", type);
}

void CJclItem_PSJOBINFO::WriteBooklet(std::string& output) {
    std::string option;
    if (!Read("PageLayout", option)) return;
    if (option != "Booklet") {
        WriteJobInfoLine(output, "BOOKLETTYPE", "TYPE[NOBOOKLET]");
        return;
    }
    std::string divide;
    if (!Read("Divide", divide)) return;
    std::string value;
    if (divide == "AutoSubsets") {
        value = "TYPE[AUTODIVIDE]";
        std::string maximum;
        if (Read("MaxBookletNumber", maximum)) {
            // The threshold is the text after the last underscore: a keyword ending in "_15" adds
            // ":THRESHOLD[15]". Without an underscore the line still goes out, just without a
            // threshold.
            const size_t underscore = maximum.rfind('_');
            if (underscore != std::string::npos)
                value += ":THRESHOLD[" + maximum.substr(underscore + 1) + "]";
        }
    } else if (divide == "CustomSubsets") {
        value = "TYPE[MANUALDIVIDE]";
        std::string sheets;
        if (Read("SheetsPerSubsets", sheets)) value += ":THRESHOLD[" + sheets + "]";
    } else {
        value = "TYPE[NONEDIVIDE]";
    }
    WriteJobInfoLine(output, "BOOKLETTYPE", value);
}

}  // namespace Zqpf
