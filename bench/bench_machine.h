// A machine of the benchmark's own: a fresh machine root and a printer whose
// driver is made of files the benchmark writes.  Failures end the program,
// since a benchmark without its printer measures nothing.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/spooler.h"

namespace benchmachine {

[[noreturn]] inline void Die(const char* step) {
    std::fprintf(stderr, "benchmark: %s failed\n", step);
    std::abort();
}

// Makes "/tmp/kel-bench-<tag>-XXXXXX", chooses it as the machine root and
// answers its host path.
inline std::string MakeRoot(const std::string& tag) {
    std::string pattern = "/tmp/kel-bench-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) Die("making the machine root");
    PfSetMachineRoot(pattern);
    return pattern;
}

// Host path of the machine's driver folder, with its trailing slash.
inline std::string DriverFolder(const std::string& root) {
    return root + "/c/Windows/System32/spool/drivers/x64/3/";
}

// Registers a driver whose files are already in the driver folder
// ("render.dll" and "ui.dll" as driver and configuration file, `dataFile`,
// then `dependents` in order) and a local printer for it.
inline void InstallPrinter(const std::u16string& printerName, const std::u16string& driverName,
                           const std::u16string& dataFile,
                           const std::vector<std::u16string>& dependents) {
    std::u16string name = driverName, environment = PF_DRIVER_ENVIRONMENT;
    std::u16string driverPath = u"render.dll", data = dataFile, config = u"ui.dll";
    std::u16string files;
    for (const std::u16string& f : dependents) {
        files += f;
        files.push_back(u'\0');
    }
    files.push_back(u'\0');
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = name.data();
    driver.pEnvironment = environment.data();
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = data.data();
    driver.pConfigFile = config.data();
    driver.pDependentFiles = files.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) Die("adding the driver");
    std::u16string printer = printerName, port = u"FILE:";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printer.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!added) Die("adding the printer");
    ClosePrinter(added);
}

}  // namespace benchmachine
