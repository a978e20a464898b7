// A device-model manager whose options and description attributes come from
// plain maps, and a plug-in PDEV that hands it out, for the engine's doors.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"
#include "framework/jobcontrol/job_info_block.h"
#include "render/frontend/pdev_owner.h"

namespace rendertest {

// Stands in for the settings side of a print job: a test fills public maps, and the overridden
// getters answer from them by exact key. A key that was not filled in gives E_FAIL, or false for
// display names, so a test sets up just the features it needs. SetOptionString writes to the same
// map that both option getters read, so a value set through the interface is seen by later reads.
// FakeOwner hands such a manager to code that asks a PDEV owner for it, along with the printer,
// description and job info a test has set.
class FakeSettings : public Zqpf::CDeviceModelMgrDdm {
  public:
    // Feature name to chosen option, held as text even for numbers, since GetOptionInt parses the
    // same entry that GetOptionString returns.
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> globals;
    // Keyed by feature and attribute name; the option attributes below add the option between the
    // two.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> featureAttributes;
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<std::string>>
        optionAttributes;
    std::map<std::string, std::vector<std::string>> optionLists;
    // Form names and form types are keyed by feature and option, and are reached through
    // GetOptionAttribute rather than the string-list getters.
    std::map<std::pair<std::string, std::string>, std::u16string> formNames;
    std::map<std::pair<std::string, std::string>, LONG> formTypes;
    std::map<std::string, std::u16string> displayNames;
    int prepareCalls = 0;

    // A miss also empties the caller's string, so a value left from an earlier call cannot pass
    // for an answer.
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    // Parses the option text as decimal: "12" gives 12, and text with no leading number gives 0
    // with S_OK. On a miss the caller's value is left untouched.
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        const auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *value = static_cast<LONG>(std::strtol(it->second.c_str(), nullptr, 10));
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        const auto it = globals.find(keyword);
        if (it == globals.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }
    // Appends to the caller's vector instead of replacing it, as the other list getters here do. A
    // vector that already holds one value and meets an entry of two ends up with three.
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        const auto it = featureAttributes.find({feature, name});
        if (it == featureAttributes.end()) return E_FAIL;
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        const auto it = optionAttributes.find({feature, option, name});
        if (it == optionAttributes.end()) return E_FAIL;
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    // Hands out a pointer into the map's own entry, not a copy. It stays good until that entry is
    // changed or erased, so a test must not alter the form maps while the data is in use.
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override {
        const std::pair<std::string, std::string> key{feature, option};
        if (std::string(name) == "FormType") {
            const auto it = formTypes.find(key);
            if (it == formTypes.end()) return E_FAIL;
            *type = 0;
            *data = reinterpret_cast<const BYTE*>(&it->second);
            *size = sizeof(LONG);
            return S_OK;
        }
        // The size is in bytes, two for each UTF-16 unit: u"A4" gives 4.
        if (std::string(name) == "FormName") {
            const auto it = formNames.find(key);
            if (it == formNames.end()) return E_FAIL;
            *type = 0;
            *data = reinterpret_cast<const BYTE*>(it->second.c_str());
            // Without the terminator: the reader must stop at the size.
            *size = static_cast<DWORD>(it->second.size() * 2);
            return S_OK;
        }
        return E_FAIL;
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        const auto it = optionLists.find(feature);
        if (it == optionLists.end()) return E_FAIL;
        names.insert(names.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        const auto it = displayNames.find(feature);
        if (it == displayNames.end()) return false;
        name = it->second;
        return true;
    }
    // Succeeds every time and counts the call, so a test can check how often preparation was asked
    // for.
    bool PrepareForPrinting() override {
        ++prepareCalls;
        return true;
    }
};

// Holds plain pointers and deletes none of them; whatever a test assigns must outlive the owner's
// use.
class FakeOwner : public Zqpf::IRenderPdevOwner {
  public:
    Zqpf::CDeviceModelMgrDdm* manager = nullptr;
    HANDLE printer = nullptr;
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    Zqpf::CJobInfoBlock* jobInfo = nullptr;
    // Set apart from jobInfo: by default the owner reports the job info as loaded while GetJobInfo
    // returns null.
    bool jobInfoLoaded = true;

    Zqpf::CDeviceModelMgrDdm* GetDeviceModelMgr() override { return manager; }
    HANDLE GetPrinterHandle() override { return printer; }
    Zqpf::CDeviceDescription_PlugIn* GetDescription() override { return description; }
    Zqpf::CJobInfoBlock* GetJobInfo() override { return jobInfo; }
    bool IsJobInfoLoaded() override { return jobInfoLoaded; }
};

}  // namespace rendertest
