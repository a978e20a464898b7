// Choosing the current watermark on the sheets: the list of names, the
// check made when a watermark tab is shown, the summary, and the New and
// Delete commands, over the process-wide watermark list.

#include "ui/watermark/watermark_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "support/test_machine.h"
#include "ui/watermark/watermark_list.h"
#include "watermark_support.h"

namespace {

using namespace Zqpf;

// "S<number>" for every string, so that messages can be told apart.
class SelectionData : public CDataMgr {
  public:
    bool LoadResourceString(const std::u16string&, UINT id, std::u16string& text) override {
        const std::string digits = std::to_string(id);
        text = u"S" + std::u16string(digits.begin(), digits.end());
        return true;
    }
};

struct SelectionSettings : wmtest::WmSettings {
    SelectionSettings() {
        m.AddFeature("WaterMarkDefaultList", {"P1", "P2"}, "P1");
        m.SetWide("P1", "*Name:", u"A");
        m.SetWide("P2", "*Name:", u"B");
        // Two predefined and three user watermarks at most.
        m.AddFeature("Watermark", {"None", "W1", "W2", "W3"}, "W1");
        m.SetFeatureAttribute("Watermark", "DefaultOption", {"None"});
        m.AddFeature("IsNewWatermark", {"True", "False"}, "False");
        m.AddFeature("UniversalEmphasisPrint", {"None", "Bold"}, "Bold");
        sel.SetDeviceModelMgr(&m);
        sel.SetLayoutHandler(&layout);
    }
    SelectionData sel;
};

class SelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CWaterMarkList::ResetInstanceForTests();
        PfResetMessageBoxes();
        list = CWaterMarkList::GetInstance(&s.sel);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        CWaterMarkList::ResetInstanceForTests();
        PfResetMessageBoxes();
    }
    std::vector<std::u16string> Captions() {
        std::vector<std::u16string> out;
        for (const PfMessageBox& box : PfTakeShownMessageBoxes()) out.push_back(box.caption);
        return out;
    }
    std::vector<std::u16string> Entries(CDspInfo_WaterMarkList& info) {
        std::vector<std::u16string> out;
        for (DWORD i = 0; i < info.GetOptionCount(); ++i)
            out.push_back(info.GetOptionDisplayName(i));
        return out;
    }

    TestMachine machine;
    SelectionSettings s;
    wmtest::WmManager& m = s.m;
    CWaterMarkList* list = nullptr;
};

TEST_F(SelectionTest, EntriesFollowTheListAndTheSelectionFollowsTheName) {
    m.SetCurrent("wmText", "mine");
    ASSERT_EQ(list->Add(&s.sel, u"Mine"), S_OK);
    CDspInfo_WaterMarkList info(&s.sel);
    ASSERT_TRUE(info.SetFeature("Watermark"));
    EXPECT_EQ(Entries(info), (std::vector<std::u16string>{u"None", u"A", u"B", u"Mine"}));
    EXPECT_FALSE(info.UpdateOptions());  // nothing changed
    ASSERT_EQ(list->Add(&s.sel, u"Second"), S_OK);
    EXPECT_TRUE(info.UpdateOptions());
    EXPECT_EQ(info.GetOptionCount(), 5u);

    m.SetCurrent("wmName", "Mine");
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 3u);
    EXPECT_FALSE(info.CommitValue());

    // A name found nowhere: no watermark, the settings back to defaults.
    m.SetCurrent("wmName", "Gone");
    m.SetCurrent("wmAngle", "45");
    EXPECT_TRUE(info.UpdateValue());
    EXPECT_EQ(info.GetSelection(), 0u);
    EXPECT_EQ(m.Get("wmAngle"), "0");
    EXPECT_EQ(m.Get("wmName"), "");

    // Picking an entry selects that watermark; the same entry again is no
    // change.
    EXPECT_TRUE(info.OnUserSelect(nullptr, 3));
    EXPECT_EQ(m.Get("wmName"), "Mine");
    EXPECT_EQ(m.Get("wmText"), "mine");
    EXPECT_FALSE(info.OnUserSelect(nullptr, 3));
    EXPECT_TRUE(info.OnUserSelect(nullptr, 0));
    EXPECT_EQ(m.Get("wmName"), "");
}

TEST_F(SelectionTest, ShowingTheTabReconcilesTheCurrentWatermark) {
    // Unknown name with room: added, with its message.
    m.SetCurrent("wmName", "FromDocument");
    m.SetCurrent("wmText", "doc");
    ReconcileCurrentWatermark(&s.sel, nullptr);
    EXPECT_EQ(Captions(), std::vector<std::u16string>{u"S4063"});
    EXPECT_TRUE(list->IsUserDefined(u"FromDocument"));

    // Changed settings: Cancel reloads the stored ones, OK stores them.
    m.SetCurrent("wmText", "changed");
    PfQueueMessageBoxAnswer(IDCANCEL);
    ReconcileCurrentWatermark(&s.sel, nullptr);
    EXPECT_EQ(Captions(), std::vector<std::u16string>{u"S4061"});
    EXPECT_EQ(m.Get("wmText"), "doc");
    m.SetCurrent("wmText", "kept");
    PfQueueMessageBoxAnswer(IDOK);
    ReconcileCurrentWatermark(&s.sel, nullptr);
    EXPECT_FALSE(list->IsModified(&s.sel));
    ReconcileCurrentWatermark(&s.sel, nullptr);  // nothing to ask now
    EXPECT_EQ(Captions().size(), 1u);

    // Unknown name with the list full: dropped, with the other message.
    ASSERT_EQ(list->Add(&s.sel, u"Two"), S_OK);
    ASSERT_EQ(list->Add(&s.sel, u"Three"), S_OK);
    m.SetCurrent("wmName", "Another");
    ReconcileCurrentWatermark(&s.sel, nullptr);
    EXPECT_EQ(Captions(), std::vector<std::u16string>{u"S4065"});
    EXPECT_EQ(m.Get("wmName"), "");
    EXPECT_FALSE(list->Contains(u"Another"));
}

TEST_F(SelectionTest, NewDeleteAndTheSummary) {
    EXPECT_EQ(RefreshWatermarkSummary(&s.sel), u"None");
    EXPECT_EQ(m.Get("UniversalEmphasisPrint"), "Bold");  // no watermark: left
    m.SetCurrent("wmName", "A");
    EXPECT_EQ(RefreshWatermarkSummary(&s.sel), u"A");
    EXPECT_EQ(m.Get("UniversalEmphasisPrint"), "None");

    // Delete is disabled while a predefined watermark is current.
    EXPECT_EQ(LimitDeleteState(&s.sel, list, kDspStateNormal), kDspStateDisabled);
    EXPECT_EQ(LimitDeleteState(&s.sel, list, kDspStateHidden), kDspStateHidden);
    m.SetCurrent("wmName", "");
    EXPECT_EQ(LimitDeleteState(&s.sel, list, kDspStateNormal), kDspStateNormal);

    for (const char16_t* name : {u"U1", u"U2"}) ASSERT_EQ(list->Add(&s.sel, name), S_OK);
    EXPECT_TRUE(PrepareNewWatermark(&s.sel, list, nullptr));
    EXPECT_EQ(m.Get("IsNewWatermark"), "True");
    ASSERT_EQ(list->Add(&s.sel, u"U3"), S_OK);
    m.SetCurrent("IsNewWatermark", "False");
    EXPECT_FALSE(PrepareNewWatermark(&s.sel, list, nullptr));  // full
    EXPECT_EQ(Captions(), std::vector<std::u16string>{u"S4018"});
    EXPECT_EQ(m.Get("IsNewWatermark"), "False");

    // Declined, then accepted; afterwards no watermark is current.
    m.SetCurrent("wmName", "U2");
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(ConfirmAndDeleteWatermark(&s.sel, list, nullptr), S_FALSE);
    EXPECT_TRUE(list->IsUserDefined(u"U2"));
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(ConfirmAndDeleteWatermark(&s.sel, list, nullptr), S_OK);
    EXPECT_FALSE(list->IsUserDefined(u"U2"));
    EXPECT_EQ(m.Get("wmName"), "");
    // Nothing to delete: a failure, not a success.
    PfQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(ConfirmAndDeleteWatermark(&s.sel, list, nullptr), E_FAIL);
    EXPECT_EQ(list->GetCount(), 4u);
}

}  // namespace
