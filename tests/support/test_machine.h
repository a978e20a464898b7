// A fresh machine for one test: a new temporary machine root that the
// platform layer uses while the object lives, removed with everything in it
// when the object goes.  Tests never see each other's registry, printers or
// files, so they can run in parallel.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One file of a test driver: its name in the driver folder and its bytes.
struct TestDriverFile {
    TestDriverFile(const char16_t* fileName) : name(fileName) {}
    TestDriverFile(std::u16string fileName, std::string bytes = {})
        : name(std::move(fileName)), content(std::move(bytes)) {}
    std::u16string name;
    std::string content;
};

// The driver's main files; each is written empty into the driver folder unless
// a file of that name is already there.
struct TestDriverOptions {
    std::u16string driverPath = u"kelrender.dll";
    std::u16string dataFile = u"test.gpd";
    std::u16string configFile = u"kelui.dll";
    std::u16string helpFile;
    std::u16string portName = u"FILE:";
};

class TestMachine {
  public:
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // Host path of the machine root (no trailing slash).
    const std::string& root() const { return root_; }
    // Host path of the driver folder, with a trailing slash.
    std::string driverFolder() const;
    // Writes a file into the driver folder (host side, as the host program's
    // installer would copy it); false when it cannot be written.
    bool WriteDriverFile(const std::u16string& name, const std::string& content) const;

    // Installs a driver with the given dependent files (written into the
    // driver folder first) and a printer that uses it.  Returns the printer's
    // name, or an empty string (and a test failure) when installing failed.
    std::u16string InstallPrinter(const std::u16string& printerName = u"Test Printer",
                                  const std::u16string& driverName = u"Test Driver",
                                  const std::vector<TestDriverFile>& dependentFiles = {},
                                  const TestDriverOptions& options = {});

  private:
    std::string root_;
};
