#include "host_printer_context.h"

#include <algorithm>
#include <cstddef>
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

// One field of the public DEVMODE part.
struct PublicField {
    size_t offset;
    size_t size;
};

#define KEL_FIELD(name) \
    { offsetof(DEVMODEW, name), sizeof(DEVMODEW::name) }
// Every field but dmSize and dmDriverExtra, which describe the layout of the
// buffer they are in rather than a setting; dmFields is merged bit by bit.
constexpr PublicField kPublicFields[] = {
    KEL_FIELD(dmDeviceName),       KEL_FIELD(dmSpecVersion),
    KEL_FIELD(dmDriverVersion),    KEL_FIELD(dmOrientation),
    KEL_FIELD(dmPaperSize),        KEL_FIELD(dmPaperLength),
    KEL_FIELD(dmPaperWidth),       KEL_FIELD(dmScale),
    KEL_FIELD(dmCopies),           KEL_FIELD(dmDefaultSource),
    KEL_FIELD(dmPrintQuality),     KEL_FIELD(dmColor),
    KEL_FIELD(dmDuplex),           KEL_FIELD(dmYResolution),
    KEL_FIELD(dmTTOption),         KEL_FIELD(dmCollate),
    KEL_FIELD(dmFormName),         KEL_FIELD(dmLogPixels),
    KEL_FIELD(dmBitsPerPel),       KEL_FIELD(dmPelsWidth),
    KEL_FIELD(dmPelsHeight),       KEL_FIELD(dmNup),
    KEL_FIELD(dmDisplayFrequency), KEL_FIELD(dmICMMethod),
    KEL_FIELD(dmICMIntent),        KEL_FIELD(dmMediaType),
    KEL_FIELD(dmDitherType),       KEL_FIELD(dmReserved1),
    KEL_FIELD(dmReserved2),        KEL_FIELD(dmPanningWidth),
    KEL_FIELD(dmPanningHeight),
};
#undef KEL_FIELD

WORD PublicSize(const std::vector<BYTE>& devmode) {
    WORD size = 0;
    if (devmode.size() >= offsetof(DEVMODEW, dmSize) + sizeof(WORD))
        std::memcpy(&size, devmode.data() + offsetof(DEVMODEW, dmSize), sizeof(WORD));
    return size;
}

// How far both DEVMODEs hold public fields: a field beyond either one's
// dmSize lies in its driver part and is not touched.
size_t CommonPublicBytes(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    return std::min(
        {a.size(), b.size(), size_t{PublicSize(a)}, size_t{PublicSize(b)}, sizeof(DEVMODEW)});
}

// Brings the host's DEVMODE up to the public fields the core driver changed
// in its current DEVMODE since the last look: a field it changed is taken
// whole (never a mix of bytes of two values), a field it left is kept as the
// manager set it, and of dmFields only the bits it changed are taken.
class PublicFieldSync {
  public:
    PublicFieldSync(IUnknown* helper, std::vector<BYTE>& devmode)
        : helper_(helper), devmode_(devmode) {
        PfCoreDriverGetCurrentDevmode(helper_, seen_);
    }

    void Sync() {
        std::vector<BYTE> current;
        if (FAILED(PfCoreDriverGetCurrentDevmode(helper_, current))) return;
        const size_t common =
            std::min(CommonPublicBytes(current, devmode_), CommonPublicBytes(current, seen_));
        for (const PublicField& field : kPublicFields) {
            if (field.offset + field.size > common) continue;
            const BYTE* now = current.data() + field.offset;
            if (std::memcmp(now, seen_.data() + field.offset, field.size) != 0)
                std::memcpy(devmode_.data() + field.offset, now, field.size);
        }
        constexpr size_t kFieldsAt = offsetof(DEVMODEW, dmFields);
        if (kFieldsAt + sizeof(DWORD) <= common) {
            DWORD now = 0, before = 0, ours = 0;
            std::memcpy(&now, current.data() + kFieldsAt, sizeof(DWORD));
            std::memcpy(&before, seen_.data() + kFieldsAt, sizeof(DWORD));
            std::memcpy(&ours, devmode_.data() + kFieldsAt, sizeof(DWORD));
            const DWORD changed = now ^ before;
            ours = (ours & ~changed) | (now & changed);
            std::memcpy(devmode_.data() + kFieldsAt, &ours, sizeof(DWORD));
        }
        seen_ = std::move(current);
    }

  private:
    IUnknown* helper_;
    std::vector<BYTE>& devmode_;
    // The core driver's current DEVMODE at the last look.
    std::vector<BYTE> seen_;
};

// A face of the core helper that forwards every call and, after an option
// set in the current DEVMODE, brings the host's public fields up to it.
template <typename Interface>
class SyncedFace : public Interface {
  public:
    SyncedFace(Interface* real, REFIID kind, PublicFieldSync& sync)
        : real_(real), kind_(kind), sync_(sync) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintCoreHelper) ||
            IsEqualIID(riid, kind_)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        // The core driver's other faces (its user-interface calls) are its
        // own.
        return real_->QueryInterface(riid, ppv);
    }
    // The face lives as long as the printer context; its count is the
    // core driver's.
    ULONG AddRef() override { return real_->AddRef(); }
    ULONG Release() override { return real_->Release(); }

    HRESULT GetOption(const DEVMODEW* dm, DWORD cb, LPCSTR feature, LPCSTR* option) override {
        return real_->GetOption(dm, cb, feature, option);
    }
    HRESULT SetOptions(DEVMODEW* dm, DWORD cb, BOOL resolve, const PRINT_FEATURE_OPTION* pairs,
                       DWORD count, DWORD* written, DWORD* result) override {
        const HRESULT hr = real_->SetOptions(dm, cb, resolve, pairs, count, written, result);
        // A set in a DEVMODE of the caller's leaves the current one alone.
        if (dm == nullptr) sync_.Sync();
        return hr;
    }
    HRESULT EnumFeatures(LPCSTR** list, DWORD* count) override {
        return real_->EnumFeatures(list, count);
    }
    HRESULT EnumOptions(LPCSTR feature, LPCSTR** list, DWORD* count) override {
        return real_->EnumOptions(feature, list, count);
    }
    HRESULT GetFontSubstitution(LPCWSTR ttFont, LPCWSTR* devFont) override {
        return real_->GetFontSubstitution(ttFont, devFont);
    }
    HRESULT SetFontSubstitution(LPCWSTR ttFont, LPCWSTR devFont) override {
        return real_->SetFontSubstitution(ttFont, devFont);
    }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                        LPVOID* ppv) override {
        return real_->CreateInstanceOfMSXMLObject(clsid, outer, context, riid, ppv);
    }

  protected:
    Interface* real_;

  private:
    IID kind_;
    PublicFieldSync& sync_;
};

class SyncedUniFace final : public SyncedFace<IPrintCoreHelperUni> {
  public:
    using SyncedFace::SyncedFace;
};

class SyncedPsFace final : public SyncedFace<IPrintCoreHelperPS> {
  public:
    using SyncedFace::SyncedFace;
    HRESULT GetGlobalAttribute(LPCSTR attribute, DWORD* type, PBYTE* data, DWORD* size) override {
        return real_->GetGlobalAttribute(attribute, type, data, size);
    }
    HRESULT GetFeatureAttribute(LPCSTR feature, LPCSTR attribute, DWORD* type, PBYTE* data,
                                DWORD* size) override {
        return real_->GetFeatureAttribute(feature, attribute, type, data, size);
    }
    HRESULT GetOptionAttribute(LPCSTR feature, LPCSTR option, LPCSTR attribute, DWORD* type,
                               PBYTE* data, DWORD* size) override {
        return real_->GetOptionAttribute(feature, option, attribute, type, data, size);
    }
};

}  // namespace

class SyncedCoreHelper {
  public:
    SyncedCoreHelper(IUnknown* helper, std::vector<BYTE>& devmode) : sync_(helper, devmode) {}

    // The face of the helper's kind, or null when the helper has none.
    IUnknown* Make(IUnknown* helper, bool ps) {
        void* face = nullptr;
        if (ps) {
            if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperPS, &face))) return nullptr;
            auto* real = static_cast<IPrintCoreHelperPS*>(face);
            // The context holds the helper itself; the face holds no count.
            real->Release();
            ps_ = std::make_unique<SyncedPsFace>(real, IID_IPrintCoreHelperPS, sync_);
            return ps_.get();
        }
        if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperUni, &face))) return nullptr;
        auto* real = static_cast<IPrintCoreHelperUni*>(face);
        real->Release();
        uni_ = std::make_unique<SyncedUniFace>(real, IID_IPrintCoreHelperUni, sync_);
        return uni_.get();
    }

    void Sync() { sync_.Sync(); }

  private:
    PublicFieldSync sync_;
    std::unique_ptr<SyncedUniFace> uni_;
    std::unique_ptr<SyncedPsFace> ps_;
};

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

HostPrinterContext::HostPrinterContext() = default;
HostPrinterContext::~HostPrinterContext() = default;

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

    // The manager reads the public fields from ours and sets options in the
    // core driver's current DEVMODE: the helper it gets keeps the two in
    // step, so that a rule judged after an option set sees that option's
    // public fields.
    synced_ = std::make_unique<SyncedCoreHelper>(helper_.get(), devmode_);
    IUnknown* managerHelper = synced_->Make(helper_.get(), ps);
    manager_ = std::make_unique<Zqpf::CDeviceModelMgr>();
    if (managerHelper == nullptr ||
        !StartManager(*manager_, managerHelper, handle_.get(), description,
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
    // Ours holds the last value of every public field, whichever side set
    // it: whatever the core driver changed outside an option set is brought
    // in first.  The sizes stay the core driver's, which describe its
    // buffer.
    synced_->Sync();
    const size_t common = CommonPublicBytes(current, devmode_);
    for (size_t i = 0; i < common; ++i) {
        const bool layout =
            i >= offsetof(DEVMODEW, dmSize) && i < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
        if (!layout) current[i] = devmode_[i];
    }
    if (!WriteKeptDevmode(devmodeFile_, current)) {
        error = "cannot keep the DEVMODE in " + devmodeFile_.string();
        return false;
    }
    return true;
}

}  // namespace kelhost
