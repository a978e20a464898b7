// An item manager whose options, option lists, "*DdmMap:" values, model ID
// and chosen other items come from plain maps, so that an adapter's
// conversions can be tried on any combination of settings.  Writes change
// the map and are logged.  Items not preset go to the adapters added to it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"

namespace itemstest {

class FakeItemManager : public Zqpf::CDeviceModelMgrDdm {
  public:
    // The devmode and its size are ignored: this read and GetOption answer from the same map, so a
    // test sets an option once for both.
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, const char* feature,
                                 const char** option) override {
        return Current(feature, option);
    }
    HRESULT GetOption(const char* feature, const char** option) override {
        return Current(feature, option);
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) {
            // A failed read empties the caller's string here, while the reads through Current()
            // leave the caller's pointer as it was.
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionInDevmode(DEVMODEW*, DWORD, const char* feature, const char* option) override {
        // The write is logged before its result is decided, so a refused one shows up in writes
        // too. The map changes on S_OK alone.
        writes.emplace_back(feature, option);
        if (writeResult == S_OK) options[feature] = option;
        return writeResult;
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        const auto it = lists.find(feature);
        if (it == lists.end()) return E_FAIL;
        // Names are added behind what the caller's vector already holds; it is not cleared first.
        names.insert(names.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        // The attribute name includes the colon, and the value is found under the pair of feature
        // and option.
        if (name != "*DdmMap:") return E_FAIL;
        const auto it = ddmMap.find({feature, option});
        if (it == ddmMap.end()) return E_FAIL;
        values.push_back(it->second);
        return S_OK;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        // An empty modelId stands for a model without an ID, and the read fails.
        if (keyword != "*ModelID:" || modelId.empty()) return E_FAIL;
        text = modelId;
        return S_OK;
    }
    HRESULT GetItemInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override {
        const auto it = items.find(itemId);
        // A number without a preset goes to the real lookup, which is how an adapter under test is
        // reached. A preset hides an adapter with the same number.
        if (it == items.end()) return CDeviceModelMgrDdm::GetItemInt(dm, size, itemId, value);
        if (!it->second.first) return E_FAIL;
        *value = it->second.second;
        return S_OK;
    }
    HRESULT SetItemInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override {
        // The log covers preset items and those passed on to an adapter, whatever the result.
        itemWrites.emplace_back(itemId, value);
        const auto it = items.find(itemId);
        if (it == items.end()) return CDeviceModelMgrDdm::SetItemInt(dm, size, itemId, value);
        // Writing also makes an item readable that was preset as unreadable.
        it->second = {true, value};
        return S_OK;
    }

    // Presets an item read (false: the read fails).
    void Item(WORD itemId, LONG value, bool readable = true) { items[itemId] = {readable, value}; }
    // The option a feature now holds, "?" when none.
    std::string Now(const std::string& feature) const {
        const auto it = options.find(feature);
        return it == options.end() ? "?" : it->second;
    }

    std::map<std::string, std::string> options;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::pair<std::string, std::string>, std::string> ddmMap;
    std::map<WORD, std::pair<bool, LONG>> items;
    std::string modelId;
    // One result for the option writes of SetOptionInDevmode; it does not affect preset items in
    // SetItemInt.
    HRESULT writeResult = S_OK;
    std::vector<std::pair<std::string, std::string>> writes;
    std::vector<std::pair<WORD, LONG>> itemWrites;

  private:
    // The pointer handed out leads into the string held by the map. It stays good while other
    // features are written, but not after this feature is assigned or erased, so a caller that
    // needs the old text must copy it first.
    HRESULT Current(const char* feature, const char** option) {
        const auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
};

}  // namespace itemstest
