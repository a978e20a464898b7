#include "ui/docevent/accounting_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/base64_scrambler.h"
#include "framework/base/system/addin_library.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "platform/com.h"
#include "platform/library.h"
#include "platform/window.h"
#include "resfile.h"
#include "support/test_machine.h"
#include "ui/docevent/accounting_tool_standin.h"

using namespace Zqpf;

namespace {

namespace fs = std::filesystem;

using toolstandin::kToolPath;
using toolstandin::Living;
using toolstandin::MultiSz;
using toolstandin::Script;
using toolstandin::SplitMultiSz;
using toolstandin::ToolScript;

// ---- Fixture ---------------------------------------------------------------------------

void SetField(WCHAR* field, size_t capacity, const std::u16string& text) {
    // Strictly less, because one place must stay for the terminator. A fatal assertion in a helper
    // returns from the helper only, so the test itself would go on with the field unset.
    ASSERT_LT(text.size(), capacity);
    // The capacity counts characters, hence the factor. Clearing the whole field also supplies the
    // terminator, which the copy below leaves out.
    std::memset(field, 0, capacity * sizeof(WCHAR));
    std::memcpy(field, text.data(), text.size() * sizeof(WCHAR));
}
std::u16string Field(const WCHAR* field, size_t capacity) {
    // The bound is tested before the character, so a field with no terminator is not read past its
    // end; it reports a failure and comes back at full capacity.
    size_t n = 0;
    while (n < capacity && field[n] != 0) ++n;
    EXPECT_LT(n, capacity) << "field not terminated";
    return std::u16string(field, n);
}

// The record as the caller had it before the tool answered.
ToolAccountRecord EarlierRecord() {
    // Everything beyond the three texts is zero, and the three texts differ, so a test can tell
    // exactly which field the client replaced or kept.
    ToolAccountRecord record{};
    SetField(record.userId, kToolUserIdChars, u"olduser");
    SetField(record.password, kToolPasswordChars, u"oldpass");
    SetField(record.accountId, kToolAccountIdChars, u"oldacct");
    return record;
}

// Gives each test its own machine directory, a real parent window and a fresh script, and checks
// at the end that the client let go of each COM object it obtained.
class AccountingClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The script is one static object for the whole process, so without this the answers and
        // notes of the previous test would carry over.
        Script() = ToolScript{};
        ResetCoreSettings();
        parent_ = PfCreateWindow(nullptr, nullptr);
    }
    void TearDown() override {
        if (parent_ != nullptr) DestroyWindow(parent_);
        FreeAddin();
        toolstandin::UninstallTool();
        // Living() counts tools and factories together, so one missing Release of either kind
        // fails the test that caused it.
        EXPECT_EQ(Living(), 0) << "the tool or its factory was not released";
    }

    // Not part of SetUp, because one test needs to start with no tool registered.
    void InstallTool() { toolstandin::InstallTool(machine_.root()); }

    // An add-in library (a resource library named by string 2 of the resource
    // module) whose string 8308 is `languageText`, or that has no string 8308.
    void InstallAddin(const std::u16string& baseName, const std::u16string* languageText) {
        // A test may install several add-ins in turn; the modules of the previous one are dropped
        // before new ones are set.
        FreeAddin();
        pfres::ResourceContent names;
        // The driver's resource library carries only the add-in's base name; the add-in itself is
        // a second file, written further down under that name.
        names.strings.push_back(pfres::StringItem{kAddinLibraryNameString, 0, baseName});
        WriteResource("Driver/" + Narrow(baseName) + "res.dll", names);
        // Loaded as a data file, so the resources can be read without any code of the library
        // running. WriteHostFile has put it where this C: path leads.
        resources_ = LoadLibraryExW((u"C:\\Driver\\" + baseName + u"res.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(resources_, nullptr);
        SetCoreResourceModule(resources_);
        SetAddinFolder(u"C:\\Addins\\");
        pfres::ResourceContent addin;
        if (languageText != nullptr)
            addin.strings.push_back(pfres::StringItem{kToolLanguageIdString, 0, *languageText});
        // Written even when there is no language text, so a null pointer means a library that
        // lacks the string, not a library that is absent.
        WriteResource("Addins/" + Narrow(baseName) + ".qjf", addin);
    }
    void FreeAddin() {
        if (HMODULE addin = GetAddinLibrary()) FreeLibrary(addin);
        // The core was handed resources_ as its resource module, so its settings are reset before
        // that module is freed. Nulling the member keeps TearDown from freeing it a second time.
        ResetCoreSettings();
        if (resources_ != nullptr) FreeLibrary(resources_);
        resources_ = nullptr;
    }

    // The caller's side: CoInitialize, then the client; afterwards the
    // thread's apartment must be back where it was.
    bool Run(ToolAccountRecord& record, bool scramble, bool& cancelled) {
        // S_OK is the answer for a thread's first initialisation only, so this also demands that
        // no earlier run left the apartment open. The matching CoUninitialize is expected from the
        // client, not made here.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CAccountingToolClient client;
        client.scramblePassword = scramble;
        client.account = &record;
        // Run presets the flag itself, so whatever value the calling test gave it does not matter.
        cancelled = true;  // the client must clear it
        const bool filled = client.AcquireAccountInfo(parent_, &cancelled);
        EXPECT_EQ(client.tool, nullptr);
        // A thread still initialised would answer S_FALSE here. The probe adds a level of its own,
        // which is taken back before the result is judged.
        const HRESULT probe = CoInitialize(nullptr);
        CoUninitialize();
        EXPECT_EQ(probe, S_OK) << "the caller's CoInitialize was not balanced";
        return filled;
    }

    void WriteHostFile(const std::string& relative, const std::string& content) {
        // The directory "c" under the machine's root stands for drive C:, so "Driver/x" is seen by
        // the client as C:\Driver\x.
        const fs::path path = fs::path(machine_.root()) / "c" / relative;
        fs::create_directories(path.parent_path());
        // Binary mode keeps resource bytes from being changed as line ends. The temporary stream
        // closes with the statement, so the file is complete when the caller loads it.
        std::ofstream(path, std::ios::binary) << content;
    }
    void WriteResource(const std::string& relative, const pfres::ResourceContent& content) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(pfres::WriteResourceFile(content, bytes));
        WriteHostFile(relative, std::string(bytes.begin(), bytes.end()));
    }
    static std::string Narrow(const std::u16string& text) {
        // Each UTF-16 unit is cut to one char, which is right only for the ASCII names used here.
        return std::string(text.begin(), text.end());
    }

    TestMachine machine_;
    HMODULE resources_ = nullptr;
    HWND parent_ = nullptr;
};

// The password as the record keeps it, decoded back to its plain bytes.
std::string Unscramble(const std::u16string& stored) {
    // Base64 text is plain ASCII, so narrowing loses nothing.
    const std::string text(stored.begin(), stored.end());
    BYTE decoded[64] = {};
    int count = 0;
    // Both steps answer 0 on success. The bracketed texts match no expected password, so a failed
    // comparison shows which step went wrong.
    if (Base64Decode(text.data(), static_cast<int>(text.size()), decoded, &count,
                     static_cast<int>(sizeof(decoded))) != 0)
        return "<bad base64>";
    BYTE plain[64] = {};
    int plainCount = 0;
    // The same function that scrambles is used to get the plain bytes back, so the tests rely on
    // it being its own inverse.
    if (ScrambleBytes(decoded, count, plain, &plainCount, static_cast<int>(sizeof(plain))) != 0)
        return "<bad scramble>";
    return std::string(reinterpret_cast<const char*>(plain), static_cast<size_t>(plainCount));
}

bool Contains(const std::string& haystack, const std::string& needle) {
    // The search runs over the full length and does not stop at NUL bytes, which raw records and
    // UTF-16 text contain.
    return haystack.find(needle) != std::string::npos;
}

}  // namespace

// ---- The field descriptions --------------------------------------------------------------

TEST(AccountFieldAttributes, CodeRangeByFirstFlagInOrderThenLengthThenEmptyRule) {
    // One flag picks the code range and 0x20 alone decides the empty rule: 0x31 takes its range
    // from 0x1 and NullValid=False from 0x20, while 0x10 adds nothing, as 0x12 reads like 0x2.
    // Without a range flag the CodeRange entry is left out. The largest DWORD must be printed
    // unsigned.
    const struct {
        DWORD flags, minLength, maxLength;
        std::vector<std::string> expected;
    } cases[] = {
        {0x31,
         1,
         32,
         {"CodeRange=0x20-0x7e,0xa1-0xdf,0x8140-0xfcfc", "ValidLength=1-32", "NullValid=False"}},
        {0x2, 4, 12, {"CodeRange=0x20-0x7e", "ValidLength=4-12", "NullValid=True"}},
        {0x12, 0, 32, {"CodeRange=0x20-0x7e", "ValidLength=0-32", "NullValid=True"}},
        // 0x4 comes before 0x2, and 0x1 before all.
        {0x6, 0, 1, {"CodeRange=0xa0-0xff", "ValidLength=0-1", "NullValid=True"}},
        {0xF,
         0,
         1,
         {"CodeRange=0x20-0x7e,0xa1-0xdf,0x8140-0xfcfc", "ValidLength=0-1", "NullValid=True"}},
        {0x8, 2, 3, {"CodeRange=0x30-0x39", "ValidLength=2-3", "NullValid=True"}},
        {0x20, 0, 4294967295u, {"ValidLength=0-4294967295", "NullValid=False"}},
        {0x0, 0, 0, {"ValidLength=0-0", "NullValid=True"}},
    };
    for (const auto& c : cases) {
        Zqps::CMultiSzA list;
        // The builder has to replace the list's content; an entry left from before would show up
        // as an extra string.
        ASSERT_TRUE(list.Add("stale"));
        ASSERT_TRUE(BuildAccountFieldAttributes(c.flags, c.minLength, c.maxLength, list));
        EXPECT_EQ(SplitMultiSz(list.Buffer()), c.expected) << "flags " << c.flags;
    }
}

// ---- The tool missing ----------------------------------------------------------------------

TEST_F(AccountingClientTest, ToolThatCannotBeMadeFailsWithoutCancelAndBalancesCoInitialize) {
    // Not registered; registered but its file gone; its factory refusing.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        if (way == 1) {
            // Only the registration is made and no file is written, so the class is found but its
            // library cannot be loaded.
            ASSERT_EQ(PfRegisterInprocServer(kAccountingToolClsid, kToolPath), ERROR_SUCCESS);
        } else if (way == 2) {
            InstallTool();
            // The factory returns this before it makes a tool, so the client gets as far as the
            // factory and still ends with no object.
            Script().createAnswer = E_OUTOFMEMORY;
        }
        // An outer level and the caller's own: exactly one must be undone.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // S_FALSE is a success that still counts as a level and needs its own CoUninitialize.
        ASSERT_EQ(CoInitialize(nullptr), S_FALSE);
        ToolAccountRecord record = EarlierRecord();
        CAccountingToolClient client;
        client.scramblePassword = true;
        client.account = &record;
        bool cancelled = true;
        EXPECT_FALSE(client.AcquireAccountInfo(parent_, &cancelled));
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(client.tool, nullptr);
        EXPECT_EQ(Field(record.userId, kToolUserIdChars), u"olduser");
        EXPECT_EQ(Field(record.password, kToolPasswordChars), u"oldpass");
        EXPECT_EQ(Field(record.accountId, kToolAccountIdChars), u"oldacct");
        EXPECT_EQ(Script().queries, 0);
        // One level left: a probe nests (had two been undone it would be the
        // first), and after the outer one the apartment is gone (had none been
        // undone the probe would still nest).
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        // One call for the probe and one for the outer level. The S_OK that follows proves the
        // count had reached zero.
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }
}

// The tool is installed here, so the absence of any creation comes from the missing record and not
// from a failed lookup.
TEST_F(AccountingClientTest, NoRecordOrNoToolAsksNothing) {
    InstallTool();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CAccountingToolClient client;
    bool cancelled = true;
    EXPECT_FALSE(client.AcquireAccountInfo(parent_, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Script().creations, 0);
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "balanced without a record too";
    CoUninitialize();

    ToolAccountRecord record = EarlierRecord();
    client.account = &record;
    // Called directly, past AcquireAccountInfo, which is what makes the tool; the client's tool
    // pointer is therefore still null.
    EXPECT_FALSE(client.QueryAccountFields(parent_, &cancelled)) << "no tool object";
    EXPECT_TRUE(Script().defined.empty());
}

// ---- The dialogue with a tool --------------------------------------------------------------

TEST_F(AccountingClientTest, DescribesTheThreeFieldsThenPromptsOverTheParentWindow) {
    InstallTool();
    // Answers come back as one multi-string of name=value entries, each ended by a NUL and the
    // whole list by another.
    Script().answer = MultiSz({"UserID=abc", "Password=pass", "AccountID=77"});
    ToolAccountRecord record = EarlierRecord();
    bool cancelled = true;
    ASSERT_TRUE(Run(record, false, cancelled));
    EXPECT_FALSE(cancelled);

    EXPECT_EQ(Script().languageIds, std::vector<std::int32_t>{0}) << "no add-in library";
    using Defined = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // Vectors compare in order, so this fixes the order of the fields as well as that of the
    // attributes inside each.
    EXPECT_EQ(
        Script().defined,
        (Defined{{"UserID",
                  {"CodeRange=0x20-0x7e,0xa1-0xdf,0x8140-0xfcfc", "ValidLength=1-32",
                   "NullValid=False"}},
                 {"Password", {"CodeRange=0x20-0x7e", "ValidLength=4-12", "NullValid=True"}},
                 {"AccountID", {"CodeRange=0x20-0x7e", "ValidLength=0-32", "NullValid=True"}}}));
    EXPECT_EQ(Script().queries, 1);
    // The names are passed as a multi-string too, in the order in which the fields were described.
    EXPECT_EQ(Script().queriedNames, (std::vector<std::string>{"UserID", "Password", "AccountID"}));
    EXPECT_EQ(Script().parent, parent_);
    EXPECT_EQ(Script().answerSize, 1024u);

    EXPECT_EQ(Field(record.userId, kToolUserIdChars), u"abc");
    EXPECT_EQ(Field(record.password, kToolPasswordChars), u"pass") << "not scrambled when off";
    EXPECT_EQ(Field(record.accountId, kToolAccountIdChars), u"77");
}

TEST_F(AccountingClientTest, LanguageIdIsTheAddinsString8308AsADecimalNumber) {
    InstallTool();
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 17 (Japanese)" gives 17. No digits, a negative number or one too large gives 0.
    const std::u16string texts[] = {u"1041", u"  17 (Japanese)", u"abc", u"-5", u"99999999999"};
    const std::int32_t expected[] = {1041, 17, 0, 0, 0};
    // One round more than there are texts: five with a string, then the sixth with none. The names
    // run from AddinA to AddinF, so each round loads a different library.
    for (size_t i = 0; i <= std::size(texts); ++i) {
        // The last round: an add-in library without string 8308.
        const std::u16string name = u"Addin" + std::u16string(1, char16_t(u'A' + i));
        InstallAddin(name, i < std::size(texts) ? &texts[i] : nullptr);
        // The script is kept between rounds, so the noted ids are cleared for the check to see
        // just this round's single call.
        Script().languageIds.clear();
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = false;
        // The scripted answer is empty and the prompt succeeds, which counts as filled although no
        // field is named.
        EXPECT_TRUE(Run(record, true, cancelled));
        EXPECT_EQ(Script().languageIds,
                  std::vector<std::int32_t>{i < std::size(texts) ? expected[i] : 0})
            << "round " << i;
    }
}

TEST_F(AccountingClientTest, RefusedFieldEndsTheDialogueBeforeThePrompt) {
    InstallTool();
    const char* fields[] = {"UserID", "Password", "AccountID"};
    for (size_t refused = 0; refused < std::size(fields); ++refused) {
        SCOPED_TRACE(fields[refused]);
        Script() = ToolScript{};
        // A refusal is any answer other than 0; the password is refused with a negative number and
        // the other two with a positive one.
        Script().defineAnswers[fields[refused]] = refused == 1 ? -1 : 2;
        // Scripted although no prompt is expected: a client that asked anyway would put "abc" in
        // place of "olduser".
        Script().answer = MultiSz({"UserID=abc"});
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = true;
        EXPECT_FALSE(Run(record, true, cancelled));
        EXPECT_FALSE(cancelled);
        // The refused field itself is noted too: refusing Password, at index 1, leaves two
        // entries.
        EXPECT_EQ(Script().defined.size(), refused + 1) << "no field after the refused one";
        EXPECT_EQ(Script().queries, 0);
        EXPECT_EQ(Field(record.userId, kToolUserIdChars), u"olduser");
    }
}

TEST_F(AccountingClientTest, CancelledOrFailedPromptLeavesTheRecord) {
    InstallTool();
    // Only 1 means that the user cancelled. Any other nonzero answer, negative or positive, is a
    // failure and must clear the flag.
    const struct {
        LONG answer;
        bool cancelled;
    } cases[] = {{1, true}, {2, false}, {-1, false}, {0x7FFFFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Script() = ToolScript{};
        Script().queryAnswer = c.answer;
        // What a tool leaves in the buffer of a failed prompt is not an answer.
        Script().answer = MultiSz({"UserID=abc", "Password=secret1", "AccountID=9"});
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = !c.cancelled;
        EXPECT_FALSE(Run(record, true, cancelled));
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(Field(record.userId, kToolUserIdChars), u"olduser");
        EXPECT_EQ(Field(record.password, kToolPasswordChars), u"oldpass");
        EXPECT_EQ(Field(record.accountId, kToolAccountIdChars), u"oldacct");
    }
}

// ---- The answers ---------------------------------------------------------------------------

TEST_F(AccountingClientTest, EachAnswerIsCopiedOnlyWhenItFitsItsField) {
    InstallTool();
    const std::string u32(32, 'u'), u33(33, 'u'), a32(32, 'a'), a33(33, 'a');
    // The limits are the field sizes less the terminator. An entry with an empty value empties its
    // field, a missing entry keeps the old text, and a value too long is dropped whole rather than
    // cut. A name counts only at the start of an entry and directly before '='.
    const struct {
        const char* what;
        std::vector<std::string> answer;
        std::u16string userId, password, accountId;
    } cases[] = {
        {"user ID, empty account ID, no password",
         {"UserID=abc", "AccountID="},
         u"abc",
         u"oldpass",
         u""},
        {"32 bytes fit, 33 do not",
         {"UserID=" + u32, "AccountID=" + a33},
         std::u16string(32, u'u'),
         u"oldpass",
         u"oldacct"},
        {"33-byte user ID, 32-byte account ID",
         {"UserID=" + u33, "AccountID=" + a32},
         u"olduser",
         u"oldpass",
         std::u16string(32, u'a')},
        {"16-byte plain password fits, as the field's 17 characters allow",
         {"Password=" + std::string(16, 'p')},
         u"olduser",
         std::u16string(16, u'p'),
         u"oldacct"},
        {"17-byte plain password",
         {"Password=" + std::string(17, 'p')},
         u"olduser",
         u"oldpass",
         u"oldacct"},
        {"no answers at all", {}, u"olduser", u"oldpass", u"oldacct"},
        {"names only inside values",
         {"X=UserID=evil", "Note=AccountID"},
         u"olduser",
         u"oldpass",
         u"oldacct"},
        // Typed values that look like field names hide nothing.
        {"a user ID \"Password\" and a password \"AccountID=x\"",
         {"UserID=Password", "Password=AccountID=x", "AccountID=real"},
         u"Password",
         u"AccountID=x",
         u"real"},
        {"first of two answers", {"UserID=one", "UserID=two"}, u"one", u"oldpass", u"oldacct"},
        {"key without separator", {"UserID", "AccountIDx=1"}, u"olduser", u"oldpass", u"oldacct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With no strings MultiSz gives a single NUL, which reads as an empty list.
        Script().answer = MultiSz(c.answer);
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = true;
        // True means that the prompt succeeded, not that a field changed; it holds for the rows
        // where all three stay as they were.
        EXPECT_TRUE(Run(record, false, cancelled));
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(Field(record.userId, kToolUserIdChars), c.userId);
        EXPECT_EQ(Field(record.password, kToolPasswordChars), c.password);
        EXPECT_EQ(Field(record.accountId, kToolAccountIdChars), c.accountId);
    }
}

TEST_F(AccountingClientTest, AnswerBufferWithoutAnyTerminatorIsReadWithinItsSize) {
    InstallTool();
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        // The first round has no entry at all, only one run of 'x'. The second has one good entry
        // followed by one that never ends.
        Script().fillWholeBuffer = way == 0;
        // A last answer that runs to the end of the buffer without its NUL.
        std::string answer = MultiSz({"AccountID=1"});
        // MultiSz ends with two NULs. Dropping the last one turns the end of the list into the
        // start of the next entry, "UserID=".
        answer.pop_back();
        answer += "UserID=";
        // Padded to the full buffer size, so no NUL follows. A reader using plain string functions
        // would run past the buffer here.
        answer.resize(kToolAnswerBytes, 'z');
        Script().answer = answer;
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = true;
        EXPECT_TRUE(Run(record, true, cancelled));
        EXPECT_EQ(Field(record.userId, kToolUserIdChars), u"olduser") << "too long";
        // The complete entry before the unterminated one must still be taken in the second round.
        EXPECT_EQ(Field(record.accountId, kToolAccountIdChars), way == 0 ? u"oldacct" : u"1");
    }
}

TEST_F(AccountingClientTest, ShorterAnswerLeavesNothingOfTheEarlierValueBehindItsEnd) {
    InstallTool();
    Script().answer = MultiSz({"UserID=ab", "Password=xy"});
    ToolAccountRecord record{};
    // Filled up to the last place before the terminator, so that anything left behind is visible.
    SetField(record.userId, kToolUserIdChars, std::u16string(32, u'Q'));
    SetField(record.password, kToolPasswordChars, std::u16string(16, u'Q'));
    bool cancelled = false;
    ASSERT_TRUE(Run(record, false, cancelled));
    // Index 2 is the first place after "ab" and "xy". The loops go to the end of the fields
    // because Field() stops at the first NUL and would miss remains behind it.
    for (size_t i = 2; i < kToolUserIdChars; ++i) EXPECT_EQ(record.userId[i], 0) << i;
    for (size_t i = 2; i < kToolPasswordChars; ++i) EXPECT_EQ(record.password[i], 0) << i;
}

// ---- The password ----------------------------------------------------------------------------

TEST_F(AccountingClientTest, ScrambledPasswordIsStoredAsBase64ThatFitsTheField) {
    InstallTool();
    // Base64 takes four characters for every three bytes begun: 4 bytes give 8, 11 and 12 give 16,
    // and 13 would need 20, more than the 16 that fit beside the terminator.
    const struct {
        std::string password;
        size_t storedLength;  // 0: the field keeps "oldpass"
    } cases[] = {
        {"pass", 8},
        {"twelve-chars", 16},  // exactly fills the field with its terminator
        {"12345678901", 16},
        {"thirteen-char", 0},  // its Base64 form would not fit
        {std::string(16, 's'), 0},
        {std::string(17, 's'), 0},  // too long even as plain text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.size());
        Script().answer = MultiSz({"UserID=abc", "Password=" + c.password});
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = true;
        EXPECT_TRUE(Run(record, true, cancelled));
        const std::u16string stored = Field(record.password, kToolPasswordChars);
        if (c.storedLength == 0) {
            // A password that does not fit leaves the old one in place, neither cut short nor
            // stored unscrambled, while the run still succeeds.
            EXPECT_EQ(stored, u"oldpass");
            continue;
        }
        EXPECT_EQ(stored.size(), c.storedLength);
        EXPECT_EQ(Unscramble(stored), c.password);
        // The plain text is nowhere in the record, as narrow or wide text.
        const std::string bytes(reinterpret_cast<const char*>(&record), sizeof(record));
        // The record holds WCHARs, so the plain text has to be looked for in UTF-16 as well. The
        // search covers the raw bytes of the whole record, including what lies behind terminators.
        const std::u16string wide(c.password.begin(), c.password.end());
        EXPECT_FALSE(Contains(bytes, c.password));
        EXPECT_FALSE(Contains(
            bytes, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)));
    }
}

TEST_F(AccountingClientTest, EmptyScrambledPasswordEmptiesTheFieldAndMissingOneKeepsIt) {
    InstallTool();
    for (const bool present : {true, false}) {
        // An empty value is an answer and a missing entry is not: "Password=" clears the field
        // even with scrambling on, while "UserID=abc" alone keeps it.
        Script().answer = present ? MultiSz({"Password="}) : MultiSz({"UserID=abc"});
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = true;
        EXPECT_TRUE(Run(record, true, cancelled));
        EXPECT_EQ(Field(record.password, kToolPasswordChars), present ? u"" : u"oldpass");
        if (present) {
            // Every character is checked, since zeroing just the first would leave "ldpass"
            // readable in the record.
            for (WCHAR c : record.password) EXPECT_EQ(c, 0);
        }
    }
}

TEST_F(AccountingClientTest, AnswersNeverReachTheLogOrAnyFileOfTheMachine) {
    InstallTool();
    // The core log on at its lowest threshold, and an add-in library that
    // cannot be loaded, so that the log does get written.
    InstallAddin(u"Missing", nullptr);
    // The add-in is still named and its folder still set, so the client tries to load it and
    // fails.
    fs::remove(fs::path(machine_.root()) / "c" / "Addins" / "Missing.qjf");
    // These follow InstallAddin on purpose, because that resets the core settings through
    // FreeAddin.
    SetCoreLogFileName(u"core");
    SetCoreLogThreshold(1);
    // Ten bytes are few enough to be stored scrambled as well, so on success the password goes
    // through all the steps. The odd text is unlikely to occur in any file by chance.
    const std::string secret = "Zx9#secret";
    // Success, cancel and failure each take a different way out of the client, and the buffer
    // holds the password in all three.
    for (const LONG answer : {kAccountingToolOk, kAccountingToolCancelled, LONG{5}}) {
        Script().queryAnswer = answer;
        Script().answer = MultiSz({"UserID=abc", "Password=" + secret, "AccountID=acc"});
        ToolAccountRecord record = EarlierRecord();
        bool cancelled = false;
        Run(record, true, cancelled);
    }
    bool sawLog = false;
    const std::u16string wide(secret.begin(), secret.end());
    const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    // Searches the whole machine directory rather than the log alone, so a temporary or dump file
    // would be found too.
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Noted so that the test cannot pass merely because no log was written.
        sawLog = sawLog || entry.path().filename() == "core.log";
        EXPECT_FALSE(Contains(text.str(), secret)) << entry.path();
        // Text logged as UTF-16 would not match the narrow search above.
        EXPECT_FALSE(Contains(text.str(), wideBytes)) << entry.path();
    }
    EXPECT_TRUE(sawLog) << "the log was on";
}
