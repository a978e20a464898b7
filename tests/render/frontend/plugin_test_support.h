// What the core driver hands the render plug-in, played by the tests: its
// driver object with the driver helper and the core helper behind it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/printcore.h"
#include "platform/printoem.h"
#include "platform/spooler.h"
#include "render/frontend/render_plugin.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace rendertest {

// A Unidrv core helper over the small core-driver fixture, with one
// reference for the caller.
inline IPrintCoreHelperUni* MakeCoreHelper(TestMachine& machine) {
    for (const char* name : {"small.gpd", "small_media.gpdi"}) {
        std::ifstream in(std::filesystem::path(KEL_FIXTURES_DIR) / "coredriver" / name,
                         std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::u16string wide(name, name + std::char_traits<char>::length(name));
        EXPECT_TRUE(machine.WriteDriverFile(wide, bytes.str()));
    }
    IUnknown* helper = nullptr;
    EXPECT_EQ(
        PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                           u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\small.gpd", &helper),
        S_OK);
    if (helper == nullptr) return nullptr;
    void* uni = nullptr;
    EXPECT_EQ(helper->QueryInterface(IID_IPrintCoreHelperUni, &uni), S_OK);
    helper->Release();
    return static_cast<IPrintCoreHelperUni*>(uni);
}

// The object given to PublishDriverInterface: it is the driver helper and
// answers the core helper it was made with.  Its spool writes are kept.
class FakeDriverObject : public IPrintOemDriverUni {
  public:
    explicit FakeDriverObject(IPrintCoreHelperUni* core) : core_(core) {}
    ~FakeDriverObject() {
        if (core_ != nullptr) core_->Release();
    }
    FakeDriverObject(const FakeDriverObject&) = delete;
    FakeDriverObject& operator=(const FakeDriverObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IPrintCoreHelperUni && core_ != nullptr) {
            core_->AddRef();
            *ppv = core_;
            return S_OK;
        }
        if ((riid == IID_IUnknown || riid == IID_IPrintOemDriverUni) && !refuseDriverHelper) {
            AddRef();
            *ppv = static_cast<IPrintOemDriverUni*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override { return static_cast<ULONG>(--refs_); }
    HRESULT DrvWriteSpoolBuf(PDEVOBJ, PVOID buffer, DWORD size, DWORD* written) override {
        const DWORD taken = std::min(size, acceptAtMost);
        spooled.append(static_cast<const char*>(buffer), taken);
        if (written != nullptr) *written = taken;
        return S_OK;
    }

    IPrintCoreHelperUni* core() const { return core_; }
    int refs() const { return refs_; }

    std::string spooled;
    DWORD acceptAtMost = 0xFFFFFFFF;
    bool refuseDriverHelper = false;

  private:
    IPrintCoreHelperUni* core_;
    int refs_ = 1;
};

// A new render plug-in object from the module's class factory.
inline IPrintOemUni3* NewRenderPlugin() {
    void* object = nullptr;
    EXPECT_EQ(Zqpf::RenderGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &object), S_OK);
    if (object == nullptr) return nullptr;
    auto* factory = static_cast<IClassFactory*>(object);
    void* plugin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, &plugin), S_OK);
    factory->Release();
    return static_cast<IPrintOemUni3*>(plugin);
}

// The sample printer installed in a machine and set up as the core driver
// sets up a render plug-in: the printer opened, its Unidrv core driver
// played over the printer's GPD, a plug-in published to the driver object
// and its DevMode entry registered with the core driver.
class SamplePrinterPlugin {
  public:
    static constexpr const char16_t* kDriverFolder =
        u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

    SamplePrinterPlugin() = default;
    SamplePrinterPlugin(const SamplePrinterPlugin&) = delete;
    SamplePrinterPlugin& operator=(const SamplePrinterPlugin&) = delete;
    ~SamplePrinterPlugin() { Stop(); }

    void Start(TestMachine& machine) {
        ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        std::u16string name = u"Larkfield LC-450";
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
        IUnknown* core = nullptr;
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                     (std::u16string(kDriverFolder) + u"lc450.gpd").c_str(), &core),
                  S_OK);
        void* uni = nullptr;
        ASSERT_EQ(core->QueryInterface(IID_IPrintCoreHelperUni, &uni), S_OK);
        helper = core;
        driver = std::make_unique<FakeDriverObject>(static_cast<IPrintCoreHelperUni*>(uni));
        plugin = NewRenderPlugin();
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->PublishDriverInterface(driver.get()), S_OK);
        IPrintOemUni3* entry = plugin;
        ASSERT_EQ(PfCoreDriverSetPlugInDevMode(helper, printer,
                                               [entry](DWORD mode, POEMDMPARAM param) {
                                                   return entry->DevMode(mode, param);
                                               }),
                  S_OK);
    }
    // Undoes Start in reverse order; what Start did not get to is skipped.
    void Stop() {
        if (helper != nullptr && printer != nullptr)
            PfCoreDriverSetPlugInDevMode(helper, printer, {});
        if (plugin != nullptr) plugin->Release();
        plugin = nullptr;
        driver.reset();
        if (helper != nullptr) helper->Release();
        helper = nullptr;
        if (printer != nullptr) ClosePrinter(printer);
        printer = nullptr;
    }

    HANDLE printer = nullptr;
    IUnknown* helper = nullptr;
    std::unique_ptr<FakeDriverObject> driver;
    IPrintOemUni3* plugin = nullptr;
};

}  // namespace rendertest
