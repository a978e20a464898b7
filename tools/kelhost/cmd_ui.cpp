// kelhost ui: plays the core driver's DocumentPropertySheets or
// DevicePropertySheets for an installed printer through the common
// property-sheet host, with the user-interface plug-in loaded from its
// shared object and reached through its exports.  The sheet's pages and
// controls can be printed as a text tree, a script of the automation's
// actions drives the sheet, and what the sheet saves on OK is kept for the
// next process (the printer's DEVMODE as the host keeps it, the settings
// stores as the plug-in writes them).
//
// The plug-in is loaded as the core driver loads it: its shared object
// (KEL_UI_PLUGIN, else the one built with kelhost), DllGetClassObject, the
// class factory, then the OEM UI interface.  It takes the platform layer
// from kelhost, so its windows, templates, message boxes and modules are the
// ones the host's window layer and automation driver hold.  The host checks
// the sheet's layout against its dialog templates over a data manager of
// its own (HostSheetFacade), never through the plug-in's objects.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "automation_script.h"
#include "command.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/layout/layout_check.h"
#include "host_layout_handler.h"
#include "host_printer_context.h"
#include "platform/adc_standin.h"
#include "platform/ansi_loader.h"
#include "platform/automation.h"
#include "platform/commdlg.h"
#include "platform/compstui.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "platform/propsheet.h"
#include "sheet_readback.h"
#include "spooler_access.h"
#include "ui_plugin_module.h"

namespace kelhost {
namespace {

const std::string kUsage =
    std::string(
        "usage: kelhost ui PRINTER document|device [--script FILE] [--show]\n"
        "                  [--from preferences|defaults|application] [--ps]\n"
        "                  [--device FILE]\n"
        "\n"
        "Opens the printer's document-properties or printer-properties sheet as\n"
        "the core driver does, with the pages of the user-interface plug-in.\n"
        "\n"
        "  --show    prints the sheet's pages and their controls as a text tree\n"
        "            (class, id, layout name, text, and the states checked,\n"
        "            disabled, hidden; the rows of lists and combo boxes, and\n"
        "            behind \"greyed:\" the rows drawn greyed, options that\n"
        "            cannot be chosen now), each page as it is first shown,\n"
        "            then the dialogs open over it\n"
        "  --script FILE\n"
        "            applies the automation's actions, one per line (blank lines\n"
        "            and lines starting with # are skipped):\n") +
    kScriptVerbsHelp +
    std::string(
        "            A line that does not parse is reported with its line\n"
        "            number before anything runs.  The script runs all or nothing:\n"
        "            the first step that fails (a missing control or row, a page\n"
        "            or window that is not there, a change the sheet turns back,\n"
        "            named with why: the message it showed, a greyed row, or\n"
        "            what a text beside the control now says)\n"
        "            ends the run with its line number, the lines after it do not\n"
        "            run, the sheet closes as\n"
        "            Cancel and nothing is saved.  A set into an edit is judged\n"
        "            when the focus leaves the box: a warning or error message\n"
        "            no answer line waited for, or a value the box no longer\n"
        "            holds (other than the same number written anew or rounded\n"
        "            to the box's unit), fails it then, naming the box and\n"
        "            quoting the message.  A script must end the sheet\n"
        "            (ok or cancel).  An answer of a message box, menu, file,\n"
        "            colour or font dialog that no window took by the end fails\n"
        "            the run (exit 1), named by its line (what an OK saved stays\n"
        "            saved).  Scripts and device files are read only when they\n"
        "            are regular files of at most 1 MiB, 10000 lines and 4096\n"
        "            bytes a line.\n"
        "  --from    where a document sheet is opened from: the printing\n"
        "            preferences (the default), the printing defaults, or an\n"
        "            application (launch contexts 2, 1 and 3)\n"
        "  --ps      plays the PostScript core driver over the printer's PPD\n"
        "  --device FILE\n"
        "            the printer answers the driver's questions about its\n"
        "            configuration from this device script (a stand-in for the\n"
        "            maker's communication library, whose file the driver names\n"
        "            with \"*DriverADCDLL:\"): one statement a line,\n"
        "              open ok|fail | select CODE | result CODE\n"
        "              string NAME TEXT | bool NAME 0|1 | int NAME N\n"
        "              fail NAME CODE | trays plain|ex|both | traycount N\n"
        "              tray WIDTH LENGTH CODE TYPE COLOUR\n"
        "            Without it the printer answers nothing.\n"
        "\n"
        "Without a script the sheet closes with Cancel after --show, and nothing\n"
        "is saved.  On OK the plug-in saves its settings and the printer's DEVMODE\n"
        "is kept, so that `kelhost settings PRINTER` shows the change; a sheet\n"
        "cancelled after Apply keeps what the last Apply saved and drops what was\n"
        "changed after it.  The printing defaults' sheet (--from defaults) keeps\n"
        "the printer's own DEVMODE, the others the user's, which starts from the\n"
        "printer's.  The\n"
        "settings are then read back as the next process reads them: every setting\n"
        "the sheet held at OK that they do not hold is named on stderr (a secret\n"
        "without its value), \"settings saved\" is not printed and the exit code is\n"
        "1.  A sheet's working state is no setting.  Message\n"
        "boxes are answered as everywhere in kelhost (--answer, the terminal, the\n"
        "default button).  Exit codes: 0 done, 1 the sheet failed (a failed step,\n"
        "a layout that names a template or item its library lacks, a plug-in that\n"
        "cannot be loaded), 2 bad input.\n"
        "\n"
        "The user-interface plug-in is the shared object $KEL_UI_PLUGIN, else the\n"
        "one built with kelhost.\n");

struct ReleasePlugin {
    void operator()(IPrintOemUI2* p) const {
        if (p) p->Release();
    }
};

int Run(Context& ctx, std::vector<std::string>& args) {
    std::string script, from;
    bool missing = false;
    const bool hasScript = TakeOption(args, "--script", &script, &missing);
    if (missing) return Fail(ctx, "--script needs a file");
    TakeOption(args, "--from", &from, &missing);
    if (missing) return Fail(ctx, "--from needs a value");
    std::string deviceScript;
    const bool hasDevice = TakeOption(args, "--device", &deviceScript, &missing);
    if (missing) return Fail(ctx, "--device needs a file");
    const bool show = TakeFlag(args, "--show");
    const bool ps = TakeFlag(args, "--ps");
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.size() != 2) return Fail(ctx, "expected PRINTER and document or device");
    const std::string printer = args[0];
    const std::string kind = args[1];
    if (kind != "document" && kind != "device")
        return Fail(ctx, "expected document or device, not " + kind);
    const bool document = kind == "document";
    if (from.empty()) from = "preferences";
    if (from != "preferences" && from != "defaults" && from != "application")
        return Fail(ctx, "--from " + from + ": expected preferences, defaults or application");
    if (!document && from != "preferences") return Fail(ctx, "--from is for document sheets");

    std::vector<ScriptLine> lines;
    if (hasScript && !ReadAutomationScript(ctx, script, lines)) return 2;

    PrinterHandle handle;
    DWORD error = handle.Open(Wide(printer), PRINTER_ALL_ACCESS);
    if (error == ERROR_ACCESS_DENIED) error = handle.Open(Wide(printer), PRINTER_ACCESS_USE);
    if (error != ERROR_SUCCESS)
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));

    // The core driver played, over the printer's model file.
    std::u16string modelFile;
    if (ps) {
        modelFile = Zqpf::GetDependentFilePath(handle.get(), u".ppd");
    } else {
        Zqpf::CDriverInfo3 info(handle.get());
        const DRIVER_INFO_3W* record = info.GetBuffer();
        if (record != nullptr && record->pDataFile != nullptr) modelFile = record->pDataFile;
    }
    if (modelFile.empty())
        return Error(ctx, "printer \"" + printer + "\" has no model file for this core driver");
    IUnknown* rawHelper = nullptr;
    std::string diagnostic;
    if (FAILED(PfCreateCoreHelper(ps ? PfCoreDriverKind::PostScript : PfCoreDriverKind::Unidrv,
                                  modelFile.c_str(), &rawHelper, &diagnostic)))
        return Error(ctx, "cannot read " + Narrow(modelFile) + ": " + diagnostic);
    std::unique_ptr<IUnknown, ReleaseUnknown> helper(rawHelper);

    // The plug-in, loaded from its shared object, through its class factory.
    IClassFactory* factory = nullptr;
    {
        std::string why;
        if (FAILED(LoadUiClassFactory(UiPluginPath(), CLSID_OEMUI, &factory, why)))
            return Error(ctx, why);
    }
    void* instance = nullptr;
    const HRESULT made = factory->CreateInstance(nullptr, IID_IPrintOemUI, &instance);
    factory->Release();
    if (FAILED(made) || instance == nullptr)
        return Error(ctx, "the user-interface plug-in made no object");
    // The sheet edits the public fields of the host's DEVMODE, which stands
    // for the core driver's own: what an option set changes in the core
    // driver's public fields (the paper of a paper size, the resolution) is
    // brought into it at once, as one DEVMODE would hold it.
    std::vector<BYTE> devmode;
    SyncedCoreHelper synced(helper.get(), devmode);
    IUnknown* sheetHelper = synced.Make(helper.get(), ps);
    if (sheetHelper == nullptr) return Error(ctx, "the core driver has no helper of its kind");
    std::unique_ptr<IPrintOemUI2, ReleasePlugin> plugin(static_cast<IPrintOemUI2*>(instance));
    plugin->PublishDriverInterface(sheetHelper);
    plugin->PublishDriverInterface(helper.get());
    IPrintOemUI2* entry = plugin.get();
    PfCoreDriverSetPlugInDevMode(
        helper.get(), handle.get(),
        [entry](DWORD mode, POEMDMPARAM param) { return entry->DevMode(mode, param); });

    // A printer's first DEVMODE starts at its description's defaults, as
    // every other command makes it: the core driver's bare default would
    // save other values (Collate off) when the sheet is confirmed.
    // The printing defaults' sheet edits the printer's own default DEVMODE;
    // every other sheet the user's own, which starts from the printer's.
    const DevmodeScope scope =
        document && from == "defaults" ? DevmodeScope::PrinterDefaults : DevmodeScope::User;
    {
        std::error_code ec;
        const bool kept =
            scope == DevmodeScope::User
                ? std::filesystem::exists(DevmodeFile(ctx.root, printer, ps), ec) ||
                      std::filesystem::exists(LegacyDevmodeFile(ctx.root, printer, ps), ec)
                : std::filesystem::exists(PrinterDefaultsDevmodeFile(ctx.root, printer, ps), ec);
        if (!kept) {
            HostPrinterContext first;
            if (const int failed = first.Open(ctx, printer, ps, true, scope); failed != 0)
                return failed;
        }
    }

    // The printer's DEVMODE as the host keeps it, with the plug-in's block,
    // read and (on OK) written back under the printer's settings lock, so a
    // change made meanwhile by another process is not lost.
    SettingsLock lock;
    {
        std::string lockError;
        if (!lock.Acquire(ctx.root, printer, lockError)) return Error(ctx, lockError);
    }
    std::filesystem::path devmodeFile;
    if (const int failed = TakeHostDevmode(ctx, printer, ps, helper.get(), false, devmodeFile,
                                           devmode, nullptr, scope);
        failed != 0)
        return failed;
    synced.Rebase();
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    const size_t blockOffset = static_cast<size_t>(dm->dmSize) + PF_CORE_PRIVATE_SIZE;
    if (devmode.size() <= blockOffset)
        return Error(ctx, "the DEVMODE of printer \"" + printer + "\" holds no plug-in block");

    std::u16string printerName = Wide(printer);
    OEMUIPSPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = handle.get();
    param.pPrinterName = printerName.data();
    param.pPublicDM = dm;
    param.pOEMDM = devmode.data() + blockOffset;
    if (document && from != "application") param.dwFlags |= DM_USER_DEFAULT;

    // The owner chain the sheet is opened from.
    std::vector<pfui::OwnerLevel> levels;
    if (!document) {
        levels = {{u"Printers", nullptr}, {printerName + u" Properties", nullptr}};
    } else if (from == "defaults") {
        levels = {{u"Printers", nullptr}, {printerName + u" Printing Defaults", nullptr}};
    } else if (from == "preferences") {
        levels = {{u"Printers", nullptr}, {printerName + u" Printing Preferences", nullptr}};
    } else {
        levels = {{u"Application", nullptr}};
    }
    HWND owner = pfui::BuildOwnerChain(levels);

    // A script runs all or nothing: its first failing step ends the run,
    // named by its line; the steps after it are dropped, every window
    // left open closes as Cancel, and nothing is kept.  What fails after
    // that only follows from the first failure and is not reported.
    pfui::Reset();
    pfui::SetMode(hasScript ? pfui::Mode::Strict : pfui::Mode::Lenient);
    ScriptRun scriptRun("ui", *ctx.out);
    scriptRun.Begin(hasScript);

    // The host's own facade over the printer's layout, for the check of the
    // layout against its templates.
    HostSheetFacade facade;
    {
        std::string why;
        if (!facade.Open(handle.get(), helper.get(), ps, devmode, blockOffset, why))
            return Error(ctx, "printer \"" + printer + "\": " + why);
    }
    // The printer's answers, from the device script, under the path the
    // driver loads the maker's communication library from.
    std::u16string deviceLibrary;
    if (hasDevice) {
        std::string text, unread;
        if (!ReadBoundedScriptFile(deviceScript, text, unread))
            return Fail(ctx, "the device script " + unread);
        std::string library;
        Zqpf::CDriverInfo3 driver(handle.get());
        const DRIVER_INFO_3W* files = driver.GetBuffer();
        std::u16string first =
            files != nullptr && files->pDependentFiles != nullptr ? files->pDependentFiles : u"";
        const size_t slash = first.find_last_of(u"\\/");
        if (facade.DataMgr().GetGlobalAttributeString("*DriverADCDLL:", library) != S_OK ||
            library.empty() || slash == std::u16string::npos)
            return Fail(ctx, "printer \"" + printer + "\" names no communication library");
        deviceLibrary = first.substr(0, slash + 1) + Wide(library);
        std::string why;
        if (!pfadc::InstallStandIn(deviceLibrary, text, why))
            return Fail(ctx, deviceScript + ": " + why);
    }
    struct StandInRemoval {
        const std::u16string& path;
        ~StandInRemoval() {
            if (!path.empty()) pfadc::RemoveStandIn(path);
        }
    } standInRemoval{deviceLibrary};
    std::vector<std::string> layoutProblems;
    bool pluginFailed = false;
    // The DEVMODE the core driver keeps: its own part as it holds it, the
    // public fields and the plug-in's block as the sheet left them, with
    // what its own calls changed last (its user-interface face sets options
    // unseen by the helper's).
    auto keptImage = [&]() {
        synced.Sync();
        std::vector<BYTE> current;
        if (SUCCEEDED(PfCoreDriverGetCurrentDevmode(helper.get(), current)) &&
            current.size() == devmode.size()) {
            for (size_t i = 0; i < current.size(); ++i) {
                const bool sizes = i >= offsetof(DEVMODEW, dmSize) &&
                                   i < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
                const bool core = i >= dm->dmSize && i < blockOffset;
                if (!sizes && !core) current[i] = devmode[i];
            }
        } else {
            current = devmode;
        }
        return current;
    };
    // What the last apply saved: a sheet cancelled after Apply keeps that,
    // and drops what was changed after it, as the platform's sheets do.
    std::vector<BYTE> appliedImage;
    PfComPropSheetHost host(owner);
    auto ownerCall = [&](PPROPSHEETUI_INFO info, LPARAM lParam) -> LONG {
        const HRESULT result = document ? plugin->DocumentPropertySheets(info, lParam)
                                        : plugin->DevicePropertySheets(info, lParam);
        if (info->Reason == PROPSHEETUI_REASON_SET_RESULT) appliedImage = keptImage();
        if (info->Reason != PROPSHEETUI_REASON_INIT) return static_cast<LONG>(result);
        // The core driver's own answer to INIT; a layout whose templates do
        // not fit it ends the sheet before it is shown.
        pluginFailed = FAILED(result);
        layoutProblems =
            Zqpf::CheckLayoutTemplates(&facade.DataMgr(), document ? "DOCPROP" : "DEVPROP");
        return layoutProblems.empty() && !pluginFailed ? 1 : 0;
    };

    if (show) scriptRun.QueueShow("show the sheet");
    scriptRun.Queue(script, lines);

    const PfComPropSheetRun run = host.Run(ownerCall, reinterpret_cast<LPARAM>(&param));
    scriptRun.End();
    const std::vector<std::string>& failures = scriptRun.Failures();
    pfui::DestroyOwnerChain(owner);

    for (const std::string& problem : layoutProblems) *ctx.err << "kelhost ui: " << problem << "\n";
    if (!layoutProblems.empty()) return 1;
    if (run.initResult < 1 || run.pagesAdded == 0)
        return Error(ctx, "the plug-in added no pages to the sheet");
    for (const std::string& failure : failures) *ctx.err << "kelhost ui: " << failure << "\n";
    // The answers the file dialogs refused, as their user would have been
    // told (a long answer quoted in part); a script's refused answer is
    // its failure, told above.
    for (const PfFileDialogRequest& request : PfTakeFileDialogRequests()) {
        if (hasScript) continue;
        for (const auto& [answer, why] : request.refused) {
            std::string shown = Narrow(answer.substr(0, 80));
            if (answer.size() > 80) shown += "...";
            *ctx.err << "kelhost ui: the file dialog refused \"" << shown << "\": " << why << "\n";
        }
    }
    if (hasScript && !failures.empty()) {
        *ctx.out << "sheet: the script stopped at its first failure, nothing saved\n";
        return 1;
    }

    if (run.sheetResult == 1) {
        // Closed with OK: the DEVMODE as the sheet left it.  Cancelled after
        // Apply: as the last apply saved it.
        const bool cancelledAfterApply = !run.closedWithOk && !appliedImage.empty();
        const std::vector<BYTE> current = cancelledAfterApply ? appliedImage : keptImage();
        std::string why;
        if (!WriteKeptDevmode(devmodeFile, current, printer, ps, why))
            return Error(ctx, "cannot keep the DEVMODE in " + devmodeFile.string() + ": " + why);
        // What the sheet held at OK, read back as the next process reads it.
        const std::vector<PfAppliedSetting> held = PfTakeAppliedSettings();
        if (held.empty()) {
            *ctx.out << "sheet: OK, but the plug-in saved no settings\n";
            return Error(ctx, "the sheet's OK saved no settings");
        }
        lock.Release();
        std::vector<std::string> notKept;
        if (const int failed =
                SheetSettingsNotKept(ctx, printer, ps, document, held, notKept, scope);
            failed != 0)
            return failed;
        for (const std::string& line : notKept) *ctx.err << "kelhost ui: " << line << "\n";
        const std::string closed =
            cancelledAfterApply ? "sheet: Cancel after Apply, " : "sheet: OK, ";
        if (!notKept.empty()) {
            *ctx.out << closed << run.setResultCalls << " page(s) applied, " << notKept.size()
                     << " setting(s) not kept\n";
            return 1;
        }
        if (cancelledAfterApply) {
            *ctx.out << closed << run.setResultCalls
                     << " page(s) applied, the applied settings saved, the changes made after "
                        "Apply dropped\n";
        } else {
            *ctx.out << "sheet: OK, " << run.setResultCalls << " page(s) applied, settings saved\n";
        }
    } else if (run.sheetResult == 0) {
        *ctx.out << "sheet: closed without OK, nothing saved\n";
    } else {
        return Error(ctx, "the sheet could not be shown");
    }
    if (failures.empty() && scriptRun.ReportUnusedAnswers(*ctx.err)) return 1;
    return failures.empty() ? 0 : 1;
}

KelhostCommand registration({"ui", "opens a printer's property sheet and drives it", kUsage.c_str(),
                             Run});

}  // namespace
}  // namespace kelhost
