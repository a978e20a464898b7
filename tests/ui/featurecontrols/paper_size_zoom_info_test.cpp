// The paper-size list's custom-size entry and the zoom text of the paper
// pages, over a manager whose settings and paper sizes the test gives:
// whole-millimetre sizes, the combined-pages rule, the percentages of both
// drivers, texts cut to their buffers, names without their details, and
// when the tool tip is on.

#include "ui/featurecontrols/paper_size_zoom_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "ui/entry/dsp_base.h"

namespace {

using namespace Zqpf;

// Settings and "PaperSize"/"OutputPaperSize" sheets from tables.
class TableManager : public CDeviceModelMgr {
  public:
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        const auto it = options.find(feature);
        *value = 0;
        if (it == options.end()) return E_FAIL;
        *value = static_cast<LONG>(std::stol(it->second));
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string&, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        const auto it = dd.find({option, name});
        if (it == dd.end()) return E_FAIL;
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    HRESULT GetOptionAttribute(const char*, const char*, const char*, DWORD*, const BYTE**,
                               DWORD*) override {
        return E_FAIL;
    }

    // A sheet printable to its edges, in micrometres.
    void Paper(const std::string& option, LONG width, LONG length) {
        dd[{option, "PaperDimension"}] = {std::to_string(width), std::to_string(length)};
        dd[{option, "ImageableArea"}] = {std::to_string(length), "0", std::to_string(width), "0"};
    }

    std::map<std::string, std::string> options;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> dd;
};

// The facade over the table, with the string library and display names of
// its own.
class TableData : public CDataMgr {
  public:
    std::map<UINT, std::u16string> strings;
    std::map<std::string, std::u16string> names;  // option -> display name
    std::map<std::string, std::vector<std::string>> lists;

    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        const auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
    bool GetOptionDisplayNameStr(const std::string&, const std::string& option,
                                 std::u16string& name) override {
        const auto it = names.find(option);
        if (it == names.end()) return false;
        name = it->second;
        return true;
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& out,
                              DWORD) override {
        const auto it = lists.find(feature);
        if (it == lists.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    HRESULT GetFeatureAttribute(const char*, const char*, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    bool GetFeatureDisplayNameStr(const std::string&, std::u16string& name) override {
        name.clear();
        return false;
    }
    // No layout: the texts have no dialog items and no feature.
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>&) override {
        return E_FAIL;
    }
    bool GetLayoutFeature(const std::string&, std::string&) override { return false; }
};

class PaperZoom : public ::testing::Test {
  protected:
    PaperZoom() {
        data.SetDeviceModelMgr(&manager);
        manager.Paper("Letter", 215900, 279400);
        manager.Paper("A4", 210000, 297000);
        manager.Paper("B5", 182000, 257000);
        manager.options = {{"PDLKind", "PS"},         {"PaperSize", "Letter"},
                           {"OutputPaperSize", "A4"}, {"FitToNewPage", "Off"},
                           {"MultipleUp", "None"},    {"PageLayout", "Standard"},
                           {"ApplicationZoom", "Off"}};
        data.strings = {{13500, u" -> "}, {13501, u"[combined]"}, {13502, u" (%d%%)"}};
        data.names = {{"Letter", u"Letter (8.5 x 11 in)"},
                      {"A4", u"A4 (210 x 297 mm)"},
                      {"B5", u"B5 (182 x 257 mm)"}};
    }

    std::u16string Build(bool gwl, bool* ok = nullptr) {
        CStaticText_ZoomInfo_AdvancePaperSelection text(&data, "TXT_D007_ZoomInfo");
        std::u16string out = u"stale";
        const bool built = gwl ? text.BuildZoomTextGWL(out) : text.BuildZoomText(out);
        if (ok != nullptr) *ok = built;
        return out;
    }

    TableManager manager;
    TableData data;
};

TEST(StripPaperSizeDetails, CutsBeforeTheParenthesis) {
    const struct {
        const char16_t* name;
        const char16_t* shown;
    } cases[] = {
        {u"B5 (182 x 257 mm)", u"B5"},
        {u"A4   (210 x 297 mm)", u"A4"},
        {u"Letter", u"Letter"},
        {u"Legal  ", u"Legal  "},  // no parenthesis: unchanged, blanks too
        {u"(Custom)", u""},
        {u"   (Custom)", u"   "},  // only blanks are left: kept
        {u"A3 (a) (b)", u"A3"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripPaperSizeDetails(c.name), c.shown) << WideToUtf8(c.name);
}

TEST_F(PaperZoom, CustomSizeEntryInWholeMillimetres) {
    data.lists["PaperSize"] = {"A4", "SpecifySize"};
    data.names["SpecifySize"] = u"Custom size (%s x %s mm)";
    manager.options["CustomPageWidth"] = "2159";
    manager.options["CustomPageLength"] = "2794";
    CDspInfo_PaperSize info(&data);
    ASSERT_TRUE(info.SetFeature("PaperSize"));
    EXPECT_EQ(info.GetOptionDisplayName(1), u"Custom size (215 x 279 mm)");
    EXPECT_EQ(info.GetOptionDisplayName(0), u"A4 (210 x 297 mm)");

    // Unreadable sizes count 0; placeholders beyond the two stay as written.
    manager.options.erase("CustomPageLength");
    data.names["SpecifySize"] = u"%s x %s x %s (%d)";
    info.SetFeature("PaperSize");
    EXPECT_EQ(info.GetOptionDisplayName(1), u"215 x 0 x %s (%d)");

    // A text longer than its buffer is cut to 255 characters.
    data.names["SpecifySize"] = std::u16string(300, u'x') + u"%s";
    info.SetFeature("PaperSize");
    EXPECT_EQ(info.GetOptionDisplayName(1), std::u16string(255, u'x'));
}

TEST_F(PaperZoom, CombinedPagesGiveTheFixedText) {
    const struct {
        const char* multipleUp;  // null: cannot be read
        const char* layout;
        bool combined;
    } cases[] = {
        {"None", "Standard", false},
        {"2Up", "Standard", true},
        {nullptr, "Standard", true},
        {"None", "Booklet", true},
    };
    for (const auto& c : cases) {
        if (c.multipleUp != nullptr)
            manager.options["MultipleUp"] = c.multipleUp;
        else
            manager.options.erase("MultipleUp");
        manager.options["PageLayout"] = c.layout;
        const std::u16string expected = c.combined ? u"[combined]" : u"100%";
        EXPECT_EQ(Build(false), expected) << (c.multipleUp ? c.multipleUp : "(none)") << c.layout;
        EXPECT_EQ(Build(true),
                  std::u16string(u"Letter -> A4") + (c.combined ? u"[combined]" : u" (97%)"))
            << (c.multipleUp ? c.multipleUp : "(none)") << c.layout;
    }
}

TEST_F(PaperZoom, PostScriptAndPclPercent) {
    // Not fitted to a new page: the paper onto itself.
    EXPECT_EQ(Build(false), u"100%");
    manager.options["FitToNewPage"] = "On";
    EXPECT_EQ(Build(false), u"97%");
    manager.options["OutputPaperSize"] = "SameAsPaperSize";
    EXPECT_EQ(Build(false), u"100%");

    // A paper whose size cannot be determined (or has none): 0%, no division.
    manager.options["PaperSize"] = "Unknown";
    EXPECT_EQ(Build(false), u"0%");
    manager.Paper("Empty", 0, 0);
    manager.options["PaperSize"] = "Empty";
    manager.options["FitToNewPage"] = "Off";
    EXPECT_EQ(Build(false), u"0%");

    // Settings that cannot be read stop the text empty.
    bool ok = true;
    manager.options["FitToNewPage"] = "On";
    manager.options.erase("OutputPaperSize");
    EXPECT_EQ(Build(false, &ok), u"");
    EXPECT_FALSE(ok);
    manager.options.erase("PaperSize");
    EXPECT_EQ(Build(false, &ok), u"");
    EXPECT_FALSE(ok);
}

TEST_F(PaperZoom, GwlText) {
    manager.options["PDLKind"] = "GWL";
    manager.options["OutputPaperSize"] = "SameAsPaperSize";
    EXPECT_EQ(Build(true), u"Letter (100%)");

    manager.options["PaperSize"] = "B5";
    manager.options["OutputPaperSize"] = "A4";
    EXPECT_EQ(Build(true), u"B5 -> A4 (115%)");

    // The application's zoom instead of the computed one.
    manager.options["ApplicationZoom"] = "On";
    manager.options["SpecifyZoomValue"] = "150";
    EXPECT_EQ(Build(true), u"B5 -> A4 (150%)");
    // ... and when it cannot be read, the names stay and the build fails.
    bool ok = true;
    manager.options.erase("SpecifyZoomValue");
    EXPECT_EQ(Build(true, &ok), u"B5 -> A4");
    EXPECT_FALSE(ok);

    // Either paper unreadable: empty.
    manager.options.erase("OutputPaperSize");
    EXPECT_EQ(Build(true, &ok), u"");
    EXPECT_FALSE(ok);

    // A percent part longer than its buffer is cut to nine characters; a
    // format without a number placeholder is shown as written.
    manager.options["OutputPaperSize"] = "SameAsPaperSize";
    manager.options["ApplicationZoom"] = "Off";
    data.strings[13502] = u" zoom %d percent";
    EXPECT_EQ(Build(true), u"B5 zoom 100");
    data.strings[13502] = u"%s";
    EXPECT_EQ(Build(true), u"B5%s");
    // A missing string library entry adds nothing.
    data.strings.clear();
    EXPECT_EQ(Build(true), u"B5");
    // A paper without a display name shows an empty name.
    data.names.erase("B5");
    EXPECT_EQ(Build(true), u"");
}

TEST_F(PaperZoom, RefreshChoosesTheDriversTextAndFeedsTheToolTip) {
    manager.options["OutputPaperSize"] = "SameAsPaperSize";
    CStaticText_ZoomInfo_AdvancePaperSelection text(&data, "TXT_T013_PaperSizeZoomInfo");
    EXPECT_EQ(text.Refresh(), 1);
    EXPECT_EQ(text.GetZoomText(), u"100%");
    manager.options["PDLKind"] = "GWL";
    EXPECT_EQ(text.Refresh(), 1);
    EXPECT_EQ(text.GetZoomText(), u"Letter (100%)");
    LPCWSTR tip = nullptr;
    EXPECT_EQ(text.OnToolTipText(&tip), 0);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(std::u16string(tip), u"Letter (100%)");

    // A failed build leaves what it got.
    manager.options.erase("PaperSize");
    EXPECT_EQ(text.Refresh(), 1);
    EXPECT_EQ(text.GetZoomText(), u"");
}

TEST_F(PaperZoom, ToolTipOnTheGwlPaperSizeTexts) {
    const struct {
        const char* pdl;
        const char* id;
        const char* useToolTip;  // null: no switch
        bool enabled;
    } cases[] = {
        {"GWL", "TXT_T013_PaperSizeZoomInfo", "Off", true},
        {"GWL", "TXT_T016_PaperSizeZoomInfo", "Off", true},
        {"GWL", "TXT_D060_PaperSizeZoomInfo", "Off", true},
        {"GWL", "TXT_D061_PaperSizeZoomInfo", "Off", true},
        {"GWL", "TXT_D007_ZoomInfo", "Off", false},
        {"GWL", "TXT_D007_ZoomInfo", "On", true},
        {"PS", "TXT_T013_PaperSizeZoomInfo", "Off", false},
        {"PCL", "TXT_T013_PaperSizeZoomInfo", nullptr, true},
    };
    for (const auto& c : cases) {
        manager.options["PDLKind"] = c.pdl;
        if (c.useToolTip != nullptr)
            manager.options["pfsst_UseToolTip"] = c.useToolTip;
        else
            manager.options.erase("pfsst_UseToolTip");
        CStaticText_ZoomInfo_AdvancePaperSelection text(&data, c.id);
        EXPECT_EQ(text.IsToolTipEnabled(), c.enabled) << c.pdl << " " << c.id;
    }
}

// On a page the text goes into the dialog item at each refresh, and the
// tool tip's notification points at it.
TEST_F(PaperZoom, ThePagesRefreshPutsTheTextInTheItem) {
    manager.options["OutputPaperSize"] = "SameAsPaperSize";
    HWND window = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 80, 16, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    struct OnPage : CStaticText_ZoomInfo_AdvancePaperSelection {
        OnPage(IDataMgr* data, HWND item)
            : CStaticText_ZoomInfo_AdvancePaperSelection(nullptr, data, nullptr,
                                                         "TXT_T016_PaperSizeZoomInfo", "T") {
            m_window = item;
        }
    } text(&data, window);
    CMsgInfo refresh(0, 0, 0, nullptr);
    EXPECT_EQ(text.Refresh(refresh), 1);
    char16_t shown[32] = {};
    GetWindowTextW(window, shown, 32);
    EXPECT_EQ(std::u16string(shown), u"100%");
    NMTTDISPINFOW tip{};
    CMsgInfo notify(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip), nullptr);
    EXPECT_EQ(text.OnToolTipText(notify), 0);
    ASSERT_NE(tip.lpszText, nullptr);
    EXPECT_EQ(std::u16string(tip.lpszText), u"100%");
    DestroyWindow(window);
}

}  // namespace
