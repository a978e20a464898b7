// The printer context the host sets up for the commands that read or change
// a printer's settings (`kelhost settings`, `kelhost set`).  The host plays
// the core driver: it makes the Unidrv stand-in over the printer's GPD (its
// data file) or, with --ps, the PostScript stand-in over its PPD (the
// dependent file ending ".ppd"), and keeps one DEVMODE per printer and core
// driver in the machine root, as the platform keeps a printer's DEVMODE.
// The plug-ins' DevMode entry is registered with the stand-in, which then
// builds and takes the DEVMODEs (the plug-ins' block included) as a core
// driver does.  Over these it starts the device-model manager the way the
// plug-ins do: helper, printer, description, DEVMODE, then Initialize and the
// load before printing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/devmode_handler.h"
#include "platform/printcore.h"
#include "platform/types.h"
#include "spooler_access.h"

namespace kelhost {

// The host's DEVMODE of a printer and core driver: a file of the machine
// user's profile (local application data), named by the printer's name in
// hexadecimal, or by a hash of a name too long for a file name.
std::filesystem::path DevmodeFile(const std::string& root, const std::string& printer, bool ps);
// Where an older host kept it (the machine root's "kelhost/devmodes").
std::filesystem::path LegacyDevmodeFile(const std::string& root, const std::string& printer,
                                        bool ps);
// The printer's own default DEVMODE (its printing defaults), kept apart from
// every user's preferences as the platform keeps a printer's default DEVMODE
// beside each user's: a file of the machine root, named as the user's is
// with ".defaults" before the core driver's suffix.
std::filesystem::path PrinterDefaultsDevmodeFile(const std::string& root,
                                                 const std::string& printer, bool ps);
// Which DEVMODE a command reads and keeps: the user's own (the printing
// preferences, what the user's jobs print with), or the printer's defaults.
enum class DevmodeScope { User, PrinterDefaults };

// The lock of one printer's settings: exclusive, taken before the settings
// are read and held until they are written back (or the process ends, as a
// process killed half way does).  On a machine root that cannot be written
// no lock can be made; nobody changes settings there.
class SettingsLock {
  public:
    SettingsLock() = default;
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    bool Acquire(const std::string& root, const std::string& printer, std::string& error);
    void Release();

  private:
    int fd_ = -1;
};

enum class KeptDevmodeRead { Read, Missing, Damaged };
// Reads the kept DEVMODE (never through a symbolic link), puts back the
// secrets its file leaves out (kept in the user's own store of `printer`)
// and makes it the core driver's current one, which `bytes` then holds as
// the core driver took it.  Damaged: what is wrong with it is in `damage`.
KeptDevmodeRead ReadKeptDevmode(const std::filesystem::path& file, IUnknown* helper,
                                const std::string& printer, bool ps, std::vector<BYTE>& bytes,
                                std::string& damage);
// Renames a damaged kept DEVMODE to FILE.damaged (or .damaged.N).
bool SetAsideDamaged(const std::filesystem::path& file, std::filesystem::path& asideAs);
// Replaces the kept DEVMODE at once (a new file renamed over the old one).
// The file holds no secret: the secret fields of the private block are
// blank there and kept, sealed, in the user's own store of `printer`;
// nothing is written when they cannot be kept.
bool WriteKeptDevmode(const std::filesystem::path& file, const std::vector<BYTE>& bytes,
                      const std::string& printer, bool ps, std::string& error);
// A DEVMODE of `printer` with the secret fields of its private block blank,
// for a file that leaves the user's hands (an export).
void BlankDevmodeSecrets(std::vector<BYTE>& devmode, const std::string& printer, bool ps);

// The host's DEVMODE of a printer and core driver, made the core driver's
// current one: the kept one, else (a damaged one reported and set aside) the
// core driver's default, kept at once when `keepNewDevmode`.  A DEVMODE kept
// where an older host kept it is taken over once.  `file` is where it is
// kept.  Answers 0, or the exit code after the failure was reported.  The
// caller holds the printer's SettingsLock when it will write the DEVMODE.
// `madeDefault` (when given) tells whether the default was made.  A user
// who kept no DEVMODE of their own starts from the printer's defaults when
// the printer has any (kept as the user's at once when `keepNewDevmode`).
int TakeHostDevmode(Context& ctx, const std::string& printer, bool ps, IUnknown* helper,
                    bool keepNewDevmode, std::filesystem::path& file, std::vector<BYTE>& devmode,
                    bool* madeDefault = nullptr, DevmodeScope scope = DevmodeScope::User);

// Values the description marks "*Security: Encrypt" (passwords, community
// names) are secrets: never shown in the clear, always as this mask.
inline constexpr char kSecretMask[] = "********";
bool IsSecretFeature(Zqpf::IDeviceModelMgr& manager, const std::string& feature);

struct ReleaseUnknown {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

// The plug-ins' DevMode entry as the host registers it with the core driver:
// a block handler of the printer answers the requests, and a default block
// that is not stored yet is built through the device-model manager: the
// context's once it is set, else one started for the call over the public
// DEVMODE the core driver passes.
class HostDevModeEntry {
  public:
    HostDevModeEntry(HANDLE printer, IUnknown* helper, Zqpf::CDeviceDescription_PlugIn* description,
                     bool ps);
    HostDevModeEntry(const HostDevModeEntry&) = delete;
    HostDevModeEntry& operator=(const HostDevModeEntry&) = delete;

    HRESULT Call(DWORD mode, OEMDMPARAM* param);
    // Borrowed; must outlive every later call, or be reset to null first.
    void SetManager(Zqpf::CDeviceModelMgr* manager) { manager_ = manager; }
    // While on, a merge also applies a new block's initial settings once,
    // as the user-interface plug-in's merge does; off, merges are the
    // block handler's alone.
    void SetApplyInitialSettings(bool on) { applyInitial_ = on; }

  private:
    HRESULT BuildDefault(OEMDMPARAM* param);

    HANDLE printer_;
    IUnknown* helper_;
    Zqpf::CDeviceDescription_PlugIn* description_;
    bool ps_;
    Zqpf::CDevmodeHandler handler_;
    Zqpf::CDeviceModelMgr* manager_ = nullptr;
    bool applyInitial_ = false;
};

// The core driver's helper as the host's manager sees it: every call goes to
// the core driver, and after an option set in the core driver's current
// DEVMODE the public fields that set changed (the paper of a paper option,
// the duplex of a duplex option) are copied into the host's DEVMODE, which
// is the manager's public model source.  So the next rule or setting that
// reads a public field sees the option just set.  A sheet's plug-in gets it
// too: the public DEVMODE the sheet edits is then the core driver's, as the
// sheet's OK returns it.
class SyncedCoreHelper {
  public:
    SyncedCoreHelper(IUnknown* helper, std::vector<BYTE>& devmode);
    ~SyncedCoreHelper();
    SyncedCoreHelper(const SyncedCoreHelper&) = delete;
    SyncedCoreHelper& operator=(const SyncedCoreHelper&) = delete;

    // The face of the helper's kind, or null when the helper has none.
    IUnknown* Make(IUnknown* helper, bool ps);
    // Brings the host's public fields up to what the core driver changed
    // since the last look.
    void Sync();
    // Takes the core driver's current DEVMODE as seen, after the host's
    // DEVMODE was made from it.
    void Rebase();

  private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};

// Where the private block of a whole DEVMODE starts; 0 when it has none
// that lies whole inside it.
size_t PrivateBlockAt(const std::vector<BYTE>& devmode, bool ps);

class HostPrinterContext {
  public:
    HostPrinterContext();
    ~HostPrinterContext();
    HostPrinterContext(const HostPrinterContext&) = delete;
    HostPrinterContext& operator=(const HostPrinterContext&) = delete;

    // Opens the printer, plays its core driver, takes the kept DEVMODE (or
    // makes the core driver's default one, keeping it at once when
    // `keepNewDevmode`), starts the manager and loads the settings.  Answers
    // 0, or the exit code after the failure was reported through `ctx`.
    int Open(Context& ctx, const std::string& printer, bool ps, bool keepNewDevmode,
             DevmodeScope scope = DevmodeScope::User);

    Zqpf::CDeviceModelMgr& Manager() { return *manager_; }
    // The core driver played, with the plug-ins' DevMode entry registered.
    IUnknown* CoreHelper() const { return helper_.get(); }
    bool IsPostScript() const { return ps_; }

    // Keeps the core driver's current DEVMODE with the public part of ours,
    // which holds the last value of every public field whichever side set
    // it, for the next process.
    bool KeepDevmode(std::string& error);
    // The DEVMODE KeepDevmode would keep, made without keeping it (a job's
    // own DEVMODE, whose settings are for that job alone).
    bool CurrentDevmode(std::vector<BYTE>& devmode, std::string& error);

    // The public part of the host's DEVMODE, which the manager reads and
    // writes.
    const DEVMODEW& PublicDevmode() const {
        return *reinterpret_cast<const DEVMODEW*>(devmode_.data());
    }

  private:
    // Declared in the order they are needed, so the manager goes first and
    // the printer handle and the lock last.
    SettingsLock lock_;
    PrinterHandle handle_;
    std::unique_ptr<HostDevModeEntry> entry_;
    std::unique_ptr<IUnknown, ReleaseUnknown> helper_;
    std::vector<BYTE> devmode_;
    // The helper the manager holds; it writes into devmode_.
    std::unique_ptr<SyncedCoreHelper> synced_;
    // The copy of the core driver's current DEVMODE whose private block the
    // manager reads and changes; the block goes into every DEVMODE made
    // here.  blockAt_ is 0 without a block.
    std::vector<BYTE> withBlock_;
    size_t blockAt_ = 0;
    std::filesystem::path devmodeFile_;
    std::unique_ptr<Zqpf::CDeviceModelMgr> manager_;
    std::string printer_;
    bool ps_ = false;
};

}  // namespace kelhost
