#include "core_db.h"
#include "utf8.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"

namespace pf_core {

// ---- Text -----------------------------------------------------------------

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        pf_utf8::AppendUtf8(out, pf_utf8::NextCodePoint(text, text.size(), i));
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    auto cont = [&](std::size_t k) {
        return k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
    };
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && cont(i + 1)) {
            c = ((b & 0x1Fu) << 6) | (text[i + 1] & 0x3F);
            n = 2;
        } else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            c = ((b & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3F);
            n = 3;
        } else if ((b & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            c = ((b & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
                (text[i + 3] & 0x3F);
            n = 4;
            if (c > 0x10FFFF) c = 0xFFFD;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

char16_t FoldChar(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c & 1) ? c : static_cast<char16_t>(c - 1);
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
    return c;
}

std::u16string Fold(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = FoldChar(c);
    return out;
}

std::string FoldKey(std::u16string_view text) { return ToUtf8(Fold(text)); }

std::size_t WideLength(const WCHAR* text) {
    if (text == nullptr) return 0;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

std::u16string WideOrEmpty(const WCHAR* text) {
    return text ? std::u16string(text, WideLength(text)) : std::u16string();
}

std::int64_t NowFileTime() {
    using namespace std::chrono;
    const auto since1970 =
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return since1970 + 116444736000000000LL;
}

// ---- Connection -----------------------------------------------------------
namespace {

// Rows read inside a kept read transaction (see KeepReading), served again
// to later calls that join the same transaction: they all see the machine
// as it stood at `stamp`.  A new stamp, a write in a transaction and a
// fill past the limit empty it.
struct SnapshotCache {
    static constexpr std::size_t kLimit = 4096;
    static constexpr std::size_t kLargestValue = 16 * 1024;
    std::uint64_t stamp = 0;
    std::map<std::pair<KeyId, std::string>, KeyId> children;  // 0: no such key
    std::map<KeyId, bool> keys;
    std::map<std::pair<KeyId, std::string>, std::optional<RegValue>> values;
    std::size_t Size() const { return children.size() + keys.size() + values.size(); }
};

struct Connection {
    sqlite3* db = nullptr;
    bool readOnly = false;  // the root or its database cannot be written
    // Opened for reading because its disk had no room for what an
    // ordinary open writes: writes fail as a full disk's, not a read-only
    // root's.
    bool diskFull = false;
    std::string path;    // the database file, for what a wait says
    bool wrote = false;  // a write of this process was committed
    std::map<std::string, sqlite3_stmt*> statements;
    KeyId hklm = 0;
    KeyId hku = 0;
    // The machine's write stamp, shared by every process that opens it (see
    // WriteStamp); null when the stamp file could not be mapped.
    std::uint64_t* stamp = nullptr;
    // A read transaction left open after its call (see KeepReading): the
    // next read call of the process joins it while the stamp stands at
    // `heldStamp`, so that a run of reads takes and drops the database's
    // read lock once, not once a call.
    bool heldRead = false;
    std::uint64_t heldStamp = 0;
    std::chrono::steady_clock::time_point heldSince{};
    SnapshotCache cache;
};

// The wait for other processes' holds on the database is one budget a
// process (a command): the time waited adds up over every call, and once it
// has run out the wait is given up for good, so that every later call that
// meets a hold fails at once.  A command of many calls thus ends within one
// limit, and never goes on as if a call it gave up on had been made.
struct Waiting {
    double waited = 0;  // seconds, over all the calls
    std::chrono::steady_clock::time_point last{};
    bool said = false;    // "waiting for" said
    bool gaveUp = false;  // for the rest of the process
    std::string path;     // the database file waited for
};

// The process-wide lock: taken again by the thread that holds it, waited
// for a limited time where asked, and released in a child made by fork by
// the thread that forked (which took it just before, see LockForFork): its
// owner is told by thread id, which that thread keeps in the child.
class ProcessLock {
  public:
    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++count_;
            return;
        }
        mutex_.lock();
        owner_.store(self, std::memory_order_relaxed);
        count_ = 1;
    }
    bool try_lock_for(std::chrono::milliseconds wait) {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++count_;
            return true;
        }
        if (!mutex_.try_lock_for(wait)) return false;
        owner_.store(self, std::memory_order_relaxed);
        count_ = 1;
        return true;
    }
    void unlock() {
        if (--count_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

  private:
    std::timed_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int count_ = 0;
};

struct State {
    ProcessLock mutex;
    Waiting waiting;
    std::string chosenRoot;  // from PfSetMachineRoot
    std::string root;        // resolved root of the open connection
    pid_t pid = 0;
    Connection* conn = nullptr;
    std::atomic<std::uint64_t> generation{1};
};

State& S() {
    static State* state = new State;  // lives for the process: used from atexit paths too
    return *state;
}

thread_local int t_depth = 0;
// What the outermost transaction open on this thread met: a hold it gave
// up waiting for, a disk with no room.
thread_local bool t_busy = false;
thread_local bool t_full = false;
// The odd write stamp that this thread's open write set (0: none).
thread_local std::uint64_t t_stamp = 0;

// The process id, asked of the kernel once a process (and again in a child
// after fork): every platform call compares it with its connection's.
std::atomic<pid_t> g_pid{0};

void ForgetPid() { g_pid.store(0); }

pid_t ThisProcess() {
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, &ForgetPid) == 0;
        (void)registered;
        pid = ::getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// Asked of the user database once a process: the answer does not change
// while it runs, and each asking may read the host's account files anew.
std::string LoginName() {
    static const std::string name = [] {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
            return std::string(pw->pw_name);
        if (const char* user = std::getenv("USER"); user && *user) return std::string(user);
        return std::string("user");
    }();
    return name;
}

std::string Normalise(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) p = path;
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string ResolveRoot() {
    State& s = S();
    if (!s.chosenRoot.empty()) return s.chosenRoot;
    if (const char* env = std::getenv("KEL_MACHINE_ROOT"); env && *env) return Normalise(env);
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::geteuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.local/share";
    }
    return Normalise(base + "/kelhost/machine");
}

// How long a call waits while another process holds the database:
// $KEL_DB_WAIT_SECONDS (0.1 to 600), else 10 seconds.  A value that is no
// such number is said once a process (for each value met), so that a user
// who set it learns it is not in force; the default holds then.
double WaitLimitSeconds() {
    constexpr double kDefault = 10;
    const char* text = std::getenv("KEL_DB_WAIT_SECONDS");
    if (text == nullptr || *text == 0) return kDefault;
    char* end = nullptr;
    const int callersErrno = errno;
    errno = 0;
    const double value = std::strtod(text, &end);
    const bool read = end != text && end != nullptr && *end == 0 && errno == 0;
    errno = callersErrno;
    if (read && value >= 0.1 && value <= 600) return value;
    static std::mutex said;
    static std::string saidFor;
    std::lock_guard<std::mutex> guard(said);
    if (saidFor != text) {
        saidFor = text;
        std::fprintf(stderr,
                     "%s: $KEL_DB_WAIT_SECONDS=\"%.40s\" is not a number of seconds from 0.1 to "
                     "600; waiting at most %.0f s for the machine's database (the default)\n",
                     program_invocation_short_name, text, kDefault);
    }
    return kDefault;
}

// SQLite's busy handler: waits in short steps, says after a second what it
// waits for, and gives up with a word once the process's budget is spent.
int BusyWait(void* arg, int count) {
    auto* waiting = static_cast<Waiting*>(arg);
    if (waiting->gaveUp) return t_busy = true, 0;
    const auto now = std::chrono::steady_clock::now();
    if (count > 0) waiting->waited += std::chrono::duration<double>(now - waiting->last).count();
    waiting->last = now;
    const double limit = WaitLimitSeconds();
    if (waiting->waited >= limit) {
        std::fprintf(stderr,
                     "%s: gave up waiting for the machine's database %s after %.1f s: another "
                     "process still holds it\n",
                     program_invocation_short_name, waiting->path.c_str(), waiting->waited);
        waiting->gaveUp = true;
        t_busy = true;
        return 0;
    }
    if (waiting->waited >= 1 && !waiting->said) {
        std::fprintf(stderr,
                     "%s: waiting for the machine's database %s: another process holds it "
                     "(giving up after %.1f s)\n",
                     program_invocation_short_name, waiting->path.c_str(), limit);
        waiting->said = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 20 ? 1 : 10));
    return 1;
}

void WaitWhenBusy(Connection* conn) {
    // Read as the database is opened, not only once it is held: a bad
    // value is said whether or not a wait comes.
    WaitLimitSeconds();
    S().waiting.path = conn->path;
    sqlite3_busy_handler(conn->db, BusyWait, &S().waiting);
}

// Whether the last failure of `db` was a disk with no room (SQLite's own
// word for it, or an I/O error whose cause was no space or the quota); such
// a failure is noted with the database file it could not grow.
bool NoteIfFull(sqlite3* db) {
    if (db == nullptr) return false;
    const int code = sqlite3_errcode(db);
    const int cause = sqlite3_system_errno(db);
    const bool full =
        code == SQLITE_FULL || (code == SQLITE_IOERR && (cause == ENOSPC || cause == EDQUOT));
    if (full) {
        t_full = true;
        const char* file = sqlite3_db_filename(db, "main");
        PfNoteDiskFull(file && *file ? file : "machine.db");
    }
    return full;
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL,
  fold TEXT NOT NULL, mtime INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL,
  data BLOB NOT NULL, PRIMARY KEY(key, fold)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS drivers(
  fold TEXT PRIMARY KEY, name TEXT NOT NULL, environment TEXT NOT NULL, version INTEGER NOT NULL,
  driver_path TEXT NOT NULL, data_file TEXT NOT NULL, config_file TEXT NOT NULL,
  help_file TEXT NOT NULL, monitor TEXT NOT NULL, datatype TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS driver_files(
  driver TEXT NOT NULL, pos INTEGER NOT NULL, path TEXT NOT NULL, PRIMARY KEY(driver, pos));
CREATE TABLE IF NOT EXISTS printers(
  id INTEGER PRIMARY KEY AUTOINCREMENT, fold TEXT UNIQUE NOT NULL, name TEXT NOT NULL, driver TEXT NOT NULL, port TEXT NOT NULL,
  comment TEXT NOT NULL, location TEXT NOT NULL, datatype TEXT NOT NULL,
  attributes INTEGER NOT NULL, status INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT, printer TEXT NOT NULL, document TEXT NOT NULL,
  datatype TEXT NOT NULL, user TEXT NOT NULL, machine TEXT NOT NULL, status INTEGER NOT NULL,
  pages INTEGER NOT NULL, size INTEGER NOT NULL, submitted INTEGER NOT NULL);
-- The printers' default DEVMODEs: user '' holds the printer's global default,
-- any other the per-user default of the machine user of that folded name.
CREATE TABLE IF NOT EXISTS printer_devmodes(
  printer INTEGER NOT NULL, user TEXT NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(printer, user)) WITHOUT ROWID;
INSERT OR IGNORE INTO reg_keys(parent, name, fold) VALUES (0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
INSERT OR IGNORE INTO reg_keys(parent, name, fold) VALUES (0, 'HKEY_USERS', 'HKEY_USERS');
)sql";

// Whether the database already holds every table of the schema (read from
// its text) and both registry roots: a process opening such a machine skips
// running the schema under a write lock.  A root made before a table existed
// (or missing one) still gains it.
bool HasSchema(sqlite3* db) {
    static const std::string kCountTables = [] {
        static const char kCreate[] = "CREATE TABLE IF NOT EXISTS ";
        std::string sql = "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN (";
        int tables = 0;
        for (const char* at = std::strstr(kSchema, kCreate); at; at = std::strstr(at, kCreate)) {
            at += sizeof kCreate - 1;
            const char* end = std::strchr(at, '(');
            if (!end) break;
            sql += (tables++ ? ",'" : "'") + std::string(at, end) + "'";
        }
        return sql + ") HAVING count(*) = " + std::to_string(tables);
    }();
    auto counts = [db](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        bool row = false;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
            row = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        return row;
    };
    return counts(kCountTables.c_str()) &&
           counts(
               "SELECT count(*) FROM reg_keys WHERE parent=0 AND fold IN "
               "('HKEY_LOCAL_MACHINE','HKEY_USERS') HAVING count(*) = 2");
}

// The stamp as it stands, or 0 without one.
std::uint64_t RawStamp(const Connection* conn) {
    return conn->stamp == nullptr ? 0 : std::atomic_ref<std::uint64_t>(*conn->stamp).load();
}

// How long a read transaction is left open for the calls that follow: long
// enough to serve a burst of calls, short enough that no process keeps other
// processes' checkpoints from emptying the log for long (the log would keep
// the old copies of what they overwrote).  A process that goes quiet has its
// read ended by a thread of its own (see ArmCloser).
constexpr std::chrono::milliseconds kHoldReadFor{50};

// Ends the read transaction left open, if any.
void EndHeldRead(Connection* conn) {
    if (conn == nullptr || !conn->heldRead) return;
    conn->heldRead = false;
    Exec(conn->db, "COMMIT");
}

// Whether the read that `conn` left open may serve the call beginning now:
// no process has begun a write since it began (the stamp stands where it
// stood, even), and it is young.  Otherwise it is ended.
bool JoinHeldRead(Connection* conn) {
    if (!conn->heldRead) return false;
    if (RawStamp(conn) == conn->heldStamp &&
        std::chrono::steady_clock::now() - conn->heldSince < kHoldReadFor)
        return true;
    EndHeldRead(conn);
    return false;
}

// The thread that ends a process's kept read once it is kHoldReadFor old,
// whether or not another call comes.  One a process: a child made by fork
// makes its own (the parent's thread is not in it).
struct Closer {
    pid_t pid = 0;
    std::mutex mutex;
    std::condition_variable wake;
    bool armed = false;
};

Closer*& CloserOfProcess() {
    static Closer* closer = nullptr;  // guarded by the process-wide lock
    return closer;
}

void CloseIdleReads(Closer* closer) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(closer->mutex);
            closer->wake.wait(lock, [closer] { return closer->armed; });
            closer->armed = false;
        }
        for (bool held = true; held;) {
            std::this_thread::sleep_for(kHoldReadFor);
            State& s = S();
            std::lock_guard<ProcessLock> lock(s.mutex);
            held = s.conn != nullptr && s.pid == ThisProcess() && s.conn->heldRead;
            if (held && std::chrono::steady_clock::now() - s.conn->heldSince >= kHoldReadFor) {
                EndHeldRead(s.conn);
                held = false;
            }
        }
    }
}

// A fork never copies the process-wide lock held by the closing thread
// into the child, where no thread would ever release it.
void LockForFork() { S().mutex.lock(); }
void UnlockAfterFork() { S().mutex.unlock(); }

// Has the closing thread watch the read just kept; false when there is no
// such thread and none can be made (then nothing is kept).  Called with the
// process-wide lock held.
bool ArmCloser() {
    Closer*& closer = CloserOfProcess();
    const pid_t pid = ThisProcess();
    if (closer == nullptr || closer->pid != pid) {
        static const bool forkSafe =
            pthread_atfork(&LockForFork, &UnlockAfterFork, &UnlockAfterFork) == 0;
        if (!forkSafe) return false;
        auto* made = new Closer;  // lives for the process, as its thread does
        made->pid = pid;
        try {
            std::thread(CloseIdleReads, made).detach();
        } catch (const std::system_error&) {
            delete made;
            return false;
        }
        closer = made;
    }
    {
        std::lock_guard<std::mutex> lock(closer->mutex);
        closer->armed = true;
    }
    closer->wake.notify_one();
    return true;
}

void CloseConnection(Connection* conn) {
    if (conn->stamp != nullptr) ::munmap(conn->stamp, sizeof(std::uint64_t));
    for (auto& [sql, stmt] : conn->statements) sqlite3_finalize(stmt);
    sqlite3_close(conn->db);
    delete conn;
}

KeyId LookupRoot(sqlite3* db, const char* name) {
    sqlite3_stmt* stmt = nullptr;
    KeyId id = 0;
    if (sqlite3_prepare_v2(db, "SELECT id FROM reg_keys WHERE parent=0 AND fold=?", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW) id = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return id;
}

// The write stamp is one 64-bit count in "machine.db-gen", mapped shared by
// every process of the machine.  A writer makes it odd once it holds the
// database's write lock and even again when its transaction has ended, so an
// even stamp that has not moved means nothing was written in between, in any
// process; a writer killed half way leaves it odd, and nothing is taken from
// a cache until the next writer ends.  A machine whose stamp cannot be mapped
// (a link in its place, a folder that cannot be written) caches nothing.
std::uint64_t* MapStamp(const std::string& root, bool writable) {
    const std::string path = root + "/machine.db-gen";
    const int fd = ::open(path.c_str(),
                          (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_size >= static_cast<off_t>(sizeof(std::uint64_t)) ||
         (writable && ::ftruncate(fd, sizeof(std::uint64_t)) == 0)))
        map = ::mmap(nullptr, sizeof(std::uint64_t), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                     MAP_SHARED, fd, 0);
    ::close(fd);
    return map == MAP_FAILED ? nullptr : static_cast<std::uint64_t*>(map);
}

// Returns the odd stamp this write set (0 without a stamp).  Called with
// the database's write lock held, so writers begin one at a time; the
// previous writer may still be about to end, which is why its end only
// moves the stamp that it set itself.
std::uint64_t StampWriteBegun(Connection* conn) {
    if (conn == nullptr || conn->stamp == nullptr || conn->readOnly) return 0;
    std::atomic_ref<std::uint64_t> stamp(*conn->stamp);
    std::uint64_t now = stamp.load();
    // A stamp left odd (a writer killed half way, or one that has not ended
    // yet) moves on by two: it stays odd and differs from every value seen.
    while (!stamp.compare_exchange_weak(now, now + ((now & 1) ? 2 : 1))) {
    }
    return now + ((now & 1) ? 2 : 1);
}

// Makes the stamp even again once the write has committed or rolled back,
// unless another writer has begun since: its own end does it then.
void StampWriteEnded(Connection* conn, std::uint64_t mine) {
    if (conn == nullptr || conn->stamp == nullptr || mine == 0) return;
    std::atomic_ref<std::uint64_t>(*conn->stamp).compare_exchange_strong(mine, mine + 1);
}

// The machine's own folders, made through no link (a link in place of one
// would have the machine's files written outside it).  A folder that is
// there already needs nothing made, so nothing is written for it: every
// write below it walks its folders without following a link anyway.
void MakeFolders(const std::string& root, const std::vector<std::string>& folders) {
    for (const std::string& f : folders) {
        const std::string folder = root + "/" + f;
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        PfMakeHostFolders(folder);
    }
}

// A user name is used as a folder and a key name; keep it to one component.
std::string UserFolderName(const std::u16string& user) {
    std::string name = ToUtf8(user);
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    if (name.empty() || name == "." || name == "..") name = "user";
    return name;
}

bool Writable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
}

// Whether the machine can be written: its folder, its database and the
// database's journal files.  access(2) also answers for a read-only mount.
bool RootWritable(const std::string& root) {
    const std::string db = root + "/machine.db";
    return ::access(root.c_str(), W_OK) == 0 && Writable(db) && Writable(db + "-wal") &&
           Writable(db + "-shm");
}

bool Readable(sqlite3* db) {
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

// The database file as a URI with one parameter: the characters a URI gives
// a meaning are escaped.
std::string DatabaseUri(const std::string& path, const char* parameter) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?" + parameter;
}

// Opens a machine that cannot be written for reading: through its journal
// files where they can be read; else with the journal's index kept in memory
// (a disk with no room for the index file); else (with no journal left to
// read) as an immutable file.
Connection* OpenReadOnly(const std::string& root, bool diskFull) {
    const std::string path = root + "/machine.db";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto* conn = new Connection;
    conn->readOnly = true;
    conn->diskFull = diskFull;
    conn->path = path;
    for (const bool indexInMemory : {false, true}) {
        const std::string uri = DatabaseUri(path, indexInMemory ? "readonly_shm=1" : "mode=ro");
        if (sqlite3_open_v2(uri.c_str(), &conn->db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            WaitWhenBusy(conn);
            if (Readable(conn->db)) return conn;
        }
        sqlite3_close(conn->db);
        conn->db = nullptr;
    }
    const auto walSize = std::filesystem::file_size(path + "-wal", ec);
    if (!ec && walSize > 0) {
        CloseConnection(conn);
        return nullptr;  // what the journal holds would be missed
    }
    const std::string uri = DatabaseUri(path, "immutable=1");
    if (sqlite3_open_v2(uri.c_str(), &conn->db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        !Readable(conn->db)) {
        CloseConnection(conn);
        return nullptr;
    }
    return conn;
}

// The database holds the settings of every user of the machine and the
// records of their jobs: it and its journals are readable by their owner
// alone (0600), whatever the umask.  The database file is made so before the
// database opens it, and the journals SQLite makes take its modes; files of
// an older machine are set so as it opens.
void KeepDatabaseToOwner(const std::string& root) {
    const std::string db = root + "/machine.db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const int flags = *suffix == 0 ? O_RDWR | O_CREAT : O_RDONLY;
        const int fd =
            ::open((db + suffix).c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600)
            ::fchmod(fd, 0600);
        ::close(fd);
    }
}

void CheckpointAtExit();

Connection* Open(const std::string& root) {
    Connection* conn = nullptr;
    std::error_code made;
    // A new machine starts here; the folder made for it is its owner's.
    const bool fresh = !std::filesystem::exists(root, made);
    std::filesystem::create_directories(root, made);
    if (fresh && !made) ::chmod(root.c_str(), 0700);
    // The database and its journals are the machine's own files: a link in
    // their place would have the machine read and written elsewhere.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        if (::lstat((root + "/machine.db" + suffix).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return nullptr;
    }
    if (!RootWritable(root)) {
        conn = OpenReadOnly(root, false);
    } else {
        MakeFolders(root, {"c/Windows/System32/spool/drivers/x64/3",
                           "c/Windows/System32/spool/PRINTERS", "c/Windows/Temp", "c/ProgramData"});
        KeepDatabaseToOwner(root);
        conn = new Connection;
        const std::string path = root + "/machine.db";
        bool ok = sqlite3_open_v2(path.c_str(), &conn->db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                  nullptr) == SQLITE_OK;
        if (ok) {
            // Concurrent processes wait for each other rather than fail.
            conn->path = path;
            WaitWhenBusy(conn);
            // Pages of the database file are read through a mapping rather
            // than a read call each.
            // A value overwritten or deleted (a secret moved to the user's
            // sealed store) leaves no copy in the file's free space.
            ok = Exec(conn->db, "PRAGMA journal_mode=WAL") &&
                 Exec(conn->db, "PRAGMA secure_delete=ON") &&
                 Exec(conn->db, "PRAGMA synchronous=NORMAL") &&
                 Exec(conn->db, "PRAGMA mmap_size=268435456");
            static const bool checkpointAtExit = std::atexit(&CheckpointAtExit) == 0;
            (void)checkpointAtExit;
            if (ok && !HasSchema(conn->db)) {
                ok = Exec(conn->db, "BEGIN IMMEDIATE") && Exec(conn->db, kSchema) &&
                     Exec(conn->db, "COMMIT");
            }
        }
        if (!ok) {
            const int code = conn->db ? sqlite3_errcode(conn->db) : SQLITE_CANTOPEN;
            // A disk with no room for the journal or its index still lets
            // the machine be read.
            const bool full = NoteIfFull(conn->db);
            CloseConnection(conn);
            conn = nullptr;
            // Writable by its modes and still refused: a database that only
            // a read may reach.
            if (full || code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM)
                conn = OpenReadOnly(root, full);
        }
    }
    if (!conn) return nullptr;
    conn->stamp = MapStamp(root, !conn->readOnly);
    conn->hklm = LookupRoot(conn->db, "HKEY_LOCAL_MACHINE");
    conn->hku = LookupRoot(conn->db, "HKEY_USERS");
    return conn;
}

// A process that wrote copies its log back into the database file as it
// ends and empties the log, so that the next process to open the machine
// finds no log to read back page by page before its first read, and reads
// the database file (mapped), and no old copy of what it overwrote is left
// in the log.  It waits a little for other processes' reads (each kept for
// 50 ms at most), never long: with another one still reading or writing,
// only what can be copied is, and the log stays.  A process killed before
// it loses nothing: the log stays and is read.
void CheckpointAtExit() {
    State& s = S();
    // Another thread inside a call is waited for a little (the closing
    // thread holds the lock only for a moment), never for long.
    if (!s.mutex.try_lock_for(std::chrono::milliseconds(200))) return;
    if (s.conn && s.pid == ThisProcess()) EndHeldRead(s.conn);
    if (s.conn && s.pid == ThisProcess() && !s.conn->readOnly && s.conn->wrote) {
        sqlite3_busy_handler(s.conn->db, nullptr, nullptr);
        sqlite3_busy_timeout(s.conn->db, 250);
        sqlite3_wal_checkpoint_v2(s.conn->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                  nullptr);
    }
    s.mutex.unlock();
}

}  // namespace

std::string MachineRoot() {
    State& s = S();
    std::lock_guard<ProcessLock> lock(s.mutex);
    return s.conn && s.pid == ThisProcess() ? s.root : ResolveRoot();
}

std::uint64_t RootGeneration() { return S().generation.load(); }

std::atomic<unsigned long> g_failedWrites{0};

unsigned long MachineFailedWrites() { return g_failedWrites.load(); }

std::uint64_t WriteStamp() {
    State& s = S();
    std::lock_guard<ProcessLock> lock(s.mutex);
    // Inside a transaction of this thread a write may be under way that the
    // stamp does not show yet to its own reads.
    if (t_depth > 0 || !s.conn || s.pid != ThisProcess() || s.conn->stamp == nullptr) return 0;
    const std::uint64_t stamp = std::atomic_ref<std::uint64_t>(*s.conn->stamp).load();
    return (stamp & 1) ? 0 : stamp + 2;  // never 0 for a stamp that can be trusted
}

bool MachineReadOnly() {
    State& s = S();
    std::lock_guard<ProcessLock> lock(s.mutex);
    if (!(s.conn && s.pid == ThisProcess())) {
        Tx open(Tx::Read);  // opens the machine
    }
    // A machine opened for reading because its disk is full is not a
    // read-only one: its writes fail as a full disk's.
    return s.conn && s.pid == ThisProcess() ? s.conn->readOnly && !s.conn->diskFull
                                            : !RootWritable(ResolveRoot());
}

HandleLock::HandleLock() { S().mutex.lock(); }
HandleLock::~HandleLock() { S().mutex.unlock(); }

DWORD Tx::Error() const {
    Connection* conn = S().conn;
    if (t_busy) return ERROR_BUSY;
    if (t_full || (mode_ == Write && conn != nullptr && conn->diskFull)) return ERROR_DISK_FULL;
    if (mode_ == Read) return ERROR_CANTREAD;
    return conn && conn->readOnly ? ERROR_WRITE_PROTECT : ERROR_CANTWRITE;
}

bool GaveUpWaiting(std::string* databaseFile) {
    State& s = S();
    std::lock_guard<ProcessLock> lock(s.mutex);
    if (databaseFile != nullptr) *databaseFile = s.waiting.path;
    return s.waiting.gaveUp;
}

void SwitchRoot(const std::string& hostPath) {
    State& s = S();
    {
        std::lock_guard<ProcessLock> lock(s.mutex);
        s.chosenRoot = hostPath.empty() ? std::string() : Normalise(hostPath);
        if (s.conn && s.pid == ThisProcess()) CloseConnection(s.conn);
        s.conn = nullptr;  // a connection inherited over fork is left alone
        s.waiting = Waiting{};
        s.generation.fetch_add(1);
    }
    // Opens the machine; the first call on a root makes its layout when it
    // is missing, whatever the call, so a read is enough (and a machine that
    // has it is written nothing).
    Tx tx(Tx::Read);
    if (tx.ok()) tx.Commit();
}

Tx::Tx(Mode mode) : mode_(mode) {
    State& s = S();
    s.mutex.lock();
    if (t_depth++ > 0) {
        outer_ = false;
        db_ = s.conn ? s.conn->db : nullptr;
        ok_ = db_ != nullptr;
        return;
    }
    outer_ = true;
    t_busy = false;
    t_full = false;
    const pid_t pid = ThisProcess();
    bool fresh = false;
    if (s.conn && s.pid != pid) {
        // SQLite connections must not be used across fork; the parent's stays
        // untouched (closing it here could disturb the parent's locks).
        s.conn = nullptr;
        s.waiting = Waiting{};  // a new process waits on its own budget
    }
    if (!s.conn) {
        const std::string root = ResolveRoot();
        s.conn = Open(root);
        s.root = root;
        s.pid = pid;
        fresh = s.conn != nullptr;
    }
    db_ = s.conn ? s.conn->db : nullptr;
    if (!db_) return;
    if (mode == Read && JoinHeldRead(s.conn)) {
        ok_ = true;
        return;
    }
    // A write, or a read that begins afresh, first ends the read left open.
    EndHeldRead(s.conn);
    if (s.conn->readOnly) {
        startStamp_ = RawStamp(s.conn);
        // Nothing is made on a machine that cannot be written, and a write
        // fails before it starts.
        ok_ = mode == Read && Exec(db_, "BEGIN");
        if (mode == Write && s.conn->diskFull) g_failedWrites.fetch_add(1);
        return;
    }
    if (fresh) {
        // The machine user's registry tree and profile folders are made on
        // first use of a root, whatever the first call is.  A root that has
        // them already is only read: a process that reads takes no write
        // lock and waits for no writer to open the machine.
        ok_ = Exec(db_, "BEGIN");
        const bool made = ok_ && LayoutMade(*this);
        if (ok_) Exec(db_, "COMMIT");
        ok_ = !made && Exec(db_, "BEGIN IMMEDIATE");
        if (ok_) {
            const std::uint64_t stamp = StampWriteBegun(s.conn);
            EnsureUserLayout(*this);
            SeedDriverKeys(*this);
            if (!ok_ || !Exec(db_, "COMMIT")) Exec(db_, "ROLLBACK");
            StampWriteEnded(s.conn, stamp);
        }
    }
    startStamp_ = RawStamp(s.conn);
    ok_ = Exec(db_, mode == Write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (ok_ && mode == Write) t_stamp = StampWriteBegun(s.conn);
    if (!ok_) NoteIfFull(db_);
    if (!ok_ && mode == Write) g_failedWrites.fetch_add(1);
}

// A read's transaction is left open for the calls that follow when nothing
// was written in it (a write joined into it ends it) and no process began a
// write while it ran: its snapshot is then the machine as it stands, and
// stays so until the stamp moves.  A machine without a stamp keeps nothing.
bool Tx::KeepReading() {
    Connection* conn = S().conn;
    if (mode_ != Read || !ok_ || conn == nullptr || conn->db != db_ || conn->stamp == nullptr)
        return false;
    if (sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE) return false;
    if (conn->heldRead) return true;  // joined: kept at the stamp it began at
    const std::uint64_t now = RawStamp(conn);
    if (now != startStamp_ || (now & 1) != 0 || !ArmCloser()) return false;
    conn->heldRead = true;
    conn->heldStamp = now;
    conn->heldSince = std::chrono::steady_clock::now();
    return true;
}

bool Tx::End(const char* sql) {
    if (Connection* conn = S().conn; conn != nullptr && conn->db == db_) {
        conn->heldRead = false;
        // What was kept may no longer be what the machine holds.
        if (sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE) conn->cache = SnapshotCache{};
    }
    return Exec(db_, sql);
}

Tx::~Tx() {
    State& s = S();
    if (outer_ && db_ && !done_ && !KeepReading()) End("ROLLBACK");
    if (outer_ && t_stamp != 0) {
        StampWriteEnded(s.conn, t_stamp);
        t_stamp = 0;
    }
    --t_depth;
    s.mutex.unlock();
}

bool Tx::Commit() {
    if (!outer_) return ok_;
    if (!db_ || done_) return false;
    done_ = true;
    if (!ok_) {
        End("ROLLBACK");
        return false;
    }
    if (KeepReading()) return true;
    if (!End("COMMIT")) {
        NoteIfFull(db_);
        End("ROLLBACK");
        ok_ = false;
        if (mode_ == Write) g_failedWrites.fetch_add(1);
    } else if (mode_ == Write && S().conn != nullptr) {
        S().conn->wrote = true;
    }
    return ok_;
}

Stmt::Stmt(Tx& tx, const char* sql) : tx_(tx) {
    if (!tx.ok() || !tx.db()) return;
    Connection* conn = S().conn;
    auto it = conn->statements.find(sql);
    if (it != conn->statements.end()) {
        stmt_ = it->second;
        return;
    }
    if (sqlite3_prepare_v3(tx.db(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
        SQLITE_OK) {
        stmt_ = nullptr;
        tx.Fail();
        return;
    }
    conn->statements.emplace(sql, stmt_);
}

Stmt::~Stmt() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Stmt& Stmt::Bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Stmt& Stmt::Bind(int index, std::string_view text) {
    if (stmt_)
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::BindBlob(int index, const void* data, std::size_t size) {
    static const char empty = 0;
    if (stmt_)
        sqlite3_bind_blob(stmt_, index, data ? data : &empty, static_cast<int>(size),
                          SQLITE_TRANSIENT);
    return *this;
}

bool Stmt::Row() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        NoteIfFull(tx_.db());
        tx_.Fail();
    }
    return false;
}

bool Stmt::Run() {
    if (!stmt_) return false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        NoteIfFull(tx_.db());
        tx_.Fail();
        return false;
    }
    return true;
}

std::int64_t Stmt::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Stmt::Text(int column) const {
    const auto* p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
}

// ---- Registry store -------------------------------------------------------

KeyId HiveKey(Tx& tx, Hive hive) {
    Connection* conn = S().conn;
    if (!tx.ok() || !conn) return 0;
    return hive == Hive::LocalMachine ? conn->hklm : conn->hku;
}

KeyId CurrentUserKey(Tx& tx) {
    const std::u16string user = MachineSetting(tx, u"UserName");
    return ChildKey(tx, HiveKey(tx, Hive::Users), FromUtf8(UserFolderName(user)));
}

KeyId ClassesRootKey(Tx& tx) {
    return FindPath(tx, HiveKey(tx, Hive::LocalMachine), {u"Software", u"Classes"});
}

bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>* names) {
    names->clear();
    if (path.empty()) return true;
    if (path.front() == u'\\') return false;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end == start) return false;  // "a\\b"
        if (end - start > 255) return false;
        names->emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

namespace {

// The cache of the kept read transaction that `tx` joined, emptied when it
// was filled at another stamp; null inside any other transaction (one of
// its own, or one that has written), which reads the database itself.
SnapshotCache* CacheFor(Tx& tx) {
    Connection* conn = S().conn;
    if (!tx.ok() || conn == nullptr || conn->db != tx.db() || !conn->heldRead ||
        sqlite3_txn_state(conn->db, nullptr) == SQLITE_TXN_WRITE)
        return nullptr;
    SnapshotCache& cache = conn->cache;
    if (cache.stamp != conn->heldStamp || cache.Size() >= SnapshotCache::kLimit) {
        cache = SnapshotCache{};
        cache.stamp = conn->heldStamp;
    }
    return &cache;
}

}  // namespace

bool KeyExists(Tx& tx, KeyId key) {
    if (key <= 0) return false;
    SnapshotCache* cache = CacheFor(tx);
    if (cache != nullptr) {
        if (auto it = cache->keys.find(key); it != cache->keys.end()) return it->second;
    }
    Stmt st(tx, "SELECT 1 FROM reg_keys WHERE id=?");
    st.Bind(1, key);
    const bool found = st.Row();
    if (cache != nullptr && tx.ok()) cache->keys.emplace(key, found);
    return found;
}

KeyId ChildKey(Tx& tx, KeyId parent, std::u16string_view name) {
    if (parent <= 0) return 0;
    std::string fold = FoldKey(name);
    SnapshotCache* cache = CacheFor(tx);
    if (cache != nullptr) {
        if (auto it = cache->children.find({parent, fold}); it != cache->children.end())
            return it->second;
    }
    Stmt st(tx, "SELECT id FROM reg_keys WHERE parent=? AND fold=?");
    st.Bind(1, parent).Bind(2, fold);
    const KeyId id = st.Row() ? st.Int(0) : 0;
    if (cache != nullptr && tx.ok())
        cache->children.emplace(std::make_pair(parent, std::move(fold)), id);
    return id;
}

KeyId FindPath(Tx& tx, KeyId from, const std::vector<std::u16string>& names) {
    KeyId key = from;
    for (const std::u16string& name : names) {
        key = ChildKey(tx, key, name);
        if (key == 0) return 0;
    }
    return key;
}

KeyId CreatePath(Tx& tx, KeyId from, const std::vector<std::u16string>& names, bool* created) {
    KeyId key = from;
    bool made = false;
    for (const std::u16string& name : names) {
        KeyId child = ChildKey(tx, key, name);
        made = false;
        if (child == 0) {
            Stmt st(tx, "INSERT INTO reg_keys(parent, name, fold, mtime) VALUES (?, ?, ?, ?)");
            st.Bind(1, key).Bind(2, ToUtf8(name)).Bind(3, FoldKey(name)).Bind(4, NowFileTime());
            if (!st.Run()) return 0;
            child = sqlite3_last_insert_rowid(tx.db());
            made = true;
        }
        key = child;
    }
    if (created) *created = made;
    return key;
}

bool ReadValue(Tx& tx, KeyId key, std::u16string_view name, RegValue* value) {
    std::string fold = FoldKey(name);
    SnapshotCache* cache = CacheFor(tx);
    if (cache != nullptr) {
        if (auto it = cache->values.find({key, fold}); it != cache->values.end()) {
            if (!it->second) return false;
            *value = *it->second;
            return true;
        }
    }
    Stmt st(tx, "SELECT name, type, data FROM reg_values WHERE key=? AND fold=?");
    st.Bind(1, key).Bind(2, fold);
    const bool found = st.Row();
    if (found) {
        value->name = st.Wide(0);
        value->type = static_cast<DWORD>(st.Int(1));
        value->data = st.Text(2);
    }
    if (cache != nullptr && tx.ok() &&
        (!found || value->data.size() <= SnapshotCache::kLargestValue))
        cache->values.emplace(std::make_pair(key, std::move(fold)),
                              found ? std::optional<RegValue>(*value) : std::nullopt);
    return found;
}

namespace {
void Touch(Tx& tx, KeyId key) {
    Stmt st(tx, "UPDATE reg_keys SET mtime=? WHERE id=?");
    st.Bind(1, NowFileTime()).Bind(2, key);
    st.Run();
}
}  // namespace

bool WriteValue(Tx& tx, KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                DWORD size) {
    // The case of an existing value's name is kept, as for keys.
    Stmt st(tx,
            "INSERT INTO reg_values(key, name, fold, type, data) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    st.Bind(1, key).Bind(2, ToUtf8(name)).Bind(3, FoldKey(name)).Bind(4, type);
    st.BindBlob(5, data, size);
    if (!st.Run()) return false;
    Touch(tx, key);
    return tx.ok();
}

bool RemoveValue(Tx& tx, KeyId key, std::u16string_view name) {
    Stmt st(tx, "DELETE FROM reg_values WHERE key=? AND fold=?");
    st.Bind(1, key).Bind(2, FoldKey(name));
    if (!st.Run() || sqlite3_changes(tx.db()) == 0) return false;
    Touch(tx, key);
    return true;
}

std::vector<RegSubKey> SubKeys(Tx& tx, KeyId key) {
    std::vector<RegSubKey> out;
    Stmt st(tx, "SELECT name, mtime FROM reg_keys WHERE parent=? ORDER BY fold");
    st.Bind(1, key);
    while (st.Row()) out.push_back({st.Wide(0), st.Int(1)});
    return out;
}

std::vector<RegValue> Values(Tx& tx, KeyId key) {
    std::vector<RegValue> out;
    Stmt st(tx, "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY fold");
    st.Bind(1, key);
    while (st.Row()) out.push_back({st.Wide(0), static_cast<DWORD>(st.Int(1)), st.Text(2)});
    return out;
}

bool HasSubKeys(Tx& tx, KeyId key) {
    Stmt st(tx, "SELECT 1 FROM reg_keys WHERE parent=? LIMIT 1");
    st.Bind(1, key);
    return st.Row();
}

std::int64_t KeyWriteTime(Tx& tx, KeyId key) {
    Stmt st(tx, "SELECT mtime FROM reg_keys WHERE id=?");
    st.Bind(1, key);
    return st.Row() ? st.Int(0) : 0;
}

void RemoveTree(Tx& tx, KeyId key, bool self) {
    {
        Stmt st(tx,
                "WITH RECURSIVE tree(id) AS (SELECT id FROM reg_keys WHERE parent=?1 "
                "UNION ALL SELECT k.id FROM reg_keys k JOIN tree t ON k.parent=t.id) "
                "DELETE FROM reg_values WHERE key IN (SELECT id FROM tree) OR key=?1");
        st.Bind(1, key);
        st.Run();
    }
    {
        Stmt st(tx,
                "WITH RECURSIVE tree(id) AS (SELECT id FROM reg_keys WHERE parent=?1 "
                "UNION ALL SELECT k.id FROM reg_keys k JOIN tree t ON k.parent=t.id) "
                "DELETE FROM reg_keys WHERE id IN (SELECT id FROM tree) OR (?2 AND id=?1)");
        st.Bind(1, key).Bind(2, self ? 1 : 0);
        st.Run();
    }
    if (!self) Touch(tx, key);
}

// ---- Machine settings -----------------------------------------------------

namespace {
KeyId SettingsKey(Tx& tx) {
    return FindPath(tx, HiveKey(tx, Hive::LocalMachine), {u"Software", u"KelPlatform", u"Machine"});
}

}  // namespace

// The driver's scrambler key (the four bytes job-control values are
// scrambled with for the devices) is a setting of the machine, made with the
// machine from random bytes, as an installation would make it, and kept when
// it is there: nothing stored or sent with it earlier stops decoding.  No
// key is built in.
void SeedDriverKeys(Tx& tx) {
    const KeyId key = CreatePath(tx, HiveKey(tx, Hive::LocalMachine),
                                 {u"Software", u"KelPlatform", u"Driver"}, nullptr);
    RegValue existing;
    if (key == 0 || ReadValue(tx, key, u"ScramblerKey", &existing)) return;
    // The kernel's random source, as the sealing library's own generator.
    BYTE initial[4] = {};
    if (::getrandom(initial, sizeof initial, 0) != static_cast<ssize_t>(sizeof initial)) return;
    WriteValue(tx, key, u"ScramblerKey", REG_BINARY, initial, sizeof initial);
    ::explicit_bzero(initial, sizeof initial);
}

// Whether what EnsureUserLayout and SeedDriverKeys make is all there: the
// user's hive, the classes key, the driver's key and the user's profile
// folders (the profile of that user alone, reached through no link).
bool LayoutMade(Tx& tx) {
    const std::u16string user = MachineSetting(tx, u"UserName");
    const KeyId machine = HiveKey(tx, Hive::LocalMachine);
    RegValue key;
    if (ChildKey(tx, HiveKey(tx, Hive::Users), FromUtf8(UserFolderName(user))) == 0 ||
        FindPath(tx, machine, {u"Software", u"Classes"}) == 0 ||
        !ReadValue(tx, FindPath(tx, machine, {u"Software", u"KelPlatform", u"Driver"}),
                   u"ScramblerKey", &key))
        return false;
    const std::string home = S().root + "/c/Users/" + UserFolderName(user);
    struct stat st {};
    if (::lstat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0)
        return false;
    for (const char* folder : {"/AppData/Local/Temp", "/Documents", "/AppData/Roaming"})
        if (::lstat((home + folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return true;
}

void EnsureUserLayout(Tx& tx) {
    const std::u16string user = MachineSetting(tx, u"UserName");
    CreatePath(tx, HiveKey(tx, Hive::Users), {FromUtf8(UserFolderName(user))}, nullptr);
    CreatePath(tx, HiveKey(tx, Hive::LocalMachine), {u"Software", u"Classes"}, nullptr);
    EnsureProfile(user);
}

void EnsureProfile(const std::u16string& user) {
    const std::string home = "c/Users/" + UserFolderName(user);
    MakeFolders(S().root,
                {home + "/AppData/Local/Temp", home + "/Documents", home + "/AppData/Roaming"});
    // A user's profile belongs to that user alone: its temporary folder
    // carries job data and settings files that other accounts of the host
    // must not read.
    PfSetHostMode(S().root + "/" + home, 0700);
}

bool ReadMachineSetting(Tx& tx, std::u16string_view name, std::u16string* value) {
    const KeyId key = SettingsKey(tx);
    RegValue v;
    if (key == 0 || !ReadValue(tx, key, name, &v)) return false;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < v.data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(v.data[i]) |
                                                 (static_cast<unsigned char>(v.data[i + 1]) << 8));
        if (c == 0) break;
        text += c;
    }
    *value = text;
    return true;
}

std::u16string MachineSetting(Tx& tx, std::u16string_view name) {
    std::u16string value;
    if (ReadMachineSetting(tx, name, &value)) return value;
    const std::u16string folded = Fold(name);
    if (folded == u"USERNAME") return FromUtf8(LoginName());
    if (folded == u"COMPUTERNAME") return u"KELHOST";
    if (folded == u"ACP") return u"1252";
    if (folded == u"ISADMIN") return u"1";
    return {};
}

}  // namespace pf_core
