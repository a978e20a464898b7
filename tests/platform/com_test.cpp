/*
 * Exercises COM end to end with a small in-process server built into the test: GUID text,
 * apartments, class registration, creation, reference counts and task memory. RegisterThingModule
 * publishes two entry points under a module name; creation goes from the registered class through
 * ThingGetClassObject to a ThingFactory, which makes a Thing. The factory and the object start
 * with one reference and delete themselves at zero. The global counters let tests see that no
 * Thing is left behind, so a leak in one test would upset the counts in a later one. Creation
 * needs an initialised apartment, which ComTest opens and closes around its tests.
 */
#include "platform/com.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/library.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace {

PF_DEFINE_GUID(CLSID_TestThing, 0x12345678, 0x9ABC, 0xDEF0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
               0xCD, 0xEF);
PF_DEFINE_GUID(IID_ITestThing, 0x0FEDCBA9, 0x8765, 0x4321, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC,
               0xFE);

// The protected destructor keeps callers from deleting through the interface; an object ends
// through Release.
struct ITestThing : IUnknown {
    virtual int Answer() = 0;

  protected:
    ~ITestThing() = default;
};

// Raised and lowered by Thing's constructor and destructor, so zero means no Thing is alive.
// ThingCanUnloadNow answers from it.
std::atomic<int> gLiving{0};
std::atomic<int> gCanUnloadCalls{0};

class Thing final : public ITestThing {
  public:
    Thing() { ++gLiving; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITestThing) {
            *ppv = static_cast<ITestThing*>(this);
            // The pointer handed out carries its own reference, which the receiver must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because refs_ is gone once the object has deleted
        // itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    int Answer() override { return 42; }

  private:
    ~Thing() { --gLiving; }
    // Starts at one: whoever calls new owns that reference and must release it.
    std::atomic<ULONG> refs_{1};
};

class ThingFactory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* thing = new Thing;
        HRESULT hr = thing->QueryInterface(riid, ppv);
        // Drops the reference from new. If the interface was found the count goes 1, 2, 1 and the
        // caller holds the last one; if it was refused the count goes 1, 0 and the Thing is
        // destroyed here.
        thing->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

  private:
    ~ThingFactory() = default;
    std::atomic<ULONG> refs_{1};
};

HRESULT ThingGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    *ppv = nullptr;
    if (clsid != CLSID_TestThing) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new ThingFactory;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    // Same pattern as CreateInstance: the factory survives only if QueryInterface gave the caller
    // a reference.
    factory->Release();
    return hr;
}

// Counts Things but not factories, so a factory still held would not keep the server loaded.
HRESULT ThingCanUnloadNow() {
    ++gCanUnloadCalls;
    return gLiving == 0 ? S_OK : S_FALSE;
}

void RegisterThingModule() {
    PfRegisterBuiltinModule(u"ThingSrv",
                            {{"DllGetClassObject", reinterpret_cast<FARPROC>(&ThingGetClassObject)},
                             {"DllCanUnloadNow", reinterpret_cast<FARPROC>(&ThingCanUnloadNow)}});
}

class ComTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterThingModule();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
    TestMachine machine_;
};

TEST(ComGuid, TextRoundTripAndRejectedForms) {
    WCHAR text[39];
    // The text is 38 characters and the terminator makes 39, which is also the returned count.
    // With room for 38 nothing fits and the answer is 0.
    ASSERT_EQ(StringFromGUID2(CLSID_TestThing, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_EQ(StringFromGUID2(CLSID_TestThing, text, 38), 0);

    CLSID parsed{};
    EXPECT_EQ(CLSIDFromString(u"{12345678-9abc-def0-0123-456789abcdef}", &parsed), S_OK);
    EXPECT_TRUE(IsEqualCLSID(parsed, CLSID_TestThing));

    const char16_t* bad[] = {
        u"",
        u"12345678-9ABC-DEF0-0123-456789ABCDEF",     // no braces
        u"{12345678-9ABC-DEF0-0123-456789ABCDE}",    // one digit short
        u"{12345678-9ABC-DEF0-0123-456789ABCDEF0}",  // one too many
        u"{12345678+9ABC-DEF0-0123-456789ABCDEF}",   // wrong separator
        u"{1234567G-9ABC-DEF0-0123-456789ABCDEF}",   // not a digit
    };
    for (const char16_t* t : bad) EXPECT_EQ(CLSIDFromString(t, &parsed), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(nullptr, &parsed), E_INVALIDARG);
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IClassFactory));
}

TEST(ComApartment, NestedAndConflictingInitialisation) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Two calls balance S_OK and S_FALSE, since the nested success counts too. The refused change
    // of mode does not count and must not be balanced.
    CoUninitialize();
    CoUninitialize();
    // Every initialisation was ended: creation needs a new one.
    void* object = &object;
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &object),
        CO_E_NOTINITIALIZED);
    // object started out pointing at itself, so null here proves that the failed call cleared it.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

TEST_F(ComTest, RegisteredClassIsCreatedAndReferenceCounted) {
    ASSERT_EQ(PfRegisterInprocServer(CLSID_TestThing, u"ThingSrv"), ERROR_SUCCESS);
    ITestThing* thing = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_ITestThing,
                               reinterpret_cast<void**>(&thing)),
              S_OK);
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->Answer(), 42);
    EXPECT_EQ(gLiving, 1);
    // The caller holds the only reference.
    EXPECT_EQ(thing->AddRef(), 2u);
    EXPECT_EQ(thing->Release(), 1u);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // The IUnknown pointer shares the Thing's count, which went to 2 with the query and returns to
    // 1.
    EXPECT_EQ(unknown->Release(), 1u);
    void* other = &other;
    EXPECT_EQ(thing->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(thing->Release(), 0u);
    EXPECT_EQ(gLiving, 0);

    // The server is asked whether it can go when the last apartment ends.
    int before = gCanUnloadCalls;
    CoUninitialize();
    EXPECT_GT(gCanUnloadCalls, before);
    // Opens the apartment again so that the CoUninitialize in TearDown has something to balance.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

TEST_F(ComTest, CreationFailuresLeaveNoObject) {
    void* object = &object;
    // Not registered at all.
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(PfRegisterInprocServer(CLSID_TestThing, u"ThingSrv"), ERROR_SUCCESS);
    // Only an in-process server exists.
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestThing, &object),
        REGDB_E_CLASSNOTREG);
    // The object refuses the interface; the factory's answer passes.
    object = &object;
    // The class is registered and the factory runs, but Thing does not know IClassFactory. The
    // temporary Thing is destroyed inside CreateInstance.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                               &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Aggregation is the factory's to refuse.
    Thing* outer = new Thing;
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    // outer was made with new and the refused creation kept no reference, so this frees it; the
    // gLiving check at the end depends on it.
    outer->Release();
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
        E_POINTER);

    // A module that does not exist, and one without the entry point.
    ASSERT_EQ(PfRegisterInprocServer(CLSID_TestThing, u"NoSuchServer"), ERROR_SUCCESS);
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        CO_E_DLLNOTFOUND);
    // This module can be found but exports nothing, which gives a different error from a missing
    // module.
    PfRegisterBuiltinModule(u"EmptySrv", {});
    ASSERT_EQ(PfRegisterInprocServer(CLSID_TestThing, u"EmptySrv"), ERROR_SUCCESS);
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        CO_E_ERRORINDLL);

    // Unregistering removes the class again.
    ASSERT_EQ(PfUnregisterInprocServer(CLSID_TestThing), ERROR_SUCCESS);
    HKEY key = nullptr;
    // Looks at the registry directly, so a key left behind by unregistering would show.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"Software\\Classes\\CLSID\\{12345678-9ABC-DEF0-0123-456789ABCDEF}", 0,
                            KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gLiving, 0);
}

TEST(ComTaskMemory, AllocReallocFree) {
    auto* p = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(p, nullptr);
    // Four bytes hold "abc" and its terminator, so the string can still be compared after the
    // block has grown.
    std::memcpy(p, "abc", 4);
    p = static_cast<char*>(CoTaskMemRealloc(p, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
    // A request for zero bytes still yields a real block that has to be freed.
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
}

}  // namespace
