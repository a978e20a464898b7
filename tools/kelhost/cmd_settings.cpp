// kelhost settings: every feature of an installed printer's device-model
// manager with its current option, read through the manager as the plug-ins
// read it.  The host plays the core driver and keeps the printer's DEVMODE
// (see host_printer_context.h); the plug-in's features read the settings
// stores, the core driver's features its DEVMODE, the public features the
// DEVMODE's public fields.

#include <algorithm>
#include <iomanip>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "framework/devicemodel/device_model.h"
#include "framework/devicemodel/device_model_container.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "host_printer_context.h"

namespace kelhost {
namespace {

const char kUsage[] =
    "usage: kelhost settings PRINTER [--ps] [--json]\n"
    "\n"
    "Lists each feature of the printer's device-model manager with its current\n"
    "option, read through the manager, and the model it belongs to: the plug-in\n"
    "(the maker's description, through the settings stores), the core driver\n"
    "(its GPD or PPD) or the public DEVMODE fields.  A described feature tied to\n"
    "a core driver's feature is listed once, as the plug-in's, with the plug-in's\n"
    "name of the option.  The options are read from the DEVMODE the host keeps\n"
    "for the printer (made from the core driver's defaults the first time).\n"
    "\n"
    "  --ps    plays the PostScript core driver over the printer's PPD file\n"
    "          instead of the Unidrv core driver over its GPD file\n"
    "  --json  prints one JSON document:\n"
    "          {\"printer\": ..., \"core\": \"unidrv\"|\"ps\", \"settings\": [{\"keyword\": ...,\n"
    "          \"model\": \"plugin\"|\"gpd\"|\"ppd\"|\"public\", \"option\": ...}]}\n"
    "          (\"option\" is null for a feature without a current option)\n"
    "\n"
    "Values the description marks as secret (\"*Security: Encrypt\") are shown\n"
    "as \"********\".\n";

// The feature that names the model's resource libraries is no setting.
const char kResourceFeature[] = "RESDLL";

struct Setting {
    std::string keyword;
    std::string model;
    std::optional<std::string> option;
};

// The model a feature object answers for: a described feature is the
// plug-in's even when tied to a core driver's feature (its option is then
// the plug-in's name of the core driver's option).
const char* ModelName(LONG kind, bool ps) {
    switch (kind) {
        case Zqpf::kModelPlugIn:
            return "plugin";
        case Zqpf::kModelCore:
            return ps ? "ppd" : "gpd";
        case Zqpf::kModelPublic:
            return "public";
        default:
            return nullptr;
    }
}

void Add(Zqpf::CDeviceModelMgr& manager, const char* keyword, bool ps,
         std::set<std::string_view>& seen, std::vector<Setting>& out) {
    if (keyword == nullptr || std::string_view(keyword) == kResourceFeature ||
        !seen.insert(keyword).second) {
        return;
    }
    Zqpf::CFeature* feature = manager.FindFeature(keyword);
    if (feature == nullptr) return;
    const char* model = ModelName(feature->GetKind(), ps);
    if (model == nullptr) return;
    Setting setting{keyword, model, std::nullopt};
    std::string option;
    if (manager.GetOptionString(keyword, option) == S_OK)
        setting.option = IsSecretFeature(manager, keyword) ? std::string(kSecretMask) : option;
    out.push_back(std::move(setting));
}

// The manager's features in its order (the described ones, then the core
// driver's own), then the public fields no other feature stands for.  The
// running system's read-only features are no settings.
std::vector<Setting> Collect(Zqpf::CDeviceModelMgr& manager, bool ps) {
    std::vector<Setting> out;
    std::set<std::string_view> seen;
    const char* const* keywords = nullptr;
    DWORD count = 0;
    if (manager.EnumFeatures(&keywords, &count) == S_OK && keywords != nullptr) {
        for (DWORD i = 0; i < count; ++i) Add(manager, keywords[i], ps, seen, out);
    }
    if (Zqpf::CDeviceModel* pub = manager.GetContainer().GetModel(Zqpf::kModelPublic)) {
        keywords = nullptr;
        count = 0;
        if (pub->EnumFeatures(&keywords, &count) == S_OK && keywords != nullptr) {
            for (DWORD i = 0; i < count; ++i) {
                Zqpf::CFeature* feature = manager.FindFeature(keywords[i]);
                if (feature != nullptr && feature->GetKind() == Zqpf::kModelPublic)
                    Add(manager, keywords[i], ps, seen, out);
            }
        }
    }
    return out;
}

void PrintTable(std::ostream& out, const std::string& printer, bool ps,
                const std::vector<Setting>& settings) {
    out << "Printer " << printer << " (core driver: " << (ps ? "PostScript" : "Unidrv") << ")\n";
    size_t width = 7;
    for (const Setting& s : settings) width = std::max(width, s.keyword.size());
    out << std::left << std::setw(8) << "MODEL" << std::setw(static_cast<int>(width) + 2)
        << "FEATURE"
        << "OPTION\n";
    for (const Setting& s : settings)
        out << std::left << std::setw(8) << s.model << std::setw(static_cast<int>(width) + 2)
            << s.keyword << (s.option ? *s.option : "-") << "\n";
}

void PrintJson(std::ostream& out, const std::string& printer, bool ps,
               const std::vector<Setting>& settings) {
    out << "{\"printer\": " << JsonString(printer) << ", \"core\": \"" << (ps ? "ps" : "unidrv")
        << "\", \"settings\": [";
    for (size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        out << (i ? ", " : "") << "{\"keyword\": " << JsonString(s.keyword) << ", \"model\": \""
            << s.model << "\", \"option\": " << (s.option ? JsonString(*s.option) : "null") << "}";
    }
    out << "]}\n";
}

int Run(Context& ctx, std::vector<std::string>& args) {
    const bool ps = TakeFlag(args, "--ps");
    const bool json = TakeFlag(args, "--json");
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.empty()) return Fail(ctx, "no printer given (kelhost settings --help)");
    if (args.size() > 1) return Fail(ctx, "unexpected argument " + args[1]);
    const std::string printer = args[0];

    HostPrinterContext context;
    if (const int failed = context.Open(ctx, printer, ps, true); failed != 0) return failed;
    const std::vector<Setting> settings = Collect(context.Manager(), ps);

    if (json)
        PrintJson(*ctx.out, printer, ps, settings);
    else
        PrintTable(*ctx.out, printer, ps, settings);
    return 0;
}

KelhostCommand registration({"settings",
                             "lists the current option of every feature of a printer's models",
                             kUsage, Run});

}  // namespace
}  // namespace kelhost
