// The two read-only paper items that the security-marking bridge serves
// ahead of every other adapter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/devicemodel/manager_over_text.h"
#include "framework/items/adapters/ddm_adapters.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace {

using namespace Zqpf;
using dmtest::PickOne;

// The numbers in "*DdmMap:" differ from those in "*dmPaperSize:" for A4 and Big, so a test can
// tell which of the two an adapter used. Letter has 1 in both. The three features that Start
// appends have to follow this text, because the tests select among them by name.
const char kDescription[] = R"(*ModelName: "Items Test"
*RegSubKey: "ItemsTest\Print Driver Data"
*MaxLocalForm: 20
*MaxCommonForm: 20
*Feature: PaperSize
{
    *OEMDataType: PUBDM
    *GPDKeywordMap: PaperSize
    *PPDKeywordMap: PageSize
    *DefaultOption: A4
    *Option: A4
    {
        *dmPaperSize: 9
        *DdmMap: 0x1A
        *PageDimensions: PAIR(9921, 14031)
    }
    *Option: Letter
    {
        *dmPaperSize: 1
        *DdmMap: 1
        *PageDimensions: PAIR(10200, 13200)
    }
    *Option: Big
    {
        *dmPaperSize: 8
        *DdmMap: 10000
        *PageDimensions: PAIR(14031, 19843)
    }
}
)";

class QsbPaperTest : public ::testing::Test {
  protected:
    // Builds the manager from the fixed paper text plus the features the output-paper adapter
    // depends on. Call it before Select and before using items.manager(), since the features do
    // not exist until the text is loaded.
    void Start(const char* pdl = "PCL") {
        items.Start(kDescription + PickOne("PDLKind", pdl, {"PCL", "GWL"}) +
                    PickOne("FitToNewPage", "On", {"On", "Off"}) +
                    PickOne("OutputPaperSize", "SameAsPaperSize",
                            {"SameAsPaperSize", "A4", "Letter", "Big"}));
    }
    void Select(const char* feature, const char* option) {
        ASSERT_EQ(items.manager().SetOptionString(feature, option), S_OK) << option;
    }
    dmtest::ItemsOverText items;
};

// A manager that answers the paper choice and its "*DdmMap:" text from
// fields, so every form of the number text can be tried.
class PaperAnswers : public CDeviceModelMgrDdm {
  public:
    // A null paper makes the choice unreadable, which is how a case reaches the adapter's
    // fallback. The option pointer is handed on without a copy, so the text in the field must
    // outlive the call; the cases use literals.
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, const char* feature,
                                 const char** option) override {
        if (std::string(feature) != "PaperSize" || paper == nullptr) return E_FAIL;
        *option = paper;
        return S_OK;
    }
    // The option argument is ignored, so the number text would be returned for SpecifySize too.
    // The 256 expected for that case despite "77" therefore shows that the adapter does not use
    // the number there.
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string&,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        if (feature != "PaperSize" || name != "*DdmMap:" || ddmMap == nullptr) return E_FAIL;
        values.emplace_back(ddmMap);
        return S_OK;
    }
    const char* paper = nullptr;
    const char* ddmMap = nullptr;
};

TEST(QsbPaperSize, ReadsTheDdmMapNumber) {
    struct Case {
        const char* paper;
        const char* ddmMap;
        HRESULT result;
        LONG value;
    };
    // Three outcomes are covered. A whole decimal or hexadecimal number is returned, as 0x1A gives
    // 26; SpecifySize, an unreadable paper or a missing number gives 256 with S_OK; malformed text
    // fails and leaves value at its initial -1. The text 0x123456789 needs 33 bits and so cannot
    // fit a LONG.
    for (const Case& c : {Case{"A4", "0x1A", S_OK, 26}, Case{"A4", "0X1a", S_OK, 26},
                          Case{"A4", "9", S_OK, 9}, Case{"A4", "-3", S_OK, -3},
                          Case{"SpecifySize", "77", S_OK, 256}, Case{nullptr, "5", S_OK, 256},
                          Case{"A4", nullptr, S_OK, 256}, Case{"A4", "12ab", E_FAIL, -1},
                          Case{"A4", "0x", E_FAIL, -1}, Case{"A4", "0x123456789", E_FAIL, -1}}) {
        PaperAnswers manager;
        manager.paper = c.paper;
        manager.ddmMap = c.ddmMap;
        CDdmAdpt_PaperSizeForQSB adapter(&manager);
        LONG value = -1;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 8, &value), c.result) << c.ddmMap;
        EXPECT_EQ(value, c.value) << c.ddmMap;
        EXPECT_EQ(adapter.SetInt(nullptr, 0, 8, 1), E_FAIL);
    }
}

TEST_F(QsbPaperTest, OutputPaperSize) {
    Start();
    CDdmAdpt_OutputPaperSizeForQSB adapter(&items.manager());
    struct Case {
        const char* output;
        const char* fit;
        LONG value;
    };
    // One adapter serves all cases, so each GetInt has to read the settings as they are now.
    // Letter yields its map number 1 only while FitToNewPage is On; switched Off, the result is
    // 267, the same as for SameAsPaperSize. Big maps to 10000 but is reported as 262.
    for (const Case& c : {Case{"SameAsPaperSize", "On", 267}, Case{"Letter", "On", 1},
                          Case{"Big", "On", 262}, Case{"Letter", "Off", 267}}) {
        Select("OutputPaperSize", c.output);
        Select("FitToNewPage", c.fit);
        LONG value = -1;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 262, &value), S_OK) << c.output;
        EXPECT_EQ(value, c.value) << c.output << " " << c.fit;
    }
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 262, 1), E_FAIL);
}

TEST_F(QsbPaperTest, GwlIgnoresFitToNewPage) {
    Start("GWL");
    CDdmAdpt_OutputPaperSizeForQSB adapter(&items.manager());
    // The same two settings give 267 under PCL; with GWL the chosen output paper still counts and
    // its number 1 comes back.
    Select("OutputPaperSize", "Letter");
    Select("FitToNewPage", "Off");
    LONG value = -1;
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 262, &value), S_OK);
    EXPECT_EQ(value, 1);
}

}  // namespace
