/*
 * Checks the registry calls for names, value types, buffer sizes, enumeration order, deletion,
 * handle access and persistence. Each test first makes a TestMachine, so its keys live under that
 * machine's root, and then works through real HKEY handles. Small helpers create keys, store
 * strings and list sub keys, and most checks compare the returned error code as well as the data.
 * The later tests fork a child that changes the same keys while the parent keeps its handle or
 * repeats its look-up, so a stale answer shows as a wrong value or code. One test takes the SQLite
 * write lock of the machine's database itself to tell calls that write from calls that don't.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

// Copies n raw bytes, zeros included, so string values compare with their terminators. The count
// is in bytes, not characters: u"text" with 10 is four characters and the terminator at two bytes
// each.
std::string Bytes(const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// Creates (or opens) a key below HKEY_LOCAL_MACHINE with full access.
HKEY Create(const char16_t* path, HKEY root = HKEY_LOCAL_MACHINE) {
    // Stays null if the call fails. The check is an EXPECT because a gtest ASSERT returns without
    // a value and can't be used in a function that returns one. The caller owns the handle and
    // closes it.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// Stores the text with its terminator, as a byte count: "one" goes in as (3 + 1) * 2 = 8 bytes. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void SetString(HKEY key, const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
}

// Makes `change` in a process of its own and expects it to succeed.
template <typename Change>
void InChild(Change&& change) {
    // The child starts with a copy of the parent's memory, including the lambda's captures, but
    // what it changes in memory never comes back. Only the registry change and the exit code reach
    // the parent.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child right here. If it returned instead, it would run the rest of the test a
    // second time and destroy the parent's TestMachine from its own copy.
    if (pid == 0) ::_exit(change() == ERROR_SUCCESS ? 0 : 1);
    int status = 0;
    // Waiting makes the order certain: the change is finished before the parent's next read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal fails
    // here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Lists the sub keys by asking for index 0, 1, 2 and so on until the call reports the end. Nothing
// may add or delete sub keys during the walk, or the indexes shift.
std::vector<std::u16string> EnumKeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // Set anew in each round, because the call replaces the capacity with the length of the
        // name it found, without the terminator.
        DWORD cch = 256;
        const LONG rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        // Any other error ends the loop as well; it would otherwise go on asking for ever higher
        // indexes.
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(name, cch);
    }
    return names;
}

// The path differs in case at each level, and its last part also in a letter outside ASCII (U+00C4
// against U+00E4), so folding A to Z alone would create a second key and fail the disposition
// check.
TEST(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
    TestMachine machine;
    HKEY key = Create(u"Software\\MixedCase\\\u00c4rger");
    SetString(key, u"ValueName", u"one");
    RegCloseKey(key);

    HKEY again = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\mixedcase\\\u00e4RGER", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size only, which is enough to show that the value is
    // found under another case.
    EXPECT_EQ(RegQueryValueExW(again, u"VALUENAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Writing through another case keeps the name it was created with.
    SetString(again, u"valuename", u"two");
    WCHAR name[64];
    DWORD cch = 64;
    // The capacity goes in as 64 characters and comes back as the length without the terminator, 9
    // for "ValueName", which is why the string below is built from name and cch.
    ASSERT_EQ(RegEnumValueW(again, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, cch), u"ValueName");
    RegCloseKey(again);

    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software", 0, KEY_READ, &software),
              ERROR_SUCCESS);
    std::vector<std::u16string> keys = EnumKeys(software);
    // Looks for the one name instead of comparing the whole list, so other sub keys of Software
    // don't matter. It must appear in the case of its creation, although it was opened as
    // "mixedcase" in between.
    EXPECT_NE(std::find(keys.begin(), keys.end(), u"MixedCase"), keys.end());
    RegCloseKey(software);
}

// Sends each case through the same round: store, ask for the size, read with one byte too few,
// read with room to spare. What comes back must be the stored type and bytes, with nothing added
// or trimmed.
TEST(Registry, ValuesKeepTypeAndBytesAndAnswerSizes) {
    TestMachine machine;
    HKEY key = Create(u"Software\\Types");
    const DWORD dword = 0x12345678;
    const ULONGLONG qword = 0x1122334455667788ULL;
    // The literal holds a, 0, b, c, 0 and the compiler's own closing 0, so sizeof gives 6
    // characters or 12 bytes: two strings and the empty one that ends the list.
    const char16_t multi[] = u"a\0bc\0";
    const BYTE binary[] = {0, 1, 2, 0xFF, 0};
    // The bytes are spelled out per case, so a string may lack its terminator: u"abc" with 6 is
    // three characters and no zero. The case with an empty name is the key's default value, and
    // "none" stores no bytes at all.
    struct Case {
        const char16_t* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {u"sz", REG_SZ, Bytes(u"text", 10)},
        {u"unterminated", REG_SZ, Bytes(u"abc", 6)},
        {u"expand", REG_EXPAND_SZ, Bytes(u"%HOME%\\x", 18)},
        {u"multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
        {u"dword", REG_DWORD, Bytes(&dword, 4)},
        {u"qword", REG_QWORD, Bytes(&qword, 8)},
        {u"binary", REG_BINARY, Bytes(binary, sizeof binary)},
        {u"none", REG_NONE, std::string()},
        {u"", REG_SZ, Bytes(u"default", 16)},
    };
    for (const Case& c : cases) {
        // Narrows the name one character at a time for the failure message, which works because
        // the names are plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        ASSERT_EQ(
            RegSetValueExW(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                           static_cast<DWORD>(c.bytes.size())),
            ERROR_SUCCESS);
        // 99 is none of the types stored here, so a call that left the type untouched would be
        // noticed.
        DWORD type = 99, size = 0;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.bytes.size());
        if (!c.bytes.empty()) {
            // One byte too few must be refused and still report the full size: for "sz", 9 bytes
            // offered give ERROR_MORE_DATA and a size of 10. The empty value is left out because
            // it has no smaller buffer.
            std::vector<BYTE> small(c.bytes.size() - 1);
            DWORD smallSize = static_cast<DWORD>(small.size());
            EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, small.data(), &smallSize),
                      ERROR_MORE_DATA);
            EXPECT_EQ(smallSize, c.bytes.size());
        }
        // Four spare bytes of 0xAA show that the reported size is the stored one and not the
        // buffer's: "unterminated" must come back as 6 bytes, without a terminator added. They
        // also give the empty value a real buffer to point to.
        std::vector<BYTE> exact(c.bytes.size() + 4, 0xAA);
        DWORD exactSize = static_cast<DWORD>(exact.size());
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, exact.data(), &exactSize),
                  ERROR_SUCCESS);
        EXPECT_EQ(Bytes(exact.data(), exactSize), c.bytes);
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // Deletes under another case first; the second call, with the name as created, then proves
    // that the value itself is gone.
    EXPECT_EQ(RegDeleteValueW(key, u"DWORD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"dword"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST(Registry, GetValueFiltersTypesAndTerminatesStrings) {
    TestMachine machine;
    HKEY key = Create(u"Software\\Get");
    const DWORD dword = 7;
    ASSERT_EQ(RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4),
              ERROR_SUCCESS);
    // Six bytes are the three letters alone, so the value is stored without a terminator for the
    // read further down.
    ASSERT_EQ(RegSetValueExW(key, u"s", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc"), 6),
              ERROR_SUCCESS);
    RegCloseKey(key);

    DWORD value = 0, size = sizeof value, type = 0;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Get", u"n", RRF_RT_REG_DWORD, &type,
                           &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    // The size is both input and output, so the buffer's capacity is set again before each read.
    size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Get", u"n", RRF_RT_REG_SZ, &type, &value,
                           &size),
              ERROR_UNSUPPORTED_TYPE);
    // A string stored without its terminator is answered with one.
    WCHAR text[8] = {u'x', u'x', u'x', u'x', u'x'};
    // The x at index 3 stands where the terminator belongs. Unless the call writes a zero there,
    // the text reads "abcxx" and the comparison fails.
    size = sizeof text;
    ASSERT_EQ(
        RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Get", u"s", RRF_RT_REG_SZ, &type, text, &size),
        ERROR_SUCCESS);
    // The size counts the added terminator: (3 + 1) * 2 = 8, although only 6 bytes were stored.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::u16string(text), u"abc");
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Nope", u"s", RRF_RT_ANY, nullptr,
                           nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

// The names are created out of order and in mixed case. Plain code unit order would put DELTA
// before beta; folded order gives Alpha, beta, DELTA, gamma, for sub keys and values alike.
TEST(Registry, EnumerationIsInFoldedOrderAndEnds) {
    TestMachine machine;
    HKEY root = Create(u"Software\\Enum");
    // Gives the key a sub key and a value of the same name each time, which must not collide.
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"DELTA"}) {
        RegCloseKey(Create(name, root));
        SetString(root, name, u"v");
    }
    EXPECT_EQ(EnumKeys(root), (std::vector<std::u16string>{u"Alpha", u"beta", u"DELTA", u"gamma"}));

    WCHAR name[16];
    DWORD cch = 16;
    ASSERT_EQ(RegEnumValueW(root, 2, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, cch), u"DELTA");
    cch = 16;
    // Four values have the indexes 0 to 3, so index 4 is the first one past the end.
    EXPECT_EQ(RegEnumValueW(root, 4, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    cch = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(root, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    cch = 5;
    EXPECT_EQ(RegEnumValueW(root, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    // Passes null for the answers that aren't wanted and reads the rest in a single call.
    DWORD subKeys = 0, values = 0, maxKey = 0;
    ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(values, 4u);
    // The longest name is counted in characters without its terminator: "Alpha", "DELTA" and
    // "gamma" have 5 each. A caller needs one more for its buffer.
    EXPECT_EQ(maxKey, 5u);
    RegCloseKey(root);
}

TEST(Registry, DeletingKeysWithSubKeysNeedsTheTreeDelete) {
    TestMachine machine;
    HKEY child = Create(u"Software\\Tree\\Child\\Grandchild");
    SetString(child, u"v", u"x");
    // Child still holds Grandchild, so the plain delete refuses and leaves both in place for the
    // tree delete.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\Child"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\Child"), ERROR_SUCCESS);
    // The handle to a key deleted meanwhile says so.
    DWORD size = 0;
    // The handle is open on Grandchild, which went away together with Child. It stays a valid
    // handle that must be closed, but its key no longer answers.
    EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(child);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\Child", 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
    // The tree delete took Child and what was below it, not its parent. Tree now has no sub keys,
    // so the plain delete is enough, and the repeat finds nothing.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree"), ERROR_FILE_NOT_FOUND);

    // With no sub key the tree delete empties the key and keeps it.
    HKEY keep = Create(u"Software\\Keep");
    SetString(keep, u"v", u"x");
    RegCloseKey(Create(u"Sub", keep));
    EXPECT_EQ(RegDeleteTreeW(keep, nullptr), ERROR_SUCCESS);
    // Both start at 9, so a call that succeeds without filling them in would fail the sum below.
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKeyW(keep, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys + values, 0u);
    RegCloseKey(keep);
}

// Opens the same key twice with different rights and expects each handle to allow just what it was
// opened for.
TEST(Registry, HandlesCarryTheirAccess) {
    TestMachine machine;
    RegCloseKey(Create(u"Software\\Access"));
    HKEY readOnly = nullptr, writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Access", 0, KEY_READ, &readOnly),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Access", 0, KEY_SET_VALUE, &writeOnly),
              ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(readOnly, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    // No value "v" exists yet, so ERROR_ACCESS_DENIED instead of ERROR_FILE_NOT_FOUND shows that
    // the handle's access is checked before the value is looked up.
    EXPECT_EQ(RegDeleteValueW(readOnly, u"v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(readOnly, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExW(writeOnly, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    DWORD size = 0;
    // The value exists by now, written through this very handle, so the refusal comes from the
    // missing read right alone.
    EXPECT_EQ(RegQueryValueExW(writeOnly, u"v", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    WCHAR name[8];
    DWORD cch = 8;
    EXPECT_EQ(RegEnumKeyExW(writeOnly, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
    RegCloseKey(writeOnly);

    // A handle already closed, and below it the address of a local variable that was never a
    // handle, must both be recognised as invalid.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(
        RegQueryValueExW(reinterpret_cast<HKEY>(&size), u"v", nullptr, nullptr, nullptr, &size),
        ERROR_INVALID_HANDLE);
}

TEST(Registry, PathsAndPersistence) {
    TestMachine machine;
    HKEY key = nullptr;
    // A leading backslash and an empty part in the middle are refused, while a single trailing
    // backslash is accepted and ignored: the key made as "Trail\" is read back as "Trail".
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"\\Software\\Lead", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\\\Double", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    key = Create(u"Software\\Trail\\");
    SetString(key, u"v", u"kept");
    RegCloseKey(key);

    // A fresh connection (as another process would open) sees the write.
    PfSetMachineRoot(machine.root());
    WCHAR text[16];
    DWORD size = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Trail", u"v", RRF_RT_REG_SZ, nullptr,
                           text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"kept");
}

// HKEY_CURRENT_USER is a view of the tree below HKEY_USERS that bears the machine's UserName, so
// the same key must be reachable by both ways.
TEST(Registry, CurrentUserIsTheMachineUsersTree) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"alice"));
    HKEY key = Create(u"Software\\Mine", HKEY_CURRENT_USER);
    SetString(key, u"v", u"alice's");
    RegCloseKey(key);
    HKEY seen = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"alice\\Software\\Mine", 0, KEY_READ, &seen),
              ERROR_SUCCESS);
    RegCloseKey(seen);

    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"bob"));
    // The predefined handle follows the setting at the time of the call: bob has no such key, and
    // switching back to alice finds hers again.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mine", 0, KEY_READ, &seen),
              ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"alice"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mine", 0, KEY_READ, &seen),
              ERROR_SUCCESS);
    RegCloseKey(seen);
}

TEST(Registry, InjectedFaultFailsOneCall) {
    TestMachine machine;
    HKEY key = Create(u"Software\\Fault");
    // Arms a failure for the named function with a count of 1: the next RegSetValueExW fails, and
    // the one after it works.
    PfInjectFault("RegSetValueExW", ERROR_ACCESS_DENIED, 1);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    DWORD size = 0;
    // The failed call must have stored nothing. This query also passes while the fault is named
    // for another function.
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

// A process that has read a value through an open key reads another
// process's change, the key's removal and its own change at once.
TEST(Registry, ValueChangedByAnotherProcessIsReadAtOnce) {
    TestMachine machine;
    HKEY key = Create(u"Software\\Shared");
    SetString(key, u"v", u"first");
    // Reads through the handle opened at the start of the test, never a new one, and turns a
    // failure into a text that matches none of the expected values.
    auto read = [&]() {
        WCHAR text[32] = {};
        DWORD size = sizeof text;
        const LONG rc =
            RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        return rc == ERROR_SUCCESS ? std::u16string(text) : std::u16string(u"(not read)");
    };
    EXPECT_EQ(read(), u"first");
    EXPECT_EQ(read(), u"first");
    // The child opens a handle of its own and writes through that. The casts give both return
    // statements the type DWORD, which a lambda with a deduced return type requires.
    InChild([] {
        HKEY own = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, KEY_ALL_ACCESS, &own) !=
            ERROR_SUCCESS)
            return static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
        const std::u16string text = u"second";
        return static_cast<DWORD>(RegSetValueExW(own, u"v", 0, REG_SZ,
                                                 reinterpret_cast<const BYTE*>(text.c_str()),
                                                 static_cast<DWORD>((text.size() + 1) * 2)));
    });
    EXPECT_EQ(read(), u"second");
    EXPECT_EQ(read(), u"second");
    SetString(key, u"v", u"third");
    EXPECT_EQ(read(), u"third");
    InChild(
        [] { return static_cast<DWORD>(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Shared")); });
    WCHAR text[32];
    DWORD size = sizeof text;
    // Calls the function directly because the exact error matters here, and read() would reduce it
    // to "(not read)".
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_KEY_DELETED);
    RegCloseKey(key);
}

// Saving a value unchanged and "creating" a key that is there begin no write:
// while another connection holds the database's write lock they go through
// at once, and access is still checked.  A real change still waits for the
// hold and is read back once it is gone.
TEST(Registry, UnchangedValuesAndExistingKeysBeginNoWrite) {
    TestMachine machine;
    HKEY key = Create(u"Software\\Same");
    SetString(key, u"v", u"kept");
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Same", 0, KEY_READ, &readOnly),
              ERROR_SUCCESS);
    ::setenv("KEL_DB_WAIT_SECONDS", "5", 1);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((machine.root() + "/machine.db").c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write, so from
    // here on another connection can read but not begin a write.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    const std::u16string kept = u"kept";
    // Writes to "V" although the value was created as "v", so the comparison with the stored value
    // has to find it without regard to case.
    auto set = [&](HKEY k, DWORD type, const std::u16string& text) {
        return RegSetValueExW(k, u"V", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * 2));
    };
    EXPECT_EQ(set(key, REG_SZ, kept), ERROR_SUCCESS);
    // The content is unchanged here too, yet the read-only handle is refused: having nothing to
    // write doesn't excuse a missing right.
    EXPECT_EQ(set(readOnly, REG_SZ, kept), ERROR_ACCESS_DENIED);
    HKEY again = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\SAME", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit lies well below the 5 seconds set above, so a call that sat out the wait for the
    // lock would exceed it.
    EXPECT_LT(waited, 2.0);
    // The same bytes as another type are a change: it waits for the hold.
    std::thread release([holder] {
        // Keeps the lock for another 300 ms, so that the write below meets it and then gets
        // through within its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(set(again, REG_EXPAND_SZ, kept), ERROR_SUCCESS);
    // The thread uses holder, so it must have ended before the connection is closed below.
    release.join();
    DWORD type = 0;
    WCHAR text[16] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(std::u16string(text), kept);
    ::unsetenv("KEL_DB_WAIT_SECONDS");
    sqlite3_close(holder);
    for (HKEY k : {key, readOnly, again}) RegCloseKey(k);
}

// A process that looked a key up reads another process's removal and
// re-creation of it at once, on every later look-up.
TEST(Registry, KeyRemovedAndMadeAgainByAnotherProcessIsSeenAtOnce) {
    TestMachine machine;
    RegCloseKey(Create(u"Software\\Moving\\Child"));
    // Opens and closes the key each time, so each call is a new path look-up and no open handle is
    // involved.
    auto opens = [] {
        HKEY key = nullptr;
        const LONG rc =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Moving\\Child", 0, KEY_READ, &key);
        if (rc == ERROR_SUCCESS) RegCloseKey(key);
        return rc;
    };
    // Each state is looked up twice, so that an answer kept from the first look-up is tested as
    // well as the first itself.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(opens(), ERROR_SUCCESS);
    // Removes the parent, so two levels of the path vanish; the creation below has to bring both
    // back.
    InChild([] { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Moving"); });
    for (int i = 0; i < 2; ++i) EXPECT_EQ(opens(), ERROR_FILE_NOT_FOUND);
    InChild([] {
        HKEY key = nullptr;
        const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Moving\\Child", 0, nullptr,
                                        0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS) RegCloseKey(key);
        return rc;
    });
    for (int i = 0; i < 2; ++i) EXPECT_EQ(opens(), ERROR_SUCCESS);
}
