// Several writers of one printer's data at once: every completed write must
// be there afterwards, whether the writers are threads or processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

constexpr int kValuesPerWriter = 150;

std::u16string ValueName(int writer, int i) {
    std::string n = "W" + std::to_string(writer) + "_" + std::to_string(i);
    return std::u16string(n.begin(), n.end());
}

// Writes the writer's values; the number of writes that failed.
int WriteValues(const std::u16string& printerName, int writer) {
    std::u16string name = printerName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &defaults)) return kValuesPerWriter;
    int failed = 0;
    for (int i = 0; i < kValuesPerWriter; ++i) {
        DWORD value = static_cast<DWORD>(writer * 100000 + i);
        const std::u16string key = i % 2 ? u"PrinterDriverData" : u"PrinterDriverData\\Sub";
        if (SetPrinterDataExW(printer, key.c_str(), ValueName(writer, i).c_str(), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&value), sizeof value) != ERROR_SUCCESS)
            ++failed;
    }
    ClosePrinter(printer);
    return failed;
}

void ExpectAllValues(const std::u16string& printerName, int writers) {
    std::u16string name = printerName;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    int missing = 0;
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            DWORD value = 0, type = 0, needed = 0;
            const std::u16string key = i % 2 ? u"PrinterDriverData" : u"PrinterDriverData\\Sub";
            if (GetPrinterDataExW(printer, key.c_str(), ValueName(w, i).c_str(), &type,
                                  reinterpret_cast<LPBYTE>(&value), sizeof value,
                                  &needed) != ERROR_SUCCESS ||
                value != static_cast<DWORD>(w * 100000 + i))
                ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
    ClosePrinter(printer);
}

// Makes `change` on a printer handle of its own in a child process, which
// must answer success.
template <typename Change>
void InChild(std::u16string name, Change&& change) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE own = nullptr;
        if (!OpenPrinterW(name.data(), &own, &admin)) ::_exit(2);
        ::_exit(change(own) == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SpoolerConcurrency, TwoProcessesWritingOnePrintersData) {
    TestMachine machine;
    const std::u16string printer = machine.InstallPrinter();
    ASSERT_FALSE(printer.empty());
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ::_exit(WriteValues(printer, writer) == 0 ? 0 : 1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid;
    }
    ExpectAllValues(printer, 2);
}

TEST(SpoolerConcurrency, ThreadsOfOneProcess) {
    TestMachine machine;
    const std::u16string printer = machine.InstallPrinter();
    std::vector<int> failed(3, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w)
        threads.emplace_back([&, w] { failed[w] = WriteValues(printer, w); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, std::vector<int>(3, 0));
    ExpectAllValues(printer, 3);
}

}  // namespace

// A process that has read a value (and may keep it) reads another process's
// change to it, and its removal, at once; so for a key of values.
TEST(SpoolerConcurrency, ValueChangedByAnotherProcessIsReadAtOnce) {
    TestMachine machine;
    std::u16string name = machine.InstallPrinter();
    ASSERT_FALSE(name.empty());
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    auto read = [&](DWORD* value) {
        DWORD type = 0, needed = 0;
        *value = 0;
        return GetPrinterDataExW(printer, u"PrinterDriverData", u"Shared", &type,
                                 reinterpret_cast<LPBYTE>(value), sizeof *value, &needed);
    };
    auto inChild = [&](auto&& change) { InChild(name, change); };
    DWORD value = 0;
    EXPECT_EQ(read(&value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(read(&value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    for (DWORD written : {7u, 8u}) {
        inChild([&](HANDLE own) {
            DWORD v = written;
            return SetPrinterDataExW(own, u"PrinterDriverData", u"Shared", REG_DWORD,
                                     reinterpret_cast<LPBYTE>(&v), sizeof v);
        });
        for (int again = 0; again < 2; ++again) {
            ASSERT_EQ(read(&value), static_cast<DWORD>(ERROR_SUCCESS));
            EXPECT_EQ(value, written);
        }
    }
    inChild([&](HANDLE own) { return DeletePrinterDataExW(own, u"PrinterDriverData", u"Shared"); });
    EXPECT_EQ(read(&value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // This process's own write is read back at once too.
    DWORD mine = 9;
    ASSERT_EQ(SetPrinterDataExW(printer, u"PrinterDriverData", u"Shared", REG_DWORD,
                                reinterpret_cast<LPBYTE>(&mine), sizeof mine),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(read(&value), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value, 9u);

    // A read finds the data keys it found (or found missing) before without
    // walking to them again: another process making a key, removing it or
    // making it anew is seen at once, for values read before and new ones.
    const char16_t* key = u"PrinterDriverData\\Later";
    auto readLater = [&](const char16_t* valueName, DWORD* value) {
        DWORD type = 0, needed = 0;
        *value = 0;
        return GetPrinterDataExW(printer, key, valueName, &type, reinterpret_cast<LPBYTE>(value),
                                 sizeof *value, &needed);
    };
    auto write = [&](DWORD written) {
        inChild([&](HANDLE own) {
            DWORD v = written;
            return SetPrinterDataExW(own, key, u"A", REG_DWORD, reinterpret_cast<LPBYTE>(&v),
                                     sizeof v);
        });
    };
    // The key is missing: each value of it, read twice, is missing.
    for (const char16_t* valueName : {u"A", u"A", u"B", u"B"})
        EXPECT_EQ(readLater(valueName, &value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    for (DWORD written : {5u, 6u}) {
        write(written);
        ASSERT_EQ(readLater(u"A", &value), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(value, written);
        // Another value of the key, never read at this state.
        EXPECT_EQ(readLater(u"C", &value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        inChild([&](HANDLE own) { return DeletePrinterKeyW(own, key); });
        EXPECT_EQ(readLater(u"A", &value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(readLater(u"B", &value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    ClosePrinter(printer);
}
