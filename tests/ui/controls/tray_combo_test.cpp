// The tray combo boxes and the paper-in-device menu lines: the valid trays
// come from the description's macro in the device's order, rows map to tray
// numbers, the owner-drawn lines draw with or without paper information,
// and custom tray sizes parse strictly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/controls/paper_in_device_menu.h"
#include "ui/controls/tray_combo.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

class TrayComboFixture : public SheetFixture {
  protected:
    std::u16string Shown(const std::string& feature, const std::string& option) {
        std::u16string name;
        Object()->GetDataMgr().GetOptionDisplayNameStr(feature, option, name);
        return name;
    }
};

TEST_F(TrayComboFixture, ValidTraysFollowTheDeviceOrderAndRowsMapToTrays) {
    std::string validTray;
    std::vector<std::u16string> rows;
    std::vector<int> indexes;
    int drawn = -1;
    std::string picked;
    std::vector<std::u16string> columns;
    pfui::Queue("finishing tab", [] { ASSERT_TRUE(pfui::SheetTab(nullptr, u"Finishing")); });
    pfui::Queue("tray combo", [&] {
        HWND combo = Control("CMB_T016_InputBin");
        ASSERT_NE(combo, nullptr);
        validTray = Option("ValidTray");
        rows = pfui::Items(combo);
        // The paper the printer reports in each tray fills the line columns.
        auto& data = Object()->GetDataMgr();
        data.SetOptionString("GetTrayInfomation", "On");
        for (const auto& [feature, value] :
             {std::pair<const char*, const char*>{"PaperSize_Tray1", "A4"},
              {"PaperDirection_Tray1", "LEF"},
              {"PaperType_Tray1", "Plain"},
              {"PaperColor_Tray1", "White"},
              {"PaperSize_Tray2", "*Size:210000,297000"},
              {"PaperType_Tray2", "Heavy"},
              {"PaperColor_Tray2", "Yellow"}})
            data.SetOptionString(feature, value);
        // A second object over the same window answers the row mapping.
        HWND page = GetParent(combo);
        Zqpf::CComboBox_InputBinAndPaperInfo probe(nullptr, &Object()->GetDataMgr(), page,
                                                   "CMB_T016_InputBin", true);
        ASSERT_TRUE(probe.Initialize(nullptr));
        Zqpf::CMsgInfo message(Zqpf::kMsgRefresh, 0, 0, page);
        probe.Refresh(message);
        for (int row = -1; row <= static_cast<int>(rows.size()); ++row)
            indexes.push_back(probe.TrayRowToTrayIndex(row));
        for (const char* tray : {"Tray1", "Tray2", "Bypass", "Auto"}) {
            const Zqpf::CTrayInfo* info = probe.FindTrayInfo(tray);
            columns.push_back(
                info == nullptr ? u"-" : info->size + u"|" + info->type + u"|" + info->colour);
        }
        // The lines draw, and a row past the list or a negative one is refused.
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        drawn = PfDrawOwnerItems(combo);
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.itemAction = ODA_DRAWENTIRE;
        item.hDC = GetDC(combo);
        for (UINT bad : {static_cast<UINT>(rows.size()), 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            item.itemID = bad;
            EXPECT_EQ(probe.OnDrawItem(reinterpret_cast<LPARAM>(&item)), 0);
        }
        ReleaseDC(combo, item.hDC);
        ASSERT_TRUE(pfui::Select(combo, Shown("InputBin", "Tray2")));
        picked = Option("InputBin");
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(validTray, "Tray1#Tray2#");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], Shown("InputBin", "Tray1"));
    // The automatic choice and the bypass tray are no numbered tray; the
    // others count in the device's order; rows outside the list name none.
    const std::vector<int> expected = {-1, -1, 1, 2, -1, -1};
    EXPECT_EQ(indexes, expected);
    // Size, type and colour columns of the numbered trays; the bypass line
    // shows the bypass paper type only, the automatic line the job's paper.
    ASSERT_EQ(columns.size(), 4u);
    // The size column ends in the feed direction, after one space.
    const std::u16string tray1 =
        u"|" + Shown("PaperType", "Plain") + u"|" + Shown("PaperColor", "White");
    EXPECT_EQ(columns[0].substr(0, 3), u"A4 ");
    EXPECT_GT(columns[0].size(), 3 + tray1.size()) << "a direction text";
    EXPECT_EQ(columns[0].substr(columns[0].size() - tray1.size()), tray1);
    EXPECT_EQ(columns[1],
              u"210x297mm |" + Shown("PaperType", "Heavy") + u"|" + Shown("PaperColor", "Yellow"));
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(picked, "Tray2");
}

TEST_F(TrayComboFixture, FrontCoverTrayComboInTheSeparatorsDialog) {
    std::vector<std::u16string> rows;
    std::string picked;
    pfui::Queue("job tab", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        pfui::ExpectModal("DLG_D008_SeparatorsCovers", [&] {
            HWND dialog = pfui::Modal();
            HWND trays = pfui::Find(dialog, "CMB_D008_FrontCoverTray");
            ASSERT_NE(trays, nullptr);
            rows = pfui::Items(trays);
            ASSERT_TRUE(pfui::Select(trays, Shown("FrontCoverTray", "Tray1")));
            picked = Option("FrontCoverTray");
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T004_SeparatorsCovers"));
        pfui::SheetCancel();
    });
    RunSheet();
    const std::vector<std::u16string> expected = {Shown("FrontCoverTray", "Tray1"),
                                                  Shown("FrontCoverTray", "Tray2")};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(picked, "Tray1");
}

TEST(PaperInDeviceSize, CustomTraySizesParseStrictly) {
    struct Case {
        const char* value;
        bool ok;
        LONG width;
        LONG length;
    };
    const Case cases[] = {
        {"*Size:210000,297000", true, 210000, 297000},
        {"*Size:210000", false, 0, 0},          // no comma
        {"*Size,210000:297000", false, 0, 0},   // the comma before the colon
        {"*Size:,297000", false, 0, 0},         // no width
        {"*Size:210000,", false, 0, 0},         // no length
        {"*Size:-1,297000", false, 0, 0},       // a sign
        {"*Size:9999999999,1", false, 0, 0},    // too long for the width
        {"*Size:210000,297000x", false, 0, 0},  // trailing text
    };
    for (const Case& c : cases) {
        LONG width = 0;
        LONG length = 0;
        EXPECT_EQ(Zqpf::ParseCustomTraySize(c.value, width, length), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(length, c.length);
        }
    }
}

// The engine's answers as the test sets them: the trays the device reports
// in its order, and the trays the rules hide.
class TrayRulesData : public Zqpf::CDataMgr {
  public:
    std::vector<std::string> sequence;
    std::vector<std::string> hidden;
    bool CstCollectConstrainedFor(void*, DWORD, const std::string& feature,
                                  Zqpf::CCstOptionsInfo* info) override {
        if (feature == "InputBin")
            for (const std::string& tray : hidden) info->Add(tray, Zqpf::kCstActionHide, "");
        return true;
    }
    bool CstEvaluateMacro(const std::string& macro, const std::string&,
                          std::vector<std::string>& values) override {
        if (macro != "@CM_InputBin_ADCSequence") return false;
        values = sequence;
        return true;
    }
    // No layout: the control has no resource and no feature of its own.
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>&) override {
        return E_FAIL;
    }
    bool GetLayoutFeature(const std::string&, std::string&) override { return false; }
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
};

class ValidTrayProbe : public Zqpf::CComboBox_InputBinAndPaperInfo {
  public:
    using CComboBox_InputBinAndPaperInfo::BuildValidTrays;
    using CComboBox_InputBinAndPaperInfo::CComboBox_InputBinAndPaperInfo;
};

TEST(ValidTrays, TraysTheRulesHideAreNotListed) {
    csttest::FakeManager manager;
    manager.AddFeature("ValidTray", {}, "");
    TrayRulesData data;
    data.SetDeviceModelMgr(&manager);
    data.sequence = {"Tray1", "Tray2", "Tray3", "Tray4"};
    data.hidden = {"Tray2", "Tray4"};
    ValidTrayProbe probe(nullptr, &data, nullptr, "CMB_T016_InputBin", true);
    probe.BuildValidTrays();
    std::string valid;
    ASSERT_EQ(manager.GetOptionString("ValidTray", valid), S_OK);
    EXPECT_EQ(valid, "Tray1#Tray3#");
}

}  // namespace
