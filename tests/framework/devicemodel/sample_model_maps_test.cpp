// The sample model's GPD and PPD agree with its description: every keyword
// map of the description names a feature and an option that the core
// driver's file has, each core file has features of its own that the
// description does not know, and the PPD's installable options are left out
// of named setting sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/devicemodel/models/device_model_gpdppd.h"
#include "framework/devicemodel/models/device_model_plugin.h"
#include "support/run_process.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// Installs the sample printer and asks the plug-in model for its features, then opens a core
// helper on the GPD and on the PPD and looks up each mapped name in the names that helper lists.
// List copies a C array of names into a vector, stopping at the count or at the first null
// pointer, so the copy outlives reuse of the pointer and count variables. For the PostScript
// helper the test goes on to a CDeviceModel_Ppd, which works through the same core object.
std::vector<std::string> List(const char* const* items, DWORD count) {
    std::vector<std::string> out;
    for (DWORD i = 0; i < count && items && items[i]; ++i) out.emplace_back(items[i]);
    return out;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(SampleModel, CoreFilesAgreeWithTheDescription) {
    TestMachine machine;
    HANDLE printer = nullptr;
    ASSERT_NO_FATAL_FAILURE(dmtest::InstallSampleWithPpd(machine, &printer));
    CDeviceDescription_PlugIn* description = CDXDSingleton::GetInstance().GetDescription(printer);
    ASSERT_NE(description, nullptr);
    CDeviceModel_PlugIn plugIn(description, nullptr, printer);

    // Each case ties a core driver to its file and to the attribute in which the description keeps
    // the feature or option name for that driver.
    struct Core {
        PfCoreDriverKind kind;
        const char16_t* file;
        const char* mapKeyword;
    } cores[] = {{PfCoreDriverKind::Unidrv, u"lc450.gpd", "*GPDKeywordMap:"},
                 {PfCoreDriverKind::PostScript, u"lc450.ppd", "*PPDKeywordMap:"}};
    for (const Core& core : cores) {
        SCOPED_TRACE(core.mapKeyword);
        IUnknown* unknown = nullptr;
        std::string diagnostic;
        ASSERT_EQ(PfCreateCoreHelper(core.kind, (dmtest::kDriverFolder + core.file).c_str(),
                                     &unknown, &diagnostic),
                  S_OK)
            << diagnostic;
        IPrintCoreHelper* helper = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&helper)),
                  S_OK);
        LPCSTR* coreList = nullptr;
        DWORD count = 0;
        ASSERT_EQ(helper->EnumFeatures(&coreList, &count), S_OK);
        // Copied at once, because count is overwritten by the plug-in's own enumeration below and
        // coreList by the option enumeration.
        const std::vector<std::string> coreFeatures = List(coreList, count);

        const char* const* features = nullptr;
        ASSERT_EQ(plugIn.EnumFeatures(&features, &count), S_OK);
        // Holds each core feature once, even when two features of the description map to the same
        // one, and later tells the mapped features from the printer's own.
        std::set<std::string> mapped;
        for (const std::string& feature : List(features, count)) {
            DWORD type = 0, size = 0;
            const BYTE* data = nullptr;
            // A feature without this attribute has no counterpart to check in this core file, so
            // it is passed over and not counted as an error.
            if (plugIn.GetFeatureAttribute(feature.c_str(), core.mapKeyword, &type, &data, &size) !=
                S_OK)
                continue;
            const std::string coreFeature = reinterpret_cast<const char*>(data);
            ASSERT_TRUE(Has(coreFeatures, coreFeature)) << feature << " -> " << coreFeature;
            mapped.insert(coreFeature);
            ASSERT_EQ(helper->EnumOptions(coreFeature.c_str(), &coreList, &count), S_OK);
            const std::vector<std::string> coreOptions = List(coreList, count);
            const char* const* options = nullptr;
            ASSERT_EQ(plugIn.EnumOptions(feature.c_str(), &options, &count), S_OK);
            int optionsFound = 0;
            for (const std::string& option : List(options, count)) {
                std::string coreOption = option;  // unmapped options keep their keyword
                if (plugIn.GetOptionAttribute(feature.c_str(), option.c_str(), core.mapKeyword,
                                              &type, &data, &size) == S_OK)
                    coreOption = reinterpret_cast<const char*>(data);
                // Misses are counted and not failed on the spot, because Orientation may have one.
                // With three options and two found, 2 + 1 still reaches 3; for another feature 2 +
                // 0 would fail.
                if (Has(coreOptions, coreOption)) ++optionsFound;
            }
            // Every option maps, but for the plug-in's own extra orientation.
            EXPECT_GE(optionsFound + (feature == "Orientation" ? 1 : 0),
                      static_cast<int>(List(options, count).size()))
                << feature;
        }
        // Guards against an empty pass: if no attribute were readable, the loop above would skip
        // each feature and check nothing.
        EXPECT_GE(mapped.size(), 6u);
        // The printer's own features, beyond the core driver's "%" ones.
        const bool ownFeature =
            std::any_of(coreFeatures.begin(), coreFeatures.end(),
                        [&](const std::string& f) { return f[0] != '%' && !mapped.count(f); });
        EXPECT_TRUE(ownFeature);
        // Gives back only the reference that QueryInterface added; unknown still holds the object
        // for the PostScript query below.
        helper->Release();

        if (core.kind == PfCoreDriverKind::PostScript) {
            IPrintCoreHelperPS* ps = nullptr;
            ASSERT_EQ(
                unknown->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
                S_OK);
            CDeviceModel_Ppd model;
            model.SetCoreHelperPS(ps);
            std::vector<std::string> named;
            ASSERT_TRUE(model.GetNamedSettingFeatures(named));
            for (const char* installable : {"DuplexUnit", "HardDisk", "InstalledMemory"})
                EXPECT_FALSE(Has(named, installable)) << installable;
            // The counterpart to the three checks above, which an empty list would also satisfy.
            EXPECT_TRUE(Has(named, "Smoothing"));
            // The model is still in scope here and goes at the end of this block, before unknown
            // gives up its own reference.
            ps->Release();
        }
        unknown->Release();
    }
    ClosePrinter(printer);
}

}  // namespace
