// An item manager whose features, option lists and attributes are plain
// maps, so that the hand-written adapters can be driven through every
// option and every failing read.  Other items are served by a stub adapter
// holding values, or by the adapters under test added to the manager.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/items/adapters/ddm_adapter.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace itemfake {

class FakeManager : public Zqpf::CDeviceModelMgrDdm {
  public:
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, const char* feature,
                                 const char** option) override {
        const auto found = options.find(feature);
        if (found == options.end()) return readFailure;
        *option = found->second.c_str();
        return S_OK;
    }
    HRESULT SetOptionInDevmode(DEVMODEW*, DWORD, const char* feature, const char* option) override {
        writes.emplace_back(feature, option);
        if (refused.count(feature) != 0) return E_FAIL;
        options[feature] = option;
        return writeResult;
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        const auto found = lists.find(feature);
        if (found == lists.end()) return E_FAIL;
        names = found->second;
        return S_OK;
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        const auto found = attributes.find(feature + " " + name);
        if (found == attributes.end()) return E_FAIL;
        values.push_back(found->second);
        return S_OK;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        const auto found = globals.find(keyword);
        if (found == globals.end()) return E_FAIL;
        text = found->second;
        return S_OK;
    }

    std::string Option(const std::string& feature) const {
        const auto found = options.find(feature);
        return found == options.end() ? std::string("<unset>") : found->second;
    }

    std::map<std::string, std::string> options;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> attributes;  // "feature name" -> first value
    std::map<std::string, std::string> globals;
    std::set<std::string> refused;  // features whose writes fail
    std::vector<std::pair<std::string, std::string>> writes;
    HRESULT readFailure = E_FAIL;
    HRESULT writeResult = S_OK;
};

// Items whose values are held here; an item without a value fails to read.
class StubItems : public Zqpf::CDdmAdapter {
  public:
    StubItems(Zqpf::CDeviceModelMgrDdm* owner, std::vector<WORD> ids)
        : CDdmAdapter(owner, Zqpf::kDdmInteger, 0), m_ids(std::move(ids)) {}
    HRESULT GetInt(DEVMODEW*, DWORD, WORD itemId, LONG* value) override {
        const auto found = values.find(itemId);
        if (found == values.end()) return E_FAIL;
        *value = found->second;
        return S_OK;
    }
    HRESULT SetInt(DEVMODEW*, DWORD, WORD itemId, LONG value) override {
        written.emplace_back(itemId, value);
        values[itemId] = value;
        return S_OK;
    }
    void GetItemIds(std::vector<WORD>& ids) override {
        ids.insert(ids.end(), m_ids.begin(), m_ids.end());
    }
    const char* Name() const override { return "StubItems"; }

    std::map<WORD, LONG> values;
    std::vector<std::pair<WORD, LONG>> written;

  private:
    std::vector<WORD> m_ids;
};

// Adds an adapter of type T to the manager and hands back a pointer to it.
template <typename T, typename... Args>
T* Add(FakeManager& manager, Args&&... args) {
    auto adapter = std::make_unique<T>(&manager, std::forward<Args>(args)...);
    T* raw = adapter.get();
    manager.AddAdapter(std::move(adapter));
    return raw;
}

}  // namespace itemfake
