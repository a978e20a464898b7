// A layout that only knows the pages' title text, and a constraint engine
// whose answers a test scripts, for controls tested over a bare data
// manager.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/constraint/cst_info.h"
#include "framework/constraint/output_bin_rules.h"
#include "framework/devicemodel/layout/ilayout_handler.h"

namespace tabtest {

using namespace Zqpf;

// The pages' title text, and the children and features a test gives.
class TitleLayout : public ILayoutHandler {
  public:
    void GetLayoutValue(std::vector<std::string>&) override {}
    // Only the name "String" is answered; for any other the false return leaves the caller's text
    // untouched.
    bool GetLayoutText(const std::string& name, std::u16string& text) override {
        if (name != "String") return false;
        text = u"Favourites";
        return true;
    }
    void EnumTopLevels(std::vector<std::string>&, bool) override {}
    void EnumTabs(const std::string&, std::vector<std::string>&) override {}
    void EnumDescendants(const std::string&, std::vector<std::string>&, bool) override {}
    // Appends to what the caller's vector already holds, in the order the test listed the
    // children. Looking up with find keeps a question about an unknown element from adding an
    // empty entry to the map.
    void EnumLayout(const std::string& element, std::vector<std::string>& out, bool) override {
        const auto it = children.find(element);
        if (it != children.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    HRESULT GetResource(const std::string&, const std::string&, LONG,
                        std::vector<std::string>&) override {
        return E_FAIL;
    }
    bool GetFeature(const std::string&, std::string&) override { return false; }
    void GetFeatureList(const std::string& element, std::vector<std::string>& out) override {
        const auto it = features.find(element);
        if (it != features.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
    // Returns the caller's own vector as it came in, so the reference stays valid for as long as
    // the caller's object does.
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        return result;
    }
    LONG GetLayoutLevel(const std::string&) override { return 0; }

    std::map<std::string, std::vector<std::string>> children;
    // Read by GetFeatureList alone; GetFeature goes on reporting no feature, even for an element
    // listed here.
    std::map<std::string, std::vector<std::string>> features;
};

// The engine's answer for the checks the combo makes after loading.
class ScriptedEngine : public CCstHandler_Override {
  public:
    // The base gets a null pointer, and none of the overrides below calls down to it.
    ScriptedEngine() : CCstHandler_Override(nullptr) {}
    // The option asked about is ignored: with answers["A"] = {{"B", "Off"}}, a check of A with any
    // option sets B to Off. A feature without a script gets an empty entry from operator[], so the
    // loop sets nothing and the check still succeeds. The solutions pointer must not be null once
    // a feature has pairs.
    bool CheckAndSolve(void*, DWORD, const std::string& feature, const std::string&,
                       CFinalSolutionsInfo* solutions) override {
        for (const auto& [f, o] : answers[feature]) solutions->SetSolution(f, o);
        return true;
    }
    // Nothing else of the engine is asked for here.
    CCstDMM* GetCstDMM() override { return nullptr; }
    LONG GetFeatureState(const std::string&) override { return 0; }
    bool RefreshFeatureStates() override { return true; }
    bool IsChangeAllowed(LONG) override { return true; }
    bool EvaluateMacro(const std::string&, const std::string&, OptionList&) override {
        return false;
    }
    bool CollectConstrainedFeatures(void*, DWORD, CCstFeaturesInfo*) override { return false; }
    bool CollectConstrainedOptions(void*, DWORD, const std::string&, CCstOptionsInfo*) override {
        return false;
    }
    // Passes without filling in the CWhyCstInfo, so a caller finds no reason there.
    bool Check(void*, DWORD, const std::string&, const std::string&, CWhyCstInfo*, bool) override {
        return true;
    }
    bool CheckWithSwitchTrace(void*, DWORD, const std::string&, const std::string&,
                              CWhyCstInfo*) override {
        return true;
    }

    // Maps the feature being checked to the feature and option pairs returned as its solution, set
    // in this order.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> answers;
};

}  // namespace tabtest
