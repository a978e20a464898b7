// The print spooler over the machine's database: drivers, printers, printer
// data (kept in the registry below the printer's key) and jobs with their
// spool files.  A printer handle is an allocated object; every call on it
// runs inside one database transaction, whose process-wide lock also guards
// the handle's own job state.
#include "platform/spooler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_set>

#include "machine/core_db.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "spooler_internal.h"

using namespace pf_core;

namespace {

constexpr const char16_t* kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
constexpr const char16_t* kPrintProcessor = u"winprint";
constexpr const char16_t* kDriverDataKey = u"PrinterDriverData";
constexpr DWORD kJobPriority = 1;
// The time-outs that printer information level 5 reports (milliseconds).
constexpr DWORD kDeviceNotSelectedTimeout = 15000;
constexpr DWORD kTransmissionRetryTimeout = 45000;

struct PrinterHandle {
    std::int64_t printerId = 0;
    std::u16string name;
    ACCESS_MASK access = 0;
    std::u16string datatype;
    std::uint64_t generation = 0;
    // The document being spooled through this handle: its spool file, held
    // under an exclusive lock for as long as the document is open (a job
    // whose file nobody locks belongs to a process that is gone), its bytes
    // and the pages ended so far.
    DWORD jobId = 0;
    int fd = -1;
    bool inPage = false;
    DWORD pages = 0;
    std::uint64_t size = 0;
    // The machine's write stamp when the spool file was last found in
    // place (0: not yet).
    std::uint64_t fileSeenAt = 0;
};

// Spool files of documents whose handle was closed before their end: their
// locks are kept for the life of the process, so that the job is seen as
// abandoned only once the process is gone.
std::vector<int>& KeptSpoolFiles() {
    static auto* kept = new std::vector<int>;
    return *kept;
}

// Guarded by the database lock: only touched inside a Tx.
std::unordered_set<const PrinterHandle*>& Live() {
    static auto* live = new std::unordered_set<const PrinterHandle*>;
    return *live;
}

struct PrinterRow {
    std::int64_t id = 0;
    std::u16string name, driver, port, comment, location, datatype;
    DWORD attributes = 0, status = 0;
};

struct DriverRow {
    std::u16string name, environment, driverPath, dataFile, configFile, helpFile, monitor, datatype;
    DWORD version = 3;
    std::vector<std::u16string> dependents;
};

struct JobRow {
    DWORD id = 0;
    std::u16string printer, document, datatype, user, machine;
    DWORD status = 0, pages = 0, size = 0;
    std::int64_t submittedMs = 0;
};

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool Admin(Tx& tx) { return MachineSetting(tx, u"IsAdmin") == u"1"; }

bool ThisEnvironment(LPCWSTR environment) {
    return environment == nullptr || *environment == 0 ||
           Fold(WideOrEmpty(environment)) == Fold(PF_DRIVER_ENVIRONMENT);
}

bool LocalServer(LPCWSTR name) { return name == nullptr || *name == 0; }

std::optional<PrinterRow> LoadPrinter(Tx& tx, std::u16string_view name) {
    Stmt st(tx,
            "SELECT id, name, driver, port, comment, location, datatype, attributes, status "
            "FROM printers WHERE fold=?");
    st.Bind(1, FoldKey(name));
    if (!st.Row()) return std::nullopt;
    PrinterRow p;
    p.id = st.Int(0);
    p.name = st.Wide(1);
    p.driver = st.Wide(2);
    p.port = st.Wide(3);
    p.comment = st.Wide(4);
    p.location = st.Wide(5);
    p.datatype = st.Wide(6);
    p.attributes = static_cast<DWORD>(st.Int(7));
    p.status = static_cast<DWORD>(st.Int(8));
    return p;
}

std::vector<PrinterRow> AllPrinters(Tx& tx) {
    std::vector<std::u16string> names;
    {
        Stmt st(tx, "SELECT name FROM printers ORDER BY fold");
        while (st.Row()) names.push_back(st.Wide(0));
    }
    std::vector<PrinterRow> out;
    for (const auto& n : names)
        if (auto p = LoadPrinter(tx, n)) out.push_back(*p);
    return out;
}

std::optional<DriverRow> LoadDriver(Tx& tx, std::u16string_view name) {
    DriverRow d;
    {
        Stmt st(tx,
                "SELECT name, environment, version, driver_path, data_file, config_file, "
                "help_file, monitor, datatype FROM drivers WHERE fold=?");
        st.Bind(1, FoldKey(name));
        if (!st.Row()) return std::nullopt;
        d.name = st.Wide(0);
        d.environment = st.Wide(1);
        d.version = static_cast<DWORD>(st.Int(2));
        d.driverPath = st.Wide(3);
        d.dataFile = st.Wide(4);
        d.configFile = st.Wide(5);
        d.helpFile = st.Wide(6);
        d.monitor = st.Wide(7);
        d.datatype = st.Wide(8);
    }
    Stmt st(tx, "SELECT path FROM driver_files WHERE driver=? ORDER BY pos");
    st.Bind(1, FoldKey(name));
    while (st.Row()) d.dependents.push_back(st.Wide(0));
    return d;
}

DWORD CountJobs(Tx& tx, std::u16string_view printer) {
    Stmt st(tx, "SELECT COUNT(*) FROM jobs WHERE printer=?");
    st.Bind(1, FoldKey(printer));
    return st.Row() ? static_cast<DWORD>(st.Int(0)) : 0;
}

std::optional<JobRow> LoadJob(Tx& tx, DWORD id) {
    Stmt st(tx,
            "SELECT id, printer, document, datatype, user, machine, status, pages, size, submitted "
            "FROM jobs WHERE id=?");
    st.Bind(1, id);
    if (!st.Row()) return std::nullopt;
    JobRow j;
    j.id = static_cast<DWORD>(st.Int(0));
    j.printer = st.Wide(1);
    j.document = st.Wide(2);
    j.datatype = st.Wide(3);
    j.user = st.Wide(4);
    j.machine = st.Wide(5);
    j.status = static_cast<DWORD>(st.Int(6));
    j.pages = static_cast<DWORD>(st.Int(7));
    j.size = static_cast<DWORD>(st.Int(8));
    j.submittedMs = st.Int(9);
    return j;
}

std::string SpoolFileHostPath(DWORD jobId) {
    char name[32];
    std::snprintf(name, sizeof name, "%05u.SPL", static_cast<unsigned>(jobId));
    return MachineRoot() + "/c/Windows/System32/spool/PRINTERS/" + name;
}

// Why a job's spool file could not be made, as the platform names it.
DWORD SpoolFileError(int error) {
    switch (error) {
        case ELOOP:
        case EPERM:
            return ERROR_CANT_RESOLVE_FILENAME;
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        default:
            return ERROR_CANTWRITE;
    }
}

// The printer handle behind `printer` with its printer still installed.
// Answers the error to report otherwise.
DWORD Resolve(Tx& tx, HANDLE printer, PrinterHandle** handle) {
    if (!tx.ok()) return tx.Error();
    auto* h = static_cast<PrinterHandle*>(printer);
    if (h == nullptr || !Live().count(h) || h->generation != RootGeneration())
        return ERROR_INVALID_HANDLE;
    Stmt st(tx, "SELECT id FROM printers WHERE fold=?");
    st.Bind(1, FoldKey(h->name));
    if (!st.Row() || st.Int(0) != h->printerId) return tx.ok() ? ERROR_PRINTER_DELETED : tx.Error();
    *handle = h;
    return ERROR_SUCCESS;
}

std::vector<std::u16string> PrinterKeyPath(const std::u16string& printer) {
    return {u"System", u"CurrentControlSet", u"Control", u"Print", u"Printers", printer};
}

KeyId PrinterKey(Tx& tx, const std::u16string& printer) {
    return FindPath(tx, HiveKey(tx, Hive::LocalMachine), PrinterKeyPath(printer));
}

// ---- Packing of answers -------------------------------------------------
// The structures sit at the buffer's start and everything they point to
// after them.  The first pass only measures (no buffer), the second writes.
class Packer {
  public:
    Packer(LPBYTE buffer, std::size_t fixed) : base_(buffer), at_(fixed) {}
    bool writing() const { return base_ != nullptr; }
    std::size_t size() const { return at_; }
    void Align(std::size_t alignment) { at_ = (at_ + alignment - 1) / alignment * alignment; }
    LPWSTR Str(const std::u16string& text) {
        Align(2);
        auto* p = writing() ? reinterpret_cast<LPWSTR>(base_ + at_) : nullptr;
        if (p) std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        at_ += (text.size() + 1) * sizeof(char16_t);
        return p;
    }
    LPWSTR Multi(const std::vector<std::u16string>& texts) {
        std::u16string joined;
        for (const auto& t : texts) {
            joined += t;
            joined += u'\0';
        }
        if (texts.empty()) joined += u'\0';  // an empty list still ends in two zeros
        return Str(joined);
    }
    LPBYTE Bytes(const std::string& bytes) {
        Align(8);
        LPBYTE p = writing() ? base_ + at_ : nullptr;
        if (p && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        at_ += bytes.size();
        return p;
    }
    template <class T>
    void Put(std::size_t index, const T& record) {
        if (writing()) std::memcpy(base_ + index * sizeof(T), &record, sizeof(T));
    }

  private:
    LPBYTE base_;
    std::size_t at_;
};

// Runs `fill` to measure, then to write when the buffer is big enough.
// `fill(Packer&)` builds every record and Puts it.
template <class Fill>
bool PackAnswer(std::size_t fixed, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, Fill fill) {
    Packer measure(nullptr, fixed);
    fill(measure);
    const std::size_t size = measure.size();
    *needed = static_cast<DWORD>(size);
    if (buffer == nullptr || cbBuf < size) return false;
    Packer write(buffer, fixed);
    fill(write);
    return true;
}

template <class Fill>
BOOL PackOrFail(std::size_t fixed, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, Fill fill) {
    if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!PackAnswer(fixed, buffer, cbBuf, needed, fill)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

std::size_t PrinterInfoSize(DWORD level) {
    switch (level) {
        case 1:
            return sizeof(PRINTER_INFO_1W);
        case 2:
            return sizeof(PRINTER_INFO_2W);
        case 4:
            return sizeof(PRINTER_INFO_4W);
        case 5:
            return sizeof(PRINTER_INFO_5W);
        case 8:
            return sizeof(PRINTER_INFO_8W);
        case 9:
            return sizeof(PRINTER_INFO_9W);
        default:
            return 0;
    }
}

// ---- Default DEVMODEs ---------------------------------------------------
// Kept whole (dmSize + dmDriverExtra bytes) per printer id, so a printer
// installed again under the same name starts without the old defaults.  The
// global default has the empty user; a machine user's default is keyed like
// the user's registry tree (HKEY_USERS\<user>): the name folded, with path
// separators made '_' and an empty name taken as "user", so the users that
// share a registry tree share their defaults too.

constexpr const char* kGlobalDevmode = "";

std::string UserDevmodeKey(Tx& tx) {
    std::u16string user = MachineSetting(tx, u"UserName");
    for (char16_t& c : user)
        if (c == u'/' || c == u'\\') c = u'_';
    if (user.empty() || user == u"." || user == u"..") user = u"user";
    return FoldKey(user);
}

std::optional<std::string> LoadDevmode(Tx& tx, std::int64_t printerId, const std::string& user) {
    Stmt st(tx, "SELECT data FROM printer_devmodes WHERE printer=? AND user=?");
    st.Bind(1, printerId).Bind(2, user);
    if (!st.Row()) return std::nullopt;
    return st.Text(0);
}

void StoreDevmode(Tx& tx, std::int64_t printerId, const std::string& user,
                  const std::optional<std::string>& devmode) {
    if (!devmode) {
        Stmt st(tx, "DELETE FROM printer_devmodes WHERE printer=? AND user=?");
        st.Bind(1, printerId).Bind(2, user);
        st.Run();
        return;
    }
    Stmt st(tx, "INSERT OR REPLACE INTO printer_devmodes(printer, user, data) VALUES (?, ?, ?)");
    st.Bind(1, printerId).Bind(2, user).BindBlob(3, devmode->data(), devmode->size());
    st.Run();
}

// The DEVMODE a caller hands in, checked before more than its size fields is
// read: dmSize must reach past dmFields and stay within the record this
// platform knows, and dmDriverExtra bytes follow it.  The call carries no
// buffer size, so the two size fields are all there is to go by.
bool TakeDevmode(const DEVMODEW* dm, std::string* bytes) {
    const auto* p = reinterpret_cast<const char*>(dm);
    WORD size = 0, extra = 0;
    std::memcpy(&size, p + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, p + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    constexpr std::size_t kLeast = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
    if (size < kLeast || size > sizeof(DEVMODEW)) return false;
    bytes->assign(p, static_cast<std::size_t>(size) + extra);
    return true;
}

// The stored DEVMODE that printer information `level` carries.
std::optional<std::string> DevmodeOfLevel(Tx& tx, DWORD level, const PrinterRow& p) {
    if (level == 2 || level == 8) return LoadDevmode(tx, p.id, kGlobalDevmode);
    if (level == 9) return LoadDevmode(tx, p.id, UserDevmodeKey(tx));
    return std::nullopt;
}

// Places the DEVMODE behind everything else of the answer; null when none.
LPDEVMODEW PackDevmode(Packer& pk, const std::optional<std::string>& devmode) {
    if (!devmode) return nullptr;
    return reinterpret_cast<LPDEVMODEW>(pk.Bytes(*devmode));
}

void PackPrinter(Tx& tx, Packer& pk, std::size_t index, DWORD level, const PrinterRow& p,
                 const std::optional<std::string>& devmode) {
    if (level == 1) {
        PRINTER_INFO_1W info{};
        info.Flags = PRINTER_ENUM_ICON8;
        info.pDescription = pk.Str(p.name + u"," + p.driver + u"," + p.location);
        info.pName = pk.Str(p.name);
        info.pComment = pk.Str(p.comment);
        pk.Put(index, info);
    } else if (level == 2) {
        PRINTER_INFO_2W info{};
        info.pServerName = nullptr;  // this machine
        info.pPrinterName = pk.Str(p.name);
        info.pShareName = pk.Str(u"");
        info.pPortName = pk.Str(p.port);
        info.pDriverName = pk.Str(p.driver);
        info.pComment = pk.Str(p.comment);
        info.pLocation = pk.Str(p.location);
        info.pDevMode = nullptr;
        info.pSepFile = pk.Str(u"");
        info.pPrintProcessor = pk.Str(kPrintProcessor);
        info.pDatatype = pk.Str(p.datatype);
        info.pParameters = pk.Str(u"");
        info.Attributes = p.attributes;
        info.Priority = kJobPriority;
        info.Status = p.status;
        info.cJobs = CountJobs(tx, p.name);
        info.pDevMode = PackDevmode(pk, devmode);
        pk.Put(index, info);
    } else if (level == 8) {
        PRINTER_INFO_8W info{};
        info.pDevMode = PackDevmode(pk, devmode);
        pk.Put(index, info);
    } else if (level == 9) {
        PRINTER_INFO_9W info{};
        info.pDevMode = PackDevmode(pk, devmode);
        pk.Put(index, info);
    } else if (level == 4) {
        PRINTER_INFO_4W info{};
        info.pPrinterName = pk.Str(p.name);
        info.pServerName = nullptr;
        info.Attributes = p.attributes;
        pk.Put(index, info);
    } else {
        PRINTER_INFO_5W info{};
        info.pPrinterName = pk.Str(p.name);
        info.pPortName = pk.Str(p.port);
        info.Attributes = p.attributes;
        info.DeviceNotSelectedTimeout = kDeviceNotSelectedTimeout;
        info.TransmissionRetryTimeout = kTransmissionRetryTimeout;
        pk.Put(index, info);
    }
}

SYSTEMTIME ToSystemTime(std::int64_t ms) {
    SYSTEMTIME st{};
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    if (::gmtime_r(&secs, &tm) == nullptr) return st;
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return st;
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A driver file given by name alone is a file of the driver folder.
std::u16string DriverFilePath(const std::u16string& file) {
    if (file.empty()) return {};
    if (file.find_first_of(u"\\/:") != std::u16string::npos) return file;
    return std::u16string(kDriverFolder) + u"\\" + file;
}

void CloseSpool(PrinterHandle* h) {
    if (h->fd >= 0) ::close(h->fd);
    h->fd = -1;
    h->jobId = 0;
    h->inPage = false;
    h->pages = 0;
    h->size = 0;
    h->fileSeenAt = 0;
}

// True when the job's spool file was removed under the handle (the job was
// cancelled or deleted by someone else).
bool SpoolFileRemoved(const PrinterHandle* h) {
    struct stat st {};
    return ::fstat(h->fd, &st) != 0 || st.st_nlink == 0;
}

// A job still marked as spooling whose spool file no one holds: the process
// that spooled it is gone (killed, or ended without ending the document).
bool Abandoned(DWORD jobId) {
    const std::string path = SpoolFileHostPath(jobId);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Marks the abandoned jobs failed and removes their partial spool files.
// Called where jobs are started and listed; a machine that cannot be
// written is left as it is.
void ReapAbandonedJobs() {
    std::vector<DWORD> gone;
    {
        Tx tx(Tx::Read);
        if (!tx.ok()) return;
        Stmt st(tx, "SELECT id FROM jobs WHERE (status & ?) != 0");
        st.Bind(1, JOB_STATUS_SPOOLING);
        while (st.Row()) {
            const DWORD id = static_cast<DWORD>(st.Int(0));
            if (Abandoned(id)) gone.push_back(id);
        }
    }
    if (gone.empty() || PfMachineIsReadOnly()) return;
    Tx tx(Tx::Write);
    if (!tx.ok()) return;
    for (DWORD id : gone) {
        // Looked at again under the write lock: the job may have ended or
        // gone meanwhile.
        const auto j = LoadJob(tx, id);
        if (!j || !(j->status & JOB_STATUS_SPOOLING) || !Abandoned(id)) continue;
        Stmt st(tx, "UPDATE jobs SET status=? WHERE id=?");
        st.Bind(1, JOB_STATUS_ERROR).Bind(2, id);
        st.Run();
        ::unlink(SpoolFileHostPath(id).c_str());
    }
    tx.Commit();
}

void RemoveJob(Tx& tx, DWORD jobId) {
    Stmt st(tx, "DELETE FROM jobs WHERE id=?");
    st.Bind(1, jobId);
    st.Run();
    PfRemoveHostFile(SpoolFileHostPath(jobId));
}

bool ReadKeyPath(LPCWSTR keyName, std::vector<std::u16string>* names) {
    return keyName != nullptr && *keyName != 0 && SplitKeyPath(WideOrEmpty(keyName), names) &&
           !names->empty();
}

}  // namespace

DWORD pf_spool::PrinterHandleAccess(Tx& tx, HANDLE printer, ACCESS_MASK* access) {
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return rc;
    if (access != nullptr) *access = h->access;
    return ERROR_SUCCESS;
}

#define PF_SPL_FAULT_BOOL(name)                                \
    do {                                                       \
        DWORD pfFault = 0;                                     \
        if (PfTakeFault(name, &pfFault)) return Fail(pfFault); \
    } while (0)
#define PF_SPL_FAULT_CODE(name)                          \
    do {                                                 \
        DWORD pfFault = 0;                               \
        if (PfTakeFault(name, &pfFault)) return pfFault; \
    } while (0)

// ---- Printers and drivers -----------------------------------------------

BOOL OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults) {
    PF_SPL_FAULT_BOOL("OpenPrinterW");
    if (printer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *printer = nullptr;
    if (printerName == nullptr || *printerName == 0) return Fail(ERROR_INVALID_PRINTER_NAME);
    Tx tx(Tx::Read);
    if (!tx.ok()) return Fail(tx.Error());
    const auto row = LoadPrinter(tx, WideOrEmpty(printerName));
    if (!row) return Fail(tx.ok() ? ERROR_INVALID_PRINTER_NAME : tx.Error());
    ACCESS_MASK access =
        defaults && defaults->DesiredAccess ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
    if ((access & PRINTER_ACCESS_ADMINISTER) && !Admin(tx)) return Fail(ERROR_ACCESS_DENIED);
    if (access & PRINTER_ACCESS_ADMINISTER) access |= PRINTER_ACCESS_USE;
    auto* h = new PrinterHandle;
    h->printerId = row->id;
    h->name = row->name;
    h->access = access;
    h->datatype =
        defaults && defaults->pDatatype ? WideOrEmpty(defaults->pDatatype) : row->datatype;
    h->generation = RootGeneration();
    Live().insert(h);
    *printer = h;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    Tx tx(Tx::Read);  // for the lock that guards the handles
    auto* h = static_cast<PrinterHandle*>(printer);
    if (h == nullptr || Live().erase(h) == 0) return Fail(ERROR_INVALID_HANDLE);
    // A document still open keeps what was spooled so far; it is not
    // complete, and once this process is gone it is found abandoned.
    if (h->fd >= 0) {
        KeptSpoolFiles().push_back(h->fd);
        h->fd = -1;
    }
    delete h;
    return TRUE;
}

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
    PF_SPL_FAULT_BOOL("GetPrinterW");
    Tx tx(Tx::Read);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    const std::size_t fixed = PrinterInfoSize(level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    const auto row = LoadPrinter(tx, h->name);
    if (!row) return Fail(tx.ok() ? ERROR_PRINTER_DELETED : tx.Error());
    const auto devmode = DevmodeOfLevel(tx, level, *row);
    if (!tx.ok()) return Fail(tx.Error());
    return PackOrFail(fixed, buffer, cbBuf, needed,
                      [&](Packer& pk) { PackPrinter(tx, pk, 0, level, *row, devmode); });
}

BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
    PF_SPL_FAULT_BOOL("SetPrinterW");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (command != 0) return Fail(ERROR_NOT_SUPPORTED);
    if (level != 2 && level != 8 && level != 9) return Fail(ERROR_INVALID_LEVEL);
    if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const bool mayAdminister = (h->access & PRINTER_ACCESS_ADMINISTER) != 0;
    const bool mayUse = (h->access & (PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER)) != 0;
    if (level == 9 ? !mayUse : !mayAdminister) return Fail(ERROR_ACCESS_DENIED);
    // Each level's record starts with what this call uses of it: the
    // DEVMODE pointer (level 2's other fields are not changed here).
    LPDEVMODEW given = nullptr;
    if (level == 2) {
        PRINTER_INFO_2W info;
        std::memcpy(&info, buffer, sizeof info);
        given = info.pDevMode;
        if (given == nullptr) return TRUE;  // nothing of this printer changes
    } else {
        PRINTER_INFO_8W info;  // level 9 has the same layout
        std::memcpy(&info, buffer, sizeof info);
        given = info.pDevMode;
    }
    std::optional<std::string> devmode;
    if (given != nullptr) {
        devmode.emplace();
        if (!TakeDevmode(given, &*devmode)) return Fail(ERROR_INVALID_PARAMETER);
    }
    StoreDevmode(tx, h->printerId, level == 9 ? UserDevmodeKey(tx) : kGlobalDevmode, devmode);
    return tx.Commit() ? TRUE : Fail(tx.Error());
}

BOOL EnumPrintersW(DWORD flags, LPWSTR, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                   LPDWORD returned) {
    PF_SPL_FAULT_BOOL("EnumPrintersW");
    if (needed == nullptr || returned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *returned = 0;
    // Listing knows the levels that describe printers, not the DEVMODE ones.
    const std::size_t size = level == 8 || level == 9 ? 0 : PrinterInfoSize(level);
    if (size == 0) return Fail(ERROR_INVALID_LEVEL);
    Tx tx(Tx::Read);
    if (!tx.ok()) return Fail(tx.Error());
    std::vector<PrinterRow> rows;
    if (flags & PRINTER_ENUM_LOCAL) rows = AllPrinters(tx);
    std::vector<std::optional<std::string>> devmodes;
    for (const PrinterRow& row : rows) devmodes.push_back(DevmodeOfLevel(tx, level, row));
    if (!tx.ok()) return Fail(tx.Error());
    const BOOL ok = PackOrFail(size * rows.size(), buffer, cbBuf, needed, [&](Packer& pk) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            PackPrinter(tx, pk, i, level, rows[i], devmodes[i]);
    });
    if (ok) *returned = static_cast<DWORD>(rows.size());
    return ok;
}

BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE driverInfo,
                       DWORD cbBuf, LPDWORD needed) {
    PF_SPL_FAULT_BOOL("GetPrinterDriverW");
    // The printer's driver, as printer data is (see DataCache): framework
    // code asks for it again and again.
    struct CachedDriver {
        std::uint64_t generation = 0;
        std::int64_t printerId = 0;
        DriverRow driver;
    };
    static auto* cache = new StampedCache<std::u16string, CachedDriver>;  // guarded by HandleLock
    const std::uint64_t stamp = WriteStamp();
    std::optional<DriverRow> d;
    CachedDriver fresh;
    std::u16string cacheKey;
    {
        HandleLock lock;
        auto* h = static_cast<PrinterHandle*>(printer);
        if (stamp != 0 && h != nullptr && Live().count(h) && h->generation == RootGeneration()) {
            const CachedDriver* kept = cache->Find(Fold(h->name), stamp);
            if (kept != nullptr && kept->generation == h->generation &&
                kept->printerId == h->printerId) {
                if (level < 1 || level > 3) return Fail(ERROR_INVALID_LEVEL);
                if (!ThisEnvironment(environment)) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
                d = kept->driver;
            }
        }
    }
    if (!d) {
        Tx tx(Tx::Read);
        PrinterHandle* h = nullptr;
        if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
        if (level < 1 || level > 3) return Fail(ERROR_INVALID_LEVEL);
        if (!ThisEnvironment(environment)) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        const auto row = LoadPrinter(tx, h->name);
        d = row ? LoadDriver(tx, row->driver) : std::nullopt;
        if (!d) return Fail(tx.ok() ? ERROR_UNKNOWN_PRINTER_DRIVER : tx.Error());
        fresh = CachedDriver{h->generation, h->printerId, *d};
        cacheKey = Fold(h->name);
    }
    // Kept only when no write began while it was read.
    if (!cacheKey.empty() && stamp != 0 && WriteStamp() == stamp) {
        HandleLock lock;
        cache->Keep(cacheKey, stamp, std::move(fresh));
    }
    const std::size_t fixed = level == 1   ? sizeof(DRIVER_INFO_1W)
                              : level == 2 ? sizeof(DRIVER_INFO_2W)
                                           : sizeof(DRIVER_INFO_3W);
    return PackOrFail(fixed, driverInfo, cbBuf, needed, [&](Packer& pk) {
        if (level == 1) {
            DRIVER_INFO_1W info{};
            info.pName = pk.Str(d->name);
            pk.Put(0, info);
            return;
        }
        DRIVER_INFO_3W info{};
        info.cVersion = d->version;
        info.pName = pk.Str(d->name);
        info.pEnvironment = pk.Str(d->environment);
        info.pDriverPath = pk.Str(d->driverPath);
        info.pDataFile = pk.Str(d->dataFile);
        info.pConfigFile = pk.Str(d->configFile);
        if (level == 2) {
            DRIVER_INFO_2W two{info.cVersion,    info.pName,     info.pEnvironment,
                               info.pDriverPath, info.pDataFile, info.pConfigFile};
            pk.Put(0, two);
            return;
        }
        info.pHelpFile = pk.Str(d->helpFile);
        info.pDependentFiles = pk.Multi(d->dependents);
        info.pMonitorName = pk.Str(d->monitor);
        info.pDefaultDataType = pk.Str(d->datatype);
        pk.Put(0, info);
    });
}

BOOL GetPrinterDriverDirectoryW(LPWSTR name, LPWSTR environment, DWORD level,
                                LPBYTE driverDirectory, DWORD cbBuf, LPDWORD needed) {
    PF_SPL_FAULT_BOOL("GetPrinterDriverDirectoryW");
    if (!LocalServer(name)) return Fail(ERROR_INVALID_PARAMETER);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    if (!ThisEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
    return PackOrFail(0, driverDirectory, cbBuf, needed,
                      [&](Packer& pk) { pk.Str(kDriverFolder); });
}

BOOL AddPrinterDriverW(LPWSTR name, DWORD level, LPBYTE driverInfo) {
    PF_SPL_FAULT_BOOL("AddPrinterDriverW");
    if (!LocalServer(name)) return Fail(ERROR_INVALID_PARAMETER);
    if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
    if (driverInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    DRIVER_INFO_3W info{};
    if (level == 2) {
        DRIVER_INFO_2W two;
        std::memcpy(&two, driverInfo, sizeof two);
        info.cVersion = two.cVersion;
        info.pName = two.pName;
        info.pEnvironment = two.pEnvironment;
        info.pDriverPath = two.pDriverPath;
        info.pDataFile = two.pDataFile;
        info.pConfigFile = two.pConfigFile;
    } else {
        std::memcpy(&info, driverInfo, sizeof info);
    }
    if (info.cVersion != 3) return Fail(ERROR_INVALID_PARAMETER);
    if (!ThisEnvironment(info.pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
    const std::u16string driverName = WideOrEmpty(info.pName);
    if (driverName.empty() || WideLength(info.pDriverPath) == 0 ||
        WideLength(info.pDataFile) == 0 || WideLength(info.pConfigFile) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::u16string> dependents;
    for (const WCHAR* p = info.pDependentFiles; p && *p; p += WideLength(p) + 1)
        dependents.push_back(DriverFilePath(WideOrEmpty(p)));
    std::u16string datatype = WideOrEmpty(info.pDefaultDataType);
    if (datatype.empty()) datatype = u"RAW";

    Tx tx(Tx::Write);
    if (!tx.ok()) return Fail(tx.Error());
    if (!Admin(tx)) return Fail(ERROR_ACCESS_DENIED);
    const std::string fold = FoldKey(driverName);
    {
        Stmt st(tx,
                "INSERT OR REPLACE INTO drivers(fold, name, environment, version, driver_path, "
                "data_file, config_file, help_file, monitor, datatype) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.Bind(1, fold).Bind(2, ToUtf8(driverName)).Bind(3, ToUtf8(PF_DRIVER_ENVIRONMENT));
        st.Bind(4, 3).Bind(5, ToUtf8(DriverFilePath(WideOrEmpty(info.pDriverPath))));
        st.Bind(6, ToUtf8(DriverFilePath(WideOrEmpty(info.pDataFile))));
        st.Bind(7, ToUtf8(DriverFilePath(WideOrEmpty(info.pConfigFile))));
        st.Bind(8, ToUtf8(DriverFilePath(WideOrEmpty(info.pHelpFile))));
        st.Bind(9, ToUtf8(WideOrEmpty(info.pMonitorName))).Bind(10, ToUtf8(datatype));
        st.Run();
    }
    {
        Stmt st(tx, "DELETE FROM driver_files WHERE driver=?");
        st.Bind(1, fold);
        st.Run();
    }
    for (std::size_t i = 0; i < dependents.size(); ++i) {
        Stmt st(tx, "INSERT INTO driver_files(driver, pos, path) VALUES (?, ?, ?)");
        st.Bind(1, fold).Bind(2, static_cast<std::int64_t>(i)).Bind(3, ToUtf8(dependents[i]));
        st.Run();
    }
    return tx.Commit() ? TRUE : Fail(tx.Error());
}

HANDLE AddPrinterW(LPWSTR name, DWORD level, LPBYTE printer) {
    DWORD fault = 0;
    if (PfTakeFault("AddPrinterW", &fault)) {
        SetLastError(fault);
        return nullptr;
    }
    if (!LocalServer(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (printer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PRINTER_INFO_2W info;
    std::memcpy(&info, printer, sizeof info);
    const std::u16string printerName = WideOrEmpty(info.pPrinterName);
    // The name becomes a registry key below the printers' key: a backslash
    // would reach into another printer's data.  The platform refuses "," too.
    if (printerName.empty() || printerName.find_first_of(u"\\,") != std::u16string::npos ||
        printerName.size() > 220) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    Tx tx(Tx::Write);
    auto fail = [&](DWORD e) -> HANDLE {
        SetLastError(e);
        return nullptr;
    };
    if (!tx.ok()) return fail(tx.Error());
    if (!Admin(tx)) return fail(ERROR_ACCESS_DENIED);
    const auto driver = LoadDriver(tx, WideOrEmpty(info.pDriverName));
    if (!driver) return fail(tx.ok() ? ERROR_UNKNOWN_PRINTER_DRIVER : tx.Error());
    if (LoadPrinter(tx, printerName)) return fail(ERROR_PRINTER_ALREADY_EXISTS);
    std::u16string datatype = WideOrEmpty(info.pDatatype);
    if (datatype.empty()) datatype = driver->datatype.empty() ? u"RAW" : driver->datatype;
    {
        Stmt st(tx,
                "INSERT INTO printers(fold, name, driver, port, comment, location, datatype, "
                "attributes, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)");
        st.Bind(1, FoldKey(printerName)).Bind(2, ToUtf8(printerName)).Bind(3, ToUtf8(driver->name));
        st.Bind(4, ToUtf8(WideOrEmpty(info.pPortName))).Bind(5, ToUtf8(WideOrEmpty(info.pComment)));
        st.Bind(6, ToUtf8(WideOrEmpty(info.pLocation))).Bind(7, ToUtf8(datatype));
        st.Bind(8, info.Attributes | PRINTER_ATTRIBUTE_LOCAL);
        st.Run();
    }
    const std::int64_t id = sqlite3_last_insert_rowid(tx.db());
    // Data of an earlier printer of the same name does not carry over.
    if (KeyId old = PrinterKey(tx, printerName)) RemoveTree(tx, old, true);
    std::vector<std::u16string> path = PrinterKeyPath(printerName);
    path.push_back(kDriverDataKey);
    if (CreatePath(tx, HiveKey(tx, Hive::LocalMachine), path, nullptr) == 0 || !tx.Commit())
        return fail(tx.Error());
    auto* h = new PrinterHandle;
    h->printerId = id;
    h->name = printerName;
    h->access = PRINTER_ALL_ACCESS;
    h->datatype = datatype;
    h->generation = RootGeneration();
    Live().insert(h);
    return h;
}

BOOL DeletePrinter(HANDLE printer) {
    PF_SPL_FAULT_BOOL("DeletePrinter");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (!(h->access & (PRINTER_ACCESS_ADMINISTER | DELETE))) return Fail(ERROR_ACCESS_DENIED);
    std::vector<DWORD> jobs;
    {
        Stmt st(tx, "SELECT id FROM jobs WHERE printer=?");
        st.Bind(1, FoldKey(h->name));
        while (st.Row()) jobs.push_back(static_cast<DWORD>(st.Int(0)));
    }
    for (DWORD job : jobs) RemoveJob(tx, job);
    {
        Stmt st(tx, "DELETE FROM printers WHERE id=?");
        st.Bind(1, h->printerId);
        st.Run();
    }
    {
        Stmt st(tx, "DELETE FROM printer_devmodes WHERE printer=?");
        st.Bind(1, h->printerId);
        st.Run();
    }
    if (KeyId key = PrinterKey(tx, h->name)) RemoveTree(tx, key, true);
    if (!tx.Commit()) return Fail(tx.Error());
    CloseSpool(h);
    return TRUE;
}

// ---- Printer data -------------------------------------------------------

namespace {

// Printer data read before is served again, without a transaction, for as
// long as the machine's write stamp stands still: a write of any process
// (this one included) moves it, and nothing is served while a write is open
// or one was left half way.  Framework code and the plug-ins read the same
// few values many times over in one print.
struct CachedData {
    std::uint64_t generation = 0;
    std::int64_t printerId = 0;
    DWORD rc = ERROR_SUCCESS;  // ERROR_SUCCESS or ERROR_FILE_NOT_FOUND
    DWORD type = REG_NONE;
    std::string data;
};

StampedCache<std::u16string, CachedData>& DataCache() {
    static auto* cache = new StampedCache<std::u16string, CachedData>;  // guarded by HandleLock
    return *cache;
}

// A printer's data keys found before, by the same rule: a print reads
// values of a few keys, each value once or twice, so the walk from the root
// to the key is what a read of a new value repeats.
struct CachedKey {
    std::uint64_t generation = 0;
    std::int64_t printerId = 0;
    KeyId key = 0;  // 0: the key is missing
};

StampedCache<std::u16string, CachedKey>& KeyCache() {
    static auto* cache = new StampedCache<std::u16string, CachedKey>;  // guarded by HandleLock
    return *cache;
}

// The key's and the printer's folded names, the key's first: the names of
// the values and keys a print reads differ early, the printer's not.
std::u16string DataPathKey(const PrinterHandle& h, const WCHAR* keyName) {
    std::u16string key = Fold(WideOrEmpty(keyName));
    key += u'\0';
    key += Fold(h.name);
    return key;
}

DWORD AnswerData(const CachedData& value, LPDWORD type, LPBYTE data, DWORD cbData, LPDWORD needed) {
    if (value.rc != ERROR_SUCCESS) return value.rc;
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (type) *type = value.type;
    *needed = size;
    if (size > 0 && (data == nullptr || cbData < size)) return ERROR_MORE_DATA;
    if (size > 0) std::memcpy(data, value.data.data(), size);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                        LPBYTE data, DWORD cbData, LPDWORD needed) {
    PF_SPL_FAULT_CODE("GetPrinterDataExW");
    const std::uint64_t stamp = WriteStamp();
    std::u16string cacheKey, pathKey;
    // The key found before at this stamp (0: it was missing), when known.
    bool known = false;
    KeyId knownKey = 0;
    if (stamp != 0 && needed != nullptr && keyName != nullptr && *keyName != 0) {
        HandleLock lock;
        auto* h = static_cast<PrinterHandle*>(printer);
        if (h != nullptr && Live().count(h) && h->generation == RootGeneration()) {
            pathKey = DataPathKey(*h, keyName);
            cacheKey = Fold(WideOrEmpty(valueName)) + u'\0' + pathKey;
            const CachedData* kept = DataCache().Find(cacheKey, stamp);
            if (kept != nullptr && kept->generation == h->generation &&
                kept->printerId == h->printerId)
                return AnswerData(*kept, type, data, cbData, needed);
            const CachedKey* path = KeyCache().Find(pathKey, stamp);
            if (path != nullptr && path->generation == h->generation &&
                path->printerId == h->printerId) {
                known = true;
                knownKey = path->key;
            }
        }
    }
    CachedData read;
    if (known && knownKey == 0) {
        // The key was missing at this stamp, so is the value: answered as a
        // kept answer is.
        read.rc = ERROR_FILE_NOT_FOUND;
        HandleLock lock;
        auto* h = static_cast<PrinterHandle*>(printer);
        if (h != nullptr && Live().count(h) && h->generation == RootGeneration()) {
            read.generation = h->generation;
            read.printerId = h->printerId;
            DataCache().Keep(cacheKey, stamp, read);
            return AnswerData(read, type, data, cbData, needed);
        }
        known = false;
    }
    KeyId foundKey = 0;
    // With the key found (or found missing) earlier at this stamp, the read
    // is made again from the printer's key when a write began meanwhile: the
    // key may have gone or come since.
    for (;;) {
        {
            Tx tx(Tx::Read);
            PrinterHandle* h = nullptr;
            if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return rc;
            if (needed == nullptr || keyName == nullptr || *keyName == 0)
                return ERROR_INVALID_PARAMETER;
            std::vector<std::u16string> names;
            if (!ReadKeyPath(keyName, &names)) return ERROR_FILE_NOT_FOUND;
            foundKey = known ? knownKey : FindPath(tx, PrinterKey(tx, h->name), names);
            RegValue value;
            read = CachedData();
            if (foundKey == 0 || !ReadValue(tx, foundKey, WideOrEmpty(valueName), &value)) {
                if (!tx.ok()) return tx.Error();
                read.rc = ERROR_FILE_NOT_FOUND;
            } else {
                read.type = value.type;
                read.data = std::move(value.data);
            }
            read.generation = h->generation;
            read.printerId = h->printerId;
        }
        if (!known || WriteStamp() == stamp) break;
        known = false;
    }
    // Kept only when no write began while it was read.
    if (!cacheKey.empty() && WriteStamp() == stamp) {
        HandleLock lock;
        DataCache().Keep(cacheKey, stamp, read);
        KeyCache().Keep(pathKey, stamp, {read.generation, read.printerId, foundKey});
    }
    return AnswerData(read, type, data, cbData, needed);
}

DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, LPBYTE data,
                        DWORD cbData) {
    PF_SPL_FAULT_CODE("SetPrinterDataExW");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string> names;
    if (!ReadKeyPath(keyName, &names) || (data == nullptr && cbData > 0))
        return ERROR_INVALID_PARAMETER;
    if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    std::vector<std::u16string> path = PrinterKeyPath(h->name);
    path.insert(path.end(), names.begin(), names.end());
    const KeyId key = CreatePath(tx, HiveKey(tx, Hive::LocalMachine), path, nullptr);
    if (key == 0 || !WriteValue(tx, key, WideOrEmpty(valueName), type, data, cbData) ||
        !tx.Commit())
        return tx.Error();
    return ERROR_SUCCESS;
}

DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName) {
    PF_SPL_FAULT_CODE("DeletePrinterDataExW");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return rc;
    if (keyName == nullptr || *keyName == 0) return ERROR_INVALID_PARAMETER;
    if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    std::vector<std::u16string> names;
    if (!ReadKeyPath(keyName, &names)) return ERROR_FILE_NOT_FOUND;
    const KeyId key = FindPath(tx, PrinterKey(tx, h->name), names);
    if (key == 0 || !RemoveValue(tx, key, WideOrEmpty(valueName)))
        return tx.ok() ? ERROR_FILE_NOT_FOUND : tx.Error();
    return tx.Commit() ? ERROR_SUCCESS : tx.Error();
}

DWORD DeletePrinterKeyW(HANDLE printer, LPCWSTR keyName) {
    PF_SPL_FAULT_CODE("DeletePrinterKeyW");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return rc;
    // An empty name would take all of the printer's data with it: refused.
    if (keyName == nullptr || *keyName == 0) return ERROR_INVALID_PARAMETER;
    if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    std::vector<std::u16string> names;
    if (!ReadKeyPath(keyName, &names)) return ERROR_FILE_NOT_FOUND;
    const KeyId key = FindPath(tx, PrinterKey(tx, h->name), names);
    if (key == 0) return tx.ok() ? ERROR_FILE_NOT_FOUND : tx.Error();
    RemoveTree(tx, key, true);
    return tx.Commit() ? ERROR_SUCCESS : tx.Error();
}

DWORD EnumPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPBYTE enumValues, DWORD cbEnumValues,
                         LPDWORD needed, LPDWORD returned) {
    PF_SPL_FAULT_CODE("EnumPrinterDataExW");
    Tx tx(Tx::Read);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return rc;
    if (needed == nullptr || returned == nullptr || keyName == nullptr || *keyName == 0)
        return ERROR_INVALID_PARAMETER;
    *returned = 0;
    std::vector<std::u16string> names;
    if (!ReadKeyPath(keyName, &names)) return ERROR_FILE_NOT_FOUND;
    const KeyId key = FindPath(tx, PrinterKey(tx, h->name), names);
    if (key == 0) return tx.ok() ? ERROR_FILE_NOT_FOUND : tx.Error();
    const std::vector<RegValue> values = Values(tx, key);
    if (!tx.ok()) return tx.Error();
    const bool fits = PackAnswer(values.size() * sizeof(PRINTER_ENUM_VALUESW), enumValues,
                                 cbEnumValues, needed, [&](Packer& pk) {
                                     for (std::size_t i = 0; i < values.size(); ++i) {
                                         PRINTER_ENUM_VALUESW entry{};
                                         pk.Align(8);
                                         entry.pValueName = pk.Str(values[i].name);
                                         entry.cbValueName =
                                             static_cast<DWORD>((values[i].name.size() + 1) * 2);
                                         entry.dwType = values[i].type;
                                         entry.pData = pk.Bytes(values[i].data);
                                         entry.cbData = static_cast<DWORD>(values[i].data.size());
                                         pk.Put(i, entry);
                                     }
                                 });
    if (!fits) return ERROR_MORE_DATA;
    *returned = static_cast<DWORD>(values.size());
    return ERROR_SUCCESS;
}

DWORD EnumPrinterKeyW(HANDLE printer, LPCWSTR keyName, LPWSTR subkey, DWORD cbSubkey,
                      LPDWORD needed) {
    PF_SPL_FAULT_CODE("EnumPrinterKeyW");
    Tx tx(Tx::Read);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return rc;
    if (needed == nullptr || keyName == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> names;
    if (*keyName != 0 && !ReadKeyPath(keyName, &names)) return ERROR_FILE_NOT_FOUND;
    const KeyId key = FindPath(tx, PrinterKey(tx, h->name), names);
    if (key == 0) return tx.ok() ? ERROR_FILE_NOT_FOUND : tx.Error();
    std::vector<std::u16string> keys;
    for (const RegSubKey& k : SubKeys(tx, key)) keys.push_back(k.name);
    if (!tx.ok()) return tx.Error();
    const bool fits = PackAnswer(0, reinterpret_cast<LPBYTE>(subkey), cbSubkey, needed,
                                 [&](Packer& pk) { pk.Multi(keys); });
    return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD cbData,
                      LPDWORD needed) {
    PF_SPL_FAULT_CODE("GetPrinterDataW");
    return GetPrinterDataExW(printer, kDriverDataKey, valueName, type, data, cbData, needed);
}

DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD cbData) {
    PF_SPL_FAULT_CODE("SetPrinterDataW");
    return SetPrinterDataExW(printer, kDriverDataKey, valueName, type, data, cbData);
}

// ---- Jobs ---------------------------------------------------------------

DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) {
    DWORD fault = 0;
    if (PfTakeFault("StartDocPrinterW", &fault)) {
        SetLastError(fault);
        return 0;
    }
    ReapAbandonedJobs();
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    auto fail = [](DWORD e) -> DWORD {
        SetLastError(e);
        return 0;
    };
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return fail(rc);
    if (level != 1) return fail(ERROR_INVALID_LEVEL);
    if (docInfo == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (!(h->access & PRINTER_ACCESS_USE)) return fail(ERROR_ACCESS_DENIED);
    if (h->jobId != 0) return fail(ERROR_INVALID_PRINTER_STATE);
    DOC_INFO_1W doc;
    std::memcpy(&doc, docInfo, sizeof doc);
    std::u16string datatype = WideOrEmpty(doc.pDatatype);
    if (datatype.empty()) datatype = h->datatype.empty() ? u"RAW" : h->datatype;
    {
        Stmt st(tx,
                "INSERT INTO jobs(printer, document, datatype, user, machine, status, pages, "
                "size, submitted) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?)");
        st.Bind(1, FoldKey(h->name)).Bind(2, ToUtf8(WideOrEmpty(doc.pDocName)));
        st.Bind(3, ToUtf8(datatype)).Bind(4, ToUtf8(MachineSetting(tx, u"UserName")));
        st.Bind(5, ToUtf8(MachineSetting(tx, u"ComputerName"))).Bind(6, JOB_STATUS_SPOOLING);
        st.Bind(7, NowMs());
        st.Run();
    }
    const DWORD jobId = static_cast<DWORD>(sqlite3_last_insert_rowid(tx.db()));
    if (!tx.ok()) return fail(tx.Error());
    const std::string path = SpoolFileHostPath(jobId);
    // A link left where the spool file goes, or in place of a folder above
    // it, is not followed; the error says what stood in the way.
    const int fd = PfOpenHostFileForWrite(path, O_WRONLY | O_CREAT | O_TRUNC, 0600, true);
    if (fd < 0) return fail(SpoolFileError(errno));
    // Locked before the job is listed: a listed job whose file is not
    // locked is one whose process is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail(ERROR_CANTWRITE);
    }
    if (!tx.Commit()) {
        ::close(fd);
        PfRemoveHostFile(path);
        return fail(tx.Error());
    }
    h->jobId = jobId;
    h->fd = fd;
    h->inPage = false;
    h->pages = 0;
    h->size = 0;
    return jobId;
}

// The handle of a document being spooled, checked without a database
// transaction: the write path of a job touches only its spool file.
DWORD ResolveSpooling(HANDLE printer, PrinterHandle** handle) {
    auto* h = static_cast<PrinterHandle*>(printer);
    if (h == nullptr || !Live().count(h) || h->generation != RootGeneration())
        return ERROR_INVALID_HANDLE;
    if (h->jobId == 0) return ERROR_SPL_NO_STARTDOC;
    *handle = h;
    return ERROR_SUCCESS;
}

BOOL StartPagePrinter(HANDLE printer) {
    PF_SPL_FAULT_BOOL("StartPagePrinter");
    HandleLock lock;
    PrinterHandle* h = nullptr;
    if (DWORD rc = ResolveSpooling(printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    h->inPage = true;
    return TRUE;
}

namespace {
std::atomic<pf_spool::WriteSink> g_writeSink{nullptr};
}  // namespace

void pf_spool::SetWriteSink(WriteSink sink) { g_writeSink.store(sink, std::memory_order_release); }

// The bytes go to the job's spool file as a stream; the job's record is
// written at its start and end only.
BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD cbBuf, LPDWORD written) {
    PF_SPL_FAULT_BOOL("WritePrinter");
    if (written) *written = 0;
    if (written == nullptr || (buffer == nullptr && cbBuf > 0))
        return Fail(ERROR_INVALID_PARAMETER);
    // The handle a driver was given for a device context whose output goes
    // to a sink writes there, whichever call the driver writes with.
    if (const pf_spool::WriteSink sink = g_writeSink.load(std::memory_order_acquire);
        sink != nullptr) {
        if (BOOL sunk = FALSE; sink(printer, buffer, cbBuf, written, &sunk)) return sunk;
    }
    HandleLock lock;
    PrinterHandle* h = nullptr;
    if (DWORD rc = ResolveSpooling(printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    // A job cancelled or deleted meanwhile has lost its spool file.  Both
    // are writes of the machine, which move its write stamp: the file is
    // looked at again only once the stamp moved since it was last found in
    // place (the stamp read first, so that a cancel under way is not missed).
    if (const std::uint64_t stamp = WriteStamp(); stamp == 0 || stamp != h->fileSeenAt) {
        if (SpoolFileRemoved(h)) {
            CloseSpool(h);
            return Fail(ERROR_PRINT_CANCELLED);
        }
        h->fileSeenAt = stamp;
    }
    // Written through at once, with no database transaction: the bytes are
    // in the spool file when the call returns, so a reader of a job still
    // spooling sees all that was written, and a failed write is answered
    // here rather than at the document's end.
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    bool full = false;
    while (done < cbBuf) {
        const ssize_t n = ::write(h->fd, bytes + done, cbBuf - done);
        if (n < 0 && errno == EINTR) continue;
        full = n < 0 && (errno == ENOSPC || errno == EDQUOT);
        if (n <= 0) break;
        done += static_cast<DWORD>(n);
    }
    h->size += done;
    *written = done;
    if (full) PfNoteDiskFull(SpoolFileHostPath(h->jobId));
    return done == cbBuf ? TRUE : Fail(full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
}

BOOL EndPagePrinter(HANDLE printer) {
    PF_SPL_FAULT_BOOL("EndPagePrinter");
    HandleLock lock;
    PrinterHandle* h = nullptr;
    if (DWORD rc = ResolveSpooling(printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (!h->inPage) return Fail(ERROR_INVALID_PARAMETER);
    ++h->pages;
    h->inPage = false;
    return TRUE;
}

// A completed job stays in the list as printed and complete: nothing here
// sends it on, and keeping it lets the host program and tests read it back.
// It is listed as complete only once all its bytes are on disk.
BOOL EndDocPrinter(HANDLE printer) {
    PF_SPL_FAULT_BOOL("EndDocPrinter");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (h->jobId == 0) return Fail(ERROR_SPL_NO_STARTDOC);
    if (SpoolFileRemoved(h) || !LoadJob(tx, h->jobId)) {
        CloseSpool(h);
        return Fail(tx.ok() ? ERROR_PRINT_CANCELLED : tx.Error());
    }
    if (::fsync(h->fd) != 0 && errno != EINVAL) return Fail(ERROR_WRITE_FAULT);
    Stmt st(tx, "UPDATE jobs SET status=?, pages=?, size=? WHERE id=?");
    st.Bind(1, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE).Bind(2, h->pages + (h->inPage ? 1 : 0));
    st.Bind(3, static_cast<std::int64_t>(h->size)).Bind(4, h->jobId);
    st.Run();
    if (!tx.Commit()) return Fail(tx.Error());
    CloseSpool(h);
    return TRUE;
}

BOOL AbortPrinter(HANDLE printer) {
    PF_SPL_FAULT_BOOL("AbortPrinter");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (h->jobId == 0) return Fail(ERROR_SPL_NO_STARTDOC);
    const DWORD job = h->jobId;
    CloseSpool(h);
    RemoveJob(tx, job);
    return tx.Commit() ? TRUE : Fail(tx.Error());
}

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD cbBuf, LPDWORD needed) {
    PF_SPL_FAULT_BOOL("GetJobW");
    ReapAbandonedJobs();
    Tx tx(Tx::Read);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
    const auto j = LoadJob(tx, jobId);
    if (!j || j->printer != Fold(h->name))
        return Fail(tx.ok() ? ERROR_INVALID_PARAMETER : tx.Error());
    const auto p = LoadPrinter(tx, h->name);
    DWORD position = 0;
    {
        Stmt st(tx, "SELECT COUNT(*) FROM jobs WHERE printer=? AND id<=?");
        st.Bind(1, FoldKey(h->name)).Bind(2, jobId);
        if (st.Row()) position = static_cast<DWORD>(st.Int(0));
    }
    if (!p || !tx.ok()) return Fail(tx.ok() ? ERROR_PRINTER_DELETED : tx.Error());
    const DWORD printed = (j->status & JOB_STATUS_PRINTED) ? j->pages : 0;
    if (level == 1) {
        return PackOrFail(sizeof(JOB_INFO_1W), job, cbBuf, needed, [&](Packer& pk) {
            JOB_INFO_1W info{};
            info.JobId = j->id;
            info.pPrinterName = pk.Str(p->name);
            info.pMachineName = pk.Str(j->machine);
            info.pUserName = pk.Str(j->user);
            info.pDocument = pk.Str(j->document);
            info.pDatatype = pk.Str(j->datatype);
            info.pStatus = nullptr;
            info.Status = j->status;
            info.Priority = kJobPriority;
            info.Position = position;
            info.TotalPages = j->pages;
            info.PagesPrinted = printed;
            info.Submitted = ToSystemTime(j->submittedMs);
            pk.Put(0, info);
        });
    }
    return PackOrFail(sizeof(JOB_INFO_2W), job, cbBuf, needed, [&](Packer& pk) {
        JOB_INFO_2W info{};
        info.JobId = j->id;
        info.pPrinterName = pk.Str(p->name);
        info.pMachineName = pk.Str(j->machine);
        info.pUserName = pk.Str(j->user);
        info.pDocument = pk.Str(j->document);
        info.pNotifyName = pk.Str(j->user);
        info.pDatatype = pk.Str(j->datatype);
        info.pPrintProcessor = pk.Str(kPrintProcessor);
        info.pParameters = pk.Str(u"");
        info.pDriverName = pk.Str(p->driver);
        info.pDevMode = nullptr;
        info.pStatus = nullptr;
        info.Status = j->status;
        info.Priority = kJobPriority;
        info.Position = position;
        info.TotalPages = j->pages;
        info.Size = j->size;
        info.Submitted = ToSystemTime(j->submittedMs);
        info.PagesPrinted = printed;
        pk.Put(0, info);
    });
}

BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD noJobs, DWORD level, LPBYTE job, DWORD cbBuf,
               LPDWORD needed, LPDWORD returned) {
    PF_SPL_FAULT_BOOL("EnumJobsW");
    if (returned != nullptr) *returned = 0;
    ReapAbandonedJobs();
    Tx tx(Tx::Read);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
    const auto p = LoadPrinter(tx, h->name);
    if (!p || !tx.ok()) return Fail(tx.ok() ? ERROR_PRINTER_DELETED : tx.Error());
    // The printer's jobs in their queue order; `firstJob` is a position
    // (from 0), `noJobs` how many at most.
    std::vector<JobRow> rows;
    {
        Stmt st(tx, "SELECT id FROM jobs WHERE printer=? ORDER BY id");
        st.Bind(1, FoldKey(h->name));
        std::vector<DWORD> ids;
        while (st.Row()) ids.push_back(static_cast<DWORD>(st.Int(0)));
        for (size_t i = firstJob; i < ids.size() && rows.size() < noJobs; ++i) {
            if (auto j = LoadJob(tx, ids[i])) rows.push_back(*j);
        }
    }
    if (!tx.ok()) return Fail(tx.Error());
    const size_t size = level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
    const BOOL ok = PackOrFail(size * rows.size(), job, cbBuf, needed, [&](Packer& pk) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const JobRow& j = rows[i];
            const DWORD position = static_cast<DWORD>(firstJob + i + 1);
            const DWORD printed = (j.status & JOB_STATUS_PRINTED) ? j.pages : 0;
            if (level == 1) {
                JOB_INFO_1W info{};
                info.JobId = j.id;
                info.pPrinterName = pk.Str(p->name);
                info.pMachineName = pk.Str(j.machine);
                info.pUserName = pk.Str(j.user);
                info.pDocument = pk.Str(j.document);
                info.pDatatype = pk.Str(j.datatype);
                info.Status = j.status;
                info.Priority = kJobPriority;
                info.Position = position;
                info.TotalPages = j.pages;
                info.PagesPrinted = printed;
                info.Submitted = ToSystemTime(j.submittedMs);
                pk.Put(i, info);
            } else {
                JOB_INFO_2W info{};
                info.JobId = j.id;
                info.pPrinterName = pk.Str(p->name);
                info.pMachineName = pk.Str(j.machine);
                info.pUserName = pk.Str(j.user);
                info.pDocument = pk.Str(j.document);
                info.pNotifyName = pk.Str(j.user);
                info.pDatatype = pk.Str(j.datatype);
                info.pPrintProcessor = pk.Str(kPrintProcessor);
                info.pParameters = pk.Str(u"");
                info.pDriverName = pk.Str(p->driver);
                info.Status = j.status;
                info.Priority = kJobPriority;
                info.Position = position;
                info.TotalPages = j.pages;
                info.Size = j.size;
                info.Submitted = ToSystemTime(j.submittedMs);
                info.PagesPrinted = printed;
                pk.Put(i, info);
            }
        }
    });
    if (ok && returned != nullptr) *returned = static_cast<DWORD>(rows.size());
    return ok;
}

BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE, DWORD command) {
    PF_SPL_FAULT_BOOL("SetJobW");
    Tx tx(Tx::Write);
    PrinterHandle* h = nullptr;
    if (DWORD rc = Resolve(tx, printer, &h); rc != ERROR_SUCCESS) return Fail(rc);
    if (level != 0) return Fail(ERROR_INVALID_LEVEL);
    if (command != JOB_CONTROL_CANCEL && command != JOB_CONTROL_DELETE)
        return Fail(ERROR_NOT_SUPPORTED);
    const auto j = LoadJob(tx, jobId);
    if (!j || j->printer != Fold(h->name))
        return Fail(tx.ok() ? ERROR_INVALID_PARAMETER : tx.Error());
    RemoveJob(tx, jobId);
    if (!tx.Commit()) return Fail(tx.Error());
    if (h->jobId == jobId) CloseSpool(h);
    return TRUE;
}
