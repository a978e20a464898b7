/*
 * Checks message boxes that are answered by code instead of by a person. A box takes its answer
 * from a queue, then from an installed answerer, then from its default button, and is recorded in
 * a list that PfTakeShownMessageBoxes hands over and empties. The check-box variant also stores a
 * ticked choice in the user's registry under a value name; later calls with that name return the
 * caller's default and show nothing. Queue, record and answerer outlive a single call, so the
 * fixture clears them before and after each test.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/library.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace {

// gtest builds a new fixture for each test, so each one gets its own TestMachine and starts
// without choices remembered by another. The machine exists before SetUp and until after TearDown.
class MessageBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PfResetMessageBoxes();
        PfSetMessageBoxAnswerer({});
    }
    // An answerer may refer to a test's local variables, as the one counting into asked does, so
    // it must not stay installed once the test has returned.
    void TearDown() override {
        PfResetMessageBoxes();
        PfSetMessageBoxAnswerer({});
    }
    TestMachine machine;
};

// The types the driver's messages use: warning + OK, information + OK/Cancel,
// information + Yes/No.
TEST_F(MessageBoxTest, DefaultButtonAnswersWithoutScriptOrAnswerer) {
    // The low four bits choose the buttons and the next four the icon: 65 is 64 + 1, information
    // with OK/Cancel, and 68 is 64 + 4, information with Yes/No.
    struct Case {
        UINT type;
        int expected;
    } cases[] = {
        {48, IDOK},
        {65, IDOK},
        {68, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        // A default beyond the box's buttons falls back to the first.
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.type), c.expected);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), std::size(cases));
}

TEST_F(MessageBoxTest, RecordsEachBoxAndAnswersFromTheQueueInOrder) {
    PfQueueMessageBoxAnswer(IDNO);
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Change it?", u"Settings", 68), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Go on?", u"Printing", 65), IDCANCEL);
    // A null caption is recorded as "Error" and a null text as an empty string.
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, 48), IDOK);  // queue empty: default

    const auto shown = PfTakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, u"Settings");
    EXPECT_EQ(shown[0].text, u"Change it?");
    EXPECT_EQ(shown[0].type, 68u);
    EXPECT_EQ(shown[0].answer, IDNO);
    EXPECT_FALSE(shown[0].withCheck);
    EXPECT_EQ(shown[1].answer, IDCANCEL);
    EXPECT_EQ(shown[2].caption, u"Error");
    EXPECT_EQ(shown[2].text, u"");
    // Taking the list emptied it.
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(MessageBoxTest, AnswerTheBoxDoesNotOfferFallsThrough) {
    // A Yes on an OK box cannot be pressed: the answerer, then the default
    // button, answers instead.
    PfQueueMessageBoxAnswer(IDYES);
    int asked = 0;
    // The answerer's No is not on an OK box either, so the default button decides; asked proves
    // that the answerer was consulted before that.
    PfSetMessageBoxAnswerer([&](const PfMessageBox& box) {
        ++asked;
        EXPECT_EQ(box.text, u"only OK");
        return PfMessageBoxAnswer{IDNO, false};
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"only OK", u"c", MB_OK), IDOK);
    EXPECT_EQ(asked, 1);

    PfSetMessageBoxAnswerer([](const PfMessageBox&) { return PfMessageBoxAnswer{IDNO, false}; });
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO), IDNO);
    // A queued answer wins over the answerer.
    PfQueueMessageBoxAnswer(IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO), IDYES);
}

TEST_F(MessageBoxTest, InvalidButtonSetFails) {
    // Cleared first, so that the code checked below can only come from this call.
    SetLastError(0);
    // 7 names no set of buttons. The call returns 0, which is no button's id, and records no box.
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

// Reads the remembered choice for one value name. Failures come back as texts in angle brackets,
// so a failed comparison shows whether the key, the value or the string type was missing.
std::u16string StoredChoice(const std::u16string& valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPfDontShowAgainKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"<no key>";
    WCHAR data[16] = {};
    // One character is held back: at most 30 of the 32 bytes are filled, and the zeroed last
    // element ends the string even if the stored data has no terminator.
    DWORD size = sizeof(data) - sizeof(WCHAR);
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return u"<none>";
    return type == REG_SZ ? std::u16string(data) : u"<type>";
}

TEST_F(MessageBoxTest, TickedCheckBoxIsRememberedPerValueName) {
    // Not ticked: shown again next time.
    PfQueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Apply?\n", u"Conflict", 68, 1, u"PRN-A"), IDNO);
    // Without a tick not even the key is created.
    EXPECT_EQ(StoredChoice(u"PRN-A"), u"<no key>");

    // Ticked with No: the choice is kept and later boxes answer the default
    // at once without being shown.
    PfQueueMessageBoxAnswer(IDNO, true);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Apply?\n", u"Conflict", 68, 1, u"PRN-A"), IDNO);
    EXPECT_EQ(StoredChoice(u"PRN-A"), u"no");
    auto shown = PfTakeShownMessageBoxes();
    // The list was not taken after the first box, so the ticked one is at index 1.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].withCheck);
    EXPECT_TRUE(shown[1].ticked);
    EXPECT_EQ(shown[1].valueName, u"PRN-A");
    EXPECT_EQ(shown[1].text, u"Apply?\n");

    // The stored name matches in another case, and the result is the caller's 1, not the
    // remembered No. A Yes/No box cannot give 1, the value of IDOK, so this is no button's answer.
    // The queued No stays unused.
    PfQueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Apply?\n", u"Conflict", 68, 1, u"prn-a"), 1);
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    // Another value name (another printer) is still asked; the unused queued
    // answer answers it.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Apply?\n", u"Conflict", 68, 1, u"PRN-B"), IDNO);
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);

    // Deleting the value (as the warning switch does for "Show") shows the box
    // again.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPfDontShowAgainKey, 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, u"PRN-A"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The queue is empty by now, so the default button, Yes, answers the box that is shown again.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"Apply?\n", u"Conflict", 68, 1, u"PRN-A"), IDYES);
}

TEST_F(MessageBoxTest, AnswererCanTickAndAPlainBoxIgnoresTheTick) {
    PfSetMessageBoxAnswerer([](const PfMessageBox&) { return PfMessageBoxAnswer{IDOK, true}; });
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 48), IDOK);
    EXPECT_FALSE(PfTakeShownMessageBoxes()[0].ticked);
    // The first call is answered OK and ticked. The second gives Cancel, the caller's default,
    // which this answerer never returns, so it was not asked.
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", 65, IDCANCEL, u"V"), IDOK);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", 65, IDCANCEL, u"V"), IDCANCEL);
}

TEST_F(MessageBoxTest, CheckBoxBoxRefusesBadValueNames) {
    const std::u16string tooLong(256, u'x');
    // The cast gives the list one element type; a bare nullptr beside the strings would not
    // compile.
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"", tooLong.c_str()}) {
        SetLastError(0);
        // Refusal is -1 here, unlike the 0 of MessageBoxW.
        EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", 48, 1, name), -1);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(MessageBoxTest, TheChoiceBelongsToTheMachineUser) {
    PfQueueMessageBoxAnswer(IDOK, true);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", 48, 5, u"V"), IDOK);
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", 48, 5, u"V"), 5);
    // The default of 5 is no answer of an OK box, so it marks a remembered choice. A new user name
    // leads to another user's settings, where nothing is stored, and the box is shown again.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"other"));
    EXPECT_EQ(SHMessageBoxCheckW(nullptr, u"t", u"c", 48, 5, u"V"), IDOK);
}

TEST_F(MessageBoxTest, ShellLibraryExportsTheCheckBoxBoxByNumber) {
    HMODULE shell = LoadLibraryW(u"shlwapi.dll");
    ASSERT_NE(shell, nullptr);
    using CheckBox = int (*)(HWND, LPCWSTR, LPCWSTR, UINT, int, LPCWSTR);
    // A number in place of the name pointer asks for an export by ordinal.
    auto check = reinterpret_cast<CheckBox>(
        GetProcAddress(shell, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(191))));
    ASSERT_NE(check, nullptr);
    PfQueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(check(nullptr, u"t", u"c", 68, 1, u"V"), IDNO);
    // The library is found without its extension and in mixed case.
    HMODULE user = LoadLibraryW(u"User32");
    ASSERT_NE(user, nullptr);
    EXPECT_NE(GetProcAddress(user, "MessageBoxW"), nullptr);
}

TEST(MessageBoxButtons, NamesAndOrder) {
    EXPECT_EQ(PfMessageBoxButtons(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    // An unknown set gives an empty list and an unknown id an empty name, rather than an error.
    EXPECT_TRUE(PfMessageBoxButtons(0xF).empty());
    EXPECT_EQ(PfMessageBoxButtonName(IDCANCEL), u"Cancel");
    EXPECT_EQ(PfMessageBoxButtonName(99), u"");
}

}  // namespace
