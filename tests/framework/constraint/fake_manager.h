// A small in-memory device-model manager for the constraint engine's tests:
// features with their option lists and present options, global, feature
// and option attributes, and an optional description.  Everything the
// engine does not read answers E_NOTIMPL.
//
//   FakeManager m;
//   m.AddFeature("Duplex", {"None", "Long", "Short"}, "None");
//   m.SetOptionAttribute("PaperSize", "A4", "PaperDimension", {"210 297"});
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "support/test_machine.h"

namespace csttest {

// Answers the device-model interface from maps that a test fills beforehand through AddFeature and
// the Set methods. The std::string, wide and integer option accessors meet in GetOptionString and
// SetOptionString, which read and write m_current, while list queries meet in Options, which
// applies the selector fallback. An option or attribute value that is not found is reported as
// E_FAIL, and the queries that fill a container append to it without clearing it. Feature names
// live in m_features and m_featureArray points into them, so AddFeature rebuilds the array. The
// public counters let a test measure how much was read.
class FakeManager : public Zqpf::IDeviceModelMgr {
  public:
    // A feature with its options (selector 0) and its present option.
    void AddFeature(const std::string& feature, const std::vector<std::string>& options,
                    const std::string& current) {
        // The name is listed only while m_options has no entry for it, so adding a feature twice
        // keeps one name in its first place. SetOptionList creates such an entry too, so a feature
        // that enumeration has to report needs its AddFeature call first.
        if (m_options.find(feature) == m_options.end()) m_features.push_back(feature);
        // Replaces the whole list alone; lists stored for other selectors stay as they are.
        m_options[feature][0] = options;
        m_current[feature] = current;
        RebuildFeatureArray();
    }
    // The option list a selector other than 0 answers.
    void SetOptionList(const std::string& feature, DWORD selector,
                       const std::vector<std::string>& options) {
        // Creates the feature's entry when there is none, but gives it neither a listed name nor a
        // present option. Selector 0 would replace the list that AddFeature stored.
        m_options[feature][selector] = options;
    }
    // Unlike SetOptionString, this also accepts a feature that was never added and makes it
    // readable. The option is not checked against the option list.
    void SetCurrent(const std::string& feature, const std::string& option) {
        m_current[feature] = option;
    }
    // Keyword as the manager is asked for it, e.g. "*Color:".
    void SetGlobal(const std::string& keyword, const std::string& text) {
        // The lookup compares the whole keyword, so the star and the colon belong to the key:
        // "*Color:" and "Color" are two different entries.
        m_globals[keyword] = text;
    }
    void SetFeatureAttribute(const std::string& feature, const std::string& name,
                             const std::vector<std::string>& values) {
        // The line feed keeps the parts of the joined key apart: without it, "ab" with "c" and "a"
        // with "bc" would share one entry. GetFeatureDDAttribute has to build its key in exactly
        // this way.
        m_featureAttributes[feature + '\n' + name] = values;
    }
    void SetOptionAttribute(const std::string& feature, const std::string& option,
                            const std::string& name, const std::vector<std::string>& values) {
        // Same scheme with three parts, for example "PaperSize\nA4\nPaperDimension";
        // GetOptionDDAttribute joins them in the same order.
        m_optionAttributes[feature + '\n' + option + '\n' + name] = values;
    }
    // Stores the bare pointer without taking ownership, so the description has to outlive its use
    // through GetDescription.
    void SetDescriptionForTest(Zqpf::CDeviceDescription_PlugIn* description) {
        m_description = description;
    }
    void SetCustomized(bool customized) { m_customized = customized; }

    // How often an option was read (GetOptionString, GetOptionW, GetOption).
    int optionReads = 0;
    // How often an option list was asked for.
    int optionListReads = 0;
    // How often the feature list was enumerated.
    int enumerations = 0;

    // ---- Set-up the engine does not use ----------------------------------------
    void SetCoreHelperPS(IPrintCoreHelperPS*) override {}
    void SetCoreHelperUni(IPrintCoreHelperUni*) override {}
    void SetDescription(Zqpf::CDeviceDescription_PlugIn* description) override {
        m_description = description;
    }
    void SetPublicModelSource(DEVMODEW*) override {}
    void SetDevmode(BYTE*) override {}
    HRESULT Initialize(BYTE) override { return S_OK; }

    // ---- Options ---------------------------------------------------------------
    HRESULT GetOptionBinary(const std::string&, BYTE*, DWORD*) override { return E_NOTIMPL; }
    // Goes through GetOptionString, so one call counts as one read. On failure the caller's wide
    // string keeps its old content, because only the local narrow copy is cleared.
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string narrow;
        if (GetOptionString(feature, narrow) != S_OK) return E_FAIL;
        option = Zqpf::Utf8ToWide(narrow);
        return S_OK;
    }
    // The text is parsed as a decimal prefix: "63" gives 63, "12abc" gives 12 and "Off" gives 0,
    // all with S_OK. Failure therefore means that the feature has no present option, not that its
    // text is no number. A null value pointer is accepted and still counts as a read.
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        std::string text;
        if (GetOptionString(feature, text) != S_OK) return E_FAIL;
        if (value != nullptr) *value = static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
        return S_OK;
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        // Counted before the lookup, so a failed read counts as well. The class never resets its
        // counters; a test sets them to zero itself or compares two readings.
        ++optionReads;
        const auto it = m_current.find(feature);
        if (it == m_current.end()) {
            // Cleared so that a caller that ignores the result does not go on with the text of an
            // earlier read.
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    // Hands out a pointer into m_current instead of a copy. It stays valid until that feature's
    // option is assigned again, for example by SetOptionString or RestoreOptions.
    HRESULT GetOption(const char* feature, const char** option) override {
        ++optionReads;
        const auto it = m_current.find(feature != nullptr ? feature : "");
        // A null result pointer fails like an unknown feature, and both have already been counted
        // as a read.
        if (it == m_current.end() || option == nullptr) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, const char*, const char**) override {
        return E_NOTIMPL;
    }
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                       DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT SetOptionBinary(const std::string&, const BYTE*, DWORD) override { return E_NOTIMPL; }
    // Options are kept as UTF-8, so the wide text is converted and then follows the same rule for
    // unknown features as the narrow setter.
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override {
        return SetOptionString(feature, Zqpf::WideToUtf8(option));
    }
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        return SetOptionString(feature, std::to_string(value));
    }
    // Changes a present option but never creates one: a feature without an entry in m_current
    // gives E_FAIL. The new option is not compared with the option list, so a test can set a value
    // that the list does not hold.
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        if (m_current.find(feature) == m_current.end()) return E_FAIL;
        m_current[feature] = option;
        return S_OK;
    }
    // Null members are read as empty strings, since building a std::string from a null pointer is
    // undefined. The DWORD result is left untouched.
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD*) override {
        return SetOptionString(pair.pszFeature != nullptr ? pair.pszFeature : "",
                               pair.pszOption != nullptr ? pair.pszOption : "");
    }
    HRESULT SetOption(const char* feature, const char* option, DWORD*) override {
        return SetOptionString(feature != nullptr ? feature : "", option != nullptr ? option : "");
    }
    HRESULT SetOptionInDevmode(DEVMODEW*, DWORD, const char*, const char*) override {
        return E_NOTIMPL;
    }
    // Names come in the order in which they were first added and go behind whatever the caller's
    // vector already holds.
    HRESULT GetFeatureNameList(std::vector<std::string>& names) override {
        names.insert(names.end(), m_features.begin(), m_features.end());
        return S_OK;
    }
    HRESULT GetFeatureNameVector(std::list<std::string>& names) override {
        names.insert(names.end(), m_features.begin(), m_features.end());
        return S_OK;
    }
    // The array belongs to this object and is rebuilt by AddFeature, so a caller must not keep the
    // pointer across such a call. Without features the answer is S_OK with a null array and a
    // count of 0.
    HRESULT EnumFeatures(const char* const** features, DWORD* count) override {
        if (features == nullptr || count == nullptr) return E_INVALIDARG;
        // Counted after the argument check, so a call refused with E_INVALIDARG leaves the counter
        // alone.
        ++enumerations;
        *features = m_featureArray.empty() ? nullptr : m_featureArray.data();
        *count = static_cast<DWORD>(m_featureArray.size());
        return S_OK;
    }
    // The selector picks the list through Options, so a selector without its own list yields the
    // whole one. An unknown feature gives E_FAIL and leaves the names untouched.
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD selector) override {
        const std::vector<std::string>* list = Options(feature, selector);
        if (list == nullptr) return E_FAIL;
        names.insert(names.end(), list->begin(), list->end());
        return S_OK;
    }
    HRESULT GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                DWORD selector) override {
        const std::vector<std::string>* list = Options(feature, selector);
        if (list == nullptr) return E_FAIL;
        names.insert(names.end(), list->begin(), list->end());
        return S_OK;
    }
    HRESULT EnumOptions(const char*, const char* const**, DWORD*, DWORD) override {
        return E_NOTIMPL;
    }

    // ---- Attributes ------------------------------------------------------------
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        const auto it = m_globals.find(keyword);
        // On a miss the caller's text keeps its old content, unlike GetOptionString, which clears
        // it.
        if (it == m_globals.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }
    HRESULT GetGlobalAttribute(const char*, DWORD*, const BYTE**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT GetGlobalAttributeValues(const char*, Zqpf::CDDAttribute&) override {
        return E_NOTIMPL;
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        const auto it = m_featureAttributes.find(feature + '\n' + name);
        if (it == m_featureAttributes.end()) return E_FAIL;
        // Appended, so asking twice with the same vector gives the values twice.
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetFeatureAttribute(const char*, const char*, DWORD*, const BYTE**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        const auto it = m_optionAttributes.find(feature + '\n' + option + '\n' + name);
        if (it == m_optionAttributes.end()) return E_FAIL;
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionAttribute(const char*, const char*, const char*, DWORD*, const BYTE**,
                               DWORD*) override {
        return E_NOTIMPL;
    }
    LONG IsPrinterPropertyStr(const std::string&) override { return 0; }
    LONG IsPrinterProperty(const char*) override { return 0; }
    BYTE GetInputTypeStr(const std::string&) override { return 0; }
    BYTE GetInputType(const char*) override { return 0; }
    // Gives the zero-based position in the selector 0 list: with {"None", "Long", "Short"}, "Long"
    // gives 1. An unknown feature or option gives -1 cast to DWORD, which is 0xFFFFFFFF. Each call
    // also counts as an option list read, because it uses Options.
    DWORD GetOptionIndexStr(const std::string& feature, const std::string& option) override {
        const std::vector<std::string>* list = Options(feature, 0);
        if (list == nullptr) return static_cast<DWORD>(-1);
        const auto it = std::find(list->begin(), list->end(), option);
        return it == list->end() ? static_cast<DWORD>(-1) : static_cast<DWORD>(it - list->begin());
    }
    DWORD GetOptionIndex(const char* feature, const char* option) override {
        return GetOptionIndexStr(feature != nullptr ? feature : "",
                                 option != nullptr ? option : "");
    }
    // The keyword serves as its own display name and the answer is true even for a feature that
    // was never added. A test that needs a nameless feature overrides this method.
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        name = Zqpf::Utf8ToWide(feature);
        return true;
    }
    HRESULT GetFeatureDisplayName(const char*, const char16_t**) override { return E_NOTIMPL; }
    bool GetOptionDisplayNameStr(const std::string&, const std::string& option,
                                 std::u16string& name) override {
        name = Zqpf::Utf8ToWide(option);
        return true;
    }
    HRESULT GetOptionDisplayName(const char*, const char*, const char16_t**) override {
        return E_NOTIMPL;
    }
    // The caller owns the copy.
    std::map<std::string, std::string>* SaveCurrentOptions() override {
        // The snapshot holds the present options alone; option lists and attributes are not part
        // of it.
        return new std::map<std::string, std::string>(m_current);
    }
    // Writes back each saved pair. A feature that gained its present option after the snapshot
    // keeps it, as nothing is erased, and the map still belongs to the caller.
    void RestoreOptions(const std::map<std::string, std::string>& options) override {
        for (const auto& [feature, option] : options) m_current[feature] = option;
    }

    // ---- Settings and the rest ---------------------------------------------------
    HRESULT SaveSettings(HANDLE, LONG) override { return S_OK; }
    HRESULT LoadSettings(HANDLE, LONG, bool, bool) override { return S_OK; }
    void SetPrinterHandle(HANDLE) override {}
    HANDLE GetPrinterHandle() override { return nullptr; }
    Zqpf::CDeviceDescription_PlugIn* GetDescription() override { return m_description; }
    bool IsSettingsLoaded() override { return true; }
    HRESULT GetFontSubstitution(LPCWSTR, LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT SetFontSubstitution(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    DEVMODEW* GetPublicModelSource() override { return nullptr; }
    HRESULT GetDeviceFontNames(std::vector<std::string>&) override { return E_NOTIMPL; }
    HRESULT GetDeviceFontSubstitutes(const std::string&, std::vector<std::string>&) override {
        return E_NOTIMPL;
    }
    HRESULT GetDeviceFontAttributeList(const std::string&, const std::string&,
                                       std::vector<std::string>&) override {
        return E_NOTIMPL;
    }
    HRESULT GetDeviceFontAttribute(const char*, const char*, DWORD*, const BYTE**,
                                   DWORD*) override {
        return E_NOTIMPL;
    }
    LONG GetLastLoadSource() override { return 0; }
    BYTE GetInitMode() override { return 0; }
    bool IsDevmodeEmulationOn() override { return false; }
    Zqpf::CQsbInfo* GetQsbInfo() override { return nullptr; }
    bool IsCustomizedDriver() override { return m_customized; }
    // No merge has recorded a replaced paper.
    LONG GetDmeValues(WORD* paperSize, LONG* paperSizeField) override {
        if (paperSize != nullptr) *paperSize = 0;
        if (paperSizeField != nullptr) *paperSizeField = 0;
        return 0;
    }

  private:
    // Returns a pointer into m_options, so the list is not copied. Null means that the feature is
    // unknown or has neither the wanted list nor a whole one. For example, with lists for 0 and 2,
    // selector 2 gets its own list and selector 1 gets list 0.
    const std::vector<std::string>* Options(const std::string& feature, DWORD selector) {
        // Counted first, so queries for unknown features are included.
        ++optionListReads;
        const auto it = m_options.find(feature);
        if (it == m_options.end()) return nullptr;
        auto list = it->second.find(selector);
        // A selector without a list of its own answers the whole list.
        if (list == it->second.end()) list = it->second.find(0);
        return list == it->second.end() ? nullptr : &list->second;
    }
    // Runs after each AddFeature, which keeps the array in the order of m_features. Refilling it
    // may move its storage, which ends the life of pointers given out by EnumFeatures.
    void RebuildFeatureArray() {
        m_featureArray.clear();
        for (const std::string& feature : m_features) m_featureArray.push_back(feature.c_str());
    }

    // std::list keeps the texts in place while the array points at them.
    std::list<std::string> m_features;
    std::vector<const char*> m_featureArray;
    // Feature, then selector, then options in list order. Selector 0 is the fallback for the
    // others.
    std::map<std::string, std::map<DWORD, std::vector<std::string>>> m_options;
    // Having an entry here is what makes a feature readable and settable, whether or not it has an
    // option list.
    std::map<std::string, std::string> m_current;
    std::map<std::string, std::string> m_globals;
    std::map<std::string, std::vector<std::string>> m_featureAttributes;
    std::map<std::string, std::vector<std::string>> m_optionAttributes;
    // Not owned and never deleted here.
    Zqpf::CDeviceDescription_PlugIn* m_description = nullptr;
    bool m_customized = false;
};

// A description built from inline text ("\n" line ends become CR LF) in a
// fresh machine; lives as long as the fixture.
class DescriptionFixture {
  public:
    explicit DescriptionFixture(const std::string& text) {
        // The folder "c" below the machine's root stands for drive C, so the file written here is
        // the one opened below as C:\dxd\model.dxd.
        const std::filesystem::path folder = std::filesystem::path(m_machine.root()) / "c" / "dxd";
        std::filesystem::create_directories(folder);
        std::string bytes;
        for (char c : text) {
            // The text "a\nb" is written as "a\r\nb". Input has to use bare line feeds, since a
            // carriage return already there would be doubled.
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the tree opens it. Binary mode keeps the line ends from being translated
        // a second time.
        std::ofstream(folder / "model.dxd", std::ios::binary) << bytes;
        Zqpf::CDxdTree tree(u"C:\\dxd\\model.dxd");
        m_description = std::make_unique<Zqpf::CDeviceDescription_PlugIn_bin>(
            Zqpf::CDxdImage::Build(tree.GetRootNode()));
    }
    // The fixture keeps ownership; the pointer is valid only while the fixture lives.
    Zqpf::CDeviceDescription_PlugIn* description() const { return m_description.get(); }

  private:
    // Declared before the description, so it is destroyed after it.
    TestMachine m_machine;
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> m_description;
};

}  // namespace csttest
