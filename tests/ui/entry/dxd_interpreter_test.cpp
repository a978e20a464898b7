// The attribute reading of the interpreters through the layout handler:
// conditional blocks under changing settings, the features an element can
// name, resource references and their errors, and bounded nesting.

#include "framework/devicemodel/layout/dxd_interpreter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "layout_test_support.h"

namespace {

using namespace Zqpf;
using Names = std::vector<std::string>;

const char kLayout[] = R"(*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "test_str.dll"
    }
    *Option: LayoutRes
    {
        *Name: "test_lay.dll"
    }
    *Option: Unnamed
    {
        *Comment: "no library"
    }
}
*DefaultStringDLL: StringRes
*DefaultLayoutDLL: LayoutRes

*Tab: TAB_Switches
{
    *ComboBox: CMB_Switch
    {
        *Switch: NotAFeature
        {
            *Default: Any
            {
                *Feature: FromUnknownDefault
                *HelpTopic: 900
            }
        }
        *Switch: Duplex
        {
            *Case: On
            {
                *Switch: Staple
                {
                    *Case: Left
                    {
                        *Feature: StapleLeft
                    }
                    *Default: Other
                    {
                        *Feature: StapleOther
                    }
                }
            }
            *Case: Off
            {
                *HelpTopic: 300
            }
            *Default: Other
            {
                *Feature: DuplexOther
            }
        }
        *Switch: Color
        {
            *Case: Mono
            {
                *Feature: MonoFeature
                *HelpTopic: 400
            }
        }
    }
    *ComboBox: CMB_Direct
    {
        *Feature: Direct
        *Feature: AlsoDirect
        *Switch: Duplex
        {
            *Case: On
            {
                *Feature: FromCase
            }
        }
    }
    *PushButton: PB_Res
    {
        *Resource: RESDLL.LayoutRes.1234
        *Title: "text RESDLL.LayoutRes.12a"
        *rcNameID: RESDLL.LayoutRes.
        *SubResource: "no reference"
        *FavoriteName: RESDLL.Unnamed.77
        *Name: RESDLL.StringRes.999
    }
    *PushButton: PB_Bad
    {
        *Resource: RESDLL.Missing.5
        *Title: RESDLL.LayoutRes.4294967296
        *rcNameID: RESDLL.LayoutRes
        *SubResource: RESDLL.LayoutRes.4294967295
        *FavoriteName: "prefix RESDLL.StringRes.+1"
    }
    *Switch: Duplex
    {
        *Case: On
        {
            *Resource: RESDLL.LayoutRes.50
        }
    }
}
)";

class InterpreterTest : public ::testing::Test {
  protected:
    std::string Feature(const char* element) {
        std::string feature;
        return h.GetFeature(element, feature) ? feature : "<none>";
    }

    layouttest::LayoutFixture f{kLayout};
    CLayoutHandler& h = f.handler;
    std::map<std::string, std::string>& settings = f.manager.options;
};

TEST_F(InterpreterTest, ConditionalBlocksFollowTheCurrentSettings) {
    struct Case {
        std::map<std::string, std::string> settings;
        const char* feature;
        const char* helpTopic;
    } cases[] = {
        // Nested switches are followed.
        {{{"Duplex", "On"}, {"Staple", "Left"}}, "StapleLeft", ""},
        {{{"Duplex", "On"}, {"Staple", "Right"}}, "StapleOther", ""},
        // The nested switch's feature is unknown: the case yields nothing,
        // so the next switch of the element is asked.
        {{{"Duplex", "On"}, {"Color", "Mono"}}, "MonoFeature", "400"},
        // A case without the attribute is passed over likewise.
        {{{"Duplex", "Off"}, {"Color", "Mono"}}, "MonoFeature", "300"},
        // No case matches: the switch's default.
        {{{"Duplex", "Manual"}}, "DuplexOther", ""},
        // Case values match exactly, letter case included.
        {{{"Duplex", "on"}, {"Color", "mono"}}, "DuplexOther", ""},
        {{{"Color", "mono"}}, "<none>", ""},
        // A switch on a feature the model does not know never uses its
        // default.
        {{}, "<none>", ""},
    };
    for (const Case& c : cases) {
        settings = c.settings;
        const std::string label = c.settings.empty() ? "(no settings)" : c.settings.begin()->second;
        EXPECT_EQ(Feature("CMB_Switch"), c.feature) << label;
        EXPECT_EQ(h.GetLayoutAttrID("*HelpTopic:", "CMB_Switch"), c.helpTopic) << label;
    }
}

TEST_F(InterpreterTest, DirectAttributeWinsOverSwitches) {
    settings = {{"Duplex", "On"}};
    EXPECT_EQ(Feature("CMB_Direct"), "Direct");
    Names features;
    h.GetFeatureList("CMB_Direct", features);
    EXPECT_EQ(features, (Names{"AlsoDirect", "Direct"}));
}

TEST_F(InterpreterTest, FeatureListCoversEveryBlockWhateverTheSettings) {
    settings.clear();
    Names features;
    h.GetFeatureList("CMB_Switch", features);
    EXPECT_EQ(features, (Names{"DuplexOther", "FromUnknownDefault", "MonoFeature", "StapleLeft",
                               "StapleOther"}));
    Names none;
    h.GetFeatureList("PB_Res", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(InterpreterTest, ResourceReferences) {
    struct Case {
        const char* element;
        const char* attribute;
        bool resolved;
        const char16_t* library;  // the library output afterwards
        DWORD id;
    } cases[] = {
        {"PB_Res", "Resource", true, u"test_lay.dll", 1234},
        // "Name" is the display name, never the "*Name:" entry.
        {"PB_Res", "Name", true, u"test_lay.dll", 0},
        {"PB_Res", "Title", false, u"<kept>", 0},
        {"PB_Res", "SubResource", false, u"<kept>", 0},
        // An option without a library name answers the number and leaves
        // the library as it was.
        {"PB_Res", "FavoriteName", true, u"<kept>", 77},
        {"PB_Bad", "Resource", false, u"<kept>", 0},
        {"PB_Bad", "Title", false, u"<kept>", 0},
        {"PB_Bad", "Name", false, u"<kept>", 0},
        {"PB_Bad", "SubResource", true, u"test_lay.dll", 4294967295u},
        {"PB_Bad", "FavoriteName", false, u"<kept>", 0},
        // Resources are never read through conditional blocks.
        {"TAB_Switches", "Resource", false, u"<kept>", 0},
    };
    settings = {{"Duplex", "On"}};
    for (const Case& c : cases) {
        std::u16string library = u"<kept>";
        DWORD id = 5;
        EXPECT_EQ(h.GetResource(c.element, c.attribute, library, id), c.resolved)
            << c.element << " " << c.attribute;
        EXPECT_EQ(library, c.library) << c.element << " " << c.attribute;
        EXPECT_EQ(id, c.id) << c.element << " " << c.attribute;
    }
}

TEST_F(InterpreterTest, UnknownResourceAttributeThrows) {
    std::u16string library;
    DWORD id = 0;
    for (const char* attribute : {"*Resource:", "resource", "Icon", ""}) {
        try {
            h.GetResource("PB_Res", attribute, library, id);
            ADD_FAILURE() << attribute;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "CDXDInterpreter::GetResource") << attribute;
        }
    }
}

// Conditional blocks nested beyond what the layout code follows answer
// "not found" instead of walking until the stack runs out; within the
// bound they are read.
TEST(InterpreterNesting, SwitchNestingIsBounded) {
    auto build = [](int depth) {
        std::string text = "*Tab: TAB_Deep\n{\n";
        for (int i = 0; i < depth; ++i) text += "*Switch: F\n{\n*Case: On\n{\n";
        text += "*Feature: Bottom\n";
        for (int i = 0; i < depth; ++i) text += "}\n}\n";
        text += "}\n";
        return text;
    };
    for (int depth : {8, kMaxLayoutNesting + 8}) {
        layouttest::LayoutFixture f(build(depth));
        f.manager.options = {{"F", "On"}};
        std::string feature;
        const bool within = depth <= kMaxLayoutNesting;
        EXPECT_EQ(f.handler.GetFeature("TAB_Deep", feature), within) << depth;
        Names features;
        f.handler.GetFeatureList("TAB_Deep", features);
        EXPECT_EQ(features.size(), within ? 1u : 0u) << depth;
    }
}

// Blocks that lack what the readers look for: a switch without value or
// block, a chosen case without block, references without a "RESDLL"
// feature.  Each answers "not found", never an error or a crash.
TEST(InterpreterMalformed, MissingPartsAnswerNotFound) {
    layouttest::LayoutFixture f(R"(*LayoutHierarchy: DOCPROP
*Tab: TAB_Odd
{
    *Switch: ""
    {
        *Case: ""
        {
            *Feature: FromEmpty
        }
    }
    *Switch: NoBlock
    *Switch: Bare
    {
        *Case: On
    }
    *Resource: RESDLL.LayoutRes.1
    *ComboBox: ""
    {
        *Feature: Nameless
    }
}
)");
    f.manager.options = {{"NoBlock", "On"}, {"Bare", "On"}};
    CLayoutHandler& h = f.handler;
    std::string feature;
    EXPECT_FALSE(h.GetFeature("TAB_Odd", feature));
    EXPECT_EQ(h.GetLayoutAttrID("*HelpTopic:", "TAB_Odd"), "");
    Names features;
    h.GetFeatureList("TAB_Odd", features);
    EXPECT_EQ(features, (Names{"FromEmpty"}));
    std::u16string library = u"<kept>";
    DWORD id = 9;
    EXPECT_FALSE(h.GetResource("TAB_Odd", "Resource", library, id));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(library, u"<kept>");
    Names tabs, top;
    h.EnumTabs("DOCPROP", tabs);
    EXPECT_TRUE(tabs.empty());
    EXPECT_TRUE(h.EnumTopLevels("DOCPROP", top));
    EXPECT_TRUE(top.empty());
    // An element with an empty name is still an element.
    EXPECT_EQ(h.GetLayoutLevel(""), 2);
    EXPECT_TRUE(h.GetFeature("", feature));
    EXPECT_EQ(feature, "Nameless");
}

}  // namespace
