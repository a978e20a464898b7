/*
 * Checks how the application-name prefixes of a document name are read from the description's
 * ExePrefixInfo feature and stripped from the front of a name. The tests start a manager over
 * inline description text, then call the helpers with it and compare the name they leave.
 * Stripping depends on the RemoveAppNamefromDocName option being present and On.
 */
#include "framework/devicemodel/devmode/document_name_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/devicemodel/manager_over_text.h"

namespace {

using namespace Zqpf;
using ManagerOverText = dmtest::SettingsOverText;
using dmtest::PickOne;

// NoText has no description, so it adds nothing to the loaded list. The accented letter sits in an
// ordinary literal between two raw ones, because a raw string would keep the escapes as text;
// bytes C3 A9 are UTF-8 for U+00E9.
const std::string kPrefixes = R"(*Feature: ExePrefixInfo
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: App
    *Option: App
    {
        *Description: "App - "
    }
    *Option: NoText
    *Option: Writer
    {
        *Description: "Writer: "
    }
    *Option: Accent
    {
        *Description: ")"
                              "\xC3\xA9"
                              R"(d - "
    }
}
)";

TEST(DocumentName, PrefixListInOptionOrder) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kPrefixes));
    // The entry already in the list shows that loading appends and does not clear.
    std::vector<std::u16string> prefixes{u"kept"};
    LoadExePrefixList(&m.manager(), prefixes);
    EXPECT_EQ(prefixes,
              (std::vector<std::u16string>{u"kept", u"App - ", u"Writer: ", u"\u00E9d - "}));
}

TEST(DocumentName, PrefixesRemovedOnceEachInListOrder) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(
        m.Start(kPrefixes + PickOne("RemoveAppNamefromDocName", "On", {"Off", "On"})));
    struct Case {
        std::u16string name;
        std::u16string expected;
    } cases[] = {
        {u"App - Report", u"Report"},
        {u"Report - App - ", u"Report - App - "},  // only at the front
        {u"App - Writer: Notes", u"Notes"},        // the next prefix sees what is left
        {u"Writer: App - Notes", u"App - Notes"},  // "App - " was tried first
        {u"App - App - Twice", u"App - Twice"},    // each prefix once
        {u"\u00E9d - x", u"x"},
    };
    for (const Case& c : cases) {
        std::u16string name = c.name;
        RemoveAppNameFromDocName(&m.manager(), name);
        EXPECT_EQ(name, c.expected);
    }

    ASSERT_EQ(m.manager().SetOptionString("RemoveAppNamefromDocName", "Off"), S_OK);
    std::u16string name = u"App - Report";
    RemoveAppNameFromDocName(&m.manager(), name);
    EXPECT_EQ(name, u"App - Report");
    // A null manager is accepted and leaves the name as it was.
    RemoveAppNameFromDocName(nullptr, name);
    EXPECT_EQ(name, u"App - Report");
}

TEST(DocumentName, WithoutTheSwitchNothingIsRemoved) {
    ManagerOverText m;
    ASSERT_NO_FATAL_FAILURE(m.Start(kPrefixes));
    std::u16string name = u"App - Report";
    RemoveAppNameFromDocName(&m.manager(), name);
    EXPECT_EQ(name, u"App - Report");
}

}  // namespace
