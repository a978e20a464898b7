// The host's answers to message boxes, driven over streams in place of a
// terminal.
#include "../../../tools/kelhost/msgbox_answer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>

namespace {

using kelhost::AnswerMessageBox;
using kelhost::ButtonForAnswer;

// The text holds a CR LF pair so that the printed form can be checked line by line. The bare type
// numbers in the tests carry the buttons in their low four bits: 68 is 64 + 4 (MB_YESNO), 65 is 64
// + 1 (MB_OKCANCEL) and 48 leaves 0 (MB_OK).
PfMessageBox Box(UINT type, bool withCheck = false) {
    PfMessageBox box;
    box.caption = u"Conflict";
    box.text = u"Duplex needs the duplex unit.\r\nTurn it on?";
    box.type = type;
    box.withCheck = withCheck;
    box.valueName = u"PRN";
    return box;
}

// One answer option has to serve boxes with different buttons, so "yes" and "ok" stand in for each
// other, as do "no" and "cancel" where the box has the other one. Case is ignored, and a first
// letter is enough if it fits one button. 0 means that the word presses nothing here.
TEST(HostMessageBox, AnswerWordsServeEveryKindOfBox) {
    struct Case {
        UINT type;
        const char* word;
        int button;
    } cases[] = {
        {68, "yes", IDYES},
        {68, "no", IDNO},
        {68, "ok", IDYES},
        {68, "cancel", IDNO},
        {65, "yes", IDOK},
        {65, "no", IDCANCEL},
        {65, "Cancel", IDCANCEL},
        {48, "ok", IDOK},
        {48, "cancel", 0},
        {48, "yes", IDOK},
        {MB_YESNOCANCEL, "cancel", IDCANCEL},
        {68, "y", IDYES},
        {68, "N", IDNO},
        {MB_RETRYCANCEL, "retry", IDRETRY},
        {MB_CANCELTRYCONTINUE, "c", 0},  // Cancel or Continue: not one button
        {MB_CANCELTRYCONTINUE, "try again", IDTRYAGAIN},
        {68, "maybe", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ButtonForAnswer(c.type, c.word), c.button) << c.type << " " << c.word;
}

TEST(HostMessageBox, WithoutTerminalTheAnswerOptionOrTheDefault) {
    std::istringstream in;
    std::ostringstream out;
    EXPECT_EQ(AnswerMessageBox(Box(68), "no", false, in, out).button, IDNO);
    // The brackets mark the default button, not the pressed one: Yes is bracketed although the
    // option answered No.
    EXPECT_EQ(out.str(),
              "message box: Conflict\n"
              "  | Duplex needs the duplex unit.\n"
              "  | Turn it on?\n"
              "  buttons: [Yes] No\n"
              "  answered: No\n");

    std::ostringstream second;
    // MB_DEFBUTTON2 moves the default to the second button, so an empty answer option gives No
    // here, where a plain MB_YESNO box would give Yes.
    const PfMessageBoxAnswer defaulted =
        AnswerMessageBox(Box(MB_YESNO | MB_DEFBUTTON2, true), "", false, in, second);
    EXPECT_EQ(defaulted.button, IDNO);
    EXPECT_FALSE(defaulted.tick);  // nobody to tick the box
    EXPECT_NE(second.str().find("  buttons: Yes [No]\n  [ ] do not show this message again\n"),
              std::string::npos);

    // An answer the box cannot take leaves its default.
    std::ostringstream third;
    // The table above maps "cancel" on a box with just an OK button to 0, so the default OK is
    // pressed instead.
    EXPECT_EQ(AnswerMessageBox(Box(48), "cancel", false, in, third).button, IDOK);
}

TEST(HostMessageBox, OnATerminalItAsks) {
    // Three replies are used up in order: "maybe" is refused and the question repeated, "no"
    // presses the button, and "y" ticks the check box.
    std::istringstream in("maybe\nno\ny\n");
    std::ostringstream out;
    const PfMessageBoxAnswer a = AnswerMessageBox(Box(68, true), "yes", true, in, out);
    EXPECT_EQ(a.button, IDNO);  // asked: the option does not answer for the user
    EXPECT_TRUE(a.tick);
    const std::string said = out.str();
    EXPECT_NE(said.find("answer (yes/no) [yes]: "), std::string::npos);
    EXPECT_NE(said.find("not a button of this box: maybe"), std::string::npos);
    EXPECT_NE(said.find("answered: No (do not show again)"), std::string::npos);

    // An empty line, or the end of the input, presses the default.
    std::istringstream empty("\n");
    std::ostringstream out2;
    EXPECT_EQ(AnswerMessageBox(Box(65), "", true, empty, out2).button, IDOK);
    // A stream without any text is at its end on the first read, unlike the empty line above.
    std::istringstream ended;
    std::ostringstream out3;
    EXPECT_EQ(AnswerMessageBox(Box(68), "", true, ended, out3).button, IDYES);
}

TEST(HostMessageBox, InstalledAnswererAnswersThePlatformsBoxes) {
    // Not on a terminal under the test runner: the answer option answers.
    PfResetMessageBoxes();
    testing::internal::CaptureStdout();
    kelhost::InstallMessageBoxAnswerer("no");
    const int pressed = MessageBoxW(nullptr, u"Go on?", u"Printing", 68);
    // The answerer outlives this test unless removed, so it goes before any check or skip can
    // leave the function.
    PfSetMessageBoxAnswerer({});
    const std::string said = testing::internal::GetCapturedStdout();
    // The skip returns at once, so it has to follow the end of the capture, or later output would
    // stay captured. On a terminal the box asks the user, and the option's "no" proves nothing.
    if (isatty(0)) GTEST_SKIP() << "stdin is a terminal";
    EXPECT_EQ(pressed, IDNO);
    EXPECT_NE(said.find("message box: Printing"), std::string::npos);
}

}  // namespace
