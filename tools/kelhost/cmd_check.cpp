// kelhost check: what a change of a setting would do under the model's
// constraint rules, without making it.  The constraint handler of the
// printer's device-model manager checks the change (the action it would
// take, the rules' causes and message) and solves it (the final list of
// changes the action would apply); nothing is set, saved or kept.

#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_action.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "host_layout_handler.h"
#include "host_printer_context.h"
#include "value_check.h"

namespace kelhost {
namespace {

const char kUsage[] =
    "usage: kelhost check PRINTER FEATURE=OPTION... [--ps] [--json]\n"
    "\n"
    "Asks the printer's constraint rules what setting FEATURE to OPTION would\n"
    "do, without changing anything.  Each change is checked on its own against\n"
    "the printer's present settings (those `kelhost settings` shows) and is\n"
    "reported with:\n"
    "  - the action the rules take, by its word: NORMAL (no rule objects),\n"
    "    SILENTCHANGE (other settings follow without a word), CHANGE (they\n"
    "    follow with a notice), SELECTIONCHANGE and SELECTION (the user is asked\n"
    "    to accept the other changes), NOTALLOW, DIMOUT and HIDE (refused),\n"
    "    SHOW and CHECKED (not made through the rules);\n"
    "  - the causes: the present settings of the rules that fired, and the\n"
    "    name of the conflict message of the last rule that fired;\n"
    "  - the result, and the final list of the changes that would be made,\n"
    "    the change itself included;\n"
    "  - the state the rules give the feature in the user interface, where\n"
    "    they give one (DIMOUT: dimmed out, HIDE: hidden); a feature dimmed out\n"
    "    or hidden refuses every change, to its present option too, as\n"
    "    `kelhost set` does; the reason names the settings that dim it.\n"
    "A refusal is an answer: the exit code is 0 whatever the rules say.  A\n"
    "value the feature cannot hold (outside its \"*MinValue:\", \"*MaxValue:\",\n"
    "\"*MinLength:\" or \"*MaxLength:\", longer than its store keeps, not a\n"
    "whole number for a number, a text with a control character or one its\n"
    "character rules forbid) is not asked about: it is refused with the\n"
    "limit named and the exit code 2, as `kelhost set` refuses it; so is a\n"
    "feature no settings store keeps (a sheet's working state, an action).\n"
    "\n"
    "  --ps    plays the PostScript core driver over the printer's PPD file\n"
    "          instead of the Unidrv core driver over its GPD file\n"
    "  --json  prints one JSON document:\n"
    "          {\"printer\": ..., \"checks\": [{\"feature\": ..., \"option\": ...,\n"
    "          \"state\": \"DIMOUT\"|\"HIDE\"|null, \"action\": \"NOTALLOW\", \"level\": 5,\n"
    "          \"message\": ..., \"reason\": ... (a dimmed or hidden feature),\n"
    "          \"causes\": [{\"feature\": ..., \"option\": ..., \"action\": ...}],\n"
    "          \"result\": \"made\"|\"notice\"|\"asks\"|\"refused\"|\"not made\",\n"
    "          \"changes\": [{\"feature\": ..., \"option\": ...}]}]}\n"
    "\n"
    "Values the description marks as secret (\"*Security: Encrypt\") are shown\n"
    "as \"********\".\n";

struct Entry {
    std::string feature;
    std::string option;
    std::string action;  // empty for a change
};

struct Check {
    std::string feature;
    std::string option;
    LONG level = 0;
    std::string message;
    std::vector<Entry> causes;
    std::string result;
    std::vector<Entry> changes;
    // The feature's state in the user interface (DIMOUT, HIDE), from the
    // rules without an operand; 0 for none.
    LONG state = 0;
    // Why the change is refused before the rules are asked (a dimmed or
    // hidden feature); empty otherwise.
    std::string reason;
};

// What the action of the level does with the change, as the guarded change
// of the facade would carry it out: `solved` is the solve's answer, `final`
// its record.
std::string ResultOf(LONG level, bool solved, const Zqpf::CFinalSolutionsInfo& final,
                     const std::string& feature, const std::string& option, bool warningsShown) {
    switch (level) {
        case Zqpf::kCstActionSilentChange:
        case Zqpf::kCstActionSelection:
            return solved ? "made" : "refused";
        case Zqpf::kCstActionChange:
            return !solved ? "refused" : warningsShown ? "notice" : "made";
        case Zqpf::kCstActionSelectionChange:
            // A refused solve still lets the user take what it left, unless
            // a feature that customisation locks is in the way; the question
            // is asked only while warnings are shown.
            if (!solved && final.IsWarning()) return "refused";
            if (warningsShown) return "asks";
            return solved || final.Contains(feature, option) ? "made" : "refused";
        case Zqpf::kCstActionNotAllow:
        case Zqpf::kCstActionDimout:
        case Zqpf::kCstActionHide:
            return "refused";
        default:
            return "not made";
    }
}

Check CheckOne(Zqpf::CDeviceModelMgr& manager, Zqpf::ICstHandler& handler,
               const FeatureChange& change) {
    Check check;
    check.feature = change.feature;
    check.option = change.secret ? kSecretMask : change.option;
    check.state = handler.GetFeatureState(change.feature);

    Zqpf::CWhyCstInfo why;
    std::unique_ptr<Zqpf::CConstraintAction> action =
        handler.CreateAction(change.feature, change.option, &why);
    check.level = action->GetAction();
    check.message = why.GetMessageName();
    for (const Zqpf::CFeatureOptionEntry& cause : why.GetCauses()) {
        check.causes.push_back({cause.feature, ShownOption(manager, cause.feature, cause.option),
                                ActionName(cause.action)});
    }

    // A feature dimmed out or hidden cannot be changed, whatever the rules
    // would do with the change itself, as `kelhost set` refuses it: its
    // control cannot be used, not even to choose its present option.
    if (check.state == Zqpf::kCstActionDimout || check.state == Zqpf::kCstActionHide) {
        check.result = "refused";
        check.reason = FeatureStateRefusal(handler, change.feature, check.option, check.state);
        return check;
    }
    // No rule objects: the change is set as it stands, with no solve.
    if (check.level == Zqpf::kCstActionNormal) {
        check.result = "made";
        check.changes.push_back({change.feature, check.option, {}});
        return check;
    }
    // The solve the action would run; it writes nothing.
    bool solved = false;
    Zqpf::CFinalSolutionsInfo final;
    if (handler.IsChangeAllowed(check.level)) {
        solved = Zqpf::CheckAndSolveConstraints(&handler, nullptr, 0, change.feature, change.option,
                                                &final);
    }
    check.result = ResultOf(check.level, solved, final, change.feature, change.option,
                            Zqpf::IsWarningDisplayOn(&manager));
    // A refused solve may still replace the paper size (a customised driver
    // that locks a solution): that entry is applied all the same.
    const bool applies = check.result != "refused" && check.result != "not made";
    if (applies || final.PaperSizeSubstituted) {
        for (const Zqpf::CFeatureOptionEntry& entry : final.GetList()) {
            check.changes.push_back(
                {entry.feature, ShownOption(manager, entry.feature, entry.option), {}});
        }
    }
    return check;
}

// "Feature name: option name" of the model, for a reader of the table.
std::string DisplayPair(Zqpf::IDeviceModelMgr& manager, const Entry& entry) {
    std::u16string feature, option;
    if (!manager.GetFeatureDisplayNameStr(entry.feature, feature) || feature.empty()) return {};
    std::string text = Zqpf::WideToUtf8(feature);
    if (entry.option != kSecretMask &&
        manager.GetOptionDisplayNameStr(entry.feature, entry.option, option) && !option.empty()) {
        text += ": " + Zqpf::WideToUtf8(option);
    }
    return "  (" + text + ")";
}

void PrintText(std::ostream& out, Zqpf::IDeviceModelMgr& manager,
               const std::vector<Check>& checks) {
    for (const Check& c : checks) {
        out << c.feature << "=" << c.option << ": " << ActionName(c.level) << ", " << c.result
            << "\n";
        if (c.state != 0) out << "  state: " << ActionName(c.state) << "\n";
        if (!c.reason.empty()) out << "  reason: " << c.reason << "\n";
        if (!c.message.empty()) out << "  message: " << c.message << "\n";
        if (!c.causes.empty()) {
            out << "  causes:\n";
            for (const Entry& e : c.causes) {
                // A cause's own rule mostly only states a condition (NORMAL).
                out << "    " << e.feature << "=" << e.option
                    << (e.action != "NORMAL" ? " [" + e.action + "]" : std::string())
                    << DisplayPair(manager, e) << "\n";
            }
        }
        out << "  changes:" << (c.changes.empty() ? " none" : "") << "\n";
        for (const Entry& e : c.changes) {
            out << "    " << e.feature << "=" << e.option << DisplayPair(manager, e) << "\n";
        }
    }
}

void PrintEntries(std::ostream& out, const std::vector<Entry>& entries, bool withAction) {
    out << "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        out << (i ? ", " : "") << "{\"feature\": " << JsonString(entries[i].feature)
            << ", \"option\": " << JsonString(entries[i].option);
        if (withAction) out << ", \"action\": " << JsonString(entries[i].action);
        out << "}";
    }
    out << "]";
}

void PrintJson(std::ostream& out, const std::string& printer, const std::vector<Check>& checks) {
    out << "{\"printer\": " << JsonString(printer) << ", \"checks\": [";
    for (size_t i = 0; i < checks.size(); ++i) {
        const Check& c = checks[i];
        out << (i ? ", " : "") << "{\"feature\": " << JsonString(c.feature)
            << ", \"option\": " << JsonString(c.option)
            << ", \"state\": " << (c.state != 0 ? JsonString(ActionName(c.state)) : "null")
            << ", \"action\": " << JsonString(ActionName(c.level)) << ", \"level\": " << c.level
            << ", \"message\": " << JsonString(c.message);
        if (!c.reason.empty()) out << ", \"reason\": " << JsonString(c.reason);
        out << ", \"causes\": ";
        PrintEntries(out, c.causes, true);
        out << ", \"result\": " << JsonString(c.result) << ", \"changes\": ";
        PrintEntries(out, c.changes, false);
        out << "}";
    }
    out << "]}\n";
}

int Run(Context& ctx, std::vector<std::string>& args) {
    const bool ps = TakeFlag(args, "--ps");
    const bool json = TakeFlag(args, "--json");
    for (const std::string& a : args) {
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    }
    if (args.empty()) return Fail(ctx, "no printer given (kelhost check --help)");
    const std::string printer = args[0];
    std::vector<FeatureChange> changes;
    if (const int failed = ParseChanges(ctx, args, 1, changes); failed != 0) return failed;

    HostPrinterContext context;
    if (const int failed = context.Open(ctx, printer, ps, false); failed != 0) return failed;
    Zqpf::CDeviceModelMgr& manager = context.Manager();
    for (FeatureChange& change : changes) {
        if (const int failed = CheckChangeNames(ctx, printer, ps, manager, change); failed != 0) {
            return failed;
        }
        if (const int failed = CheckChangeValue(ctx, manager, change); failed != 0) return failed;
        if (const int failed = CheckChangeKept(ctx, manager, change, ps); failed != 0)
            return failed;
    }
    if (!manager.EnsureCstHandler() || manager.GetCstHandler() == nullptr) {
        return Error(ctx, "cannot read the constraint rules of printer \"" + printer + "\"");
    }
    Zqpf::ICstHandler& handler = *manager.GetCstHandler();

    std::vector<Check> checks;
    for (const FeatureChange& change : changes)
        checks.push_back(CheckOne(manager, handler, change));
    if (json) {
        PrintJson(*ctx.out, printer, checks);
    } else {
        PrintText(*ctx.out, manager, checks);
    }
    return 0;
}

KelhostCommand registration({"check",
                             "tells what the constraint rules would do with a change of "
                             "settings, without making it",
                             kUsage, Run});

}  // namespace
}  // namespace kelhost
