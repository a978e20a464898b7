// The registry over the machine's database.  A key handle is an allocated
// object holding the key's row id and the access it was opened with; the
// predefined handles resolve to their hive with full access.
#include "platform/registry.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core_db.h"
#include "platform/machine.h"
#include "platform/nls.h"

using namespace pf_core;

namespace {

// Serves the Reg* calls from a transactional store of keys and values. Calls that work on a key
// turn its HKEY into a row id and an access mask through Resolve, do their work inside a Tx and
// commit what they wrote. Handles given out by create and open are kept in one mutex-guarded set,
// which is consulted before a handle pointer is followed. RegQueryValueExW can also answer from a
// shared cache, whose entries hold for one write stamp and one root generation. The narrow forms
// convert their text and go through the wide ones.
struct RegHandle {
    KeyId key = 0;
    // The mask later calls test with Has.
    REGSAM access = 0;
    // RootGeneration() when the handle was made; once the current value differs, Resolve refuses
    // the handle, so a row id is not looked up under another root.
    std::uint64_t generation = 0;
};

// The mutex guards both the set and the reading of a handle through a pointer found in it; an
// address is in the set from NewHandle until RegCloseKey.
struct Handles {
    std::mutex mutex;
    std::unordered_set<const RegHandle*> live;
};
Handles& H() {
    // Allocated once and not destroyed, so the set and its mutex are still usable by code that
    // runs during static destruction.
    static Handles* handles = new Handles;
    return *handles;
}

HKEY NewHandle(KeyId key, REGSAM access) {
    // The WOW64 flags select a registry view and are no rights, so they are taken out of the mask
    // that is kept.
    auto* handle =
        new RegHandle{key, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), RootGeneration()};
    std::lock_guard<std::mutex> lock(H().mutex);
    H().live.insert(handle);
    return reinterpret_cast<HKEY>(handle);
}

// These handles are constants, not addresses of a RegHandle, so they have to be sorted out before
// a key is treated as a pointer.
bool IsPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS;
}

// Finds the key a handle stands for and the access it carries.
LONG Resolve(Tx& tx, HKEY key, KeyId* id, REGSAM* access) {
    if (!tx.ok()) return static_cast<LONG>(tx.Error());
    if (IsPredefined(key)) {
        *access = KEY_ALL_ACCESS;
        // Only the matching branch assigns *id, so callers pass an id set to 0; a hive that cannot
        // be found then ends as ERROR_FILE_NOT_FOUND below.
        if (key == HKEY_LOCAL_MACHINE) *id = HiveKey(tx, Hive::LocalMachine);
        if (key == HKEY_USERS) *id = HiveKey(tx, Hive::Users);
        if (key == HKEY_CURRENT_USER) {
            *id = CurrentUserKey(tx);
            if (*id == 0) {
                // The user changed in another process or its tree went away.
                EnsureUserLayout(tx);
                *id = CurrentUserKey(tx);
            }
        }
        if (key == HKEY_CLASSES_ROOT) *id = ClassesRootKey(tx);
        return *id != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
    RegHandle handle;
    {
        // The lock is held just long enough to copy the handle. Another thread may close and
        // delete it right afterwards, and the copy stays usable.
        std::lock_guard<std::mutex> lock(H().mutex);
        const auto* p = reinterpret_cast<const RegHandle*>(key);
        // The address is only compared until the set confirms it, so a handle already closed gives
        // ERROR_INVALID_HANDLE instead of a read of freed memory.
        if (key == nullptr || !H().live.count(p)) return ERROR_INVALID_HANDLE;
        handle = *p;
    }
    // Tested before KeyExists, because the same row id could belong to an unrelated key under a
    // new root.
    if (handle.generation != RootGeneration()) return ERROR_INVALID_HANDLE;
    // The handle can outlive its key: a delete removes the row but leaves open handles in the set.
    if (!KeyExists(tx, handle.key)) return ERROR_KEY_DELETED;
    *id = handle.key;
    *access = handle.access;
    return ERROR_SUCCESS;
}

// All needed bits must be present. With needed 0x2 | 0x8 = 0xA and access 0x2, the masked result
// is 0x2 and the answer is false.
bool Has(REGSAM access, REGSAM needed) { return (access & needed) == needed; }

// Answers data the way the registry does: with a null buffer only the size,
// with one too small ERROR_MORE_DATA and the size.
LONG AnswerData(const std::string& bytes, LPBYTE data, LPDWORD cbData) {
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    // With both pointers null the caller wants only to know that the value exists, or its type.
    if (cbData == nullptr) return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(bytes.size());
    // Nothing is copied in part: for 6 bytes and a buffer of 4, the buffer stays as it was and
    // *cbData becomes 6.
    if (data != nullptr && *cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && size > 0) std::memcpy(data, bytes.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
}

// The bytes carry no terminator: a text of 2 units gives 4 bytes, and the caller adds whatever
// zeros it needs.
std::string StringBytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

std::u16string BytesToWide(const std::string& bytes) {
    // The division drops an odd last byte, so 5 bytes give 2 units.
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
}

// "%NAME%" from the process environment; unknown names stay as they are.
std::u16string ExpandEnvironment(const std::u16string& text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // i is the first unit not yet copied. For "a%X%b" with X set to 1, open is 1 and close is
        // 3, so "a" and "1" are written, i becomes 4, and the tail "b" is added after the loop.
        const std::size_t open = text.find(u'%', i);
        if (open == std::u16string::npos) break;
        const std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string::npos) break;
        out.append(text, i, open - i);
        const std::string name = ToUtf8(text.substr(open + 1, close - open - 1));
        // "%%" encloses an empty name, which is not looked up, so both signs stay in the text.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out += FromUtf8(value);
        } else {
            // The closing sign is used up together with the unknown name and cannot open the next
            // one: in "%NO%X%" the rest, "X%", has no pair and is copied unchanged.
            out.append(text, open, close - open + 1);
        }
        i = close + 1;
    }
    // Copies what follows the last pair, including a lone percent sign; a text without any pair is
    // copied whole here.
    out.append(text, i, std::u16string::npos);
    return out;
}

// A name of exactly 16383 units is still accepted.
bool NameTooLong(std::size_t length) { return length > 16383; }

}  // namespace

// A macro because it has to return from the calling function. It stands first in its callers, so a
// fault that is taken becomes the result before arguments are checked or outputs touched. The
// do/while makes it a single statement.
#define PF_REG_FAULT(name)                                                  \
    do {                                                                    \
        DWORD pfFault = 0;                                                  \
        if (PfTakeFault(name, &pfFault)) return static_cast<LONG>(pfFault); \
    } while (0)

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                     SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    PF_REG_FAULT("RegCreateKeyExW");
    // The result is cleared right after this check, so the failures further down leave a null
    // handle behind.
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::u16string> names;
    if (!SplitKeyPath(WideOrEmpty(subKey), &names)) return ERROR_BAD_PATHNAME;
    {
        // A key that is there already is only opened: no write is begun, so
        // the call waits for no other process's write and moves no stamp.
        Tx read(Tx::Read);
        KeyId parent = 0;
        REGSAM access = 0;
        // A failure in this attempt is not reported: control falls through to the write
        // transaction, which resolves again and returns the error from there.
        if (read.ok() && Resolve(read, key, &parent, &access) == ERROR_SUCCESS) {
            const KeyId id = FindPath(read, parent, names);
            if (id != 0 && read.Commit()) {
                *result = NewHandle(id, samDesired);
                if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
                return ERROR_SUCCESS;
            }
        }
    }
    // The handle and the path are looked up afresh, since another process may have created or
    // deleted the key after the read transaction.
    Tx tx(Tx::Write);
    KeyId parent = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &parent, &access); rc != ERROR_SUCCESS) return rc;
    KeyId id = FindPath(tx, parent, names);
    bool created = false;
    // The right to create is asked for only when part of the path is missing; a key found by now
    // is just opened.
    if (id == 0) {
        if (!Has(access, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        id = CreatePath(tx, parent, names, &created);
    }
    // The commit comes before the handle is made, so a failed one registers no handle and leaves
    // *result null.
    if (id == 0 || !tx.Commit()) return static_cast<LONG>(tx.Error());
    *result = NewHandle(id, samDesired);
    // created is still false when the key turned up in the second lookup, for instance because
    // another process made it in between.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM samDesired, PHKEY result) {
    PF_REG_FAULT("RegOpenKeyExW");
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // A path of nothing but backslashes becomes empty, because no other character is found and its
    // whole length is erased; a path with one leading backslash loses just that one.
    std::u16string path = WideOrEmpty(subKey);
    // Opening tolerates leading backslashes; creating does not.
    path.erase(0, path.find_first_not_of(u'\\') == std::u16string::npos
                      ? path.size()
                      : path.find_first_not_of(u'\\'));
    std::vector<std::u16string> names;
    if (!SplitKeyPath(path, &names)) return ERROR_FILE_NOT_FOUND;
    Tx tx(Tx::Read);
    KeyId parent = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &parent, &access); rc != ERROR_SUCCESS) return rc;
    const KeyId id = FindPath(tx, parent, names);
    // FindPath answers 0 both for a missing key and for a failed read, so the transaction is asked
    // first.
    if (!tx.ok()) return static_cast<LONG>(tx.Error());
    if (id == 0) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(id, samDesired);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // Predefined handles were never allocated; closing one succeeds and it stays usable.
    if (IsPredefined(key)) return ERROR_SUCCESS;
    const auto* handle = reinterpret_cast<const RegHandle*>(key);
    {
        std::lock_guard<std::mutex> lock(H().mutex);
        // Erasing under the lock decides who owns the object: if two threads close the same
        // handle, only one gets a count of 1 and goes on to delete it.
        if (key == nullptr || H().live.erase(handle) == 0) return ERROR_INVALID_HANDLE;
    }
    // Deleting outside the lock is possible because the address is out of the set, and readers
    // copy the contents while they hold the lock.
    delete handle;
    return ERROR_SUCCESS;
}

namespace {

// Values of opened keys read before are served again, without a
// transaction, while the machine's write stamp stands still (see
// WriteStamp): any write of any process moves it.  The predefined keys are
// left out, since which key HKEY_CURRENT_USER is follows the process's user.
struct CachedValue {
    std::uint64_t generation = 0;  // the machine root it was read from
    // A missing value is remembered too, so asking for it again needs no transaction either.
    LONG rc = ERROR_SUCCESS;       // ERROR_SUCCESS or ERROR_FILE_NOT_FOUND
    DWORD type = REG_NONE;
    std::string data;
};
struct ValueCache {
    std::mutex mutex;
    // Looked up by row id and folded name, so spellings that fold alike share one entry, and so do
    // different handles to one key.
    StampedCache<std::pair<KeyId, std::u16string>, CachedValue> values;
};
ValueCache& VC() {
    static auto* cache = new ValueCache;
    return *cache;
}

// The opened key a handle stands for, read from the handle alone (0 for a
// predefined or unknown handle).
KeyId HandleKey(HKEY key, REGSAM* access) {
    if (IsPredefined(key)) return 0;
    std::lock_guard<std::mutex> lock(H().mutex);
    const auto* p = reinterpret_cast<const RegHandle*>(key);
    // Unlike Resolve this does not check that the key still exists. Deleting it is a write, which
    // moves the stamp, so entries kept before the delete are no longer served.
    if (key == nullptr || !H().live.count(p) || p->generation != RootGeneration()) return 0;
    *access = p->access;
    return p->key;
}

}  // namespace

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD cbData) {
    PF_REG_FAULT("RegQueryValueExW");
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    // The stamp and the generation are taken before anything is read, so comparing them again
    // afterwards covers the whole read.
    const std::uint64_t stamp = WriteStamp();
    const std::uint64_t generation = RootGeneration();
    REGSAM handleAccess = 0;
    // A stamp of 0 turns the cache off for this call: handleKey stays 0, which skips both the
    // lookup and the keeping.
    const KeyId handleKey = stamp != 0 ? HandleKey(key, &handleAccess) : 0;
    std::pair<KeyId, std::u16string> cacheKey{handleKey, Fold(WideOrEmpty(valueName))};
    // A handle without the query right passes the cache by and gets its ERROR_ACCESS_DENIED from
    // the slower path.
    if (handleKey != 0 && Has(handleAccess, KEY_QUERY_VALUE)) {
        // The lock is held until the answer has been copied out, because kept points into the
        // cache.
        std::lock_guard<std::mutex> lock(VC().mutex);
        const CachedValue* kept = VC().values.Find(cacheKey, stamp);
        if (kept != nullptr && kept->generation == generation) {
            if (kept->rc != ERROR_SUCCESS) return kept->rc;
            if (type) *type = kept->type;
            return AnswerData(kept->data, data, cbData);
        }
    }
    CachedValue read;
    {
        Tx tx(Tx::Read);
        KeyId id = 0;
        REGSAM access = 0;
        if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
        if (!Has(access, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        RegValue value;
        // False means absent or failed. Only absence goes on to be cached; a failed transaction
        // returns its error at once.
        if (!ReadValue(tx, id, WideOrEmpty(valueName), &value)) {
            if (!tx.ok()) return static_cast<LONG>(tx.Error());
            read.rc = ERROR_FILE_NOT_FOUND;
        } else {
            read.type = value.type;
            read.data = std::move(value.data);
        }
    }
    // Kept only when no write began while it was read.
    if (handleKey != 0 && WriteStamp() == stamp && RootGeneration() == generation) {
        std::lock_guard<std::mutex> lock(VC().mutex);
        read.generation = generation;
        VC().values.Keep(cacheKey, stamp, read);
    }
    if (read.rc != ERROR_SUCCESS) return read.rc;
    if (type) *type = read.type;
    return AnswerData(read.data, data, cbData);
}

LONG RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                  PVOID data, LPDWORD cbData) {
    PF_REG_FAULT("RegGetValueW");
    // Only the type bits; the other flags, such as RRF_NOEXPAND, are tested on flags itself.
    const DWORD allowed = flags & RRF_RT_ANY;
    auto* bytes = static_cast<LPBYTE>(data);
    // Saved now because AnswerData overwrites *cbData with the needed size. With a buffer of 4 and
    // a value of 10 bytes, *cbData becomes 10, yet fail must clear only 4.
    const DWORD given = cbData ? *cbData : 0;
    auto fail = [&](LONG rc) {
        if ((flags & RRF_ZEROONFAILURE) && bytes && given) std::memset(bytes, 0, given);
        return rc;
    };
    // Argument errors return directly and not through fail, so the buffer is left alone even with
    // RRF_ZEROONFAILURE.
    if (allowed == 0 || (bytes != nullptr && cbData == nullptr)) return ERROR_INVALID_PARAMETER;
    // Without RRF_NOEXPAND an expandable string is answered expanded, as
    // REG_SZ; asking for the unexpanded type then makes no sense.
    if ((allowed & RRF_RT_REG_EXPAND_SZ) && allowed != RRF_RT_ANY && !(flags & RRF_NOEXPAND))
        return ERROR_INVALID_PARAMETER;

    Tx tx(Tx::Read);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return fail(rc);
    const std::u16string path = WideOrEmpty(subKey);
    if (!path.empty()) {
        std::vector<std::u16string> names;
        if (!SplitKeyPath(path, &names)) return fail(ERROR_FILE_NOT_FOUND);
        id = FindPath(tx, id, names);
        if (id == 0) return fail(tx.ok() ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(tx.Error()));
    } else if (!Has(access, KEY_QUERY_VALUE)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    RegValue value;
    if (!ReadValue(tx, id, WideOrEmpty(valueName), &value))
        return fail(tx.ok() ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(tx.Error()));

    DWORD valueType = value.type;
    std::string answer = value.data;
    if (valueType == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
        std::u16string text = BytesToWide(answer);
        // Cut at the first zero so that a stored terminator does not end up inside the expanded
        // text; without one, find gives npos and the whole text is kept.
        text = text.substr(0, text.find(u'\0'));
        answer = StringBytes(ExpandEnvironment(text));
        // Changed before the type filter below, so a caller that allows only RRF_RT_REG_SZ also
        // receives expanded strings.
        valueType = REG_SZ;
    }
    DWORD bit = 0;
    switch (valueType) {
        case REG_NONE:
            bit = RRF_RT_REG_NONE;
            break;
        case REG_SZ:
            bit = RRF_RT_REG_SZ;
            break;
        case REG_EXPAND_SZ:
            bit = RRF_RT_REG_EXPAND_SZ;
            break;
        case REG_BINARY:
            bit = RRF_RT_REG_BINARY;
            break;
        case REG_DWORD:
            bit = RRF_RT_REG_DWORD;
            break;
        case REG_MULTI_SZ:
            bit = RRF_RT_REG_MULTI_SZ;
            break;
        case REG_QWORD:
            bit = RRF_RT_REG_QWORD;
            break;
        default:
            // A type without a flag of its own passes only when the caller allows RRF_RT_ANY.
            bit = 0;
            break;
    }
    if (allowed != RRF_RT_ANY && (allowed & bit) == 0) return fail(ERROR_UNSUPPORTED_TYPE);
    // Strings are answered terminated even when they were stored without.
    if (valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ) {
        // Completes a half unit first, so that the count below looks at whole UTF-16 units: 5
        // bytes become 6.
        if (answer.size() % 2) answer.push_back('\0');
        const std::size_t zeros = valueType == REG_MULTI_SZ ? 2 : 1;
        std::size_t have = 0;
        // Counts zero units from the end, at most as many as are required. A REG_SZ of 4 bytes
        // without a terminator has 0 and grows to 6; a REG_MULTI_SZ ending in one zero unit gets a
        // second.
        for (std::size_t i = answer.size(); i >= 2 && have < zeros; i -= 2) {
            if (answer[i - 1] != 0 || answer[i - 2] != 0) break;
            ++have;
        }
        // A lone zero unit is already a complete empty list and stays at 2 bytes, while a
        // REG_MULTI_SZ stored with no bytes gets 4.
        if (valueType == REG_MULTI_SZ && answer.size() == 2 && have == 1) have = 2;  // empty list
        answer.append(2 * (zeros - have), '\0');
    }
    // Set before the data is answered, so the type is known even when the result is
    // ERROR_MORE_DATA.
    if (type) *type = valueType;
    const LONG rc = AnswerData(answer, bytes, cbData);
    return rc == ERROR_SUCCESS ? rc : fail(rc);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD cbData) {
    PF_REG_FAULT("RegSetValueExW");
    // A null pointer with a size of 0 is allowed and stores an empty value.
    if (data == nullptr && cbData > 0) return ERROR_INVALID_PARAMETER;
    const std::u16string name = WideOrEmpty(valueName);
    if (NameTooLong(name.size())) return ERROR_INVALID_PARAMETER;
    {
        // A value that already holds these bytes as this type is left as it
        // is: settings saved again unchanged begin no write, so they wait
        // for no other process and leave every process's reads cached.
        Tx read(Tx::Read);
        KeyId id = 0;
        REGSAM access = 0;
        RegValue stored;
        if (read.ok() && Resolve(read, key, &id, &access) == ERROR_SUCCESS &&
            !Has(access, KEY_SET_VALUE))
            return ERROR_ACCESS_DENIED;  // the handle's access: no write is begun for it
        // id is still 0 if Resolve failed. Sizes are compared before the bytes, so memcmp stays
        // within both buffers, and it is skipped for size 0, where data may be null.
        if (read.ok() && id != 0 && ReadValue(read, id, name, &stored) && stored.type == type &&
            stored.data.size() == cbData &&
            (cbData == 0 || std::memcmp(stored.data.data(), data, cbData) == 0) && read.Commit())
            return ERROR_SUCCESS;
    }
    // Handle and access are checked again, since the key may have been deleted after the read
    // transaction.
    Tx tx(Tx::Write);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
    if (!Has(access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // Commit is reached only when the value was written.
    if (!WriteValue(tx, id, name, type, data, cbData) || !tx.Commit())
        return static_cast<LONG>(tx.Error());
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    PF_REG_FAULT("RegDeleteValueW");
    Tx tx(Tx::Write);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
    if (!Has(access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // An absent value is reported without a commit, as nothing has changed.
    if (!RemoveValue(tx, id, WideOrEmpty(valueName)))
        return tx.ok() ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(tx.Error());
    return tx.Commit() ? ERROR_SUCCESS : static_cast<LONG>(tx.Error());
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    PF_REG_FAULT("RegDeleteKeyW");
    // Null is refused here, whereas RegDeleteTreeW takes it to mean the handle's own key.
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> names;
    if (!SplitKeyPath(WideOrEmpty(subKey), &names)) return ERROR_FILE_NOT_FOUND;
    if (names.empty() && IsPredefined(key)) return ERROR_ACCESS_DENIED;
    Tx tx(Tx::Write);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
    const KeyId target = FindPath(tx, id, names);
    if (target == 0) return tx.ok() ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(tx.Error());
    // Hive roots and HKEY_CURRENT_USER's own key are not deleted through a
    // relative path of length zero from a predefined handle (checked above).
    if (HasSubKeys(tx, target)) return ERROR_ACCESS_DENIED;
    // The target has no sub keys at this point, so the tree is this one key; true removes the key
    // itself as well.
    RemoveTree(tx, target, true);
    return tx.Commit() ? ERROR_SUCCESS : static_cast<LONG>(tx.Error());
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    PF_REG_FAULT("RegDeleteTreeW");
    std::vector<std::u16string> names;
    if (!SplitKeyPath(WideOrEmpty(subKey), &names)) return ERROR_FILE_NOT_FOUND;
    // Emptying a whole hive through its predefined handle is refused.
    if (names.empty() && IsPredefined(key)) return ERROR_ACCESS_DENIED;
    Tx tx(Tx::Write);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
    if (names.empty()) {
        // Emptying the handle's own key takes away values and sub keys alike, so both rights are
        // required.
        if (!Has(access, KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
        // False keeps the key itself, so the caller's handle continues to work.
        RemoveTree(tx, id, false);
    } else {
        const KeyId target = FindPath(tx, id, names);
        if (target == 0) return tx.ok() ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(tx.Error());
        RemoveTree(tx, target, true);
    }
    return tx.Commit() ? ERROR_SUCCESS : static_cast<LONG>(tx.Error());
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR keyClass,
                   LPDWORD cchClass, FILETIME* lastWriteTime) {
    PF_REG_FAULT("RegEnumKeyExW");
    if (name == nullptr || cchName == nullptr) return ERROR_INVALID_PARAMETER;
    Tx tx(Tx::Read);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
    if (!Has(access, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    // The index is a position in fold order, worked out anew on each call. With keys a, b and c,
    // deleting a moves b to index 0, so a caller that then asks for index 1 gets c and misses b.
    Stmt st(tx, "SELECT name, mtime FROM reg_keys WHERE parent=? ORDER BY fold LIMIT 1 OFFSET ?");
    st.Bind(1, id).Bind(2, static_cast<std::int64_t>(index));
    if (!st.Row()) return tx.ok() ? ERROR_NO_MORE_ITEMS : static_cast<LONG>(tx.Error());
    const std::u16string found = st.Wide(0);
    const std::int64_t mtime = st.Int(1);
    // On input the count includes the terminator, on output it does not: "abc" needs 4 and reports
    // 3.
    if (*cchName < found.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(char16_t));
    *cchName = static_cast<DWORD>(found.size());
    // No class is read from the store, so it is answered as empty text with length 0.
    if (keyClass && cchClass && *cchClass > 0) keyClass[0] = 0;
    if (cchClass) *cchClass = 0;
    if (lastWriteTime) {
        // The 64-bit time is split into two halves: 0x0000000100000002 gives low 2 and high 1.
        lastWriteTime->dwLowDateTime = static_cast<DWORD>(mtime);
        lastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(mtime) >> 32);
    }
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD,
                   LPDWORD type, LPBYTE data, LPDWORD cbData) {
    PF_REG_FAULT("RegEnumValueW");
    if (valueName == nullptr || cchValueName == nullptr) return ERROR_INVALID_PARAMETER;
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    Tx tx(Tx::Read);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
    if (!Has(access, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // As in RegEnumKeyExW the index is an offset in fold order, so adding or removing values
    // between calls shifts it.
    Stmt st(tx,
            "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY fold LIMIT 1 OFFSET ?");
    st.Bind(1, id).Bind(2, static_cast<std::int64_t>(index));
    if (!st.Row()) return tx.ok() ? ERROR_NO_MORE_ITEMS : static_cast<LONG>(tx.Error());
    const std::u16string found = st.Wide(0);
    const DWORD foundType = static_cast<DWORD>(st.Int(1));
    const std::string bytes = st.Text(2);
    // A name buffer that is too small ends the call before the type, the data or either size is
    // written.
    if (*cchValueName < found.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(valueName, found.c_str(), (found.size() + 1) * sizeof(char16_t));
    *cchValueName = static_cast<DWORD>(found.size());
    if (type) *type = foundType;
    // If this answers ERROR_MORE_DATA, the name and the type have already been filled in.
    return AnswerData(bytes, data, cbData);
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                      LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                      FILETIME* lastWriteTime) {
    PF_REG_FAULT("RegQueryInfoKeyW");
    Tx tx(Tx::Read);
    KeyId id = 0;
    REGSAM access = 0;
    if (LONG rc = Resolve(tx, key, &id, &access); rc != ERROR_SUCCESS) return rc;
    if (!Has(access, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // Counts and maxima come from lists read in one transaction, so they describe the same state
    // of the key.
    const std::vector<RegSubKey> keys = SubKeys(tx, id);
    const std::vector<RegValue> vals = Values(tx, id);
    const std::int64_t mtime = KeyWriteTime(tx, id);
    // One check covers the three reads above; no output has been written yet.
    if (!tx.ok()) return static_cast<LONG>(tx.Error());
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    for (const RegSubKey& k : keys)
        maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(k.name.size()));
    for (const RegValue& v : vals) {
        // Name lengths are in UTF-16 units without the terminator, so a buffer for RegEnumValueW
        // needs one more; data lengths are in bytes.
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (keyClass && cchClass && *cchClass > 0) keyClass[0] = 0;
    if (cchClass) *cchClass = 0;
    if (subKeys) *subKeys = static_cast<DWORD>(keys.size());
    if (maxSubKeyLen) *maxSubKeyLen = maxKey;
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = static_cast<DWORD>(vals.size());
    if (maxValueNameLen) *maxValueNameLen = maxName;
    if (maxValueLen) *maxValueLen = maxData;
    if (securityDescriptor) *securityDescriptor = 0;
    if (lastWriteTime) {
        lastWriteTime->dwLowDateTime = static_cast<DWORD>(mtime);
        lastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(mtime) >> 32);
    }
    return ERROR_SUCCESS;
}

// ---- Narrow forms ------------------------------------------------------------

namespace {

// Text of the ANSI code page as UTF-16; false when it does not convert.
bool AnsiToWide(LPCSTR text, std::u16string* wide) {
    wide->clear();
    if (text == nullptr) return true;
    // The length -1 makes the count include the terminator, so even an empty text needs 1 and a
    // result of 0 means failure.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0) return false;
    wide->resize(static_cast<std::size_t>(needed));
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide->data(), needed) <= 0) return false;
    // Drops the converted terminator, which the string keeps by itself: "ab" needs 3 units and
    // ends with size 2.
    wide->pop_back();
    return true;
}

// Data of these types is held as UTF-16 and has to be converted for narrow callers; other types
// are passed on byte for byte.
bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result) {
    std::u16string wide;
    if (!AnsiToWide(subKey, &wide)) return ERROR_INVALID_PARAMETER;
    return RegOpenKeyExW(key, subKey == nullptr ? nullptr : wide.c_str(), options, samDesired,
                         result);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cbData) {
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::u16string name;
    if (!AnsiToWide(valueName, &name)) return ERROR_INVALID_PARAMETER;
    DWORD stored = 0;
    DWORD kind = REG_NONE;
    // The caller's buffer is not handed to the wide call, because the narrow size is known only
    // after conversion. This call asks for the size, the next one fetches the data.
    LONG rc = RegQueryValueExW(key, name.c_str(), reserved, &kind, nullptr, &stored);
    if (rc != ERROR_SUCCESS) return rc;
    std::string bytes(stored, '\0');
    rc = RegQueryValueExW(key, name.c_str(), reserved, &kind,
                          reinterpret_cast<LPBYTE>(bytes.data()), &stored);
    if (rc != ERROR_SUCCESS) return rc;
    // The value may have become shorter between the two calls, so the buffer is cut to what was
    // really read.
    bytes.resize(stored);
    if (IsTextType(kind) && !bytes.empty()) {
        // The units as stored, terminators included or not, in the ANSI
        // code page.
        const std::u16string text = BytesToWide(bytes);
        std::string narrow;
        if (!text.empty()) {
            // An explicit count instead of -1 carries the zeros inside a REG_MULTI_SZ through and
            // adds no terminator.
            const int units = static_cast<int>(text.size());
            const int needed =
                WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
            if (needed <= 0) return ERROR_INVALID_DATA;
            narrow.resize(static_cast<std::size_t>(needed));
            if (WideCharToMultiByte(CP_ACP, 0, text.data(), units, narrow.data(), needed, nullptr,
                                    nullptr) <= 0)
                return ERROR_INVALID_DATA;
        }
        bytes = narrow;
    }
    if (type) *type = kind;
    // The size answered is that of the converted text: "ab" with its terminator is stored in 6
    // bytes and answers 3.
    return AnswerData(bytes, data, cbData);
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG cbData) {
    if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
    // Stays equal to key when no sub key is named, which later tells that there is nothing to
    // close.
    HKEY opened = key;
    if (subKey != nullptr && subKey[0] != '\0') {
        const LONG rc = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &opened);
        if (rc != ERROR_SUCCESS) return rc;
    }
    std::string text;
    DWORD kind = REG_NONE;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(opened, "", nullptr, &kind, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        text.assign(size, '\0');
        rc = RegQueryValueExA(opened, "", nullptr, &kind, reinterpret_cast<LPBYTE>(text.data()),
                              &size);
        text.resize(size);
        // Only text can be answered by this call, as it returns no type to the caller.
        if (rc == ERROR_SUCCESS && kind != REG_SZ && kind != REG_EXPAND_SZ) rc = ERROR_INVALID_DATA;
    } else if (rc == ERROR_FILE_NOT_FOUND) {
        // A key without a default value answers the empty text.
        rc = ERROR_SUCCESS;
    }
    // Errors since the open are held in rc until here, so the opened handle is closed on failure
    // too.
    if (opened != key) RegCloseKey(opened);
    if (rc != ERROR_SUCCESS) return rc;
    // Guarantees a terminator, so a key without a default value answers 1 byte, the zero.
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    if (cbData == nullptr) return ERROR_SUCCESS;
    // The caller's size is signed. A negative one counts as 0; converted directly, -1 would become
    // 4294967295 and pass for a huge buffer.
    DWORD answer = static_cast<DWORD>(*cbData < 0 ? 0 : *cbData);
    rc = AnswerData(text, reinterpret_cast<LPBYTE>(data), &answer);
    *cbData = static_cast<LONG>(answer);
    return rc;
}
