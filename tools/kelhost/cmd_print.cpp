// kelhost print: documents printed through the whole road, as an
// application prints them: drawing script -> the printer's device context
// -> the graphics engine -> the rendering core driver -> kelrender -> the
// spooler's job.  Every script is read and checked before the job starts,
// and a job that fails on the way is taken out of the spooler again, so a
// bad document never leaves half a job behind.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "draw_exec.h"
#include "draw_script.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "host_layout_handler.h"
#include "host_printer_context.h"
#include "image_document.h"
#include "pclxl/pclxl_job.h"
#include "platform/coredriver_render.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "print_job.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

const std::string kUsage = std::string(
                               "usage: kelhost print PRINTER FILE... [-o OUT] [--copies N]\n"
                               "                     [--set FEATURE=OPTION]... [--json]\n"
                               "\n"
                               "Prints the drawing scripts FILE... as one document on PRINTER, "
                               "through the\n"
                               "printer's device context, the graphics engine, the rendering "
                               "core driver and\n"
                               "the render plug-in, into a job of the printer's spooler.  Says "
                               "where the job\n"
                               "went (its id and spool file) and how many pages (BeginPage "
                               "operators of its\n"
                               "PCL XL stream) and bytes it has.\n"
                               "  -o OUT              also copies the job's bytes to the file "
                               "OUT\n"
                               "  --copies N          copies of the document (1 to 9999)\n"
                               "  --set FEATURE=OPTION  a setting for this job only (repeatable;\n"
                               "                      the printer's rules apply as for `kelhost "
                               "set`)\n"
                               "  --json              prints {\"printer\", \"job\", "
                               "\"spoolFile\", \"pages\",\n"
                               "                      \"bytes\", \"output\"} instead\n"
                               "A FILE named .png, .jpg, .jpeg or .bmp is an image: one page, "
                               "fitted to the\n"
                               "printable area with its aspect ratio kept.\n"
                               "Scripts are read whole first: a script that is missing or bad "
                               "stops the\n"
                               "command before anything is printed (exit 2, with the file and "
                               "line); a\n"
                               "call the printer refuses aborts the job, which leaves the "
                               "spooler (exit 1).\n"
                               "The plug-in is $KEL_RENDER_PLUGIN, else the one built with "
                               "kelhost.\n"
                               "\n") +
                           kelhost::script::kScriptHelp;

// The job's DEVMODE: the printer's kept one as the core driver takes it,
// with this job's settings applied.  The kept DEVMODE itself is left as it
// was.
int JobDevmode(Context& ctx, const std::string& printer, std::vector<std::string>& sets,
               std::vector<BYTE>* devmode) {
    HostPrinterContext context;
    if (const int failed = context.Open(ctx, printer, false, false); failed != 0) return failed;
    if (sets.empty()) {
        if (FAILED(PfCoreDriverGetCurrentDevmode(context.CoreHelper(), *devmode)))
            return Error(ctx, "cannot read the DEVMODE of printer \"" + printer + "\"");
        return 0;
    }
    std::vector<FeatureChange> changes;
    if (const int failed = ParseChanges(ctx, sets, 0, changes); failed != 0) return failed;
    Zqpf::CDeviceModelMgr& manager = context.Manager();
    for (FeatureChange& change : changes) {
        if (const int failed = CheckChangeNames(ctx, printer, false, manager, change); failed != 0)
            return failed;
    }
    HostFacade facade(context);
    if (!facade.HasHandler())
        return Error(ctx, "cannot read the constraint rules of printer \"" + printer + "\"");
    for (const FeatureChange& change : changes) {
        if (!facade.DataMgr().ChangeOptionWithMessages(change.feature, change.option,
                                                       facade.Handler(), nullptr)) {
            return Error(ctx, change.feature + "=" + (change.secret ? kSecretMask : change.option) +
                                  " refused by the printer's rules; nothing was printed");
        }
    }
    // The settings go into the DEVMODE as at print time; the job's DEVMODE
    // is made from them without being kept, so the settings given for the
    // job stay the job's.
    if (manager.SaveSettings(manager.GetPrinterHandle(), Zqpf::kSourcePrintTime) != S_OK)
        return Error(ctx, "cannot take the settings of printer \"" + printer + "\"");
    std::string error;
    std::vector<BYTE> taken;
    if (!context.CurrentDevmode(taken, error)) return Error(ctx, error);
    // The core driver takes it as it takes any DEVMODE it is given.
    if (FAILED(PfCoreDriverSetCurrentDevmode(context.CoreHelper(),
                                             reinterpret_cast<const DEVMODEW*>(taken.data()),
                                             static_cast<DWORD>(taken.size()))) ||
        FAILED(PfCoreDriverGetCurrentDevmode(context.CoreHelper(), taken)))
        return Error(ctx, "cannot read the job's DEVMODE back");
    *devmode = std::move(taken);
    return 0;
}

// Reads the scripts again and plays each call as it is read.
bool PlayFiles(HDC dc, const std::vector<std::string>& args, std::string* failure) {
    script::ScriptPlayer player(dc, failure);
    const script::CallSink play = [&player](const script::Call& call, std::string*) {
        return player.One(call);
    };
    for (size_t i = 1; i < args.size(); ++i) {
        script::Document part;
        std::string error;
        if (!image::ParseDocumentFile(args[i], image::PageAreaOf(dc), &part, &error, play)) {
            // The player's own message names the call; a file that changed
            // since it was checked names its line.
            if (failure->empty()) *failure = args[i] + ": " + error;
            return false;
        }
    }
    return player.Finish();
}

void RemoveJob(const std::string& printer, DWORD jobId) {
    if (jobId == 0) return;
    PrinterHandle handle;
    if (handle.Open(Wide(printer), PRINTER_ACCESS_USE) != ERROR_SUCCESS) return;
    SetJobW(handle.get(), jobId, 0, nullptr, JOB_CONTROL_DELETE);
}

int Run(Context& ctx, std::vector<std::string>& args) {
    bool missing = false;
    std::string output;
    const bool toFile = TakeOption(args, "-o", &output, &missing);
    if (missing) return Fail(ctx, "-o needs a file name");
    std::string copiesText;
    const bool copiesGiven = TakeOption(args, "--copies", &copiesText, &missing);
    if (missing) return Fail(ctx, "--copies needs a number");
    long copies = 1;
    if (copiesGiven) {
        char* end = nullptr;
        copies = std::strtol(copiesText.c_str(), &end, 10);
        if (copiesText.empty() || end == nullptr || *end != 0 || copies < 1 || copies > 9999)
            return Fail(ctx, "--copies " + copiesText + ": expected a number from 1 to 9999");
    }
    std::vector<std::string> sets;
    std::string set;
    while (TakeOption(args, "--set", &set, &missing)) sets.push_back(set);
    if (missing) return Fail(ctx, "--set needs FEATURE=OPTION");
    const bool json = TakeFlag(args, "--json");
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.size() < 2) return Fail(ctx, "expected PRINTER and at least one FILE (see --help)");
    const std::string printer = args[0];

    // Every document is read and checked before anything is printed; the
    // calls are not kept: they are read again as they are played, so a long
    // document is never held whole.
    script::Document document;
    const script::CallSink discard = [](const script::Call&, std::string*) { return true; };
    for (size_t i = 1; i < args.size(); ++i) {
        script::Document part;
        std::string error;
        if (!image::ParseDocumentFile(args[i], {}, &part, &error, discard))
            return Fail(ctx, args[i] + ": " + error);
        if (document.name.empty()) document.name = part.name;
        document.pageCount += part.pageCount;
        if (document.pageCount > script::kMaxPages)
            return Fail(ctx, args[i] + ": the document has more than 10000 pages");
    }
    if (document.name.empty()) document.name = std::filesystem::path(args[1]).filename().string();

    std::vector<BYTE> devmode;
    if (const int failed = JobDevmode(ctx, printer, sets, &devmode); failed != 0) return failed;
    if (devmode.size() < sizeof(DEVMODEW)) return Error(ctx, "the job's DEVMODE is too short");
    if (copiesGiven) {
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        dm->dmCopies = static_cast<short>(copies);
        dm->dmFields |= DM_COPIES;
    }

    std::string why;
    if (!PfRegisterRenderingCoreDriver(RenderPluginPath(), &why)) return Error(ctx, why);

    const std::u16string printerName = Wide(printer);
    HDC dc = CreateDCW(nullptr, printerName.c_str(), nullptr,
                       reinterpret_cast<const DEVMODEW*>(devmode.data()));
    PfPrinterDcState state{};
    if (dc == nullptr || !PfGetPrinterDcState(dc, &state)) {
        const DWORD error = GetLastError();
        if (dc != nullptr) DeleteDC(dc);
        PfUnregisterRenderingCoreDriver();
        return Error(ctx, "cannot make a device context with a driver for printer \"" + printer +
                              "\": " + ErrorText(error));
    }
    const std::u16string docName = Wide(document.name);
    DOCINFOW info{sizeof(DOCINFOW), docName.c_str(), nullptr, nullptr, 0};
    const int started = StartDocW(dc, &info);
    PfGetPrinterDcState(dc, &state);
    const DWORD jobId = started > 0 ? state.jobId : 0;
    std::string failure;
    if (started <= 0) {
        failure = "the document could not be started: " + ErrorText(GetLastError());
    } else if (!PlayFiles(dc, args, &failure)) {
        AbortDoc(dc);
    } else if (EndDoc(dc) <= 0) {
        failure = "the document could not be ended: " + ErrorText(GetLastError());
    }
    DeleteDC(dc);
    PfUnregisterRenderingCoreDriver();
    if (!failure.empty()) {
        // Nothing of a failed document stays in the spooler.
        RemoveJob(printer, jobId);
        return Error(ctx, failure + "; the job was removed");
    }

    PrinterHandle handle;
    if (DWORD error = handle.Open(printerName, PRINTER_ACCESS_USE); error != ERROR_SUCCESS)
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));
    DWORD needed = 0;
    GetJobW(handle.get(), jobId, 2, nullptr, 0, &needed);
    std::vector<BYTE> jobBuffer(needed < sizeof(JOB_INFO_2W) ? sizeof(JOB_INFO_2W) : needed);
    if (!GetJobW(handle.get(), jobId, 2, jobBuffer.data(), static_cast<DWORD>(jobBuffer.size()),
                 &needed)) {
        return Error(ctx, "the job " + std::to_string(jobId) + " is not in the spooler");
    }
    const auto* job = reinterpret_cast<const JOB_INFO_2W*>(jobBuffer.data());
    const std::string hostPath = SpoolFileHostPath(ctx.root, jobId);
    std::ifstream in(hostPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kelpxl::Job decoded;
    std::string decodeError;
    size_t pages = 0;
    if (kelpxl::DecodeJob(bytes, &decoded, &decodeError, true)) {
        pages = kelpxl::Pages(decoded.stream).size();
    } else {
        *ctx.err << "kelhost print: warning: the job's stream does not decode: " << decodeError
                 << "\n";
    }
    if (copiesGiven) {
        // Whether the driver took the copies is told by the job itself.
        const std::string key = "@PJL COMMENT ZQJOBINFO JOBCOPIES=";
        for (const std::string& line : decoded.TrailingLines()) {
            if (line.rfind(key, 0) != 0) continue;
            if (line.substr(key.size()) != std::to_string(copies))
                *ctx.err << "kelhost print: note: " << copies << " copies were asked for; the job "
                         << "says " << line.substr(key.size()) << "\n";
        }
    }
    if (toFile) {
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return Error(ctx, "cannot write " + output);
    }
    if (json) {
        *ctx.out << "{\"printer\": " << JsonString(printer) << ", \"job\": " << jobId
                 << ", \"spoolFile\": " << JsonString(SpoolFilePlatformPath(jobId))
                 << ", \"pages\": " << pages << ", \"bytes\": " << bytes.size()
                 << ", \"output\": " << (toFile ? JsonString(output) : std::string("null"))
                 << "}\n";
        return 0;
    }
    *ctx.out << "printed \"" << document.name << "\" on \"" << printer << "\": job " << jobId
             << ", " << pages << (pages == 1 ? " page, " : " pages, ") << bytes.size() << " bytes\n"
             << "spool file: " << SpoolFilePlatformPath(jobId) << " (" << hostPath << ")\n";
    if (job->TotalPages != 0)
        *ctx.out << "the application sent " << job->TotalPages << " page(s)\n";
    if (toFile) *ctx.out << "copied to " << output << "\n";
    return 0;
}

const Command kCommandRecord{"print", "print drawing scripts through the render plug-in", nullptr,
                             &Run};

struct Registrar {
    Registrar() {
        static const std::string usage = kUsage;
        Command command = kCommandRecord;
        command.usage = usage.c_str();
        RegisterCommand(command);
    }
} const kRegistrar;

}  // namespace
}  // namespace kelhost
