// Stand-ins for the document-event tests: a render side that answers the
// escapes of one device context as a test sets it up and records what it
// was sent, a settings view whose options and attributes a test writes
// down, and DEVMODEs with a core part and a private block where a test
// wants them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/items/handover/render_data_block.h"
#include "platform/docevent.h"
#include "ui/docevent/doc_event.h"

namespace detest {

using Bytes = std::vector<BYTE>;

inline void Put32(Bytes& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); }
inline void Put16(Bytes& b, size_t at, WORD v) { std::memcpy(b.data() + at, &v, 2); }
inline DWORD Get32(const BYTE* p) {
    DWORD v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// A DEVMODE of the public size with `extra` driver bytes: the core part's
// size word at `sizeOffset` behind the public part holds `coreSize`, and a
// private block of `blockSize` bytes with its signature follows the core
// part (no block when `blockSize` is 0).  `marker` fills the block's byte 8.
inline Bytes MakeDevmode(WORD extra, WORD sizeOffset, WORD coreSize, DWORD blockSize,
                         BYTE marker = 0x11) {
    Bytes dm(sizeof(DEVMODEW) + extra, 0);
    Put16(dm, offsetof(DEVMODEW, dmSize), sizeof(DEVMODEW));
    Put16(dm, offsetof(DEVMODEW, dmDriverExtra), extra);
    if (sizeOffset + 2u <= extra) Put16(dm, sizeof(DEVMODEW) + sizeOffset, coreSize);
    const size_t block = sizeof(DEVMODEW) + coreSize;
    if (blockSize != 0 && block + 9 <= dm.size()) {
        Put32(dm, block, blockSize);
        Put32(dm, block + 4, Zqpf::kPrivateDevmodeSignature);
        dm[block + 8] = marker;
    }
    return dm;
}
// The Unidrv core part: size word 8 bytes in; the PostScript one: 114.
inline Bytes UniDevmode(BYTE marker = 0x11) { return MakeDevmode(200, 8, 40, 160, marker); }
inline Bytes PsDevmode(BYTE marker = 0x11) { return MakeDevmode(300, 114, 120, 180, marker); }

struct EscapeCall {
    int code;
    Bytes input;
    int outputSize;
    DWORD Command() const { return input.size() >= 4 ? Get32(input.data()) : 0xFFFFFFFF; }
};

// The render side of one device context.
class FakeRender {
  public:
    FakeRender() : dc_(reinterpret_cast<HDC>(&anchor_)) {
        PfSetEscapeReceiver(dc_,
                            [this](HDC, int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
                                return Answer(code, inSize, in, outSize, out);
                            });
    }
    ~FakeRender() { PfSetEscapeReceiver(dc_, nullptr); }
    FakeRender(const FakeRender&) = delete;
    FakeRender& operator=(const FakeRender&) = delete;

    HDC dc() const { return dc_; }

    Bytes devmode;             // answered to the DEVMODE queries
    LONG announced = 0;        // first int32 of command 2
    LONG started = 0;          // first int32 of command 6
    Bytes pairs;               // answered to command 5
    int pairsSizeAnswer = -1;  // the size command 5 announces (-1: pairs.size())
    int devmodeSizeAnswer = -1;
    int disableFormFileAnswer = 1;
    std::vector<EscapeCall> calls;
    std::vector<Bytes> blocks;  // "jKVF" inputs

    // Calls of one escape code (and mode-query command).
    size_t Count(int code, DWORD command = 0xFFFFFFFF) const {
        size_t n = 0;
        for (const EscapeCall& c : calls)
            if (c.code == code && (command == 0xFFFFFFFF || c.Command() == command)) ++n;
        return n;
    }

  private:
    int Answer(int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
        EscapeCall call{code, Bytes(in, in + inSize), outSize};
        calls.push_back(call);
        if (code == Zqpf::kEscapeDataBlock) {
            blocks.push_back(call.input);
            return 1;
        }
        if (code == Zqpf::kEscapeAnnounce) return inSize >= 8 && call.Command() == 1 ? 1 : -1;
        if (code == 0x502B) return disableFormFileAnswer;
        if (code != Zqpf::kEscapeModeQuery || inSize != 8) return -1;
        switch (call.Command()) {
            case 2:
            case 6: {
                if (outSize < 8) return -1;
                const LONG first = call.Command() == 2 ? announced : started;
                std::memset(out, 0, 8);
                std::memcpy(out, &first, 4);
                return 8;
            }
            case 3:
            case 4: {
                if (devmode.empty()) return -1;
                const int size =
                    devmodeSizeAnswer >= 0 ? devmodeSizeAnswer : static_cast<int>(devmode.size());
                if (outSize >= size && outSize > 0)
                    std::memcpy(out, devmode.data(),
                                std::min<size_t>(devmode.size(), static_cast<size_t>(size)));
                return size;
            }
            case 5: {
                const int size =
                    pairsSizeAnswer >= 0 ? pairsSizeAnswer : static_cast<int>(pairs.size());
                if (outSize >= size && !pairs.empty())
                    std::memcpy(out, pairs.data(), std::min<size_t>(pairs.size(), size));
                return size;
            }
            default:
                return -1;
        }
    }

    int anchor_ = 0;
    HDC dc_;
};

// A settings view answering from maps.
class FakeView : public Zqpf::CDeviceModelMgr {
  public:
    std::map<std::string, std::string> options;  // current options
    // A model with the feature: its value reads 0 until a test changes it.
    std::map<std::string, LONG> ints{{"DocEventCreateJobType", 0}};
    std::map<std::string, std::u16string> wide;
    std::map<std::string, std::map<std::string, std::string>> featureAttributes;
    std::map<std::string, std::string> globals;
    std::vector<std::string> featureNames;
    HRESULT initializeResult = S_OK;

    DEVMODEW* publicSource = nullptr;
    BYTE* privateBlock = nullptr;
    HANDLE printer = nullptr;
    void* coreHelper = nullptr;
    int initializeCalls = 0;
    int loadCalls = 0;
    bool loaded = false;
    std::vector<std::pair<std::string, std::string>> sets;

    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override { coreHelper = helper; }
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override { coreHelper = helper; }
    void SetDescription(Zqpf::CDeviceDescription_PlugIn*) override {}
    void SetPrinterHandle(HANDLE handle) override { printer = handle; }
    void SetPublicModelSource(DEVMODEW* devmode) override { publicSource = devmode; }
    void SetDevmode(BYTE* block) override { privateBlock = block; }
    HRESULT Initialize(BYTE) override {
        ++initializeCalls;
        return initializeResult;
    }
    bool IsSettingsLoaded() override { return loaded; }
    HRESULT LoadSettings(HANDLE, LONG, bool, bool) override {
        ++loadCalls;
        loaded = true;
        return S_OK;
    }
    Zqpf::CQsbInfo* GetQsbInfo() override { return nullptr; }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        auto it = ints.find(feature);
        if (it == ints.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        auto it = wide.find(feature);
        if (it == wide.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        sets.emplace_back(feature, option);
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetFeatureNameList(std::vector<std::string>& names) override {
        names = featureNames;
        return S_OK;
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        auto f = featureAttributes.find(feature);
        if (f == featureAttributes.end()) return E_FAIL;
        auto a = f->second.find(name);
        if (a == f->second.end()) return E_FAIL;
        values = {a->second};
        return S_OK;
    }
    // Display names of features; a feature not listed has none.
    std::map<std::string, std::u16string> displayNames;
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        auto it = displayNames.find(feature);
        if (it == displayNames.end()) return false;
        name = it->second;
        return true;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        auto it = globals.find(keyword);
        if (it == globals.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }
};

// A data manager whose resource strings are "#" and their number, so that
// a test sees which message was shown.
class NumberedDataMgr : public Zqpf::CDataMgr {
  public:
    bool LoadResourceString(const std::u16string&, UINT id, std::u16string& text) override {
        const std::string number = "#" + std::to_string(id);
        text.assign(number.begin(), number.end());
        return true;
    }
};

// A state over a FakeView with the neighbouring steps recorded.
template <class Base>
class TestState : public Base {
  public:
    explicit TestState(HANDLE printer, FakeView** view = nullptr) : Base(printer, MakeView(view)) {}

    bool splwow = false;
    bool formRegistration = true;
    int prompts = DOCUMENTEVENT_SUCCESS;
    int checks = DOCUMENTEVENT_SUCCESS;
    bool nameCheck = true;
    bool sharedFormJob = false;
    Bytes coverSheet;
    std::vector<Bytes> sideJobs;
    std::vector<std::string> steps;
    std::atomic<int>* destroyed = nullptr;

    ~TestState() override {
        if (destroyed != nullptr) ++*destroyed;
    }

    FakeView& View() { return *static_cast<FakeView*>(this->GetSettingsView()); }

    // With real checks the job checks of the state itself run; otherwise
    // the test answers them.
    bool realChecks = false;
    int sessionsMade = 0;
    bool enforced = false;
    std::string enforcedJobType;
    bool notChangeable = false;
    DWORD attributes = 0;
    bool attributesReadable = true;
    int faxPromptAnswer = 0;  // 1 success, 0 failure, 2 failure by cancel

    int RunJobPrompts() override {
        steps.push_back("prompts");
        return realChecks ? Base::RunJobPrompts() : prompts;
    }
    int CheckJobSettings() override {
        steps.push_back("checks");
        return realChecks ? Base::CheckJobSettings() : checks;
    }
    bool SetEffectiveJobType() override {
        steps.push_back("jobtype");
        return realChecks ? Base::SetEffectiveJobType() : true;
    }
    bool CheckFormRegistration() override {
        steps.push_back("form");
        return realChecks ? Base::CheckFormRegistration() : formRegistration;
    }
    bool IsFormJobOnSharedConnection() override {
        return realChecks ? Base::IsFormJobOnSharedConnection() : sharedFormJob;
    }
    bool RunFaxPrompt(Zqpf::IDataMgr*, HWND, Zqpf::CJobInfoBlock&, bool& cancelled) override {
        steps.push_back("faxprompt");
        cancelled = faxPromptAnswer == 2;
        return faxPromptAnswer == 1;
    }
    void CompleteJobInfo(DWORD) override { steps.push_back("complete"); }
    void SubmitDocMonRecord() override { steps.push_back("docmon"); }
    void LaunchWebPage() override { steps.push_back("web"); }
    bool CheckNameSetting(const std::string& feature) override {
        steps.push_back("name:" + feature);
        return nameCheck;
    }
    void RunSideJob(DWORD size, const BYTE* block) override {
        sideJobs.emplace_back(block, block + size);
    }
    bool GenerateFaxCoverSheet(Bytes& block) override {
        block = coverSheet;
        return !coverSheet.empty();
    }

  protected:
    Zqpf::CDeviceDescription_PlugIn* FetchDescription() override { return nullptr; }
    bool TestSplwow64Process() override { return splwow; }
    // Sessions of the settings-exchange escape without a printer behind them.
    std::unique_ptr<Zqpf::CDdmEscapeSession> CreateEscapeSession(DWORD escape, BYTE*,
                                                                 DWORD) override {
        if (escape != Zqpf::kSettingsExchangeEscape) return nullptr;
        ++sessionsMade;
        return std::make_unique<Zqpf::CDdmEscapeSession>(this->GetPrinter(), nullptr, 0);
    }
    std::unique_ptr<Zqpf::IDataMgr> CreatePromptDataMgr() override {
        auto data = std::make_unique<NumberedDataMgr>();
        data->SetDeviceModelMgr(this->GetSettingsView());
        return data;
    }
    bool GetEnforcedJobType(std::string& jobType) override {
        if (enforced) jobType = enforcedJobType;
        return enforced;
    }
    bool IsJobTypeNotChangeable() override { return notChangeable; }
    bool ReadPrinterAttributes(DWORD& value) override {
        if (!realChecks) return Base::ReadPrinterAttributes(value);
        value = attributes;
        return attributesReadable;
    }
    void RemoveStaleDocPropFiles() override { steps.push_back("stale"); }

  private:
    static std::unique_ptr<Zqpf::IDeviceModelMgr> MakeView(FakeView** out) {
        auto view = std::make_unique<FakeView>();
        if (out != nullptr) *out = view.get();
        return view;
    }
};

// The items of a block as the render side reads them; fails the test when
// the block does not read.
inline std::map<LONG, Bytes> ReadItems(const Bytes& block) {
    std::map<LONG, Bytes> items;
    const bool ok = Zqpf::ReadRenderDataBlock(block.data(), static_cast<DWORD>(block.size()),
                                              [&](LONG id, const BYTE* data, DWORD length) {
                                                  items[id] = Bytes(data, data + length);
                                                  return true;
                                              });
    EXPECT_TRUE(ok);
    return items;
}

}  // namespace detest
