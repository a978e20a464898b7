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

bool IsSecretFeature(Zqpf::IDeviceModelMgr& manager, const std::string& feature) {
    std::vector<std::string> values;
    return manager.GetFeatureDDAttribute(feature, "*Security:", values) == S_OK &&
           !values.empty() && values.front() == "Encrypt";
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

    // The host's DEVMODE of this printer: kept, or the core driver's default.
    devmodeFile_ = DevmodeFile(ctx.root, printer, ps);
    if (!ReadKeptDevmode(devmodeFile_, helper_.get(), devmode_)) {
        if (FAILED(PfCoreDriverDefaultDevmode(helper_.get(), devmode_, Wide(printer).c_str())) ||
            FAILED(PfCoreDriverSetCurrentDevmode(helper_.get(),
                                                 reinterpret_cast<DEVMODEW*>(devmode_.data()),
                                                 static_cast<DWORD>(devmode_.size())))) {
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

    manager_ = std::make_unique<Zqpf::CDeviceModelMgr>();
    // The helper interfaces live as long as `helper_`, which outlives the
    // manager: the manager holds them without a reference of its own.
    if (ps) {
        IPrintCoreHelperPS* helperPS = nullptr;
        if (FAILED(helper_->QueryInterface(IID_IPrintCoreHelperPS,
                                           reinterpret_cast<void**>(&helperPS)))) {
            return Error(ctx, "the PostScript stand-in offers no helper interface");
        }
        helperPS->Release();
        manager_->SetCoreHelperPS(helperPS);
    } else {
        IPrintCoreHelperUni* helperUni = nullptr;
        if (FAILED(helper_->QueryInterface(IID_IPrintCoreHelperUni,
                                           reinterpret_cast<void**>(&helperUni)))) {
            return Error(ctx, "the Unidrv stand-in offers no helper interface");
        }
        helperUni->Release();
        manager_->SetCoreHelperUni(helperUni);
    }
    manager_->SetPrinterHandle(handle_.get());
    manager_->SetDescription(description);
    manager_->SetPublicModelSource(reinterpret_cast<DEVMODEW*>(devmode_.data()));
    if (manager_->Initialize(1) != S_OK) {
        return Error(ctx, "cannot initialise the device models of printer \"" + printer + "\"");
    }
    // The stores' values of this printer: the load before printing.
    manager_->LoadSettings(handle_.get(), Zqpf::kLoadBeforePrinting, true, false);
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
