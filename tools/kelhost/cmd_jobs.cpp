// kelhost jobs: the print jobs a printer's spooler holds.

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "platform/spooler.h"
#include "print_job.h"
#include "spooler_access.h"

namespace kelhost {

// Job ids are padded to five digits but never cut: id 7 gives 00007.SPL and id 123456 gives
// 123456.SPL. The longest 32-bit id has ten digits, so the path stays well inside the 64
// characters.
std::string SpoolFilePlatformPath(DWORD jobId) {
    char name[64];
    std::snprintf(name, sizeof name, "C:\\Windows\\System32\\spool\\PRINTERS\\%05u.SPL",
                  static_cast<unsigned>(jobId));
    return name;
}

// The same file as SpoolFilePlatformPath names, but below the host folder `root`, for code that
// opens it. Both functions must keep the same %05u.SPL pattern, or the path shown to the user and
// the file read would part.
std::string SpoolFileHostPath(const std::string& root, DWORD jobId) {
    char name[32];
    std::snprintf(name, sizeof name, "%05u.SPL", static_cast<unsigned>(jobId));
    return root + "/c/Windows/System32/spool/PRINTERS/" + name;
}

// The environment wins over the path set at build time, and a bare library name is the last
// resort. A variable that is set but empty counts as not set.
std::string RenderPluginPath() {
    if (const char* path = std::getenv("KEL_RENDER_PLUGIN"); path != nullptr && *path != 0)
        return path;
#ifdef KEL_RENDER_PLUGIN_PATH
    return KEL_RENDER_PLUGIN_PATH;
#else
    return "libkelrender.so";
#endif
}

namespace {

const char kUsage[] =
    "usage: kelhost jobs PRINTER [--json]\n"
    "\n"
    "Lists the print jobs the spooler holds for PRINTER, oldest first: job id,\n"
    "status (spooling, printed, or failed: its process went away before the\n"
    "document ended, and its partial spool file was removed), pages the\n"
    "application sent, bytes, document name and the job's spool file.  --json\n"
    "prints one JSON document:\n"
    "{\"printer\": NAME, \"jobs\": [{\"id\", \"status\", \"pages\", \"bytes\",\n"
    "\"document\", \"spoolFile\"}, ...]}.\n";

std::string StatusText(DWORD status) {
    // The status is a set of bits, so the order decides: a job with both the error and the
    // spooling bit is reported as failed. A job with none of the three is queued.
    if (status & JOB_STATUS_ERROR) return "failed";
    if (status & JOB_STATUS_PRINTED) return "printed";
    if (status & JOB_STATUS_SPOOLING) return "spooling";
    return "queued";
}

int Run(Context& ctx, std::vector<std::string>& args) {
    // Taken out first, since the loop below refuses whatever still begins with two dashes.
    const bool json = TakeFlag(args, "--json");
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.size() != 1) return Fail(ctx, "expected one PRINTER (see --help)");
    const std::string printer = args[0];
    PrinterHandle handle;
    if (DWORD error = handle.Open(Wide(printer), PRINTER_ACCESS_USE); error != ERROR_SUCCESS)
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));
    DWORD needed = 0;
    DWORD count = 0;
    // Asks only for the size; the result is ignored because a call without a buffer fails as soon
    // as there is a job. A real error shows up in the second call.
    EnumJobsW(handle.get(), 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &count);
    // The strings the records point to lie in this buffer too, so it must outlive `jobs`, and
    // `needed` can exceed count times the record size. With no jobs the buffer still has room for
    // one record.
    std::vector<BYTE> buffer(needed < sizeof(JOB_INFO_2W) ? sizeof(JOB_INFO_2W) : needed);
    if (!EnumJobsW(handle.get(), 0, 0xFFFFFFFF, 2, buffer.data(), static_cast<DWORD>(buffer.size()),
                   &needed, &count)) {
        return Error(ctx, "cannot list the jobs of printer \"" + printer +
                              "\": " + ErrorText(GetLastError()));
    }
    const auto* jobs = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
    std::ostream& out = *ctx.out;
    // Comes before the test for no jobs, so that JSON readers get an empty array and not a
    // sentence.
    if (json) {
        out << "{\"printer\": " << JsonString(printer) << ", \"jobs\": [";
        for (DWORD i = 0; i < count; ++i) {
            const JOB_INFO_2W& j = jobs[i];
            out << (i > 0 ? ", " : "") << "{\"id\": " << j.JobId
                << ", \"status\": " << JsonString(StatusText(j.Status))
                << ", \"pages\": " << j.TotalPages << ", \"bytes\": " << j.Size
                << ", \"document\": " << JsonString(Narrow(j.pDocument))
                << ", \"spoolFile\": " << JsonString(SpoolFilePlatformPath(j.JobId)) << "}";
        }
        out << "]}\n";
        return 0;
    }
    if (count == 0) {
        out << "no jobs for printer \"" << printer << "\"\n";
        return 0;
    }
    out << "  id  status    pages      bytes  document / spool file\n";
    for (DWORD i = 0; i < count; ++i) {
        const JOB_INFO_2W& j = jobs[i];
        char line[128];
        std::snprintf(line, sizeof line, "%4u  %-8s %6u %10u  ", static_cast<unsigned>(j.JobId),
                      StatusText(j.Status).c_str(), static_cast<unsigned>(j.TotalPages),
                      static_cast<unsigned>(j.Size));
        // The document name goes straight to the stream, so a long one is not cut by the fixed
        // buffer.
        out << line << Narrow(j.pDocument) << "\n"
            << "                                   " << SpoolFilePlatformPath(j.JobId) << "\n";
    }
    return 0;
}

const KelhostCommand kCommand({"jobs", "list the print jobs of a printer", kUsage, &Run});

}  // namespace
}  // namespace kelhost
