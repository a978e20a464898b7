// The watermark list of the watermark/form tab guards the rule that a
// watermark and emphasis printing exclude each other: the question turns
// emphasis printing off when accepted and takes the watermark away when
// declined.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/msgbox.h"
#include "support/test_machine.h"
#include "ui/watermark/watermark_list.h"
#include "ui/watermark/watermark_selection.h"
#include "watermark_support.h"

namespace {

using namespace Zqpf;

class ListBoxData : public CDataMgr {
  public:
    bool LoadResourceString(const std::u16string&, UINT id, std::u16string& text) override {
        const std::string digits = std::to_string(id);
        text = u"S" + std::u16string(digits.begin(), digits.end());
        return true;
    }
};

class WatermarkListBox : public ::testing::Test {
  protected:
    void SetUp() override {
        s.m.AddFeature("WaterMarkDefaultList", {"P1"}, "P1");
        s.m.SetWide("P1", "*Name:", u"Draft");
        s.m.AddFeature("Watermark", {"None", "W1", "W2"}, "None");
        s.m.SetFeatureAttribute("Watermark", "DefaultOption", {"None"});
        s.m.AddFeature("UniversalEmphasisPrint", {"None", "Bold"}, "Bold");
        data.SetDeviceModelMgr(&s.m);
        data.SetLayoutHandler(&s.layout);
        CWaterMarkList::ResetInstanceForTests();
        PfResetMessageBoxes();
        list = CWaterMarkList::GetInstance(&data);
        ASSERT_NE(list, nullptr);
        box = std::make_unique<CListBox_WaterMark>(nullptr, &data, nullptr, "LST_T014_Watermark");
        auto names = std::make_unique<CDspInfo_WaterMarkList>(&data);
        names->SetFeature("Watermark");
        box->SetDspInfo(std::move(names));
    }
    void TearDown() override {
        box.reset();
        CWaterMarkList::ResetInstanceForTests();
        PfResetMessageBoxes();
    }
    // Makes `name` current and the list's selection.
    void Choose(const std::u16string& name) {
        ASSERT_EQ(list->Select(&data, name), S_OK);
        ASSERT_EQ(data.SetOptionW("wmName", name), S_OK);
        box->GetDspInfo()->UpdateValue();
    }
    std::u16string Name() {
        std::u16string name;
        data.GetOptionW("wmName", name);
        return name;
    }

    TestMachine machine;
    wmtest::WmSettings s;
    ListBoxData data;
    CWaterMarkList* list = nullptr;
    std::unique_ptr<CListBox_WaterMark> box;
};

TEST_F(WatermarkListBox, EmphasisPrintingAndAWatermarkExcludeEachOther) {
    // No watermark chosen: no question.
    EXPECT_FALSE(box->CheckEmphasisConflict());
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    // Accepted: emphasis printing goes, the watermark stays.
    Choose(u"Draft");
    PfQueueMessageBoxAnswer(IDYES);
    EXPECT_FALSE(box->CheckEmphasisConflict());
    EXPECT_EQ(s.m.Get("UniversalEmphasisPrint"), "None");
    EXPECT_EQ(Name(), u"Draft");
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);

    // Declined: the watermark goes, and the list shows none.
    s.m.SetCurrent("UniversalEmphasisPrint", "Bold");
    PfQueueMessageBoxAnswer(IDNO);
    EXPECT_TRUE(box->CheckEmphasisConflict());
    EXPECT_EQ(s.m.Get("UniversalEmphasisPrint"), "Bold");
    EXPECT_EQ(Name(), u"");
    box->GetDspInfo()->UpdateValue();
    EXPECT_EQ(box->GetDspInfo()->GetSelection(), 0u);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);

    // Emphasis printing off: no question.
    Choose(u"Draft");
    s.m.SetCurrent("UniversalEmphasisPrint", "None");
    EXPECT_FALSE(box->CheckEmphasisConflict());
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(WatermarkListBox, ADoubleClickNeedsTheEditButtonOfTheLayout) {
    EXPECT_EQ(box->OnDoubleClick(), 0);
}

}  // namespace
