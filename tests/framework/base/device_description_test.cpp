// The description lookups over a compiled image, the string accessor, the
// buffer cache and the per-user registry root.

#include "framework/base/description/device_description.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dxd_test_support.h"
#include "framework/base/description/dxd_access.h"
#include "framework/base/description/dxd_image.h"

namespace {

using namespace Zqpf;

// Compiles a text into a description. The test machine and the tree are gone when it returns, so
// the result has to live from the image alone.
std::unique_ptr<CDeviceDescription_PlugIn_bin> Describe(const std::string& text) {
    TestMachine machine;
    CDxdTree tree(dxdtest::WriteDxd(machine, "d.dxd", dxdtest::Crlf(text)));
    return std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
}

// A small model: two features with options, an option with an empty block,
// a keyword given several times and keywords that share a prefix.
const char kModel[] = R"(*RegSubKey: "Vendor\Model"
*Feature: PaperSize
{
    *Name: "Paper"
    *DefaultOption: A4
    *Option: A4
    {
        *Name: "A4 sheet"
        *dmPaperSize: 9
    }
    *Option: Letter
    {
        *Name: "Letter sheet"
    }
    *OptionGroup: Small
    *Options: "none"
}
*Feature: Duplex
{
    *Option: None
    {
    }
    *Option: Long
}
*Tab: T
*Tab: U
*Tab: V
)";

// Gives each test a freshly compiled model, with the feature PaperSize and its option A4 already
// looked up.
class DescriptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        d_ = Describe(kModel);
        ASSERT_TRUE(d_->GetImage().IsValid());
        ASSERT_EQ(d_->FindEntry(nullptr, &paper_, "*Feature:", "PaperSize"), S_OK);
        // Searches within paper_, so it has to follow the lookup of the feature.
        ASSERT_EQ(d_->FindEntry(&paper_, &a4_, "*Option:", "A4"), S_OK);
    }
    // Makes comparisons work on text instead of pointers. The entry must have a value: GetValue
    // returns null for an empty one, and a std::string cannot be built from null.
    std::string ValueOf(const DxdEntryRef& ref) { return d_->GetValue(ref); }

    std::unique_ptr<CDeviceDescription_PlugIn_bin> d_;
    DxdEntryRef paper_, a4_;
};

TEST_F(DescriptionTest, FindEntryResultCodes) {
    DxdEntryRef ref;
    // Features are found through the index whatever the level given.
    ASSERT_EQ(d_->FindEntry(&a4_, &ref, "*Feature:", "Duplex"), S_OK);
    EXPECT_EQ(ValueOf(ref), "Duplex");
    // A missing feature gives E_FAIL, any other missing entry E_INVALIDARG. Callers that test for
    // one particular code depend on this difference.
    EXPECT_EQ(d_->FindEntry(&a4_, &ref, "*Feature:", "Missing"), E_FAIL);
    EXPECT_EQ(d_->FindEntry(&paper_, &ref, "*Option:", "Missing"), E_INVALIDARG);
    // Options are looked for in the level given only.
    EXPECT_EQ(d_->FindEntry(nullptr, &ref, "*Option:", "A4"), E_INVALIDARG);
    EXPECT_EQ(d_->FindEntry(&paper_, nullptr, "*Option:", "A4"), E_FAIL);
    EXPECT_EQ(d_->FindEntry(&paper_, &ref, nullptr, "A4"), E_FAIL);
    EXPECT_EQ(d_->FindEntry(&paper_, &ref, "*Option:", nullptr), E_FAIL);
    // An empty keyword is a search without a match, whereas a null one is a wrong call with
    // E_FAIL.
    EXPECT_EQ(d_->FindEntry(&paper_, &ref, "", "A4"), E_INVALIDARG);
    // An entry without a block is an empty level.
    DxdEntryRef regSubKey(1);
    // Level 0 stands for "no block". The root level is 1, so the two cannot be confused.
    EXPECT_EQ(d_->GetChildLevel(&regSubKey), 0u);
    EXPECT_EQ(d_->FindEntry(&regSubKey, &ref, "*Option:", "A4"), E_INVALIDARG);
}

TEST_F(DescriptionTest, FindNthAndGetNthValue) {
    DxdEntryRef ref;
    EXPECT_EQ(d_->FindNth(nullptr, &ref, "*RegSubKey:", 0), S_OK);
    EXPECT_EQ(d_->FindNth(nullptr, &ref, "*RegSubKey:", 1), E_INVALIDARG);
    // The index starts at 0 and counts only entries with this keyword; the features before the
    // tabs do not shift it.
    EXPECT_EQ(d_->FindNth(nullptr, &ref, "*Tab:", 2), S_OK);
    EXPECT_EQ(ValueOf(ref), "V");
    EXPECT_EQ(d_->FindNth(nullptr, nullptr, "*Tab:", 0), E_FAIL);
    EXPECT_EQ(d_->FindNth(nullptr, &ref, nullptr, 0), E_FAIL);
    EXPECT_EQ(d_->FindNth(nullptr, &ref, "", 0), E_INVALIDARG);

    const char* text = nullptr;
    DWORD length = 0;
    ASSERT_EQ(d_->GetNthValue(&a4_, &text, &length, "*Name:", 0), S_OK);
    EXPECT_STREQ(text, "A4 sheet");
    EXPECT_EQ(length, 9u);  // the terminator included
    EXPECT_EQ(d_->GetNthValue(&a4_, &text, &length, "*Name:", 1), E_INVALIDARG);
    // Null arguments give E_INVALIDARG here, not the E_FAIL of FindNth.
    EXPECT_EQ(d_->GetNthValue(&a4_, nullptr, &length, "*Name:", 0), E_INVALIDARG);
    EXPECT_EQ(d_->GetNthValue(&a4_, &text, &length, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(d_->GetNthValue(&a4_, &text, &length, "", 0), E_INVALIDARG);
}

TEST_F(DescriptionTest, ValueArraysExactPrefixAndCached) {
    const char* const* array = nullptr;
    DWORD count = 99;
    // Without the prefix flag "*Option" is no keyword of any entry.
    ASSERT_EQ(d_->GetValueArrayCached(&paper_, &array, &count, "*Option", false), S_OK);
    EXPECT_EQ(count, 0u);
    // No match is still a success with a real array that holds just the closing null, so a caller
    // may walk to the null without checking the count.
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], nullptr);

    ASSERT_EQ(d_->GetValueArrayCached(&paper_, &array, &count, "*Option", true), S_OK);
    // As a prefix "*Option" covers "*Option:" twice, "*OptionGroup:" and "*Options:". The values
    // come in the order of the text, with the closing null not counted.
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(array[0], "A4");
    EXPECT_STREQ(array[1], "Letter");
    EXPECT_STREQ(array[2], "Small");
    EXPECT_STREQ(array[3], "none");
    EXPECT_EQ(array[4], nullptr);

    // The second request is served from the cache: the same array.
    const char* const* again = nullptr;
    ASSERT_EQ(d_->GetValueArrayCached(&paper_, &again, &count, "*Option", true), S_OK);
    // Comparing the addresses shows that nothing was built anew. The array belongs to the
    // description, and callers must not free it.
    EXPECT_EQ(again, array);
    // An exact request is another cache entry.
    ASSERT_EQ(d_->GetValueArrayCached(&paper_, &again, &count, "*Option:", false), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_NE(again, array);

    EXPECT_EQ(d_->GetValueArrayCached(&paper_, &array, &count, nullptr, false), E_FAIL);
    // An empty reference is not the same as a null pointer: null means the root level, while this
    // one has no children at all.
    DxdEntryRef none;
    ASSERT_EQ(d_->GetValueArrayCached(&none, &array, &count, "*Option:", false), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(array[0], nullptr);
}

TEST_F(DescriptionTest, EmptyBlocksAndWalking) {
    DxdEntryRef duplex, none, child;
    ASSERT_EQ(d_->FindEntry(nullptr, &duplex, "*Feature:", "Duplex"), S_OK);
    ASSERT_EQ(d_->FindEntry(&duplex, &none, "*Option:", "None"), S_OK);
    // "{ }" gives a block that holds no entries.
    EXPECT_FALSE(d_->GetFirstChild(&none, &child));
    std::vector<const char*> values;
    EXPECT_EQ(d_->GetValues(&none, values, "*Name:", true), S_OK);
    EXPECT_TRUE(values.empty());
    std::vector<DxdEntryRef> refs;
    d_->FindAll(&none, "*Name:", refs);
    EXPECT_TRUE(refs.empty());

    ASSERT_TRUE(d_->GetFirstChild(nullptr, &child));
    // The first entry of the text is record 1. FindEntryResultCodes relies on this when it
    // addresses "*RegSubKey:" by number.
    EXPECT_EQ(child.record, 1u);
    ASSERT_TRUE(d_->GetFirstChild(&paper_, &child));
    EXPECT_STREQ(d_->GetImage().GetKeyword(child.record), "*Name:");
    DxdEntryRef zero;
    EXPECT_FALSE(d_->GetFirstChild(&zero, &child));
    EXPECT_EQ(d_->GetChildLevel(nullptr), 1u);
    EXPECT_EQ(d_->GetChildLevel(&zero), 0u);
    EXPECT_EQ(d_->GetValue(zero), nullptr);

    d_->FindAll(nullptr, "*Tab:", refs);
    ASSERT_EQ(refs.size(), 3u);
    std::unique_ptr<const char*[]> array;
    // The caller owns the array of pointers but not the texts they point to, which must not
    // outlive the description.
    EXPECT_EQ(d_->GetValueArray(nullptr, &array, "*Tab:", false), 3u);
    // With an empty keyword the array is not needed, so even a null pointer for it is accepted.
    EXPECT_EQ(d_->GetValueArray(nullptr, nullptr, "", false), 0u);

    const char* text = "x";
    DWORD length = 7;
    // A null entry counts as success but resets both results, so the old "x" and 7 cannot pass for
    // a value.
    EXPECT_EQ(d_->GetValueWithLength(nullptr, &text, &length), S_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(DescriptionEmpty, HasNoRootAndNoEntries) {
    // The line produces no entry, which leaves an image without a root. Each lookup must cope with
    // that and keep its usual code: E_FAIL for a feature, E_INVALIDARG from FindNth.
    auto d = Describe("*% nothing\n");
    DxdEntryRef ref;
    EXPECT_FALSE(d->GetRoot(&ref));
    EXPECT_FALSE(d->GetFirstChild(nullptr, &ref));
    EXPECT_EQ(d->FindEntry(nullptr, &ref, "*Feature:", "F"), E_FAIL);
    EXPECT_EQ(d->FindNth(nullptr, &ref, "*Feature:", 0), E_INVALIDARG);
    EXPECT_EQ(GetUserSettingsRegistryKeyOf(d.get()), u"Software\\Undefined\\Print Driver Data");
    // Also a description object over no image at all answers, never reads.
    CDeviceDescription_PlugIn_bin none(nullptr);
    EXPECT_FALSE(none.GetRoot(&ref));
    EXPECT_EQ(none.GetRecordValue(1), nullptr);
}

TEST(DescriptionRules, SplitRuleArguments) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    };
    // A delimiter ends the part before it and is dropped, but one with no part before it becomes a
    // part itself. In "F(A,,B)" the first comma ends "A" and the second stands alone; in "F()" the
    // same happens to the closing bracket. Blanks and line breaks are cut at both ends of a part
    // and kept inside it.
    const Case cases[] = {
        {"Func(A,B)", {"Func", "A", "B"}},
        {"F(A,,B)", {"F", "A", ",", "B"}},
        {"  Name  with blanks \n ", {"Name  with blanks"}},
        {"LIST( Duplex.Long ,\n Paper.A4 )", {"LIST", "Duplex.Long", "Paper.A4"}},
        {"F()", {"F", ")"}},
        {"", {}},
        {"(A)", {"(", "A"}},
    };
    // Splitting works on the given text alone, so a description without an image is enough.
    CDeviceDescription_PlugIn_bin d(nullptr);
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        // An empty text is a success with no parts; only null is refused.
        EXPECT_TRUE(d.SplitRuleArguments(c.text, parts)) << c.text;
        EXPECT_EQ(parts, c.parts) << c.text;
    }
    std::vector<std::string> parts;
    EXPECT_FALSE(d.SplitRuleArguments(nullptr, parts));
}

TEST(DescriptionFields, BaseFolderAndSourceHash) {
    CDeviceDescription_PlugIn_bin d(nullptr);
    d.SetBaseFolder(u"C:\\drivers\\model.dxd");
    // Everything after the last backslash is cut, and the backslash stays, so a file name can be
    // appended directly.
    EXPECT_EQ(d.GetBaseFolder(), u"C:\\drivers\\");
    d.SetBaseFolder(u"no-backslash.dxd");
    // A path without a backslash names no folder and leaves the earlier one in place.
    EXPECT_EQ(d.GetBaseFolder(), u"C:\\drivers\\");
    d.SetSourceHash(0x12345678);
    EXPECT_EQ(d.GetSourceHash(), 0x12345678u);
}

TEST_F(DescriptionTest, RegistryRootFromRegSubKey) {
    // The value of "*RegSubKey:" is appended to "Software\"; its quotation marks in the text are
    // not part of it.
    EXPECT_EQ(GetUserSettingsRegistryKeyOf(d_.get()), u"Software\\Vendor\\Model");
    EXPECT_EQ(GetUserSettingsRegistryKeyOf(nullptr), u"Software\\Undefined\\Print Driver Data");
}

TEST_F(DescriptionTest, AccessorCopiesTexts) {
    CDXDAccess access(d_.get());
    std::vector<DxdEntryRef> refs;
    EXPECT_EQ(access.GetValueVector(nullptr, "*Tab:", refs), 3u);
    ASSERT_EQ(refs.size(), 3u);
    // The tabs are named T, U and V, so 'T' + i also checks that the order of the text is kept.
    for (size_t i = 0; i < refs.size(); ++i)
        EXPECT_EQ(d_->GetValue(refs[i]), std::string(1, static_cast<char>('T' + i)));
    std::list<DxdEntryRef> list;
    EXPECT_EQ(access.GetValues(&paper_, "*Option:", list), 2u);

    std::vector<std::string> texts;
    // The last argument asks for the prefix match, as in GetValueArrayCached. The results are
    // copies and do not point into the image.
    EXPECT_TRUE(access.GetValueTexts(&paper_, "*Option", texts, true));
    EXPECT_EQ(texts, (std::vector<std::string>{"A4", "Letter", "Small", "none"}));

    DxdEntryRef ref;
    EXPECT_TRUE(access.FindNamedNode(&paper_, "*Option:", "Letter", ref));
    std::string text;
    EXPECT_TRUE(access.GetNthValueText(&ref, "*Name:", 0, text));
    EXPECT_EQ(text, "Letter sheet");
    EXPECT_FALSE(access.GetNthValueText(&ref, "*Name:", 1, text));
    EXPECT_TRUE(access.GetValueAt(nullptr, "*Tab:", 1, ref));
    EXPECT_TRUE(access.GetValueText(&ref, text));
    EXPECT_EQ(text, "U");
    // As a level null means the root, as in the lookup by index above, but as an entry it names
    // nothing and has no text.
    EXPECT_FALSE(access.GetValueText(nullptr, text));

    // An accessor without a description answers as if nothing were found, so callers need no check
    // of their own.
    CDXDAccess unset;
    EXPECT_FALSE(unset.GetValueTexts(nullptr, "*Tab:", texts));
    EXPECT_FALSE(unset.FindNamedNode(nullptr, "*Feature:", "PaperSize", ref));
    EXPECT_EQ(unset.GetValueVector(nullptr, "*Tab:", refs), 0u);
}

TEST(DataCache, StoresBuffersByKey) {
    CDataCache cache;
    DWORD first = 0, second = 0;
    const BYTE* buffer = nullptr;
    EXPECT_FALSE(cache.Find("k", &first, &buffer, &second));
    // A null buffer is not stored, so a successful Find does not hand out null.
    cache.Store("none", 1, nullptr, 2);
    EXPECT_FALSE(cache.Find("none", &first, &buffer, &second));

    auto data = std::make_unique<BYTE[]>(3);
    data[0] = 42;
    // The raw address is kept before ownership moves into the cache, to prove later that Find
    // returns this very buffer and no copy.
    const BYTE* stored = data.get();
    cache.Store("k", 5, std::move(data), 3);
    ASSERT_TRUE(cache.Find("k", &first, &buffer, &second));
    EXPECT_EQ(first, 5u);
    EXPECT_EQ(buffer, stored);
    EXPECT_EQ(second, 3u);
    // A second store keeps the first buffer, which callers may still use.
    cache.Store("k", 6, std::make_unique<BYTE[]>(1), 1);
    ASSERT_TRUE(cache.Find("k", &first, &buffer, &second));
    EXPECT_EQ(buffer, stored);
    EXPECT_EQ(buffer[0], 42);
    cache.Clear();
    EXPECT_FALSE(cache.Find("k", &first, &buffer, &second));
}

TEST(DescriptionThreads, CachesGrowSafelyUnderConcurrentLookups) {
    std::string text;
    // 200 features with four options each give 200 different cache entries, enough to make the
    // cache grow while other threads read it.
    for (int f = 0; f < 200; ++f) {
        text += "*Feature: F" + std::to_string(f) + "\n{\n";
        for (int o = 0; o < 4; ++o) text += "*Option: O" + std::to_string(o) + "\n";
        text += "}\n";
    }
    auto d = Describe(text);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which is sound since all threads are joined before those objects
        // end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // As 7 and 200 have no common factor, each thread visits all 200 features once, in
                // a shifted order: thread 0 starts 0, 7, 14 and thread 1 starts 13, 20, 27. Equal
                // keys are thus requested by several threads at different moments.
                const int f = (i * 7 + t * 13) % 200;
                DxdEntryRef feature;
                if (d->FindEntry(nullptr, &feature,
                                 "*Feature:", ("F" + std::to_string(f)).c_str()) != S_OK) {
                    ++failures;
                    continue;
                }
                const char* const* array = nullptr;
                DWORD count = 0;
                // The order of the conditions matters: array[3] may be read only after the call
                // has succeeded and the count is known to be 4.
                if (d->GetValueArrayCached(&feature, &array, &count, "*Option:", false) != S_OK ||
                    count != 4 || std::strcmp(array[3], "O3") != 0)
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
