/*
 * Checks how strings and other resources are found in libraries named by comma-separated lists,
 * and the small text helpers around that. The fixture tests write resource libraries into a test
 * machine's driver folder and look them up through handlers, which share one process-wide table of
 * loaded modules. That table makes the order of steps matter, because the first attempt to load a
 * name settles its result for later ones. The remaining tests need no machine: they cover
 * trimming, splitting of references, and lists that are read once and then kept.
 */
#include "framework/base/description/resource_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

// The platform's resource-file writer, to make the libraries of the tests.
#include "resfile.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// Builds the bytes of a library holding the given strings by id and a small resource for each
// bitmap id. The strings may be empty, which one test uses to check the fallback.
std::string LibraryBytes(const std::vector<std::pair<int, std::u16string>>& strings,
                         const std::vector<int>& bitmaps = {}) {
    pfres::ResourceContent content;
    for (const auto& [id, text] : strings)
        content.strings.push_back({static_cast<std::uint16_t>(id), 0, text});
    for (int id : bitmaps) {
        pfres::ResourceItem item;
        // Resource type 2 is RT_BITMAP, the type the lookups ask for. The three data bytes are no
        // real picture, which is enough because the tests only locate the resource.
        item.type.number = 2;
        item.name.number = static_cast<std::uint16_t>(id);
        item.data = {1, 2, 3};
        content.resources.push_back(item);
    }
    std::vector<std::uint8_t> bytes;
    // A fatal assertion cannot be used in a function that returns a value, so a failed write is
    // recorded and the bytes are still returned.
    EXPECT_TRUE(pfres::WriteResourceFile(content, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// The resource table is process-wide and remembers every name for the life
// of the process, so each test uses library names of its own.
class ResourceHandlerTest : public ::testing::Test {
  protected:
    TestMachine machine_;
};

TEST_F(ResourceHandlerTest, ListsAreSearchedInOrderWithFallback) {
    ASSERT_TRUE(machine_.WriteDriverFile(u"order_a.dll",
                                         LibraryBytes({{1, u"one from A"}, {3, u""}}, {101})));
    ASSERT_TRUE(machine_.WriteDriverFile(
        u"order_b.dll",
        LibraryBytes({{1, u"one from B"}, {2, u"two from B"}, {3, u"three"}}, {101, 102})));
    CResourceHandler handler(kDriverFolder);
    // Each list is tried from left to right until a library gives a non-empty text. Missing
    // libraries and empty names are passed over, and spaces and tabs around a name are ignored, so
    // the reversed list finds B's text for id 1.
    struct Case {
        std::u16string list;
        UINT id;
        std::u16string text;  // empty: not found
    } cases[] = {
        {u"order_a.dll,order_b.dll", 1, u"one from A"},
        {u"order_a.dll,order_b.dll", 2, u"two from B"},  // the first lacks it
        {u"order_a.dll,order_b.dll", 3, u"three"},       // an empty string counts as missing
        {u"  order_b.dll\t, order_a.dll ", 1, u"one from B"},
        {u"order_missing.dll,,order_b.dll", 2, u"two from B"},
        {u"order_a.dll,order_b.dll", 4, u""},
        {u"", 1, u""},
    };
    for (const Case& c : cases) {
        std::u16string text = u"unchanged";
        EXPECT_EQ(handler.LoadString(c.list, c.id, text), !c.text.empty()) << c.id;
        // A failed lookup must leave the caller's text alone, so the text is reset for each case
        // and compared afterwards.
        EXPECT_EQ(text, c.text.empty() ? u"unchanged" : c.text);
    }

    // With no resource type given, the call yields the module of the library itself, which serves
    // below to tell which library was chosen.
    HMODULE a = handler.FindModule(u"order_a.dll", 0, nullptr);
    HMODULE b = handler.FindModule(u"order_b.dll", 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both libraries hold 101, so the first in the list wins; 102 is only in the second, and 103
    // in neither.
    EXPECT_EQ(handler.FindModule(u"order_a.dll, order_b.dll", 101, RT_BITMAP), a);
    EXPECT_EQ(handler.FindModule(u"order_a.dll, order_b.dll", 102, RT_BITMAP), b);
    EXPECT_EQ(handler.FindModule(u"order_a.dll, order_b.dll", 103, RT_BITMAP), nullptr);
    EXPECT_EQ(handler.FindModule(u"order_missing.dll", 0, nullptr), nullptr);
}

TEST_F(ResourceHandlerTest, EachLibraryIsLoadedOncePerProcess) {
    CResourceHandler handler(kDriverFolder);
    std::u16string text;
    // Missing at the first try: remembered as missing, even once it exists.
    EXPECT_FALSE(handler.LoadString(u"once_late.dll", 1, text));
    ASSERT_TRUE(machine_.WriteDriverFile(u"once_late.dll", LibraryBytes({{1, u"late"}})));
    // Looking again would find the file now, but the remembered failure answers instead.
    // FindModule gives the same result because it uses the same table.
    EXPECT_FALSE(handler.LoadString(u"once_late.dll", 1, text));
    EXPECT_EQ(handler.FindModule(u"once_late.dll", 0, nullptr), nullptr);

    // Loaded at the first try: kept, even once its file is gone.
    ASSERT_TRUE(machine_.WriteDriverFile(u"once_kept.dll", LibraryBytes({{1, u"kept"}})));
    EXPECT_TRUE(handler.LoadString(u"once_kept.dll", 1, text));
    std::filesystem::remove(machine_.driverFolder() + "once_kept.dll");
    // The old text is cleared so that the check below can only pass with a newly read string.
    text.clear();
    EXPECT_TRUE(handler.LoadString(u"once_kept.dll", 1, text));
    EXPECT_EQ(text, u"kept");
    // Deleting a handler frees nothing of the table.
    { CResourceHandler other(kDriverFolder); }
    EXPECT_TRUE(handler.LoadString(u"once_kept.dll", 1, text));
}

TEST_F(ResourceHandlerTest, ConcurrentFirstLoadsLoadOnce) {
    ASSERT_TRUE(machine_.WriteDriverFile(u"threads.dll", LibraryBytes({{1, u"x"}})));
    // A table of the test's own, so that its modules can be counted.
    CResourceAccess access;
    // The folder is set before any thread starts, so the threads only read it.
    access.m_folder = kDriverFolder;
    // Each thread writes only its own element and the vector is not resized meanwhile, so the
    // results need no lock.
    std::vector<HMODULE> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = LoadResourceModule(access, u"threads.dll"); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (HMODULE m : seen) EXPECT_EQ(m, seen[0]);
    EXPECT_EQ(access.m_table.size(), 1u);
    // One reference: the first FreeLibrary unloads it.
    std::u16string path = kDriverFolder + u"\\threads.dll";
    // Loading the same library again would raise its reference count. Had several threads loaded
    // it, one FreeLibrary would leave it in memory and the handle query below would still find it.
    EXPECT_TRUE(FreeLibrary(seen[0]));
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    // The module is already unloaded, so its handle must not stay in the table.
    access.m_table.clear();
}

TEST_F(ResourceHandlerTest, LatestFolderAppliesToLibrariesNotYetLoaded) {
    std::string second = machine_.root() + "/c/second";
    std::filesystem::create_directories(second);
    ASSERT_TRUE(machine_.WriteDriverFile(u"folder_a.dll", LibraryBytes({{1, u"A, first"}})));
    CResourceHandler first(kDriverFolder);
    std::u16string text;
    // This load has to come before the second handler is made, since it ties the name folder_a.dll
    // to the first folder.
    ASSERT_TRUE(first.LoadString(u"folder_a.dll", 1, text));

    // Libraries of the second folder: one already loaded from the first.
    for (const char* name : {"folder_a.dll", "folder_b.dll"}) {
        std::string bytes = LibraryBytes({{1, u"from the second folder"}});
        std::FILE* f = std::fopen((second + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Making this handler changes the folder for the older one too: first then finds folder_b.dll,
    // which exists only in the second folder. In turn, other gets folder_a.dll as loaded from the
    // first, because modules are remembered by name and not by path.
    CResourceHandler other(u"C:\\second");
    EXPECT_TRUE(first.LoadString(u"folder_b.dll", 1, text));
    EXPECT_EQ(text, u"from the second folder");
    EXPECT_TRUE(other.LoadString(u"folder_a.dll", 1, text));
    EXPECT_EQ(text, u"A, first");
}

TEST_F(ResourceHandlerTest, LongStringsAreCut) {
    std::u16string longText(9000, u'x');
    // Index 8190 is the 8191st character, the last one kept. Finding 'y' at the end shows that the
    // cut is neither earlier nor later.
    longText[8190] = u'y';
    ASSERT_TRUE(machine_.WriteDriverFile(u"long.dll", LibraryBytes({{1, longText}})));
    CResourceHandler handler(kDriverFolder);
    std::u16string text;
    ASSERT_TRUE(handler.LoadString(u"long.dll", 1, text));
    ASSERT_EQ(text.size(), 8191u);
    EXPECT_EQ(text.back(), u'y');
}

TEST_F(ResourceHandlerTest, DescriptionWithoutLibrariesLoadsNothing) {
    CResourceHandler handler(kDriverFolder);
    std::u16string text = u"unchanged";
    // A null description names no libraries, so the lookup fails without touching the text.
    EXPECT_FALSE(handler.LoadStringFromStringDll(nullptr, 1, text));
    EXPECT_EQ(text, u"unchanged");
}

TEST(ResourceTexts, TrimSpaces) {
    struct Case {
        std::u16string in, out;
    } cases[] = {{u"", u""},
                 {u"   ", u""},
                 {u" a.dll ", u"a.dll"},
                 {u"\ta b\t", u"a b"},
                 {u"a.dll", u"a.dll"}};
    // Only the ends are trimmed, so the space within "a b" stays; a text made only of spaces
    // becomes empty.
    for (const Case& c : cases) EXPECT_EQ(TrimSpaces(c.in), c.out);
}

TEST(ResourceTexts, SplitResourceReference) {
    struct Case {
        std::string value;
        bool ok;
        std::string option, number;
    } cases[] = {
        {"RESDLL.StringRes.1001", true, "StringRes", "1001"},
        {"@RESDLL.Layout.12.5", true, "Layout", "12.5"},  // the rest is the number text
        {"RESDLL..7", true, "", "7"},
        {"RESDLL.StringRes", false, "", ""},
        {"resdll.StringRes.1", false, "", ""},
        {"Paper Size", false, "", ""},
    };
    // The prefix is matched with its case and may follow an '@'. The option ends at the next dot
    // and the rest is the number: "@RESDLL.Layout.12.5" gives "Layout" and "12.5". An empty option
    // is accepted, but a missing second dot is not.
    for (const Case& c : cases) {
        std::string option, number;
        EXPECT_EQ(SplitResourceReference(c.value, option, number), c.ok) << c.value;
        // The outputs are compared only on success; nothing is expected of them after a refusal.
        if (c.ok) {
            EXPECT_EQ(option, c.option);
            EXPECT_EQ(number, c.number);
        }
    }
}

TEST(ResourceDllLists, FilledOnceFromTheFirstSuccessfulRead) {
    CResourceDllLists lists;
    int reads = 0;
    std::string keywordAsked;
    auto reader = [&](const std::string& keyword, std::u16string& list) {
        ++reads;
        keywordAsked = keyword;
        // A failed read is not remembered, so the next Get asks again. The second read succeeds
        // and is kept, which leaves the count at 2 after three calls.
        if (reads == 1) return false;  // the first description names none
        list = u"strings.dll,more.dll";
        return true;
    };
    std::u16string list = u"unchanged";
    EXPECT_FALSE(lists.Get("String", reader, list));
    EXPECT_EQ(list, u"unchanged");
    EXPECT_TRUE(lists.Get("String", reader, list));
    // The keyword is built around the name asked for: "String" becomes "*DefaultStringDLL:".
    EXPECT_EQ(keywordAsked, "*DefaultStringDLL:");
    EXPECT_EQ(list, u"strings.dll,more.dll");
    EXPECT_TRUE(lists.Get("String", reader, list));
    EXPECT_EQ(reads, 2);  // kept: not read again

    // Each kind of list is kept separately, so this first request for "Layout" reads once more,
    // the third read.
    EXPECT_TRUE(lists.Get("Layout", reader, list));
    EXPECT_EQ(keywordAsked, "*DefaultLayoutDLL:");
    // "Bitmap" is no known kind and is refused before the reader is called, so the count stays at
    // 3.
    EXPECT_FALSE(lists.Get("Bitmap", reader, list));
    EXPECT_EQ(reads, 3);
}

TEST(ResourceDllLists, ConcurrentFirstUseAgreesOnOneList) {
    CResourceDllLists lists;
    std::atomic<int> next{0};
    auto reader = [&](const std::string&, std::u16string& list) {
        // Each call gives a different name, lib0.dll, then lib1.dll and so on, so that threads
        // keeping their own result would be noticed. The remainder keeps the number to one digit.
        list = u"lib" + std::u16string(1, char16_t(u'0' + next++ % 10)) + u".dll";
        return true;
    };
    std::vector<std::u16string> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { lists.Get("String", reader, seen[i]); });
    for (auto& t : threads) t.join();
    std::u16string kept;
    // Another read would produce a new name here, so matching the threads' results shows that the
    // kept list was returned. The reader may run more than once during the race, as long as all
    // callers receive the same list.
    ASSERT_TRUE(lists.Get("String", reader, kept));
    for (const auto& s : seen) EXPECT_EQ(s, kept);
}

}  // namespace
