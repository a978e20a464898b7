// kelhost pxl dump: a printed job made readable: the job-control text around
// the PCL XL stream and every operator of the stream with its attributes,
// one a line.

#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "pclxl/pclxl_job.h"
#include "platform/files.h"

namespace kelhost {
namespace {

const char kUsage[] =
    "usage: kelhost pxl dump FILE [--page N] [--to-fault]\n"
    "\n"
    "Lists a print job (a spool file or any PCL XL job) one line at a time:\n"
    "  text: LINE     a line of the job-control text before or after the\n"
    "                 stream (the universal exit shows as <ESC>%-12345X)\n"
    "  stream: LINE   the PCL XL stream header line\n"
    "  OFFSET NAME ATTRIBUTE=VALUE ... [data=LENGTH]\n"
    "                 one operator: the byte offset of its operator byte, its\n"
    "                 name, its attributes (xy pairs as (x,y), boxes as\n"
    "                 (a,b,c,d), arrays as [..], text arrays quoted) and the\n"
    "                 length of the data that follows it\n"
    "With --page N only the operators of page N (from 1: its BeginPage to its\n"
    "EndPage) are listed.  The stream is held to the published PCL XL class\n"
    "2.1 tables (each operator's attributes, which are required, their data\n"
    "types and enumerated values, the length of embedded data, the order of\n"
    "sessions, pages and blocks).  A damaged stream, or one that breaks a\n"
    "rule, gets a message naming the byte offset, the operator and the\n"
    "attribute and exit code 2; with --to-fault the operators read before\n"
    "the fault are listed first.  A missing page number is exit code 1.  A\n"
    "job of job-control text alone is listed as text; a file with neither a\n"
    "universal exit nor a stream is no print job (exit code 2).\n";

// Spool files of this system stay far below this (a full-page photograph
// is a few megabytes); a larger file is not a job the dump is meant for,
// and the dump holds the whole file and its operators.
constexpr std::size_t kMaxJobBytes = std::size_t(64) << 20;

void PrintText(std::ostream& out, const kelpxl::Job::TextLine& line) {
    out << "text: " << (line.universalExit ? "<ESC>%-12345X" : "") << line.text << "\n";
}

int RunDump(Context& ctx, std::vector<std::string>& args) {
    std::string pageText;
    bool missing = false;
    const bool onePage = TakeOption(args, "--page", &pageText, &missing);
    if (missing) return Fail(ctx, "--page needs a page number");
    const bool toFault = TakeFlag(args, "--to-fault");
    long page = 0;
    if (onePage) {
        std::size_t used = 0;
        try {
            page = std::stol(pageText, &used);
        } catch (...) {
            used = 0;
        }
        if (used != pageText.size() || page < 1) return Fail(ctx, "bad page number: " + pageText);
    }
    if (args.size() != 1) return Fail(ctx, "expected one FILE (see --help)");
    std::string bytes;
    std::string why;
    if (!PfReadRegularHostFile(args[0], kMaxJobBytes, true, bytes, why)) return Fail(ctx, why);

    kelpxl::Job job;
    std::string error;
    const bool decoded = kelpxl::DecodeJob(bytes, &job, &error);
    // A job that is only job-control text still starts with the universal
    // exit; a file with neither that nor a stream (a script, a text, the
    // wrong file) is no job, and listing its lines would pass it as one.
    if (decoded && job.streamOffset == std::string::npos &&
        bytes.find("\x1b%-12345X") == std::string::npos) {
        return Fail(ctx, args[0] +
                             " is no print job: it holds neither a universal exit "
                             "(<ESC>%-12345X) nor a PCL XL stream");
    }
    std::ostream& out = *ctx.out;
    if (!onePage) {
        for (const kelpxl::Job::TextLine& line : job.LeadingTextLines()) PrintText(out, line);
    }
    if (!decoded) {
        if (toFault && job.streamOffset != std::string::npos) {
            out << "stream: " << job.stream.header << "\n";
            for (const kelpxl::Operator& op : job.stream.operators)
                out << kelpxl::FormatOperator(op) << "\n";
        }
        return Fail(ctx, args[0] + ": " + error);
    }
    if (job.streamOffset == std::string::npos) {
        if (onePage) return Error(ctx, args[0] + ": the job holds no PCL XL stream");
        return 0;
    }
    if (onePage) {
        const std::vector<kelpxl::PageSpan> pages = kelpxl::Pages(job.stream);
        if (static_cast<std::size_t>(page) > pages.size()) {
            std::ostringstream what;
            what << args[0] << ": the job has " << pages.size() << " page(s), no page " << page;
            return Error(ctx, what.str());
        }
        const kelpxl::PageSpan span = pages[static_cast<std::size_t>(page) - 1];
        const std::size_t last =
            span.end == std::string::npos ? job.stream.operators.size() - 1 : span.end;
        for (std::size_t i = span.begin; i <= last; ++i)
            out << kelpxl::FormatOperator(job.stream.operators[i]) << "\n";
        return 0;
    }
    out << "stream: " << job.stream.header << "\n";
    for (const kelpxl::Operator& op : job.stream.operators)
        out << kelpxl::FormatOperator(op) << "\n";
    for (const kelpxl::Job::TextLine& line : job.TrailingTextLines()) PrintText(out, line);
    return 0;
}

int Run(Context& ctx, std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help") {
        *ctx.out << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string sub = args[0];
    args.erase(args.begin());
    if (sub == "dump") {
        if (!args.empty() && args[0] == "--help") {
            *ctx.out << kUsage;
            return 0;
        }
        return RunDump(ctx, args);
    }
    return Fail(ctx, "unknown pxl subcommand: " + sub + " (see --help)");
}

const KelhostCommand kCommand({"pxl", "dump a PCL XL print job, one operator a line", kUsage,
                               &Run});

}  // namespace
}  // namespace kelhost
