// kelhost set: changes options of an installed printer through the
// device-model manager, as the user interface would, and saves them to their
// stores.  The host plays the core driver as `kelhost settings` does and
// keeps the DEVMODE in the same place, so a following `kelhost settings`
// shows the changes.

#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/driver_info.h"
#include "framework/base/dxd_singleton.h"
#include "framework/devicemodel/device_model_mgr.h"
#include "framework/persistence/core_driver_kind.h"
#include "platform/printcore.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

namespace fs = std::filesystem;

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

fs::path DevmodeFile(const std::string& root, const std::string& printer, bool ps) {
    std::ostringstream name;
    for (unsigned char c : printer) name << std::hex << std::setw(2) << std::setfill('0') << int(c);
    name << (ps ? ".ps" : ".unidrv") << ".devmode";
    return fs::path(root) / "kelhost" / "devmodes" / name.str();
}

bool ReadKeptDevmode(const fs::path& file, IUnknown* helper, std::vector<BYTE>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < sizeof(DEVMODEW)) return false;
    DEVMODEW head;
    std::memcpy(&head, bytes.data(), sizeof(head));
    if (head.dmSize != sizeof(DEVMODEW) ||
        static_cast<size_t>(head.dmSize) + head.dmDriverExtra != bytes.size()) {
        return false;
    }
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

struct ReleaseUnknown {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

struct Change {
    std::string feature;
    std::string option;
    bool secret = false;
};

// Values of features marked for encoding are secrets: never shown.
bool IsSecret(Zqpf::CDeviceModelMgr& manager, const std::string& feature) {
    std::vector<std::string> values;
    return manager.GetFeatureDDAttribute(feature, "*Security:", values) == S_OK &&
           !values.empty() && values.front() == "Encrypt";
}

const char kMask[] = "********";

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

    PrinterHandle handle;
    if (const DWORD error = handle.Open(Wide(printer), PRINTER_ALL_ACCESS);
        error != ERROR_SUCCESS) {
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));
    }
    std::u16string modelFile;
    if (ps) {
        modelFile = Zqpf::GetDependentFilePath(handle.get(), u".ppd");
        if (modelFile.empty()) {
            return Error(ctx,
                         "printer \"" + printer + "\" has no PPD file among its driver's files");
        }
    } else {
        Zqpf::CDriverInfo3 info(handle.get());
        const DRIVER_INFO_3W* record = info.GetBuffer();
        if (record == nullptr || record->pDataFile == nullptr) {
            return Error(ctx, "cannot read the driver information of printer \"" + printer + "\"");
        }
        modelFile = record->pDataFile;
        if (!Zqpf::HasFileExtension(modelFile, u".gpd")) {
            return Error(ctx, "the data file of printer \"" + printer +
                                  "\" is no GPD file: " + Narrow(modelFile));
        }
    }
    Zqpf::SetCoreDriverKind(ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv);

    IUnknown* rawHelper = nullptr;
    std::string diagnostic;
    const HRESULT created =
        PfCreateCoreHelper(ps ? PfCoreDriverKind::PostScript : PfCoreDriverKind::Unidrv,
                           modelFile.c_str(), &rawHelper, &diagnostic);
    std::unique_ptr<IUnknown, ReleaseUnknown> helper(rawHelper);
    if (FAILED(created)) {
        return Error(ctx, "cannot read " + Narrow(modelFile) +
                              (diagnostic.empty() ? std::string() : ": " + diagnostic));
    }
    const fs::path file = DevmodeFile(ctx.root, printer, ps);
    std::vector<BYTE> devmode;
    if (!ReadKeptDevmode(file, helper.get(), devmode)) {
        if (FAILED(PfCoreDriverDefaultDevmode(helper.get(), devmode, Wide(printer).c_str())) ||
            FAILED(PfCoreDriverSetCurrentDevmode(helper.get(),
                                                 reinterpret_cast<DEVMODEW*>(devmode.data()),
                                                 static_cast<DWORD>(devmode.size())))) {
            return Error(ctx, "cannot make a DEVMODE for printer \"" + printer + "\"");
        }
    }

    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = Zqpf::CDXDSingleton::GetInstance().GetDescription(handle.get());
    } catch (const std::exception& e) {
        return Error(ctx,
                     "cannot load the description of printer \"" + printer + "\": " + e.what());
    }
    if (description == nullptr) {
        return Error(ctx, "cannot load the description of printer \"" + printer + "\"");
    }

    {
        Zqpf::CDeviceModelMgr manager;
        manager.SetPrinterHandle(handle.get());
        manager.SetDescription(description);
        manager.SetPublicModelSource(reinterpret_cast<DEVMODEW*>(devmode.data()));
        if (ps) {
            IPrintCoreHelperPS* helperPS = nullptr;
            if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperPS,
                                              reinterpret_cast<void**>(&helperPS)))) {
                return Error(ctx, "the PostScript stand-in offers no helper interface");
            }
            helperPS->Release();  // the object lives through `helper`
            manager.SetCoreHelperPS(helperPS);
        } else {
            IPrintCoreHelperUni* helperUni = nullptr;
            if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperUni,
                                              reinterpret_cast<void**>(&helperUni)))) {
                return Error(ctx, "the Unidrv stand-in offers no helper interface");
            }
            helperUni->Release();
            manager.SetCoreHelperUni(helperUni);
        }
        if (manager.Initialize(1) != S_OK) {
            return Error(ctx, "cannot initialise the device models of printer \"" + printer + "\"");
        }
        manager.LoadSettings(handle.get(), 4, true, false);

        for (Change& change : changes) {
            change.secret = IsSecret(manager, change.feature);
            const std::string shown = change.secret ? kMask : change.option;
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
                for (const std::string& option : options)
                    listed = listed || option == change.option;
                if (!listed) {
                    return Fail(ctx, "feature " + change.feature + " has no option " + shown);
                }
            }
            if (manager.SetOptionString(change.feature, change.option) != S_OK) {
                return Error(ctx, "feature " + change.feature + " refused option " + shown);
            }
        }
        for (LONG situation : kSaveSituations) {
            if (manager.SaveSettings(handle.get(), situation) != S_OK) {
                return Error(ctx, "cannot save the settings of printer \"" + printer + "\"");
            }
        }
    }

    // The core driver keeps its options in its own current DEVMODE; the
    // public fields were changed in ours.
    std::vector<BYTE> current;
    if (FAILED(PfCoreDriverGetCurrentDevmode(helper.get(), current)) ||
        current.size() < sizeof(DEVMODEW)) {
        return Error(ctx, "cannot read the DEVMODE of printer \"" + printer + "\" back");
    }
    std::memcpy(current.data(), devmode.data(), sizeof(DEVMODEW));
    if (!WriteKeptDevmode(file, current)) {
        return Error(ctx, "cannot keep the DEVMODE in " + file.string());
    }
    for (const Change& change : changes) {
        *ctx.out << change.feature << " = " << (change.secret ? kMask : change.option) << "\n";
    }
    return 0;
}

KelhostCommand registration({"set",
                             "changes options of a printer through its device models (no "
                             "constraint check yet)",
                             kUsage, Run});

}  // namespace
}  // namespace kelhost
