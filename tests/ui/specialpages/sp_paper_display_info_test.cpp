// The special pages' paper lists: the leading no-change entry with its
// companion flag (which writes are plain, which go through the constraint
// engine, and that the feature is left alone while the entry is chosen),
// and the custom-size entry that shows the first paper's size.

#include "ui/specialpages/sp_paper_display_info.h"

#include <gtest/gtest.h>

#include "framework/constraint/cst_handler.h"
#include "sp_test_support.h"

namespace {

using namespace Zqpf;

// List data whose constraint-checked changes are recorded instead of run,
// with display names of its own for some options.
class PaperData : public sptest::ListData {
  public:
    std::map<std::string, std::u16string> names;  // option -> display name
    LONG refuse = 0;                              // ChangeOption answers false when set

    bool ChangeOption(const std::string& feature, const std::string& option, ICstHandler* handler,
                      CCstMessageCreator*) override {
        if (handler == nullptr || refuse != 0) return false;
        writes.push_back({feature, option, true});
        settings[feature] = option;
        return true;
    }
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override {
        const auto it = names.find(option);
        if (it == names.end()) return ListData::GetOptionDisplayNameStr(feature, option, name);
        name = it->second;
        return true;
    }
};

// A constraint handler that reports the options the test names as
// constrained.
class ListedHandler : public CCstHandler {
  public:
    using CCstHandler::CCstHandler;
    std::map<std::string, std::vector<std::pair<std::string, LONG>>> constrained;

    bool CollectConstrainedOptions(void*, DWORD, const std::string& feature,
                                   CCstOptionsInfo* options) override {
        const auto it = constrained.find(feature);
        if (it != constrained.end())
            for (const auto& [option, action] : it->second) options->Add(option, action, "");
        return true;
    }
};

class SPPaperDisplay : public ::testing::Test {
  protected:
    SPPaperDisplay() : handler_(description_.description(), &manager_) {
        manager_.SetDescriptionForTest(description_.description());
        data.SetDeviceModelMgr(&manager_);
        data.SetCstHandler(&handler_);
        for (const char* feature : {"SPPaperSize", "SPPaperSize2nd"})
            data.options[feature] = {{"A4", ""}, {"Letter", ""}, {"SpecifySize", ""}};
        data.names["SpecifySize"] = u"Custom (%s x %s mm)";
        data.settings["SPPaperSize"] = "A4";
        data.settings["SPPaperSizeNoChange"] = "Off";
        data.settings["SPCustomPageWidth"] = "2159";
        data.settings["SPCustomPageLength"] = "2794";
    }

    PaperData data;

  private:
    csttest::FakeManager manager_;
    csttest::DescriptionFixture description_{"*Dummy: 1\n"};

  protected:
    ListedHandler handler_;
};

TEST_F(SPPaperDisplay, NoChangeEntryLeadsTheListOnce) {
    CDspInfo_NoChange info(&data);
    EXPECT_TRUE(info.SetFeature("SPPaperSize"));
    EXPECT_EQ(info.GetFlagName(), "SPPaperSizeNoChange");
    ASSERT_EQ(info.GetOptionCount(), 4u);
    EXPECT_EQ(info.GetOptionKeyword(0), "NoChange");
    EXPECT_EQ(info.GetOptionDisplayName(0), u"#54210");
    EXPECT_EQ(info.GetOptionKeyword(1), "A4");
    EXPECT_EQ(info.GetOptionKeyword(3), "SpecifySize");

    // Every refresh binds again and reloads the options: the entry stays
    // single and nothing counts as changed.
    EXPECT_FALSE(info.SetFeature("SPPaperSize"));
    EXPECT_FALSE(info.SetFeature("SPPaperSize"));
    ASSERT_EQ(info.GetOptionCount(), 4u);
    EXPECT_EQ(info.GetOptionKeyword(1), "A4");

    // A feature without options still offers the entry.
    CDspInfo_NoChange bare(&data);
    EXPECT_TRUE(bare.SetFeature("SPMediaType"));
    EXPECT_EQ(bare.GetFlagName(), "SPMediaTypeNoChange");
    ASSERT_EQ(bare.GetOptionCount(), 1u);
    EXPECT_EQ(bare.GetOptionKeyword(0), "NoChange");
}

TEST_F(SPPaperDisplay, SelectionFollowsTheFlag) {
    CDspInfo_NoChange info(&data);
    info.SetFeature("SPPaperSize");
    data.settings["SPPaperSize"] = "Letter";
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 2u);

    data.settings["SPPaperSizeNoChange"] = "On";
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 0u);
    EXPECT_FALSE(info.UpdateValue());  // already on the entry

    // A flag that cannot be read counts as not "On".
    data.settings.erase("SPPaperSizeNoChange");
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 2u);

    // With the flag "Off", an option the list lacks selects the first real
    // option, never the no-change entry (whose commit would turn the flag
    // on).
    data.settings["SPPaperSizeNoChange"] = "Off";
    data.settings["SPPaperSize"] = "Tabloid";
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 1u);
    info.CommitValue();
    EXPECT_EQ(data.Get("SPPaperSizeNoChange"), "Off");
}

TEST_F(SPPaperDisplay, UserPicksTurnTheFlagAndCheckOnlyRealOptions) {
    CDspInfo_NoChange info(&data);
    info.SetFeature("SPPaperSize");
    info.UpdateValue();
    ASSERT_EQ(info.GetSelection(), 1u);  // A4

    // The current option again: nothing.
    EXPECT_FALSE(info.OnUserSelect(nullptr, 1));
    EXPECT_TRUE(data.writes.empty());

    // A real option: the flag "Off" plainly, the feature through the engine.
    EXPECT_TRUE(info.OnUserSelect(nullptr, 2));
    ASSERT_EQ(data.writes.size(), 2u);
    EXPECT_EQ(data.writes[0].feature, "SPPaperSizeNoChange");
    EXPECT_EQ(data.writes[0].value, "Off");
    EXPECT_FALSE(data.writes[0].checked);
    EXPECT_EQ(data.writes[1].feature, "SPPaperSize");
    EXPECT_EQ(data.writes[1].value, "Letter");
    EXPECT_TRUE(data.writes[1].checked);

    // The no-change entry: the flag "On", the feature untouched.
    data.writes.clear();
    EXPECT_TRUE(info.OnUserSelect(nullptr, 0));
    ASSERT_EQ(data.writes.size(), 1u);
    EXPECT_EQ(data.writes[0].feature, "SPPaperSizeNoChange");
    EXPECT_EQ(data.writes[0].value, "On");
    EXPECT_EQ(data.Get("SPPaperSize"), "Letter");
    EXPECT_EQ(info.GetSelection(), 0u);

    // A change the engine refuses is answered as refused.
    data.writes.clear();
    data.refuse = 1;
    EXPECT_FALSE(info.OnUserSelect(nullptr, 3));
    EXPECT_EQ(data.Get("SPPaperSize"), "Letter");

    // Without a constraint handler nothing is changed, the flag included.
    data.refuse = 0;
    data.SetCstHandler(nullptr);
    data.writes.clear();
    EXPECT_FALSE(info.OnUserSelect(nullptr, 1));
    EXPECT_TRUE(data.writes.empty());
}

TEST_F(SPPaperDisplay, HiddenOptionsAreNotCountedAsPositions) {
    handler_.constrained["SPPaperSize"] = {{"Letter", 9}};
    CDspInfo_NoChange info(&data);
    info.SetFeature("SPPaperSize");
    info.UpdateValue();
    EXPECT_TRUE(info.UpdateOptionStates());
    EXPECT_EQ(info.GetOptionState(2), kOptStateHidden);
    // Shown: NoChange, A4, SpecifySize; position 2 is the custom size.
    EXPECT_EQ(info.ShownToOptionIndex(2), 3u);
    EXPECT_TRUE(info.OnUserSelect(nullptr, 2));
    EXPECT_EQ(data.Get("SPPaperSize"), "SpecifySize");
}

TEST_F(SPPaperDisplay, CommitWritesTheFlagOrTheOption) {
    CDspInfo_NoChange info(&data);
    info.SetFeature("SPPaperSize");

    // The entry selected while the flag is "Off": the flag goes "On".
    info.SetSelection(0);
    EXPECT_TRUE(info.CommitValue());
    ASSERT_EQ(data.WritesOf("SPPaperSizeNoChange").size(), 1u);
    EXPECT_EQ(data.Get("SPPaperSizeNoChange"), "On");
    // Already "On": nothing written, nothing reported.
    EXPECT_FALSE(info.CommitValue());
    EXPECT_EQ(data.writes.size(), 1u);

    // A real option: the flag "Off" and the option written plainly.
    data.writes.clear();
    info.SetSelection(2);
    EXPECT_TRUE(info.CommitValue());
    EXPECT_EQ(data.Get("SPPaperSizeNoChange"), "Off");
    EXPECT_EQ(data.Get("SPPaperSize"), "Letter");
    ASSERT_EQ(data.WritesOf("SPPaperSize").size(), 1u);
    EXPECT_FALSE(data.WritesOf("SPPaperSize")[0].checked);
    // The same option with the flag already "Off": no change reported, and
    // the option is not written again.
    data.writes.clear();
    EXPECT_FALSE(info.CommitValue());
    EXPECT_TRUE(data.WritesOf("SPPaperSize").empty());
}

TEST_F(SPPaperDisplay, CustomSizeEntryShowsTheFirstPapersSize) {
    CDspInfo_SPPaper first(&data);
    first.SetFeature("SPPaperSize");
    EXPECT_EQ(first.GetOptionDisplayName(2), u"Custom (215 x 279 mm)");
    EXPECT_EQ(first.GetOptionDisplayName(0), u"SPPaperSize:A4");

    // The second paper's list shows the first paper's size too.
    CDspInfo_NoChange second(&data);
    second.SetFeature("SPPaperSize2nd");
    EXPECT_EQ(second.GetOptionDisplayName(3), u"Custom (215 x 279 mm)");

    // Whole millimetres by integer division; an unreadable size counts 0.
    const struct {
        const char* width;
        const char* length;
        const char16_t* text;
    } cases[] = {
        {"9", "10", u"Custom (0 x 1 mm)"},
        {"-25", "1000", u"Custom (-2 x 100 mm)"},
        {nullptr, "1480", u"Custom (0 x 148 mm)"},
    };
    for (const auto& c : cases) {
        if (c.width != nullptr)
            data.settings["SPCustomPageWidth"] = c.width;
        else
            data.settings.erase("SPCustomPageWidth");
        data.settings["SPCustomPageLength"] = c.length;
        EXPECT_EQ(first.GetOptionDisplayName(2), c.text) << (c.width ? c.width : "(none)");
    }

    // Out of range: an empty text, not a read past the list.
    EXPECT_EQ(first.GetOptionDisplayName(99), u"");
    EXPECT_EQ(first.GetOptionKeyword(99), "");
}

}  // namespace
