/*
 * Tests the spooler's form calls (add, set, delete, get and enumerate) through printer handles on
 * a test machine. A test builds its TestMachine first, installs a printer on it and opens a
 * Printer, then drives the calls through small wrappers. Those wrappers turn a failed call into
 * its GetLastError code, so that an expectation names one error or ERROR_SUCCESS. Enum and Get
 * copy what they read into FormCopy, because the records point into buffers that end with the
 * wrapper. Added forms belong to the machine and not to the handle, so the tests expect them after
 * the DMPAPER_LAST built-in forms whichever handle, user or process added them.
 */
#include "platform/forms.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/devmode.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "support/opened_printer.h"
#include "support/test_machine.h"

namespace {

// A printer handle closed at the end of the scope.
using Printer = OpenedPrinter;

// Owns its name, unlike FORM_INFO_1W, whose pName points into the caller's buffer and would dangle
// once Enum or Get returns.
struct FormCopy {
    std::u16string name;
    DWORD flags = 0;
    SIZEL size{};
    RECTL imageable{};
};

// Enumerates the way callers do: size first, then the forms.
std::vector<FormCopy> Enum(HANDLE printer) {
    // The count starts at 7 so that the check for 0 below proves that the failing call wrote it.
    DWORD needed = 0, returned = 7;
    EXPECT_FALSE(EnumFormsW(printer, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, 0u);
    // One byte too few must be refused just like no buffer at all, and must also report no forms.
    // The call writes needed again, so the last call uses the size reported here.
    std::vector<BYTE> small(needed - 1);
    EXPECT_FALSE(EnumFormsW(printer, 1, small.data(), needed - 1, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    // The exact size asked for must be enough. A failure is recorded but does not stop the helper.
    EXPECT_TRUE(EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned))
        << GetLastError();
    std::vector<FormCopy> out;
    for (DWORD i = 0; i < returned; ++i) {
        FORM_INFO_1W info;
        // The records stand back to back at the start of the buffer, so record i begins at i *
        // sizeof info. Copying the bytes out avoids reading a structure in place from a byte
        // vector.
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        const auto* p = reinterpret_cast<const BYTE*>(info.pName);
        // The name has to lie within the caller's own buffer. A pointer to memory elsewhere would
        // compare equal as text and still break callers that keep or move only the buffer.
        EXPECT_TRUE(p >= buffer.data() && p < buffer.data() + buffer.size());
        // Builds the string from pName up to its terminator, which has to happen while the buffer
        // is still alive.
        out.push_back({info.pName, info.Flags, info.Size, info.ImageableArea});
    }
    return out;
}

// GetFormW of one name; the error when it fails.
DWORD Get(HANDLE printer, const std::u16string& name, FormCopy* form = nullptr) {
    DWORD needed = 0;
    // Success without a buffer would be wrong. It is answered as ERROR_GEN_FAILURE, a code that no
    // test expects, so the calling test fails.
    if (GetFormW(printer, name.c_str(), 1, nullptr, 0, &needed)) return ERROR_GEN_FAILURE;
    // With any other error the size query is already the answer, such as ERROR_INVALID_FORM_NAME
    // for a form that does not exist.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return GetLastError();
    std::vector<BYTE> buffer(needed);
    if (!GetFormW(printer, name.c_str(), 1, buffer.data(), needed, &needed)) return GetLastError();
    FORM_INFO_1W info;
    std::memcpy(&info, buffer.data(), sizeof info);
    // The form is filled in only on success, so a caller's FormCopy keeps its defaults after an
    // error. Tests that want just the error leave the pointer null.
    if (form) *form = {info.pName, info.Flags, info.Size, info.ImageableArea};
    return ERROR_SUCCESS;
}

// The record borrows the name's characters, so the string must outlive it; hence the reference to
// a string that is not const. The imageable area is the whole sheet: 100000 by 150000 gives the
// rectangle 0, 0, 100000, 150000.
FORM_INFO_1W Info(std::u16string& name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
    return FORM_INFO_1W{flags, name.data(), SIZEL{cx, cy}, RECTL{0, 0, cx, cy}};
}

// Takes the name by value because the record needs writable characters, and the copy lives until
// AddFormW has returned.
DWORD Add(HANDLE printer, std::u16string name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
    FORM_INFO_1W info = Info(name, cx, cy, flags);
    return AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&info)) ? ERROR_SUCCESS : GetLastError();
}

// The form is chosen by the name argument alone. The record carries a different name on purpose,
// so a SetFormW that took its name from the record would rename the form and fail the tests that
// look at the name afterwards.
DWORD Set(HANDLE printer, const std::u16string& name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
    std::u16string unused = u"ignored";
    FORM_INFO_1W info = Info(unused, cx, cy, flags);
    return SetFormW(printer, name.c_str(), 1, reinterpret_cast<LPBYTE>(&info)) ? ERROR_SUCCESS
                                                                               : GetLastError();
}

DWORD Delete(HANDLE printer, const std::u16string& name) {
    return DeleteFormW(printer, name.c_str()) ? ERROR_SUCCESS : GetLastError();
}

TEST(Forms, BuiltinFormsSitAtTheirPaperNumbers) {
    TestMachine machine;
    Printer printer(machine.InstallPrinter(), PRINTER_ACCESS_USE);
    const std::vector<FormCopy> forms = Enum(printer.h);
    // An assertion and not an expectation, because the checks below index the list by paper number
    // and would run past a shorter one.
    ASSERT_EQ(forms.size(), static_cast<std::size_t>(DMPAPER_LAST));

    const std::vector<std::u16string> first = {
        u"Letter",    u"Letter Small", u"Tabloid",  u"Ledger",     u"Legal",
        u"Statement", u"Executive",    u"A3",       u"A4",         u"A4 Small",
        u"A5",        u"B4 (JIS)",     u"B5 (JIS)", u"Folio",      u"Quarto",
        u"10x14",     u"11x17",        u"Note",     u"Envelope #9"};
    // Position i must hold the form of paper number i + 1.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(forms[i].name, first[i]) << i;

    // Sizes are in thousandths of a millimetre: Letter is 8.5 inches wide, and 8.5 * 25.4 * 1000
    // is 215900.
    struct Case {
        SHORT paper;
        const char16_t* name;
        LONG cx, cy;
    };
    for (const Case& c : std::vector<Case>{
             {DMPAPER_LETTER, u"Letter", 215900, 279400},
             {DMPAPER_LEDGER, u"Ledger", 431800, 279400},
             {DMPAPER_EXECUTIVE, u"Executive", 184150, 266700},
             {DMPAPER_A4, u"A4", 210000, 297000},
             {DMPAPER_B4, u"B4 (JIS)", 257000, 364000},
             {DMPAPER_ENV_10, u"Envelope #10", 104775, 241300},
             {DMPAPER_ENV_DL, u"Envelope DL", 110000, 220000},
             {DMPAPER_ISO_B4, u"B4 (ISO)", 250000, 353000},
             {DMPAPER_A2, u"A2", 420000, 594000},
             {DMPAPER_A6, u"A6", 105000, 148000},
             {DMPAPER_A4_ROTATED, u"A4 Rotated", 297000, 210000},
             {DMPAPER_B6_JIS, u"B6 (JIS)", 128000, 182000},
             {DMPAPER_PENV_10_ROTATED, u"PRC Envelope #10 Rotated", 458000, 324000},
         }) {
        // Paper numbers start at 1 and the list at 0, so DMPAPER_A4, which is 9, is found at index
        // 8.
        const FormCopy& f = forms[c.paper - 1];
        EXPECT_EQ(f.name, c.name) << c.paper;
        EXPECT_EQ(f.size.cx, c.cx) << c.paper;
        EXPECT_EQ(f.size.cy, c.cy) << c.paper;
    }
    // Every built-in form carries the built-in flag alone, has a real size and may be printed on
    // out to its right and bottom edges.
    for (const FormCopy& f : forms) {
        EXPECT_EQ(f.flags, FORM_BUILTIN);
        EXPECT_GT(f.size.cx, 0);
        EXPECT_GT(f.size.cy, 0);
        EXPECT_EQ(f.imageable.right, f.size.cx);
        EXPECT_EQ(f.imageable.bottom, f.size.cy);
    }
    // Names are unique without regard to case, so GetFormW finds each one.
    for (const FormCopy& f : forms) {
        FormCopy got;
        ASSERT_EQ(Get(printer.h, f.name, &got), ERROR_SUCCESS)
            << std::string(f.name.begin(), f.name.end());
        EXPECT_EQ(got.size.cx, f.size.cx);
    }
}

TEST(Forms, AddedFormsFollowInTheOrderTheyWereAdded) {
    TestMachine machine;
    Printer printer(machine.InstallPrinter());
    ASSERT_EQ(Add(printer.h, u"Zeta Card", 100000, 150000), ERROR_SUCCESS);
    // Added second although it sorts before the first name, so a list in alphabetical order would
    // fail the checks below. Its flag also differs, to show that the flag is stored as given.
    ASSERT_EQ(Add(printer.h, u"Alpha Label", 50000, 30000, FORM_PRINTER), ERROR_SUCCESS);
    // A backslash separates keys in a registry path, and forms are stored in the registry. The
    // name must still come back unchanged.
    ASSERT_EQ(Add(printer.h, u"\\Hidden", 60000, 60000), ERROR_SUCCESS);

    std::vector<FormCopy> forms = Enum(printer.h);
    // Built-in forms fill the indexes 0 to DMPAPER_LAST - 1, so the first added form is at
    // DMPAPER_LAST itself.
    ASSERT_EQ(forms.size(), DMPAPER_LAST + 3u);
    EXPECT_EQ(forms[DMPAPER_LAST].name, u"Zeta Card");
    EXPECT_EQ(forms[DMPAPER_LAST].flags, FORM_USER);
    EXPECT_EQ(forms[DMPAPER_LAST + 1].name, u"Alpha Label");
    EXPECT_EQ(forms[DMPAPER_LAST + 1].flags, FORM_PRINTER);
    EXPECT_EQ(forms[DMPAPER_LAST + 2].name, u"\\Hidden");

    // Found without regard to case, answered with the name as added.
    FormCopy got;
    ASSERT_EQ(Get(printer.h, u"ZETA card", &got), ERROR_SUCCESS);
    EXPECT_EQ(got.name, u"Zeta Card");
    EXPECT_EQ(got.size.cx, 100000);
    EXPECT_EQ(got.imageable.bottom, 150000);

    // A change keeps the form's name and place; a deleted form goes, and one
    // added again goes to the end.
    ASSERT_EQ(Set(printer.h, u"zeta CARD", 212000, 299000), ERROR_SUCCESS);
    forms = Enum(printer.h);
    EXPECT_EQ(forms[DMPAPER_LAST].name, u"Zeta Card");
    EXPECT_EQ(forms[DMPAPER_LAST].size.cx, 212000);
    EXPECT_EQ(forms[DMPAPER_LAST].size.cy, 299000);
    ASSERT_EQ(Delete(printer.h, u"ZETA CARD"), ERROR_SUCCESS);
    EXPECT_EQ(Get(printer.h, u"Zeta Card"), ERROR_INVALID_FORM_NAME);
    ASSERT_EQ(Add(printer.h, u"Zeta Card", 1000, 1000), ERROR_SUCCESS);
    forms = Enum(printer.h);
    // Three were added, one deleted and one added again, so the count is back at three while the
    // order is now Alpha Label, \Hidden, Zeta Card.
    ASSERT_EQ(forms.size(), DMPAPER_LAST + 3u);
    EXPECT_EQ(forms[DMPAPER_LAST].name, u"Alpha Label");
    EXPECT_EQ(forms.back().name, u"Zeta Card");
}

TEST(Forms, RefusalsAnswerThePlatformsErrors) {
    TestMachine machine;
    Printer printer(machine.InstallPrinter());
    ASSERT_EQ(Add(printer.h, u"Card", 100000, 150000), ERROR_SUCCESS);
    // The two names sit on either side of the limit: PF_MAX_FORM_NAME characters are accepted and
    // one more is refused.
    const std::u16string longest(PF_MAX_FORM_NAME, u'x');
    const std::u16string tooLong(PF_MAX_FORM_NAME + 1, u'x');

    struct AddCase {
        const char* what;
        std::u16string name;
        LONG cx, cy;
        DWORD flags, error;
    };
    // Each refused case breaks a single rule and is sound otherwise, so the error names that rule.
    // The name New can be used again and again because none of its cases may store it. The last
    // case succeeds and leaves the second added form that the count at the end expects.
    for (const AddCase& c : std::vector<AddCase>{
             {"built-in name", u"Letter", 1000, 1000, FORM_USER, ERROR_FILE_EXISTS},
             {"built-in name in other case", u"a4 SMALL", 1000, 1000, FORM_USER, ERROR_FILE_EXISTS},
             {"added name in other case", u"CARD", 1000, 1000, FORM_USER, ERROR_FILE_EXISTS},
             {"empty name", u"", 1000, 1000, FORM_USER, ERROR_INVALID_FORM_NAME},
             {"name too long", tooLong, 1000, 1000, FORM_USER, ERROR_INVALID_FORM_NAME},
             {"zero width", u"New", 0, 1000, FORM_USER, ERROR_INVALID_FORM_SIZE},
             {"negative length", u"New", 1000, -5, FORM_USER, ERROR_INVALID_FORM_SIZE},
             {"built-in flag", u"New", 1000, 1000, FORM_BUILTIN, ERROR_INVALID_PARAMETER},
             {"longest name", longest, 1000, 1000, FORM_USER, ERROR_SUCCESS},
         })
        EXPECT_EQ(Add(printer.h, c.name, c.cx, c.cy, c.flags), c.error) << c.what;

    // Built-in forms can be neither changed nor deleted, and the lower-case name shows that case
    // is no way around this. The error differs from the one for an unknown name, so callers can
    // tell the two apart.
    EXPECT_EQ(Set(printer.h, u"A4", 1000, 1000), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Delete(printer.h, u"letter"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Set(printer.h, u"Nowhere", 1000, 1000), ERROR_INVALID_FORM_NAME);
    EXPECT_EQ(Delete(printer.h, u"Nowhere"), ERROR_INVALID_FORM_NAME);
    EXPECT_EQ(Get(printer.h, u"Nowhere"), ERROR_INVALID_FORM_NAME);
    EXPECT_EQ(Get(printer.h, u""), ERROR_INVALID_FORM_NAME);
    // A change is held to the same size and flag rules as an added form.
    EXPECT_EQ(Set(printer.h, u"Card", 0, 1000), ERROR_INVALID_FORM_SIZE);
    EXPECT_EQ(Set(printer.h, u"Card", 1000, 1000, FORM_BUILTIN), ERROR_INVALID_PARAMETER);

    // Other levels, missing records and dead handles.
    DWORD needed = 0, returned = 0;
    // The record itself is sound, so the level is the only reason to refuse it.
    std::u16string name = u"Level";
    FORM_INFO_1W info = Info(name, 1000, 1000);
    EXPECT_FALSE(AddFormW(printer.h, 2, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_FALSE(EnumFormsW(printer.h, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_FALSE(AddFormW(printer.h, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // With a good handle the same arguments would answer ERROR_INSUFFICIENT_BUFFER, so the handle
    // is looked at before the buffer.
    EXPECT_FALSE(EnumFormsW(nullptr, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Nothing refused was stored: the card (unchanged) and the longest name.
    const std::vector<FormCopy> forms = Enum(printer.h);
    ASSERT_EQ(forms.size(), DMPAPER_LAST + 2u);
    EXPECT_EQ(forms[DMPAPER_LAST].size.cx, 100000);
}

TEST(Forms, ChangesNeedAnAdministeringHandle) {
    TestMachine machine;
    const std::u16string name = machine.InstallPrinter();
    {
        // Opened with the default access, which must be enough to add a form. The scope closes the
        // handle before the weaker one is opened.
        Printer admin(name);
        ASSERT_EQ(Add(admin.h, u"Card", 100000, 150000), ERROR_SUCCESS);
    }
    {
        // Reading needs no more than use; every change is refused and leaves
        // the database as it was.
        Printer user(name, PRINTER_ACCESS_USE);
        // The three requests are sound in themselves, so only the rights of the handle can be the
        // reason for refusing them.
        EXPECT_EQ(Add(user.h, u"Other", 1000, 1000), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Set(user.h, u"Card", 1000, 1000), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Delete(user.h, u"Card"), ERROR_ACCESS_DENIED);
        FormCopy got;
        EXPECT_EQ(Get(user.h, u"Card", &got), ERROR_SUCCESS);
        EXPECT_EQ(got.size.cx, 100000);
        EXPECT_EQ(Enum(user.h).size(), DMPAPER_LAST + 1u);
    }
    {
        // The server right does as well, for a user who may administer.
        Printer server(name, SERVER_ACCESS_ADMINISTER);
        EXPECT_EQ(Set(server.h, u"Card", 2000, 2000), ERROR_SUCCESS);
        // The setting changes while the handle stays open. The refusals that follow show that the
        // user's right is checked at each call and not just when the printer is opened.
        ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));
        EXPECT_EQ(Add(server.h, u"Other", 1000, 1000), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Delete(server.h, u"Card"), ERROR_ACCESS_DENIED);
        // The rights come before the request: a form without a name is
        // refused for the rights here, for its name once they allow it.
        EXPECT_EQ(Add(server.h, u"", 1000, 1000), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Set(server.h, u"", 1000, 1000), ERROR_ACCESS_DENIED);
        // The same handle works again once the right is back, and now the request gets as far as
        // the check of its name.
        ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"1"));
        EXPECT_EQ(Add(server.h, u"", 1000, 1000), ERROR_INVALID_FORM_NAME);
        EXPECT_EQ(Set(server.h, u"", 1000, 1000), ERROR_INVALID_FORM_NAME);
    }
}

TEST(Forms, SharedByAllUsersAndProcessesOfTheMachine) {
    TestMachine machine;
    const std::u16string name = machine.InstallPrinter();
    {
        Printer printer(name);
        ASSERT_EQ(Add(printer.h, u"Card", 100000, 150000), ERROR_SUCCESS);
    }
    // Only the user name changes. The form added under the earlier one must still be found through
    // a newly opened handle.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"second user"));
    {
        Printer printer(name);
        EXPECT_EQ(Get(printer.h, u"Card"), ERROR_SUCCESS);
    }

    // A child process sees the form and adds one that this process sees.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit status, since failures recorded by the test framework in
    // its copy of the memory would not reach the parent. It leaves with _exit, which skips exit
    // handlers and destructors, so its copy of the test machine is not torn down.
    if (pid == 0) {
        // OpenPrinterW takes a writable name, so it gets a copy of its own.
        std::u16string n = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        bool ok = OpenPrinterW(n.data(), &h, &defaults);
        // Each step runs only if the one before it succeeded, so a failed open makes no form calls
        // on a null handle. The 0 is ERROR_SUCCESS.
        ok = ok && Get(h, u"Card") == ERROR_SUCCESS && Add(h, u"From Child", 1000, 2000) == 0;
        if (h) ClosePrinter(h);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting first makes sure that the child has finished adding its form before the parent looks
    // for it.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Printer printer(name, PRINTER_ACCESS_USE);
    FormCopy got;
    EXPECT_EQ(Get(printer.h, u"From Child", &got), ERROR_SUCCESS);
    EXPECT_EQ(got.size.cy, 2000);
}

TEST(Forms, DamagedStoredFormsAreNoForms) {
    TestMachine machine;
    Printer printer(machine.InstallPrinter());
    ASSERT_EQ(Add(printer.h, u"Card", 100000, 150000), ERROR_SUCCESS);
    HKEY key = nullptr;
    // Opens the key that holds the stored forms, so that bad values can be written without passing
    // the checks of AddFormW.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Forms",
                            0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Five bytes are too few for a form's width and length alone, which take eight.
    const BYTE shortRecord[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(RegSetValueExW(key, u"Short", 0, REG_BINARY, shortRecord, sizeof shortRecord),
              ERROR_SUCCESS);
    const DWORD word = 7;
    // This value has the wrong type as well as the wrong size.
    ASSERT_EQ(RegSetValueExW(key, u"Word", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // Only Card counts. Both damaged values are passed over, and they do not make the whole
    // enumeration fail.
    EXPECT_EQ(Enum(printer.h).size(), DMPAPER_LAST + 1u);
    EXPECT_EQ(Get(printer.h, u"Short"), ERROR_INVALID_FORM_NAME);
    // A damaged record does not block adding a sound form of that name.
    EXPECT_EQ(Add(printer.h, u"Short", 1000, 1000), ERROR_SUCCESS);
    EXPECT_EQ(Get(printer.h, u"Short"), ERROR_SUCCESS);
}

TEST(Forms, InjectedFaultsAreAnsweredWithoutAChange) {
    TestMachine machine;
    Printer printer(machine.InstallPrinter());
    // The fault is tied to SetFormW, so adding, reading and deleting on the same handle must go on
    // working.
    PfInjectFault("SetFormW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Add(printer.h, u"Probe", 210000, 297000), ERROR_SUCCESS);
    EXPECT_EQ(Set(printer.h, u"Probe", 212000, 299000), ERROR_ACCESS_DENIED);
    FormCopy got;
    EXPECT_EQ(Get(printer.h, u"Probe", &got), ERROR_SUCCESS);
    // The width is still the one given to Add, not the 212000 of the refused change.
    EXPECT_EQ(got.size.cx, 210000);
    EXPECT_EQ(Delete(printer.h, u"Probe"), ERROR_SUCCESS);
    // Removes the fault so that it cannot reach a later test in this process. The checks above are
    // expectations, so a failed one does not skip this line.
    PfClearFaults();
}

}  // namespace
