// kelhost settings: every feature of each device model of an installed
// printer with its current option.  The host plays the core driver: it makes
// the Unidrv stand-in over the printer's GPD (its data file) or, with --ps,
// the PostScript stand-in over its PPD (the dependent file ending ".ppd"),
// and keeps one DEVMODE per printer and core driver in the machine root, as
// the platform keeps a printer's DEVMODE.  The plug-in model reads the
// settings stores; the public model the DEVMODE's public fields.

#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/driver_info.h"
#include "framework/base/dxd_singleton.h"
#include "framework/devicemodel/device_model_container.h"
#include "framework/devicemodel/device_model_plugin.h"
#include "framework/persistence/core_driver_kind.h"
#include "platform/machine.h"
#include "platform/printcore.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: kelhost settings PRINTER [--ps] [--json]\n"
    "\n"
    "Lists each feature of each device model of the printer with its current\n"
    "option: the plug-in model (the maker's description, through the settings\n"
    "stores), the core driver's model and the public model (the public DEVMODE\n"
    "fields).  The options are read from the DEVMODE the host keeps for the\n"
    "printer (made from the core driver's defaults the first time).\n"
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

// The host's DEVMODE of a printer and core driver: a file of the machine
// root named by the printer's name in hexadecimal (printer names may hold
// any character).
fs::path DevmodeFile(const std::string& root, const std::string& printer, bool ps) {
    std::ostringstream name;
    for (unsigned char c : printer) name << std::hex << std::setw(2) << std::setfill('0') << int(c);
    name << (ps ? ".ps" : ".unidrv") << ".devmode";
    return fs::path(root) / "kelhost" / "devmodes" / name.str();
}

// The kept DEVMODE when it is sound for this core driver's model, else none.
bool ReadKeptDevmode(const fs::path& file, IUnknown* helper, std::vector<BYTE>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < sizeof(DEVMODEW)) return false;
    DEVMODEW head;
    std::memcpy(&head, bytes.data(), sizeof(head));
    if (head.dmSize != sizeof(DEVMODEW) ||
        static_cast<size_t>(head.dmSize) + head.dmDriverExtra != bytes.size())
        return false;
    return SUCCEEDED(PfCoreDriverSetCurrentDevmode(
        helper, reinterpret_cast<const DEVMODEW*>(bytes.data()), static_cast<DWORD>(bytes.size())));
}

bool WriteKeptDevmode(const fs::path& file, const std::vector<BYTE>& bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Values the description marks "*Security: Encrypt" (passwords, community
// names) are secrets: never shown in the clear.
const char kSecretMask[] = "********";

bool IsSecret(Zqpf::CDeviceModel* model, const std::string& name, const char* feature) {
    if (name != "plugin") return false;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    return model->GetFeatureAttribute(feature, "*Security:", &type, &data, &size) == S_OK &&
           data != nullptr && std::strcmp(reinterpret_cast<const char*>(data), "Encrypt") == 0;
}

void Collect(Zqpf::CDeviceModel* model, const std::string& name, std::vector<Setting>& out) {
    if (model == nullptr) return;
    const char* const* features = nullptr;
    DWORD count = 0;
    if (FAILED(model->EnumFeatures(&features, &count)) || features == nullptr) return;
    for (DWORD i = 0; i < count && features[i] != nullptr; ++i) {
        if (name == "plugin" && std::strcmp(features[i], kResourceFeature) == 0) continue;
        Setting setting{features[i], name, std::nullopt};
        const char* option = nullptr;
        if (model->GetOption(features[i], &option) == S_OK && option != nullptr)
            setting.option = IsSecret(model, name, features[i]) ? kSecretMask : option;
        out.push_back(std::move(setting));
    }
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

struct ReleaseUnknown {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

int Run(Context& ctx, std::vector<std::string>& args) {
    const bool ps = TakeFlag(args, "--ps");
    const bool json = TakeFlag(args, "--json");
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.empty()) return Fail(ctx, "no printer given (kelhost settings --help)");
    if (args.size() > 1) return Fail(ctx, "unexpected argument " + args[1]);
    const std::string printer = args[0];

    PrinterHandle handle;
    // The settings stores write their layout caches into the printer data,
    // as an administrator's process may.
    if (const DWORD error = handle.Open(Wide(printer), PRINTER_ALL_ACCESS); error != ERROR_SUCCESS)
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));

    // The model file of the core driver played.
    std::u16string modelFile;
    if (ps) {
        modelFile = Zqpf::GetDependentFilePath(handle.get(), u".ppd");
        if (modelFile.empty())
            return Error(ctx,
                         "printer \"" + printer + "\" has no PPD file among its driver's files");
    } else {
        Zqpf::CDriverInfo3 info(handle.get());
        const DRIVER_INFO_3W* record = info.GetBuffer();
        if (record == nullptr || record->pDataFile == nullptr)
            return Error(ctx, "cannot read the driver information of printer \"" + printer + "\"");
        modelFile = record->pDataFile;
        if (!Zqpf::HasFileExtension(modelFile, u".gpd"))
            return Error(ctx, "the data file of printer \"" + printer +
                                  "\" is no GPD file: " + Narrow(modelFile));
    }
    Zqpf::SetCoreDriverKind(ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv);

    IUnknown* rawHelper = nullptr;
    std::string diagnostic;
    const HRESULT created =
        PfCreateCoreHelper(ps ? PfCoreDriverKind::PostScript : PfCoreDriverKind::Unidrv,
                           modelFile.c_str(), &rawHelper, &diagnostic);
    std::unique_ptr<IUnknown, ReleaseUnknown> helper(rawHelper);
    if (FAILED(created))
        return Error(ctx, "cannot read " + Narrow(modelFile) +
                              (diagnostic.empty() ? std::string() : ": " + diagnostic));

    // The host's DEVMODE of this printer: kept, or the core driver's default
    // made and kept now.
    const fs::path file = DevmodeFile(ctx.root, printer, ps);
    std::vector<BYTE> devmode;
    if (!ReadKeptDevmode(file, helper.get(), devmode)) {
        if (FAILED(PfCoreDriverDefaultDevmode(helper.get(), devmode, Wide(printer).c_str())) ||
            FAILED(PfCoreDriverSetCurrentDevmode(helper.get(),
                                                 reinterpret_cast<DEVMODEW*>(devmode.data()),
                                                 static_cast<DWORD>(devmode.size()))))
            return Error(ctx, "cannot make a DEVMODE for printer \"" + printer + "\"");
        if (!WriteKeptDevmode(file, devmode))
            *ctx.err << "kelhost settings: cannot keep the DEVMODE in " << file.string() << "\n";
    }

    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = Zqpf::CDXDSingleton::GetInstance().GetDescription(handle.get());
    } catch (const std::exception& e) {
        return Error(ctx,
                     "cannot load the description of printer \"" + printer + "\": " + e.what());
    }
    if (description == nullptr)
        return Error(ctx, "cannot load the description of printer \"" + printer + "\"");

    std::vector<Setting> settings;
    {
        Zqpf::CDeviceModelContainer container;
        container.BindPlugIn(description, nullptr, handle.get());
        // The stores' values of this printer: the load before printing.
        container.GetModel(Zqpf::kModelPlugIn)->LoadSettings(handle.get(), 4);
        if (ps) {
            IPrintCoreHelperPS* helperPS = nullptr;
            if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperPS,
                                              reinterpret_cast<void**>(&helperPS))))
                return Error(ctx, "the PostScript stand-in offers no helper interface");
            container.BindPpd(helperPS);
            helperPS->Release();  // the object lives through `helper`
        } else {
            IPrintCoreHelperUni* helperUni = nullptr;
            if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperUni,
                                              reinterpret_cast<void**>(&helperUni))))
                return Error(ctx, "the Unidrv stand-in offers no helper interface");
            container.BindGpd(helperUni);
            helperUni->Release();
        }
        container.BindPublic(reinterpret_cast<DEVMODEW*>(devmode.data()));
        Collect(container.GetModel(Zqpf::kModelPlugIn), "plugin", settings);
        Collect(container.GetModel(Zqpf::kModelCore), ps ? "ppd" : "gpd", settings);
        Collect(container.GetModel(Zqpf::kModelPublic), "public", settings);
    }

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
