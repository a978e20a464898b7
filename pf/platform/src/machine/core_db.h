// Internal core of the platform layer: UTF-16/UTF-8 text, the case fold used
// for names, the machine's database connection with one transaction per
// platform call, and the registry store that the registry and the spooler
// share.  Not part of the layer's public interface.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/types.h"

namespace pf_core {

// Lossless conversions: a lone surrogate becomes its own 3-byte sequence and
// comes back unchanged, so any name the driver gives survives storage.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// Simple upper-case fold of single UTF-16 units (ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic, full-width Latin): names that differ only in
// case are the same name.
char16_t FoldChar(char16_t c);
std::u16string Fold(std::u16string_view text);
std::string FoldKey(std::u16string_view text);  // ToUtf8(Fold(text))
// Length of a zero-terminated wide string (0 for null).
std::size_t WideLength(const WCHAR* text);
std::u16string WideOrEmpty(const WCHAR* text);

// The machine root in use (resolved on first use; the layout exists after).
std::string MachineRoot();
// Switches the process to another machine root (empty: back to the
// environment's) and makes its layout at once.
void SwitchRoot(const std::string& hostPath);
// True when the open machine cannot be written (see PfMachineIsReadOnly).
bool MachineReadOnly();
// Writes that failed to begin or to commit in this process.
unsigned long MachineFailedWrites();
// Whether this process gave up waiting for another's hold on the database
// (see PfMachineGaveUpWaiting).
bool GaveUpWaiting(std::string* databaseFile);
// The machine's write stamp: it moves whenever any process of the machine
// begins a write, so a value read while it stood still may be served again
// for as long as it stands still.  0 when it cannot be trusted now (no stamp
// file, a write open, a transaction open on this thread, no connection yet):
// then nothing is cached or served from a cache.
std::uint64_t WriteStamp();
// Answers read while the write stamp stood still, served again for as long
// as it stands at the same value; at most 512 are kept, then it starts
// again.  It has no lock of its own: its owner guards it with the lock that
// guards what it caches, and keeps a value only after checking that the
// stamp did not move while the value was read.
template <typename Key, typename Value>
class StampedCache {
  public:
    // The value kept at `stamp`, or null (also for an untrusted stamp 0).
    const Value* Find(const Key& key, std::uint64_t stamp) const {
        if (stamp == 0) return nullptr;
        auto it = entries_.find(key);
        return it != entries_.end() && it->second.first == stamp ? &it->second.second : nullptr;
    }
    void Keep(const Key& key, std::uint64_t stamp, Value value) {
        if (stamp == 0) return;
        if (entries_.size() >= kLimit) entries_.clear();
        entries_[key] = {stamp, std::move(value)};
    }

  private:
    static constexpr std::size_t kLimit = 512;
    std::map<Key, std::pair<std::uint64_t, Value>> entries_;
};
// Makes the profile folders of a user of the machine.
void EnsureProfile(const std::u16string& user);
// Changes each time the process switches to another machine root, so that
// handles made for one machine are refused by another.
std::uint64_t RootGeneration();

// The process-wide lock that every Tx takes, without a transaction: for
// state that the lock guards but the database does not hold (the spooler's
// open documents).
class HandleLock {
  public:
    HandleLock();
    ~HandleLock();
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;
};

// One platform call's transaction on this process's connection.  The first
// Tx on a thread takes the process-wide lock and begins (writes with BEGIN
// IMMEDIATE, so concurrent writers queue on the database's busy timeout
// instead of failing half way); a Tx made while one is open on the same
// thread joins it.  Without Commit the outermost Tx rolls back.
class Tx;

class Tx {
  public:
    enum Mode { Read, Write };
    explicit Tx(Mode mode);
    ~Tx();
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    bool ok() const { return ok_; }
    // Marks the transaction failed (a statement went wrong); Commit refuses.
    void Fail() { ok_ = false; }
    bool Commit();
    sqlite3* db() const { return db_; }
    // The error a failed transaction answers: a write on a machine that is
    // open for reading only says so.
    DWORD Error() const;

  private:
    // Whether this read's transaction stays open for the next read calls.
    bool KeepReading();
    // Ends the outermost transaction (COMMIT or ROLLBACK).
    bool End(const char* sql);

    Mode mode_;
    // The write stamp as this call's own transaction began (0: none).
    std::uint64_t startStamp_ = 0;
    bool outer_ = false;
    bool ok_ = false;
    bool done_ = false;
    sqlite3* db_ = nullptr;
};

// A prepared statement from the connection's cache, reset when it goes.
class Stmt {
  public:
    Stmt(Tx& tx, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int index, std::int64_t value);
    Stmt& Bind(int index, std::string_view text);
    Stmt& BindBlob(int index, const void* data, std::size_t size);
    // Next row: true while there is one; errors fail the transaction.
    bool Row();
    // Runs to completion; false (and the transaction failed) on error.
    bool Run();
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::u16string Wide(int column) const { return FromUtf8(Text(column)); }

  private:
    Tx& tx_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Makes the registry tree (HKEY_USERS\<user>, the classes key) and the
// profile folders of the machine's current user.
void EnsureUserLayout(Tx& tx);
// Whether the layout that EnsureUserLayout and SeedDriverKeys make is there.
bool LayoutMade(Tx& tx);
// Makes the driver's machine settings that a machine is made with (the
// scrambler key) where they are missing.
void SeedDriverKeys(Tx& tx);

// ---- Registry store -------------------------------------------------------
using KeyId = std::int64_t;

enum class Hive { LocalMachine, Users };
KeyId HiveKey(Tx& tx, Hive hive);
// The key of HKEY_CURRENT_USER (HKEY_USERS\<user>) and HKEY_CLASSES_ROOT
// (HKEY_LOCAL_MACHINE\Software\Classes); 0 when missing.
KeyId CurrentUserKey(Tx& tx);
KeyId ClassesRootKey(Tx& tx);

// Splits "a\b\c" into its names; a trailing backslash is allowed.  False for
// a leading backslash, an empty name between two backslashes or a name longer
// than the registry allows.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string>* names);

bool KeyExists(Tx& tx, KeyId key);
KeyId ChildKey(Tx& tx, KeyId parent, std::u16string_view name);  // 0 when missing
KeyId FindPath(Tx& tx, KeyId from, const std::vector<std::u16string>& names);
// Creates the missing keys of the path; `created` tells whether the last one
// is new.  0 on failure.
KeyId CreatePath(Tx& tx, KeyId from, const std::vector<std::u16string>& names, bool* created);

struct RegValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::string data;
};
struct RegSubKey {
    std::u16string name;
    std::int64_t writeTime = 0;  // FILETIME ticks
};
bool ReadValue(Tx& tx, KeyId key, std::u16string_view name, RegValue* value);
bool WriteValue(Tx& tx, KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                DWORD size);
bool RemoveValue(Tx& tx, KeyId key, std::u16string_view name);  // false when missing
std::vector<RegSubKey> SubKeys(Tx& tx, KeyId key);              // in folded-name order
std::vector<RegValue> Values(Tx& tx, KeyId key);                // in folded-name order
bool HasSubKeys(Tx& tx, KeyId key);
std::int64_t KeyWriteTime(Tx& tx, KeyId key);
// Removes the key's values and sub keys, and the key itself when `self`.
void RemoveTree(Tx& tx, KeyId key, bool self);

// The current time as FILETIME ticks (100 ns since 1601).
std::int64_t NowFileTime();

// The machine settings as stored (empty when not set).
bool ReadMachineSetting(Tx& tx, std::u16string_view name, std::u16string* value);
// A setting with its default (stored, else the known default).
std::u16string MachineSetting(Tx& tx, std::u16string_view name);

}  // namespace pf_core
