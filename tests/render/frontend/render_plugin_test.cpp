// The render plug-in object, its class factory and the module's exports, as
// the core driver meets them.

#include "render/frontend/render_plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_settings.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/private_devmode.h"
#include "platform/system.h"
#include "plugin_test_support.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
using rendertest::FakeSettings;

// ---- Exports of the built library -------------------------------------------------

class RenderLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so these tests reach it
        // through dlsym on this handle. The ASSERTs stop a test before it can call through a null
        // pointer.
        module_ = dlopen(KEL_RENDER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(module_, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT in SetUp, when there may be no module to close.
        if (module_ != nullptr) dlclose(module_);
    }

    void* module_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

// The two names looked up here are mangled C++ names, of Zqpf::GetLiveObjectCount() and
// EngDeletePalette. A null answer means the library does not export them.
TEST_F(RenderLibrary, ExportsOnlyTheTwoEntryPoints) {
    // The engine's own functions stay inside the library.
    EXPECT_EQ(dlsym(module_, "_ZN4Zqpf18GetLiveObjectCountEv"), nullptr);
    EXPECT_EQ(dlsym(module_, "_Z16EngDeletePaletteP9HGDIOBJ__"), nullptr);
}

TEST_F(RenderLibrary, ClassObjectOfTheRenderingClassOnly) {
    // A non-null start value shows that a failing call writes null to the out pointer, rather than
    // merely leaving it alone.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(getClassObject_(IID_IClassFactory, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IPrintOemUni3, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IUnknown, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    // The caller holds the only reference.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
}

// The unload answer depends on live plug-in objects and server locks. A held class factory does
// not count, which is why the first query below still says S_OK.
TEST_F(RenderLibrary, UnloadOnlyWithoutObjectsAndLocks) {
    void* object = nullptr;
    ASSERT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    EXPECT_EQ(canUnloadNow_(), S_OK);

    void* plugin = nullptr;
    // The factory serves here merely as some non-null outer object; a non-null outer is what makes
    // CreateInstance refuse with CLASS_E_NOAGGREGATION.
    EXPECT_EQ(
        factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IPrintOemUni3, &plugin),
        CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &plugin), E_NOINTERFACE);
    EXPECT_EQ(plugin, nullptr);
    // The object of the failed query is gone again.
    EXPECT_EQ(canUnloadNow_(), S_OK);

    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, &plugin), S_OK);
    auto* oem = static_cast<IPrintOemUni3*>(plugin);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    DWORD signature = 0;
    DWORD needed = 0;
    EXPECT_EQ(oem->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed), S_OK);
    EXPECT_EQ(signature, 0x5A515046u);
    // Zero from Release means that CreateInstance handed out exactly one reference, and the module
    // may unload again at once.
    EXPECT_EQ(oem->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);

    // A lock alone holds the module, with no plug-in object alive; each LockServer(TRUE) needs its
    // LockServer(FALSE).
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    factory->Release();
}

// ---- The object in this process ----------------------------------------------------

IPrintOemUni3* NewPlugin() {
    // Goes through the class factory linked into this test, not the loaded library, so that
    // GetLiveObjectCount and the cast to COemUni3 in the tests below deal with the same copy of
    // the code.
    void* object = nullptr;
    EXPECT_EQ(RenderGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    void* plugin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, &plugin), S_OK);
    // The plug-in has a reference count of its own, so it outlives the factory. The caller owns
    // the one reference returned.
    factory->Release();
    return static_cast<IPrintOemUni3*>(plugin);
}

// Lets unique_ptr give back its reference with Release instead of calling delete, because the
// object's lifetime belongs to its reference count.
struct PluginRelease {
    void operator()(IPrintOemUni3* plugin) const { plugin->Release(); }
};
using PluginPtr = std::unique_ptr<IPrintOemUni3, PluginRelease>;

TEST(RenderPlugin, CountsReferencesAndAnswersItsInterfacesOnly) {
    // Compared as a difference, so that the test does not depend on the count being zero when it
    // starts.
    const LONG before = GetLiveObjectCount();
    PluginPtr plugin(NewPlugin());
    EXPECT_EQ(GetLiveObjectCount(), before + 1);
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(plugin->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    ASSERT_EQ(plugin->QueryInterface(IID_IUnknown, &other), S_OK);
    // QueryInterface added a reference to the same count: two while both pointers are held, one
    // after this Release, which is the one the smart pointer still owns.
    EXPECT_EQ(static_cast<IUnknown*>(other)->Release(), 1u);
    plugin.reset();
    EXPECT_EQ(GetLiveObjectCount(), before);
}

TEST(RenderPlugin, GetInfoModes) {
    PluginPtr plugin(NewPlugin());
    DWORD value = 0;
    DWORD needed = 99;
    // Three bytes are one short of a DWORD. The call fails but still reports the size it wants,
    // replacing the 99 set above.
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, &value, 3, &needed), E_FAIL);
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETVERSION, &value, 4, &needed), S_OK);
    EXPECT_EQ(value, VersionTextToNumber("6.6.7.1"));
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &value, 4, &needed), S_OK);
    EXPECT_EQ(value, 1u);
    DWORD big[4] = {};
    // The buffer is large enough here, so the failure comes from the mode itself: this one is
    // known but not supported, while the interface version below counts as an invalid parameter.
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETPUBLISHERINFO, big, sizeof big, &needed), E_FAIL);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETINTERFACEVERSION, big, sizeof big, &needed), E_FAIL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The pointer for the needed size is required, even for a mode that would otherwise succeed.
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, big, sizeof big, nullptr), E_FAIL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(RenderPlugin, HandsTheBasicHookTableOnAnUnknownHost) {
    PluginPtr plugin(NewPlugin());
    DRVENABLEDATA data{};
    ASSERT_EQ(plugin->EnableDriver(0, 0, &data), S_OK);
    EXPECT_EQ(data.iDriverVersion, 0x10000u);
    // The ASSERT guards the loop below, which reads the expected array up to data.c. The order of
    // the entries is checked, not just their presence.
    ASSERT_EQ(data.c, 21u);
    const ULONG expected[] = {71, 18, 19, 15, 37, 53, 26, 28, 27, 12, 20,
                              69, 16, 14, 23, 74, 35, 34, 33, 32, 24};
    for (ULONG i = 0; i < data.c; ++i) EXPECT_EQ(data.pdrvfn[i].iFunc, expected[i]) << i;
    EXPECT_EQ(plugin->EnableDriver(0, 0, nullptr), E_POINTER);

    ULONG count = 0;
    // The full table has four entries more than the basic one: 13 at position 3, and 68, 31 and 70
    // after 37. That makes 21 + 4 = 25.
    const DRVFN* full = GetRenderHookTable(true, &count);
    ASSERT_EQ(count, 25u);
    EXPECT_EQ(full[3].iFunc, INDEX_DrvDitherColor);
    // The table stores hooks as untyped function pointers, so this one is cast back to its own
    // signature before the call. It must answer without using the PDEV or the output pointer, as
    // both are null.
    auto dither = reinterpret_cast<ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*)>(full[3].pfn);
    ASSERT_NE(dither, nullptr);
    EXPECT_EQ(dither(nullptr, 0, 0x123456, nullptr), DCR_SOLID);
    // Index 99 is in neither table, so there is no entry to replace and the call must refuse.
    EXPECT_FALSE(SetRenderHook(99, nullptr));
}

// The method adds bits to the basic mask 0x24EB: Type1 adds 0x10000, Type3 adds 0x8000, and Type2
// adds both, giving 0x1A4EB. Type4 and an unreadable option add nothing.
TEST(RenderPlugin, HookMaskFollowsTheTransparencyMethod) {
    PluginPtr plugin(NewPlugin());
    DWORD mask = 0;
    DWORD needed = 0;
    // A buffer too small for a DWORD and a missing buffer get the same E_NOTIMPL. The needed size
    // is written when there is a place for it, and a null there is accepted.
    EXPECT_EQ(plugin->DriverDMS(nullptr, &mask, 3, &needed), E_NOTIMPL);
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(plugin->DriverDMS(nullptr, nullptr, 4, nullptr), E_NOTIMPL);
    // Without a PDEV the basic mask alone.
    ASSERT_EQ(plugin->DriverDMS(nullptr, &mask, 4, &needed), S_OK);
    EXPECT_EQ(mask, 0x24EBu);

    struct Case {
        const char* method;
        DWORD mask;
    } cases[] = {{"Type1", 0x124EB},
                 {"Type2", 0x1A4EB},
                 {"Type3", 0xA4EB},
                 {"Type4", 0x24EB},
                 {nullptr, 0x24EB}};
    for (const Case& c : cases) {
        COemPDEVUni pdev;
        auto settings = std::make_unique<FakeSettings>();
        // The option has to be set before the move below, after which the PDEV owns the settings
        // and this pointer is empty.
        if (c.method != nullptr) settings->options["TransparentProcessMethod"] = c.method;
        pdev.SetDeviceModelMgr(std::move(settings));
        DEVOBJ devobj{};
        devobj.pdevOEM = &pdev;
        ASSERT_EQ(plugin->DriverDMS(&devobj, &mask, 4, &needed), S_OK);
        EXPECT_EQ(mask, c.mask) << (c.method ? c.method : "unreadable");
    }
}

TEST(RenderPlugin, SmallAnswers) {
    PluginPtr plugin(NewPlugin());
    char name[] = "ImageProcessing";
    EXPECT_EQ(plugin->GetImplementedMethod(name), S_FALSE);
    // Starts at 7 so that the zero checked below must have been written by the callback.
    INT result = 7;
    EXPECT_EQ(plugin->CommandCallback(nullptr, 1, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(plugin->ImageProcessing(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(plugin->TextOutAsBitmap(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(plugin->OptionalMethod29(nullptr, nullptr), E_NOTIMPL);
    // A DevMode call without its parameters answers nothing, and says so.
    EXPECT_EQ(plugin->DevMode(OEMDM_SIZE, nullptr), E_POINTER);
}

TEST(RenderPlugin, PublishesTheHelpersOnceAndWritesThroughTheDriverHelper) {
    // The core driver kind is shared by the whole process. It is saved here and put back at the
    // end, and set to PostScript in between so that the change to Unidrv is visible.
    const DWORD kindBefore = GetCoreDriverKind();
    SetCoreDriverKind(kCoreDriverPostScript);
    PluginPtr plugin(NewPlugin());
    auto* object = static_cast<COemUni3*>(plugin.get());
    TestMachine machine;
    rendertest::FakeDriverObject first(rendertest::MakeCoreHelper(machine));
    rendertest::FakeDriverObject second(rendertest::MakeCoreHelper(machine));
    EXPECT_EQ(plugin->PublishDriverInterface(&first), S_OK);
    EXPECT_EQ(GetCoreDriverKind(), kCoreDriverUnidrv);
    EXPECT_EQ(object->GetDriverHelper(), &first);
    // A second publication succeeds but replaces nothing: the plug-in keeps the helpers of the
    // first object for as long as it holds them.
    EXPECT_EQ(plugin->PublishDriverInterface(&second), S_OK);
    EXPECT_EQ(object->GetDriverHelper(), &first);
    EXPECT_EQ(object->GetCoreHelper(), first.core());

    BYTE bytes[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(plugin->FilterGraphics(nullptr, bytes, sizeof bytes), S_OK);
    EXPECT_EQ(first.spooled, std::string("\x01\x02\x03\x04\x05", 5));
    // The driver now takes two of the five bytes; a short write is reported as S_FALSE, not as an
    // error code.
    first.acceptAtMost = 2;
    EXPECT_EQ(plugin->FilterGraphics(nullptr, bytes, sizeof bytes), S_FALSE);

    // The driver helper goes with DisableDriver; asked again, it returns.
    EXPECT_EQ(plugin->DisableDriver(), S_OK);
    EXPECT_EQ(object->GetDriverHelper(), nullptr);
    EXPECT_EQ(plugin->FilterGraphics(nullptr, bytes, sizeof bytes), S_FALSE);
    // With the driver helper gone, publishing asks for it again. A refusal is passed on as
    // E_NOINTERFACE and leaves the helper null.
    second.refuseDriverHelper = true;
    EXPECT_EQ(plugin->PublishDriverInterface(&second), E_NOINTERFACE);
    EXPECT_EQ(object->GetDriverHelper(), nullptr);
    plugin.reset();
    // One is the reference each fake holds on itself, so the plug-in has returned all it took.
    // This can be checked only after the reset above.
    EXPECT_EQ(first.refs(), 1);
    EXPECT_EQ(second.refs(), 1);
    SetCoreDriverKind(kindBefore);
}

TEST(RenderPlugin, ARecognisedHostGetsTheFullTableAndMask) {
    // The host is recognised from the process command line, here a quoted path with an argument
    // behind it. The setting is process-wide, so the test empties it at the end.
    PfSetProcessCommandLine(u"\"C:\\Program Files\\kel\\kelhost.exe\" print");
    PluginPtr plugin(NewPlugin());
    DRVENABLEDATA data{};
    ASSERT_EQ(plugin->EnableDriver(0, 0, &data), S_OK);
    EXPECT_EQ(data.c, 25u);
    const ULONG expected[] = {71, 18, 19, 13, 15, 37, 68, 31, 70, 53, 26, 28, 27,
                              12, 20, 69, 16, 14, 23, 74, 35, 34, 33, 32, 24};
    // The extra bound is needed because the EXPECT on data.c does not stop the test, and a longer
    // table would run past the expected array.
    for (ULONG i = 0; i < data.c && i < 25; ++i) EXPECT_EQ(data.pdrvfn[i].iFunc, expected[i]) << i;
    COemPDEVUni pdev;
    auto settings = std::make_unique<FakeSettings>();
    settings->options["TransparentProcessMethod"] = "Type3";
    pdev.SetDeviceModelMgr(std::move(settings));
    DEVOBJ devobj{};
    devobj.pdevOEM = &pdev;
    DWORD mask = 0;
    ASSERT_EQ(plugin->DriverDMS(&devobj, &mask, 4, nullptr), S_OK);
    // The basic mask for Type3 is 0xA4EB; a recognised host adds 0x30104, which gives 0x3A5EF.
    EXPECT_EQ(mask, 0x3A5EFu);
    PfSetProcessCommandLine(u"");
}

// The watermark name is read as wide text.
class WideSettings : public FakeSettings {
  public:
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string narrow;
        if (GetOptionString(feature, narrow) != S_OK) return E_FAIL;
        // Widens character by character, which is right for the plain ASCII values used in these
        // cases.
        option.assign(narrow.begin(), narrow.end());
        return S_OK;
    }
};

TEST(RenderPlugin, MetafileSpoolingUnderTheSixtyFourBitHost) {
    TestMachine machine;
    // A null metafileSpool means that the option must not exist afterwards; a null sealwise means
    // that it is not checked. The last case combines the triggering options under another host,
    // where nothing may change.
    struct Case {
        const char16_t* host;
        std::map<std::string, std::string> options;
        const char* metafileSpool;
        const char* sealwise;
    } cases[] = {
        {u"C:\\Windows\\System32\\splwow64.exe", {{"wmName", "Draft"}}, "True", nullptr},
        {u"C:\\Windows\\System32\\splwow64.exe", {{"HFDateToPrint", "On"}}, "True", nullptr},
        // The security marking cannot be done here: it is switched off.
        {u"splwow64", {{"PDLKind", "GWL"}, {"Sealwise", "On"}}, nullptr, "Off"},
        {u"splwow64", {{"PDLKind", "PS"}, {"Sealwise", "On"}}, nullptr, "On"},
        {u"C:\\app\\writer.exe",
         {{"wmName", "Draft"}, {"PDLKind", "GWL"}, {"Sealwise", "On"}},
         nullptr,
         "On"},
    };
    for (const Case& c : cases) {
        PfSetProcessCommandLine(c.host);
        COemPDEVUni pdev;
        auto settings = std::make_unique<WideSettings>();
        // The PDEV takes ownership below, but the object stays where it is, so this pointer can
        // read the results while pdev lives.
        FakeSettings* view = settings.get();
        settings->options = c.options;
        pdev.SetDeviceModelMgr(std::move(settings));
        AdjustForMetafileHost(&pdev);
        // Looked up with find, because operator[] would insert the very option whose absence is
        // being tested.
        const auto spool = view->options.find("MetafileSpool");
        if (c.metafileSpool == nullptr) {
            EXPECT_EQ(spool, view->options.end());
        } else {
            ASSERT_NE(spool, view->options.end());
            EXPECT_EQ(spool->second, c.metafileSpool);
        }
        if (c.sealwise != nullptr) {
            EXPECT_EQ(view->options["Sealwise"], c.sealwise);
        }
    }
    PfSetProcessCommandLine(u"");
}

}  // namespace
