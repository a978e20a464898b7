/*
 * Checks how "@" macro operands are evaluated, first against a fake manager and then through the
 * real one. MacroTest parses the macros in kMacros, puts a CCstDMM view over the fake manager and
 * evaluates operands created for "Duplex". The switches read the present options at evaluation
 * time, so one operand text gives different results as a test changes the manager or the view.
 * FilteringManager evaluates a macro from inside its own option listing, which sends the recursion
 * through the manager as well. ManagedMacroTest loads a model text into a CDeviceModelMgr and
 * observes macros by their effect on option lists and resolved values.
 */
#include "framework/constraint/cst_macro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/dxd_access.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/devicemodel/device_model_test_support.h"
#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace {

using Zqpf::CCstDMM;
using Zqpf::CDXDAccess;
using Zqpf::CMacroSwitchMap;
using Zqpf::CTarget;
using Zqpf::OptionList;

// The return values are chosen so that a wrong path shows. CM_Only returns Short under one keyword
// and None under the other. CM_Nested names Plain in two cases: falling through to the second case
// would give None, while going on to the Staple switch gives Long. The model has no Staple, and
// the case .E_FAIL is what matches a switch on such a feature. CM_Loop refers to itself, CM_PingA
// and CM_PingB to each other.
const char* const kMacros = R"(
*ConstraintMacro: CM_Second
{
    *Switch: MediaType
    {
        *Case: .Thick
        {
            *Return: .None
        }
    }
    *Switch: PaperSize
    {
        *Case: .LIST(A4,Letter)
        {
            *Return: .LIST(Long,Short)
        }
    }
    *Return: .Long
}
*ConstraintMacro: CM_Only
{
    *Return: .Short
}
*Macro: CM_Only
{
    *Return: .None
}
*Macro: CM_Legacy
{
    *Return: .None
}
*ConstraintMacro: CM_Global
{
    *Switch: $ColorModel
    {
        *Case: .Mono
        {
            *Return: .None
        }
    }
}
*ConstraintMacro: CM_Nested
{
    *Switch: MediaType
    {
        *Case: .Plain
        {
            *Switch: PaperSize
            {
                *Case: .A3
                {
                    *Return: .Short
                }
            }
        }
        *Case: .LIST(Plain,Thick)
        {
            *Return: .None
        }
    }
    *Switch: Staple
    {
        *Case: .E_FAIL
        {
            *Return: .Long
        }
    }
}
*ConstraintMacro: CM_Chain
{
    *Return: .@CM_Only
}
*ConstraintMacro: CM_Loop
{
    *Return: .@CM_Loop
}
*ConstraintMacro: CM_PingA
{
    *Return: @CM_PingB
}
*ConstraintMacro: CM_PingB
{
    *Switch: MediaType
    {
        *Case: .@CM_PingA
        {
            *Return: .Long
        }
    }
    *Return: @CM_PingA
}
*ConstraintMacro: CM_Filter
{
    *Return: ^>WIDTH(150)
}
)";

// The member order matters: m_access takes the description owned by m_fixture and m_view the
// address of m_manager, so both sources must be constructed before their users and destroyed after
// them.
class MacroTest : public ::testing::Test {
  protected:
    MacroTest() : m_fixture(kMacros), m_access(m_fixture.description()), m_view(&m_manager) {
        // Negated operands give their result in the order in which the options are added here, so
        // reordering them changes expected lists further down.
        m_manager.AddFeature("Duplex", {"None", "Long", "Short"}, "None");
        m_manager.AddFeature("MediaType", {"Plain", "Thick"}, "Plain");
        m_manager.AddFeature("PaperSize", {"A4", "A3", "Letter"}, "A4");
        // The manager holds the attribute under its keyword form, with asterisk and colon, while
        // the switch in CM_Global writes it as "$ColorModel".
        m_manager.SetGlobal("*ColorModel:", "Mono");
    }

    // The options the macro operand selects for "Duplex"; false when it
    // does not evaluate.
    bool Evaluate(const std::string& text, OptionList& options) {
        auto operand = CTarget::Create("Duplex", text, &m_access, &m_view);
        // The cast gives null for text that becomes another operand class, so false can mean
        // either a macro without a result or text that is no plain macro operand.
        auto* macro = dynamic_cast<Zqpf::CTarget_Macro*>(operand.get());
        return macro != nullptr && macro->Evaluate(options);
    }

    csttest::DescriptionFixture m_fixture;
    csttest::FakeManager m_manager;
    CDXDAccess m_access;
    CCstDMM m_view;
};

TEST_F(MacroTest, EvaluatesTheDecidingBlock) {
    const struct {
        const char* macro;
        const char* media;
        const char* paper;
        bool evaluates;
        OptionList expected;
    } cases[] = {
        {"@CM_Second", "Thick", "A4", true, {"None"}},
        // The first switch has no matching case: the second decides.
        {"@CM_Second", "Plain", "Letter", true, {"Long", "Short"}},
        {"@CM_Second", "Plain", "A3", true, {"Long"}},
        // "*ConstraintMacro:" hides a "*Macro:" of the same name.
        {"@CM_Only", "Plain", "A4", true, {"Short"}},
        {"@CM_Legacy", "Plain", "A4", true, {"None"}},
        // A nested case that yields nothing goes on with the next switch of
        // the enclosing block (not the next case), here a switch on a
        // feature the model lacks.
        {"@CM_Nested", "Plain", "A4", true, {"Long"}},
        {"@CM_Nested", "Plain", "A3", true, {"Short"}},
        {"@CM_Nested", "Thick", "A4", true, {"None"}},
        {"@CM_Chain", "Plain", "A4", true, {"Short"}},
        {"@CM_Missing", "Plain", "A4", false, {}},
    };
    for (const auto& c : cases) {
        // The manager keeps its options from row to row, so both features are set again for each
        // one. For CM_Second with Plain and Letter, the MediaType switch knows just Thick and is
        // passed over, then Letter is found in LIST(A4,Letter) and Long and Short come back in the
        // order written. With A3 neither switch matches and the closing return gives Long.
        m_manager.SetCurrent("MediaType", c.media);
        m_manager.SetCurrent("PaperSize", c.paper);
        OptionList options;
        EXPECT_EQ(Evaluate(c.macro, options), c.evaluates) << c.macro << " " << c.media;
        EXPECT_EQ(options, c.expected) << c.macro << " " << c.media << " " << c.paper;
    }
}

TEST_F(MacroTest, DollarSwitchReadsTheGlobalAttribute) {
    OptionList options;
    EXPECT_TRUE(Evaluate("@CM_Global", options));
    EXPECT_EQ(options, OptionList{"None"});
    // No matching case and no "*Return:": nothing evaluates.
    m_manager.SetGlobal("*ColorModel:", "Color");
    // Emptied so that the check below sees what the failed evaluation left, not the None from
    // before.
    options.clear();
    EXPECT_FALSE(Evaluate("@CM_Global", options));
    EXPECT_TRUE(options.empty());
}

// The manager still says A4, for which CM_Nested gives Long; Short can come about just through the
// pending A3. The record maps each switch passed to the option it read, nested ones included.
// Staple is absent because the nested case had already decided.
TEST_F(MacroTest, PendingOptionsDecideAndSwitchesAreRecorded) {
    CMacroSwitchMap record;
    m_view.SetSwitchMap(&record);
    m_view.SetOption("PaperSize", "A3");
    OptionList options;
    EXPECT_TRUE(Evaluate("@CM_Nested", options));
    EXPECT_EQ(options, OptionList{"Short"});
    const std::map<std::string, std::string> expected{{"MediaType", "Plain"}, {"PaperSize", "A3"}};
    EXPECT_EQ(record.GetMap(), expected);
    // The view belongs to the fixture and outlives the local record, so the pointer must be
    // withdrawn before the record goes away.
    m_view.SetSwitchMap(nullptr);
}

// CM_PingB is also started directly because it meets the cycle twice, in the operand of a case and
// again in its return.
TEST_F(MacroTest, CyclesEndWithoutAResult) {
    for (const char* macro : {"@CM_Loop", "@CM_PingA", "@CM_PingB"}) {
        OptionList options;
        EXPECT_FALSE(Evaluate(macro, options)) << macro;
        EXPECT_TRUE(options.empty()) << macro;
        auto operand = CTarget::Create("Duplex", macro, &m_access, &m_view);
        // Long is the option to ask for here: CM_PingB would return it if its circular case were
        // wrongly taken as a match.
        EXPECT_FALSE(operand->Match("Long")) << macro;
    }
    // The depth count is back to zero: a sound macro still evaluates.
    OptionList options;
    EXPECT_TRUE(Evaluate("@CM_Only", options));
}

// CM_Only gives Short, so its negation refuses Short and selects the other options of the feature.
// A macro that fails is not the same as one that selects nothing: if it were, negating it would
// accept every option.
TEST_F(MacroTest, NegatedMacroMatchesTheRestAndFailedMacroNothing) {
    auto negated = CTarget::Create("Duplex", ".!@CM_Only", &m_access, &m_view);
    EXPECT_FALSE(negated->Match("Short"));
    EXPECT_TRUE(negated->Match("None"));
    OptionList options;
    negated->ApplyTo(options);
    EXPECT_EQ(options, (OptionList{"None", "Long"}));

    auto missing = CTarget::Create("Duplex", ".!@CM_Missing", &m_access, &m_view);
    EXPECT_FALSE(missing->Match("Short"));
    EXPECT_FALSE(missing->Match("None"));
}

// FindSwitch reports the feature a macro switches on and that feature's present option, whether or
// not a case matches: CM_Second has no case for Plain, yet Plain is the value given.
TEST_F(MacroTest, FindSwitchGivesTheFirstSwitch) {
    std::string feature, value;
    auto operand = CTarget::Create("Duplex", ".@CM_Second", &m_access, &m_view);
    EXPECT_TRUE(operand->FindSwitch(feature, value));
    EXPECT_EQ(feature, "MediaType");
    EXPECT_EQ(value, "Plain");
    // Through an expression: the first piece that finds one.
    auto expression = CTarget::Create("Duplex", ".Long+.@CM_Global", &m_access, &m_view);
    EXPECT_TRUE(expression->FindSwitch(feature, value));
    // The name keeps its "$", which tells a global attribute from a feature.
    EXPECT_EQ(feature, "$ColorModel");
    EXPECT_EQ(value, "Mono");
    auto plain = CTarget::Create("Duplex", ".Long", &m_access, &m_view);
    EXPECT_FALSE(plain->FindSwitch(feature, value));
}

// The list starts with an entry of its own because the contract has two halves: success appends to
// what the caller passed, and failure leaves it as it was.
TEST_F(MacroTest, EvaluateConstraintMacroOnlyForMacroOperands) {
    OptionList options{"kept"};
    EXPECT_TRUE(Zqpf::EvaluateConstraintMacro(m_fixture.description(), &m_manager, "@CM_Only",
                                              "Duplex", options));
    EXPECT_EQ(options, (OptionList{"kept", "Short"}));
    // The texts fail for different reasons: no "@", an expression that merely contains a macro,
    // and a macro that the description does not define.
    for (const char* text : {"CM_Only", "@CM_Only+.Long", "@CM_Missing"}) {
        OptionList untouched{"kept"};
        EXPECT_FALSE(Zqpf::EvaluateConstraintMacro(m_fixture.description(), &m_manager, text,
                                                   "Duplex", untouched))
            << text;
        EXPECT_EQ(untouched, OptionList{"kept"}) << text;
    }
    // A null description is answered with false, so a caller may ask before a description is
    // there.
    OptionList none;
    EXPECT_FALSE(Zqpf::EvaluateConstraintMacro(nullptr, &m_manager, "@CM_Only", "Duplex", none));
}

// A manager that filters the paper sizes through a macro whenever they are
// listed, as the feature objects do: a macro that lists paper sizes then
// re-enters itself through the manager, and must still end.
class FilteringManager : public csttest::FakeManager {
  public:
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD selector) override {
        if (feature == "PaperSize") {
            // The result is thrown away and the unfiltered list returned, so the re-entry cannot
            // change which sizes the outer macro sees.
            std::vector<std::string> allowed;
            Zqpf::EvaluateConstraintMacro(description, this, "@CM_Filter", feature, allowed);
            ++filterCalls;
        }
        return FakeManager::GetOptionNameList(feature, names, selector);
    }
    // Must be set before the paper sizes are listed; with null the evaluation fails at once and
    // nothing is re-entered.
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    int filterCalls = 0;
};

// CM_Filter asks for a width above 150. A4 has 210 and stays, A5 has 148 and drops out, and this
// result must survive the inner evaluations that were cut off.
TEST_F(MacroTest, MacroReenteredThroughTheManagerEnds) {
    FilteringManager manager;
    manager.description = m_fixture.description();
    manager.AddFeature("PaperSize", {"A4", "A5"}, "A4");
    manager.SetOptionAttribute("PaperSize", "A4", "PaperDimension", {"210 297"});
    manager.SetOptionAttribute("PaperSize", "A5", "PaperDimension", {"148 210"});
    OptionList options;
    EXPECT_TRUE(Zqpf::EvaluateConstraintMacro(m_fixture.description(), &manager, "@CM_Filter",
                                              "PaperSize", options));
    // A count above zero proves that the macro really came back through the manager; without that
    // the upper limit would hold trivially.
    EXPECT_GT(manager.filterCalls, 0);
    EXPECT_LE(manager.filterCalls, Zqpf::kMaxMacroDepth + 1);
    EXPECT_EQ(options, OptionList{"A4"});
}

// ---- Through the device-model manager ---------------------------------------------

const char kManagedModel[] = R"(*Feature: Stapling
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: Left
    *Option: Dual
}
*Feature: Punch
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Two
    *Option: None
    *Option: Two
}
*ConstraintMacro: CM_Stapling
{
    *Switch: Punch
    {
        *Case: .Two
        {
            *Return: .LIST(Off,Left)
        }
    }
    *Return: .LIST(Off,Left,Dual)
}
*ConstraintMacro: CM_Punch
{
    *Switch: Punch
    {
        *Case: .!None
        {
            *Return: .LIST(None,Two)
        }
    }
    *Return: .None
}
*ConstraintMacro: CM_Tone
{
    *Return: .@CM_Tone
}
*ConstraintMacro: CM_Label
{
    *Switch: Stapling
    {
        *Case: .Off
        {
            *Return: .Plain
        }
    }
}
)";

// The manager is given the addresses of the description and the devmode, so it is declared after
// them and destroyed first.
class ManagedMacroTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_description = m_fixture.Describe(kManagedModel);
        m_helper = m_fixture.CoreHelper(PfCoreDriverKind::PostScript);
        ASSERT_NE(m_helper, nullptr);
        IPrintCoreHelperPS* ps = nullptr;
        ASSERT_EQ(m_helper->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
                  S_OK);
        // QueryInterface added a reference, which is given back at once; the one held by m_helper
        // keeps the object alive until TearDown.
        ps->Release();
        m_manager.SetCoreHelperPS(ps);
        // A DEVMODEW states its own size in this field; the other fields stay zero from the
        // initialiser.
        m_devmode.dmSize = sizeof(DEVMODEW);
        m_manager.SetPublicModelSource(&m_devmode);
        m_manager.SetDescription(m_description.get());
        m_manager.SetPrinterHandle(m_fixture.printer());
        ASSERT_EQ(m_manager.Initialize(1), S_OK);
        ASSERT_EQ(m_manager.LoadSettings(m_fixture.printer(), 4, true, false), S_OK);
    }
    // GoogleTest runs this even when an assertion ended SetUp early, so the helper may still be
    // null.
    void TearDown() override {
        if (m_helper != nullptr) m_helper->Release();
    }
    OptionList Options(const char* feature) {
        OptionList names;
        EXPECT_EQ(m_manager.GetOptionNameList(feature, names, 0), S_OK);
        return names;
    }

    dmtest::PrinterFixture m_fixture;
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> m_description;
    IUnknown* m_helper = nullptr;
    DEVMODEW m_devmode{};
    Zqpf::CDeviceModelMgr m_manager;
};

// Punch defaults to Two, so CM_Stapling takes its first case and Dual is left out. The test names
// just the feature; the manager itself brings in the macro.
TEST_F(ManagedMacroTest, OptionListsAreFilteredByTheirMacro) {
    EXPECT_EQ(Options("Stapling"), (OptionList{"Off", "Left"}));
}

// A macro that reads its own feature's option list (here a negated case)
// while that list is being filtered re-enters the feature's filter.  The
// macro depth limit ends it, but the feature's option cache is filled at
// every level and ends up with the options many times over.  Enabled once
// the feature filters into a list of its own and answers a re-entrant call
// with the unfiltered options.
TEST_F(ManagedMacroTest, MacroReadingItsOwnFeatureWhileFiltering) {
    EXPECT_EQ(Options("Punch"), (OptionList{"None", "Two"}));
}

// Stapling stands at its default Off, so CM_Label returns Plain, which replaces the whole text in
// place. Plain is no option of this model: here a macro supplies a value, not a filter.
TEST_F(ManagedMacroTest, MacroReferencesInValuesResolve) {
    std::string text = "@CM_Label";
    EXPECT_TRUE(m_manager.ResolveMacroValue(text));
    EXPECT_EQ(text, "Plain");
    // A cycle does not evaluate and the text stays as written.
    text = "@CM_Tone";
    EXPECT_FALSE(m_manager.ResolveMacroValue(text));
    EXPECT_EQ(text, "@CM_Tone");
}

}  // namespace
