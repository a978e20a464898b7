// The user-interface plug-in object, its class factory and the module's
// exports, as a core driver meets them.

#include "ui/entry/ui_plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/system/printer_data.h"
#include "platform/devcaps_query.h"
#include "platform/docevent.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/printcore.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "support/run_process.h"
#include "support/sample_model_copy.h"
#include "support/test_machine.h"
#include "ui/docevent/doc_event.h"

namespace {

using namespace Zqpf;

// Checks the plug-in from the outside in: first the built library through its two exported
// functions, then the object made by the factory in this process, then the same object with an
// installed printer and a core driver, and last the delayed unload of the module. Reference
// counts, the live-object count and the unload answer are followed through each creation and
// release. Several settings belong to the whole process (driver kind, provider and sheet makers,
// unload services, log state), so a test that changes one puts it back before the next test runs.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr DWORD kSignature = 0x5A515046;  // 'ZQPF'

// ---- Exports of the built library -------------------------------------------------

class UiLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here and not at a later call, and RTLD_LOCAL
        // keeps the library's names out of the global lookup.
        module_ = dlopen(KEL_UI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(module_, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed load, so the handle may still be null.
        if (module_ != nullptr) dlclose(module_);
    }

    void* module_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

// These are functions the library has inside, two of them under their mangled C++ names. dlsym
// must not find them, which shows they are hidden from a loader.
TEST_F(UiLibrary, ExportsOnlyTheTwoEntryPoints) {
    EXPECT_EQ(dlsym(module_, "_ZN4Zqpf16UiGetClassObjectERK5_GUIDS2_PPv"), nullptr);
    EXPECT_EQ(dlsym(module_, "_ZN4Zqpf20GetUiLiveObjectCountEv"), nullptr);
    EXPECT_EQ(dlsym(module_, "DispatchDocumentEvent"), nullptr);
}

TEST_F(UiLibrary, ClassObjectOfTheTwoClassesOnly) {
    EXPECT_EQ(getClassObject_(CLSID_OEMUI, IID_IClassFactory, nullptr), E_POINTER);
    // A non-null start value: the null expected below must have been written by the failing call.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(0x1);
    // The class is known but the interface is not one a factory has, so the error differs from
    // that for an unknown class.
    EXPECT_EQ(getClassObject_(CLSID_OEMUI, IID_IPrintOemUI2, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // The count for each class runs 1 from the creation, 2 after the first query, 1 after the
    // first release. The refused query adds nothing, so the last release reaches 0.
    for (const GUID* clsid : {&CLSID_OEMUI, &CLSID_OEMPTPROVIDER}) {
        ASSERT_EQ(getClassObject_(*clsid, IID_IClassFactory, &object), S_OK);
        auto* factory = static_cast<IClassFactory*>(object);
        void* again = nullptr;
        EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &again), S_OK);
        // COM requires the same address for each IUnknown query on one object, since callers
        // compare it to tell objects apart.
        EXPECT_EQ(again, object);
        // The caller holds one reference, the query the second.
        EXPECT_EQ(factory->Release(), 1u);
        EXPECT_EQ(factory->QueryInterface(IID_IPrintOemUI, &again), E_NOINTERFACE);
        EXPECT_EQ(again, nullptr);
        EXPECT_EQ(factory->Release(), 0u);
    }
}

TEST_F(UiLibrary, UnloadOnlyWithoutObjectsAndLocks) {
    void* object = nullptr;
    ASSERT_EQ(getClassObject_(CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    // A held factory does not keep the library loaded; only objects made by it and server locks
    // do.
    EXPECT_EQ(canUnloadNow_(), S_OK);

    void* plugin = reinterpret_cast<void*>(0x1);
    // Any outer object is refused, so the factory itself serves as one here.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IPrintOemUI2, &plugin), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(plugin, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, nullptr), E_POINTER);
    // An interface neither the plug-in object nor the print-ticket provider
    // answers finds none, and the objects of the failed queries are gone.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &plugin), E_NOINTERFACE);
    EXPECT_EQ(canUnloadNow_(), S_OK);

    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, &plugin), S_OK);
    // Requested as IID_IPrintOemUI but used as IPrintOemUI2. That works because the object answers
    // both ids with the same address, as a test below checks.
    auto* oem = static_cast<IPrintOemUI2*>(plugin);
    // One living plug-in object is enough to turn the answer to S_FALSE, and its last release
    // turns it back.
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    DWORD signature = 0;
    DWORD needed = 0;
    EXPECT_EQ(oem->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed), S_OK);
    EXPECT_EQ(signature, kSignature);
    EXPECT_EQ(oem->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);

    // A lock holds the library without any plug-in object; the matching unlock must bring the
    // count back to nothing.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    factory->Release();
}

// ---- The object in this process ----------------------------------------------------

struct PluginRelease {
    // unique_ptr calls its deleter only for a non-null pointer, so no check is needed here.
    void operator()(IPrintOemUI2* plugin) const { plugin->Release(); }
};
using PluginPtr = std::unique_ptr<IPrintOemUI2, PluginRelease>;

// Returns a plug-in whose single reference belongs to the PluginPtr; the factory is let go because
// the object does not need it. The checks are EXPECT, since ASSERT can only be used in a function
// returning void.
PluginPtr NewPlugin() {
    void* object = nullptr;
    EXPECT_EQ(UiGetClassObject(CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    void* plugin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, &plugin), S_OK);
    factory->Release();
    return PluginPtr(static_cast<IPrintOemUI2*>(plugin));
}

// A borrowed view of the same object: no reference is added, so it is valid only as long as the
// PluginPtr. The cast is unchecked and relies on the factory in this process making an IOemUI.
IOemUI* Object(const PluginPtr& plugin) { return static_cast<IOemUI*>(plugin.get()); }

// An interface that only the print-ticket provider answers.
PF_DEFINE_GUID(kProviderIid, 0x1C0FFEE0, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
               0x0A);

// A provider of the second class, counted as a living object.
class FakeProvider : public IUnknown {
  public:
    // The matching UiObjectDestroyed stands in Release, so the module's live count covers the
    // provider for exactly its lifetime.
    FakeProvider() { UiObjectCreated(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // The output was nulled just before, so a refused query leaves no stale pointer behind.
        if (riid != IID_IUnknown && riid != kProviderIid) return E_NOINTERFACE;
        AddRef();
        *ppv = this;
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        // The new count is kept in a local because refs_ is gone once the object has deleted
        // itself.
        LONG refs = --refs_;
        if (refs == 0) {
            UiObjectDestroyed();
            delete this;
        }
        return static_cast<ULONG>(refs);
    }

  private:
    // Private, so outside code can neither delete the object nor put one on the stack; it ends
    // through Release.
    virtual ~FakeProvider() = default;
    // Starts at 1, the reference handed to whoever created the object.
    std::atomic<LONG> refs_{1};
};

IUnknown* MakeFakeProvider() { return new FakeProvider(); }

// The provider interface is asked of the factory under each known driver kind. Unknown and Unidrv
// make a provider, while PostScript gives E_NOINTERFACE although the maker is installed.
TEST(UiPlugin, FactoryServesTheProviderUnlessThePostScriptDriverIsKnown) {
    SetUiPrintTicketProviderMaker(&MakeFakeProvider);
    void* object = nullptr;
    ASSERT_EQ(UiGetClassObject(CLSID_OEMPTPROVIDER, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    // Taken as a base because other objects may be alive in this process; the checks look at the
    // change, not at 0.
    const LONG before = GetUiLiveObjectCount();
    struct Case {
        LONG kind;
        HRESULT hr;
    };
    for (Case c : {Case{kUiCoreKindUnknown, S_OK}, Case{kUiCoreKindUnidrv, S_OK},
                   Case{kUiCoreKindPostScript, E_NOINTERFACE}}) {
        SetUiCoreDriverKind(c.kind);
        void* provider = reinterpret_cast<void*>(0x1);
        ASSERT_EQ(factory->CreateInstance(nullptr, kProviderIid, &provider), c.hr) << c.kind;
        if (c.hr == S_OK) {
            // Just one more object: the plug-in object that the factory may have tried for this
            // interface must already be gone.
            EXPECT_EQ(GetUiLiveObjectCount(), before + 1);
            static_cast<IUnknown*>(provider)->Release();
        } else {
            EXPECT_EQ(provider, nullptr);
        }
        // Neither the plug-in object nor the provider outlives its query.
        EXPECT_EQ(GetUiLiveObjectCount(), before);
    }
    SetUiCoreDriverKind(kUiCoreKindUnknown);
    factory->Release();
    // The maker is shared by the process, so it is taken out again for the tests that follow.
    SetUiPrintTicketProviderMaker(nullptr);
}

TEST(UiPlugin, CountsReferencesAndAnswersItsInterfacesOnly) {
    PluginPtr plugin = NewPlugin();
    // Includes the plug-in made on the line above, so the count after the reset must be exactly
    // one lower.
    const LONG alive = GetUiLiveObjectCount();
    EXPECT_GE(alive, 1);
    void* other = nullptr;
    for (const GUID* iid : {&IID_IUnknown, &IID_IPrintOemUI, &IID_IPrintOemUI2}) {
        ASSERT_EQ(plugin->QueryInterface(*iid, &other), S_OK);
        EXPECT_EQ(other, plugin.get());
        // The query raised the count to 2, so this release must report 1; a query that forgot its
        // AddRef would report 0 and destroy the object.
        EXPECT_EQ(plugin->Release(), 1u);
    }
    other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(plugin->QueryInterface(IID_IPrintOemUni3, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(plugin->AddRef(), 2u);
    EXPECT_EQ(plugin->Release(), 1u);
    plugin.reset();
    EXPECT_EQ(GetUiLiveObjectCount(), alive - 1);
}

// The slots a core driver calls by position: the object's table holds the
// methods in the interface's order.
TEST(UiPlugin, MethodsInSlotOrder) {
    PluginPtr plugin = NewPlugin();
    // The first pointer-sized word of the object is the address of its method table. The calls
    // below pass the object as an explicit first argument, as the platform's C++ calling
    // convention does for a method.
    void** table = *reinterpret_cast<void***>(plugin.get());
    using GetInfoSlot = HRESULT (*)(void*, DWORD, PVOID, DWORD, DWORD*);
    using CommonUIPropSlot = HRESULT (*)(void*, DWORD, POEMCUIPPARAM);
    using HideSlot = HRESULT (*)(void*, DWORD);
    using NotImplSlot = HRESULT (*)(void*, DWORD, DWORD, LPBYTE, LPARAM);
    DWORD value = 0;
    DWORD needed = 0;
    // Slots 0 to 2 belong to IUnknown, so the interface's own methods begin at 3. Inserting or
    // moving a virtual method would make the wrong function answer here.
    EXPECT_EQ(reinterpret_cast<GetInfoSlot>(table[3])(plugin.get(), OEMGI_GETSIGNATURE, &value, 4,
                                                      &needed),
              S_OK);
    EXPECT_EQ(value, kSignature);
    OEMCUIPPARAM cuip{};
    cuip.cOEMOptItems = 5;
    EXPECT_EQ(reinterpret_cast<CommonUIPropSlot>(table[6])(plugin.get(), OEMCUIP_PRNPROP, &cuip),
              S_OK);
    EXPECT_EQ(cuip.cOEMOptItems, 0u);
    // This slot is recognised only by its E_NOTIMPL answer; the arguments are zeros because none
    // of them should be used.
    EXPECT_EQ(reinterpret_cast<NotImplSlot>(table[13])(plugin.get(), 0, 0, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(reinterpret_cast<HideSlot>(table[18])(plugin.get(), 0), S_OK);
}

TEST(UiPlugin, GetInfoModes) {
    PluginPtr plugin = NewPlugin();
    // Mode and size go in; the result, last error, needed size and written value come out.
    struct Case {
        DWORD mode;
        DWORD size;
        HRESULT hr;
        DWORD lastError;
        DWORD needed;
        DWORD value;
    };
    // A 3-byte buffer for the 4-byte signature fails, reports 4 as needed and leaves the value at
    // 0. An 8-byte buffer is accepted and still reports 4. The unsupported publisher request
    // reports 0, while the invalid mode leaves the marker 99 untouched.
    const Case cases[] = {
        {OEMGI_GETSIGNATURE, 4, S_OK, 0, 4, kSignature},
        {OEMGI_GETSIGNATURE, 3, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0},
        {OEMGI_GETVERSION, 4, S_OK, 0, 4, 0x66070001},
        {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, ERROR_NOT_SUPPORTED, 0, 0},
        {OEMGI_GETREQUESTEDHELPERINTERFACES, 8, S_OK, 0, 4, OEMPUBLISH_IPRINTCOREHELPER},
        {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case because the successful ones expect 0 and must not see the error of
        // the case before.
        SetLastError(0);
        DWORD value = 0;
        DWORD needed = 99;
        EXPECT_EQ(plugin->GetInfo(c.mode, &value, c.size, &needed), c.hr) << c.mode;
        EXPECT_EQ(GetLastError(), c.lastError) << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        EXPECT_EQ(value, c.value) << c.mode;
    }
    // Without a place for the needed size the call is an invalid parameter. With one, a null
    // buffer counts as too small, even though the size given is 4.
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, nullptr), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DWORD needed = 0;
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, &needed), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(UiPlugin, SmallAnswers) {
    PluginPtr plugin = NewPlugin();
    OEMCUIPPARAM cuip{};
    cuip.cOEMOptItems = 3;
    SetLastError(0);
    // Mode 3 is unknown and must leave the item count at 3; the valid mode after it sets the count
    // to 0, meaning the plug-in adds no items.
    EXPECT_EQ(plugin->CommonUIProp(3, &cuip), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(cuip.cOEMOptItems, 3u);
    EXPECT_EQ(plugin->CommonUIProp(OEMCUIP_DOCPROP, &cuip), S_OK);
    EXPECT_EQ(cuip.cOEMOptItems, 0u);
    for (DWORD mode : {0u, 1u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(plugin->HideStandardUI(mode), S_OK);
    EXPECT_EQ(plugin->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(plugin->DriverEvent(1, 1, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(
        plugin->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
        E_NOTIMPL);
    EXPECT_EQ(plugin->FontInstallerDlgProc(nullptr, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(plugin->UpdateExternalFonts(nullptr, nullptr, nullptr), E_NOTIMPL);
    // An unknown event is E_NOTIMPL, unlike the two known events below, which report S_OK even
    // when the printer does not exist.
    EXPECT_EQ(plugin->PrinterEvent(nullptr, 99, 0, 0), E_NOTIMPL);
    // A printer that cannot be opened leaves the events without effect.
    std::u16string missing = u"No Such Printer";
    EXPECT_EQ(plugin->PrinterEvent(missing.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    EXPECT_EQ(plugin->PrinterEvent(missing.data(), PRINTER_EVENT_DELETE, 0, 0), S_OK);
    // Not loaded yet: nothing to upgrade.
    DRIVER_UPGRADE_INFO_1 upgrade{missing.data(), nullptr};
    // E_NOTIMPL is also the answer after a successful upgrade with loaded settings, so only the
    // stored data, checked in a later test, tells the two apart.
    EXPECT_EQ(plugin->UpgradePrinter(1, reinterpret_cast<PBYTE>(&upgrade)), E_NOTIMPL);
    EXPECT_EQ(plugin->UpgradePrinter(1, nullptr), E_NOTIMPL);
    // Under the Unidrv core driver the job attributes are the core driver's.
    ATTRIBUTE_INFO_1 attributes{};
    EXPECT_EQ(
        plugin->QueryJobAttributes(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(&attributes)),
        E_NOTIMPL);
    // Without a sheet the requests answer 0 (no plug-in pages).
    EXPECT_EQ(plugin->DocumentPropertySheets(nullptr, 0), 0);
    PROPSHEETUI_INFO info{};
    // The record is there but zeroed, with no sheet parameters in lParamInit, so no sheet can be
    // made from it.
    EXPECT_EQ(plugin->DevicePropertySheets(&info, 0), 0);
}

// ---- With an installed printer and the core-driver stand-in -----------------------

class UiPluginPrinter : public ::testing::Test {
  protected:
    // Stops at the open printer. The helper and the plug-in are made by Publish or by the test
    // itself, because some tests need a PostScript helper instead.
    void SetUp() override {
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &defaults));
    }
    void TearDown() override {
        // Stays null in tests that did not call Publish. The callback is cleared while the plug-in
        // still lives, because it holds the plug-in's bare address.
        if (helper_ != nullptr) {
            PfCoreDriverSetPlugInDevMode(helper_, printer_, {});
            helper_->Release();
        }
        plugin_.reset();
        SetUiCoreDriverKind(kUiCoreKindUnknown);
        if (printer_ != nullptr) ClosePrinter(printer_);
    }

    // The Unidrv helper over the sample model, published to a new plug-in
    // whose DevMode entry the stand-in calls.
    void Publish() {
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                     (kDriverFolder + u"lc450.gpd").c_str(), &helper_),
                  S_OK);
        plugin_ = NewPlugin();
        ASSERT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
        // The callback copies this address without adding a reference, so the plug-in must outlive
        // the callback.
        IPrintOemUI2* plugin = plugin_.get();
        ASSERT_EQ(PfCoreDriverSetPlugInDevMode(helper_, printer_,
                                               [plugin](DWORD mode, POEMDMPARAM param) {
                                                   return plugin->DevMode(mode, param);
                                               }),
                  S_OK);
    }

    TestMachine machine_;
    std::u16string name_ = u"Larkfield LC-450";
    HANDLE printer_ = nullptr;
    IUnknown* helper_ = nullptr;
    PluginPtr plugin_;
};

// Publish has made the first call, so the object starts with a helper and no core UI. The second
// call fills the core UI; after that both a further helper and a null one give E_FAIL.
TEST_F(UiPluginPrinter, PublishKeepsTheFirstHelperThenOneCoreUi) {
    Publish();
    EXPECT_FALSE(Object(plugin_)->IsPostScript());
    EXPECT_EQ(GetUiCoreDriverKind(), kUiCoreKindUnidrv);
    EXPECT_NE(Object(plugin_)->GetCoreHelper(), nullptr);
    EXPECT_EQ(Object(plugin_)->GetCoreUI(), nullptr);
    // The second object published gives the core UI, a third is refused.
    EXPECT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
    EXPECT_NE(Object(plugin_)->GetCoreUI(), nullptr);
    EXPECT_EQ(plugin_->PublishDriverInterface(helper_), E_FAIL);
    EXPECT_EQ(plugin_->PublishDriverInterface(nullptr), E_FAIL);
}

TEST_F(UiPluginPrinter, PostScriptHelperIsPreferred) {
    std::u16string ppd = kDriverFolder + u"small.ppd";
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/coredriver/small.ppd", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The description has to lie in the printer's driver folder before the helper is created from
    // that path.
    ASSERT_TRUE(machine_.WriteDriverFile(u"small.ppd", bytes));
    IUnknown* ps = nullptr;
    ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::PostScript, ppd.c_str(), &ps), S_OK);
    // A local plug-in, not the fixture's member: TearDown would otherwise expect the Unidrv helper
    // and its callback.
    PluginPtr plugin = NewPlugin();
    ASSERT_EQ(plugin->PublishDriverInterface(ps), S_OK);
    EXPECT_TRUE(Object(plugin)->IsPostScript());
    EXPECT_EQ(GetUiCoreDriverKind(), kUiCoreKindPostScript);
    // Capabilities the PostScript core driver answers itself.
    DWORD result = 0;
    // The same DC_BINS request is answered by the plug-in under Unidrv in a later test. Here it is
    // left to the core driver, and no handler is created for it.
    EXPECT_EQ(plugin->DeviceCapabilities(nullptr, printer_, name_.data(), DC_BINS, nullptr, 0,
                                         nullptr, nullptr, 0, &result),
              E_NOTIMPL);
    EXPECT_FALSE(Object(plugin)->HasDevCapsHandler());
    // Under the PostScript core driver the job attributes are answered:
    // "Collate" is read, and without "HardDisk" and "RamDisk" both "False"
    // the driver's copy count stays.
    ATTRIBUTE_INFO_1 attributes{};
    // A count other than 1, so that a driver which wrongly forced a single copy would be seen.
    attributes.dwDrvNumberOfCopies = 5;
    std::vector<BYTE> devmode;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(ps, devmode), S_OK);
    EXPECT_EQ(plugin->QueryJobAttributes(printer_, reinterpret_cast<DEVMODEW*>(devmode.data()), 1,
                                         reinterpret_cast<LPBYTE>(&attributes)),
              S_OK);
    EXPECT_EQ(attributes.dwDrvNumberOfCopies, 5u);
    // No attribute record: nothing is written.
    EXPECT_EQ(plugin->QueryJobAttributes(printer_, nullptr, 1, nullptr), S_OK);
    // The plug-in goes first, before the test gives up its own reference to the helper it was
    // published with.
    plugin.reset();
    ps->Release();
}

// A printer whose description also knows a RAM disk, beside the sample's
// hard disk: only then can both be "False".
const char kRamDiskFeature[] = R"(
*Feature: RamDisk
{
    *Name: "RAM disk"
    *OEMDataType: PRINTERDATA
    *Featuretype: PRINTER_PROPERTY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: False
    *Option: True
    *Option: False
}
)";

class UiPluginRamDisk : public UiPluginPrinter {
  protected:
    // Replaces the base SetUp without calling it, since that would install the plain sample. It
    // fills the same printer_ member, so the inherited TearDown still closes the printer.
    void SetUp() override {
        const std::string model =
            CopySampleModel(machine_.root(), "ramdisk-model", "lc450ram.dxd", kRamDiskFeature);
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", model});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &defaults));
    }
};

// With nowhere on the device to keep a collated job, the driver makes the
// copies itself: the copy-count answer asks the spooler for one copy.
TEST_F(UiPluginRamDisk, CopyCountIsOneWhenNeitherDiskKeepsTheJob) {
    // Two disk settings and the collate mode go in; the copy count left in the attribute record
    // comes out, having started at 5.
    struct Case {
        const char* hardDisk;
        const char* ramDisk;
        SHORT collate;
        DWORD copies;
    };
    // The first row is the only one to give 1: both disks absent and collation on. Each other row
    // changes one of those three conditions, and the count stays 5, so none of them may be left
    // out of the decision.
    const Case cases[] = {
        {"False", "False", DMCOLLATE_TRUE, 1},
        {"False", "True", DMCOLLATE_TRUE, 5},
        {"True", "False", DMCOLLATE_TRUE, 5},
        {"False", "False", DMCOLLATE_FALSE, 5},
    };
    const std::u16string ppd = kDriverFolder + u"lc450.ppd";
    for (const Case& c : cases) {
        const std::string what = std::string("HardDisk=") + c.hardDisk + " RamDisk=" + c.ramDisk +
                                 " collate " + std::to_string(c.collate);
        // The RAM disk is the plug-in's printer property; the hard disk is
        // the core driver's, kept in the job's DEVMODE.
        ProcessResult r = RunKelhost(
            machine_.root(), {"set", "Larkfield LC-450", std::string("RamDisk=") + c.ramDisk});
        ASSERT_EQ(r.exitCode, 0) << what << Said(r);
        IUnknown* ps = nullptr;
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::PostScript, ppd.c_str(), &ps), S_OK);
        // Made anew for each case and after the RamDisk property was stored, so nothing read for
        // an earlier case can be reused.
        PluginPtr plugin = NewPlugin();
        ASSERT_EQ(plugin->PublishDriverInterface(ps), S_OK);
        std::vector<BYTE> devmode;
        ASSERT_EQ(PfCoreDriverDefaultDevmode(ps, devmode), S_OK);
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        // The field bit marks dmCollate as valid; without it the value set next could be ignored.
        dm->dmFields |= DM_COLLATE;
        dm->dmCollate = c.collate;
        IPrintCoreHelper* core = nullptr;
        ASSERT_EQ(ps->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&core)),
                  S_OK);
        const PRINT_FEATURE_OPTION hardDisk{"HardDisk", c.hardDisk};
        EXPECT_EQ(core->SetOptions(nullptr, 0, FALSE, &hardDisk, 1, nullptr, nullptr), S_OK);
        // Gives back only the reference from the query; the helper itself stays alive through ps
        // until the end of the round.
        core->Release();
        ATTRIBUTE_INFO_1 attributes{};
        attributes.dwDrvNumberOfCopies = 5;
        EXPECT_EQ(
            plugin->QueryJobAttributes(printer_, dm, 1, reinterpret_cast<LPBYTE>(&attributes)),
            S_OK)
            << what;
        EXPECT_EQ(attributes.dwDrvNumberOfCopies, c.copies) << what;
        // Released in reverse order of creation, so the helper outlasts the plug-in that uses it.
        plugin.reset();
        ps->Release();
    }
}

TEST_F(UiPluginPrinter, DefaultDevmodeCarriesThePluginBlock) {
    Publish();
    std::vector<BYTE> devmode;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(helper_, devmode), S_OK);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(devmode.data());
    // The extra bytes cover the core driver's private part and the plug-in's block, so being
    // larger than the first alone shows that a block is there.
    ASSERT_GT(dm->dmDriverExtra, PF_CORE_PRIVATE_SIZE);
    // The public part takes dmSize bytes and the private part follows it, so the block begins
    // after both.
    const size_t block = dm->dmSize + PF_CORE_PRIVATE_SIZE;
    // Eight bytes are read from the block, a 4-byte size and then a 4-byte signature, so the
    // buffer must reach that far.
    ASSERT_GE(devmode.size(), block + 8);
    DWORD size = 0;
    DWORD signature = 0;
    // Copied out and not read through a pointer, because the block's offset need not be aligned
    // for a DWORD.
    std::memcpy(&size, devmode.data() + block, 4);
    std::memcpy(&signature, devmode.data() + block + 4, 4);
    EXPECT_EQ(signature, kSignature);
    EXPECT_EQ(size, dm->dmDriverExtra - PF_CORE_PRIVATE_SIZE);

    // The size request answers the same block size; unknown requests and a
    // missing record change nothing.
    OEMDMPARAM param{};
    param.hPrinter = printer_;
    EXPECT_EQ(plugin_->DevMode(OEMDM_SIZE, &param), S_OK);
    EXPECT_EQ(param.cbBufSize, size);
    // A marker that the unknown request must leave alone; the size request above did overwrite the
    // field.
    param.cbBufSize = 7;
    EXPECT_EQ(plugin_->DevMode(7, &param), S_OK);
    EXPECT_EQ(param.cbBufSize, 7u);
    EXPECT_EQ(plugin_->DevMode(OEMDM_SIZE, nullptr), E_POINTER);

    // An application's DEVMODE merged through the stand-in keeps the block.
    std::vector<BYTE> merged;
    ASSERT_EQ(PfCoreDriverMergeDevmode(helper_, dm, static_cast<DWORD>(devmode.size()), merged),
              S_OK);
    // Equal sizes mean the block offset worked out above also holds for the merged buffer.
    ASSERT_EQ(merged.size(), devmode.size());
    std::memcpy(&signature, merged.data() + block + 4, 4);
    EXPECT_EQ(signature, kSignature);
}

TEST_F(UiPluginPrinter, CapabilitiesOfThePluginAnswerThroughTheHandler) {
    Publish();
    DWORD result = 0xDEAD;
    // The core driver answers DC_COPIES; the plug-in makes nothing for it.
    EXPECT_EQ(plugin_->DeviceCapabilities(nullptr, printer_, name_.data(), DC_COPIES, nullptr, 0,
                                          nullptr, nullptr, 0, &result),
              E_NOTIMPL);
    // The handler is created on the first capability the plug-in answers itself, so DC_COPIES must
    // not have made one, while DC_BINS below must.
    EXPECT_FALSE(Object(plugin_)->HasDevCapsHandler());
    EXPECT_EQ(plugin_->DeviceCapabilities(nullptr, printer_, name_.data(), DC_BINS, nullptr, 0,
                                          nullptr, nullptr, 0, &result),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    EXPECT_TRUE(Object(plugin_)->HasDevCapsHandler());
    // The sample model's paper list, first as a count, then into a buffer of
    // exactly that size.
    ASSERT_EQ(plugin_->DeviceCapabilities(nullptr, printer_, name_.data(), DC_PAPERS, nullptr, 0,
                                          nullptr, nullptr, 0, &result),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    ASSERT_GT(result, 0u);
    // An upper bound on the count before it is used as a vector size; a wrong count fails here and
    // not in the allocation.
    ASSERT_LT(result, 256u);
    std::vector<WORD> papers(result, 0);
    DWORD listed = 0;
    // The size is given in bytes, two for each entry: a count of 10 would mean a 20-byte buffer.
    EXPECT_EQ(plugin_->DeviceCapabilities(nullptr, printer_, name_.data(), DC_PAPERS, papers.data(),
                                          static_cast<DWORD>(papers.size() * sizeof(WORD)), nullptr,
                                          nullptr, 0, &listed),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    EXPECT_EQ(listed, result);
    EXPECT_NE(papers.front(), 0);
    // A buffer too small for the list gets the count alone.
    WORD one = 0;
    // The buffer has room for one WORD. The call still succeeds and returns the full count, but
    // must write nothing, so the entry stays 0.
    EXPECT_EQ(plugin_->DeviceCapabilities(nullptr, printer_, name_.data(), DC_PAPERS, &one,
                                          sizeof one, nullptr, nullptr, 0, &listed),
              S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    EXPECT_EQ(listed, result);
    EXPECT_EQ(one, 0);
}

TEST_F(UiPluginPrinter, InitializeEventStoresThePrinterEntries) {
    Publish();
    ASSERT_TRUE(DeletePrinterDataValue(printer_, u"", u"UserEntrySubPath") || true);
    EXPECT_EQ(plugin_->PrinterEvent(name_.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    std::u16string id;
    ASSERT_TRUE(GetPrinterId(printer_, &id));
    std::u16string path;
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"UserEntrySubPath", path));
    // The stored path is the user-settings key, a backslash and the printer's id; both parts are
    // read back here, so the test does not depend on fixed text.
    EXPECT_EQ(path, GetUserSettingsRegistryKey(printer_) + u"\\" + id);
    // Settings are loaded now, so an upgrade stores them and drops the
    // device-font table, and still leaves the rest to the core driver.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"DeviceFontTable", u"x"));
    DRIVER_UPGRADE_INFO_1 upgrade{name_.data(), nullptr};
    EXPECT_EQ(plugin_->UpgradePrinter(1, reinterpret_cast<PBYTE>(&upgrade)), E_NOTIMPL);
    std::u16string table;
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"DeviceFontTable", table));
}

TEST_F(UiPluginPrinter, DocumentEventsGoToTheDispatchUnderTheDriversKind) {
    Publish();
    // The record is 12 + 4 * 16 = 76 bytes long. Two equal copies are prepared, one sent through
    // the plug-in and one straight to the dispatch, so the results can be compared byte for byte.
    std::vector<BYTE> viaPlugin(12 + 4 * 16, 0);
    std::vector<BYTE> direct(viaPlugin.size(), 0);
    const UINT allocated = 16;
    std::memcpy(viaPlugin.data(), &allocated, 4);
    std::memcpy(direct.data(), &allocated, 4);
    // A marker that matches neither expected answer, so success must have been written by the
    // call.
    INT answer = -7;
    EXPECT_EQ(
        plugin_->DocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                               static_cast<ULONG>(viaPlugin.size()), viaPlugin.data(), &answer),
        S_OK);
    EXPECT_EQ(answer, DOCUMENTEVENT_SUCCESS);
    // The direct call names the Unidrv kind itself. Equal buffers afterwards show that the plug-in
    // passed on the kind it learned when the helper was published.
    EXPECT_EQ(DispatchDocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                                    static_cast<DWORD>(direct.size()), direct.data(), nullptr,
                                    kDriverKindUni),
              DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(viaPlugin, direct);
    // Without an answer pointer the event is not dispatched at all.
    EXPECT_EQ(plugin_->DocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, 0,
                                     nullptr, nullptr),
              S_OK);
    // A too small filter record is refused, not overrun.
    BYTE small[8] = {};
    // Eight bytes are fewer than the 12 in front of the entries. The method still returns S_OK,
    // and the refusal is carried by the answer value.
    EXPECT_EQ(plugin_->DocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                                     sizeof small, small, &answer),
              S_OK);
    EXPECT_EQ(answer, DOCUMENTEVENT_UNSUPPORTED);
}

TEST_F(UiPluginPrinter, TraceWritesTheMethodLines) {
    // The log's state is shared by the process. It is reset before the settings file is written,
    // so the new file is read, and once more after the trace has been collected.
    CLog::ResetProcessState();
    // The folder has to exist before the profile file can be written into it.
    CreateDirectoryW(u"C:\\Windows", nullptr);
    ASSERT_TRUE(WritePrivateProfileStringW(u"Log", u"Log", u"0x10000000", u"C:\\Windows\\t.cfg"));
    CLog::SetConfigPath(u"C:\\Windows\\t.cfg");
    Publish();
    // Switched on after Publish and off again before the file is read, so tracing is on just for
    // the calls in between.
    SetUiTraceForTest(true);
    OEMDMPARAM param{};
    param.hPrinter = printer_;
    EXPECT_EQ(plugin_->DevMode(7, &param), S_OK);
    DWORD result = 0;
    // One capability known by name and others that are not, so both kinds of line reach the trace;
    // each call is left to the core driver.
    for (WORD index : {WORD{0}, WORD{36}, DC_COPIES}) {
        EXPECT_EQ(plugin_->DeviceCapabilities(nullptr, printer_, name_.data(), index, nullptr, 0,
                                              nullptr, nullptr, 0, &result),
                  E_NOTIMPL);
    }
    SetUiTraceForTest(false);
    std::ifstream in(PfHostPath(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CLog::ResetProcessState();
    // Prints the whole trace on failure; the checks after it look into the same text and do not
    // repeat it.
    EXPECT_NE(text.find("IN <<IOemUI::DevMode"), std::string::npos) << text;
    EXPECT_NE(text.find("IN <<Mode = UNKNOWN, default branch."), std::string::npos);
    EXPECT_NE(text.find("OUT>>IOemUI::DevMode RetValue = S_OK"), std::string::npos);
    EXPECT_NE(text.find("IOemUI::DevMode -> Calling Time is "), std::string::npos);
    EXPECT_NE(text.find("IN <<Capability = UNKNOWN"), std::string::npos);
    // The three capability checks are independent searches: they prove that the lines exist, not
    // their order.
    EXPECT_NE(text.find("IN <<Capability = DC_COPIES"), std::string::npos);
    EXPECT_NE(text.find("OUT>>IOemUI::DeviceCapabilities RetValue = 0X80004001"),
              std::string::npos);
}

// A sheet of the seam, counting its dispatches.
class FakeSheet : public IUiPropertySheet {
  public:
    // The counter belongs to the test, because the sheet itself is owned by the plug-in and out of
    // the test's reach.
    explicit FakeSheet(int* dispatches) : dispatches_(dispatches) {}
    LONG Dispatch(PPROPSHEETUI_INFO, LPARAM lParam) override {
        ++*dispatches_;
        // Returns lParam, so each caller can see that its own request came through to this sheet.
        return static_cast<LONG>(lParam);
    }

  private:
    int* dispatches_;
};

TEST_F(UiPluginPrinter, FirstSheetRequestDecidesTheSheet) {
    Publish();
    int made = 0;
    int kind = 0;
    int dispatches = 0;
    // The maker writes to locals by reference and is therefore taken out at the end of the test,
    // before those locals are gone.
    SetUiPropertySheetMaker([&](HANDLE, OEMUIPSPARAM*, PFNCOMPROPSHEET, int k, IDataMgr* data) {
        ++made;
        kind = k;
        EXPECT_NE(data, nullptr);
        return std::make_unique<FakeSheet>(&dispatches);
    });
    std::vector<BYTE> devmode;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(helper_, devmode), S_OK);
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    OEMUIPSPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    param.pPublicDM = dm;
    // The plug-in's block follows the public and the core private part, the layout checked in the
    // default-DEVMODE test.
    param.pOEMDM = devmode.data() + dm->dmSize + PF_CORE_PRIVATE_SIZE;
    PROPSHEETUI_INFO info{};
    info.lParamInit = reinterpret_cast<LPARAM>(&param);
    // The first request makes the sheet as a document sheet. The device request after it reaches
    // the same sheet and answers 6: one sheet made, two dispatches, and the kind still that of the
    // first request.
    EXPECT_EQ(plugin_->DocumentPropertySheets(&info, 5), 5);
    EXPECT_EQ(plugin_->DevicePropertySheets(&info, 6), 6);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(kind, kUiDocumentSheet);
    EXPECT_EQ(dispatches, 2);
    SetUiPropertySheetMaker(nullptr);
}

// ---- Delayed unload ------------------------------------------------------------------

class DelayedUnload : public ::testing::Test {
  protected:
    // The module stands in as a built-in module of the machine, whose file
    // name the platform knows.
    void SetUp() override {
        // Kept so that TearDown can put the process's own module handle back.
        saved_ = GetUiModule();
        PfRegisterBuiltinModule(u"kelui_self", {});
        self_ = LoadLibraryW(u"kelui_self.dll");
        ASSERT_NE(self_, nullptr);
        UiModuleAttach(self_);
    }
    void TearDown() override {
        ResetUiUnloadServices();
        UiModuleAttach(saved_);
        if (self_ != nullptr) FreeLibrary(self_);
        PfUnregisterBuiltinModule(u"kelui_self");
    }
    TestMachine machine_;
    HMODULE saved_ = nullptr;
    HMODULE self_ = nullptr;
    UiUnloadServices Services(bool newer, bool threadStarts) {
        UiUnloadServices s;
        s.versionAtLeast61 = [newer] { return newer; };
        s.loadSelf = [this](const std::u16string&) {
            ++loads_;
            return reinterpret_cast<HMODULE>(0x1234);
        };
        s.startThread = [this, threadStarts](std::function<void()> body) {
            ++threads_;
            // The attempt was counted already, but the work is not kept, so body_ stays empty when
            // the thread cannot start.
            if (!threadStarts) return false;
            body_ = std::move(body);
            return true;
        };
        s.release = [this](HMODULE) { ++releases_; };
        // The stored work sleeps for this long when a test runs it, so it is kept short.
        s.delayMs = 1;
        return s;
    }
    std::atomic<int> loads_{0};
    std::atomic<int> threads_{0};
    std::atomic<int> releases_{0};
    std::function<void()> body_;
};

TEST_F(DelayedUnload, NewerSystemTakesNoReference) {
    SetUiUnloadServices(Services(true, true));
    // The answer depends on objects alive in the process, so two calls are compared with each
    // other and not with a fixed value.
    EXPECT_EQ(UiCanUnloadNow(), UiCanUnloadNow());
    EXPECT_EQ(loads_, 0);
    EXPECT_EQ(threads_, 0);
}

TEST_F(DelayedUnload, UnknownModuleFileTakesNothing) {
    UiModuleAttach(nullptr);
    SetUiUnloadServices(Services(false, true));
    UiCanUnloadNow();
    EXPECT_EQ(loads_, 0);
    EXPECT_EQ(threads_, 0);
    EXPECT_EQ(GetUiDelayedUnloadPending(), 0);
}

// The first call takes a reference, starts the thread and marks it pending; the second finds the
// mark and takes nothing. Once the stored work has run, the mark is 0 and one release is counted,
// so the third call may load again, making two loads.
TEST_F(DelayedUnload, OlderSystemHoldsOneReferenceAtATime) {
    SetUiUnloadServices(Services(false, true));
    UiCanUnloadNow();
    UiCanUnloadNow();
    EXPECT_EQ(loads_, 1);
    EXPECT_EQ(threads_, 1);
    EXPECT_EQ(GetUiDelayedUnloadPending(), 1);
    // Fatal, because calling an empty std::function throws.
    ASSERT_TRUE(body_);
    body_();  // the thread's sleep, flag and release
    EXPECT_EQ(GetUiDelayedUnloadPending(), 0);
    EXPECT_EQ(releases_, 1);
    UiCanUnloadNow();
    EXPECT_EQ(loads_, 2);
    // Run once more so that the second reference is released too and the pending mark does not
    // reach the next test.
    body_();
}

TEST_F(DelayedUnload, NoThreadKeepsTheReferenceForGood) {
    SetUiUnloadServices(Services(false, false));
    UiCanUnloadNow();
    UiCanUnloadNow();
    EXPECT_EQ(loads_, 1);
    // One attempt for two calls: the mark stays set after the failed start, so the second call
    // neither loads nor tries a thread again.
    EXPECT_EQ(threads_, 1);
    // Nothing is released, since the release belongs to the thread that did not start; the module
    // keeps its extra reference.
    EXPECT_EQ(releases_, 0);
    EXPECT_EQ(GetUiDelayedUnloadPending(), 1);
    // Leave the flag as a fresh module would have it for the other tests.
    SetUiUnloadServices(Services(true, true));
}

}  // namespace
