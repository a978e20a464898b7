// kelhost print: documents printed through the whole road, as an
// application prints them: drawing script -> the printer's device context
// -> the graphics engine -> the rendering core driver -> kelrender -> the
// spooler's job.  Every script is read and checked before the job starts,
// and a job that fails on the way is taken out of the spooler again, so a
// bad document never leaves half a job behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automation_script.h"
#include "command.h"
#include "draw_exec.h"
#include "draw_script.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "host_layout_handler.h"
#include "host_printer_context.h"
#include "image_document.h"
#include "platform/ansi_loader.h"
#include "platform/automation.h"
#include "platform/coredriver_render.h"
#include "platform/coredriver_ui.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "print_job.h"
#include "spool_pages.h"
#include "spooler_access.h"
#include "text_document.h"
#include "ui_plugin_module.h"
#include "value_check.h"

namespace kelhost {
namespace {

const char kNoDocument[] =
    "is no document kelhost print takes: it prints drawing scripts (.kds), text documents "
    "(.txt) and images (.png, .jpg, .jpeg, .bmp)";

// Whether the file's first bytes hold a zero byte, as the files of other
// kinds (profiles, archives, programs) do and no script or text does.
bool LooksBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[4096];
    in.read(head, sizeof head);
    return std::memchr(head, 0, static_cast<size_t>(in.gcount())) != nullptr;
}

const std::string kUsage =
    std::string(
        "usage: kelhost print PRINTER FILE... [-o OUT] [--copies N]\n"
        "                     [--set FEATURE=OPTION]... [--font FACE,POINTS] [--json]\n"
        "                     [--script FILE]\n"
        "\n"
        "Prints the drawing scripts, text documents and images FILE... as one "
        "document on\n"
        "PRINTER, through the printer's device context, the graphics "
        "engine, the\n"
        "rendering core driver and the render plug-in, into a job of the "
        "printer's\n"
        "spooler.  Says where the job\n"
        "went (its id and spool file) and how many pages (BeginPage "
        "operators of its\n"
        "PCL XL stream) and bytes it has.\n"
        "  -o OUT              also copies the job's bytes to the file "
        "OUT (a folder,\n"
        "                      or a file whose folder is missing, is refused before\n"
        "                      the job is made; a copy that fails later leaves the\n"
        "                      job spooled, and says where)\n"
        "  --copies N          copies of the document (1 to 9999, and within the\n"
        "                      printer's limits for \"Copies\")\n"
        "  --set FEATURE=OPTION  a setting for this job only (repeatable;\n"
        "                      the printer's rules apply as for `kelhost "
        "set`; only\n"
        "                      settings the job's DEVMODE carries, such "
        "as Duplex,\n"
        "                      Collate, MultipleUp, ImageOrder, "
        "PageOrder, OutputColor,\n"
        "                      not the printer's properties such as DuplexOption;\n"
        "                      each feature once;\n"
        "                      a feature the rules dim out or hide is refused\n"
        "                      as `kelhost set` refuses it, exit 2)\n"
        "  --font FACE,POINTS  the font of text documents: a face of the printer\n"
        "                      or of the machine's Fonts folder (any other is\n"
        "                      refused, exit 2, naming the faces there are)\n"
        "  --script FILE       answers the dialogs the document's events open at\n"
        "                      print time (the user details of accounting, the\n"
        "                      secure-print dialog of a secure job confirmed at\n"
        "                      print time), one verb a line, as `kelhost ui\n"
        "                      --script` reads them:\n") +
    kScriptVerbsHelp +
    std::string(
        "            The script runs all or nothing: its first failing step\n"
        "            (named by its line) ends it, the lines after it do not\n"
        "            run, and the job is removed; so is it when a dialog the\n"
        "            script leaves open is cancelled, a step is left that no\n"
        "            dialog took, or an answer of a message box, menu, file,\n"
        "            colour or font dialog was never used (each named by its\n"
        "            line).  Exit 1 then.\n"
        "  --json              prints {\"printer\", \"job\", "
        "\"spoolFile\", \"pages\",\n"
        "                      \"bytes\", \"output\"} instead\n"
        "A FILE named .txt is a text document (UTF-8), one named .png, .jpg, .jpeg\n"
        "or .bmp an image: one page, fitted to the printable area with its aspect\n"
        "ratio kept; any other is read as a drawing script (.kds), and one that\n"
        "does not read as a script is refused as no document.\n"
        "Scripts are read whole first: a script that is missing or bad "
        "stops the\n"
        "command before anything is printed (exit 2, with the file and "
        "line); a\n"
        "call the printer refuses aborts the job, which leaves the "
        "spooler (exit 1).\n"
        "The render plug-in is $KEL_RENDER_PLUGIN, else the one built "
        "with kelhost;\n"
        "the user-interface plug-in, which answers the document's "
        "events (job\n"
        "information, watermark, header and footer, the print-time "
        "checks and\n"
        "their messages), is $KEL_UI_PLUGIN, else the one built with "
        "kelhost.\n"
        "\n") +
    kelhost::script::kScriptHelp + "\n" + kelhost::textdoc::kTextHelp;

// The stores whose settings the job's DEVMODE does not carry: the printer's
// and its users' settings, and those never kept.
bool NotInTheJob(const std::string& dataType) {
    for (const char* kind :
         {"OEMDM", "PRINTERDATA", "EXTERNAL", "EXTERNAL_PRINTERDATA", "TEMPORARY", "NODATA"})
        if (dataType == kind) return true;
    return false;
}

// The job's DEVMODE: the printer's kept one as the core driver takes it,
// with this job's settings applied.  The kept DEVMODE itself is left as it
// was.
// What the job's settings ask of the printer's storage, read where the
// job's DEVMODE is made: told back when the job came out otherwise.
struct JobTypeAsked {
    std::string jobType;
    std::string hardDisk;
};

int JobDevmode(Context& ctx, const std::string& printer, std::vector<std::string>& sets,
               std::vector<BYTE>* devmode, JobTypeAsked* asked) {
    HostPrinterContext context;
    if (const int failed = context.Open(ctx, printer, false, false); failed != 0) return failed;
    // Also without settings of its own the job's DEVMODE is made as below:
    // the core driver's current one alone holds public fields older than
    // the printer's kept ones (its collation, for one).
    std::vector<FeatureChange> changes;
    if (!sets.empty()) {
        if (const int failed = ParseChanges(ctx, sets, 0, changes); failed != 0) return failed;
    }
    // The settings kept in the private block travel in the job's DEVMODE:
    // the context's manager changes them in its block, which goes into the
    // DEVMODE it makes.
    Zqpf::CDeviceModelMgr& manager = context.Manager();
    for (FeatureChange& change : changes) {
        if (const int failed = CheckChangeNames(ctx, printer, false, manager, change); failed != 0)
            return failed;
        // Limits as for kelhost set: a value the feature cannot hold would
        // be clamped, cut or read as 0 by the driver.
        if (const int failed = CheckChangeValue(ctx, manager, change); failed != 0) return failed;
        if (const int failed = CheckChangeKept(ctx, manager, change, false); failed != 0)
            return failed;
        // A property of the printer (an installable option, kept for the
        // printer however its value is mapped) describes the machine, not
        // the job: changed for one job it would change what the driver
        // believes the printer can do.
        if (manager.IsPrinterProperty(change.feature.c_str()) == 2) {
            return Fail(ctx, change.feature +
                                 " is a property of the printer (an installable option, kept "
                                 "for the printer, not in the job's DEVMODE), so it cannot be "
                                 "set for one job; change it with kelhost set; nothing was "
                                 "printed");
        }
        // A setting kept for the printer or its user, outside the DEVMODE,
        // cannot be one job's alone: it would be dropped without a word.
        std::vector<std::string> kind;
        if (manager.GetFeatureDDAttribute(change.feature, "*OEMDataType:", kind) == S_OK &&
            !kind.empty() && NotInTheJob(kind.front())) {
            return Fail(ctx,
                        change.feature +
                            " is kept outside the job's DEVMODE (\"*OEMDataType: " + kind.front() +
                            "\"), so it cannot be set for one job; change it with kelhost "
                            "set; nothing was printed");
        }
    }
    HostFacade facade(context);
    if (!facade.HasHandler())
        return Error(ctx, "cannot read the constraint rules of printer \"" + printer + "\"");
    for (const FeatureChange& change : changes) {
        // As for kelhost set: a feature the rules dim out or hide (with the
        // changes before it made) is not one this job can be given.
        if (const int failed =
                CheckChangeNotDimmed(ctx, *facade.Handler(), change, "nothing was printed");
            failed != 0)
            return failed;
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
    // Read back: a setting the job's DEVMODE does not hold as given is no
    // setting of the job.
    const std::vector<ChangeNotTaken> notTaken = ChangesNotTaken(manager, changes);
    if (!notTaken.empty()) {
        for (const ChangeNotTaken& line : notTaken)
            *ctx.err << "kelhost print: " << line.message << "\n";
        return Error(ctx, "the job's settings were not made; nothing was printed");
    }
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
    manager.GetOptionString("JobType", asked->jobType);
    manager.GetOptionString("HardDisk", asked->hardDisk);
    return 0;
}

// The job-information word of the kept job a job type asks for; empty for
// a job type that keeps nothing on the printer.
std::string StoredJobTypeOf(const std::string& jobType) {
    if (jobType == "SecurePrint") return "SECURITY";
    if (jobType == "SamplePrint") return "PROOF";
    if (jobType == "DelayedPrint") return "DELAY";
    if (jobType == "SaveToMailBox") return "PERSONALBOX";
    return {};
}

// A job that asked to be kept on the printer and came out as an ordinary
// one (the driver prints it as a normal job when the printer lacks the
// storage the job type needs): the user is told, not left to find out at
// the printer.
void NoteJobTypeChanged(Context& ctx, const JobTypeAsked& asked,
                        const std::vector<std::string>& trailingLines) {
    const std::string wanted = StoredJobTypeOf(asked.jobType);
    if (wanted.empty()) return;
    const std::string key = "@PJL COMMENT ZQJOBINFO STOREDJOBTYPE=";
    for (const std::string& line : trailingLines) {
        if (line.rfind(key, 0) != 0) continue;
        const std::string stored = line.substr(key.size());
        if (stored == wanted) return;
        *ctx.err << "kelhost print: note: JobType=" << asked.jobType << " was asked for; the job "
                 << "prints as " << (stored == "IMMEDIATE" ? "a normal job" : stored)
                 << " (STOREDJOBTYPE=" << stored << ")"
                 << (asked.hardDisk == "True" ? ""
                                              : ": the printer has no hard disk to keep it "
                                                "(HardDisk=" +
                                                    asked.hardDisk + ")")
                 << "\n";
        return;
    }
}

// The text documents' bytes as they were checked, kept so that a text is
// read once and counted and printed from the bytes checked.  Texts past
// kMaxTextBytes in all are not kept (many long texts are not held at once):
// they are read again where they are counted and printed, and their
// reading is checked again there.
struct KeptTexts {
    std::vector<std::string> bytes;  // by argument
    std::vector<bool> kept;
    std::uint64_t total = 0;

    void Keep(size_t i, std::string&& text) {
        if (bytes.size() <= i) {
            bytes.resize(i + 1);
            kept.resize(i + 1, false);
        }
        if (total + text.size() > textdoc::kMaxTextBytes) return;
        total += text.size();
        bytes[i] = std::move(text);
        kept[i] = true;
    }
    // The text of argument i: the bytes kept, else read again into
    // `scratch`.  False with the reason.
    bool Text(const std::vector<std::string>& args, size_t i, std::string* scratch,
              std::string_view* text, std::string* error) const {
        if (i < kept.size() && kept[i]) {
            *text = bytes[i];
            return true;
        }
        if (!textdoc::ReadFile(args[i], scratch, error)) return false;
        *text = *scratch;
        return true;
    }
};

// Reads the scripts again and plays each call as it is read.
// A file whose own reading fails while it is played (a JPEG whose image
// data proves damaged is only read then, or a file changed since it was
// checked) sets *fileFault: the file is refused, not the printer.
bool PlayFiles(HDC dc, const std::vector<std::string>& args, const KeptTexts& texts,
               const textdoc::TextOptions& text, std::string* failure, bool* fileFault) {
    script::ScriptPlayer player(dc, failure);
    const script::CallSink play = [&player](const script::Call& call, std::string*) {
        return player.One(call);
    };
    for (size_t i = 1; i < args.size(); ++i) {
        if (textdoc::IsTextDocument(args[i])) {
            std::string error, scratch;
            if (!player.Finish()) return false;
            std::string_view bytes;
            if (!texts.Text(args, i, &scratch, &bytes, &error) ||
                !textdoc::Print(dc, bytes, text, &error))
                return *failure = args[i] + ": " + error, false;
            continue;
        }
        script::Document part;
        std::string error;
        if (!image::ParseDocumentFile(args[i], image::PageAreaOf(dc), &part, &error, play)) {
            // The player's own message names the call; a file that changed
            // since it was checked names its line.
            if (failure->empty()) {
                *failure = args[i] + ": " + error;
                *fileFault = true;
            }
            return false;
        }
    }
    return player.Finish();
}

// What the printing thread hands back.
struct PrintRun {
    DWORD jobId = 0;
    std::string failure;
    // The document refused before its job started (nothing was spooled).
    std::string refusal;
    // The failure is the document's own, found while it was played.
    bool fileFault = false;
    bool noContext = false;
    DWORD contextError = 0;
};

// Why the copy of the job cannot be written to `output` (a host path), or
// empty: a folder cannot be a copy, and a copy needs its folder.
std::string OutputRefusal(const std::string& output) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (output.empty()) return "no file named";
    const fs::path path(output);
    if (fs::is_directory(path, error)) return "is a folder, not a file";
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::exists(folder, error)) return "its folder " + folder.string() + " does not exist";
    if (!fs::is_directory(folder, error)) return folder.string() + " is not a folder";
    if (::access(folder.c_str(), W_OK) != 0 ||
        (fs::exists(path, error) && ::access(path.c_str(), W_OK) != 0))
        return std::string("cannot be written: ") + std::strerror(errno);
    return {};
}

void RemoveJob(const std::string& printer, DWORD jobId) {
    if (jobId == 0) return;
    PrinterHandle handle;
    if (handle.Open(Wide(printer), PRINTER_ACCESS_USE) != ERROR_SUCCESS) return;
    SetJobW(handle.get(), jobId, 0, nullptr, JOB_CONTROL_DELETE);
}

// Copies the job's bytes to the user's file.  A job carries job-control
// values (passwords and passcodes in the form the printer decodes): the copy
// is readable by its owner alone, whatever the umask, as the spool file is.
bool CopyJobOut(const std::string& job, const std::string& output) {
    std::ifstream in(job, std::ios::binary);
    if (!in) return false;
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat info {};
    // Only a file of the user's own is changed: a device named as the
    // output keeps its modes.
    bool ok = ::fstat(fd, &info) == 0 && (!S_ISREG(info.st_mode) || ::fchmod(fd, 0600) == 0);
    std::vector<char> chunk(65536);
    while (ok && in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(in.gcount());
        for (size_t put = 0; ok && put < got;) {
            const ssize_t n = ::write(fd, chunk.data() + put, got - put);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) put += static_cast<size_t>(n);
        }
    }
    // The error of the step that failed is the one reported.
    const int error = ok ? 0 : errno;
    if (::close(fd) != 0) return false;
    if (!ok || in.bad()) errno = error != 0 ? error : EIO;
    return ok && !in.bad();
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
    // The copies are a setting like the others: the printer's limits and
    // rules apply to them (before the --set changes, which may change them
    // again).
    if (copiesGiven) sets.insert(sets.begin(), "Copies=" + std::to_string(copies));
    if (missing) return Fail(ctx, "--set needs FEATURE=OPTION");
    std::string fontText;
    const bool fontGiven = TakeOption(args, "--font", &fontText, &missing);
    if (missing) return Fail(ctx, "--font needs FACE,POINTS");
    textdoc::TextOptions textOptions;
    if (std::string why; fontGiven && !textdoc::ParseFont(fontText, &textOptions, &why))
        return Fail(ctx, why);
    const bool json = TakeFlag(args, "--json");
    std::string scriptFile;
    const bool hasScript = TakeOption(args, "--script", &scriptFile, &missing);
    if (missing) return Fail(ctx, "--script needs a file");
    std::vector<ScriptLine> scriptLines;
    if (hasScript && !ReadAutomationScript(ctx, scriptFile, scriptLines)) return 2;
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.size() < 2) return Fail(ctx, "expected PRINTER and at least one FILE (see --help)");
    const std::string printer = args[0];
    // The copy's place is checked before a job is made: a copy that cannot
    // be written would otherwise fail only once the job is spooled.
    if (toFile) {
        if (std::string why = OutputRefusal(output); !why.empty())
            return Fail(ctx, "-o " + output + ": " + why + "; nothing was printed");
    }

    // Every document is read and checked before anything is printed; the
    // calls are not kept: they are read again as they are played, so a long
    // document is never held whole.
    script::Document document;
    KeptTexts texts;
    const script::CallSink discard = [](const script::Call&, std::string*) { return true; };
    for (size_t i = 1; i < args.size(); ++i) {
        script::Document part;
        std::string error, textBytes;
        const bool text = textdoc::IsTextDocument(args[i]);
        const bool picture = !text && image::IsImageDocument(args[i]);
        if (!(text      ? textdoc::CheckFile(args[i], &part, &textBytes, &error)
              : picture ? image::ParseImageFile(args[i], {}, &part, &error, {})
                        : image::ParseDocumentFile(args[i], {}, &part, &error, discard))) {
            // Any other name is read as a drawing script; a binary file
            // that is none of the kinds is said to be so, not blamed for
            // its first line.
            if (!text && !picture && LooksBinary(args[i]))
                return Fail(ctx, args[i] + ": " + kNoDocument +
                                     " (read as a drawing script: " + error + ")");
            return Fail(ctx, args[i] + ": " + error);
        }
        if (text) texts.Keep(i, std::move(textBytes));
        // A script that draws nothing would spool a job of no page.
        if (!text && part.pageCount == 0)
            return Fail(ctx, args[i] + ": the script draws nothing: there is no page to print");
        if (document.name.empty()) document.name = part.name;
        document.pageCount += part.pageCount;
        if (document.pageCount > script::kMaxPages)
            return Fail(ctx, args[i] + ": the document has more than 10000 pages");
    }
    if (document.name.empty()) document.name = std::filesystem::path(args[1]).filename().string();

    std::vector<BYTE> devmode;
    JobTypeAsked asked;
    if (const int failed = JobDevmode(ctx, printer, sets, &devmode, &asked); failed != 0)
        return failed;
    if (devmode.size() < sizeof(DEVMODEW)) return Error(ctx, "the job's DEVMODE is too short");
    if (copiesGiven) {
        // The setting put the number into the DEVMODE (a later --set may
        // have changed it); the application says it chose it.
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        copies = dm->dmCopies;
        dm->dmFields |= DM_COPIES;
    }

    std::string why;
    if (!PfRegisterRenderingCoreDriver(RenderPluginPath(), &why)) return Error(ctx, why);
    // Every document event of the job's device context goes to the
    // user-interface plug-in; its messages are answered as the host answers
    // every message box.  What it writes as debug output is not the
    // command's output.
    PfSetDebugOutputSink([](const std::string&) {});
    if (!PfRegisterUiCoreDriver(UiPluginPath(), &why)) {
        PfUnregisterRenderingCoreDriver();
        return Error(ctx, why);
    }

    const std::u16string printerName = Wide(printer);
    // The application prints on a thread of its own: the dialogs the
    // document events open at print time run their modal loops there, and
    // the script's steps are taken by those loops.
    pfui::Reset();
    ScriptRun scriptRun("print", *ctx.out);
    scriptRun.Begin(true);
    scriptRun.Queue(scriptFile, scriptLines);
    PrintRun run;
    std::thread printing([&] {
        HDC dc = CreateDCW(nullptr, printerName.c_str(), nullptr,
                           reinterpret_cast<const DEVMODEW*>(devmode.data()));
        PfPrinterDcState state{};
        if (dc == nullptr || !PfGetPrinterDcState(dc, &state)) {
            run.noContext = true;
            run.contextError = GetLastError();
            if (dc != nullptr) DeleteDC(dc);
            return;
        }
        // Text is laid out on the printer's own page and font: its pages
        // are counted here, before the job starts, as those of scripts
        // were counted when they were checked.
        int pages = document.pageCount;
        // A face asked for that is not there is refused before the job:
        // the font mapper would print the text in another one.
        if (fontGiven && !textdoc::CheckFace(dc, textOptions.face, &run.refusal)) {
            DeleteDC(dc);
            return;
        }
        for (size_t i = 1; i < args.size(); ++i) {
            if (!textdoc::IsTextDocument(args[i])) continue;
            int textPages = 0;
            std::string error, scratch;
            std::string_view bytes;
            if (!texts.Text(args, i, &scratch, &bytes, &error) ||
                !textdoc::CountPages(dc, bytes, textOptions, &textPages, &error)) {
                run.refusal = args[i] + ": " + error;
            } else if ((pages += textPages) > script::kMaxPages) {
                run.refusal = args[i] + ": the document has more than 10000 pages";
            }
            if (!run.refusal.empty()) {
                DeleteDC(dc);
                return;
            }
        }
        const std::u16string docName = Wide(document.name);
        DOCINFOW info{sizeof(DOCINFOW), docName.c_str(), nullptr, nullptr, 0};
        const int started = StartDocW(dc, &info);
        PfGetPrinterDcState(dc, &state);
        run.jobId = started > 0 ? state.jobId : 0;
        if (started <= 0) {
            // The spooler's own file errors: what stood in the way of the
            // job's spool file.
            const DWORD error = GetLastError();
            const bool spoolFile =
                error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_PATH_NOT_FOUND;
            run.failure = "the document could not be started: " +
                          std::string(spoolFile ? "cannot make the job's spool file in "
                                                  "C:\\Windows\\System32\\spool\\PRINTERS: "
                                                : "") +
                          ErrorText(error);
        } else if (!PlayFiles(dc, args, texts, textOptions, &run.failure, &run.fileFault)) {
            AbortDoc(dc);
        } else if (EndDoc(dc) <= 0) {
            run.failure = "the document could not be ended: " + ErrorText(GetLastError());
        }
        DeleteDC(dc);
    });
    printing.join();
    scriptRun.End();
    const size_t unused = pfui::PendingSteps();
    const std::vector<std::string>& promptFailures = scriptRun.Failures();
    for (const std::string& message : promptFailures)
        *ctx.err << "kelhost print: " << message << "\n";
    if (unused != 0)
        *ctx.err << "kelhost print: " << unused
                 << " script step(s) left: no dialog was shown to take them\n";
    // An answer queued for a box or dialog that never came: the script
    // expected a print that did not go as written.
    const bool unusedAnswers =
        promptFailures.empty() && unused == 0 && scriptRun.ReportUnusedAnswers(*ctx.err);
    pfui::Reset();
    PfUnregisterUiCoreDriver();
    PfUnregisterRenderingCoreDriver();
    if (run.noContext) {
        return Error(ctx, "cannot make a device context with a driver for printer \"" + printer +
                              "\": " + ErrorText(run.contextError));
    }
    if (!run.refusal.empty()) return Fail(ctx, run.refusal);
    const DWORD jobId = run.jobId;
    std::string failure = run.failure;
    if (failure.empty() && (!promptFailures.empty() || unused != 0 || unusedAnswers)) {
        // The script did not go as written: the job is not kept as if it had.
        failure = "the script of the print-time dialogs did not run as written";
    }
    // A job that failed for want of room says so, and where, whichever
    // write of the driver or the spooler found none.
    if (!failure.empty() && failure.find("the disk is full") == std::string::npos &&
        !PfMachineDiskFullAt().empty())
        failure = ErrorText(ERROR_DISK_FULL) + ": " + failure;
    if (!failure.empty()) {
        // Nothing of a failed document stays in the spooler.
        RemoveJob(printer, jobId);
        if (run.fileFault) return Fail(ctx, failure + "; the job was removed");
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
    // Read once, in pieces: a long job is never held whole.
    SpooledJob spooled;
    std::string decodeError;
    if (!ReadSpooledJob(hostPath, &spooled, &decodeError))
        *ctx.err << "kelhost print: warning: the job's stream does not decode: " << decodeError
                 << "\n";
    const size_t pages = spooled.pages;
    if (copiesGiven && !spooled.trailingLines.empty()) {
        // Whether the driver took the copies is told by the job itself: the
        // printer makes JOBCOPIES times PAGECOPIES of what the stream holds;
        // copies the driver made itself are in the stream, and both say 1.
        const std::string key = "@PJL COMMENT ZQJOBINFO ";
        long jobCopies = 1, pageCopies = 1, physical = 0, logical = 0, nup = 1;
        for (const std::string& line : spooled.trailingLines) {
            if (line.rfind(key, 0) != 0) continue;
            const std::string item = line.substr(key.size());
            const size_t equals = item.find('=');
            if (equals == std::string::npos) continue;
            const std::string name = item.substr(0, equals);
            const long value = std::strtol(item.c_str() + equals + 1, nullptr, 10);
            if (name == "JOBCOPIES") jobCopies = value;
            if (name == "PAGECOPIES") pageCopies = value;
            if (name == "PHYSICALPAGES") physical = value;
            if (name == "LOGICALPAGES") logical = value;
            if (name == "NUP" && value > 0) nup = value;
        }
        long made = jobCopies * pageCopies;
        if (made == 1 && copies > 1 && logical > 0 &&
            physical >= copies * ((logical + nup - 1) / nup))
            made = copies;
        if (made != copies)
            *ctx.err << "kelhost print: note: " << copies << " copies were asked for; the job "
                     << "makes " << made << "\n";
    }
    NoteJobTypeChanged(ctx, asked, spooled.trailingLines);
    if (toFile) {
        if (!CopyJobOut(hostPath, output)) {
            // The job itself was made: it stays in the spooler, and the
            // user is told where, so that it is not printed twice.
            return Error(ctx, "cannot write " + output + ": " + std::strerror(errno) +
                                  "; the job stays spooled as job " + std::to_string(jobId) + " (" +
                                  SpoolFilePlatformPath(jobId) + ")");
        }
    }
    if (json) {
        *ctx.out << "{\"printer\": " << JsonString(printer) << ", \"job\": " << jobId
                 << ", \"spoolFile\": " << JsonString(SpoolFilePlatformPath(jobId))
                 << ", \"pages\": " << pages << ", \"bytes\": " << spooled.bytes
                 << ", \"output\": " << (toFile ? JsonString(output) : std::string("null"))
                 << "}\n";
        return 0;
    }
    *ctx.out << "printed \"" << document.name << "\" on \"" << printer << "\": job " << jobId
             << ", " << pages << (pages == 1 ? " page, " : " pages, ") << spooled.bytes
             << " bytes\n"
             << "spool file: " << SpoolFilePlatformPath(jobId) << " (" << hostPath << ")\n";
    if (job->TotalPages != 0)
        *ctx.out << "the application sent " << job->TotalPages << " page(s)\n";
    if (toFile) *ctx.out << "copied to " << output << "\n";
    return 0;
}

const Command kCommandRecord{"print",
                             "print drawing scripts, text documents and images through the "
                             "render plug-in",
                             nullptr, &Run};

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
