// What the core driver hands the render plug-in, played by the tests: its
// driver object with the driver helper and the core helper behind it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/printcore.h"
#include "platform/printoem.h"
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

}  // namespace rendertest
