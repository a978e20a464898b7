// A fresh machine with an opened printer, a description built from inline
// text (with the sample model's string library beside it), and core-driver
// helpers made from the core-driver fixtures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/printcore.h"
#include "platform/spooler.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace dmtest {

namespace fs = std::filesystem;

inline std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline fs::path SampleModelFolder() { return fs::path(KEL_BUILT_MODELS_DIR) / "lc450"; }

// A copy of the built sample model, in `folder`, whose manifest lists the
// PPD among the driver's files (the sample's own manifest does not list it
// yet); the host path of the copy.
inline std::string SampleModelWithPpd(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy(SampleModelFolder(), folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string manifest = ReadFile(folder / "model.ini");
    const std::string key = "DependentFiles=";
    const size_t at = manifest.find(key);
    if (at != std::string::npos && manifest.find("lc450.ppd") == std::string::npos)
        manifest.insert(at + key.size(), "lc450.ppd;");
    std::ofstream(folder / "model.ini", std::ios::binary | std::ios::trunc) << manifest;
    return folder.string();
}

inline const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// The sample printer installed from a copy of the model that lists its PPD
// (see SampleModelWithPpd), and opened with `access` (none asked for when
// 0); the caller closes it.
inline void InstallSampleWithPpd(const TestMachine& machine, HANDLE* printer,
                                 ACCESS_MASK access = 0) {
    const ProcessResult r =
        RunKelhost(machine.root(),
                   {"install", "--model", SampleModelWithPpd(fs::path(machine.root()) / "model")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::u16string name = u"Larkfield LC-450";
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = access;
    ASSERT_TRUE(OpenPrinterW(name.data(), printer, access != 0 ? &defaults : nullptr));
}

// Wide answer data as text (the terminator not included).
inline std::u16string WideData(const BYTE* data, DWORD size) {
    if (data == nullptr || size < 2) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(data), size / 2 - 1);
}

// Opens the installed printer `name` with all access.
inline bool OpenWithAllAccess(const std::u16string& name, HANDLE* printer) {
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    return OpenPrinterW(const_cast<LPWSTR>(name.c_str()), printer, &defaults) != FALSE;
}

// The description of `text` in C:\dxd\model.dxd of the machine; with
// `strings`, the built sample model's string library beside it.
inline std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> DescribeText(const TestMachine& machine,
                                                                         const std::string& text,
                                                                         bool strings = false) {
    const fs::path folder = fs::path(machine.root()) / "c" / "dxd";
    fs::create_directories(folder);
    std::ofstream(folder / "model.dxd", std::ios::binary) << Crlf(text);
    const fs::path library = SampleModelFolder() / "lc450str.dll";
    if (strings && fs::exists(library) && !fs::exists(folder / "lc450str.dll"))
        fs::copy_file(library, folder / "lc450str.dll");
    Zqpf::CDxdTree tree(u"C:\\dxd\\model.dxd");
    auto description = std::make_unique<Zqpf::CDeviceDescription_PlugIn_bin>(
        Zqpf::CDxdImage::Build(tree.GetRootNode()));
    description->SetBaseFolder(u"C:\\dxd\\model.dxd");
    return description;
}

// Writes the core-driver file `file` of the driver folder, makes the helper
// of `kind` over it (the caller releases it) and its default DEVMODE, and
// hands both to `manager` as the plug-in's core driver does.
inline void ConnectCoreDriver(const TestMachine& machine, PfCoreDriverKind kind,
                              const std::u16string& file, const std::string& text,
                              Zqpf::CDeviceModelMgr& manager, IUnknown** helper,
                              std::vector<BYTE>& devmode) {
    ASSERT_TRUE(machine.WriteDriverFile(file, text));
    const std::u16string path = kDriverFolder + file;
    ASSERT_EQ(PfCreateCoreHelper(kind, path.c_str(), helper), S_OK);
    ASSERT_EQ(PfCoreDriverDefaultDevmode(*helper, devmode), S_OK);
    if (kind == PfCoreDriverKind::Unidrv) {
        IPrintCoreHelperUni* uni = nullptr;
        ASSERT_EQ(
            (*helper)->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
            S_OK);
        uni->Release();
        manager.SetCoreHelperUni(uni);
    } else {
        IPrintCoreHelperPS* ps = nullptr;
        ASSERT_EQ((*helper)->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
                  S_OK);
        ps->Release();
        manager.SetCoreHelperPS(ps);
    }
    manager.SetPublicModelSource(reinterpret_cast<DEVMODEW*>(devmode.data()));
}

// Gives `manager` its description and printer, and starts it in `initMode`
// with the printer's stored settings, as the plug-in does.
inline void StartManager(Zqpf::CDeviceModelMgr& manager,
                         Zqpf::CDeviceDescription_PlugIn_bin* description, HANDLE printer,
                         BYTE initMode) {
    manager.SetDescription(description);
    manager.SetPrinterHandle(printer);
    ASSERT_EQ(manager.Initialize(initMode), S_OK);
    ASSERT_EQ(manager.LoadSettings(printer, 4, true, false), S_OK);
}

class PrinterFixture {
  public:
    PrinterFixture() { EXPECT_TRUE(OpenWithAllAccess(machine_.InstallPrinter(), &printer_)); }
    ~PrinterFixture() {
        for (auto held = held_.rbegin(); held != held_.rend(); ++held) (*held)->Release();
        if (printer_) ClosePrinter(printer_);
    }
    PrinterFixture(const PrinterFixture&) = delete;
    PrinterFixture& operator=(const PrinterFixture&) = delete;

    // The description of `text` in C:\dxd\model.dxd, with the sample
    // model's string library in the same folder.
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> Describe(const std::string& text) {
        const fs::path library = SampleModelFolder() / "lc450str.dll";
        EXPECT_TRUE(fs::is_regular_file(library)) << "the sample model is not built: " << library;
        return DescribeText(machine_, text, true);
    }

    // A core-driver helper over the core-driver fixture of that kind
    // (small.gpd or small.ppd); the caller releases it.
    IUnknown* CoreHelper(PfCoreDriverKind kind) {
        for (const char* name : {"small.gpd", "small_media.gpdi", "small.ppd"}) {
            const std::string bytes = ReadFile(fs::path(KEL_FIXTURES_DIR) / "coredriver" / name);
            EXPECT_TRUE(machine_.WriteDriverFile(Zqpf::Utf8ToWide(name), bytes));
        }
        const std::u16string path =
            kDriverFolder + (kind == PfCoreDriverKind::Unidrv ? u"small.gpd" : u"small.ppd");
        IUnknown* helper = nullptr;
        EXPECT_EQ(PfCreateCoreHelper(kind, path.c_str(), &helper), S_OK);
        return helper;
    }

    // The Unidrv helper over small.gpd, held by the fixture until its end.
    IPrintCoreHelperUni* UniHelper() {
        IUnknown* helper = CoreHelper(PfCoreDriverKind::Unidrv);
        if (helper == nullptr) return nullptr;
        held_.push_back(helper);
        IPrintCoreHelperUni* uni = nullptr;
        EXPECT_EQ(helper->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
                  S_OK);
        if (uni != nullptr) held_.push_back(uni);
        return uni;
    }

    HANDLE printer() const { return printer_; }
    const TestMachine& machine() const { return machine_; }

  private:
    TestMachine machine_;
    HANDLE printer_ = nullptr;
    std::vector<IUnknown*> held_;
};

}  // namespace dmtest
