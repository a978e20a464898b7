// The hand-written finishing, identity and job adapters in a real adapter
// list over a description: which serve under which PDL kind, and a staple
// and job-type round trip through the real features.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"
#include "framework/devicemodel/manager_over_text.h"

namespace {

using namespace Zqpf;
using dmtest::PickOne;

// Starts a real item manager over a small description text, checks which adapter it finds for an
// item number, and then writes and reads items through it. Each PickOne call gives a feature, its
// starting option and the options it allows. The pdl argument becomes the starting option of
// PDLKind, which settles the adapters that are present after Start. The staple and job features
// are there for the round trip, where one item can change two features and two items can share
// one.
std::string Description(const char* pdl) {
    return std::string(
               "*ModelName: \"Items Test\"\n*RegSubKey: \"ItemsTest\\Print Driver Data\"\n") +
           PickOne("PDLKind", pdl, {"PCL", "PS"}) +
           PickOne("StapleInMenu", "Off", {"Off", "Staple1", "Staple2", "Staple4"}) +
           PickOne("1Staple", "P_TL_L_TR", {"P_TL_L_TR", "P_TR_L_BR", "P_BL_L_TL", "P_BR_L_BL"}) +
           PickOne("2Staple", "P_L_L_T", {"P_T_L_R", "P_B_L_L", "P_L_L_T", "P_R_L_B"}) +
           PickOne("EnableMixSizePrint", "False", {"False", "True"}) +
           PickOne("JobType", "NormalPrint",
                   {"NormalPrint", "SecurePrint", "SamplePrint", "SaveToMailBox", "DelayedPrint",
                    "Form"});
}

TEST(HandWrittenAdapters, RegisteredByPdlKind) {
    // Item numbers with the name of the adapter that must serve them under both PDL kinds.
    const std::vector<std::pair<WORD, const char*>> always = {
        {326, "CDdmAdpt_StapleEdge"},        {344, "CDdmAdpt_PunchEdge"},
        {325, "CDdmAdpt_MarginEdge"},        {342, "CDdmAdpt_MixStaple"},
        {343, "CDdmAdpt_MixPunch"},          {445, "CDdmAdpt_PunchHoleSetting"},
        {1360, "CDdmAdpt_UseTabCoatPaper"},  {1, "CDdmAdpt_DeviceName"},
        {2, "CDdmAdpt_SpecVersion"},         {3, "CDdmAdpt_DMDriverVersion"},
        {14, "CDdmAdpt_PrintQuality"},       {21, "CDdmAdpt_ResolutionPQYR"},
        {258, "CDdmAdpt_DriverVersion"},     {1793, "CDdmAdpt_DMStructVersion"},
        {259, "CDdmAdpt_ModelName"},         {5137, "CDdmAdpt_ModelID"},
        {5199, "CDdmAdpt_ConfigEnableBidi"}, {5186, "CDdmAdpt_EnableJBA"},
        {5185, "CDdmAdpt_Password"},         {29192, "CDdmAdpt_PasswordWithEncrypting"},
        {435, "CDdmAdpt_KnowledgeBoxNo"},    {8213, "CDdmAdpt_NetworkAddress"},
        {452, "CDdmAdpt_DelayedPrintTime"}};
    // Under "PS" the lookup must give null for these items, while under "PCL" the named adapter
    // must be found.
    const std::vector<std::pair<WORD, const char*>> notPostScript = {
        {334, "CDdmAdpt_PrintType"},
        {4355, "CDdmAdpt_MemorySelect"},
        {385, "CDdmAdpt_DefaultFontSize"},
        {359, "CDdmAdpt_HeaderLFHeight"},
        {1355, "CDdmAdpt_RequisiteFeatures"}};
    for (const char* pdl : {"PCL", "PS"}) {
        dmtest::ItemsOverText items;
        // A fresh manager for each kind, so that the adapters found belong to this description and
        // not to the previous pass.
        items.Start(Description(pdl));
        for (const auto& [item, name] : always) {
            CDdmAdapter* adapter = items.manager().FindAdapter(item);
            ASSERT_NE(adapter, nullptr) << pdl << " " << item;
            EXPECT_STREQ(adapter->Name(), name) << pdl << " " << item;
        }
        for (const auto& [item, name] : notPostScript) {
            CDdmAdapter* adapter = items.manager().FindAdapter(item);
            if (std::string(pdl) == "PS") {
                EXPECT_EQ(adapter, nullptr) << item;
            } else {
                ASSERT_NE(adapter, nullptr) << item;
                EXPECT_STREQ(adapter->Name(), name);
            }
        }
    }
}

TEST(HandWrittenAdapters, RoundTripThroughRealFeatures) {
    dmtest::ItemsOverText items;
    items.Start(Description("PCL"));
    CDeviceModelMgrDdm& manager = items.manager();
    LONG value = -1;
    // One value covers two features: 2570 moves StapleInMenu from Off to Staple4 and 2Staple from
    // P_L_L_T to P_B_L_L, and the read below joins both into 2570 again.
    ASSERT_EQ(manager.SetItemInt(nullptr, 0, 326, 2570), S_OK);
    EXPECT_EQ(items.Option("StapleInMenu"), "Staple4");
    EXPECT_EQ(items.Option("2Staple"), "P_B_L_L");
    ASSERT_EQ(manager.GetItemInt(nullptr, 0, 326, &value), S_OK);
    EXPECT_EQ(value, 2570);
    ASSERT_EQ(manager.SetItemInt(nullptr, 0, 326, 260), S_OK);
    ASSERT_EQ(manager.GetItemInt(nullptr, 0, 326, &value), S_OK);
    EXPECT_EQ(value, 260);
    // Only the mixed-size feature changes here, yet item 326 now reads 1542 where it read 260, so
    // its answer depends on more than the staple features.
    ASSERT_EQ(manager.SetOptionString("EnableMixSizePrint", "True"), S_OK);
    ASSERT_EQ(manager.GetItemInt(nullptr, 0, 326, &value), S_OK);
    EXPECT_EQ(value, 1542);

    std::vector<LONG> values;
    ASSERT_TRUE(manager.GetItemValueList(334, values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1, 2, 3, 4}));  // no fax job type here
    // Written through item 336 and read through item 334, which both work on JobType. While it is
    // Form, 334 answers 0.
    ASSERT_EQ(manager.SetItemInt(nullptr, 0, 336, 1), S_OK);
    EXPECT_EQ(items.Option("JobType"), "Form");
    ASSERT_EQ(manager.GetItemInt(nullptr, 0, 334, &value), S_OK);
    EXPECT_EQ(value, 0);
    // 5 is not in the value list 0 to 4 read above, and the failed write must leave JobType at
    // Form.
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 334, 5), E_FAIL);  // refused by the model
    EXPECT_EQ(items.Option("JobType"), "Form");
}

}  // namespace
