// The process-wide cache of feature attributes behind
// CPreservation::GetFeatureAttribute.

#include "framework/persistence/attribute_keyword_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "framework/persistence/preservation.h"
#include "persistence_test_support.h"

namespace {

using namespace Zqpf;

// Counts the description lookups by keyword.
class CountingDescription : public CDeviceDescription_PlugIn_bin {
  public:
    using CDeviceDescription_PlugIn_bin::CDeviceDescription_PlugIn_bin;
    HRESULT FindNth(DxdLevel level, DxdEntryRef* ref, const char* keyword, DWORD index) override {
        if (keyword) ++lookups[keyword];
        return CDeviceDescription_PlugIn_bin::FindNth(level, ref, keyword, index);
    }
    std::map<std::string, int> lookups;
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
)";

TEST(AttributeKeywordCache, CachedKeywordsAreLookedUpOnce) {
    TestMachine machine;
    auto description = Counting(machine, kModel);
    CPreservation store;
    ASSERT_TRUE(
        store.InitLayout(description.get(), nullptr, {"OEMDM_MUST", nullptr, nullptr}, false));
    DxdEntryRef feature;
    ASSERT_EQ(description->FindEntry(nullptr, &feature, "*Feature:", "Duplex"), S_OK);
    description->lookups.clear();

    EXPECT_STREQ(store.GetFeatureAttribute(feature, "*DataType:"), "WORD");
    EXPECT_STREQ(store.GetFeatureAttribute(feature, "*DataType:"), "WORD");
    EXPECT_EQ(description->lookups["*DataType:"], 1);
    // Asked during InitLayout already, so cached from then on.
    EXPECT_STREQ(store.GetFeatureAttribute(feature, "*OEMDataType:"), "PRINTERDATA");
    EXPECT_EQ(description->lookups["*OEMDataType:"], 0);
    // A keyword without a map always goes to the description.
    EXPECT_STREQ(store.GetFeatureAttribute(feature, "*DefaultOption:"), "1");
    EXPECT_STREQ(store.GetFeatureAttribute(feature, "*DefaultOption:"), "1");
    EXPECT_EQ(description->lookups["*DefaultOption:"], 2);
    // An attribute the feature lacks is null every time and asked each time.
    EXPECT_EQ(store.GetFeatureAttribute(feature, "*Security:"), nullptr);
    EXPECT_EQ(store.GetFeatureAttribute(feature, "*Security:"), nullptr);
    EXPECT_EQ(description->lookups["*Security:"], 2);
}

// The two keyword maps share one map: the first answer serves both.
TEST(AttributeKeywordCache, KeywordMapsShareOneMap) {
    auto& cache = CAttributeCache_Singleton::GetInstance();
    CDeviceDescription_PlugIn* owner = reinterpret_cast<CDeviceDescription_PlugIn*>(&cache);
    const DxdEntryRef feature(7);
    cache.Store(owner, feature, "*GPDKeywordMap:", "first");
    cache.Store(owner, feature, "*PPDKeywordMap:", "second");
    EXPECT_STREQ(cache.Find(owner, feature, "*PPDKeywordMap:"), "first");
    cache.Store(owner, feature, "*Value:", "never");
    EXPECT_EQ(cache.Find(owner, feature, "*Value:"), nullptr);
    cache.Forget(owner);
    EXPECT_EQ(cache.Find(owner, feature, "*GPDKeywordMap:"), nullptr);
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
