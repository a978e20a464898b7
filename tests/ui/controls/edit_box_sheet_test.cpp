// The edit boxes on the sample's sheet: a refused entry with its message box
// nested inside EN_KILLFOCUS and the focus back in the box (a reviewed golden
// trace), the spin click that only re-arms the up-down after a refusal,
// limits and pastes, and password text that never reaches the trace.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/htmlhelp.h"
#include "platform/msgbox.h"
#include "ui/entry/sheet_support.h"

namespace {

using sheettest::SheetFixture;

// Focus, modal, message-box and step lines and the edits' focus
// notifications; the box's number made stable.
std::vector<std::string> FocusStory(pfui::Mark mark) {
    std::vector<std::string> out;
    for (std::string line : pfui::TraceSince(mark)) {
        const bool keep = line.rfind("focus ", 0) == 0 || line.rfind("modal ", 0) == 0 ||
                          line.rfind("msgbox#", 0) == 0 || line.rfind("step ", 0) == 0 ||
                          line.find("EN_KILLFOCUS") != std::string::npos ||
                          line.find("EN_SETFOCUS") != std::string::npos;
        if (!keep) continue;
        for (size_t at = line.find("msgbox#"); at != std::string::npos;
             at = line.find("msgbox#", at + 8)) {
            size_t end = at + 7;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            line.replace(at, end - at, "msgbox#N");
        }
        out.push_back(line);
    }
    return out;
}

// Whether `inner` comes between the send of `outer` and its result.
bool Nested(const std::vector<std::string>& trace, const std::string& outer,
            const std::string& inner) {
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].rfind("send[", 0) != 0 || trace[i].find(outer) == std::string::npos) continue;
        for (size_t j = i + 1; j < trace.size(); ++j) {
            if (trace[j].rfind("result ", 0) == 0 && trace[j].find(outer) != std::string::npos)
                break;
            if (trace[j].find(inner) != std::string::npos) return true;
        }
    }
    return false;
}

TEST_F(SheetFixture, RefusedNumberShowsItsMessageInsideKillFocusAndKeepsTheFocus) {
    std::vector<std::string> story;
    std::vector<std::string> all;
    pfui::Queue("refuse, then spin twice", [&] {
        HWND copies = Control("SPN_T013_Copies");
        HWND updown = Control("1111");
        ASSERT_NE(copies, nullptr);
        ASSERT_NE(updown, nullptr);
        ASSERT_EQ(Option("Copies"), "1");
        pfui::Focus(copies);
        SendMessageW(copies, EM_SETSEL, 0, -1);
        const pfui::Mark mark = pfui::TraceMark();
        pfui::Trace("step type");
        pfui::Type(copies, u"0");
        pfui::Trace("step tab");
        pfui::Tab();
        story = FocusStory(mark);
        all = pfui::TraceSince(mark);
        // The stored value came back and the focus is in the box again.
        EXPECT_EQ(GetFocus(), copies);
        EXPECT_EQ(pfui::Text(copies), u"1");
        EXPECT_EQ(Option("Copies"), "1");
        EXPECT_EQ(Option("IsDeltaPosActive"), "False");

        // The first spin click after the refusal does not reach the box: it
        // only re-arms the spin buttons; the second one changes the copies.
        pfui::Spin(updown, 1);
        EXPECT_EQ(Option("IsDeltaPosActive"), "True");
        EXPECT_EQ(Option("Copies"), "1");
        pfui::Spin(updown, 1);
        const std::u16string shown = pfui::Text(copies);
        EXPECT_EQ(Option("Copies"), std::string(shown.begin(), shown.end()));
        EXPECT_NE(Option("Copies"), "1");
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, IDOK);
    EXPECT_TRUE(Nested(all, "WM_COMMAND id=1101 EN_KILLFOCUS", "modal begin msgbox#"));

    std::string actual;
    for (const std::string& line : story) actual += line + "\n";
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/ui/edit_refusal_in_killfocus.trace");
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(actual, golden.str());
}

TEST_F(SheetFixture, TypingAndPastingKeepTheBoxesLimits) {
    pfui::Queue("limits and pastes", [&] {
        HWND copies = Control("SPN_T013_Copies");
        ASSERT_NE(copies, nullptr);
        pfui::Focus(copies);
        // The box takes no more characters than its longest number.
        SendMessageW(copies, EM_SETSEL, 0, -1);
        pfui::Type(copies, u"12345");
        EXPECT_EQ(pfui::Text(copies), u"123");
        // A paste of a megabyte is cut at the limit.
        SendMessageW(copies, EM_SETSEL, 0, -1);
        pfui::Paste(copies, std::u16string(1 << 20, u'7'));
        EXPECT_EQ(pfui::Text(copies), u"777");
        pfui::Tab();
        EXPECT_EQ(Option("Copies"), "777");
        // A control character is taken back at once.
        pfui::Focus(copies);
        SendMessageW(copies, EM_SETSEL, 0, -1);
        pfui::Paste(copies, u"4\x01");
        EXPECT_EQ(pfui::Text(copies), u"777");
        // A number out of range is refused with the range message.
        SendMessageW(copies, EM_SETSEL, 0, -1);
        pfui::Paste(copies, u"0");
        pfui::Tab();
        EXPECT_EQ(Option("Copies"), "777");
        EXPECT_EQ(pfui::Text(copies), u"777");
        EXPECT_EQ(GetFocus(), copies);
        // A sign the number does not need makes no number the box takes.
        SendMessageW(copies, EM_SETSEL, 0, -1);
        pfui::Paste(copies, u"+5");
        pfui::Tab();
        EXPECT_EQ(Option("Copies"), "777");
        EXPECT_EQ(pfui::Text(copies), u"777");
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 2u);
}

TEST_F(SheetFixture, KeysInABoxReachThePagesHotKeys) {
    std::string table;
    pfui::Queue("hot keys in the copies box", [&] {
        HWND copies = Control("SPN_T013_Copies");
        ASSERT_NE(copies, nullptr);
        pfui::Focus(copies);
        // Alt and a letter asks the page for its access keys first.
        Object()->GetDataMgr().SetOptionString("HotKeyTable", "");
        pfui::Alt(u'Q');
        table = Option("HotKeyTable");
        pfui::SheetCancel();
    });
    RunSheet();
    // The page's controls have access keys; an empty table would let none
    // of them be checked.
    EXPECT_FALSE(table.empty());
    for (char c : table) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << table;
}

// F1 and Alt+H in an edit box wait for the box's content: with a content
// the box takes, F1 goes to the box's help at once (which then gives the
// focus back and leaves the flag down) and Alt+H is left to the page; with
// a refused content neither shows help, and the flag stays up until the
// next help request of the page, which only puts it down.
TEST_F(SheetFixture, HelpKeysInABoxWaitForItsContent) {
    struct Seen {
        std::string flag;
        size_t helps = 0;
    };
    Seen f1Taken, f1Refused, nextHelp, altHTaken, altHRefused;
    pfui::Queue("help keys in the copies box", [&] {
        HWND copies = Control("SPN_T013_Copies");
        ASSERT_NE(copies, nullptr);
        auto seen = [&] { return Seen{Option("IsHelpHotKeyDown"), PfTakeHelpRequests().size()}; };
        auto content = [&](const std::u16string& text) {
            pfui::Focus(copies);
            SendMessageW(copies, EM_SETSEL, 0, -1);
            pfui::Paste(copies, text);
            Object()->GetDataMgr().SetOptionString("IsHelpHotKeyDown", "False");
            PfTakeHelpRequests();
        };
        content(u"2");
        pfui::Key(VK_F1);
        f1Taken = seen();
        content(u"0");  // out of range: refused, with its message
        pfui::Key(VK_F1);
        f1Refused = seen();
        // The next help of the page only puts the flag down.
        HELPINFO help{};
        help.cbSize = sizeof(help);
        help.iContextType = HELPINFO_WINDOW;
        help.iCtrlId = GetDlgCtrlID(copies);
        help.hItemHandle = copies;
        SendMessageW(GetParent(copies), WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        nextHelp = seen();
        content(u"3");
        pfui::Alt(u'H');
        altHTaken = seen();
        content(u"0");
        pfui::Alt(u'H');
        altHRefused = seen();
        pfui::SheetCancel();
    });
    PfQueueMessageBoxAnswer(IDOK);
    PfQueueMessageBoxAnswer(IDOK);
    RunSheet();
    EXPECT_EQ(f1Taken.flag, "False");
    EXPECT_EQ(f1Refused.flag, "True");
    EXPECT_EQ(f1Refused.helps, 0u);
    EXPECT_EQ(nextHelp.flag, "False");
    EXPECT_EQ(nextHelp.helps, 0u);
    EXPECT_EQ(altHTaken.flag, "False");
    EXPECT_EQ(altHRefused.flag, "True");
    EXPECT_EQ(altHRefused.helps, 0u);
    // One range message for each refused content.
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 2u);
}

TEST_F(SheetFixture, TextBoxesRefuseWhatCannotBeStoredAndCutLongPastes) {
    std::string userId;
    pfui::Queue("the user ID of the secure-print dialog", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        pfui::ExpectModal("DLG_D002_SecurePrint", [&] {
            HWND dialog = pfui::Modal();
            HWND box = pfui::Find(dialog, "EDT_D002_SecurePrintUserID");
            ASSERT_NE(box, nullptr);
            pfui::Focus(box);
            pfui::Paste(box, std::u16string(1 << 20, u'a'));
            EXPECT_EQ(pfui::Text(box), u"aaaaaaaa");
            pfui::Tab();
            EXPECT_EQ(Option("SecurePrintUserID"), "aaaaaaaa");
            // Half a surrogate pair or a control character: the edit is
            // taken back and nothing is stored.
            for (const std::u16string& bad : {std::u16string(u"ab\xD800"
                                                             u"cd"),
                                              std::u16string(u"ab\x07"
                                                             u"cd")}) {
                pfui::Focus(box);
                SendMessageW(box, EM_SETSEL, 0, -1);
                pfui::Paste(box, bad);
                pfui::Tab();
                EXPECT_EQ(Option("SecurePrintUserID"), "aaaaaaaa");
                EXPECT_EQ(pfui::Text(box), u"aaaaaaaa");
            }
            userId = Option("SecurePrintUserID");
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T004_SecurePrint"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(userId, "aaaaaaaa");
    // The user ID box is a text box with character rules: each refusal
    // says so.
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 2u);
}

TEST_F(SheetFixture, APasswordTypedIntoThePasscodeBoxNeverReachesTheTrace) {
    const std::u16string secret = u"Qz7319";
    std::vector<std::string> lines;
    pfui::Queue("type the passcode", [&] {
        const pfui::Mark mark = pfui::TraceMark();
        pfui::SheetTab(pfui::CurrentSheet(), 3);
        pfui::ExpectModal("DLG_D002_SecurePrint", [&] {
            HWND dialog = pfui::Modal();
            HWND box = pfui::Find(dialog, "EDT_D002_SecurePrintPasscode");
            ASSERT_NE(box, nullptr);
            pfui::Type(box, secret);
            pfui::Paste(box, u"86");
            pfui::Tab();
            EXPECT_EQ(pfui::Text(box), secret + u"86");
            // The box is the passcode's: what was typed is the setting.
            EXPECT_EQ(Option("SecurePrintPasscode"), "Qz731986");
            pfui::Click(pfui::Find(dialog, "2"));
        });
        pfui::Click(Control("BTN_T004_SecurePrint"));
        lines = pfui::TraceSince(mark);
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Qz7319"), std::string::npos) << line;
        EXPECT_EQ(line.find("7319"), std::string::npos) << line;
    }
}

}  // namespace
