#include "host_printer_context.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>

#include "framework/base/driver_info.h"
#include "framework/base/dxd_singleton.h"
#include "framework/devicemodel/devmode_defaults_source.h"
#include "framework/persistence/core_driver_kind.h"
#include "platform/printcore.h"

namespace kelhost {

namespace fs = std::filesystem;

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
    return SUCCEEDED(PfCoreDriverSetCurrentDevmode(helper,
                                                   reinterpret_cast<const DEVMODEW*>(bytes.data()),
                                                   static_cast<DWORD>(bytes.size()))) &&
           SUCCEEDED(PfCoreDriverGetCurrentDevmode(helper, bytes));
}

bool WriteKeptDevmode(const fs::path& file, const std::vector<BYTE>& bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool IsSecretFeature(Zqpf::IDeviceModelMgr& manager, const std::string& feature) {
    std::vector<std::string> values;
    return manager.GetFeatureDDAttribute(feature, "*Security:", values) == S_OK &&
           !values.empty() && values.front() == "Encrypt";
}

namespace {

// The manager of the plug-ins over a core helper, a printer, its description
// and a DEVMODE: started as a plug-in starts it, with the load before
// printing.
bool StartManager(Zqpf::CDeviceModelMgr& manager, IUnknown* helper, HANDLE printer,
                  Zqpf::CDeviceDescription_PlugIn* description, DEVMODEW* devmode, bool ps) {
    // The helper interfaces live as long as the helper, which outlives the
    // manager: the manager holds them without a reference of its own.
    if (ps) {
        IPrintCoreHelperPS* helperPS = nullptr;
        if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperPS,
                                          reinterpret_cast<void**>(&helperPS))))
            return false;
        helperPS->Release();
        manager.SetCoreHelperPS(helperPS);
    } else {
        IPrintCoreHelperUni* helperUni = nullptr;
        if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperUni,
                                          reinterpret_cast<void**>(&helperUni))))
            return false;
        helperUni->Release();
        manager.SetCoreHelperUni(helperUni);
    }
    manager.SetPrinterHandle(printer);
    manager.SetDescription(description);
    manager.SetPublicModelSource(devmode);
    if (manager.Initialize(1) != S_OK) return false;
    manager.LoadSettings(printer, Zqpf::kLoadBeforePrinting, true, false);
    return true;
}

}  // namespace

HostDevModeEntry::HostDevModeEntry(HANDLE printer, IUnknown* helper,
                                   Zqpf::CDeviceDescription_PlugIn* description, bool ps)
    : printer_(printer), helper_(helper), description_(description), ps_(ps), handler_(printer) {
    handler_.SetDescription(description);
    handler_.SetCoreKind(ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv);
}

HRESULT HostDevModeEntry::Call(DWORD mode, OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    switch (mode) {
        case OEMDM_SIZE:
            param->cbBufSize = handler_.GetSize();
            return S_OK;
        case OEMDM_DEFAULT:
            // The user-interface plug-in's request: a stored default made
            // for another locale paper is rebuilt.
            if (SUCCEEDED(handler_.GetStoredDefault(param, true))) return S_OK;
            return BuildDefault(param);
        case OEMDM_CONVERT:
            return handler_.Convert(param);
        case OEMDM_MERGE:
            return handler_.Merge(param);
        default:
            return E_NOTIMPL;
    }
}

HRESULT HostDevModeEntry::BuildDefault(OEMDMPARAM* param) {
    if (manager_ != nullptr) {
        Zqpf::CDevmodeDefaultsSource source(*manager_);
        return handler_.BuildDefault(param, &source);
    }
    // Asked while the context is still being opened: a manager of its own,
    // over the core driver's public DEVMODE of the call.
    Zqpf::CDeviceModelMgr manager;
    if (param->pPublicDMIn == nullptr ||
        !StartManager(manager, helper_, printer_, description_, param->pPublicDMIn, ps_))
        return E_FAIL;
    Zqpf::CDevmodeDefaultsSource source(manager);
    return handler_.BuildDefault(param, &source);
}

int HostPrinterContext::Open(Context& ctx, const std::string& printer, bool ps,
                             bool keepNewDevmode) {
    printer_ = printer;
    ps_ = ps;
    // The settings stores write their layout caches into the printer data,
    // as an administrator's process may; a user who may not administer the
    // printer still uses it, as an application of that user would, and the
    // stores then keep their caches to themselves.
    DWORD error = handle_.Open(Wide(printer), PRINTER_ALL_ACCESS);
    if (error == ERROR_ACCESS_DENIED) error = handle_.Open(Wide(printer), PRINTER_ACCESS_USE);
    if (error != ERROR_SUCCESS) {
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));
    }

    // The model file of the core driver played.
    std::u16string modelFile;
    if (ps) {
        modelFile = Zqpf::GetDependentFilePath(handle_.get(), u".ppd");
        if (modelFile.empty()) {
            return Error(ctx,
                         "printer \"" + printer + "\" has no PPD file among its driver's files");
        }
    } else {
        Zqpf::CDriverInfo3 info(handle_.get());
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
    helper_.reset(rawHelper);
    if (FAILED(created)) {
        return Error(ctx, "cannot read " + Narrow(modelFile) +
                              (diagnostic.empty() ? std::string() : ": " + diagnostic));
    }

    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = Zqpf::CDXDSingleton::GetInstance().GetDescription(handle_.get());
    } catch (const std::exception& e) {
        return Error(ctx,
                     "cannot load the description of printer \"" + printer + "\": " + e.what());
    }
    if (description == nullptr) {
        return Error(ctx, "cannot load the description of printer \"" + printer + "\"");
    }

    // The plug-ins' DevMode entry, so that the core driver's DEVMODEs carry
    // their block.
    entry_ = std::make_unique<HostDevModeEntry>(handle_.get(), helper_.get(), description, ps);
    HostDevModeEntry* entry = entry_.get();
    if (FAILED(PfCoreDriverSetPlugInDevMode(
            helper_.get(), handle_.get(),
            [entry](DWORD mode, POEMDMPARAM param) { return entry->Call(mode, param); }))) {
        return Error(ctx, "the core driver's stand-in takes no DevMode entry");
    }

    // The host's DEVMODE of this printer: kept, or the core driver's default,
    // each as the core driver takes it.
    devmodeFile_ = DevmodeFile(ctx.root, printer, ps);
    if (!ReadKeptDevmode(devmodeFile_, helper_.get(), devmode_)) {
        std::vector<BYTE> fresh;
        if (FAILED(PfCoreDriverDefaultDevmode(helper_.get(), fresh, Wide(printer).c_str())) ||
            FAILED(PfCoreDriverSetCurrentDevmode(helper_.get(),
                                                 reinterpret_cast<DEVMODEW*>(fresh.data()),
                                                 static_cast<DWORD>(fresh.size()))) ||
            FAILED(PfCoreDriverGetCurrentDevmode(helper_.get(), devmode_))) {
            return Error(ctx, "cannot make a DEVMODE for printer \"" + printer + "\"");
        }
        if (keepNewDevmode && !WriteKeptDevmode(devmodeFile_, devmode_)) {
            *ctx.err << "kelhost " << ctx.command << ": cannot keep the DEVMODE in "
                     << devmodeFile_.string() << "\n";
        }
    }

    // The public part as both sides hold it now; KeepDevmode tells by it
    // which side changed a field later.
    openedPublic_.assign(devmode_.begin(), devmode_.begin() + sizeof(DEVMODEW));

    manager_ = std::make_unique<Zqpf::CDeviceModelMgr>();
    if (!StartManager(*manager_, helper_.get(), handle_.get(), description,
                      reinterpret_cast<DEVMODEW*>(devmode_.data()), ps)) {
        return Error(ctx, "cannot initialise the device models of printer \"" + printer + "\"");
    }
    entry_->SetManager(manager_.get());
    return 0;
}

bool HostPrinterContext::KeepDevmode(std::string& error) {
    // The core driver keeps its options in its own current DEVMODE; the
    // public fields were changed in ours.
    std::vector<BYTE> current;
    if (FAILED(PfCoreDriverGetCurrentDevmode(helper_.get(), current)) ||
        current.size() < sizeof(DEVMODEW)) {
        error = "cannot read the DEVMODE of printer \"" + printer_ + "\" back";
        return false;
    }
    // Both sides may have changed public fields since Open: the settings
    // through our copy, the paper code through the core driver's options.
    // A byte the core driver changed keeps its value; every other byte
    // takes ours.
    for (size_t i = 0; i < sizeof(DEVMODEW); ++i) {
        const bool coreChanged = i < openedPublic_.size() && current[i] != openedPublic_[i];
        if (!coreChanged) current[i] = devmode_[i];
    }
    if (!WriteKeptDevmode(devmodeFile_, current)) {
        error = "cannot keep the DEVMODE in " + devmodeFile_.string();
        return false;
    }
    return true;
}

}  // namespace kelhost
