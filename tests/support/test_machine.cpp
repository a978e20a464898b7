/*
 * Gives a test its own machine root in a temporary folder and fills it through the spooler calls
 * of the platform layer. The constructor makes the folder and hands it to PfSetMachineRoot, so it
 * has to run before the test touches the platform. InstallPrinter then works in a fixed order:
 * driver files, the driver that lists them, the printer that names the driver. Failures are
 * recorded with ADD_FAILURE, which lets the function go on to return an empty result.
 */
#include "support/test_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/machine.h"
#include "platform/spooler.h"

namespace {

// Test-only narrowing of file names: ASCII and the BMP are enough here.
std::string ToUtf8(const std::u16string& text) {
    std::string out;
    // Units from 0x800 up take three bytes: 0x20AC becomes E2 82 AC.
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

TestMachine::TestMachine() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/kel-test-machine-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer that ends in
    // a zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary machine root from " << pattern;
        // The root stays empty here, which tells the destructor that there is nothing to remove.
        return;
    }
    root_ = buffer.data();
    PfSetMachineRoot(root_);
}

TestMachine::~TestMachine() {
    if (root_.empty()) return;
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::string TestMachine::driverFolder() const {
    return root_ + "/c/Windows/System32/spool/drivers/x64/3/";
}

bool TestMachine::WriteDriverFile(const std::u16string& name, const std::string& content) const {
    // The error is not looked at here: without the folder the stream does not open, and the result
    // is false.
    std::error_code ec;
    std::filesystem::create_directories(driverFolder(), ec);
    std::ofstream out(driverFolder() + ToUtf8(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

std::u16string TestMachine::InstallPrinter(const std::u16string& printerName,
                                           const std::u16string& driverName,
                                           const std::vector<TestDriverFile>& dependentFiles,
                                           const TestDriverOptions& options) {
    for (const std::u16string* main :
         {&options.driverPath, &options.dataFile, &options.configFile, &options.helpFile}) {
        if (main->empty()) continue;
        // A file already present is kept, so a test can write its own data file with
        // WriteDriverFile before it installs the printer.
        if (!std::filesystem::exists(driverFolder() + ToUtf8(*main)) &&
            !WriteDriverFile(*main, {})) {
            ADD_FAILURE() << "cannot write driver file " << ToUtf8(*main);
            return {};
        }
    }
    // The names form one block, each ended by a zero and the list by one more: "a.dll\0b.dll\0\0".
    std::u16string dependents;
    for (const TestDriverFile& file : dependentFiles) {
        if (!WriteDriverFile(file.name, file.content)) {
            ADD_FAILURE() << "cannot write driver file " << ToUtf8(file.name);
            return {};
        }
        dependents += file.name;
        dependents += u'\0';
    }
    dependents += u'\0';

    // The spooler takes non-const strings; keep writable copies.
    std::u16string name = driverName, environment = PF_DRIVER_ENVIRONMENT;
    std::u16string driverPath = options.driverPath, dataFile = options.dataFile,
                   configFile = options.configFile, helpFile = options.helpFile;
    std::u16string dataType = u"RAW";
    // The pointers lead into the local copies above, which have to live until the spooler call
    // returns. An empty name is passed as null, meaning no such file.
    auto field = [](std::u16string& s) { return s.empty() ? nullptr : s.data(); };

    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = name.data();
    driver.pEnvironment = environment.data();
    driver.pDriverPath = field(driverPath);
    driver.pDataFile = field(dataFile);
    driver.pConfigFile = field(configFile);
    driver.pHelpFile = field(helpFile);
    driver.pDependentFiles = dependentFiles.empty() ? nullptr : dependents.data();
    driver.pDefaultDataType = dataType.data();
    // The level tells the spooler how to read the untyped pointer, so 3 has to go with
    // DRIVER_INFO_3W, as 2 goes with PRINTER_INFO_2W below.
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) {
        ADD_FAILURE() << "AddPrinterDriverW failed with " << GetLastError();
        return {};
    }

    std::u16string printer = printerName, port = options.portName;
    PRINTER_INFO_2W info{};
    info.pPrinterName = printer.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    info.pDatatype = dataType.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (handle == nullptr) {
        ADD_FAILURE() << "AddPrinterW failed with " << GetLastError();
        return {};
    }
    // Only the handle is given up; the printer stays installed, and callers open it by the
    // returned name.
    ClosePrinter(handle);
    return printerName;
}
