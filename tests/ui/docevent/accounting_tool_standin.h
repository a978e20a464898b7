// A stand-in accounting tool for the tests: an in-process server of the
// tool's class registered over a stand-in library, answering its prompt
// from a script and keeping what the client asked of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com_object.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "platform/com.h"
#include "platform/library.h"
#include "ui/docevent/accounting_client.h"

namespace toolstandin {

using namespace Zqpf;

inline const std::u16string kToolPath = u"C:\\Program Files\\Acct\\acct.dll";

// What the stand-in saw and what it answers.
struct ToolScript {
    // Per field name; a field not listed is accepted.
    std::map<std::string, LONG> defineAnswers;
    LONG queryAnswer = kAccountingToolOk;
    // Bytes written into the answer buffer (cut at the size given).
    std::string answer;
    // Fill the whole buffer with 'x', no terminator anywhere.
    bool fillWholeBuffer = false;
    // What the factory answers instead of making a tool, when a failure.
    HRESULT createAnswer = S_OK;

    std::vector<std::int32_t> languageIds;
    std::vector<std::pair<std::string, std::vector<std::string>>> defined;
    int queries = 0;
    std::vector<std::string> queriedNames;
    HWND parent = nullptr;
    DWORD answerSize = 0;
    int creations = 0;
};
inline ToolScript& Script() {
    static ToolScript script;
    return script;
}
// The tools and factories alive: the library may be unloaded at none.
inline std::atomic<int>& Living() {
    static std::atomic<int> living{0};
    return living;
}

// The strings of a multi-string.
inline std::vector<std::string> SplitMultiSz(const char* list) {
    std::vector<std::string> out;
    for (const char* at = list; *at != '\0'; at += std::strlen(at) + 1) out.emplace_back(at);
    return out;
}

class StandInTool final : public pfcom::ComObject<IAccountingTool> {
  public:
    StandInTool() { ++Living(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return Serve(riid, ppv, riid == kAccountingToolIid);
    }
    LONG SetLanguageId(std::int32_t languageId) override {
        Script().languageIds.push_back(languageId);
        return 0;
    }
    LONG Reserved4() override {
        ADD_FAILURE() << "position 4 is never called";
        return 0;
    }
    LONG DefineField(const char* fieldName, const char* attributes) override {
        ToolScript& script = Script();
        script.defined.emplace_back(fieldName, SplitMultiSz(attributes));
        const auto found = script.defineAnswers.find(fieldName);
        return found == script.defineAnswers.end() ? 0 : found->second;
    }
    LONG QueryFields(HWND parent, const char* fieldNames, char* answer, DWORD answerSize) override {
        ToolScript& script = Script();
        ++script.queries;
        script.queriedNames = SplitMultiSz(fieldNames);
        script.parent = parent;
        script.answerSize = answerSize;
        if (script.fillWholeBuffer) {
            std::memset(answer, 'x', answerSize);
        } else {
            std::memcpy(answer, script.answer.data(),
                        std::min<size_t>(script.answer.size(), answerSize));
        }
        return script.queryAnswer;
    }

  private:
    ~StandInTool() override { --Living(); }
};

class ToolFactory final : public pfcom::ComObject<IClassFactory> {
  public:
    ToolFactory() { ++Living(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return Serve(riid, ppv, riid == IID_IClassFactory);
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        if (FAILED(Script().createAnswer)) return Script().createAnswer;
        ++Script().creations;
        return pfcom::HandOut(new StandInTool, riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

  private:
    ~ToolFactory() override { --Living(); }
};

inline HRESULT ToolGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    *ppv = nullptr;
    if (clsid != kAccountingToolClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return pfcom::HandOut(new ToolFactory, riid, ppv);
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
