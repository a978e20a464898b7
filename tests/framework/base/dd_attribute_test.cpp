// Description entries bound to the strings of the model's resource
// libraries: "RESDLL.<option>.<number>" values, the library lists of the
// feature "RESDLL", and the attribute item that resolves them.  The
// libraries are the sample model's, as the build compiles them.

#include "framework/base/description/dd_attribute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dxd_test_support.h"
#include "framework/base/description/dxd_access.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/resource_handler.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// The folder comes from the build, so the sample model has to be built before these tests run.
fs::path SampleModelFolder() { return fs::path(KEL_BUILT_MODELS_DIR) / "lc450"; }

// Each feature stands for one outcome of resolving a reference. The list under "StringRes" has
// blanks around its comma, which must not become part of the file names.
const char kDescription[] = R"(*DefaultStringDLL: StringRes
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "lc450str.dll , lc450ui.dll"
    }
    *Option: Unnamed
    {
        *Alias: x
    }
}
*Feature: PaperSize
{
    *rcNameID: RESDLL.StringRes.1000
    *Option: A4
    {
        *rcNameID: RESDLL.StringRes.1001
    }
    *Option: A5
}
*Feature: FirstLibrary
{
    *rcNameID: RESDLL.StringRes.1400
}
*Feature: SecondLibrary
{
    *rcNameID: RESDLL.StringRes.3100
}
*Feature: NoSuchString
{
    *rcNameID: RESDLL.StringRes.9999
}
*Feature: Undeclared
{
    *rcNameID: RESDLL.Missing.1000
}
*Feature: BadNumber
{
    *rcNameID: RESDLL.StringRes.10x
}
*Feature: PlainText
{
    *rcNameID: "Paper Size"
}
)";

// Compiles the description above on a test machine, places both libraries there and hands out
// attributes bound to its features.
class AttributeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path model = SampleModelFolder();
        ASSERT_TRUE(fs::is_regular_file(model / "lc450str.dll"))
            << "the sample model is built with the default target: " << model;
        const std::u16string path =
            dxdtest::WriteDxd(machine_, "d.dxd", dxdtest::Crlf(kDescription));
        // The libraries are searched in the base folder, which SetBaseFolder below takes from the
        // path of the description file.
        for (const char* library : {"lc450str.dll", "lc450ui.dll"})
            fs::copy_file(model / library, dxdtest::HostPath(machine_, library));
        // The tree ends with this function while the description stays in use, so the built image
        // must not depend on it.
        CDxdTree tree(path);
        d_ = std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
        d_->SetBaseFolder(path);
    }
    // The returned reference stays valid when further features are requested, because the vector
    // holds pointers and moves only those when it grows.
    CDDAttribute& Feature(const char* name) {
        DxdEntryRef ref;
        // An ASSERT cannot be used in a function that returns a value, so a missing feature is
        // reported and the attribute is still created.
        EXPECT_EQ(d_->FindEntry(nullptr, &ref, "*Feature:", name), S_OK) << name;
        attributes_.push_back(std::make_unique<CDDAttribute>());
        attributes_.back()->Init(d_.get(), ref);
        return *attributes_.back();
    }

    TestMachine machine_;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> d_;
    // Declared after the description so that it is destroyed first; the attributes were given a
    // raw pointer to it.
    std::vector<std::unique_ptr<CDDAttribute>> attributes_;
};

TEST_F(AttributeTest, ResourceTextsOfReferences) {
    struct Case {
        const char* feature;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"PaperSize", {"Paper Size"}},
        {"FirstLibrary", {"Colour Mode"}},
        // Not in the first library of the list: the second one has it.
        {"SecondLibrary", {"Duplex Unit"}},
        {"NoSuchString", {}},
        // An option that the feature "RESDLL" does not declare: no text and
        // no error.
        {"Undeclared", {}},
        {"BadNumber", {}},
        {"PlainText", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        // S_OK does not mean that a text was found. An unknown number, an undeclared option, a
        // malformed number and a value that is no reference all give success with an empty vector,
        // so callers have to look at the vector.
        EXPECT_EQ(Feature(c.feature).GetResourceTextsUtf8("*rcNameID:", texts), S_OK) << c.feature;
        EXPECT_EQ(texts, c.texts) << c.feature;
    }
    std::vector<std::u16string> wide;
    // A keyword that the feature lacks is also success without texts. E_FAIL is left for a null
    // keyword and an attribute that was never bound.
    EXPECT_EQ(Feature("PaperSize").GetResourceTexts("*NoSuchKeyword:", wide), S_OK);
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(Feature("PaperSize").GetResourceTexts(nullptr, wide), E_FAIL);
    CDDAttribute unbound;
    EXPECT_EQ(unbound.GetResourceTexts("*rcNameID:", wide), E_FAIL);
}

TEST_F(AttributeTest, ChildrenAndValues) {
    CDDAttribute& paper = Feature("PaperSize");
    CDDAttribute option;
    // Of the two options the first in the text, A4, is taken.
    ASSERT_EQ(paper.GetChild("*Option:", option), S_OK);
    std::string value;
    // The std::string on one side makes this a comparison of texts instead of pointers.
    EXPECT_EQ(d_->GetValue(option.GetEntry()), std::string("A4"));
    std::vector<std::string> texts;
    EXPECT_EQ(option.GetResourceTextsUtf8("*rcNameID:", texts), S_OK);
    EXPECT_EQ(texts, std::vector<std::string>{"A4"});
    // GetValue returns the reference as written; only the resource functions turn it into "Paper
    // Size".
    EXPECT_EQ(paper.GetValue("*rcNameID:", value), S_OK);
    EXPECT_EQ(value, "RESDLL.StringRes.1000");

    // Unlike the resource texts, a missing keyword is an error here, and E_INVALIDARG tells it
    // apart from the E_FAIL of null or unbound use.
    EXPECT_EQ(paper.GetValue("*Missing:", value), E_INVALIDARG);
    EXPECT_EQ(paper.GetChild("*Missing:", option), E_INVALIDARG);
    EXPECT_EQ(paper.GetValue(nullptr, value), E_FAIL);
    EXPECT_EQ(paper.GetChild(nullptr, option), E_FAIL);
    CDDAttribute unbound;
    EXPECT_EQ(unbound.GetValue("*rcNameID:", value), E_FAIL);
    EXPECT_EQ(unbound.GetChild("*Option:", option), E_FAIL);
}

TEST_F(AttributeTest, ResourceReferencesAndLibraryLists) {
    std::u16string list = u"unchanged";
    DWORD number = 7;
    // The option name leads to the "*Name:" of that option under the feature "RESDLL". The list is
    // returned as it stands there, blanks included.
    EXPECT_TRUE(ParseResourceReference(d_.get(), "RESDLL.StringRes.1234", list, number));
    EXPECT_EQ(list, u"lc450str.dll , lc450ui.dll");
    EXPECT_EQ(number, 1234u);
    // The reference may stand inside a longer value; an empty number is 0.
    EXPECT_TRUE(ParseResourceReference(d_.get(), "see RESDLL.StringRes.", list, number));
    EXPECT_EQ(number, 0u);
    // An option without "*Name:" keeps the caller's list.
    list = u"unchanged";
    EXPECT_TRUE(ParseResourceReference(d_.get(), "RESDLL.Unnamed.5", list, number));
    EXPECT_EQ(list, u"unchanged");
    EXPECT_EQ(number, 5u);

    // The number must survive each refusal. The values fail for an undeclared option, a letter
    // after the digits, a missing second dot, a missing "RESDLL" and no content.
    number = 7;
    for (const char* value :
         {"RESDLL.Missing.1", "RESDLL.StringRes.12a", "RESDLL.StringRes", "StringRes.1", ""}) {
        EXPECT_FALSE(ParseResourceReference(d_.get(), value, list, number)) << value;
        EXPECT_EQ(number, 7u) << value;
    }
    EXPECT_FALSE(ParseResourceReference(nullptr, "RESDLL.StringRes.1", list, number));

    CDXDAccess access(d_.get());
    std::u16string names;
    // This takes two steps: the keyword's value "StringRes" names an option of "RESDLL", and the
    // "*Name:" of that option is the result. The description has no "*DefaultLayoutDLL:", so the
    // second request fails at the first step.
    EXPECT_TRUE(ReadResourceDllName(access, "*DefaultStringDLL:", names));
    EXPECT_EQ(names, u"lc450str.dll , lc450ui.dll");
    EXPECT_FALSE(ReadResourceDllName(access, "*DefaultLayoutDLL:", names));
    EXPECT_FALSE(GetResourceDllListOfDescription(nullptr, "String", names));
    // The handler reads the model's string list through the description.
    CResourceHandler handler(d_->GetBaseFolder());
    std::u16string text;
    EXPECT_TRUE(handler.LoadStringFromStringDll(d_.get(), 3100, text));
    EXPECT_EQ(text, u"Duplex Unit");
}

}  // namespace
