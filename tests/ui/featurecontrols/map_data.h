// A data manager over plain tables: settings, macro lists, display names,
// description strings and global attributes, with no model behind it.  A
// feature missing from the settings cannot be read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"

namespace maptest {

// Tests fill the public maps directly and pass the object to code that takes a Zqpf::CDataMgr. The
// getters look their key up at call time, so a changed map entry shows at the next call. Lookups
// use find, so asking for a missing key returns failure and adds no entry that a later read would
// take for a setting.
class MapData : public Zqpf::CDataMgr {
  public:
    std::map<std::string, std::string> options;
    // Kept apart from options: a value stored through SetOptionString is not seen by GetOptionW,
    // nor the other way round.
    std::map<std::string, std::u16string> wide;
    std::map<std::string, std::vector<std::string>> macros;
    std::map<std::string, std::u16string> featureNames;
    std::map<std::pair<std::string, std::string>, std::u16string> optionNames;
    std::map<UINT, std::u16string> strings;
    std::map<std::string, std::string> globals;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> featureAttributes;
    // Setter calls in call order, repeats included. Assigning to the maps directly leaves no entry
    // here.
    std::vector<std::pair<std::string, std::string>> writes;

    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) {
            // Clearing drops what the caller's string held, so a caller that ignores the result
            // sees an empty option and not the previous one.
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        options[feature] = option;
        writes.emplace_back(feature, option);
        return S_OK;
    }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        const auto it = wide.find(feature);
        if (it == wide.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override {
        wide[feature] = option;
        // Only a marker is logged; the text itself has to be read from wide.
        writes.emplace_back(feature, "(wide)");
        return S_OK;
    }
    bool CstEvaluateMacro(const std::string& macro, const std::string&,
                          std::vector<std::string>& out) override {
        const auto it = macros.find(macro);
        if (it == macros.end()) return false;
        // Replaces the caller's list, while a miss leaves it as it was. The second argument plays
        // no part in the lookup.
        out = it->second;
        return true;
    }
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        const auto it = featureNames.find(feature);
        if (it == featureNames.end()) return false;
        name = it->second;
        return true;
    }
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override {
        const auto it = optionNames.find({feature, option});
        if (it == optionNames.end()) return false;
        name = it->second;
        return true;
    }
    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        const auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        const auto it = globals.find(keyword);
        // Unlike GetOptionString, a miss leaves text untouched, so a value the caller put there
        // beforehand survives.
        if (it == globals.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        const auto it = featureAttributes.find({feature, name});
        if (it == featureAttributes.end()) return E_FAIL;
        // Appends instead of replacing: a caller passing one value for an attribute stored with
        // two ends up with three.
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HANDLE GetPrinterHandle() override { return nullptr; }
    bool GetLayoutText(const std::string&, std::u16string& text) override {
        text.clear();
        return false;
    }
    // Fails for every request, so no dialog item comes from a layout; a test that needs one
    // overrides this, as ShiftData does.
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>&) override {
        return E_FAIL;
    }
};

}  // namespace maptest
