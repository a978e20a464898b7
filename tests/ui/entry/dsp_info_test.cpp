// The pick-one display information over a facade whose answers the test
// gives: binding and reloading, positions that skip hidden options, the
// cycling search for a selectable option, the selection of an unlisted
// option, display states, and user picks without a constraint handler.

#include "ui/entry/dsp_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace {

using namespace Zqpf;

class ListFacade : public CDataMgr {
  public:
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> settings;
    int listCalls = 0;
    BYTE needUpdate = 1;
    bool answersNeedUpdate = false;

    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& out,
                              DWORD) override {
        ++listCalls;
        const auto it = lists.find(feature);
        if (it == lists.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    bool GetOptionDisplayNameStr(const std::string&, const std::string& option,
                                 std::u16string& name) override {
        name = Utf8ToWide("<" + option + ">");
        return true;
    }
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        name = Utf8ToWide(feature);
        return true;
    }
    HRESULT GetFeatureAttribute(const char*, const char* name, DWORD* type, const BYTE** data,
                                DWORD* size) override {
        if (!answersNeedUpdate || std::string(name) != "NeedOptionUpdate") return E_FAIL;
        *type = 0;
        *data = &needUpdate;
        *size = 1;
        return S_OK;
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = settings.find(feature);
        if (it == settings.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        settings[feature] = option;
        return S_OK;
    }
};

TEST(DspInfoSelect, BindsAndReloadsUnlessTheFeatureSaysNot) {
    ListFacade data;
    data.lists["Tray"] = {"Auto", "Tray1", "Tray2"};
    CDspInfo_Select info(&data);
    EXPECT_TRUE(info.SetFeature("Tray"));
    EXPECT_EQ(info.GetDisplayName(), u"Tray");
    ASSERT_EQ(info.GetOptionCount(), 3u);
    EXPECT_EQ(info.GetOptionDisplayName(1), u"<Tray1>");

    // The same feature: a reload that finds the same list changes nothing.
    EXPECT_FALSE(info.SetFeature("Tray"));
    data.lists["Tray"].push_back("Tray3");
    EXPECT_TRUE(info.SetFeature("Tray"));
    EXPECT_EQ(info.GetOptionCount(), 4u);

    // A feature whose list does not depend on others is not asked again.
    data.answersNeedUpdate = true;
    data.needUpdate = 0;
    const int calls = data.listCalls;
    EXPECT_FALSE(info.SetFeature("Tray"));
    EXPECT_EQ(data.listCalls, calls);
}

TEST(DspInfoSelect, SelectionAndPositions) {
    ListFacade data;
    data.lists["Tray"] = {"Auto", "Tray1", "Tray2"};
    data.settings["Tray"] = "Tray2";
    CDspInfo_Select info(&data);
    info.SetFeature("Tray");
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 2u);
    EXPECT_FALSE(info.UpdateValue());
    // An unlisted current option selects the first.
    data.settings["Tray"] = "Manual";
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 0u);
    // A commit writes the selection back when it differs.
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(data.settings["Tray"], "Auto");
    EXPECT_FALSE(info.CommitValue());

    // Positions past the shown options map to 0, out-of-range reads are
    // empty, and no handler means no user change.
    EXPECT_EQ(info.ShownToOptionIndex(1), 1u);
    EXPECT_EQ(info.ShownToOptionIndex(7), 0u);
    EXPECT_EQ(info.CountShownBefore(99), 3u);
    EXPECT_EQ(info.GetOptionKeyword(3), "");
    EXPECT_FALSE(info.OnUserSelect(nullptr, 1));
    EXPECT_EQ(info.GetSelection(), 0u);
    EXPECT_EQ(data.settings["Tray"], "Auto");

    // The next selectable option cycles and comes back to the selection.
    EXPECT_EQ(info.NextSelectableOption(), 1u);
    info.SetSelection(2);
    EXPECT_EQ(info.NextSelectableOption(), 0u);
    CDspInfo_Select empty(&data);
    EXPECT_EQ(empty.NextSelectableOption(), 0u);
    EXPECT_EQ(empty.FindOptionByDisplayName(u"x"), 0u);
    EXPECT_EQ(info.FindOptionByDisplayName(u"<Tray1>"), 1u);
}

}  // namespace
