// kelhost set: changes options of an installed printer through the
// device-model manager, as the user interface would, and saves them to their
// stores.  The printer context (core driver played, kept DEVMODE, manager)
// is the one `kelhost settings` reads, so a following `kelhost settings`
// shows the changes.

#include <string>
#include <vector>

#include "command.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "host_printer_context.h"

namespace kelhost {
namespace {

const char kUsage[] =
    "usage: kelhost set PRINTER FEATURE=OPTION... [--ps]\n"
    "\n"
    "Sets each FEATURE to OPTION, in the order given, through the printer's\n"
    "device-model manager (SetOptionString), then saves the settings to their\n"
    "stores and keeps the DEVMODE that `kelhost settings` reads.  A feature the\n"
    "maker has pinned to a fixed option refuses any other option.\n"
    "No constraint check is made yet: options that conflict are set as given.\n"
    "Features kept inside the plug-in's private DEVMODE block are refused: the\n"
    "host keeps no such block yet.\n"
    "\n"
    "  --ps    plays the PostScript core driver over the printer's PPD file\n"
    "          instead of the Unidrv core driver over its GPD file\n";

// The situations whose saves reach the stores a user's change lives in:
// the printer's properties, the user's printing preferences and the
// print-time choices.
constexpr LONG kSaveSituations[] = {0, 1, 2, 4};

struct Change {
    std::string feature;
    std::string option;
    bool secret = false;
};

int Run(Context& ctx, std::vector<std::string>& args) {
    const bool ps = TakeFlag(args, "--ps");
    for (const std::string& a : args) {
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    }
    if (args.empty()) return Fail(ctx, "no printer given (kelhost set --help)");
    const std::string printer = args[0];
    if (args.size() < 2) return Fail(ctx, "no FEATURE=OPTION given");
    std::vector<Change> changes;
    for (size_t i = 1; i < args.size(); ++i) {
        const size_t equals = args[i].find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == args[i].size()) {
            return Fail(ctx, "expected FEATURE=OPTION, got " + args[i]);
        }
        changes.push_back({args[i].substr(0, equals), args[i].substr(equals + 1)});
    }

    HostPrinterContext context;
    if (const int failed = context.Open(ctx, printer, ps, false); failed != 0) return failed;
    Zqpf::CDeviceModelMgr& manager = context.Manager();
    std::string diagnostic;
    for (Change& change : changes) {
        change.secret = IsSecretFeature(manager, change.feature);
        const std::string shown = change.secret ? kSecretMask : change.option;
        if (manager.FindFeature(change.feature.c_str()) == nullptr &&
            !(ps && manager.GetOptionString(change.feature, diagnostic) == S_OK)) {
            return Fail(ctx, "printer \"" + printer + "\" has no feature " + change.feature);
        }
        // A pick-one feature takes only an option it lists; text and
        // number features list none.
        std::vector<std::string> options;
        if (manager.GetInputTypeStr(change.feature) == 6 &&
            manager.GetOptionNameList(change.feature, options, 0) == S_OK) {
            bool listed = false;
            for (const std::string& option : options) listed = listed || option == change.option;
            if (!listed) {
                return Fail(ctx, "feature " + change.feature + " has no option " + shown);
            }
        }
        if (manager.SetOptionString(change.feature, change.option) != S_OK) {
            return Error(ctx, "feature " + change.feature + " refused option " + shown);
        }
    }
    for (LONG situation : kSaveSituations) {
        if (manager.SaveSettings(manager.GetPrinterHandle(), situation) != S_OK) {
            return Error(ctx, "cannot save the settings of printer \"" + printer + "\"");
        }
    }

    std::string error;
    if (!context.KeepDevmode(error)) return Error(ctx, error);
    for (const Change& change : changes) {
        *ctx.out << change.feature << " = " << (change.secret ? kSecretMask : change.option)
                 << "\n";
    }
    return 0;
}

KelhostCommand registration({"set",
                             "changes options of a printer through its device models (no "
                             "constraint check yet)",
                             kUsage, Run});

}  // namespace
}  // namespace kelhost
