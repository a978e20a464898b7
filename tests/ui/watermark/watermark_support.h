// Watermark tests' settings: an in-memory settings view with the fourteen
// "wm" settings (and the few others the catalogues read), binary settings,
// wide option attributes for "WaterMarkDefaultList", a small layout, and a
// data manager over them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/items/handover/watermark_record.h"
#include "platform/printcore.h"

namespace wmtest {

// Provides the in-memory settings that watermark tests run against. WmSettings fills a manager
// with defaults, describes a small edit dialog in a layout, and hands pointers to both to its data
// manager. Code under test works through that data manager, while tests prepare and inspect the
// manager directly. Ordinary settings live in the FakeManager base; binary records, wide attribute
// answers and the names of removed settings are kept in maps and a list here.
class WmManager : public csttest::FakeManager {
  public:
    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) override {
        const auto it = binaries.find(feature);
        if (it == binaries.end() || size == nullptr) return E_FAIL;
        // A buffer that is too small fails and leaves `*size` as it was, so the needed length
        // can't be asked for this way. On success `*size` becomes the stored length.
        if (*size < it->second.size()) return E_FAIL;
        std::memcpy(buffer, it->second.data(), it->second.size());
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* data, DWORD size) override {
        const auto it = binaries.find(feature);
        // Writing never creates a record: the feature must already be in `binaries`, which is how
        // a forgotten one stays refused.
        if (it == binaries.end()) return E_FAIL;
        // Replaces the whole record, so its length follows `size`.
        it->second.assign(data, data + size);
        return S_OK;
    }
    // Wide text answers, as the device model gives them for the list's
    // "*Name:", "*Text:", "*Bitmap:" and "*FontFaceName:".
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override {
        // The three parts are joined by line breaks, as in "WaterMarkDefaultList\nWM1\n*Name:".
        // The answer points into the stored string and stays valid until that entry changes. Its
        // size is in bytes and includes the terminator, so "Draft" gives 12.
        const auto it = wide.find(std::string(feature) + '\n' + option + '\n' + name);
        // Attributes not stored by SetWide fail here, with the output values untouched.
        if (it == wide.end()) return E_FAIL;
        *type = kADT_UNICODE;
        *data = reinterpret_cast<const BYTE*>(it->second.c_str());
        *size = static_cast<DWORD>((it->second.size() + 1) * 2);
        return S_OK;
    }
    void SetWide(const std::string& option, const std::string& name, const std::u16string& text) {
        // The key must match the one GetOptionAttribute builds. An empty text is still an answer,
        // of 2 bytes, which differs from an attribute never set.
        wide["WaterMarkDefaultList\n" + option + '\n' + name] = text;
    }
    // A feature with a "DefaultOption" and that option as its present one.
    void AddWithDefault(const std::string& feature, const std::string& option) {
        AddFeature(feature, {}, option);
        // The same option is both default and present value, so a test must change one of them to
        // tell a reset from no change.
        SetFeatureAttribute(feature, "DefaultOption", {option});
    }
    // The settings view no longer has the feature.
    void Forget(const std::string& feature) {
        // A binary record is really erased, while an ordinary setting stays in the base class and
        // is only hidden by the checks in GetOptionString and SetOptionString. Its attributes are
        // not touched.
        binaries.erase(feature);
        forgotten.push_back(feature);
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        // Checked before the base class, which still knows the feature. `option` is left unchanged
        // on this failure.
        for (const std::string& f : forgotten)
            if (f == feature) return E_FAIL;
        return FakeManager::GetOptionString(feature, option);
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        // Writes are refused as well, so code under test meets the same failure in both
        // directions.
        for (const std::string& f : forgotten)
            if (f == feature) return E_FAIL;
        return FakeManager::SetOptionString(feature, option);
    }
    std::string Get(const std::string& feature) {
        std::string option;
        // The result is ignored, so a forgotten setting reads as "", just like an empty one.
        GetOptionString(feature, option);
        return option;
    }

    std::map<std::string, std::vector<BYTE>> binaries;
    std::map<std::string, std::u16string> wide;
    std::vector<std::string> forgotten;
};

// Elements, their children, kinds and features.
class WmLayout : public Zqpf::ILayoutHandler {
  public:
    void GetLayoutValue(std::vector<std::string>&) override {}
    bool GetLayoutText(const std::string&, std::u16string&) override { return false; }
    void EnumTopLevels(std::vector<std::string>&, bool) override {}
    void EnumTabs(const std::string&, std::vector<std::string>&) override {}
    void EnumDescendants(const std::string&, std::vector<std::string>&, bool) override {}
    // Appends the direct children and never clears `out`; an unknown element adds nothing. The
    // flag has no effect.
    void EnumLayout(const std::string& element, std::vector<std::string>& out, bool) override {
        const auto it = children.find(element);
        if (it != children.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    HRESULT GetResource(const std::string&, const std::string&, LONG,
                        std::vector<std::string>&) override {
        return E_FAIL;
    }
    bool GetFeature(const std::string&, std::string&) override { return false; }
    // Appends like EnumLayout, so a caller may collect the features of several elements in one
    // vector.
    void GetFeatureList(const std::string& element, std::vector<std::string>& out) override {
        const auto it = features.find(element);
        if (it != features.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    LONG GetLayoutTypeID(const std::string& element) override {
        const auto it = kinds.find(element);
        // An element without an entry in `kinds` has kind 0.
        return it != kinds.end() ? it->second : 0;
    }
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        // Hands back the caller's own vector unchanged.
        return result;
    }
    LONG GetLayoutLevel(const std::string&) override { return 0; }

    // These three maps are filled directly by the owner, and an element needs an entry only where
    // it differs from the empty answer.
    std::map<std::string, std::vector<std::string>> children;
    std::map<std::string, std::vector<std::string>> features;
    std::map<std::string, LONG> kinds;
};

// The "wm" settings at the description defaults used here, the edit
// dialog's layout (one group element holding most features), and a data
// manager over both.
class WmSettings {
  public:
    // `without`: a setting the model does not have.
    explicit WmSettings(const std::string& without = "") {
        m.AddWithDefault("wmName", "");
        m.AddWithDefault("wmType", "Text");
        m.AddWithDefault("wmText", "");
        m.AddWithDefault("wmBitmap", "");
        m.AddWithDefault("wmTimeFormat", "DateAndTime");
        m.AddWithDefault("wmColor", "0");
        m.AddWithDefault("wmAngle", "0");
        m.AddWithDefault("wmScale", "100");
        m.AddWithDefault("wmDensity", "100");
        m.AddWithDefault("wmPosition", "Center");
        m.AddWithDefault("wmHorizontal", "0");
        m.AddWithDefault("wmVertical", "0");
        m.AddWithDefault("wmBorder", "Off");
        m.AddWithDefault("wmRepeatOnWholePage", "Off");
        m.AddFeature("PDLKind", {"PS", "PCL"}, "PCL");
        m.AddWithDefault("WatermarkOptions", "Transparency");
        // The zeroed record has to exist beforehand, because SetOptionBinary refuses unknown
        // features. Its length is the one a LOGFONTW reader passes.
        m.binaries["wmLogfont"] = std::vector<BYTE>(sizeof(LOGFONTW), 0);
        // Comes after every setting has been added. Done earlier, forgetting "wmLogfont" would be
        // undone by the line above, which creates its record.
        if (!without.empty()) m.Forget(without);
        for (const char* text : {"wmName", "wmText", "wmBitmap"})
            m.SetFeatureAttribute(text, "*DataType:", {"STR(64)"});
        // Stored with the document, so the display's reset covers them.
        for (const char* feature :
             {"wmName", "wmType", "wmText", "wmBitmap", "wmTimeFormat", "wmColor", "wmAngle",
              "wmScale", "wmDensity", "wmPosition", "wmHorizontal", "wmVertical", "wmBorder",
              "wmRepeatOnWholePage", "wmLogfont"})
            m.SetFeatureAttribute(feature, "*OEMDataType:", {"OEMDM"});

        // Two levels: the dialog holds two groups, and GRP_Main leads on to the three controls
        // below.
        layout.children["DLG_D026_EditWatermark"] = {"GRP_Name", "GRP_Main"};
        layout.kinds["GRP_Main"] = 30;  // a node: its children carry features
        layout.features["GRP_Name"] = {"wmName"};
        layout.children["GRP_Main"] = {"CMB_Type", "EDT_Text", "EDT_Rest"};
        layout.features["CMB_Type"] = {"wmType"};
        // One control carries three settings, so code that walks the layout can't assume one
        // feature per element.
        layout.features["EDT_Text"] = {"wmText", "wmBitmap", "wmTimeFormat"};
        // Together with the entries above this covers the "wm" settings except wmColor and
        // wmLogfont, which no element carries.
        layout.features["EDT_Rest"] = {
            "wmAngle",      "wmScale",    "wmDensity", "wmPosition",
            "wmHorizontal", "wmVertical", "wmBorder",  "wmRepeatOnWholePage"};

        // The data manager gets the addresses of its sibling members, so both must live as long as
        // it is used.
        data.SetDeviceModelMgr(&m);
        data.SetLayoutHandler(&layout);
    }

    // Declared before `data`, so that on destruction `data` goes first and its pointers don't
    // outlast their targets.
    WmManager m;
    WmLayout layout;
    Zqpf::CDataMgr data;
};

// Reads a fixed-size text field that may lack a terminator: it stops at the first zero or after
// `size` units, whichever comes first. A field filled to the end gives all `size` units.
inline std::u16string Units(const WCHAR* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    // Built with an explicit length, since a full field has no zero to stop at.
    return std::u16string(field, n);
}

}  // namespace wmtest
