// The fixture of the render escape tests: an engine record owned by a
// plug-in device record whose settings serve items from a map, and the
// escape call with its byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "fake_settings.h"
#include "platform/docevent.h"
#include "render/frontend/escapes/render_escapes.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"

namespace rendertest {

using Bytes = std::vector<BYTE>;

// Items served from a map, besides the options of the settings fake.
class ItemSettings : public FakeSettings {
  public:
    HRESULT GetItemInt(DEVMODEW*, DWORD, WORD id, LONG* value) override {
        auto it = ints.find(id);
        if (it == ints.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    HRESULT SetItemInt(DEVMODEW*, DWORD, WORD id, LONG value) override {
        ints[id] = value;
        return S_OK;
    }
    std::map<WORD, LONG> ints;
};

class EscapeFixture : public ::testing::Test {
  public:
    void SetUp() override {
        Zqpf::SetRenderEscapeHandler(nullptr);
        Zqpf::InitRenderPDEV(&engine_);
        auto settings = std::make_unique<ItemSettings>();
        settings_ = settings.get();
        plugin_.SetDeviceModelMgr(std::move(settings));
        plugin_.engineRecord = &engine_;
        engine_.owner = &plugin_;
        devobj_.pdevOEM = &plugin_;
    }
    LONG Escape(ULONG code, const Bytes& in, Bytes* out = nullptr) {
        return Zqpf::RenderEscape(&devobj_, code, static_cast<ULONG>(in.size()),
                            in.empty() ? nullptr : in.data(),
                            out == nullptr ? 0 : static_cast<ULONG>(out->size()),
                            out == nullptr || out->empty() ? nullptr : out->data());
    }
    LONG Query(WORD code) {
        Bytes in(2);
        std::memcpy(in.data(), &code, 2);
        return Escape(QUERYESCSUPPORT, in);
    }
    static Bytes Word(WORD w) { return {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)}; }
    static Bytes Dword(DWORD v) {
        Bytes b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    }
    static DWORD AsDword(const Bytes& b) {
        DWORD v = 0;
        std::memcpy(&v, b.data(), 4);
        return v;
    }

    ItemSettings* settings_ = nullptr;
    Zqpf::COemPDEVUni plugin_;
    Zqpf::RenderPDEV engine_;
    DEVOBJ devobj_{};
};

}  // namespace rendertest
