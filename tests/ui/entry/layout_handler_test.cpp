// The layout handler over a small layout: the element map (three passes,
// first name wins, parents of shadowed elements), child order, levels and
// type IDs, the two display hierarchies and their descendants, the
// resource-library questions, and the errors for unknown names.

#include "framework/devicemodel/layout/layout_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "layout_test_support.h"

namespace {

using namespace Zqpf;
using Names = std::vector<std::string>;

// Gives the handler one inline description and checks its answers to questions about elements,
// displays and libraries. The fixture compiles the text and initialises a handler over it, and the
// tests query that handler through h. Names collide on purpose: DLG_Second is a dialog and a
// static text, RBG_Orientation is a group on two tabs, and DLG_Shared hangs under both sheets. The
// expected lists depend on the order of the entries here, so moving or renaming one can change
// several tests. Tests that need an empty, looping or very deep layout bring their own text.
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
    *Option: SameFile
    {
        *Name: "test_lay.dll"
    }
}
*DefaultStringDLL: StringRes
*DefaultLayoutDLL: LayoutRes

*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_Basic
    {
        *Dialog: DLG_First
        {
            *PropSheet: PSH_Inner
        }
        *Dialog: DLG_Second
    }
    *Tab: TAB_Order
    *Tab: TAB_Paper
    {
        *Dialog: DLG_Second
        *Dialog: DLG_Shared
        {
            *PropSheet: PSH_Inner
        }
    }
}
*LayoutHierarchy: DEVPROP
{
    *Tab: TAB_Device
    {
        *Dialog: DLG_Shared
        {
            *PropSheet: PSH_Inner
        }
    }
}

*Tab: TAB_Basic
{
    *rcNameID: RESDLL.LayoutRes.5000
    *ComboBox: CMB_Duplex
    {
        *Feature: Duplex
    }
    *RadioButtons: RBG_Orientation
    {
        *RadioButton: RB_Portrait
        {
            *Feature: Orientation
        }
        *RadioButton: RB_Landscape
        {
            *Feature: Orientation
        }
    }
    *StaticText: DLG_Second
    {
        *Resource: RESDLL.LayoutRes.1
    }
}
*Tab: TAB_Order
{
    *StaticText: STT_Note
    {
        *Resource: RESDLL.LayoutRes.2
    }
    *ComboBox: CMB_Size
    {
        *Feature: PaperSize
    }
    *Feature: CMB_Size
    *HelpTopic: NotAChild
    *RadioButtons: RBG_Tray
    {
        *RadioButton: RB_Tray1
        {
            *Feature: InputBin
        }
    }
}
*Tab: TAB_Paper
{
    *RadioButtons: RBG_Orientation
    {
        *RadioButton: RB_Rotated
        {
            *Feature: Orientation
        }
    }
}
*Tab: TAB_Device
{
    *CheckBox: CHK_Duplexer
    {
        *Feature: DuplexUnit
    }
}
*Dialog: DLG_First
{
    *Resource: RESDLL.LayoutRes.100
}
*Dialog: DLG_Second
{
    *Resource: RESDLL.LayoutRes.101
}
*PropSheet: PSH_Inner
{
    *PropPage: PPG_Edge
}
*Menu: MNU_Top
{
    *MenuItem: MI_One
    {
        *Feature: Collate
    }
    *Menu: MNU_Sub
    {
        *MenuItem: MI_Deep
        {
            *Feature: Copies
        }
    }
}
*Tree: TRE_Advanced
{
    *Node: ND_Paper
    {
        *Node: ND_Size
        {
            *SubNode: SN_Width
            {
                *Feature: CustomPageWidth
            }
        }
    }
}
)";

// The message is compared in full because it names the method that refused the call, which tells a
// failed element lookup from a refused sheet name. Only std::invalid_argument is caught; another
// exception type leaves the helper and fails the test through the framework.
void ExpectThrows(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

class LayoutHandlerTest : public ::testing::Test {
  protected:
    // Must stay declared before h, which is a reference into it; members are initialised in the
    // order of declaration. The framework builds a new fixture for each test, so a test may
    // replace the layout without disturbing the others.
    layouttest::LayoutFixture f{kLayout};
    CLayoutHandler& h = f.handler;
};

TEST_F(LayoutHandlerTest, ElementsOfEveryLevelAreCollectedWithTypeAndLevel) {
    // The type follows the keyword and not the depth: MNU_Top and MNU_Sub are both 26 although
    // their levels are 1 and 2. The level counts the enclosing element blocks: TRE_Advanced 1,
    // ND_Paper 2, ND_Size 3, SN_Width 4.
    struct Case {
        const char* name;
        LONG typeId;
        LONG level;
    } cases[] = {
        {"TAB_Basic", 1, 1},        {"DLG_First", 2, 1},     {"PSH_Inner", 3, 1},
        {"MNU_Top", 26, 1},         {"TRE_Advanced", 29, 1}, {"CMB_Duplex", 9, 2},
        {"RBG_Orientation", 15, 2}, {"RB_Portrait", 17, 3},  {"MNU_Sub", 26, 2},
        {"MI_Deep", 27, 3},         {"ND_Size", 30, 3},      {"SN_Width", 31, 4},
        {"CHK_Duplexer", 18, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.GetLayoutTypeID(c.name), c.typeId) << c.name;
        EXPECT_EQ(h.GetLayoutLevel(c.name), c.level) << c.name;
    }
    // Level-1 keywords nested in an element are no elements of their own.
    EXPECT_EQ(h.FindElement("PPG_Edge"), nullptr);
    // Entries of the hierarchies only refer to elements.
    EXPECT_EQ(h.FindElement("TAB_Basic")->GetParent(), nullptr);
}

TEST_F(LayoutHandlerTest, FirstElementOfANameWinsAndDisplaysComeFirst) {
    // A static text on a tab carries the name of a dialog: the dialog wins.
    EXPECT_EQ(h.GetLayoutTypeID("DLG_Second"), 2);
    // The level shows the winner a second time: the static text inside TAB_Basic would be on level
    // 2.
    EXPECT_EQ(h.GetLayoutLevel("DLG_Second"), 1);
    // The group of that name on the first tab wins over the one on the
    // second tab; the second group's own item stays reachable, and its
    // parent chain stays valid.
    EXPECT_EQ(h.FindElement("RB_Rotated")->GetParent()->GetName(), "RBG_Orientation");
    // Counted through the shadowed group: TAB_Paper 1, its RBG_Orientation 2, RB_Rotated 3.
    EXPECT_EQ(h.GetLayoutLevel("RB_Rotated"), 3);
    Names children;
    // Asking by name reaches the group on TAB_Basic alone, so RB_Rotated must not appear among its
    // children.
    h.EnumLayout("RBG_Orientation", children, false);
    EXPECT_EQ(children, (Names{"RB_Portrait", "RB_Landscape"}));
}

TEST_F(LayoutHandlerTest, ChildrenGroupedByTableRowOrInDescriptionOrder) {
    Names grouped, ordered;
    h.EnumLayout("TAB_Order", grouped, false);
    // The last argument selects description order. Traced through TAB_Order: STT_Note and CMB_Size
    // are children, "*Feature: CMB_Size" adds that name again because its value matches a child,
    // "*HelpTopic: NotAChild" matches none and is dropped, and RBG_Tray comes last.
    h.EnumLayout("TAB_Order", ordered, true);
    // Groups (level 2 rows) before single items, each kind in table order.
    EXPECT_EQ(grouped, (Names{"RBG_Tray", "STT_Note", "CMB_Size"}));
    // In description order a non-layout entry counts only where its value
    // is the name of a layout child.
    EXPECT_EQ(ordered, (Names{"STT_Note", "CMB_Size", "CMB_Size", "RBG_Tray"}));

    // MI_One is written first in the description, but the grouped order puts the submenu ahead of
    // the single item.
    Names menu;
    h.EnumLayout("MNU_Top", menu, false);
    EXPECT_EQ(menu, (Names{"MNU_Sub", "MI_One"}));
    Names leaf;
    // The only entry of CMB_Size is "*Feature: PaperSize", whose value names no child, so even
    // description order gives an empty list.
    h.EnumLayout("CMB_Size", leaf, true);
    EXPECT_TRUE(leaf.empty());
}

TEST_F(LayoutHandlerTest, HierarchiesAndDescendants) {
    const auto& records = h.GetHierarchies();
    // A fatal check, because front() and back() on an empty list are undefined.
    ASSERT_FALSE(records.empty());
    // DOCPROP records come before the DEVPROP ones, and a display directly under a sheet has
    // "Root" as its parent, not the name of the sheet.
    EXPECT_EQ(records.front().name, "TAB_Basic");
    EXPECT_EQ(records.front().parent, "Root");
    EXPECT_EQ(records.front().kind, kHierarchyDocProp);
    EXPECT_EQ(records.back().kind, kHierarchyDevProp);

    Names basic;
    // The walk goes depth first: PSH_Inner follows DLG_First, which holds it, and comes before the
    // sibling DLG_Second.
    EXPECT_TRUE(h.CollectDescendants("TAB_Basic", basic));
    EXPECT_EQ(basic, (Names{"DLG_First", "PSH_Inner", "DLG_Second"}));
    // Listed under both sheets: its descendants once per record.
    Names first;
    h.EnumDescendants("DLG_Shared", first, false);
    EXPECT_EQ(first, (Names{"PSH_Inner", "PSH_Inner"}));
    first.clear();
    // With true the repeated name is reported once. The query for "Root" below shows that such a
    // list is also sorted by name, so hierarchy order is lost.
    h.EnumDescendants("DLG_Shared", first, true);
    EXPECT_EQ(first, (Names{"PSH_Inner"}));
    Names root;
    h.EnumDescendants("Root", root, true);
    EXPECT_EQ(root, (Names{"DLG_First", "DLG_Second", "DLG_Shared", "PSH_Inner", "TAB_Basic",
                           "TAB_Device", "TAB_Order", "TAB_Paper"}));
    Names none;
    h.EnumDescendants("NoSuchDisplay", none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(LayoutHandlerTest, TopLevelsAndTabsOfTheSheets) {
    // EnumTopLevels also returns nested displays such as PSH_Inner, each name once and sorted,
    // while EnumTabs returns the tabs alone. In this layout the tabs have the same order by name
    // and by position, so the lists here cannot tell the two orders apart.
    Names docTop, docTabs, devTabs;
    EXPECT_TRUE(h.EnumTopLevels("DOCPROP", docTop));
    EXPECT_EQ(docTop, (Names{"DLG_First", "DLG_Second", "DLG_Shared", "PSH_Inner", "TAB_Basic",
                             "TAB_Order", "TAB_Paper"}));
    h.EnumTabs("DOCPROP", docTabs);
    EXPECT_EQ(docTabs, (Names{"TAB_Basic", "TAB_Order", "TAB_Paper"}));
    h.EnumTabs("DEVPROP", devTabs);
    EXPECT_EQ(devTabs, (Names{"TAB_Device"}));
    Names both;
    // Asks for both sheets in one list. DLG_Shared and PSH_Inner occur under each sheet and still
    // appear once.
    h.EnumTopLevels(both, true);
    EXPECT_EQ(both, (Names{"DLG_First", "DLG_Second", "DLG_Shared", "PSH_Inner", "TAB_Basic",
                           "TAB_Device", "TAB_Order", "TAB_Paper"}));

    Names unused;
    // Sheet names are matched with their letter case. "Root" is accepted by EnumDescendants, but
    // it is no sheet and EnumTabs refuses it.
    ExpectThrows([&] { h.EnumTopLevels("docprop", unused); }, "CRootInterpreter::EnumTopLevels");
    ExpectThrows([&] { h.EnumTabs("Root", unused); }, "CRootInterpreter::EnumTabs");
}

TEST_F(LayoutHandlerTest, ResourceLibraries) {
    Names files;
    EXPECT_TRUE(h.EnumResourceDlls(files));
    // Four options give two files: Unnamed has no "*Name:" entry, and SameFile repeats the library
    // of LayoutRes.
    EXPECT_EQ(files, (Names{"test_lay.dll", "test_str.dll"}));
    Names facade;
    h.GetLayoutValue(facade);
    EXPECT_EQ(facade, files);

    // The lists are kept for the process from the first reading: this is
    // the only test of the program that reads them.
    std::u16string library;
    // Two steps lead to the file: "*DefaultLayoutDLL:" names the option LayoutRes, and that option
    // names test_lay.dll. GetLayoutText answers the same kind of question, here for strings.
    EXPECT_TRUE(h.GetResourceDllList("Layout", library));
    EXPECT_EQ(library, u"test_lay.dll");
    EXPECT_TRUE(h.GetLayoutText("String", library));
    EXPECT_EQ(library, u"test_str.dll");
    EXPECT_FALSE(h.GetResourceDllList("Bitmap", library));
}

TEST_F(LayoutHandlerTest, UnknownNamesThrowTheMethodName) {
    std::string text;
    Names list;
    std::u16string library;
    DWORD id = 7;
    // The element lookup raises this message, so the methods that go through it share one text;
    // GetLayoutTypeID reports under its own name.
    const std::string interp = "CLayoutHandler::GetInterpreter()";
    ExpectThrows([&] { h.EnumLayout("Missing", list, false); }, interp);
    ExpectThrows([&] { h.GetResource("Missing", "Resource", library, id); }, interp);
    ExpectThrows([&] { h.GetFeature("Missing", text); }, interp);
    ExpectThrows([&] { h.GetFeatureList("Missing", list); }, interp);
    ExpectThrows([&] { h.GetLayoutAttrID("*HelpTopic:", "Missing"); }, interp);
    ExpectThrows([&] { h.GetLayoutLevel("Missing"); }, interp);
    // Names compare byte for byte.
    ExpectThrows([&] { h.GetLayoutLevel("tab_basic"); }, interp);
    // The root is never an element of the map.
    ExpectThrows([&] { h.GetLayoutTypeID("Root"); }, "CLayoutHandler::GetLayoutTypeID()");
    // PPG_Edge is written in the description, but inside PSH_Inner, so it never became an element
    // and counts as unknown.
    ExpectThrows([&] { h.GetLayoutTypeID("PPG_Edge"); }, "CLayoutHandler::GetLayoutTypeID()");
    // Hierarchy-only questions about unknown names are no errors.
    EXPECT_NO_THROW(h.EnumDescendants("Missing", list, true));
}

TEST_F(LayoutHandlerTest, FacadeFormsOfResourceAndAttribute) {
    Names values;
    // This form returns the reference as strings, first the library and then the number in
    // decimal.
    EXPECT_EQ(h.GetResource("DLG_First", "Resource", 0, values), S_OK);
    EXPECT_EQ(values, (Names{"test_lay.dll", "100"}));
    values.clear();
    // DLG_First has no "*Title:" entry. A reference that is not found is reported by the result
    // code, and the list stays empty.
    EXPECT_EQ(h.GetResource("DLG_First", "Title", 0, values), E_FAIL);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(h.GetLayoutAttrID(values, "*Feature:", "CMB_Duplex"), (Names{"Duplex"}));
    values.clear();
    EXPECT_TRUE(h.GetLayoutAttrID(values, "*HelpTopic:", "CMB_Duplex").empty());
}

TEST_F(LayoutHandlerTest, InitializingAgainReplacesTheLayout) {
    // Stored as other.dxd, since the fixture already wrote its own description as layout.dxd.
    auto other = layouttest::LoadDescription(
        f.machine, "*Tab: TAB_Other\n{\n*ComboBox: CMB_X\n{\n*Feature: F\n}\n}\n", "other.dxd");
    EXPECT_TRUE(h.Initialize(other.get(), &f.manager));
    EXPECT_THROW(h.GetLayoutLevel("TAB_Basic"), std::invalid_argument);
    EXPECT_EQ(h.GetLayoutLevel("CMB_X"), 2);
    // The new text has no hierarchy, so a record left here would come from the first layout.
    EXPECT_TRUE(h.GetHierarchies().empty());
}

TEST(LayoutHandlerEmpty, DescriptionWithoutLayout) {
    layouttest::LayoutFixture f("*ModelName: \"plain\"\n");
    Names list;
    // A missing hierarchy is no error: the sheet name is valid, so the answer is false and not an
    // exception. Asking for an unknown element still throws.
    EXPECT_FALSE(f.handler.EnumTopLevels("DOCPROP", list));
    f.handler.EnumTabs("DEVPROP", list);
    EXPECT_FALSE(f.handler.EnumResourceDlls(list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(f.handler.GetHierarchies().empty());
    EXPECT_THROW(f.handler.GetLayoutLevel("TAB_Basic"), std::invalid_argument);
}

TEST(LayoutHandlerEmpty, NotInitialisedAnswersNothing) {
    // Initialize is not called. Questions about libraries answer false, while questions about an
    // element throw because no name can be found.
    CLayoutHandler h;
    Names list;
    std::u16string text;
    EXPECT_FALSE(h.EnumResourceDlls(list));
    EXPECT_FALSE(h.GetLayoutText("String", text));
    EXPECT_THROW(h.EnumLayout("TAB_Basic", list, false), std::invalid_argument);
    EXPECT_THROW(h.GetLayoutTypeID("TAB_Basic"), std::invalid_argument);
}

// A display that the hierarchy nests below a display of its own name is
// listed but not followed again.
TEST(LayoutHandlerHierarchy, SelfNestedDisplayEnds) {
    layouttest::LayoutFixture f(R"(*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_Loop
    {
        *Dialog: DLG_A
        {
            *Dialog: TAB_Loop
            {
                *Dialog: DLG_A
            }
        }
    }
}
)");
    Names names;
    // Records name their parent, so both DLG_A entries count as children of TAB_Loop. Each is
    // listed with its child TAB_Loop, which is not followed again; that gives two pairs.
    EXPECT_TRUE(f.handler.CollectDescendants("TAB_Loop", names));
    EXPECT_EQ(names, (Names{"DLG_A", "TAB_Loop", "DLG_A", "TAB_Loop"}));
    names.clear();
    // Starting one step lower, TAB_Loop is listed first and followed once, which adds its two
    // DLG_A children. Neither is followed, because DLG_A is where the walk began.
    EXPECT_TRUE(f.handler.CollectDescendants("DLG_A", names));
    EXPECT_EQ(names, (Names{"TAB_Loop", "DLG_A", "DLG_A"}));
}

// Hierarchies nested deeper than the layout code follows are cut, not
// walked until the stack runs out.
TEST(LayoutHandlerHierarchy, DeepNestingIsBounded) {
    std::string text = "*LayoutHierarchy: DOCPROP\n{\n";
    const int depth = kMaxLayoutNesting + 20;
    // One dialog per level, each with its own name, so the number of names found equals the number
    // of levels walked.
    for (int i = 0; i < depth; ++i) text += "*Dialog: DLG_" + std::to_string(i) + "\n{\n";
    for (int i = 0; i < depth; ++i) text += "}\n";
    text += "}\n";
    layouttest::LayoutFixture f(text);
    Names names;
    f.handler.CollectDescendants("Root", names);
    // Without this check an empty answer would also satisfy the upper bound.
    EXPECT_FALSE(names.empty());
    EXPECT_LE(names.size(), static_cast<size_t>(kMaxLayoutNesting) + 1);
    Names top;
    EXPECT_TRUE(f.handler.EnumTopLevels("DOCPROP", top));
    // The limit cuts the walk over descendants, not the reading of the hierarchy: all the displays
    // are still listed for the sheet.
    EXPECT_EQ(top.size(), static_cast<size_t>(depth));
}

}  // namespace
