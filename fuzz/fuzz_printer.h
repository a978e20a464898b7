// The printer of the fuzz targets that need one: its driver ("Fuzz Driver",
// the two plug-ins and test.gpd, which the caller has written into the
// driver folder) and the local printer "Fuzz Printer" on it, added to the
// process's machine and opened with every access.  Aborts when the platform
// refuses any step, since no input could be fuzzed then.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/spooler.h"

namespace fuzzprinter {

inline HANDLE AddAndOpenPrinter() {
    std::u16string driverName = u"Fuzz Driver", environment = PF_DRIVER_ENVIRONMENT;
    std::u16string driverPath = u"kelrender.dll", dataFile = u"test.gpd", configFile = u"kelui.dll",
                   dataType = u"RAW";
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pEnvironment = environment.data();
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = dataFile.data();
    driver.pConfigFile = configFile.data();
    driver.pDefaultDataType = dataType.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) std::abort();
    std::u16string printerName = u"Fuzz Printer", port = u"FILE:";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    info.pDatatype = dataType.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (added == nullptr) std::abort();
    ClosePrinter(added);
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName.data(), &printer, &defaults)) std::abort();
    return printer;
}

}  // namespace fuzzprinter
