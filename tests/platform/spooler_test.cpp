/*
 * Checks the print spooler API against a temporary machine: driver information, opening and adding
 * printers, printer data, jobs and injected faults. Each test first builds a TestMachine and
 * installs its printers there, then calls the API through handles that close at the end of their
 * scope. Functions that fill a buffer and report through GetLastError mostly go through Query,
 * which also checks how they report sizes; the printer data functions return their error code
 * directly and are called without it. The job tests also read the spool files on the host below
 * the machine's root and fork child processes to act as other users of the same spooler.
 */
#include "platform/spooler.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/registry.h"
#include "support/opened_printer.h"
#include "support/test_machine.h"

namespace {

// A printer handle closed at the end of the scope.
using Printer = OpenedPrinter;

// Splits a list of null-terminated strings that ends with an empty one. For "a\0bc\0\0" the
// pointer moves by 2, then by 3, and stops at the last null, giving {"a", "bc"}. A null pointer
// gives an empty vector. The closing empty string is required, since nothing else stops the loop.
std::vector<std::u16string> MultiString(const WCHAR* p) {
    std::vector<std::u16string> out;
    for (; p && *p; p += std::char_traits<char16_t>::length(p) + 1) out.emplace_back(p);
    return out;
}

// Every string of an answer lies inside the caller's buffer.
bool Inside(const void* p, const std::vector<BYTE>& buffer) {
    // The range is half open, so a pointer just past the last byte fails, and so does any pointer
    // when the buffer is empty. Only the given address is tested, not the end of the string it
    // starts.
    auto* b = static_cast<const BYTE*>(p);
    return b >= buffer.data() && b < buffer.data() + buffer.size();
}

// Asks twice, as callers do: the size, then the answer.
template <class Call>
std::vector<BYTE> Query(Call call) {
    // The call must take a buffer, its size and a pointer for the needed size. It runs three times
    // here, so whatever else a lambda writes, such as a count, holds the result of the last run.
    DWORD needed = 0;
    EXPECT_FALSE(call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // One byte short is the largest size that must still fail: a need of 120 is tried with 119.
    // The test for zero keeps the unsigned subtraction from wrapping to a huge allocation.
    std::vector<BYTE> small(needed > 0 ? needed - 1 : 0);
    DWORD again = 0;
    EXPECT_FALSE(call(small.data(), static_cast<DWORD>(small.size()), &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A buffer that is too small must report the same need as no buffer at all.
    EXPECT_EQ(again, needed);
    // The answer's structures point at strings in this same allocation. Returning the local vector
    // keeps that allocation, so the pointers stay valid for as long as the caller holds the
    // result; a copy of the vector would still point into the old one.
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(call(buffer.data(), needed, &again)) << GetLastError();
    return buffer;
}

// Ends in a backslash because file names are appended to it; the directory query below answers
// without one.
const char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

TEST(Spooler, DriverInformationListsFullPathsInOrder) {
    TestMachine machine;
    // The dependent files are given in reverse alphabetical order, so the comparison below fails
    // if the answer is sorted instead of keeping the installed order.
    const std::u16string name =
        machine.InstallPrinter(u"Test Printer", u"Test Driver", {u"z.dxd", u"model.cfg", u"a.dll"});
    ASSERT_FALSE(name.empty());
    Printer printer(name, PRINTER_ACCESS_USE);

    std::vector<BYTE> three = Query([&](LPBYTE b, DWORD cb, LPDWORD needed) {
        return GetPrinterDriverW(printer.h, nullptr, 3, b, cb, needed);
    });
    DRIVER_INFO_3W info;
    // Copying the structure out avoids reading it through a cast byte pointer. Only the pointers
    // are copied, so the strings still live in the vector, which must outlive the copy.
    std::memcpy(&info, three.data(), sizeof info);
    EXPECT_EQ(info.cVersion, 3u);
    EXPECT_EQ(std::u16string(info.pName), u"Test Driver");
    EXPECT_EQ(std::u16string(info.pEnvironment), u"Windows x64");
    EXPECT_EQ(std::u16string(info.pDataFile), std::u16string(kDriverFolder) + u"test.gpd");
    EXPECT_EQ(MultiString(info.pDependentFiles),
              (std::vector<std::u16string>{std::u16string(kDriverFolder) + u"z.dxd",
                                           std::u16string(kDriverFolder) + u"model.cfg",
                                           std::u16string(kDriverFolder) + u"a.dll"}));
    // The text comparisons would also pass for pointers into the library's own memory, so the
    // addresses are checked separately.
    for (const void* p :
         {static_cast<const void*>(info.pName), static_cast<const void*>(info.pDependentFiles),
          static_cast<const void*>(info.pDefaultDataType)})
        EXPECT_TRUE(Inside(p, three));

    std::vector<BYTE> one = Query([&](LPBYTE b, DWORD cb, LPDWORD needed) {
        return GetPrinterDriverW(printer.h, nullptr, 1, b, cb, needed);
    });
    DRIVER_INFO_1W first;
    std::memcpy(&first, one.data(), sizeof first);
    EXPECT_EQ(std::u16string(first.pName), u"Test Driver");

    // Both calls pass no buffer, yet neither reports a buffer that is too small: the environment
    // and the level are judged before the size.
    DWORD needed = 0;
    std::u16string other = u"Windows NT x86";
    EXPECT_FALSE(GetPrinterDriverW(printer.h, other.data(), 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
    EXPECT_FALSE(GetPrinterDriverW(printer.h, nullptr, 7, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);

    // This answer is a bare string with no structure in front, so the buffer itself is read as
    // text.
    std::vector<BYTE> dir = Query([&](LPBYTE b, DWORD cb, LPDWORD n) {
        return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, cb, n);
    });
    EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(dir.data())),
              u"C:\\Windows\\System32\\spool\\drivers\\x64\\3");
}

TEST(Spooler, InstallingAndOpeningPrinters) {
    TestMachine machine;
    ASSERT_FALSE(machine.InstallPrinter().empty());

    HANDLE h = nullptr;
    std::u16string unknown = u"No Such Printer";
    EXPECT_FALSE(OpenPrinterW(unknown.data(), &h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

    // Names compare without case; a null default opens for use only.
    std::u16string other = u"TEST printer";
    ASSERT_TRUE(OpenPrinterW(other.data(), &h, nullptr));
    // The handle was opened for use only, so both the write and the delete must be refused.
    // SetPrinterDataW returns its error, while DeletePrinter returns FALSE and leaves the error in
    // GetLastError.
    DWORD value = 1;
    EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"v"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&value), 4),
              ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeletePrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The refused delete leaves the handle open, so the first close succeeds. The second must
    // notice that the handle is already gone.
    EXPECT_TRUE(ClosePrinter(h));
    EXPECT_FALSE(ClosePrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Without the administrator setting the printer cannot be opened for change.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Test Printer";
    EXPECT_FALSE(OpenPrinterW(name.data(), &h, &admin));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The setting goes back to 1 before the AddPrinterW calls, so that missing rights are not the
    // reason for their failures.
    ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"1"));

    std::u16string driver = u"Test Driver", missing = u"Missing Driver", port = u"FILE:";
    // The braces zero the fields that are not set here. The structure holds raw pointers into the
    // local strings and is reused by three calls, each with one thing wrong: a name already taken,
    // an unknown driver, then a name with a backslash.
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
    std::u16string second = u"Second";
    info.pPrinterName = second.data();
    info.pDriverName = missing.data();
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
    // A backslash would put the printer's data below another printer's key.
    std::u16string nested = u"Test Printer\\PrinterDriverData";
    info.pPrinterName = nested.data();
    // The known driver is put back so that the name is the only thing left to refuse.
    info.pDriverName = driver.data();
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST(Spooler, PrinterInformationAndEnumeration) {
    TestMachine machine;
    machine.InstallPrinter(u"Beta", u"Test Driver");
    machine.InstallPrinter(u"alpha", u"Test Driver");
    Printer printer(u"Beta");

    std::vector<BYTE> two =
        Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer.h, 2, b, cb, n); });
    PRINTER_INFO_2W info;
    std::memcpy(&info, two.data(), sizeof info);
    EXPECT_EQ(std::u16string(info.pPrinterName), u"Beta");
    EXPECT_EQ(std::u16string(info.pDriverName), u"Test Driver");
    EXPECT_EQ(std::u16string(info.pPortName), u"FILE:");
    EXPECT_TRUE(info.Attributes & PRINTER_ATTRIBUTE_LOCAL);
    // A printer installed without a DEVMODE answers null here rather than a pointer to an empty
    // one.
    EXPECT_EQ(info.pDevMode, nullptr);
    EXPECT_TRUE(Inside(info.pPrintProcessor, two));

    // Levels 1 and 4 keep the printer's name in different structures, so the cast has to follow
    // the level.
    for (DWORD level : {1u, 4u}) {
        std::vector<BYTE> b = Query(
            [&](LPBYTE p, DWORD cb, LPDWORD n) { return GetPrinterW(printer.h, level, p, cb, n); });
        const LPWSTR name = level == 1 ? reinterpret_cast<PRINTER_INFO_1W*>(b.data())->pName
                                       : reinterpret_cast<PRINTER_INFO_4W*>(b.data())->pPrinterName;
        EXPECT_EQ(std::u16string(name), u"Beta");
    }

    // Level 5: the attributes beside the name and port, as per-user settings
    // mark their keys with them.
    std::vector<BYTE> five =
        Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer.h, 5, b, cb, n); });
    PRINTER_INFO_5W info5;
    std::memcpy(&info5, five.data(), sizeof info5);
    EXPECT_EQ(std::u16string(info5.pPrinterName), u"Beta");
    EXPECT_EQ(std::u16string(info5.pPortName), u"FILE:");
    EXPECT_EQ(info5.Attributes, info.Attributes);
    EXPECT_TRUE(Inside(info5.pPortName, five));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer.h, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);

    // Starts at a value the right answer cannot have, so a 2 below proves that the call wrote the
    // count.
    DWORD returned = 9;
    std::vector<BYTE> all = Query([&](LPBYTE b, DWORD cb, LPDWORD n) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, cb, n, &returned);
    });
    ASSERT_EQ(returned, 2u);
    // The fixed-size records stand side by side at the start of the buffer, so they can be indexed
    // as an array.
    auto* list = reinterpret_cast<PRINTER_INFO_4W*>(all.data());
    // The order is alphabetical without case. Beta was installed first and 'B' (0x42) sorts before
    // 'a' (0x61) by code unit, so neither installation order nor a plain comparison would put
    // alpha first.
    EXPECT_EQ(std::u16string(list[0].pPrinterName), u"alpha");
    EXPECT_EQ(std::u16string(list[1].pPrinterName), u"Beta");
}

TEST(Spooler, PrinterDataReadWriteAndErrors) {
    TestMachine machine;
    const std::u16string name = machine.InstallPrinter();
    // Two handles to one printer with different rights: values written through the first are read
    // through the second, which must be refused any change.
    Printer admin(name);
    Printer user(name, PRINTER_ACCESS_USE);

    const BYTE blob[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(SetPrinterDataExW(admin.h, u"PrinterDriverData", u"Blob", REG_BINARY,
                                const_cast<LPBYTE>(blob), sizeof blob),
              ERROR_SUCCESS);
    // Size query with no buffer: type and size, ERROR_MORE_DATA.
    DWORD type = 0, needed = 0;
    // The key and the value are spelled in another case than when they were written, so this also
    // checks that both are found without regard to case.
    EXPECT_EQ(GetPrinterDataExW(user.h, u"printerdriverdata", u"BLOB", &type, nullptr, 0, &needed),
              ERROR_MORE_DATA);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(needed, sizeof blob);
    BYTE out[8] = {};
    // Four bytes for a five-byte value must fail with ERROR_MORE_DATA, not with the
    // ERROR_INSUFFICIENT_BUFFER that Query expects.
    EXPECT_EQ(GetPrinterDataExW(user.h, u"PrinterDriverData", u"Blob", &type, out, 4, &needed),
              ERROR_MORE_DATA);
    ASSERT_EQ(
        GetPrinterDataExW(user.h, u"PrinterDriverData", u"Blob", &type, out, sizeof out, &needed),
        ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(out, blob, sizeof blob), 0);

    // The non-Ex forms use "PrinterDriverData".
    DWORD dword = 0;
    EXPECT_EQ(GetPrinterDataW(user.h, const_cast<LPWSTR>(u"Blob"), &type, out, sizeof out, &needed),
              ERROR_SUCCESS);

    // A missing value and a missing subkey give the same error, while an empty key name is a bad
    // argument.
    struct Case {
        const char16_t* key;
        const char16_t* value;
        DWORD expected;
    } missing[] = {
        {u"PrinterDriverData", u"Nothing", ERROR_FILE_NOT_FOUND},
        {u"PrinterDriverData\\NoKey", u"Blob", ERROR_FILE_NOT_FOUND},
        {u"", u"Blob", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : missing)
        EXPECT_EQ(GetPrinterDataExW(user.h, c.key, c.value, &type, out, sizeof out, &needed),
                  c.expected);

    dword = 5;
    EXPECT_EQ(SetPrinterDataExW(user.h, u"PrinterDriverData", u"D", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&dword), 4),
              ERROR_ACCESS_DENIED);
    // The value exists, so the refusal is about the handle's rights. It must also leave the value
    // in place, as the administrator's delete below still finds it.
    EXPECT_EQ(DeletePrinterDataExW(user.h, u"PrinterDriverData", u"Blob"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetPrinterDataExW(admin.h, u"", u"D", REG_DWORD, reinterpret_cast<LPBYTE>(&dword), 4),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        SetPrinterDataExW(admin.h, nullptr, u"D", REG_DWORD, reinterpret_cast<LPBYTE>(&dword), 4),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DeletePrinterDataExW(admin.h, u"PrinterDriverData", u"Nothing"),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeletePrinterDataExW(admin.h, u"PrinterDriverData", u"blob"), ERROR_SUCCESS);
    EXPECT_EQ(
        GetPrinterDataExW(user.h, u"PrinterDriverData", u"Blob", &type, out, sizeof out, &needed),
        ERROR_FILE_NOT_FOUND);

    // The address of a local variable was not handed out by any open call, so it must be answered
    // with an error instead of being used as a printer.
    EXPECT_EQ(GetPrinterDataExW(reinterpret_cast<HANDLE>(&dword), u"PrinterDriverData", u"Blob",
                                &type, out, sizeof out, &needed),
              ERROR_INVALID_HANDLE);
}

TEST(Spooler, PrinterDataSubKeysAndEnumeration) {
    TestMachine machine;
    const std::u16string name = machine.InstallPrinter();
    Printer printer(name);
    const DWORD size = 4096;
    // An array, so that sizeof counts the terminator: three units of two bytes, 6 bytes stored.
    const WCHAR text[] = u"on";
    // Setting a value is enough to create its subkey; no separate call makes the key. QSBInfo
    // comes first here and second in the sorted list below.
    for (const char16_t* key :
         {u"PrinterDriverData\\QSBInfo", u"PrinterDriverData\\DriverSettings"})
        ASSERT_EQ(
            SetPrinterDataExW(printer.h, key, u"Value", REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(text)), sizeof text),
            ERROR_SUCCESS);
    ASSERT_EQ(SetPrinterDataExW(printer.h, u"PrinterDriverData\\QSBInfo", u"Size", REG_DWORD,
                                reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&size)), 4),
              ERROR_SUCCESS);

    DWORD needed = 0;
    EXPECT_EQ(EnumPrinterKeyW(printer.h, u"PrinterDriverData", nullptr, 0, &needed),
              ERROR_MORE_DATA);
    // The need is in bytes and the vector counts two-byte units. "DriverSettings" and "QSBInfo"
    // with their terminators and the closing null take 15 + 8 + 1 = 24 units, or 48 bytes.
    std::vector<WCHAR> keys(needed / 2);
    ASSERT_EQ(EnumPrinterKeyW(printer.h, u"PrinterDriverData", keys.data(), needed, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(MultiString(keys.data()),
              (std::vector<std::u16string>{u"DriverSettings", u"QSBInfo"}));
    // Here an empty key name is accepted and means the top of the printer's data, unlike in the
    // functions that read and write values. The single name needs 17 + 1 + 1 = 19 units, so it
    // fits in the same 24.
    ASSERT_EQ(EnumPrinterKeyW(printer.h, u"", keys.data(), needed, &needed), ERROR_SUCCESS);
    EXPECT_EQ(MultiString(keys.data()), (std::vector<std::u16string>{u"PrinterDriverData"}));

    DWORD returned = 0;
    EXPECT_EQ(EnumPrinterDataExW(printer.h, u"PrinterDriverData\\QSBInfo", nullptr, 0, &needed,
                                 &returned),
              ERROR_MORE_DATA);
    std::vector<BYTE> values(needed);
    ASSERT_EQ(EnumPrinterDataExW(printer.h, u"PrinterDriverData\\QSBInfo", values.data(), needed,
                                 &needed, &returned),
              ERROR_SUCCESS);
    // Size was written after Value but is listed before it, so the entries come in name order.
    ASSERT_EQ(returned, 2u);
    auto* entries = reinterpret_cast<PRINTER_ENUM_VALUESW*>(values.data());
    EXPECT_EQ(std::u16string(entries[0].pValueName), u"Size");
    EXPECT_EQ(entries[0].dwType, REG_DWORD);
    ASSERT_EQ(entries[0].cbData, 4u);
    EXPECT_EQ(*reinterpret_cast<DWORD*>(entries[0].pData), size);
    EXPECT_EQ(std::u16string(entries[1].pValueName), u"Value");
    // Tests the last byte of the data rather than the first, so a value that starts inside the
    // buffer but runs past its end is caught.
    EXPECT_TRUE(Inside(entries[1].pData + entries[1].cbData - 1, values));

    // Printer data is kept in the registry below the printer's key.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"System\\CurrentControlSet\\Control\\Print\\Printers\\Test "
                            u"Printer\\PrinterDriverData\\QSBInfo",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // The first delete must remove the key together with the two values in it; the second delete
    // and the enumeration then both find nothing.
    EXPECT_EQ(DeletePrinterKeyW(printer.h, u"PrinterDriverData\\QSBInfo"), ERROR_SUCCESS);
    EXPECT_EQ(DeletePrinterKeyW(printer.h, u"PrinterDriverData\\QSBInfo"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(EnumPrinterDataExW(printer.h, u"PrinterDriverData\\QSBInfo", nullptr, 0, &needed,
                                 &returned),
              ERROR_FILE_NOT_FOUND);
}

TEST(Spooler, DeletePrinterDropsItsData) {
    TestMachine machine;
    const std::u16string name = machine.InstallPrinter();
    HANDLE h = nullptr;
    {
        Printer printer(name);
        DWORD v = 1;
        ASSERT_EQ(SetPrinterDataW(printer.h, const_cast<LPWSTR>(u"PRNID"), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&v), 4),
                  ERROR_SUCCESS);
        ASSERT_TRUE(DeletePrinter(printer.h));
        DWORD type = 0, needed = 0;
        // A handle that outlives its printer has to fail, but which error it gives is left open.
        EXPECT_NE(
            GetPrinterDataW(printer.h, const_cast<LPWSTR>(u"PRNID"), &type, nullptr, 0, &needed),
            ERROR_SUCCESS);
    }
    std::u16string n = name;
    EXPECT_FALSE(OpenPrinterW(n.data(), &h, nullptr));
    // Installs a printer under the same name again. Values left behind under the old key would
    // show up through the new handle, so a value that is not found proves they were dropped.
    ASSERT_FALSE(machine.InstallPrinter().empty());
    Printer again(name);
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(again.h, const_cast<LPWSTR>(u"PRNID"), &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND);
}

std::string ReadHostFile(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Spooler, JobsSpoolTheirBytes) {
    TestMachine machine;
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"printuser"));
    const std::u16string name = machine.InstallPrinter();
    Printer printer(name, PRINTER_ACCESS_USE);

    DWORD written = 0;
    // Writing needs a started document; without one nothing is accepted.
    EXPECT_FALSE(WritePrinter(printer.h, const_cast<char*>("x"), 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

    std::u16string docName = u"Report";
    DOC_INFO_1W doc{docName.data(), nullptr, nullptr};
    const DWORD job = StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_EQ(job, 1u);
    // A handle carries one open job at a time. The refused start leaves job 1 running and uses up
    // no number, as the next job below gets id 2.
    EXPECT_EQ(StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    // The pages are 9 and 8 bytes long, which gives the size of 17 and the page count of 2 checked
    // below. The spool file holds them joined with nothing in between.
    for (const char* page : {"page one;", "page two"}) {
        ASSERT_TRUE(StartPagePrinter(printer.h));
        ASSERT_TRUE(WritePrinter(printer.h, const_cast<char*>(page),
                                 static_cast<DWORD>(std::strlen(page)), &written));
        EXPECT_EQ(written, std::strlen(page));
        ASSERT_TRUE(EndPagePrinter(printer.h));
    }
    ASSERT_TRUE(EndDocPrinter(printer.h));
    // The file is named by the job id padded to five digits, and it stays after the job has ended.
    EXPECT_EQ(ReadHostFile(machine.root() + "/c/Windows/System32/spool/PRINTERS/00001.SPL"),
              "page one;page two");

    std::vector<BYTE> two =
        Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetJobW(printer.h, job, 2, b, cb, n); });
    JOB_INFO_2W info;
    std::memcpy(&info, two.data(), sizeof info);
    EXPECT_EQ(info.JobId, job);
    EXPECT_EQ(info.Size, 17u);
    EXPECT_EQ(info.TotalPages, 2u);
    EXPECT_EQ(info.Status, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE);
    EXPECT_EQ(std::u16string(info.pDocument), u"Report");
    EXPECT_EQ(std::u16string(info.pUserName), u"printuser");
    EXPECT_EQ(std::u16string(info.pMachineName), u"KELHOST");
    EXPECT_EQ(std::u16string(info.pDriverName), u"Test Driver");
    EXPECT_GE(info.Submitted.wYear, 2024);

    std::vector<BYTE> one =
        Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetJobW(printer.h, job, 1, b, cb, n); });
    EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(one.data())->TotalPages, 2u);

    // A second job, aborted: its spool file goes with it.
    const DWORD second = StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_EQ(second, 2u);
    ASSERT_TRUE(WritePrinter(printer.h, const_cast<char*>("junk"), 4, &written));
    ASSERT_TRUE(AbortPrinter(printer.h));
    const std::string secondFile = machine.root() + "/c/Windows/System32/spool/PRINTERS/00002.SPL";
    EXPECT_FALSE(std::ifstream(secondFile).good());
    DWORD needed = 0;
    // The aborted job itself is gone too, so its id is now an invalid parameter.
    EXPECT_FALSE(GetJobW(printer.h, second, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A job cancelled while it spools, by this process or another one,
    // before its first write or after some: the next write is refused.
    const DWORD third = StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc));
    // A second handle to the same printer: a job can be cancelled through a handle that did not
    // start it.
    Printer other(name, PRINTER_ACCESS_USE);
    ASSERT_TRUE(SetJobW(other.h, third, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_FALSE(WritePrinter(printer.h, const_cast<char*>("x"), 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    // Each round starts a new job on the same handle with no EndDocPrinter or AbortPrinter, so a
    // cancelled job whose write was refused must not block the next start.
    for (const bool byAnother : {false, true}) {
        const DWORD cancelled = StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(cancelled, 0u);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(WritePrinter(printer.h, const_cast<char*>("y"), 1, &written));
        if (byAnother) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                Printer own(name, PRINTER_ACCESS_USE);
                // The child leaves with _exit so that it does not run the destructors and test
                // code copied from the parent, such as the TestMachine's. Its exit code carries
                // the result back.
                _exit(SetJobW(own.h, cancelled, 0, nullptr, JOB_CONTROL_CANCEL) ? 0 : 1);
            }
            int status = 0;
            // Waiting here makes sure the cancel has happened before the parent's next write.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            ASSERT_TRUE(SetJobW(other.h, cancelled, 0, nullptr, JOB_CONTROL_CANCEL));
        }
        EXPECT_FALSE(WritePrinter(printer.h, const_cast<char*>("x"), 1, &written)) << byAnother;
        EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    }
    // The cancelled job no longer exists, so deleting it fails. Job 1 is finished but still
    // listed, and deleting it also removes its spool file.
    EXPECT_FALSE(SetJobW(other.h, third, 0, nullptr, JOB_CONTROL_DELETE));
    ASSERT_TRUE(SetJobW(other.h, job, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_FALSE(
        std::ifstream(machine.root() + "/c/Windows/System32/spool/PRINTERS/00001.SPL").good());
}

// The status of each of the printer's jobs, by id.
std::vector<std::pair<DWORD, DWORD>> JobStatuses(HANDLE printer) {
    // The first call only asks for the size, so its result is not checked. At most 100 jobs are
    // requested, starting from the first.
    DWORD needed = 0, count = 0;
    EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &count);
    // The extra record keeps the buffer from being empty even when the need is zero.
    std::vector<BYTE> buffer(needed + sizeof(JOB_INFO_1W));
    EXPECT_TRUE(EnumJobsW(printer, 0, 100, 1, buffer.data(), static_cast<DWORD>(buffer.size()),
                          &needed, &count))
        << GetLastError();
    std::vector<std::pair<DWORD, DWORD>> out;
    for (DWORD i = 0; i < count; ++i) {
        JOB_INFO_1W info;
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        out.emplace_back(info.JobId, info.Status);
    }
    return out;
}

TEST(Spooler, JobsOfProcessesThatAreGoneAreMarkedFailedWithoutTheirFiles) {
    TestMachine machine;
    const std::u16string name = machine.InstallPrinter();
    const std::string folder = machine.root() + "/c/Windows/System32/spool/PRINTERS/";
    std::u16string docName = u"Partial";
    DOC_INFO_1W doc{docName.data(), nullptr, nullptr};

    // A process that starts a job, writes part of it and dies.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::u16string n = name;
        HANDLE h = nullptr;
        // Each step has its own exit code, so the status printed on failure tells which one went
        // wrong. On success the child still leaves without ending the document or closing the
        // handle.
        if (!OpenPrinterW(n.data(), &h, nullptr)) _exit(3);
        if (StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) != 1) _exit(4);
        std::string bytes(200000, 'x');
        DWORD written = 0;
        if (!WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written)) _exit(5);
        _exit(0);
    }
    int status = 0;
    // The wait also reaps the child. Until then it would remain as a zombie that still holds its
    // process id.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The process's death alone removes nothing; the partial file is there until the spooler next
    // looks at its jobs.
    EXPECT_TRUE(std::ifstream(folder + "00001.SPL").good());

    // This process's own jobs still spooling are left alone: one open, one
    // whose handle was closed before its end.
    Printer printer(name, PRINTER_ACCESS_USE);
    // The dead process's job took id 1, so the numbering is shared between processes and goes on
    // from there.
    ASSERT_EQ(StartDocPrinterW(printer.h, 1, reinterpret_cast<LPBYTE>(&doc)), 2u);
    {
        Printer closed(name, PRINTER_ACCESS_USE);
        // Closing this handle does not end the job, which is still expected to be spooling below:
        // what counts is whether the process lives, not the handle.
        ASSERT_EQ(StartDocPrinterW(closed.h, 1, reinterpret_cast<LPBYTE>(&doc)), 3u);
    }

    // The list finds the dead process's job: failed, its partial file gone.
    const auto jobs = JobStatuses(printer.h);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0], std::make_pair(DWORD{1}, JOB_STATUS_ERROR));
    EXPECT_EQ(jobs[1], std::make_pair(DWORD{2}, JOB_STATUS_SPOOLING));
    EXPECT_EQ(jobs[2], std::make_pair(DWORD{3}, JOB_STATUS_SPOOLING));
    EXPECT_FALSE(std::ifstream(folder + "00001.SPL").good());
    // The spool file exists as soon as the job starts, before its first write.
    EXPECT_TRUE(std::ifstream(folder + "00002.SPL").good());

    // The open job ends complete with its bytes, counted at its end.
    DWORD written = 0;
    ASSERT_TRUE(StartPagePrinter(printer.h));
    ASSERT_TRUE(WritePrinter(printer.h, const_cast<char*>("abc"), 3, &written));
    ASSERT_TRUE(EndPagePrinter(printer.h));
    ASSERT_TRUE(EndDocPrinter(printer.h));
    EXPECT_EQ(ReadHostFile(folder + "00002.SPL"), "abc");
    // Index 1 is still job 2, because the failed job keeps its place in the list.
    EXPECT_EQ(JobStatuses(printer.h)[1],
              std::make_pair(DWORD{2}, JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE));
}

TEST(Spooler, InjectedFaultsAnswerAsTheFunctionReports) {
    TestMachine machine;
    const std::u16string name = machine.InstallPrinter();
    Printer printer(name);
    DWORD v = 1;
    // The last argument is how many calls fail: the first call gets the error, and the same call
    // right after it succeeds.
    PfInjectFault("SetPrinterDataExW", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(SetPrinterDataExW(printer.h, u"PrinterDriverData", u"v", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&v), 4),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetPrinterDataExW(printer.h, u"PrinterDriverData", u"v", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&v), 4),
              ERROR_SUCCESS);

    // This function returns a BOOL, so the injected error must arrive through GetLastError. The
    // same arguments would otherwise report a buffer that is too small, so the error seen here can
    // only be the injected one.
    PfInjectFault("GetPrinterDriverW", ERROR_NOT_ENOUGH_MEMORY, 1);
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(printer.h, nullptr, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

    // The printer exists, so only the injected fault can make the open fail, and the handle must
    // still be null afterwards.
    PfInjectFault("OpenPrinterW", ERROR_INVALID_PRINTER_NAME, 1);
    HANDLE h = nullptr;
    std::u16string n = name;
    EXPECT_FALSE(OpenPrinterW(n.data(), &h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(h, nullptr);
}

}  // namespace
