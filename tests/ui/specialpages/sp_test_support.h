// A data manager for the special-pages tests: settings in a map, every write
// recorded with how it was made (plain or through the constraint engine),
// macro lists and constraint levels given by the test, display names built
// from the keywords.  A description (for the custom-size macros) and a
// constraint handler over it sit behind it as in the plug-in.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace sptest {

struct Write {
    std::string feature;
    std::string value;
    bool checked;  // through the constraint engine
};

class FakeData : public Zqpf::CDataMgr {
  public:
    std::map<std::string, std::string> settings;
    std::map<std::string, std::vector<std::string>> macros;
    std::map<std::string, LONG> levels;
    // Features and options whose display name is unknown.
    std::vector<std::string> unnamed;
    std::vector<Write> writes;
    std::vector<std::pair<std::string, std::string>> macroCalls;

    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = settings.find(feature);
        if (it == settings.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        writes.push_back({feature, option, false});
        settings[feature] = option;
        return S_OK;
    }
    bool CheckOptionChange(const std::string& feature, const std::string& option,
                           Zqpf::ICstHandler* handler) override {
        if (handler == nullptr) return false;
        writes.push_back({feature, option, true});
        settings[feature] = option;
        return true;
    }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string narrow;
        if (GetOptionString(feature, narrow) != S_OK) return E_FAIL;
        option = Zqpf::Utf8ToWide(narrow);
        return S_OK;
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        std::string text;
        if (GetOptionString(feature, text) != S_OK) return E_FAIL;
        *value = static_cast<LONG>(std::stol(text));
        return S_OK;
    }
    bool CstEvaluateMacro(const std::string& macro, const std::string& feature,
                          std::vector<std::string>& options) override {
        macroCalls.emplace_back(macro, feature);
        const auto it = macros.find(macro);
        if (it == macros.end()) return false;
        options.insert(options.end(), it->second.begin(), it->second.end());
        return true;
    }
    LONG CstGetValueByName(const std::string& feature) override {
        const auto it = levels.find(feature);
        return it == levels.end() ? 0 : it->second;
    }
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        if (Unnamed(feature)) return false;
        name = u"<" + Zqpf::Utf8ToWide(feature) + u">";
        return true;
    }
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override {
        if (Unnamed(option)) return false;
        name = Zqpf::Utf8ToWide(feature + ":" + option);
        return true;
    }
    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        text = u"#" + Zqpf::Utf8ToWide(std::to_string(id));
        return true;
    }

    std::string Get(const std::string& feature) const {
        const auto it = settings.find(feature);
        return it == settings.end() ? std::string("<unset>") : it->second;
    }
    // The writes of one flag, in order.
    std::vector<Write> WritesOf(const std::string& feature) const {
        std::vector<Write> out;
        for (const Write& w : writes)
            if (w.feature == feature) out.push_back(w);
        return out;
    }

  private:
    bool Unnamed(const std::string& keyword) const {
        for (const std::string& u : unnamed)
            if (u == keyword) return true;
        return false;
    }
};

// A data manager over a description of `text` with a constraint handler.
class DataFixture {
  public:
    explicit DataFixture(const std::string& text = "*Dummy: 1\n")
        : description_(text), handler_(description_.description(), &manager_) {
        manager_.SetDescriptionForTest(description_.description());
        data.SetDeviceModelMgr(&manager_);
        data.SetCstHandler(&handler_);
    }

    FakeData data;

  private:
    csttest::FakeManager manager_;
    csttest::DescriptionFixture description_;
    Zqpf::CCstHandler handler_;
};

// FakeData with option lists and "*Value:" attributes, binary settings and
// the constrained options the engine would report, for the list and the
// constraint manager.
class ListData : public FakeData {
  public:
    // feature -> (option, "*Value:" text or empty for none)
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> options;
    std::map<std::string, std::vector<BYTE>> binary;
    // feature -> (option, level)
    std::map<std::string, std::vector<std::pair<std::string, LONG>>> constrained;
    // The dialog-open flags as they read while each feature was collected.
    std::map<std::string, std::string> flagsSeen;

    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        names.clear();
        const auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        for (const auto& o : it->second) names.push_back(o.first);
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        values.clear();
        const auto it = options.find(feature);
        if (it == options.end() || name != "*Value:") return E_FAIL;
        for (const auto& o : it->second) {
            if (o.first != option || o.second.empty()) continue;
            values.push_back(o.second);
            return S_OK;
        }
        return E_FAIL;
    }
    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) override {
        const auto it = binary.find(feature);
        if (it == binary.end() || size == nullptr) return E_FAIL;
        const DWORD stored = static_cast<DWORD>(it->second.size());
        if (buffer == nullptr || *size < stored) {
            *size = stored;
            return E_OUTOFMEMORY;
        }
        std::copy(it->second.begin(), it->second.end(), buffer);
        *size = stored;
        return S_OK;
    }
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* data, DWORD size) override {
        binary[feature].assign(data, data + size);
        return S_OK;
    }
    bool CstCollectConstrainedFor(void*, DWORD, const std::string& feature,
                                  Zqpf::CCstOptionsInfo* info) override {
        std::string seen;
        for (const char* flag :
             {"IsOpenAddCoversDialog", "IsOpenAddInsertsDialog", "IsOpenAddExceptionsDialog"})
            seen += Get(flag) + ",";
        flagsSeen[feature] = seen;
        const auto it = constrained.find(feature);
        if (it == constrained.end()) return true;
        for (const auto& [option, level] : it->second) info->Add(option, level, "");
        return true;
    }
};

}  // namespace sptest
