// The printers' default DEVMODEs: the global one (levels 2 and 8) and each
// machine user's own (level 9), written with SetPrinterW.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/spooler.h"
#include "support/opened_printer.h"
#include "support/test_machine.h"

namespace {

// A printer handle closed at the end of the scope.
using Printer = OpenedPrinter;

// A DEVMODE of `size` public bytes and `extra` driver bytes, marked by
// `mark` in its orientation and driver part; `slack` bytes of noise follow
// it in the caller's memory and must never be taken along.
std::vector<BYTE> Devmode(SHORT mark, WORD size = sizeof(DEVMODEW), WORD extra = 24,
                          std::size_t slack = 0) {
    // Starts with 0xEE throughout, so what isn't overwritten below, namely the slack, is
    // recognisable noise.
    std::vector<BYTE> bytes(static_cast<std::size_t>(size) + extra + slack, 0xEE);
    DEVMODEW dm{};
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = size;
    dm.dmDriverExtra = extra;
    dm.dmFields = DM_ORIENTATION;
    dm.dmOrientation = mark;
    // Copies only the first size bytes of the structure, so size must not exceed sizeof(DEVMODEW).
    // A short one ends before dmOrientation, and the mark then shows in the driver bytes alone.
    std::memcpy(bytes.data(), &dm, size);
    // The driver bytes count up from the mark, so a shifted or shortened copy differs too: mark 7
    // with 40 extra bytes gives 7 to 46.
    for (WORD i = 0; i < extra; ++i) bytes[size + i] = static_cast<BYTE>(mark + i);
    return bytes;
}

// Sets `devmode` (null: none) at level 2, 8 or 9.
BOOL Set(HANDLE printer, DWORD level, std::vector<BYTE>* devmode) {
    auto* dm = devmode ? reinterpret_cast<LPDEVMODEW>(devmode->data()) : nullptr;
    if (level == 2) {
        // The other fields stay null or zero; these tests use level 2 for its pDevMode alone.
        PRINTER_INFO_2W info{};
        info.pDevMode = dm;
        return SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info), 0);
    }
    // The records of levels 8 and 9 both consist of the one pDevMode pointer, so the same
    // structure serves for either.
    PRINTER_INFO_8W info{dm};
    return SetPrinterW(printer, level, reinterpret_cast<LPBYTE>(&info), 0);
}

// Asks for the size, checks that one byte less is refused with the same
// size, then reads the answer.
std::vector<BYTE> Query(HANDLE printer, DWORD level) {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer, level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // One byte less than asked for must fail like no buffer at all, and must report the same size
    // again.
    std::vector<BYTE> small(needed - 1);
    DWORD again = 0;
    EXPECT_FALSE(GetPrinterW(printer, level, small.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(GetPrinterW(printer, level, buffer.data(), needed, &again)) << GetLastError();
    // The answer holds pointers into this buffer. Returning the vector hands over its storage
    // without copying it, so they stay valid for the caller.
    return buffer;
}

// The DEVMODE bytes an answer of `level` carries (nullopt for a null
// pDevMode), after checking that it lies whole and aligned inside the
// answer, behind the record and its strings.
std::optional<std::vector<BYTE>> Stored(HANDLE printer, DWORD level) {
    // Must live as long as dm is used, because dm points into it. For that reason the function
    // returns a copy of the bytes and not a view.
    const std::vector<BYTE> answer = Query(printer, level);
    LPDEVMODEW dm = nullptr;
    std::size_t fixed = sizeof(PRINTER_INFO_8W);
    if (level == 2) {
        PRINTER_INFO_2W info;
        std::memcpy(&info, answer.data(), sizeof info);
        dm = info.pDevMode;
        fixed = sizeof info;
        if (dm) {
            // The printer name and the parameters must lie ahead of the DEVMODE, which is the last
            // part of the answer.
            for (const void* text : {static_cast<const void*>(info.pPrinterName),
                                     static_cast<const void*>(info.pParameters)})
                EXPECT_LT(text, static_cast<const void*>(dm));
        }
    } else {
        // The record is a single pointer here, so the first bytes of the answer are pDevMode
        // itself.
        std::memcpy(&dm, answer.data(), sizeof dm);
    }
    if (dm == nullptr) {
        // Without a DEVMODE a level 8 or 9 answer is the bare record. A level 2 answer still
        // carries its strings, so its size is not compared.
        if (level != 2) {
            EXPECT_EQ(answer.size(), fixed);
        }
        return std::nullopt;
    }
    const auto* begin = reinterpret_cast<const BYTE*>(dm);
    EXPECT_GE(begin, answer.data() + fixed);
    // The offset from the start of the answer must be a multiple of 8, whatever the length of the
    // strings before it.
    EXPECT_EQ((begin - answer.data()) % 8, 0);
    // The length comes from the stored header. Had the caller's slack been stored too, the answer
    // would run on beyond begin + total and the next check would fail.
    const std::size_t total = static_cast<std::size_t>(dm->dmSize) + dm->dmDriverExtra;
    EXPECT_EQ(begin + total, answer.data() + answer.size());  // the answer's last part
    return std::vector<BYTE>(begin, begin + total);
}

// Cuts a DEVMODE made by Devmode() down to its public and driver bytes, which is what should be
// stored. With 40 extra bytes and 16 of slack, the last 16 fall away. The two sizes are copied out
// of the byte buffer with memcpy, not read through a cast pointer.
std::vector<BYTE> Whole(const std::vector<BYTE>& devmode) {
    WORD size = 0, extra = 0;
    std::memcpy(&size, devmode.data() + offsetof(DEVMODEW, dmSize), 2);
    std::memcpy(&extra, devmode.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
    return {devmode.begin(), devmode.begin() + size + extra};
}

// Gives each test a machine of its own with one printer. The order of the members matters: name is
// initialised by a call on machine, which must exist by then.
struct SpoolerDevmode : ::testing::Test {
    TestMachine machine;
    std::u16string name = machine.InstallPrinter();
};

TEST_F(SpoolerDevmode, NoneStoredAnswersNullAtEveryLevel) {
    Printer printer(name);
    for (DWORD level : {2u, 8u, 9u}) EXPECT_EQ(Stored(printer.h, level), std::nullopt) << level;
}

TEST_F(SpoolerDevmode, GlobalAndUserDefaultsRoundTrip) {
    Printer printer(name);
    // Shortest acceptable public part, a full one with driver bytes, and
    // noise behind both that is not part of them.
    std::vector<BYTE> global = Devmode(7, sizeof(DEVMODEW), 40, 16);
    // The public part ends right behind dmFields, the 4 being that field's size. Three driver
    // bytes make the total no multiple of 4, so a length rounded up on the way would show.
    std::vector<BYTE> user = Devmode(9, offsetof(DEVMODEW, dmFields) + 4, 3, 16);
    ASSERT_TRUE(Set(printer.h, 8, &global)) << GetLastError();
    EXPECT_EQ(Stored(printer.h, 8), Whole(global));
    EXPECT_EQ(Stored(printer.h, 2), Whole(global));
    // A user without a default gets null at level 9; the global one is not put in its place.
    EXPECT_EQ(Stored(printer.h, 9), std::nullopt);

    ASSERT_TRUE(Set(printer.h, 9, &user)) << GetLastError();
    EXPECT_EQ(Stored(printer.h, 9), Whole(user));
    EXPECT_EQ(Stored(printer.h, 8), Whole(global));

    // Level 2 writes the global default too.
    std::vector<BYTE> viaTwo = Devmode(3, sizeof(DEVMODEW), 0);
    ASSERT_TRUE(Set(printer.h, 2, &viaTwo)) << GetLastError();
    // This DEVMODE was made without slack, so it compares directly, without Whole().
    EXPECT_EQ(Stored(printer.h, 8), viaTwo);
    EXPECT_EQ(Stored(printer.h, 9), Whole(user));
}

// At levels 8 and 9 the DEVMODE is all the record carries, so null means remove. At level 2 it is
// one field of many, and null leaves the stored default alone.
TEST_F(SpoolerDevmode, NullDevmodeRemovesAtEightAndNineKeepsAtTwo) {
    Printer printer(name);
    std::vector<BYTE> global = Devmode(1), user = Devmode(2);
    ASSERT_TRUE(Set(printer.h, 8, &global));
    ASSERT_TRUE(Set(printer.h, 9, &user));
    ASSERT_TRUE(Set(printer.h, 2, nullptr));
    EXPECT_EQ(Stored(printer.h, 8), Whole(global));
    // Removing the user's default must not touch the global one, as the two checks that follow
    // show.
    ASSERT_TRUE(Set(printer.h, 9, nullptr));
    EXPECT_EQ(Stored(printer.h, 9), std::nullopt);
    EXPECT_EQ(Stored(printer.h, 8), Whole(global));
    ASSERT_TRUE(Set(printer.h, 8, nullptr));
    EXPECT_EQ(Stored(printer.h, 8), std::nullopt);
    EXPECT_EQ(Stored(printer.h, 2), std::nullopt);
    ASSERT_TRUE(Set(printer.h, 8, nullptr));  // removing nothing is no error
}

TEST_F(SpoolerDevmode, BadDevmodesAreRefusedAndStoreNothing) {
    Printer printer(name);
    std::vector<BYTE> good = Devmode(5);
    ASSERT_TRUE(Set(printer.h, 8, &good));
    ASSERT_TRUE(Set(printer.h, 9, &good));
    // The least accepted dmSize reaches to the end of dmFields; the loop tries one byte less.
    const WORD kLeast = offsetof(DEVMODEW, dmFields) + 4;
    // Takes both ends of the accepted range from outside: 0 and one below the least, one above the
    // full structure, and the largest a WORD can hold.
    for (WORD size : {WORD{0}, WORD(kLeast - 1), WORD(sizeof(DEVMODEW) + 1), WORD{0xFFFF}}) {
        // The buffer is far smaller than the 0xFFFF bytes that the last size claims, so the
        // refusal has to come from dmSize itself, before that many bytes are read.
        std::vector<BYTE> bad(sizeof(DEVMODEW) + 8, 0);
        std::memcpy(bad.data() + offsetof(DEVMODEW, dmSize), &size, 2);
        for (DWORD level : {2u, 8u, 9u}) {
            // Cleared each time, so an error left by the previous round can't pass for this one's.
            SetLastError(0);
            EXPECT_FALSE(Set(printer.h, level, &bad)) << size << " at " << level;
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << size << " at " << level;
        }
    }
    // Sixteen bytes of garbage or a cleared entry would both show here: the defaults stored before
    // the loop must be unchanged after twelve refusals.
    EXPECT_EQ(Stored(printer.h, 8), Whole(good));
    EXPECT_EQ(Stored(printer.h, 9), Whole(good));
}

TEST_F(SpoolerDevmode, CallErrors) {
    Printer printer(name);
    std::vector<BYTE> dm = Devmode(1);
    PRINTER_INFO_8W info{reinterpret_cast<LPDEVMODEW>(dm.data())};
    // Each case has one thing wrong, except level 0 with a null buffer, where ERROR_INVALID_LEVEL
    // shows that the level is judged before the buffer.
    struct Case {
        HANDLE handle;
        DWORD level;
        LPBYTE buffer;
        DWORD command;
        DWORD error;
    } cases[] = {
        {printer.h, 8, reinterpret_cast<LPBYTE>(&info), 1, ERROR_NOT_SUPPORTED},
        {printer.h, 3, reinterpret_cast<LPBYTE>(&info), 0, ERROR_INVALID_LEVEL},
        {printer.h, 0, nullptr, 0, ERROR_INVALID_LEVEL},
        {printer.h, 8, nullptr, 0, ERROR_INVALID_PARAMETER},
        {printer.h, 9, nullptr, 0, ERROR_INVALID_PARAMETER},
        {nullptr, 8, reinterpret_cast<LPBYTE>(&info), 0, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(SetPrinterW(c.handle, c.level, c.buffer, c.command)) << c.level;
        EXPECT_EQ(GetLastError(), c.error) << c.level << " " << c.command;
    }
    EXPECT_EQ(Stored(printer.h, 8), std::nullopt);

    // Listing does not know the DEVMODE-only levels.
    DWORD needed = 0, returned = 0;
    for (DWORD level : {8u, 9u}) {
        EXPECT_FALSE(
            EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    }

    // The fault is tied to SetPrinterW by name, so the GetPrinterW calls inside Stored() still
    // work and can show that the failed call stored nothing.
    PfInjectFault("SetPrinterW", ERROR_CANTWRITE);
    EXPECT_FALSE(Set(printer.h, 8, &dm));
    EXPECT_EQ(GetLastError(), ERROR_CANTWRITE);
    EXPECT_EQ(Stored(printer.h, 8), std::nullopt);
}

TEST_F(SpoolerDevmode, GlobalDefaultNeedsAdministerUserDefaultOnlyUse) {
    // The handle is opened for use only, and the rights it was opened with decide what it may set.
    Printer user(name, PRINTER_ACCESS_USE);
    std::vector<BYTE> dm = Devmode(4);
    for (DWORD level : {2u, 8u}) {
        // Null is refused as well, even at level 2 where it would change no DEVMODE: the right is
        // required by the level, not by the effect of the call.
        for (std::vector<BYTE>* given : {&dm, static_cast<std::vector<BYTE>*>(nullptr)}) {
            SetLastError(0);
            EXPECT_FALSE(Set(user.h, level, given)) << level;
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << level;
        }
    }
    EXPECT_EQ(Stored(user.h, 8), std::nullopt);
    ASSERT_TRUE(Set(user.h, 9, &dm)) << GetLastError();
    EXPECT_EQ(Stored(user.h, 9), Whole(dm));

    // A user who may not administer printers still keeps a default.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));
    // Opened after the user lost the administrator setting, so opening for use has to work without
    // it too.
    Printer plain(name, PRINTER_ACCESS_USE);
    ASSERT_TRUE(Set(plain.h, 9, nullptr)) << GetLastError();
    EXPECT_EQ(Stored(plain.h, 9), std::nullopt);
}

// One handle stays open through all the changes of user, so level 9 has to go by the user at the
// time of the call and not by who opened the printer.
TEST_F(SpoolerDevmode, EachMachineUserHasOwnDefaultAndSharesTheGlobal) {
    Printer printer(name);
    std::vector<BYTE> global = Devmode(1), alice = Devmode(2), bob = Devmode(3, 100, 0);
    ASSERT_TRUE(Set(printer.h, 8, &global));
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"alice"));
    ASSERT_TRUE(Set(printer.h, 9, &alice));
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"bob"));
    EXPECT_EQ(Stored(printer.h, 9), std::nullopt);
    ASSERT_TRUE(Set(printer.h, 9, &bob));
    EXPECT_EQ(Stored(printer.h, 9), Whole(bob));
    EXPECT_EQ(Stored(printer.h, 8), Whole(global));
    // Names compare without case, as the users' registry trees do.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"ALICE"));
    EXPECT_EQ(Stored(printer.h, 9), Whole(alice));
    ASSERT_TRUE(Set(printer.h, 9, nullptr));
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"bob"));
    // Alice's removal must have taken her entry alone.
    EXPECT_EQ(Stored(printer.h, 9), Whole(bob));
}

TEST_F(SpoolerDevmode, ListingCarriesEachPrintersGlobalDefault) {
    // A second printer without a DEVMODE, so that the listing has to match each default to its
    // printer.
    machine.InstallPrinter(u"Other", u"Test Driver");
    Printer printer(name);
    std::vector<BYTE> dm = Devmode(6);
    ASSERT_TRUE(Set(printer.h, 8, &dm));
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> all(needed);
    ASSERT_TRUE(
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, all.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 2u);
    int withDevmode = 0;
    for (DWORD i = 0; i < returned; ++i) {
        PRINTER_INFO_2W info;
        // The records stand one after the other at the front of the buffer, and what they point to
        // lies elsewhere in it.
        std::memcpy(&info, all.data() + i * sizeof info, sizeof info);
        if (std::u16string(info.pPrinterName) != name) {
            EXPECT_EQ(info.pDevMode, nullptr);
            continue;
        }
        ++withDevmode;
        ASSERT_NE(info.pDevMode, nullptr);
        const auto* begin = reinterpret_cast<const BYTE*>(info.pDevMode);
        // Checks that the DEVMODE lies wholly inside the buffer before its bytes are read. ASSERT
        // stops the test here, so nothing outside is touched.
        ASSERT_GE(begin, all.data());
        ASSERT_LE(begin + dm.size(), all.data() + all.size());
        EXPECT_EQ(std::vector<BYTE>(begin, begin + dm.size()), dm);
    }
    EXPECT_EQ(withDevmode, 1);
}

// Counts the stored DEVMODEs straight in the database, past the printer calls. The result is -1 if
// the database can't be opened or the table doesn't exist, which keeps a missing table apart from
// an empty one.
int StoredRows(const std::string& root) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2((root + "/machine.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM printer_devmodes", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = sqlite3_column_int(st, 0);
        // Finalizing a null statement does nothing, so this also holds after a failed prepare. The
        // connection below is closed even if opening failed, since SQLite may hand out a handle
        // then too.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

TEST_F(SpoolerDevmode, DeletingThePrinterDeletesItsDevmodes) {
    std::vector<BYTE> dm = Devmode(8);
    {
        Printer printer(name);
        ASSERT_TRUE(Set(printer.h, 8, &dm));
        ASSERT_TRUE(Set(printer.h, 9, &dm));
        ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"second"));
        ASSERT_TRUE(Set(printer.h, 9, &dm));
        // One row for the global default and one for each of the two users.
        EXPECT_EQ(StoredRows(machine.root()), 3);
        ASSERT_TRUE(DeletePrinter(printer.h)) << GetLastError();
    }
    EXPECT_EQ(StoredRows(machine.root()), 0);
    // Installs a printer of the same name again: it must start without defaults and inherit none
    // from its predecessor.
    ASSERT_EQ(machine.InstallPrinter(name), name);
    Printer again(name);
    EXPECT_EQ(Stored(again.h, 8), std::nullopt);
    EXPECT_EQ(Stored(again.h, 9), std::nullopt);
}

TEST_F(SpoolerDevmode, AnotherProcessReadsWhatOneWrote) {
    std::vector<BYTE> global = Devmode(11), user = Devmode(12, 120, 7);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE h = nullptr;
        std::u16string n = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        // The chain stops at the first step that fails, and the exit code then tells the parent.
        const bool ok = OpenPrinterW(n.data(), &h, &defaults) && Set(h, 8, &global) &&
                        Set(h, 9, &user) && ClosePrinter(h);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Opened only after the child has ended, so what is read here was stored by the other process.
    Printer printer(name);
    EXPECT_EQ(Stored(printer.h, 8), Whole(global));
    EXPECT_EQ(Stored(printer.h, 9), Whole(user));
}

// A machine root made before DEVMODEs were kept lacks their table; the
// next process to open it adds the table and goes on.
TEST_F(SpoolerDevmode, RootWithoutTheTableGainsItOnOpen) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((machine.root() + "/machine.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP TABLE printer_devmodes", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // -1 confirms that the table is really gone; 0 would mean it is there but empty.
    ASSERT_EQ(StoredRows(machine.root()), -1);
    std::vector<BYTE> dm = Devmode(13);
    // The first access after the drop is made by a new process, which has to open the printer and
    // store its DEVMODE as if the table had been there.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE h = nullptr;
        std::u16string n = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        const bool ok = OpenPrinterW(n.data(), &h, &defaults) && Set(h, 8, &dm) && ClosePrinter(h);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // One row means that the table is back and holds the child's global default.
    EXPECT_EQ(StoredRows(machine.root()), 1);
}

}  // namespace
