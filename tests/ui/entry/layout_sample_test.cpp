// The layout handler over the built sample model: its sheets, and every
// display and control text the layout names is a string of the model's
// layout library, read through the platform's resource functions.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dlgtemplate.h"
#include "framework/base/text_helpers.h"
#include "layout_test_support.h"
#include "platform/library.h"
#include "support/sample_library.h"

namespace {

using namespace Zqpf;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// Loads the built sample model into a new machine for each fixture test and checks the layout
// against the model's other parts. SetUp copies the model files, merges the description files into
// one tree, builds the image from it and initialises the handler. The tests then compare the
// sheets with fixed lists, look up each named text and feature, and switch options through
// manager_ to see conditional controls change. The access key test stands apart: it uses no
// handler and reads the dialog templates straight from the library.
class SampleLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path model = fs::path(KEL_BUILT_MODELS_DIR) / "lc450";
        // A fatal failure in SetUp keeps the test body from running, so a model that was not built
        // gives this message and no errors that follow from it.
        ASSERT_TRUE(fs::is_regular_file(model / "lc450lay.dll"))
            << "the sample model is built with the default target: " << model;
        // The folder c/dxd below the machine's root is what the code under test sees as C:\dxd.
        const fs::path folder = fs::path(machine_.root()) / "c" / "dxd";
        fs::create_directories(folder);
        for (const char* file : {"lc450.dxd", "lc450media.dxdi", "lc450kinds.dxdi", "lc450adc.dxdi",
                                 "lc450.dxdt", "lc450.dxds", "lc450lay.dll"})
            fs::copy_file(model / file, folder / file);
        // All three files go into one tree, and they must be loaded before Build, which takes the
        // tree as it stands at that moment.
        CDxdTree tree(u"C:\\dxd\\lc450.dxd");
        tree.LoadFile(u"C:\\dxd\\lc450.dxdt");
        tree.LoadFile(u"C:\\dxd\\lc450.dxds");
        description_ =
            std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
        description_->SetBaseFolder(u"C:\\dxd\\lc450.dxd");
        handler_.Initialize(description_.get(), &manager_);
    }

    // Every element reachable from the sheets' displays.
    void Walk(const std::string& name, std::set<std::string>& seen) {
        // Entering the name before descending ends the recursion on a cycle, and an element
        // reached from several displays is expanded once.
        if (!seen.insert(name).second) return;
        Names children;
        handler_.EnumLayout(name, children, false);
        for (const std::string& child : children) Walk(child, seen);
    }

    // The handler receives plain pointers to the description and the manager. Being declared last,
    // it is destroyed first, while both still exist.
    TestMachine machine_;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    layouttest::OptionsManager manager_;
    CLayoutHandler handler_;
};

TEST_F(SampleLayoutTest, SheetsTabsAndDialogs) {
    Names doc, dev, top;
    handler_.EnumTabs("DOCPROP", doc);
    handler_.EnumTabs("DEVPROP", dev);
    // The expected order is neither alphabetical nor by number (T013 comes before T003), so this
    // list also pins the order of the tabs.
    EXPECT_EQ(doc, (Names{"TAB_T013_Basic", "TAB_T003_PaperOutput", "TAB_T016_TrayOutput",
                          "TAB_T004_Job", "TAB_T006_LayoutWatermark", "TAB_T007_Advanced",
                          "TAB_T014_WatermarkForm", "TAB_T005_Graphics"}));
    EXPECT_EQ(dev, (Names{"TAB_T001_Configuration", "TAB_T008_AdvancedConfiguration"}));
    EXPECT_TRUE(handler_.EnumTopLevels("DOCPROP", top));
    // The count includes nested dialogs; the sheet itself has only the eight tabs above.
    EXPECT_EQ(top.size(), 33u);
    Names below;
    handler_.EnumDescendants("TAB_T004_Job", below, false);
    EXPECT_EQ(below, (Names{"DLG_D002_SecurePrint", "DLG_D003_SamplePrint",
                            "DLG_D005_SaveToMailbox", "DLG_D027_EMailJobConfirmation",
                            "DLG_D008_SeparatorsCovers", "DLG_D056_HeaderFooter"}));
}

TEST_F(SampleLayoutTest, EveryNamedTextIsInTheLayoutLibrary) {
    Names displays;
    handler_.EnumTopLevels(displays, true);
    std::set<std::string> elements;
    for (const std::string& display : displays) Walk(display, elements);
    // Guards the loop below, which would pass without checking anything if the walk found no
    // elements.
    ASSERT_GE(elements.size(), 30u);

    // Opened as a data file: its resources can be read, but none of its code is run.
    HMODULE library = LoadLibraryExW(u"C:\\dxd\\lc450lay.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library, nullptr);
    size_t named = 0;
    for (const std::string& element : elements) {
        std::u16string file;
        DWORD id = 0;
        // Elements without a display name are passed over. The count of the others is checked at
        // the end, so a lookup that always failed would not go unnoticed.
        if (!handler_.GetResource(element, "Name", file, id)) continue;
        ++named;
        EXPECT_EQ(file, u"lc450lay.dll") << element;
        WCHAR text[256] = {};
        // LoadStringW returns the number of characters copied, and 0 when the library has no such
        // string.
        EXPECT_GT(LoadStringW(library, id, text, 256), 0) << element << " names string " << id;
        // Every feature a control can name is one of the model's.
        Names features;
        // The list covers the conditional blocks whatever the current options are, so features of
        // cases not chosen are checked too.
        handler_.GetFeatureList(element, features);
        for (const std::string& feature : features) {
            DxdEntryRef ref;
            EXPECT_EQ(description_->FindEntry(nullptr, &ref, "*Feature:", feature.c_str()), S_OK)
                << element << " names " << feature;
        }
    }
    EXPECT_GE(named, 29u);
    FreeLibrary(library);
}

TEST_F(SampleLayoutTest, JobDetailFollowsTheJobType) {
    std::string feature;
    manager_.options = {{"JobType", "SecurePrint"}};
    EXPECT_TRUE(handler_.GetFeature("EDT_T004_JobDetail", feature));
    EXPECT_EQ(feature, "SecurePrintPasscode");
    manager_.options = {{"JobType", "NormalPrint"}, {"Duplex", "DuplexLongEdge"}};
    EXPECT_TRUE(handler_.GetFeature("EDT_T004_JobDetail", feature));
    EXPECT_EQ(feature, "DocumentOwner");
    EXPECT_EQ(handler_.GetLayoutAttrID("*HelpTopic:", "CMB_T016_Staple"), "3011");
    Names features;
    // NormalPrint is still set, yet the feature of the SecurePrint case is listed as well.
    handler_.GetFeatureList("EDT_T004_JobDetail", features);
    EXPECT_EQ(features, (Names{"DocumentOwner", "SecurePrintPasscode"}));
}

// Alt and a letter reaches one control of a page or dialog: no template of
// the sample gives the same access key to two of its controls.
TEST(SampleLayoutKeys, NoTemplateGivesAnAccessKeyTwice) {
    TestMachine machine;
    HMODULE library = LoadSampleLayoutLibrary(machine);
    ASSERT_NE(library, nullptr);
    size_t templates = 0;
    // Numeric resource IDs have 16 bits, so this tries each one except 0; IDs without a dialog are
    // skipped.
    for (unsigned id = 1; id < 0x10000; ++id) {
        HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(id), RT_DIALOG);
        if (found == nullptr) continue;
        const auto* data =
            static_cast<const std::uint8_t*>(LockResource(LoadResource(library, found)));
        pfdlg::Template dialog;
        std::string reason;
        ASSERT_TRUE(pfdlg::ReadTemplate(data, SizeofResource(library, found), dialog, &reason))
            << id << ": " << reason;
        ++templates;
        // Created anew for each template, since two dialogs may use the same letter.
        std::map<char16_t, std::u16string> keys;
        for (const pfdlg::Item& item : dialog.items) {
            // A number in place of a text has no characters to search for a key.
            if (item.text.isNumber) continue;
            const std::u16string& text = item.text.text;
            // A doubled ampersand stands for a literal one, so the search resumes two characters
            // later. In "Save && &Print" the pair at 5 is skipped and the single one at 8 gives
            // the key P. An ampersand at the very end has no letter and ends the loop.
            for (size_t at = text.find(u'&'); at != std::u16string::npos && at + 1 < text.size();
                 at = text.find(u'&', at + 2)) {
                if (text[at + 1] == u'&') continue;
                char16_t key = text[at + 1];
                // Folds A to Z to lower case, so "&Print" and "&paper" count as the same key.
                if (key >= u'A' && key <= u'Z') key = static_cast<char16_t>(key - u'A' + u'a');
                // emplace leaves an existing entry alone, so on a clash place still holds the
                // first text and the message can show both.
                const auto [place, fresh] = keys.emplace(key, text);
                EXPECT_TRUE(fresh)
                    << WideToUtf8(dialog.name) << ": \"" << WideToUtf8(place->second) << "\" and \""
                    << WideToUtf8(text) << "\" share Alt+" << static_cast<char>(key);
                break;
            }
        }
    }
    // Catches a scan that finds few or no templates and would otherwise pass.
    EXPECT_GE(templates, 40u);
    FreeLibrary(library);
}

}  // namespace
