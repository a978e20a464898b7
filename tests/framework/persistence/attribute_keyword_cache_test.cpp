// The description's cache of feature attributes behind
// CPreservation::GetFeatureAttribute.

#include "framework/persistence/attribute_keyword_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/persistence/preservation.h"
#include "persistence_test_support.h"

namespace {

using namespace Zqpf;

// Counts the description lookups by keyword, and the walks that look for
// several keywords at once.
class CountingDescription : public CDeviceDescription_PlugIn_bin {
  public:
    using CDeviceDescription_PlugIn_bin::CDeviceDescription_PlugIn_bin;
    HRESULT FindNth(DxdLevel level, DxdEntryRef* ref, const char* keyword, DWORD index) override {
        if (keyword) ++lookups[keyword];
        return CDeviceDescription_PlugIn_bin::FindNth(level, ref, keyword, index);
    }
    HRESULT FindAllOf(DxdLevel level, const std::vector<const char*>& keywords,
                      std::vector<std::vector<DxdEntryRef>>& refs) override {
        ++walks;
        return CDeviceDescription_PlugIn_bin::FindAllOf(level, keywords, refs);
    }
    std::map<std::string, int> lookups;
    int walks = 0;
};

std::unique_ptr<CountingDescription> Counting(const TestMachine& machine, const std::string& text) {
    CDxdTree tree(persisttest::WriteModel(machine, text));
    return std::make_unique<CountingDescription>(CDxdImage::Build(tree.GetRootNode()));
}

const char kModel[] = R"(*Feature: Duplex
{
    *OEMDataType: PRINTERDATA
    *DataType: WORD
    *DefaultOption: 1
    *Option: 1
    {
        *Value: 1
    }
}
*Feature: Tray
{
    *OEMDataType: PRINTERDATA
    *GPDKeywordMap: Tray
    *DefaultOption: Auto
    *Option: Auto
}
)";

TEST(AttributeKeywordCache, EachFeatureIsWalkedOnceForEveryCachedKeyword) {
    TestMachine machine;
    auto description = Counting(machine, kModel);
    CPreservation store;
    ASSERT_TRUE(
        store.InitLayout(description.get(), nullptr, {"OEMDM_MUST", nullptr, nullptr}, false));
    DxdEntryRef duplex, tray;
    ASSERT_EQ(description->FindEntry(nullptr, &duplex, "*Feature:", "Duplex"), S_OK);
    ASSERT_EQ(description->FindEntry(nullptr, &tray, "*Feature:", "Tray"), S_OK);
    // Building the layout asked of both features already.
    const int walks = description->walks;
    EXPECT_EQ(walks, 2);
    description->lookups.clear();

    EXPECT_STREQ(store.GetFeatureAttribute(duplex, "*DataType:"), "WORD");
    EXPECT_STREQ(store.GetFeatureAttribute(duplex, "*OEMDataType:"), "PRINTERDATA");
    EXPECT_STREQ(store.GetFeatureAttribute(tray, "*GPDKeywordMap:"), "Tray");
    // Each keyword answers for itself, a missing one as well, every time.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(store.GetFeatureAttribute(tray, "*PPDKeywordMap:"), nullptr);
        EXPECT_EQ(store.GetFeatureAttribute(duplex, "*Security:"), nullptr);
        EXPECT_EQ(store.GetFeatureAttribute(tray, "*DataType:"), nullptr);
    }
    EXPECT_EQ(description->walks, walks);
    EXPECT_TRUE(description->lookups.empty());
    // A keyword the cache does not keep always goes to the description.
    EXPECT_STREQ(store.GetFeatureAttribute(duplex, "*DefaultOption:"), "1");
    EXPECT_STREQ(store.GetFeatureAttribute(duplex, "*DefaultOption:"), "1");
    EXPECT_EQ(description->lookups["*DefaultOption:"], 2);
    // A store made later over the same description finds the rows kept.
    CPreservation later;
    ASSERT_TRUE(
        later.InitLayout(description.get(), nullptr, {"PRINTERDATA", nullptr, nullptr}, false));
    EXPECT_STREQ(later.GetFeatureAttribute(tray, "*OEMDataType:"), "PRINTERDATA");
    EXPECT_EQ(description->walks, walks);
}

// Two descriptions in one process (printers of two drivers) have the same
// record numbers for different features: each keeps its own answers.
TEST(AttributeKeywordCache, DescriptionsDoNotShareAnswers) {
    TestMachine machine;
    auto first = persisttest::Describe(machine, kModel);
    std::string other = kModel;
    other.replace(other.find("PRINTERDATA"), 11, "OEMDM_MUST");
    auto second = persisttest::Describe(machine, other);

    CPreservation a, b;
    ASSERT_TRUE(a.InitLayout(first.get(), nullptr, {"PRINTERDATA", nullptr, nullptr}, false));
    ASSERT_TRUE(b.InitLayout(second.get(), nullptr, {"PRINTERDATA", nullptr, nullptr}, false));
    EXPECT_NE(a.FindValueSlot("Duplex"), nullptr);
    EXPECT_EQ(b.FindValueSlot("Duplex"), nullptr);
}

}  // namespace
