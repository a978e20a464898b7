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
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/driver_info.h"
#include "framework/devicemodel/devmode/devmode_defaults_source.h"
#include "framework/devicemodel/manager/initial_defaults.h"
#include "framework/items/ddm_escape_session.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/private_devmode.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/printcore.h"
#include "platform/system.h"

namespace kelhost {

namespace fs = std::filesystem;

namespace {

// A printer's part of the kept files' names: its name in hexadecimal (names
// may hold any character), or for a name too long for one file name a hash
// of it, so that every installed printer keeps its settings.
std::string PrinterFileStem(const std::string& printer) {
    constexpr size_t kLongestHex = 160;  // bytes; the suffixes stay far below 255
    static const char digits[] = "0123456789abcdef";
    std::string name;
    if (printer.size() * 2 <= kLongestHex) {
        for (unsigned char c : printer) {
            name += digits[c >> 4];
            name += digits[c & 15];
        }
        return name;
    }
    // Two independent 64-bit FNV-1a sums over the name: 128 bits.
    std::uint64_t a = 14695981039346656037ull, b = 0x9e3779b97f4a7c15ull;
    for (unsigned char c : printer) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ c) * 0x100000001b3ull;
        b ^= b >> 29;
    }
    name = "h";
    for (std::uint64_t v : {a, b})
        for (int shift = 60; shift >= 0; shift -= 4) name += digits[(v >> shift) & 15];
    return name;
}

std::string CoreSuffix(bool ps) { return ps ? ".ps.devmode" : ".unidrv.devmode"; }

// The machine user's local application-data folder as a host path; empty
// when it cannot be named.
fs::path UserDataFolder() {
    WCHAR expanded[MAX_PATH] = {};
    if (!ExpandEnvironmentStringsForUserW(nullptr, u"%LOCALAPPDATA%", expanded, MAX_PATH))
        return {};
    const std::u16string platform(expanded);
    if (platform.empty() || platform.find(u'%') != std::u16string::npos) return {};
    return fs::path(PfHostPath(platform));
}

std::string ErrnoText(int error) {
    // The layer's writes refuse a link in place of a folder or file.
    if (error == ELOOP) return "a symbolic link stands in its path";
    if (error == EPERM) return "it lies outside the machine root";
    return std::strerror(error);
}

}  // namespace

fs::path DevmodeFile(const std::string& root, const std::string& printer, bool ps) {
    // The DEVMODE is the user's own, as the platform keeps a per-user
    // default DEVMODE: it may carry the user's secrets in the form the
    // plug-ins exchange, so it lives in the user's profile, which only that
    // user may read.
    fs::path folder = UserDataFolder();
    if (folder.empty()) folder = fs::path(root);  // the old place
    return folder / "kelhost" / "devmodes" / (PrinterFileStem(printer) + CoreSuffix(ps));
}

fs::path LegacyDevmodeFile(const std::string& root, const std::string& printer, bool ps) {
    std::ostringstream name;
    for (unsigned char c : printer) name << std::hex << std::setw(2) << std::setfill('0') << int(c);
    name << CoreSuffix(ps);
    return fs::path(root) / "kelhost" / "devmodes" / name.str();
}

fs::path PrinterDefaultsDevmodeFile(const std::string& root, const std::string& printer, bool ps) {
    return fs::path(root) / "kelhost" / "devmodes" /
           (PrinterFileStem(printer) + ".defaults" + CoreSuffix(ps));
}

// ---- SettingsLock -----------------------------------------------------------

SettingsLock::~SettingsLock() { Release(); }

void SettingsLock::Release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

bool SettingsLock::Acquire(const std::string& root, const std::string& printer,
                           std::string& error) {
    Release();
    const fs::path folder = fs::path(root) / "kelhost" / "locks";
    const fs::path file = folder / (PrinterFileStem(printer) + ".lock");
    // Made through no link: one in place of the locks folder or a folder
    // above it would have the lock made outside the machine.
    int fd = PfOpenHostFileForWrite(file.string(), O_RDWR | O_CREAT, 0600, true);
    if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
        // A machine root that cannot be written: nobody changes the settings
        // there, and a lock file that exists still serialises the readers
        // with a writer of another mount.
        fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return true;
    }
    if (fd < 0) {
        error = "cannot lock the settings of printer \"" + printer + "\" (" + file.string() +
                "): " + ErrnoText(errno);
        return false;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error = "cannot lock the settings of printer \"" + printer + "\": " + ErrnoText(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// ---- Kept DEVMODE -------------------------------------------------------------

namespace {

// Where the user's own store keeps the secrets of a kept DEVMODE file.
std::u16string KeptSecretsPlace(const fs::path& file) {
    return u"kept-devmode|" + Wide(file.filename().string());
}

// The private block's secrets of `bytes`: kept apart under `place` (blank
// without one) or put back from it.
enum class SecretsStep { Apart, Blank, Back };
bool DevmodeSecrets(SecretsStep step, const std::string& printer, bool ps, std::vector<BYTE>& bytes,
                    const std::u16string& place) {
    PrinterHandle handle;
    if (handle.Open(Wide(printer), PRINTER_ACCESS_USE) != ERROR_SUCCESS)
        return step != SecretsStep::Apart;
    Zqpf::CDevmodeHandler handler(handle.get());
    handler.SetCoreKind(ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv);
    if (step == SecretsStep::Back) {
        handler.PutSecretsBack(bytes, place);
        return true;
    }
    return handler.KeepSecretsApart(bytes, step == SecretsStep::Blank ? std::u16string() : place);
}

// The core driver's features (its own "%" ones aside) whose current option
// is none of the options they list: what a garbled core part leaves behind,
// though its sizes are right.  Checked as the public part's fields are, so
// that such a DEVMODE is reported rather than taken.
std::vector<std::string> FeaturesWithoutAnOption(IUnknown* helper) {
    std::vector<std::string> missing;
    IPrintCoreHelper* core = nullptr;
    if (helper == nullptr ||
        FAILED(helper->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&core))) ||
        core == nullptr)
        return missing;
    LPCSTR* features = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(core->EnumFeatures(&features, &count)) && features != nullptr) {
        for (DWORD i = 0; i < count && features[i] != nullptr; ++i) {
            const std::string feature = features[i];
            if (feature.empty() || feature[0] == '%') continue;
            LPCSTR* options = nullptr;
            DWORD optionCount = 0;
            // A numeric feature lists no options and has no choice to lose.
            if (FAILED(core->EnumOptions(features[i], &options, &optionCount)) ||
                options == nullptr || optionCount == 0)
                continue;
            LPCSTR current = nullptr;
            bool listed = false;
            if (SUCCEEDED(core->GetOption(nullptr, 0, features[i], &current)) &&
                current != nullptr) {
                for (DWORD k = 0; k < optionCount && options[k] != nullptr && !listed; ++k)
                    listed = std::strcmp(options[k], current) == 0;
            }
            if (!listed) missing.push_back(feature);
        }
    }
    core->Release();
    return missing;
}

}  // namespace

void BlankDevmodeSecrets(std::vector<BYTE>& devmode, const std::string& printer, bool ps) {
    DevmodeSecrets(SecretsStep::Blank, printer, ps, devmode, {});
}

KeptDevmodeRead ReadKeptDevmode(const fs::path& file, IUnknown* helper, const std::string& printer,
                                bool ps, std::vector<BYTE>& bytes, std::string& damage) {
    bytes.clear();
    // Never through a link out of the machine root, as the platform reads:
    // a link in place of the devmodes folder would have it read from
    // outside.
    if (const std::u16string platform = PfPlatformPath(file.parent_path().string());
        !platform.empty() && PfConfinedHostPath(platform).empty()) {
        damage = "a symbolic link in its path leads out of the machine root";
        return KeptDevmodeRead::Damaged;
    }
    // Never through a link: the DEVMODE is read from where the host put it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return KeptDevmodeRead::Missing;
        damage =
            errno == ELOOP ? "it is a symbolic link" : "it cannot be read: " + ErrnoText(errno);
        return KeptDevmodeRead::Damaged;
    }
    struct stat info {};
    // The public part and the largest private part a DEVMODE can have.
    constexpr off_t kLargest = sizeof(DEVMODEW) + 0xFFFF;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargest) {
        ::close(fd);
        damage = "it is no DEVMODE file";
        return KeptDevmodeRead::Damaged;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    if (bytes.empty()) {
        damage = "it is empty";
        return KeptDevmodeRead::Damaged;
    }
    if (bytes.size() < sizeof(DEVMODEW)) {
        damage = "it is cut short (" + std::to_string(bytes.size()) + " bytes)";
        return KeptDevmodeRead::Damaged;
    }
    DEVMODEW head;
    std::memcpy(&head, bytes.data(), sizeof(head));
    if (head.dmSize != sizeof(DEVMODEW) ||
        static_cast<size_t>(head.dmSize) + head.dmDriverExtra != bytes.size()) {
        damage = "its sizes do not match the file";
        return KeptDevmodeRead::Damaged;
    }
    DevmodeSecrets(SecretsStep::Back, printer, ps, bytes, KeptSecretsPlace(file));
    if (FAILED(PfCoreDriverSetCurrentDevmode(helper,
                                             reinterpret_cast<const DEVMODEW*>(bytes.data()),
                                             static_cast<DWORD>(bytes.size()))) ||
        FAILED(PfCoreDriverGetCurrentDevmode(helper, bytes))) {
        damage = "the core driver refuses it";
        return KeptDevmodeRead::Damaged;
    }
    const std::vector<std::string> missing = FeaturesWithoutAnOption(helper);
    if (!missing.empty()) {
        damage = "its settings are garbled: ";
        for (size_t i = 0; i < missing.size(); ++i) damage += (i == 0 ? "" : ", ") + missing[i];
        damage += missing.size() == 1 ? " has none of its options chosen"
                                      : " have none of their options chosen";
        return KeptDevmodeRead::Damaged;
    }
    return KeptDevmodeRead::Read;
}

bool SetAsideDamaged(const fs::path& file, fs::path& asideAs) {
    for (int n = 0; n < 1000; ++n) {
        fs::path aside = file;
        aside += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
        std::error_code ec;
        if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
        if (!PfRenameHostFile(file.string(), aside.string(), false)) return false;
        asideAs = aside;
        return true;
    }
    return false;
}

bool WriteKeptDevmode(const fs::path& file, const std::vector<BYTE>& devmode,
                      const std::string& printer, bool ps, std::string& error) {
    if (PfMachineIsReadOnly()) {
        error = "the machine root is read-only";
        return false;
    }
    std::vector<BYTE> bytes = devmode;
    if (!DevmodeSecrets(SecretsStep::Apart, printer, ps, bytes, KeptSecretsPlace(file))) {
        error = "the user's own store cannot keep its secrets";
        return false;
    }
    // Written beside and renamed over, so that a reader or a process killed
    // half way sees the old DEVMODE or the new one, never a mix; the rename
    // replaces a link put in its place instead of following it.  The one
    // writer at a time is the holder of the printer's settings lock.
    fs::path next = file;
    next += ".new";
    const int fd = PfOpenHostFileForWrite(next.string(), O_WRONLY | O_CREAT | O_TRUNC, 0600, true);
    if (fd < 0) {
        error = errno == EROFS ? std::string("the machine root is read-only")
                               : "cannot write " + next.string() + ": " + ErrnoText(errno);
        return false;
    }
    size_t put = 0;
    bool ok = true;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        put += static_cast<size_t>(n);
    }
    if (ok) ok = ::fsync(fd) == 0;
    const int writeError = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || !PfRenameHostFile(next.string(), file.string(), true)) {
        error = "cannot write " + file.string() + ": " + ErrnoText(ok ? errno : writeError);
        PfRemoveHostFile(next.string());
        return false;
    }
    return true;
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
        Rebase();
    }

    void Rebase() { PfCoreDriverGetCurrentDevmode(helper_, seen_); }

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

struct SyncedCoreHelper::Faces {
    Faces(IUnknown* helper, std::vector<BYTE>& devmode) : sync(helper, devmode) {}
    PublicFieldSync sync;
    std::unique_ptr<SyncedUniFace> uni;
    std::unique_ptr<SyncedPsFace> ps;
};

SyncedCoreHelper::SyncedCoreHelper(IUnknown* helper, std::vector<BYTE>& devmode)
    : faces_(std::make_unique<Faces>(helper, devmode)) {}

SyncedCoreHelper::~SyncedCoreHelper() = default;

IUnknown* SyncedCoreHelper::Make(IUnknown* helper, bool ps) {
    void* face = nullptr;
    if (ps) {
        if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperPS, &face))) return nullptr;
        auto* real = static_cast<IPrintCoreHelperPS*>(face);
        // The caller holds the helper itself; the face holds no count.
        real->Release();
        faces_->ps = std::make_unique<SyncedPsFace>(real, IID_IPrintCoreHelperPS, faces_->sync);
        return faces_->ps.get();
    }
    if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperUni, &face))) return nullptr;
    auto* real = static_cast<IPrintCoreHelperUni*>(face);
    real->Release();
    faces_->uni = std::make_unique<SyncedUniFace>(real, IID_IPrintCoreHelperUni, faces_->sync);
    return faces_->uni.get();
}

void SyncedCoreHelper::Sync() { faces_->sync.Sync(); }

void SyncedCoreHelper::Rebase() { faces_->sync.Rebase(); }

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

namespace {

// The size word of the private block at `at`.
DWORD BlockSize(const std::vector<BYTE>& devmode, size_t at) {
    DWORD size = 0;
    std::memcpy(&size, devmode.data() + at, sizeof size);
    return size;
}

}  // namespace

size_t PrivateBlockAt(const std::vector<BYTE>& devmode, bool ps) {
    const size_t at =
        Zqpf::CDdmEscapeSession::PrivateBlockOffset(devmode.data(), devmode.size(), ps);
    if (at == 0 || at > devmode.size() || devmode.size() - at < sizeof(Zqpf::PrivateDevmodeHeader))
        return 0;
    const DWORD size = BlockSize(devmode, at);
    if (size < sizeof(Zqpf::PrivateDevmodeHeader) || size > devmode.size() - at) return 0;
    return at;
}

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
        case OEMDM_MERGE: {
            const HRESULT merged = handler_.Merge(param);
            // As the user-interface plug-in merges: the initial settings of
            // a new block (the site's pre-configuration, the locale's
            // paper) are applied once and marked done, and the public
            // fields the plug-in's settings decide follow them.  A sheet
            // opened later then finds nothing to change.
            if (applyInitial_ && SUCCEEDED(merged) && param->pPublicDMOut != nullptr &&
                param->pOEMDMOut != nullptr) {
                void* core = nullptr;
                const IID& face = ps_ ? IID_IPrintCoreHelperPS : IID_IPrintCoreHelperUni;
                if (SUCCEEDED(helper_->QueryInterface(face, &core)) && core != nullptr) {
                    IPrintCoreHelper* coreHelper =
                        ps_ ? static_cast<IPrintCoreHelper*>(static_cast<IPrintCoreHelperPS*>(core))
                            : static_cast<IPrintCoreHelperUni*>(core);
                    handler_.ApplyInitialSettings(param->pPublicDMOut,
                                                  static_cast<BYTE*>(param->pOEMDMOut),
                                                  param->cbBufSize, coreHelper);
                    coreHelper->Release();
                }
            }
            return merged;
        }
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

int TakeHostDevmode(Context& ctx, const std::string& printer, bool ps, IUnknown* helper,
                    bool keepNewDevmode, std::filesystem::path& file, std::vector<BYTE>& devmode,
                    bool* madeDefault, DevmodeScope scope) {
    if (madeDefault != nullptr) *madeDefault = false;
    // The host's DEVMODE of this printer: kept, or the core driver's default,
    // each as the core driver takes it.  A DEVMODE kept where an older host
    // kept it is taken over once.
    const bool user = scope == DevmodeScope::User;
    file = user ? DevmodeFile(ctx.root, printer, ps)
                : PrinterDefaultsDevmodeFile(ctx.root, printer, ps);
    std::error_code ec;
    const fs::path legacy = LegacyDevmodeFile(ctx.root, printer, ps);
    if (user && legacy != file && fs::symlink_status(file, ec).type() == fs::file_type::not_found &&
        fs::symlink_status(legacy, ec).type() == fs::file_type::regular) {
        const bool moved = !PfMachineIsReadOnly() &&
                           PfMakeHostFolders(file.parent_path().string()) &&
                           PfRenameHostFile(legacy.string(), file.string(), false);
        if (!moved) file = legacy;  // a root that cannot be written: read it where it is
    }
    std::string damage;
    KeptDevmodeRead kept = ReadKeptDevmode(file, helper, printer, ps, devmode, damage);
    if (kept == KeptDevmodeRead::Missing && user) {
        // A user with no preferences of their own starts from the printer's
        // defaults, as the platform gives a new user the printer's default
        // DEVMODE.
        std::string unread;
        const fs::path defaults = PrinterDefaultsDevmodeFile(ctx.root, printer, ps);
        if (ReadKeptDevmode(defaults, helper, printer, ps, devmode, unread) ==
            KeptDevmodeRead::Read) {
            std::string error;
            if (keepNewDevmode && !PfMachineIsReadOnly() &&
                !WriteKeptDevmode(file, devmode, printer, ps, error)) {
                *ctx.err << "kelhost " << ctx.command << ": cannot keep the DEVMODE: " << error
                         << "\n";
            }
            return 0;
        }
        if (!unread.empty()) {
            *ctx.err << "kelhost " << ctx.command << ": warning: the printer's default DEVMODE "
                     << defaults.string() << " is damaged (" << unread
                     << "); the core driver's default is used\n";
        }
    }
    if (kept == KeptDevmodeRead::Damaged) {
        // Reported and set aside, never silently replaced: the user may want
        // what it held.
        fs::path aside;
        *ctx.err << "kelhost " << ctx.command << ": warning: the kept DEVMODE " << file.string()
                 << " is damaged (" << damage << ")";
        if (!PfMachineIsReadOnly() && SetAsideDamaged(file, aside))
            *ctx.err << "; set aside as " << aside.string();
        *ctx.err << "; the core driver's default is used\n";
    }
    if (kept != KeptDevmodeRead::Read) {
        std::vector<BYTE> fresh;
        if (FAILED(PfCoreDriverDefaultDevmode(helper, fresh, Wide(printer).c_str())) ||
            FAILED(PfCoreDriverSetCurrentDevmode(helper, reinterpret_cast<DEVMODEW*>(fresh.data()),
                                                 static_cast<DWORD>(fresh.size()))) ||
            FAILED(PfCoreDriverGetCurrentDevmode(helper, devmode))) {
            return Error(ctx, "cannot make a DEVMODE for printer \"" + printer + "\"");
        }
        if (madeDefault != nullptr) *madeDefault = true;
        std::string error;
        // A machine that cannot be written is read as it is.
        if (keepNewDevmode && !PfMachineIsReadOnly() &&
            !WriteKeptDevmode(file, devmode, printer, ps, error)) {
            *ctx.err << "kelhost " << ctx.command << ": cannot keep the DEVMODE: " << error << "\n";
        }
    }

    return 0;
}

int HostPrinterContext::Open(Context& ctx, const std::string& printer, bool ps, bool keepNewDevmode,
                             DevmodeScope scope) {
    printer_ = printer;
    ps_ = ps;
    // Held until the context goes: a command reads the printer's settings
    // (DEVMODE, printer data, the user's registry) and writes them back as
    // one change, so that two processes changing different settings never
    // lose each other's change and a reader never sees half of one.
    {
        std::string error;
        if (!lock_.Acquire(ctx.root, printer, error)) return Error(ctx, error);
    }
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

    // The host's own DEVMODE is made as the user interface makes it: a new
    // block gets its initial settings once.  Other DEVMODEs merged later
    // (a job's, a file's) are merged plainly.
    bool fresh = false;
    entry_->SetApplyInitialSettings(true);
    const int taken = TakeHostDevmode(ctx, printer, ps, helper_.get(), keepNewDevmode, devmodeFile_,
                                      devmode_, &fresh, scope);
    entry_->SetApplyInitialSettings(false);
    if (taken != 0) return taken;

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
    // The settings of the private block: the manager works on the block of
    // a copy of the core driver's current DEVMODE, which every DEVMODE this
    // context makes then carries.
    if (FAILED(PfCoreDriverGetCurrentDevmode(helper_.get(), withBlock_)))
        return Error(ctx, "cannot read the DEVMODE of printer \"" + printer + "\"");
    blockAt_ = PrivateBlockAt(withBlock_, ps);
    if (blockAt_ != 0) {
        manager_->SetDevmode(withBlock_.data() + blockAt_);
        if (manager_->Initialize(1) != S_OK)
            return Error(ctx, "cannot initialise the device models of printer \"" + printer + "\"");
        manager_->LoadSettings(handle_.get(), Zqpf::kLoadBeforePrinting, true, false);
    }
    entry_->SetManager(manager_.get());
    // A printer's first settings are the defaults its description shows, the
    // site's pre-configuration included, also for what the core driver keeps.
    if (fresh && !Zqpf::ApplyInitialDefaults(*manager_).empty() && keepNewDevmode &&
        !PfMachineIsReadOnly()) {
        std::string error;
        if (!KeepDevmode(error))
            *ctx.err << "kelhost " << ctx.command << ": cannot keep the DEVMODE: " << error << "\n";
    }
    return 0;
}

bool HostPrinterContext::KeepDevmode(std::string& error) {
    std::vector<BYTE> current;
    if (!CurrentDevmode(current, error)) return false;
    std::string why;
    if (!WriteKeptDevmode(devmodeFile_, current, printer_, ps_, why)) {
        error = "cannot keep the DEVMODE of printer \"" + printer_ + "\": " + why;
        return false;
    }
    return true;
}

bool HostPrinterContext::CurrentDevmode(std::vector<BYTE>& current, std::string& error) {
    // The core driver keeps its options in its own current DEVMODE; the
    // public fields were changed in ours.
    current.clear();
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
    if (blockAt_ != 0) {
        const size_t at = PrivateBlockAt(current, ps_);
        const DWORD size = BlockSize(withBlock_, blockAt_);
        if (at == 0 || BlockSize(current, at) != size) {
            error =
                "the DEVMODE of printer \"" + printer_ + "\" has no room for the private settings";
            return false;
        }
        std::memcpy(current.data() + at, withBlock_.data() + blockAt_, size);
    }
    return true;
}

}  // namespace kelhost
