/*
 * Checks the helpers that read feature-set code pages, model classes and on/off switches from
 * printer settings, apply option pairs from a byte buffer, and decide whether a customized driver
 * accepts a change. The first half starts a device model manager over description text written in
 * the test and passes it to the helpers. The second half puts a fake manager and a constraint
 * handler behind a data manager, so that rules and customisation locks can be combined freely.
 * Expected results come in pairs of normal and missing or null input, since each group of helpers
 * has a defined answer for a null pointer or an absent feature.
 */
#include "framework/devicemodel/feature_set_switches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/constraint/cst_handler.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager_over_text.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"

namespace {

using namespace Zqpf;
using ManagerOverText = dmtest::SettingsOverText;
using dmtest::PickOne;

// Feature sets: one with a double-byte code page, one with digits behind
// text, one without "*CodePage:".
const char kFeatureSets[] = R"(*ModelID: 0x7B5
*Feature: pfsst_FeatureSet
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: ZQ
    *Option: ZQ
    {
        *CodePage: 932
    }
    *Option: TKV
    {
        *CodePage: "1252 western"
    }
    *Option: ZN
    *Option: Odd
    {
        *CodePage: abc
    }
}
)";

// Leading digits are enough, so "1252 western" gives 1252, while text without digits gives 0 and
// does not fall back. The fallback to the ANSI code page is for an option that has no code page
// entry at all, as with ZN, and for a null manager.
TEST(FeatureSetCodePage, FromTheCurrentFeatureSet) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kFeatureSets));
    // 1250 differs from both code pages in the description, so a result of 1250 can only have come
    // from the fallback.
    ASSERT_TRUE(PfSetMachineSetting(u"ACP", u"1250"));
    struct Case {
        const char* featureSet;
        UINT expected;
    } cases[] = {{"ZQ", 932}, {"TKV", 1252}, {"ZN", 1250}, {"Odd", 0}};
    for (const Case& c : cases) {
        // A failed set would leave the previous option current and make the next check
        // meaningless, hence the assert.
        ASSERT_EQ(m.manager().SetOptionString("pfsst_FeatureSet", c.featureSet), S_OK);
        EXPECT_EQ(GetFeatureSetCodePage(&m.manager()), c.expected) << c.featureSet;
    }
    EXPECT_EQ(GetFeatureSetCodePage(nullptr), 1250u);
}

TEST(FeatureSetCodePage, WithoutTheSwitchTheAnsiCodePage) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("Other", "A", {"A"})));
    // This test sets no code page of its own, so it compares with what GetACP reports instead of a
    // fixed number.
    EXPECT_EQ(GetFeatureSetCodePage(&m.manager()), GetACP());
}

// The class is the model id with its lowest hex digit cleared: 0x7B5 becomes 0x7B0. A description
// that is null gives 0.
TEST(ModelClass, FromModelIdAndTheSpecialClasses) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kFeatureSets));
    EXPECT_EQ(GetModelIdClass(&m.description()), 0x7B0);
    EXPECT_TRUE(IsSpecialModelClass(GetModelIdClass(&m.description())));
    EXPECT_EQ(GetModelIdClass(nullptr), 0);

    for (WORD special : {0x7B0, 0x7C0, 0x7D0, 0x800, 0x810, 0x820, 0x830, 0x840, 0x850, 0x860})
        EXPECT_TRUE(IsSpecialModelClass(special)) << special;
    // 0x7B5 is in this list because the check compares whole classes: a raw model id has to go
    // through GetModelIdClass first, even when its class is special.
    for (WORD other : {0x0, 0x7A0, 0x7B5, 0x7E0, 0x7F0, 0x870, 0x4C50})
        EXPECT_FALSE(IsSpecialModelClass(other)) << other;
}

TEST(ModelClass, DecimalAndMissingModelId) {
    {
        ManagerOverText m;
        ASSERT_NO_FATAL_FAILURE(m.Start("*ModelID: 2100\n" + PickOne("X", "A", {"A"})));
        EXPECT_EQ(GetModelIdClass(&m.description()), 2096);  // 0x834 -> 0x830
    }
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("X", "A", {"A"})));
    EXPECT_EQ(GetModelIdClass(&m.description()), 0);
}

// A text feature has no option list to pick from, so the test sets it with SetOptionW and not by
// option keyword.
const char kSwitches[] = R"(*Feature: wmName
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: ""
}
)";

// Each item becomes its own feature with Off as the default, so the group starts with nothing
// switched on.
std::string HeaderFooterItems() {
    std::string text;
    for (const char* item : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                             "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"})
        text += PickOne(item, "Off", {"Off", "On"});
    return text;
}

TEST(Switches, WatermarkHeaderFooterAndWarning) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kSwitches + HeaderFooterItems() +
                                    PickOne("WarningDisplaying", "Show", {"Show", "NotShow"})));
    CDeviceModelMgr& mgr = m.manager();

    EXPECT_FALSE(IsWatermarkSelected(&mgr));
    ASSERT_EQ(mgr.SetOptionW("wmName", u"Confidential"), S_OK);
    EXPECT_TRUE(IsWatermarkSelected(&mgr));

    EXPECT_FALSE(IsAnyHeaderFooterItemOn(&mgr));
    // The last item of the list is tried alone, then the first, with the other switched off in
    // between. A scan that missed either end would fail here.
    ASSERT_EQ(mgr.SetOptionString("HFTimeToPrint", "On"), S_OK);
    EXPECT_TRUE(IsAnyHeaderFooterItemOn(&mgr));
    ASSERT_EQ(mgr.SetOptionString("HFTimeToPrint", "Off"), S_OK);
    ASSERT_EQ(mgr.SetOptionString("HFUserNameToPrint", "On"), S_OK);
    EXPECT_TRUE(IsAnyHeaderFooterItemOn(&mgr));

    EXPECT_TRUE(IsWarningDisplayOn(&mgr));
    // The choice is kept once the user has settings of this printer.
    std::u16string userKey;
    ASSERT_TRUE(GetPrinterUserKeyPath(mgr.GetPrinterHandle(), userKey));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, userKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Only the existence of the key matters, so the handle is closed at once and no value is
    // written.
    RegCloseKey(key);
    ASSERT_EQ(mgr.SetOptionString("WarningDisplaying", "NotShow"), S_OK);
    EXPECT_FALSE(IsWarningDisplayOn(&mgr));

    EXPECT_FALSE(IsWatermarkSelected(nullptr));
    EXPECT_FALSE(IsAnyHeaderFooterItemOn(nullptr));
    EXPECT_FALSE(IsWarningDisplayOn(nullptr));
}

// A missing warning feature counts as off, although the same switch reads as on when the feature
// is there with its default Show.
TEST(Switches, FeaturesThatCannotBeReadCountAsOff) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("Other", "A", {"A"})));
    EXPECT_FALSE(IsWatermarkSelected(&m.manager()));
    EXPECT_FALSE(IsAnyHeaderFooterItemOn(&m.manager()));
    EXPECT_FALSE(IsWarningDisplayOn(&m.manager()));
}

class ApplyPairs : public ::testing::Test {
  protected:
    // The assert needs a function returning void, which is why the manager is started here and not
    // in a constructor. Each test gets a fresh fixture, so both features begin at their defaults.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m.Start(PickOne("Duplex", "Off", {"Off", "On"}) +
                                        PickOne("Staple", "None", {"None", "Left"})));
    }
    std::string Option(const char* feature) {
        std::string option;
        m.manager().GetOptionString(feature, option);
        return option;
    }
    // The count is separate from the string's size so that a test can pass fewer bytes than the
    // string holds.
    void Apply(const std::string& bytes, size_t count) {
        ApplyOptionPairs(&m.manager(), static_cast<DWORD>(count),
                         reinterpret_cast<const BYTE*>(bytes.data()));
    }
    ManagerOverText m;
};

TEST_F(ApplyPairs, SetsPairsUpToAnEmptyKeyword) {
    // The length must be given, because a string built from the bare literal would end at the
    // first zero byte. Here 7 + 3 + 1 + 7 + 5 makes 23, the 1 being the empty keyword.
    const std::string buffer("Duplex\0On\0\0Staple\0Left\0", 23);
    Apply(buffer, buffer.size());
    EXPECT_EQ(Option("Duplex"), "On");
    EXPECT_EQ(Option("Staple"), "None");  // behind the empty keyword
}

TEST_F(ApplyPairs, SetsEveryPairWithinTheCount) {
    // The 22 bytes end right after the terminator of Left, so the count alone ends the walk and no
    // empty keyword is needed.
    const std::string buffer("Duplex\0On\0Staple\0Left\0", 22);
    Apply(buffer, buffer.size());
    EXPECT_EQ(Option("Duplex"), "On");
    EXPECT_EQ(Option("Staple"), "Left");
}

TEST_F(ApplyPairs, NeverReadsBeyondTheCount) {
    // The count cuts the second option off before its terminator: the pair
    // is not set, and nothing behind the count is read (the sanitizer sees a
    // buffer of exactly `count` bytes).
    const std::string full("Duplex\0On\0Staple\0Left", 21);
    // A std::string keeps a zero byte behind its data, which would hide a read one past the end.
    // The heap copy has no such byte.
    auto exact = std::make_unique<BYTE[]>(full.size());
    std::memcpy(exact.get(), full.data(), full.size());
    ApplyOptionPairs(&m.manager(), static_cast<DWORD>(full.size()), exact.get());
    EXPECT_EQ(Option("Duplex"), "On");
    EXPECT_EQ(Option("Staple"), "None");

    // A feature keyword with no option behind it within the count.
    const std::string tail("Staple\0", 7);
    // The keyword fills all 7 bytes, so its option would start at offset 7, already outside the
    // count.
    Apply(tail, tail.size());
    EXPECT_EQ(Option("Staple"), "None");

    // These calls have no expectations: returning normally with a zero count, a null buffer or a
    // null manager is the whole check.
    Apply("Duplex", 0);
    ApplyOptionPairs(&m.manager(), 10, nullptr);
    ApplyOptionPairs(nullptr, 10, reinterpret_cast<const BYTE*>("a\0b\0"));
}

// ---- Through the data manager ----------------------------------------------

class DataManagerSwitches : public ::testing::Test {
  protected:
    DataManagerSwitches()
        : rules_(R"(*ConstraintsArray: DuplexNeedsLabels
{
    *Constraint: (Duplex.Long,CHANGE,MediaType.Label)
}
*ConstraintsArray: NoBookletOnPlain
{
    *Constraint: (Booklet.On,NOTALLOW,NONE)
    *Constraint: (MediaType.Plain)
}
*ConstraintsArray: FoldNeedsPlain
{
    *Constraint: (Fold.On,CHANGE,MediaType.Plain)
}
)") {
        manager_.AddFeature("pfsst_FeatureSet", {"ZQ", "TKV", "ZN", "XX"}, "ZQ");
        manager_.AddFeature("Duplex", {"None", "Long"}, "None");
        manager_.AddFeature("MediaType", {"Plain", "Label"}, "Plain");
        manager_.AddFeature("Booklet", {"Off", "On"}, "Off");
        manager_.AddFeature("Fold", {"Off", "On"}, "Off");
        manager_.AddFeature("Staple", {"Off", "On"}, "Off");
        // The handler works on the same fake manager that the data manager gets, so an option set
        // in a test is seen by rules and helpers alike.
        handler_ = std::make_unique<CCstHandler>(rules_.description(), &manager_);
        data_.SetDeviceModelMgr(&manager_);
        data_.SetCstHandler(handler_.get());
    }
    // Customisation fixes the media type to plain paper.
    void Customize() {
        // The lock on the media type takes effect only together with this global entry; the
        // attributes alone leave every tested change allowed.
        manager_.SetGlobal("*CustomizedDriver:", "True");
        manager_.SetFeatureAttribute("MediaType", "*CustomizeFlag:", {"NotChange"});
        manager_.SetFeatureAttribute("MediaType", "DefaultOption", {"Plain"});
    }
    // Members are destroyed in reverse order, so the data manager and the handler go before the
    // manager and rules they point to. Keep this order.
    csttest::DescriptionFixture rules_;
    csttest::FakeManager manager_;
    std::unique_ptr<CCstHandler> handler_;
    CDataMgr data_;
};

TEST_F(DataManagerSwitches, BidiFeatureByFeatureSet) {
    struct Case {
        const char* featureSet;
        HRESULT result;
        const char* feature;
    } cases[] = {{"ZQ", S_OK, "GetTrayInfomation"},
                 {"TKV", S_OK, "GetTrayInfomation"},
                 {"ZN", S_OK, "BiDirectionalCommunication"},
                 {"XX", E_FAIL, "unchanged"}};
    for (const Case& c : cases) {
        manager_.SetCurrent("pfsst_FeatureSet", c.featureSet);
        // Reset on each pass, so that the failing case shows the output string is left untouched.
        std::string feature = "unchanged";
        EXPECT_EQ(GetBidiCommFeatureName(&data_, feature), c.result) << c.featureSet;
        EXPECT_EQ(feature, c.feature);
    }
    csttest::FakeManager empty;
    CDataMgr without;
    without.SetDeviceModelMgr(&empty);
    std::string feature = "unchanged";
    EXPECT_EQ(GetBidiCommFeatureName(&without, feature), E_FAIL);
    EXPECT_EQ(feature, "unchanged");
}

TEST_F(DataManagerSwitches, FeatureOptionEqual) {
    EXPECT_TRUE(IsFeatureOptionEqual(&data_, "Duplex", "None"));
    EXPECT_FALSE(IsFeatureOptionEqual(&data_, "Duplex", "Long"));
    EXPECT_FALSE(IsFeatureOptionEqual(&data_, "NoSuchFeature", ""));
    EXPECT_FALSE(IsFeatureOptionEqual(nullptr, "Duplex", "None"));
}

TEST_F(DataManagerSwitches, EveryChangeIsAllowedOnADriverThatIsNotCustomized) {
    // The same attributes as in Customize, but without the global entry that marks the driver as
    // customized.
    manager_.SetFeatureAttribute("MediaType", "*CustomizeFlag:", {"NotChange"});
    manager_.SetFeatureAttribute("MediaType", "DefaultOption", {"Plain"});
    EXPECT_TRUE(IsChangeAllowedOnCustomizedDriver(&data_, "MediaType", "Label"));
    EXPECT_TRUE(IsChangeAllowedOnCustomizedDriver(&data_, "Booklet", "On"));  // conflicts
}

// Booklet.On is ruled out by MediaType.Plain, and the lock prevents leaving Plain, so it is
// refused. Fold.On asks for MediaType.Plain, which is already current, so nothing locked has to
// move.
TEST_F(DataManagerSwitches, LockedAndFixedSettingsOnACustomizedDriver) {
    Customize();
    struct Case {
        const char* feature;
        const char* option;
        bool allowed;
    } cases[] = {
        {"MediaType", "Plain", true},   // the current option
        {"MediaType", "Label", false},  // locked to another option
        {"Booklet", "On", false},       // refused because of the fixed media type
        {"Staple", "On", true},         // no rule
        {"Fold", "On", true},           // its solution is what is there already
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsChangeAllowedOnCustomizedDriver(&data_, c.feature, c.option), c.allowed)
            << c.feature << "." << c.option;
    // The test writes nothing.
    std::string option;
    // Reading the options back shows that asking about a change leaves neither the requested
    // feature nor the locked one altered.
    manager_.GetOptionString("Booklet", option);
    EXPECT_EQ(option, "Off");
    manager_.GetOptionString("MediaType", option);
    EXPECT_EQ(option, "Plain");
}

TEST_F(DataManagerSwitches, ASolutionOntoAFixedSettingIsRefused) {
    // The media type is fixed to plain paper but holds labels (a stored
    // setting older than the customisation): folding would need the fixed
    // setting itself.
    Customize();
    // Customize sets attributes only, so the current option has to be moved off Plain separately.
    manager_.SetCurrent("MediaType", "Label");
    // Folding would change the media type from Label to Plain. That is refused even though Plain
    // is the fixed option, because the solution would write to a locked feature.
    EXPECT_FALSE(IsChangeAllowedOnCustomizedDriver(&data_, "Fold", "On"));
    // Refused in the previous test, but allowed here: the rule looks at the current option, Label,
    // and not at the option the customisation fixes.
    EXPECT_TRUE(IsChangeAllowedOnCustomizedDriver(&data_, "Booklet", "On"));
}

}  // namespace
