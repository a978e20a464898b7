// A stand-in accounting tool for the tests: an in-process server of the
// tool's class registered over a stand-in library, answering its prompt
// from a script.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/devicemodel/feature_kinds.h"
#include "platform/com.h"
#include "platform/library.h"
#include "ui/docevent/accounting_client.h"

namespace toolstandin {

using namespace Zqpf;

inline const std::u16string kToolPath = u"C:\\Program Files\\Acct\\acct.dll";

struct ToolScript {
    LONG queryAnswer = kAccountingToolOk;
    std::string answer;
    int queries = 0;
};
inline ToolScript& Script() {
    static ToolScript script;
    return script;
}
inline std::atomic<int>& Living() {
    static std::atomic<int> living{0};
    return living;
}

class StandInTool final : public IAccountingTool {
  public:
    StandInTool() { ++Living(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == kAccountingToolIid) {
            *ppv = static_cast<IAccountingTool*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    LONG SetLanguageId(std::int32_t) override { return 0; }
    LONG Reserved4() override { return 0; }
    LONG DefineField(const char*, const char*) override { return 0; }
    LONG QueryFields(HWND, const char*, char* answer, DWORD answerSize) override {
        ++Script().queries;
        std::memcpy(answer, Script().answer.data(),
                    std::min<size_t>(Script().answer.size(), answerSize));
        return Script().queryAnswer;
    }

  private:
    ~StandInTool() { --Living(); }
    std::atomic<ULONG> refs_{1};
};

class ToolFactory final : public IClassFactory {
  public:
    ToolFactory() { ++Living(); }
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
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* tool = new StandInTool;
        const HRESULT hr = tool->QueryInterface(riid, ppv);
        tool->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

  private:
    ~ToolFactory() { --Living(); }
    std::atomic<ULONG> refs_{1};
};

inline HRESULT ToolGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    *ppv = nullptr;
    if (clsid != kAccountingToolClsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new ToolFactory;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

inline HRESULT ToolCanUnloadNow() { return Living() == 0 ? S_OK : S_FALSE; }

// The library's file on the machine of `root` and the class registration.
inline void InstallTool(const std::string& root) {
    const auto dll = std::filesystem::path(root) / "c/Program Files/Acct/acct.dll";
    std::filesystem::create_directories(dll.parent_path());
    std::ofstream(dll, std::ios::binary) << "stand-in";
    PfRegisterStandInLibrary(kToolPath,
                             {{"DllGetClassObject", reinterpret_cast<FARPROC>(&ToolGetClassObject)},
                              {"DllCanUnloadNow", reinterpret_cast<FARPROC>(&ToolCanUnloadNow)}});
    ASSERT_EQ(PfRegisterInprocServer(kAccountingToolClsid, kToolPath), ERROR_SUCCESS);
}
inline void UninstallTool() {
    PfUnregisterStandInLibrary(kToolPath);
    PfUnregisterInprocServer(kAccountingToolClsid);
}

// A multi-string of the given strings.
inline std::string MultiSz(const std::vector<std::string>& strings) {
    std::string out;
    for (const std::string& s : strings) out += s + '\0';
    return out + '\0';
}

}  // namespace toolstandin
