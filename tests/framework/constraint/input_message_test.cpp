// Every numbered input and confirmation message rendered against a stub
// string library: the caption and text numbers it uses, its box type, the
// texts it inserts in their order, and the answer it gives back.

#include "framework/constraint/input_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "fake_manager.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/library.h"
#include "platform/msgbox.h"

namespace {

using namespace Zqpf;

// Shows constraint messages against a stub string library and compares the recorded message box
// with the expected one. The fixture joins a fake manager, which supplies limits and display
// names, and the numbered strings in one data manager, and Make passes that to each message. Check
// then queues a button, runs the message and takes the recorded boxes, in that order. Further
// tests cover the form limit's source and the creator's choice of message class. The last test
// checks the built sample library against the same insert counts that the stub uses.
const std::u16string kLibrary = u"lc450str.dll";

// Number N reads "[N]", followed inside the brackets by one insert for each
// argument the message gives N ("[4017 %1 %2 %3 %4]"): a wrong count shows
// as a missing or short part.
class NumberedStrings : public IResourceHandler {
  public:
    // Maps a text number to its number of inserts; a number that is absent takes none. The sample
    // library test starts from this same map, so a changed count has to hold for the stub's
    // messages and for the real texts.
    std::map<UINT, int> inserts = {
        {4012, 2}, {4017, 4}, {4019, 2}, {4021, 2}, {4023, 1}, {4025, 3},  {4027, 3},
        {4031, 3}, {4039, 2}, {4068, 3}, {4070, 4}, {4078, 1}, {4080, 1},  {4082, 1},
        {4088, 1}, {4096, 2}, {4098, 1}, {4105, 2}, {4106, 2}, {4126, 3},  {4132, 2},
        {4134, 2}, {4140, 2}, {4141, 1}, {4143, 2}, {4147, 2}, {23085, 1}, {4076, 1}};

    HMODULE FindModule(const std::u16string&, UINT, LPCWSTR) override { return nullptr; }
    void SetFolder(const std::u16string&) override {}
    // Reports no text, which leaves LoadString as the stub's one source of strings.
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    bool LoadString(const std::u16string& list, UINT id, std::u16string& text) override {
        // A message that asks with another library name gets no text, so the name passed to its
        // constructor is tested along with the numbers.
        if (list != kLibrary) return false;
        // For example, 4019 has two inserts and becomes "[4019 %1 %2]", while 4040 has none and
        // becomes "[4040]".
        text = u"[" + Utf8ToWide(std::to_string(id));
        const auto it = inserts.find(id);
        // The end check stands first in the condition because a number without inserts has no
        // entry whose count could be read.
        for (int i = 1; it != inserts.end() && i <= it->second; ++i) {
            text += u" %" + Utf8ToWide(std::to_string(i));
        }
        text += u"]";
        return true;
    }
};

// Display names are the keywords, except that "Hidden" has none and the
// names with message variants.
class Manager : public csttest::FakeManager {
  public:
    // Carriage returns separate the default name from pairs of a key and a text. For "VariantDoc"
    // the tests expect "Body A" when no key is given and "Body K" for "KEY", with the ampersand
    // removed.
    std::map<std::string, std::u16string> variants = {
        {"VariantDoc", u"Default\rA\rBody A\rKEY\rBody &K"},
        {"RetrieveDocType", u"Kind\rCMB_D005_RetrieveDocType\rStored &kind"},
        {"RetrieveDocName", u"Name\rEDT_D005_RetrieveDocName\rDocument &name"}};

    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        // Refused without touching the name. The tests use this for both outcomes: a hidden
        // feature in a list of pairs is left out, and a hidden feature in the message's title
        // suppresses the whole box.
        if (feature == "Hidden") return false;
        // Names with variants are returned raw, separators included, so that picking the variant
        // is left to the message under test.
        const auto it = variants.find(feature);
        if (it != variants.end()) {
            name = it->second;
            return true;
        }
        return FakeManager::GetFeatureDisplayNameStr(feature, name);
    }
};

class InputMessageTest : public ::testing::Test {
  protected:
    InputMessageTest() {
        // The queued answers and the recorded boxes are reached through free functions, not
        // through this fixture, so they are reset on both ends to keep one test's boxes out of the
        // next.
        PfResetMessageBoxes();
        // Limits of 1 and 63 make the half distinguishable too: message 24 shows 1, 63 and 31, the
        // integer half of 63.
        manager_.SetFeatureAttribute("DocName", "*MinLength:", {"1"});
        manager_.SetFeatureAttribute("DocName", "*MaxLength:", {"63"});
        // Message 48 combines both form features: 3 and 100 from the folder, 50 as half of 100,
        // then 31 from the form name.
        manager_.SetFeatureAttribute("FormFolder", "*MinLength:", {"3"});
        manager_.SetFeatureAttribute("FormFolder", "*MaxLength:", {"100"});
        manager_.SetFeatureAttribute("FormName", "*MaxLength:", {"31"});
        // The option list can stay empty because message 36 shows the present option,
        // "Confidential".
        manager_.AddFeature("wmName", {}, "Confidential");
        // Off makes message 100 use the local form limit; FormLimitFollowsTheSharingSetting
        // switches it to On.
        manager_.AddFeature("ShareCustomForm", {"On", "Off"}, "Off");
        // The two limits differ so that the number in the box shows which keyword was read: 5 for
        // local forms, 20 for common ones.
        manager_.SetGlobal("*MaxLocalForm:", "5");
        manager_.SetGlobal("*MaxCommonForm:", "20");
        // The data manager receives addresses of fixture members, so both are declared before it
        // and outlive it.
        data_.SetDeviceModelMgr(&manager_);
        data_.SetResourceHandler(&strings_);
    }
    ~InputMessageTest() override { PfResetMessageBoxes(); }

    // Builds a message with the three leading arguments that the messages here share, followed by
    // the message's own. The result is a temporary that lives to the end of the full expression,
    // long enough for the Show call chained onto it.
    template <typename T, typename... Fields>
    T Make(Fields&&... fields) {
        return T(&data_, kLibrary, nullptr, std::forward<Fields>(fields)...);
    }

    TestMachine machine_;
    Manager manager_;
    NumberedStrings strings_;
    CDataMgr data_;
};

// One row of a table: how to show a message and what must come of it. The call is stored as a
// function so that Check can reset the boxes and queue the button before the message runs.
struct Expected {
    const char* message;
    std::function<int()> show;  // the answer, a bool as 0 or 1
    int button;                 // queued for the box
    std::u16string caption;     // empty: no box at all
    std::u16string text;
    UINT type;
    int answer;
};

// Runs one case from a clean state and compares both the answer and the single box. The trace adds
// the message's name to a failure, as many rows share these lines.
void Check(const Expected& e) {
    SCOPED_TRACE(e.message);
    // Also drops an answer left over from a case that showed no box; otherwise the next box would
    // receive the wrong button.
    PfResetMessageBoxes();
    // Has to come before show(), because the box takes its answer while the message is running.
    PfQueueMessageBoxAnswer(e.button);
    EXPECT_EQ(e.show(), e.answer);
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    // A case without a box still had its answer compared above, which shows that a suppressed
    // message returns 0 although a button was queued.
    if (e.caption.empty()) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    // Guards the index accesses below. A failure leaves this function only, so the calling loop
    // still goes on to its remaining rows.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, e.caption);
    EXPECT_EQ(boxes[0].text, e.text);
    // The types are sums of the Windows flags: 48 is the warning icon with OK, 65 is 64 for the
    // information icon plus 1 for OK and Cancel, and 68 is 64 plus 4 for Yes and No.
    EXPECT_EQ(boxes[0].type, e.type);
}

// Covers messages that need no numbers or inserts from the caller. In each of them the text number
// is the caption number plus one, so the table stores the caption alone.
TEST_F(InputMessageTest, MembersWithFixedNumbers) {
    // Holds the message through its base class, so that one loop can call Show on all of the
    // types.
    struct Fixed {
        const char* message;
        std::unique_ptr<CCstMessage> object;
        UINT caption;
        UINT type;
    };
    // The null pointer only carries the type for the generic lambda to deduce and is never
    // dereferenced. The object is built with the same leading arguments as in Make.
    auto make = [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return std::unique_ptr<CCstMessage>(new T(&data_, kLibrary, nullptr));
    };
    Fixed table[] = {
        {"31", make((CCstMessage_31*)nullptr), 4061, 65},
        {"44", make((CCstMessage_44*)nullptr), 4113, 65},
        {"50", make((CCstMessage_50*)nullptr), 4107, 48},
        {"51", make((CCstMessage_51*)nullptr), 4109, 48},
        {"68", make((CCstMessage_68*)nullptr), 4043, 48},
        {"70", make((CCstMessage_70*)nullptr), 4045, 48},
        {"75", make((CCstMessage_75*)nullptr), 4036, 48},
        {"76", make((CCstMessage_76*)nullptr), 4028, 48},
        {"78", make((CCstMessage_78*)nullptr), 4032, 65},
        {"79", make((CCstMessage_79*)nullptr), 4034, 48},
        {"80", make((CCstMessage_80*)nullptr), 4073, 48},
        {"81", make((CCstMessage_81*)nullptr), 4071, 48},
        {"87", make((CCstMessage_87*)nullptr), 4047, 48},
        {"104", make((CCstMessage_104*)nullptr), 4119, 48},
        {"106", make((CCstMessage_106*)nullptr), 4144, 48},
        {"107", make((CCstMessage_107*)nullptr), 4150, 48},
        {"108", make((CCstMessage_108*)nullptr), 4152, 48},
        {"109", make((CCstMessage_109*)nullptr), 4154, 48},
        {"110", make((CCstMessage_110*)nullptr), 4156, 48},
        {"111", make((CCstMessage_111*)nullptr), 4148, 48},
        {"112", make((CCstMessage_112*)nullptr), 4166, 48},
        {"114", make((CCstMessage_114*)nullptr), 4164, 48},
        {"116", make((CCstMessage_116*)nullptr), 4162, 48},
    };
    // Taken by reference because the unique_ptr member cannot be copied.
    for (Fixed& f : table) {
        // For caption 4061 this gives "[4061]", and the text below becomes "[4062]".
        const std::u16string caption = u"[" + Utf8ToWide(std::to_string(f.caption)) + u"]";
        const std::u16string text = u"[" + Utf8ToWide(std::to_string(f.caption + 1)) + u"]";
        // Boxes with a Cancel button are answered with it, so a message that returned a fixed IDOK
        // would fail. The remaining boxes offer OK alone.
        const int button = f.type == 65 ? IDCANCEL : IDOK;
        Check({f.message, [&] { return f.object->Show(); }, button, caption, text, f.type, button});
    }
}

// Covers messages that take numbers, texts or features from the caller. Expected texts are the
// rendered parts joined without a separator, so a wrong order, a missing part or a short insert
// list shows in the comparison.
TEST_F(InputMessageTest, MembersWithArguments) {
    // The second feature has no display name. The expected lists contain "[4106 Duplex Long]"
    // alone, which proves that such a pair is skipped instead of being shown with an empty name.
    const FeatureOptionPairs pairs = {{"Duplex", "Long"}, {"Hidden", "x"}};
    const FeatureOptionEntries entries = {{"Duplex", "Long", 0}, {"Hidden", "x", 0}};
    // A named variable, because message 10 takes its address and the functions in the table run
    // later.
    const std::u16string fileName = u"C:\\fav\\office.xml";
    // This is the range "[1～999]" with a full-width tilde. The title "Copies\n[1～999] x" is cut
    // where the range begins, which also drops the " x". The line feed becomes a space, and
    // together with the one before the next insert that gives the two spaces in "[4031 Copies  1
    // 999]".
    const std::u16string range = u"[1\uFF5E999]";
    // The functions capture by reference and nothing is shown while the table is built. Some
    // inserts are library texts themselves, such as "[4040]" inside "[4106 SecurePrintUserID
    // [4040]]". Messages that report a bool are cast to int: for a box of type 65, OK gives 1 and
    // Cancel gives 0.
    const Expected table[] = {
        // Caller's numbers.
        {"32", [&] { return Make<CCstMessage_32>().ShowEx(4065, 4066); }, IDOK, u"[4065]",
         u"[4066]", 48, IDOK},
        {"94", [&] { return Make<CCstMessage_94>().ShowEx(4059, 4060); }, IDYES, u"[4059]",
         u"[4060]", 68, IDYES},
        {"102", [&] { return Make<CCstMessage_102>().ShowEx(4085, 4086); }, IDOK, u"[4085]",
         u"[4086]", 65, IDOK},
        {"90", [&] { return Make<CCstMessage_90>("InsertPages").ShowEx(4051, 4052); }, IDOK,
         u"[4051]", u"[4052]", 48, IDOK},
        {"97", [&] { return Make<CCstMessage_97>().ShowEx(4075, 4076, u"Postcard"); }, IDNO,
         u"[4075]", u"[4076 Postcard]", 68, IDNO},
        // The title is cut before its own range; its first line feed is a space.
        {"01 range",
         [&] { return Make<CCstMessage_01>().ShowEx(u"Copies\n" + range + u" x", u"1", u"999"); },
         IDOK, u"[4030]", u"[4031 Copies  1 999]", 48, IDOK},
        {"01 plain", [&] { return Make<CCstMessage_01>().ShowEx(u"A\nB\nC", u"1", u"9"); }, IDOK,
         u"[4030]", u"[4031 A B\nC 1 9]", 48, IDOK},
        {"05", [&] { return Make<CCstMessage_05>("DocName").ShowEx(u"Name"); }, IDOK, u"[4125]",
         u"[4126 Name 1 63]", 48, IDOK},
        {"07 null user",
         [&] { return int(Make<CCstMessage_07_forNullUserID>().ShowEx("JobType", "Secure")); },
         IDOK, u"[4011]", u"[4012 JobType Secure][4106 SecurePrintUserID [4040]]", 48, 1},
        {"07 null user, hidden",
         [&] { return int(Make<CCstMessage_07_forNullUserID>().ShowEx("Hidden", "x")); }, IDOK, u"",
         u"", 0, 0},
        {"10", [&] { return Make<CCstMessage_10>(&fileName).ShowEx(4087, 4088); }, IDOK, u"[4087]",
         u"[4088 C:\\fav\\office.xml]", 48, IDOK},
        {"10 typed", [&] { return Make<CCstMessage_10>(&fileName, 65u).ShowEx(4093, 4094); },
         IDCANCEL, u"[4093]", u"[4094]", 65, IDCANCEL},
        // Half of the maximum is the fourth insert; no maximum: empty and 0.
        {"24", [&] { return Make<CCstMessage_24>("DocName").Show(); }, IDOK, u"[4016]",
         u"[4017 DocName 1 63 31]", 48, IDOK},
        {"24 no limits", [&] { return Make<CCstMessage_24>("Plain").Show(); }, IDOK, u"[4016]",
         u"[4017 Plain 0  0]", 48, IDOK},
        {"24 doc name",
         [&] { return Make<CCstMessage_24_forRetrieveDocName>("DocName", "KEY").Show(); }, IDOK,
         u"[4016]", u"[4017 DocName 1 63 31]", 48, IDOK},
        // The display name's variant: the first other one without a key,
        // the key's own for the document-name box; access keys removed.
        {"24 variant", [&] { return Make<CCstMessage_24>("VariantDoc").Show(); }, IDOK, u"[4016]",
         u"[4017 Body A 0  0]", 48, IDOK},
        {"24 doc name variant",
         [&] { return Make<CCstMessage_24_forRetrieveDocName>("VariantDoc", "KEY").Show(); }, IDOK,
         u"[4016]", u"[4017 Body K 0  0]", 48, IDOK},
        {"25", [&] { return Make<CCstMessage_25>().ShowConflictList("Poster", "On", pairs); }, IDOK,
         u"[4129]", u"[4132 Poster On][4106 Duplex Long]", 48, IDOK},
        {"25 hidden",
         [&] { return Make<CCstMessage_25>().ShowConflictList("Hidden", "On", pairs); }, IDOK, u"",
         u"", 0, 0},
        {"26", [&] { return Make<CCstMessage_26>().ShowEx("Poster", "On", pairs); }, IDOK,
         u"[4133]", u"[4134 Poster On][4106 Duplex Long]", 48, IDOK},
        {"29", [&] { return Make<CCstMessage_29>("Watermark", -5).Show(); }, IDOK, u"[4018]",
         u"[4019 Watermark -5]", 48, IDOK},
        {"30", [&] { return Make<CCstMessage_30>("Watermark", u"Draft").Show(); }, IDCANCEL,
         u"[4020]", u"[4021 Watermark Draft]", 65, IDCANCEL},
        {"34", [&] { return Make<CCstMessage_34>().ShowEx(pairs); }, IDOK, u"[4135]",
         u"[4136][4106 Duplex Long]", 48, IDOK},
        {"35", [&] { return Make<CCstMessage_35>().ShowEx(pairs); }, IDOK, u"[4137]",
         u"[4138][4106 Duplex Long]", 48, IDOK},
        {"36", [&] { return Make<CCstMessage_36>("wmName").Show(); }, IDOK, u"[4022]",
         u"[4023 Confidential]", 65, IDOK},
        {"41", [&] { return Make<CCstMessage_41>("DocName").Show(); }, IDOK, u"[4067]",
         u"[4068 DocName 1 63]", 48, IDOK},
        {"42 mailbox",
         [&] { return int(Make<CCstMessage_42_forNullMailboxNumber>().ShowEx("JobType", "Box")); },
         IDOK, u"[4038]", u"[4039 JobType Box][4106 MailboxNumber [4041]]", 48, 1},
        {"42 doc name",
         [&] { return int(Make<CCstMessage_42_forNullDocName>().ShowEx(4040, "RetrieveDocType")); },
         IDOK, u"[4038]", u"[4039 [4040] Stored kind][4106 Document name [4042]]", 48, 1},
        {"48", [&] { return Make<CCstMessage_48>().Show(); }, IDOK, u"[4069]",
         u"[4070 3 100 50 31]", 48, IDOK},
        {"54", [&] { return Make<CCstMessage_54>("DocName").Show(); }, IDOK, u"[4024]",
         u"[4025 DocName 1 63]", 48, IDOK},
        {"55", [&] { return Make<CCstMessage_55>().ShowEx("DocName", 4); }, IDOK, u"[4026]",
         u"[4027 DocName 4 63]", 48, IDOK},
        {"57", [&] { return Make<CCstMessage_57>("DocName", u"a/b").Show(); }, IDOK, u"[4099]",
         u"[4105 DocName a/b]", 48, IDOK},
        {"59", [&] { return int(Make<CCstMessage_59>("Favorite", u"Office").ShowList(entries)); },
         IDCANCEL, u"[4139]", u"[4140 Favorite Office][4106 Duplex Long][4141 Office]", 65, 0},
        {"59 empty", [&] { return int(Make<CCstMessage_59>("Favorite", u"Office").ShowList({})); },
         IDOK, u"[4139]", u"[4140 Favorite Office][4141 Office]", 65, 1},
        {"60", [&] { return int(Make<CCstMessage_60>("Favorite", u"Office").ShowList(entries)); },
         IDOK, u"[4142]", u"[4143 Favorite Office][4106 Duplex Long]", 48, 1},
        {"61", [&] { return int(Make<CCstMessage_61>("Favorite", u"Office").ShowList({})); }, IDOK,
         u"[4146]", u"[4147 Favorite Office]", 48, 1},
        {"86", [&] { return Make<CCstMessage_86>().ShowEx("Width", u"100", u"200"); }, IDOK,
         u"[4097]", u"[4098 Width][4106 100 200]", 48, IDOK},
        {"96", [&] { return Make<CCstMessage_96>().ShowEx("DocName"); }, IDOK, u"[4095]",
         u"[4096 DocName 63]", 48, IDOK},
        {"98", [&] { return Make<CCstMessage_98>().ShowEx(u"My form"); }, IDOK, u"[4077]",
         u"[4078 My form]", 48, IDOK},
        {"Completed", [&] { return Make<CCstMessage_Completed>().ShowEx(u"Overlay 1"); }, IDOK,
         u"[23084]", u"[23085 Overlay 1]", 65, IDOK},
        {"99 ok", [&] { return int(Make<CCstMessage_99>().ShowConflict("AddForm", "On", {})); },
         IDOK, u"[4079]", u"[4080 20]", 65, 1},
        {"99 cancel", [&] { return int(Make<CCstMessage_99>().ShowConflict("AddForm", "On", {})); },
         IDCANCEL, u"[4079]", u"[4080 20]", 65, 0},
        {"100 local",
         [&] { return int(Make<CCstMessage_100>().ShowConflict("AddForm", "On", {})); }, IDOK,
         u"[4081]", u"[4082 5]", 48, 1},
    };
    for (const Expected& e : table) Check(e);
}

// Shows that message 100 picks its limit by the present option of "ShareCustomForm" and shows
// nothing when that option cannot be read.
TEST_F(InputMessageTest, FormLimitFollowsTheSharingSetting) {
    // Builds a new message on each call, so each case works with the manager and the option set
    // just before it.
    auto show = [&] { return int(Make<CCstMessage_100>().ShowConflict("AddForm", "On", {})); };
    // The fixture starts with Off and the limit 5, so 20 in the box can only come from the
    // switched setting.
    manager_.SetCurrent("ShareCustomForm", "On");
    Check({"shared", show, IDOK, u"[4081]", u"[4082 20]", 48, 1});
    csttest::FakeManager bare;  // no "ShareCustomForm" at all
    // With no such feature the option read fails. The expected result is no box and the answer 0,
    // even though IDOK is queued.
    data_.SetDeviceModelMgr(&bare);
    Check({"unreadable", show, IDOK, u"", u"", 0, 0});
}

// Checks which class the creator returns for a kind and a message name, without showing a box.
TEST_F(InputMessageTest, CustomFormCreatorSubstitutesByName) {
    CCstMessageCreator_AddCustomForm creator(&data_, kLibrary, nullptr);
    // For a dereferenced polymorphic object typeid gives the dynamic type, so the class has to
    // match exactly; a class derived from the expected one would fail.
    EXPECT_EQ(typeid(*creator.CreateMessage(4, "WARNING_99")), typeid(CCstMessage_99));
    EXPECT_EQ(typeid(*creator.CreateMessage(5, "WARNING_100")), typeid(CCstMessage_100));
    // Kind 0 gives the same class as kind 5 above, so for this name the kind does not decide.
    EXPECT_EQ(typeid(*creator.CreateMessage(0, "WARNING_100")), typeid(CCstMessage_100));
    // Other names get what the standard creator gives for the kind.
    EXPECT_EQ(typeid(*creator.CreateMessage(5, "WARNING_98")), typeid(CCstMessage_07));
    EXPECT_EQ(typeid(*creator.CreateMessage(4, "")), typeid(CCstMessage_08));
    // Without a kind, the name alone selects the class.
    EXPECT_EQ(typeid(*creator.CreateMessageByName("WARNING_113")), typeid(CCstMessage_113));
    // The confirmation that kind 3 needs is never replaced.
    EXPECT_EQ(typeid(*creator.CreateMessage(3, "WARNING_99")), typeid(CCstMessage_08_WithCheck));
}

// The sample model's string library holds every text the messages use, and
// each takes exactly the inserts its message gives it: an insert beyond the
// arguments would drop the whole part, and a "%" in a text shown without
// arguments would stand there literally.
TEST(SampleStringLibrary, HoldsEveryMessageTextWithItsInserts) {
    TestMachine machine;
    // The folder "c" below the root is the machine's drive C, which is why the copy can be loaded
    // as C:\lib\lc450str.dll.
    const std::filesystem::path folder = std::filesystem::path(machine.root()) / "c" / "lib";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(
        std::filesystem::path(KEL_BUILT_MODELS_DIR) / "lc450" / "lc450str.dll",
        folder / "lc450str.dll");
    // Loaded as a data file, so the resources can be read without running code from the library.
    HMODULE library = LoadLibraryExW(u"C:\\lib\\lc450str.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Ends the test here on failure, as each check below needs the handle.
    ASSERT_NE(library, nullptr);

    // Copies the stub's counts, which ties the stub to the real library: if a real text gains or
    // loses an insert, this test fails instead of the stub silently differing.
    std::map<UINT, int> inserts = NumberedStrings().inserts;
    // Assignment sets the count even for a number that is already present. The entry for 4014 is
    // raised to 2 right after the loop.
    for (UINT n : {4014u, 4050u, 4052u, 4054u, 4056u, 4084u, 4092u, 4094u}) inserts[n] = 1;
    inserts[4014] = 2;
    const UINT plain[] = {
        4011, 4013, 4015, 4016, 4018, 4020, 4022, 4024, 4026, 4028, 4029, 4030, 4032, 4033, 4034,
        4035, 4036, 4037, 4038, 4040, 4041, 4042, 4043, 4044, 4045, 4046, 4047, 4048, 4049, 4051,
        4053, 4055, 4057, 4058, 4059, 4060, 4061, 4062, 4063, 4064, 4065, 4066, 4067, 4069, 4071,
        4072, 4073, 4074, 4075, 4077, 4079, 4081, 4083, 4085, 4086, 4087, 4091, 4093, 4095, 4097,
        4099, 4107, 4108, 4109, 4110, 4113, 4114, 4119, 4120, 4125, 4127, 4128, 4129, 4133, 4135,
        4136, 4137, 4138, 4139, 4142, 4144, 4145, 4146, 4148, 4149, 4150, 4151, 4152, 4153, 4154,
        4155, 4156, 4157, 4158, 4159, 4160, 4161, 4162, 4163, 4164, 4165, 4166, 4167, 23084};
    // emplace leaves an existing entry alone, so a number that already has a count keeps it even
    // if it is also listed as plain.
    for (UINT n : plain) inserts.emplace(n, 0);
    // The render side's messages, and the texts the sheets put together from
    // pieces (tips, list rows, the job's output destination, the form file's
    // extension): each is shown as it stands, so none may be missing.
    inserts[4090] = 1;
    for (UINT n : {4089u,  4117u,  4118u,  4121u,  4122u,  4123u,  13076u, 13423u,
                   13424u, 20510u, 20627u, 20629u, 20630u, 20631u, 20632u, 20633u,
                   20634u, 20635u, 26100u, 26103u, 26300u, 26301u, 26302u, 35407u})
        inserts.emplace(n, 0);
    // The map holds each number once and in ascending order, and the trace names the number in a
    // failure.
    for (const auto& [number, count] : inserts) {
        SCOPED_TRACE(number);
        WCHAR buffer[1024] = {};
        // The result is the number of characters without the terminator, and 0 when the string
        // does not exist.
        const int length = LoadStringW(library, number, buffer, 1024);
        // A missing text ends the test at once, so the lowest missing number is the one reported.
        ASSERT_GT(length, 0);
        const std::u16string text(buffer, length);
        // Holds the highest insert number, not the number of placeholders: "%1 of %3" gives 3, and
        // a repeated "%1" still gives 1.
        int highest = 0;
        // Stops one short of the end because each step also reads the following character. Only
        // the single digits 1 to 9 count as inserts.
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
                highest = std::max(highest, text[i + 1] - u'0');
            }
        }
        EXPECT_EQ(highest, count);
        // A highest insert of 0 still allows a percent sign that no digit follows, such as "%c",
        // so a plain text is searched for any percent sign at all.
        if (count == 0) {
            EXPECT_EQ(text.find(u'%'), std::u16string::npos);
        }
    }
    // The print file's retry message takes the drive letter alone.
    WCHAR retry[1024] = {};
    // The arguments are evaluated before the string is built, so the buffer is already filled when
    // it is copied. A missing text gives an empty string, which fails the first check below.
    const std::u16string text(retry, LoadStringW(library, 4124, retry, 1024));
    EXPECT_NE(text.find(u"%c"), std::u16string::npos) << "4124";
    // The three checks work together: "%c" exists, it is the first percent sign, and no other one
    // follows it.
    EXPECT_EQ(text.find(u'%'), text.find(u"%c")) << "4124";
    EXPECT_EQ(text.find(u'%', text.find(u"%c") + 1), std::u16string::npos) << "4124";
    FreeLibrary(library);
}

}  // namespace
