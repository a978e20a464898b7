/*
 * Tests CDFaxHandlerProxy, which loads a fax library named by the printer description, runs its
 * prompts and brings the answers back. The functions at the top play that library: they record
 * each call in the shared g_lib and answer with whatever a test put there beforehand. The fixture
 * resets g_lib, places the driver file, registers the functions under their export names and sets
 * the keyword, all before a test builds its proxy. Most cases then set answers, call the proxy and
 * compare its results with the recorded arguments. The last ones check the static helpers that
 * measure and flatten a FaxAddressBlock, and how a prompt ends when the block cannot be copied.
 */
#include "ui/docevent/fax_library_proxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/base/description/resource_handler.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/files.h"
#include "platform/library.h"
#include "support/test_machine.h"
#include "ui/docevent/system_ui_info.h"

using namespace Zqpf;

namespace {

const std::u16string kLibrary = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zqfax.dll";
const std::u16string kFolderKey = u"Software\\Test\\FaxFolder";

// What the stand-in library saw and what it answers.
struct Library {
    int helpCalls = 0;
    int docCalls = 0;
    int docExCalls = 0;
    int freeCalls = 0;
    std::int32_t helpAnswer = 1;
    std::int32_t docAnswer = 1;
    std::u16string help;
    std::u16string bufferIn;
    DWORD flags = 0;
    HWND owner = nullptr;
    HANDLE printer = nullptr;
    std::string textOut = "FAXDATA";
    // When set, the whole text buffer is filled and no terminating zero is written.
    bool fillWholeBuffer = false;
    // Its text pointers refer to locals of the running test, which own the memory; nothing here
    // frees them.
    FaxAddressBlock answerBlock{};
};
// Global because the library entries are plain function pointers and get no context argument.
Library g_lib;

std::int32_t SetHelp(const WCHAR* help) {
    ++g_lib.helpCalls;
    g_lib.help = help;
    return g_lib.helpAnswer;
}
// The same buffer carries data both ways: it arrives holding the folder key as UTF-16 and leaves
// holding narrow fax text. The key must therefore be recorded before the buffer is overwritten.
void Answer(void* text) {
    g_lib.bufferIn = reinterpret_cast<const char16_t*>(text);
    if (g_lib.fillWholeBuffer)
        std::memset(text, 'x', CDFaxHandlerProxy::kTextBufferSize);
    else
        std::strcpy(static_cast<char*>(text), g_lib.textOut.c_str());
}
std::int32_t StartDoc(std::int32_t, HWND owner, void* text, DWORD flags) {
    ++g_lib.docCalls;
    g_lib.owner = owner;
    g_lib.flags = flags;
    Answer(text);
    return g_lib.docAnswer;
}
// Unlike StartDoc, this also receives the printer handle and hands back an address block, whose
// texts the proxy must copy before it calls FreeMemory.
std::int32_t StartDocEx(std::int32_t, HWND owner, void* text, DWORD flags, HANDLE printer,
                        FaxAddressBlock* block) {
    ++g_lib.docExCalls;
    g_lib.owner = owner;
    g_lib.flags = flags;
    g_lib.printer = printer;
    Answer(text);
    *block = g_lib.answerBlock;
    return g_lib.docAnswer;
}
void FreeMemory(FaxAddressBlock* block) {
    ++g_lib.freeCalls;
    // The library's texts are gone after this: the copy must not need them.
    *block = FaxAddressBlock{};
}

// The proxy finds its functions by these names. There is no phonebook entry in the list, so a test
// can check that an absent export leaves a null pointer in the table.
PfBuiltinExports AllEntries() {
    return {{"SetHelpFax", reinterpret_cast<FARPROC>(&SetHelp)},
            {"StartDocFax", reinterpret_cast<FARPROC>(&StartDoc)},
            {"StartDocFaxEx", reinterpret_cast<FARPROC>(&StartDocEx)},
            {"FreeAllocatedMemory_Fax", reinterpret_cast<FARPROC>(&FreeMemory)}};
}

// The fax folder is the resource library's business; here it is a given key.
class TestProxy : public CDFaxHandlerProxy {
  public:
    using CDFaxHandlerProxy::CDFaxHandlerProxy;
    // Replaces the real folder creation, so a test picks the key directly. Clearing folderKey
    // plays the case where no folder could be made.
    void PrepareFaxFolder(std::u16string& keyPath) override { keyPath = folderKey; }
    std::u16string folderKey = kFolderKey;
};

class FaxProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // g_lib outlives each test, so counters and answers from the previous one must be cleared
        // here.
        g_lib = Library{};
        ASSERT_TRUE(machine_.WriteDriverFile(u"zqfax.dll", "stand-in"));
        // The path registered here has to match the driver folder plus the file name given as
        // keyword below, since the proxy joins those two.
        PfRegisterStandInLibrary(kLibrary, AllEntries());
        manager_.SetGlobal("*DFaxDLL:", "zqfax.dll");
        data_.SetDeviceModelMgr(&manager_);
    }
    void TearDown() override { PfUnregisterStandInLibrary(kLibrary); }

    TestMachine machine_;
    csttest::FakeManager manager_;
    CDataMgr data_;
    // An arbitrary handle value that is only compared: the StartDocFaxEx test expects it back as
    // the printer argument.
    CSystemUIInfo ui_{reinterpret_cast<HANDLE>(0x1234)};
};

// Builds a list in which each text ends with a zero and one more zero ends the list. {"abc",
// "defg"} gives 4 + 5 + 1 = 10 units, or 20 bytes. An empty text would look like the end of the
// list.
std::vector<char16_t> MultiText(std::initializer_list<std::u16string> texts) {
    std::vector<char16_t> out;
    for (const std::u16string& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

}  // namespace

TEST_F(FaxProxyTest, LoadsTheNamedLibraryBesideThePlugIn) {
    TestProxy proxy(&ui_, &data_);
    ASSERT_EQ(proxy.GetTable()->loaded, 1);
    EXPECT_NE(proxy.GetTable()->startDocFaxEx, nullptr);
    EXPECT_EQ(proxy.GetTable()->uiPhonebook, nullptr) << "a missing entry stays null";
    EXPECT_EQ(proxy.SetHelpFax(), 1);
    // SetHelpFax takes no argument: the proxy itself builds the help file's path, in the same
    // folder as the library.
    EXPECT_EQ(g_lib.help, u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kelui.chm");
}

// The keyword must be a bare file name. The last two cases lead to the very file the fixture
// registered, yet they are refused because they contain a path. A prompt without a library returns
// 0 as a cancelled one does, so the cancelled flag has to stay false to tell the two apart.
TEST_F(FaxProxyTest, NoLibraryMeansNoCallAndZero) {
    struct Case {
        const char* name;
        const char* keyword;  // null: the description has none
    } cases[] = {{"no keyword", nullptr},
                 {"not installed", "other.dll"},
                 {"outside the driver folder", "..\\3\\zqfax.dll"},
                 {"a drive path", "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zqfax.dll"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before data, which keeps a pointer to it, so that it is destroyed after data.
        csttest::FakeManager manager;
        if (c.keyword != nullptr) manager.SetGlobal("*DFaxDLL:", c.keyword);
        CDataMgr data;
        data.SetDeviceModelMgr(&manager);
        TestProxy proxy(&ui_, &data);
        EXPECT_EQ(proxy.GetTable()->loaded, 0);
        std::string text;
        bool cancelled = false;
        FaxAddressHolder holder;
        EXPECT_EQ(proxy.StartDocFax(nullptr, text, cancelled), 0);
        EXPECT_EQ(proxy.StartDocFaxEx(nullptr, text, holder, cancelled), 0);
        EXPECT_FALSE(cancelled);
    }
    EXPECT_EQ(g_lib.helpCalls + g_lib.docCalls + g_lib.docExCalls, 0);
}

// Both prompts depend on a successful SetHelpFax. An absent export and an answer of 0 have the
// same effect: the prompt returns 0 and its library function is not reached.
TEST_F(FaxProxyTest, WithoutSetHelpFaxNeitherPromptIsCalled) {
    PfRegisterStandInLibrary(kLibrary, {{"StartDocFax", reinterpret_cast<FARPROC>(&StartDoc)},
                                        {"StartDocFaxEx", reinterpret_cast<FARPROC>(&StartDocEx)}});
    TestProxy proxy(&ui_, &data_);
    std::string text;
    bool cancelled = false;
    FaxAddressHolder holder;
    EXPECT_EQ(proxy.StartDocFax(nullptr, text, cancelled), 0);
    EXPECT_EQ(proxy.StartDocFaxEx(nullptr, text, holder, cancelled), 0);
    EXPECT_EQ(g_lib.docCalls + g_lib.docExCalls, 0);

    g_lib.helpAnswer = 0;  // present but refusing
    // Registering the same path again replaces the earlier entries, so this proxy does find
    // SetHelpFax and is stopped by its answer alone.
    PfRegisterStandInLibrary(kLibrary, AllEntries());
    TestProxy refused(&ui_, &data_);
    EXPECT_EQ(refused.StartDocFax(nullptr, text, cancelled), 0);
    EXPECT_EQ(g_lib.docCalls, 0);
}

TEST_F(FaxProxyTest, PhonebookFlagsFollowTheSettings) {
    manager_.AddFeature("PDLKind", {"PS", "PCL"}, "PS");
    manager_.AddFeature("PhonebookExpansion", {"True", "False"}, "True");
    manager_.AddFeature("AddressSpecifyingMethod", {"Speeddial", "Addressbook"}, "Addressbook");
    TestProxy proxy(&ui_, &data_);
    const DWORD base = 0x20 | 0x100000 | 0x2 | 0x10 | 0x80000;
    EXPECT_EQ(proxy.GetPhonebookFlags(), base);
    // The Ex flags are the phonebook flags plus 0x4; StartDocFax must not pass that bit, as its
    // own test checks.
    EXPECT_EQ(proxy.GetExFlags(), base | 0x4);
    manager_.SetFeatureAttribute("PaperSize", "DefaultOption", {"Letter"});
    // 0x8 joins only once PaperSize has a DefaultOption, and the flags are worked out anew on each
    // call, so the same proxy sees the change.
    EXPECT_EQ(proxy.GetExFlags(), base | 0x4 | 0x8);

    manager_.SetCurrent("PDLKind", "PCL");
    manager_.SetCurrent("PhonebookExpansion", "False");
    manager_.SetCurrent("AddressSpecifyingMethod", "Speeddial");
    manager_.AddFeature("ReentryFaxAddress", {"On", "Off"}, "On");
    manager_.AddFeature("RestrictMultiaddressSend", {"On", "Off"}, "On");
    // Only 0x20 and 0x100000 survive the change of settings. 0x2, 0x10 and 0x80000 drop out, while
    // 0x10000, 0x20000 and 0x40000 come in.
    EXPECT_EQ(proxy.GetPhonebookFlags(), 0x20u | 0x100000 | 0x10000 | 0x20000 | 0x40000);
}

TEST_F(FaxProxyTest, StartDocFaxPassesTheFolderKeyAndReturnsTheText) {
    TestProxy proxy(&ui_, &data_);
    HWND owner = reinterpret_cast<HWND>(0x777);
    std::string text;
    bool cancelled = false;
    EXPECT_EQ(proxy.StartDocFax(owner, text, cancelled), 1);
    EXPECT_EQ(text, "FAXDATA");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(g_lib.bufferIn, kFolderKey);
    EXPECT_EQ(g_lib.owner, owner);
    EXPECT_EQ(g_lib.flags & 0x4, 0u);

    proxy.folderKey.clear();  // no folder: the prompt still runs, on a zero buffer
    EXPECT_EQ(proxy.StartDocFax(owner, text, cancelled), 1);
    EXPECT_EQ(g_lib.bufferIn, u"");
}

// The library's answer is returned unchanged, but only 0 counts as a cancel; 2 and -1 are failures
// with the flag left false. On all three the caller's text stays as it was.
TEST_F(FaxProxyTest, AnswersZeroAsCancelAndOthersAsFailure) {
    TestProxy proxy(&ui_, &data_);
    FaxAddressHolder holder;
    for (const std::int32_t answer : {0, 2, -1}) {
        SCOPED_TRACE(answer);
        g_lib.docAnswer = answer;
        std::string text = "before", textEx = "before";
        bool cancelled = false, cancelledEx = false;
        EXPECT_EQ(proxy.StartDocFax(nullptr, text, cancelled), answer);
        EXPECT_EQ(proxy.StartDocFaxEx(nullptr, textEx, holder, cancelledEx), answer);
        EXPECT_EQ(cancelled, answer == 0);
        EXPECT_EQ(cancelledEx, answer == 0);
        EXPECT_EQ(text, "before");
        EXPECT_EQ(textEx, "before");
    }
    // The block is released only after an answer of 1, so neither a cancel nor a failure may call
    // the free function.
    EXPECT_EQ(g_lib.freeCalls, 0);
    EXPECT_EQ(holder.size, 0u);
}

// With no zero anywhere in the buffer, a plain string read would run past its end. The length has
// to be capped at kTextBufferSize.
TEST_F(FaxProxyTest, UnterminatedFaxTextEndsAtTheBuffer) {
    g_lib.fillWholeBuffer = true;
    TestProxy proxy(&ui_, &data_);
    std::string text;
    bool cancelled = false;
    EXPECT_EQ(proxy.StartDocFax(nullptr, text, cancelled), 1);
    EXPECT_EQ(text.size(), CDFaxHandlerProxy::kTextBufferSize);
}

TEST_F(FaxProxyTest, StartDocFaxExKeepsAFlatCopyOfTheBlock) {
    auto list = MultiText({u"abc", u"defg"});
    std::u16string comment = u"Urgent";
    std::u16string sender = u"Sales";
    g_lib.answerBlock.coverSheet = 1;
    g_lib.answerBlock.paperCode = 1;
    g_lib.answerBlock.destinationKind = 1;
    g_lib.answerBlock.senderSection = 1;
    g_lib.answerBlock.destinations = list.data();
    g_lib.answerBlock.comment = comment.data();
    g_lib.answerBlock.senderLine3 = sender.data();

    TestProxy proxy(&ui_, &data_);
    FaxAddressHolder holder;
    // Nine 64-bit words make the 72 bytes of a bare block, and the word type keeps the pointers
    // inside it aligned.
    holder.storage = std::make_unique<std::uint64_t[]>(9);
    holder.size = 72;  // an earlier copy, replaced
    std::string text;
    bool cancelled = false;
    ASSERT_EQ(proxy.StartDocFaxEx(nullptr, text, holder, cancelled), 1);
    EXPECT_EQ(text, "FAXDATA");
    EXPECT_EQ(g_lib.printer, reinterpret_cast<HANDLE>(0x1234));
    EXPECT_EQ(g_lib.flags & 0x4, 0x4u);
    // One successful prompt means exactly one release, made after the copy is taken.
    EXPECT_EQ(g_lib.freeCalls, 1);

    // The flat copy is the 72-byte block followed by its texts with their zeros: 20 bytes for the
    // list, (6 + 1) * 2 = 14 for "Urgent" and (5 + 1) * 2 = 12 for "Sales", 118 in all.
    ASSERT_EQ(holder.size, 72u + 20 + 14 + 12);
    const FaxAddressBlock* copy = holder.Block();
    const BYTE* base = reinterpret_cast<const BYTE*>(copy);
    EXPECT_EQ(copy->coverSheet, 1);
    EXPECT_EQ(copy->paperCode, 1);
    EXPECT_EQ(copy->destinationKind, 1);
    EXPECT_EQ(copy->senderSection, 1);
    // Each pointer must lead into the copy itself, packed without gaps: 72, then 72 + 20 = 92,
    // then 92 + 14 = 106. The text comparisons below could not prove this alone, because the
    // source strings are still alive.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(copy->destinations), base + 72);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(copy->comment), base + 92);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(copy->senderLine3), base + 106);
    EXPECT_EQ(std::u16string(copy->comment), comment);
    EXPECT_EQ(std::u16string(copy->senderLine3), sender);
    // A null text stays null and takes no room in the copy.
    EXPECT_EQ(copy->destinationText, nullptr);
    EXPECT_EQ(copy->senderLine1, nullptr);
    std::vector<std::u16string> destinations;
    ASSERT_TRUE(CDFaxHandlerProxy::GetDestinationList(holder, destinations));
    EXPECT_EQ(destinations, (std::vector<std::u16string>{u"abc", u"defg"}));
}

// StartDocFax runs without a folder key, but StartDocFaxEx gives up before calling the library.
TEST_F(FaxProxyTest, StartDocFaxExNeedsTheFolder) {
    TestProxy proxy(&ui_, &data_);
    proxy.folderKey.clear();
    std::string text;
    bool cancelled = false;
    FaxAddressHolder holder;
    EXPECT_EQ(proxy.StartDocFaxEx(nullptr, text, holder, cancelled), 0);
    EXPECT_EQ(g_lib.docExCalls, 0);

    // Without the model's strings there is no data folder to make.
    CDFaxHandlerProxy plain(&ui_, &data_);
    // Starts with a stale value to show that a failed PrepareFaxFolder clears the key instead of
    // leaving it alone.
    std::u16string key = u"old";
    plain.PrepareFaxFolder(key);
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(plain.StartDocFaxEx(nullptr, text, holder, cancelled), 0);
    EXPECT_EQ(g_lib.docExCalls, 0);
}

// Serves strings by id from a map, so a test can drop a single one; the other lookups find
// nothing.
class FolderStrings : public IResourceHandler {
  public:
    std::map<UINT, std::u16string> strings;
    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT id,
                                 std::u16string& text) override {
        const auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
    bool LoadString(const std::u16string&, UINT, std::u16string&) override { return false; }
};

TEST_F(FaxProxyTest, FaxFolderIsMadeAndRecordedUnderTheNamedKey) {
    FolderStrings strings;
    // The first two strings are joined into the folder path below the public documents, and the
    // third names the registry key that records it.
    strings.strings = {{20836, u"Kel Data"}, {26107, u"Fax"}, {20835, kFolderKey}};
    data_.SetResourceHandler(&strings);
    CDFaxHandlerProxy proxy(&ui_, &data_);
    std::u16string key;
    proxy.PrepareFaxFolder(key);
    EXPECT_EQ(key, kFolderKey);
    const std::u16string folder = u"C:\\Users\\Public\\Documents\\Kel Data\\Fax";
    EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    std::u16string recorded;
    EXPECT_TRUE(CCurrentUserRegAccess(kFolderKey).ReadString(u"", recorded));
    EXPECT_EQ(recorded, folder);
    proxy.PrepareFaxFolder(key);
    EXPECT_EQ(key, kFolderKey) << "an existing folder serves";

    std::string text;
    bool cancelled = false;
    FaxAddressHolder holder;
    EXPECT_EQ(proxy.StartDocFaxEx(nullptr, text, holder, cancelled), 1);
    EXPECT_EQ(g_lib.bufferIn, kFolderKey);

    strings.strings.erase(20835);  // no key to record it under
    proxy.PrepareFaxFolder(key);
    // The folder still exists at this point, but without a key name the result is empty, which
    // callers take as no folder.
    EXPECT_TRUE(key.empty());
}

TEST(FaxAddressBlockCopy, SizesAndLayout) {
    std::u16string three = u"abc";
    FaxAddressBlock block{};
    block.destinationText = three.data();
    // 72 + (3 + 1) * 2 = 80, so a buffer of 79 bytes is refused and one of 80 is just enough.
    EXPECT_EQ(CDFaxHandlerProxy::GetAddressBlockSize(&block), 80u);
    // Aligned to 8 because the copied block, with its pointers, sits at the very start of the
    // buffer.
    alignas(8) BYTE buffer[80];
    EXPECT_FALSE(CDFaxHandlerProxy::CopyAddressBlock(&block, buffer, 79));
    ASSERT_TRUE(CDFaxHandlerProxy::CopyAddressBlock(&block, buffer, sizeof(buffer)));
    const auto* copy = reinterpret_cast<const FaxAddressBlock*>(buffer);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(copy->destinationText), buffer + 72);
    EXPECT_EQ(std::u16string(copy->destinationText), three);

    auto list = MultiText({u"abc", u"defg"});
    EXPECT_EQ(CDFaxHandlerProxy::MultiStringBytes(list.data()), 20u);
    EXPECT_EQ(CDFaxHandlerProxy::MultiStringBytes(nullptr), 0u);
    const FaxAddressBlock none{};
    EXPECT_EQ(CDFaxHandlerProxy::GetAddressBlockSize(&none), 72u);

    FaxAddressHolder empty;
    std::vector<std::u16string> destinations{u"stale"};
    // An empty holder gives false and also clears the output, so no old destinations are left
    // behind.
    EXPECT_FALSE(CDFaxHandlerProxy::GetDestinationList(empty, destinations));
    EXPECT_TRUE(destinations.empty());
}

// The library's texts are measured within limits before they size the copy.
TEST(FaxAddressBlockCopy, TextsBeyondTheLimitsAreNotCopied) {
    std::u16string longText(CDFaxHandlerProxy::kMaxBlockText + 1, u'a');
    std::u16string atLimit(CDFaxHandlerProxy::kMaxBlockText, u'a');
    FaxAddressBlock block{};
    block.comment = atLimit.data();
    // The limit counts characters without the closing zero: a text of exactly kMaxBlockText passes
    // and takes one more unit for its zero.
    EXPECT_EQ(CDFaxHandlerProxy::GetAddressBlockSize(&block),
              72u + (CDFaxHandlerProxy::kMaxBlockText + 1) * 2);
    block.comment = longText.data();
    // One text too long makes the whole size 0. That cannot be mistaken for a real size, since
    // even an empty block measures 72.
    EXPECT_EQ(CDFaxHandlerProxy::GetAddressBlockSize(&block), 0u);
    alignas(8) BYTE buffer[256];
    EXPECT_FALSE(CDFaxHandlerProxy::CopyAddressBlock(&block, buffer, sizeof(buffer)));

    std::vector<char16_t> many;
    // The <= is deliberate: it adds kMaxDestinations + 1 entries, one over the limit.
    for (size_t i = 0; i <= CDFaxHandlerProxy::kMaxDestinations; ++i)
        many.insert(many.end(), {u'1', 0});
    many.push_back(0);
    EXPECT_EQ(CDFaxHandlerProxy::MultiStringBytes(many.data()), 0u);
    FaxAddressBlock listed{};
    listed.destinations = many.data();
    // MultiStringBytes gives 0 both for a null list and for one that is too long, but the block
    // size tells them apart: a null list still gives 72, this one 0.
    EXPECT_EQ(CDFaxHandlerProxy::GetAddressBlockSize(&listed), 0u);
}

// The prompt itself succeeded, so the answer stays 1 although no block was kept. A return of 1
// therefore does not promise a block, and callers must check holder.Block() for null.
TEST_F(FaxProxyTest, OverlongBlockAnswerLeavesNoCopy) {
    std::u16string longText(CDFaxHandlerProxy::kMaxBlockText + 1, u'a');
    g_lib.answerBlock.comment = longText.data();
    TestProxy proxy(&ui_, &data_);
    std::string text;
    bool cancelled = false;
    FaxAddressHolder holder;
    EXPECT_EQ(proxy.StartDocFaxEx(nullptr, text, holder, cancelled), 1);
    EXPECT_EQ(holder.size, 0u);
    EXPECT_EQ(holder.Block(), nullptr);
    EXPECT_EQ(g_lib.freeCalls, 1) << "the library's texts are released all the same";
}
