// kelhost settings: every feature of an installed printer's device-model
// manager with its current option, read through the manager as the plug-ins
// read it.  The host plays the core driver and keeps the printer's DEVMODE
// (see host_printer_context.h); the plug-in's features read the settings
// stores, the core driver's features its DEVMODE, the public features the
// DEVMODE's public fields.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/listed_features.h"
#include "framework/devicemodel/models/device_model.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "host_printer_context.h"
#include "platform/printcore.h"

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
    "          (\"option\" is null for a feature without a current option);\n"
    "          the \"PaperSize\" entry adds \"paper\": {\"formName\": ..., \"width\": ...,\n"
    "          \"length\": ..., \"imageableArea\": {\"left\": ..., \"top\": ..., \"right\": ...,\n"
    "          \"bottom\": ...}} in micrometres (null parts when the size does not\n"
    "          answer them)\n"
    "\n"
    "The table ends with the current paper size: its form, its dimensions\n"
    "and its imageable area (the vertical edges measured from the sheet's\n"
    "bottom edge).\n"
    "\n"
    "A feature without a current option shows \"-\", followed in the table by\n"
    "the default the feature itself answers, where it answers one (in --json:\n"
    "\"default\": ..., present only then).  A binary record (\"*DataType:\"\n"
    "BYTE(n)) is kept as two hexadecimal digits per byte; the table shortens\n"
    "one longer than 16 bytes to \"N bytes, all zero\" or to its first 16 bytes\n"
    "and its length, --json gives the whole text, which \"kelhost set\" takes\n"
    "back.\n"
    "\n"
    "Values the description marks as secret (\"*Security: Encrypt\") are shown\n"
    "as \"********\", their defaults too.\n";

// The geometry of the current paper size, as the paper-size feature answers
// it (micrometres).
struct PaperGeometry {
    std::optional<std::string> formName;
    std::optional<LONG> width, length;
    std::optional<std::vector<LONG>> area;  // left, top, right, bottom
};

struct Setting {
    std::string keyword;
    std::string model;
    std::optional<std::string> option;
    // The feature's own default, read only when it has no current option.
    std::optional<std::string> defaultOption;
    std::optional<PaperGeometry> paper;
    // A binary record: its options are hexadecimal text.
    bool record = false;
};

const char kPaperSize[] = "PaperSize";

// The option's 32-bit attribute values; none when the attribute fails or is
// shorter than asked.
std::optional<std::vector<LONG>> Longs(Zqpf::CDeviceModelMgr& manager, const std::string& option,
                                       const char* keyword, size_t count) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager.GetOptionAttribute(kPaperSize, option.c_str(), keyword, &type, &data, &size) !=
            S_OK ||
        data == nullptr || size < count * sizeof(LONG)) {
        return std::nullopt;
    }
    std::vector<LONG> values(count);
    std::memcpy(values.data(), data, count * sizeof(LONG));
    return values;
}

PaperGeometry ReadPaper(Zqpf::CDeviceModelMgr& manager, const std::string& option) {
    PaperGeometry paper;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager.GetOptionAttribute(kPaperSize, option.c_str(), "FormName", &type, &data, &size) ==
            S_OK &&
        data != nullptr) {
        std::u16string name(size / 2, u'\0');
        std::memcpy(name.data(), data, name.size() * 2);
        paper.formName = Zqpf::WideToUtf8(name.substr(0, name.find(u'\0')));
    }
    if (auto dimension = Longs(manager, option, "PaperDimension", 2)) {
        paper.width = (*dimension)[0];
        paper.length = (*dimension)[1];
    }
    paper.area = Longs(manager, option, "ImageableArea", 4);
    return paper;
}

// Micrometres as millimetres with two decimals.
std::string Millimetres(LONG microns) {
    char text[32];
    std::snprintf(text, sizeof(text), "%s%ld.%02ld", microns < 0 ? "-" : "",
                  std::labs(static_cast<long>(microns)) / 1000,
                  (std::labs(static_cast<long>(microns)) % 1000) / 10);
    return text;
}

std::string JsonNumber(const std::optional<LONG>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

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

// True for a feature whose value is a record of several bytes
// ("*DataType: BYTE(n)", n above 1): its option is the record's hexadecimal
// text.
bool IsBinaryRecord(Zqpf::CDeviceModelMgr& manager, const std::string& keyword) {
    std::vector<std::string> values;
    if (manager.GetFeatureDDAttribute(keyword, "*DataType:", values) != S_OK || values.empty())
        return false;
    std::string type;
    for (const std::string& v : values) type += v;
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    if (type.rfind("BYTE(", 0) != 0 || type.back() != ')') return false;
    const std::string count = type.substr(5, type.size() - 6);
    return !count.empty() && count.find_first_not_of("0123456789") == std::string::npos &&
           Zqpf::StringToUInt(count) > 1;
}

// The default the feature answers ("DefaultOption"), which may be computed
// rather than the description's.
std::optional<std::string> FeatureDefault(Zqpf::CDeviceModelMgr& manager,
                                          const std::string& keyword) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager.GetFeatureAttribute(keyword.c_str(), "DefaultOption", &type, &data, &size) !=
            S_OK ||
        data == nullptr || size == 0) {
        return std::nullopt;
    }
    // A record's default comes as its bytes; its options are their text.
    if (type == kADT_BINARY) return Zqpf::BytesToHexText(data, size);
    if (type == kADT_UNICODE) {
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), data, text.size() * 2);
        return Zqpf::WideToUtf8(text.substr(0, text.find(u'\0')));
    }
    return Zqpf::AttributeText(data, size);
}

// The table's form of a record's hexadecimal text: a long record (an
// 8283-byte summary prints 16566 digits) as its length and either "all
// zero" or its first bytes.  Text that is no whole hexadecimal record is
// shown as it is.
std::string ShortRecord(const std::string& hex) {
    constexpr size_t kShownBytes = 16;
    if (hex.size() <= kShownBytes * 2 || hex.size() % 2 != 0 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return hex;
    }
    const std::string bytes = std::to_string(hex.size() / 2) + " bytes";
    if (hex.find_first_not_of('0') == std::string::npos) return bytes + ", all zero";
    return hex.substr(0, kShownBytes * 2) + "... (" + bytes + ")";
}

void Add(Zqpf::CDeviceModelMgr& manager, const std::string& keyword, bool ps,
         std::vector<Setting>& out) {
    Zqpf::CFeature* feature = manager.FindFeature(keyword.c_str());
    if (feature == nullptr) return;
    const char* model = ModelName(feature->GetKind(), ps);
    if (model == nullptr) return;
    Setting setting{keyword, model, std::nullopt, std::nullopt, std::nullopt, false};
    const bool secret = IsSecretFeature(manager, keyword);
    std::string option;
    if (manager.GetOptionString(keyword, option) == S_OK) {
        setting.option = secret ? std::string(kSecretMask) : option;
    } else if (auto fallback = FeatureDefault(manager, keyword)) {
        setting.defaultOption = secret ? std::string(kSecretMask) : *fallback;
    }
    setting.record = !secret && IsBinaryRecord(manager, keyword);
    if (keyword == kPaperSize && setting.option)
        setting.paper = ReadPaper(manager, *setting.option);
    out.push_back(std::move(setting));
}

// The manager's features in its order (the described ones, then the core
// driver's own), then the public fields no other feature stands for.  The
// running system's read-only features are no settings.
std::vector<Setting> Collect(Zqpf::CDeviceModelMgr& manager, bool ps) {
    std::vector<Setting> out;
    for (const std::string& keyword : Zqpf::ListedFeatures(manager)) Add(manager, keyword, ps, out);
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
    for (const Setting& s : settings) {
        out << std::left << std::setw(8) << s.model << std::setw(static_cast<int>(width) + 2)
            << s.keyword;
        if (s.option) {
            out << (s.record ? ShortRecord(*s.option) : *s.option);
        } else {
            out << "-";
            if (s.defaultOption)
                out << " (default " << (s.record ? ShortRecord(*s.defaultOption) : *s.defaultOption)
                    << ")";
        }
        out << "\n";
    }
    for (const Setting& s : settings) {
        if (!s.paper) continue;
        const PaperGeometry& p = *s.paper;
        out << "\nPaper size " << *s.option;
        if (p.formName) out << " (form \"" << *p.formName << "\")";
        if (p.width && p.length)
            out << ": " << Millimetres(*p.width) << " x " << Millimetres(*p.length) << " mm";
        out << "\n";
        if (p.area) {
            const std::vector<LONG>& a = *p.area;
            out << "Imageable area: left " << Millimetres(a[0]) << ", top " << Millimetres(a[1])
                << ", right " << Millimetres(a[2]) << ", bottom " << Millimetres(a[3]) << " mm ("
                << Millimetres(a[2] - a[0]) << " x " << Millimetres(a[1] - a[3]) << " mm)\n";
        } else {
            out << "Imageable area: -\n";
        }
    }
}

void PrintJson(std::ostream& out, const std::string& printer, bool ps,
               const std::vector<Setting>& settings) {
    out << "{\"printer\": " << JsonString(printer) << ", \"core\": \"" << (ps ? "ps" : "unidrv")
        << "\", \"settings\": [";
    for (size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        out << (i ? ", " : "") << "{\"keyword\": " << JsonString(s.keyword) << ", \"model\": \""
            << s.model << "\", \"option\": " << (s.option ? JsonString(*s.option) : "null");
        if (s.defaultOption) out << ", \"default\": " << JsonString(*s.defaultOption);
        if (s.paper) {
            const PaperGeometry& p = *s.paper;
            out << ", \"paper\": {\"formName\": " << (p.formName ? JsonString(*p.formName) : "null")
                << ", \"width\": " << JsonNumber(p.width)
                << ", \"length\": " << JsonNumber(p.length) << ", \"imageableArea\": ";
            if (p.area) {
                const std::vector<LONG>& a = *p.area;
                out << "{\"left\": " << a[0] << ", \"top\": " << a[1] << ", \"right\": " << a[2]
                    << ", \"bottom\": " << a[3] << "}";
            } else {
                out << "null";
            }
            out << "}";
        }
        out << "}";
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
