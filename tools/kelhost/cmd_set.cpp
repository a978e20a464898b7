// kelhost set: changes options of an installed printer as the user interface
// would: each change goes through the data-manager facade's guarded change,
// which runs the action that the printer's constraint rules choose, shows
// the driver's conflict messages (answered by the host, see msgbox_answer.h)
// and applies the final list of changes.  The settings are then saved to
// their stores and the DEVMODE is kept, so a following `kelhost settings`
// shows them.  The printer context (core driver played, kept DEVMODE,
// manager) is the one `kelhost settings` reads.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "framework/base/log.h"
#include "framework/base/system/driver_info.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/devmode/modify_devmode.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/log_settings_dump.h"
#include "host_layout_handler.h"
#include "host_printer_context.h"
#include "platform/machine.h"
#include "value_check.h"

namespace kelhost {
namespace {

const char kUsage[] =
    "usage: kelhost set PRINTER FEATURE=OPTION... [--ps]\n"
    "\n"
    "Sets each FEATURE to OPTION, in the order given, as the printer's user\n"
    "interface would: the printer's constraint rules check each change (see\n"
    "`kelhost check`) and the change is made with the other changes they\n"
    "require.  Where the rules ask the user (a conflict message with Yes and\n"
    "No), the message is shown as text and answered from the terminal, or by\n"
    "the global --answer yes|no|ok|cancel, or by the message's default button.\n"
    "The settings are then saved to their stores and the DEVMODE that\n"
    "`kelhost settings` reads is kept.  Prints one line FEATURE = OPTION per\n"
    "change given and one per further setting the rules changed.\n"
    "\n"
    "A value the feature cannot hold is refused before anything is changed:\n"
    "a number that is not whole or lies outside the feature's \"*MinValue:\"\n"
    "and \"*MaxValue:\", a text outside its \"*MinLength:\" and \"*MaxLength:\" or\n"
    "longer than its store keeps (which the driver would cut), a text with a\n"
    "control character (a line break, a tab) or a character the feature's\n"
    "character rules (\"*MinMaxSb:\", \"*InhibitCharsSb:\") forbid, as its entry\n"
    "box refuses them, an option the feature does not list (the message lists\n"
    "its options), a feature named twice, a colour-profile file the render\n"
    "side's profile reader does not take (a missing file too); a feature the\n"
    "rules dim out or hide (as its\n"
    "control could not be used), whatever option is asked, its present one\n"
    "too: the message names the settings that dim it.  The exit code is then\n"
    "2.  FEATURE= asks for the empty text: it clears a text feature whose\n"
    "limits allow it.\n"
    "\n"
    "A feature no settings store keeps is refused the same way, with the\n"
    "reason and where it can be used: a sheet's working state (\"*OEMDataType:\n"
    "TEMPORARY\") lasts only while its sheet is open, an action (\"NODATA\")\n"
    "holds no value.\n"
    "\n"
    "Nothing is saved when a change is not made: when the rules refuse it\n"
    "(the refusal's message is shown and its causes are written to stderr),\n"
    "when the user does not accept the changes it needs, or when the feature\n"
    "refuses the option (a feature the maker has pinned to a fixed option\n"
    "refuses any other).  The exit code is then 1.\n"
    "\n"
    "Settings kept in the plug-in's private DEVMODE block travel with every\n"
    "job; the others are kept for the printer and its users.  After saving,\n"
    "the settings are read back as the next command reads them; a change that\n"
    "did not take is named on stderr and the exit code is 1.\n"
    "\n"
    "  --ps    plays the PostScript core driver over the printer's PPD file\n"
    "          instead of the Unidrv core driver over its GPD file\n";

// The situations whose saves reach the stores a user's change lives in:
// the printer's properties, the user's printing preferences and the
// print-time choices.
constexpr LONG kSaveSituations[] = {0, 1, 2, 4};

std::string CauseList(Zqpf::IDeviceModelMgr& manager, const Zqpf::CWhyCstInfo& why) {
    std::string text;
    for (const Zqpf::CFeatureOptionEntry& cause : why.GetCauses()) {
        text += (text.empty() ? "" : ", ") + cause.feature + "=" +
                ShownOption(manager, cause.feature, cause.option);
    }
    return text.empty() ? "none named" : text;
}

// The kept DEVMODE in the log, as the user-interface plug-in logs the
// DEVMODE its property sheets give back.
void LogKeptDevmode(Context& ctx, const std::string& printer, bool ps,
                    Zqpf::IDeviceModelMgr& manager) {
    std::ifstream in(DevmodeFile(ctx.root, printer, ps), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < sizeof(DEVMODEW)) return;
    Zqpf::CLog::LogDevmode(Zqpf::CLog::kUiPropertySheets, "<IOemUI::DocumentPropertySheets> out",
                           reinterpret_cast<const DEVMODEW*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()), Zqpf::PrivateSettingsOf(&manager));
}

// Under the Unidrv core driver "TTOption" is the public copy of "TrueTypeFont":
// each job's start makes it again from "TrueTypeFont" (a sheet's apply does
// the same), and a sheet first shown takes "TrueTypeFont" from it.  A change
// of either is carried to the other here as the sheet would carry it, so
// that what is kept is what the job does; a "TTOption" the pair cannot hold
// is refused.  0 or the exit code of the failure.
template <typename Record>
int KeepTrueTypePairInStep(Context& ctx, Zqpf::CDeviceModelMgr& manager,
                           const std::vector<FeatureChange>& changes, Record& record) {
    const FeatureChange* asked = nullptr;
    bool fontAsked = false;
    for (const FeatureChange& change : changes) {
        if (change.feature == "TTOption") asked = &change;
        if (change.feature == "TrueTypeFont") fontAsked = true;
    }
    if (asked == nullptr && !fontAsked) return 0;
    std::string before[2];
    manager.GetOptionString("TTOption", before[0]);
    manager.GetOptionString("TrueTypeFont", before[1]);
    Zqpf::CModifyDevmode modify(&manager);
    // "TrueTypeFont" given with it leads; else it follows "TTOption".
    bool synced = fontAsked || modify.SyncTrueTypeOption("TrueTypeFont");
    synced = modify.SyncTrueTypeOption("TTOption") && synced;
    std::string after[2];
    if (!synced || manager.GetOptionString("TTOption", after[0]) != S_OK ||
        manager.GetOptionString("TrueTypeFont", after[1]) != S_OK)
        return Error(ctx, "cannot keep TTOption and TrueTypeFont in step; nothing was saved");
    if (asked != nullptr && after[0] != asked->option) {
        return Error(ctx, "TTOption=" + asked->option +
                              " not made: the job's TrueType option follows TrueTypeFont, "
                              "which it would set to " +
                              after[1] + ", and that prints TrueType text as " + after[0] +
                              "; nothing was saved");
    }
    if (after[1] != before[1]) record("TrueTypeFont", after[1]);
    if (after[0] != before[0] || asked != nullptr) record("TTOption", after[0]);
    return 0;
}

using ShownLines = std::vector<std::pair<std::string, std::string>>;
ShownLines ShownChanges(Zqpf::IDeviceModelMgr& manager, const std::vector<FeatureChange>& changes,
                        const std::vector<std::pair<std::string, std::string>>& applied);

// Checks, makes, saves and keeps the changes; `applied` and `shownLines`
// tell what was made.  Answers 0 or the exit code of the failure.
int Change(Context& ctx, std::vector<std::string>& args, bool ps,
           std::vector<FeatureChange>& changes,
           std::vector<std::pair<std::string, std::string>>& applied, ShownLines& shownLines) {
    for (const std::string& a : args) {
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    }
    if (args.empty()) return Fail(ctx, "no printer given (kelhost set --help)");
    const std::string printer = args[0];
    if (const int failed = ParseChanges(ctx, args, 1, changes); failed != 0) return failed;

    HostPrinterContext context;
    if (const int failed = context.Open(ctx, printer, ps, false); failed != 0) return failed;
    Zqpf::CDeviceModelMgr& manager = context.Manager();
    // The log's switches are in the driver's configuration file, which the
    // plug-in names to the log when it starts.
    if (Zqpf::CLog::GetConfigPath().empty()) {
        const std::u16string config =
            Zqpf::GetDependentFilePath(manager.GetPrinterHandle(), u".cfg");
        if (!config.empty()) Zqpf::CLog::SetConfigPath(config);
    }
    for (FeatureChange& change : changes) {
        if (const int failed = CheckChangeNames(ctx, printer, ps, manager, change); failed != 0) {
            return failed;
        }
        if (const int failed = CheckChangeValue(ctx, manager, change); failed != 0) return failed;
        if (const int failed = CheckChangeKept(ctx, manager, change, ps); failed != 0)
            return failed;
    }
    HostFacade facade(context);
    if (!facade.HasHandler()) {
        return Error(ctx, "cannot read the constraint rules of printer \"" + printer + "\"");
    }
    Zqpf::ICstHandler& handler = *facade.Handler();

    // What was applied, feature by feature in the order first applied, with
    // the last option each got.
    auto record = [&applied](const std::string& feature, const std::string& option) {
        for (auto& entry : applied) {
            if (entry.first == feature) {
                entry.second = option;
                return;
            }
        }
        applied.emplace_back(feature, option);
    };
    for (const FeatureChange& change : changes) {
        const std::string shown = change.secret ? kSecretMask : change.option;
        if (const int failed = CheckChangeNotDimmed(ctx, handler, change, "nothing was saved");
            failed != 0)
            return failed;
        // The level and causes the action will be chosen by, and the final
        // list its solve will apply (the solve writes nothing).
        Zqpf::CWhyCstInfo why;
        handler.CheckAndReset(nullptr, 0, change.feature, change.option, &why);
        Zqpf::CFinalSolutionsInfo final;
        if (why.GetLevel() != Zqpf::kCstActionNormal && handler.IsChangeAllowed(why.GetLevel())) {
            Zqpf::CheckAndSolveConstraints(&handler, nullptr, 0, change.feature, change.option,
                                           &final);
        }
        if (facade.DataMgr().ChangeOptionWithMessages(change.feature, change.option, &handler,
                                                      nullptr)) {
            record(change.feature, change.option);
            for (const Zqpf::CFeatureOptionEntry& entry : final.GetList()) {
                record(entry.feature, entry.option);
            }
            continue;
        }
        const LONG level = why.GetLevel();
        if (level == Zqpf::kCstActionNormal) {
            // The rules allowed it: the driver's settings did not take it.
            std::vector<std::string> kind;
            manager.GetFeatureDDAttribute(change.feature, "*OEMDataType:", kind);
            return Error(ctx, "feature " + change.feature + " refused option " + shown +
                                  ": the printer's rules allow it, but the driver's settings "
                                  "did not take it (kept as \"*OEMDataType: " +
                                  (kind.empty() ? std::string("none") : kind.front()) +
                                  "\"); nothing was saved");
        }
        if ((level == Zqpf::kCstActionSelectionChange || level == Zqpf::kCstActionSelection) &&
            final.Contains(change.feature, change.option)) {
            return Error(ctx, change.feature + "=" + shown +
                                  " not made: the changes it needs were not accepted; "
                                  "nothing was saved");
        }
        return Error(ctx, change.feature + "=" + shown + " refused by the printer's rules (" +
                              ActionName(level) + (why.GetMessageName().empty() ? "" : ", ") +
                              why.GetMessageName() + "); causes: " + CauseList(manager, why) +
                              "; nothing was saved");
    }

    if (!ps) {
        if (const int failed = KeepTrueTypePairInStep(ctx, manager, changes, record); failed != 0)
            return failed;
    }

    // The stores answer no result for each value they write, so a write the
    // machine's database refused is found by its count.
    const unsigned long failedBefore = PfMachineFailedWrites();
    for (LONG situation : kSaveSituations) {
        if (manager.SaveSettings(manager.GetPrinterHandle(), situation) != S_OK ||
            PfMachineFailedWrites() != failedBefore) {
            const std::string why = MachineWriteTrouble();
            return Error(ctx, "cannot save the settings of printer \"" + printer + "\": " +
                                  (why.empty() ? "the machine's database did not take them" : why) +
                                  "; nothing more was changed");
        }
    }
    std::string error;
    if (!context.KeepDevmode(error)) return Error(ctx, error);
    LogKeptDevmode(ctx, printer, ps, manager);
    shownLines = ShownChanges(manager, changes, applied);
    return 0;
}

int Run(Context& ctx, std::vector<std::string>& args) {
    const bool ps = TakeFlag(args, "--ps");
    std::vector<FeatureChange> changes;
    std::vector<std::pair<std::string, std::string>> applied;
    ShownLines shownLines;
    if (const int failed = Change(ctx, args, ps, changes, applied, shownLines); failed != 0)
        return failed;

    // Read back as the next process reads them, the printer's lock and
    // DEVMODE of this one released: what did not take is no change made.
    std::vector<ChangeNotTaken> notTaken;
    {
        HostPrinterContext readBack;
        if (const int failed = readBack.Open(ctx, args[0], ps, false); failed != 0) return failed;
        // Each feature must hold the last option it was given, or the one
        // the rules then gave it.
        std::vector<FeatureChange> expected;
        for (const auto& [feature, option] : applied)
            expected.push_back({feature, option, IsSecretFeature(readBack.Manager(), feature)});
        notTaken = ChangesNotTaken(readBack.Manager(), expected);
    }
    // Only what took is reported as changed.
    for (const auto& [feature, line] : shownLines) {
        bool taken = true;
        for (const ChangeNotTaken& n : notTaken) taken = taken && n.feature != feature;
        if (taken) *ctx.out << line << "\n";
    }
    for (const ChangeNotTaken& n : notTaken) *ctx.err << "kelhost set: " << n.message << "\n";
    return notTaken.empty() ? 0 : 1;
}

// What was changed, one line a change: the changes given and those the
// rules added.
ShownLines ShownChanges(Zqpf::IDeviceModelMgr& manager, const std::vector<FeatureChange>& changes,
                        const std::vector<std::pair<std::string, std::string>>& applied) {
    ShownLines lines;
    for (const auto& [feature, option] : applied) {
        // The rules changed it unless it holds the last option given for it.
        bool asGiven = false;
        for (const FeatureChange& change : changes) {
            if (change.feature == feature) asGiven = change.option == option;
        }
        // An empty text reads as what it is: the feature was cleared.
        const std::string shown =
            option.empty() ? std::string("\"\" (cleared)") : ShownOption(manager, feature, option);
        lines.emplace_back(feature, feature + " = " + shown +
                                        (asGiven ? "" : "  (changed by the printer's rules)"));
    }
    return lines;
}

KelhostCommand registration({"set",
                             "changes options of a printer under its constraint rules, as the "
                             "user interface would",
                             kUsage, Run});

}  // namespace
}  // namespace kelhost
