// The watermark on the sample's layout tab, played through the real sheet:
// the summary box and the watermark menu make, edit, pick and delete
// watermarks through the editor; the editor's preview shows and drags the
// watermark; a bitmap whose header lies is refused with its message and
// takes nothing stored away.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/commdlg.h"
#include "platform/msgbox.h"
#include "ui/dialogs/watermark_edit.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/watermark/mini_gdi_support.h"
#include "ui/watermark/watermark_list.h"
#include "ui/watermark/watermark_preview.h"
#include "ui/watermark/watermark_selection.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// Plays the layout tab's watermark controls inside a running property sheet and checks where a
// watermark leaves traces: the document options, the shared watermark list and the summary box.
// Test bodies queue steps, and RunSheet then runs them; a step usually ends with the action that
// opens or closes a modal dialog, so the next one starts in the new state. Answers for menus,
// message boxes and file dialogs must be set before the click that raises them. The last test
// drives the same actions through scripts for the host program.
constexpr int kLayoutTab = 4;

class WatermarkSheet : public SheetFixture {
  protected:
    // GetInstance hands out one shared list, so it is dropped both before the sheet is set up and
    // after teardown; otherwise a watermark stored by one test could turn up in the next one's
    // menu.
    void SetUp() override {
        CWaterMarkList::ResetInstanceForTests();
        SheetFixture::SetUp();
        PfResetMessageBoxes();
        // The process-wide note of a file dialog just closed.
        TakeFileDialogClosed();
    }
    void TearDown() override {
        SheetFixture::TearDown();
        CWaterMarkList::ResetInstanceForTests();
        PfResetMessageBoxes();
    }
    static HWND Page() { return pfui::SheetPage(pfui::CurrentSheet(), kLayoutTab); }
    // Looks the control up in whichever dialog is modal at the moment of the call, so it belongs
    // in steps that run while the editor is open. The names "1" and "2" are the standard item
    // numbers of OK and Cancel.
    static HWND InEditor(const std::string& name) { return pfui::Find(pfui::Modal(), name); }
    // Reaches the C++ object behind a control: the dialog window keeps its CDspBasic pointer in
    // DWLP_USER, and the first control with the wanted name decides. The result is null when the
    // window holds no object, no name matches or the control is not a T. The pointer must not be
    // used after the dialog closes.
    template <typename T>
    static T* ObjectOf(HWND display, const std::string& name) {
        auto* basic = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(display, DWLP_USER));
        if (basic == nullptr) return nullptr;
        for (const auto& control : basic->GetControls())
            if (control && control->GetName() == name) return dynamic_cast<T*>(control.get());
        return nullptr;
    }
    // The result code is dropped here: a read that fails and leaves the value alone looks the same
    // as an empty option.
    std::u16string Wide(const std::string& feature) {
        std::u16string value;
        Object()->GetDataMgr().GetOptionW(feature, value);
        return value;
    }
    CWaterMarkList* List() { return CWaterMarkList::GetInstance(&Object()->GetDataMgr()); }
    static std::u16string Summary() { return pfui::Text(Control("EDT_T006_Watermark")); }
    // Opens the watermark menu and picks `item`.
    static void Pick(const std::u16string& item) {
        // The answer has to be waiting before the click, because the click brings up the menu.
        pfui::AnswerMenu({item});
        pfui::Click(Control("BTN_T006_Watermark"));
    }
    // Keeps the boxes in the order shown, so one comparison with a list checks how many appeared
    // as well as which.
    std::vector<std::u16string> Captions() {
        std::vector<std::u16string> out;
        for (const PfMessageBox& box : PfTakeShownMessageBoxes()) out.push_back(box.caption);
        return out;
    }
};

TEST_F(WatermarkSheet, TheMenuMakesEditsAndDeletesAUserWatermark) {
    // Filled by a step and compared after RunSheet; the steps capture by reference, so such
    // variables must outlive the run.
    std::vector<std::string> menuAfterNew;
    pfui::Queue("new", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        EXPECT_EQ(Summary(), u"No Watermark");
        Pick(u"New Watermark...");
    });
    pfui::Queue("fill in", [&] {
        // A new watermark starts from the defaults with the default name.
        EXPECT_EQ(pfui::Text(InEditor("EDT_D026_wmName")), u"New Watermark");
        pfui::SetText(InEditor("EDT_D026_wmName"), u"Mine");
        pfui::SetText(InEditor("EDT_D026_wmText"), u"SECRET");
        pfui::Click(InEditor("RBN_D026_wmLeftTop"));
        pfui::Click(InEditor("1"));
    });
    pfui::Queue("edit", [&] {
        EXPECT_EQ(Summary(), u"Mine");
        EXPECT_TRUE(List()->IsUserDefined(u"Mine"));
        EXPECT_EQ(Option("wmPosition"), "LeftTop");
        // The Watermark option reads None although Mine is selected, and it reads the same once No
        // Watermark is picked; wmName is what tells the two apart.
        EXPECT_EQ(Option("Watermark"), "None");
        // Opening the menu and dismissing it records its lines without changing the selection, so
        // Edit below still works on Mine.
        pfui::DismissMenu();
        pfui::Click(Control("BTN_T006_Watermark"));
        menuAfterNew = pfui::LastMenu();
        Pick(u"Edit Watermark...");
    });
    pfui::Queue("change the text", [&] {
        EXPECT_EQ(pfui::Text(InEditor("EDT_D026_wmText")), u"SECRET");
        pfui::SetText(InEditor("EDT_D026_wmText"), u"TOP SECRET");
        pfui::Click(InEditor("1"));
    });
    pfui::Queue("delete", [&] {
        EXPECT_EQ(Wide("wmText"), u"TOP SECRET");
        // After OK the list entry and the document options agree, so the new text reached both.
        EXPECT_FALSE(List()->IsModified(&Object()->GetDataMgr()));
        pfui::AnswerMessageBox(IDOK);
        Pick(u"Delete Watermark");
    });
    pfui::Queue("gone", [&] {
        EXPECT_FALSE(List()->Contains(u"Mine"));
        EXPECT_EQ(Wide("wmName"), u"");
        EXPECT_EQ(Summary(), u"No Watermark");
        pfui::SheetOk();
    });
    RunSheet();
    EXPECT_EQ(menuAfterNew, (std::vector<std::string>{"No Watermark", "Confidential", "Draft",
                                                      "Mine [checked]", "-", "New Watermark...",
                                                      "Edit Watermark...", "Delete Watermark"}));
    EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Delete"});
}

TEST_F(WatermarkSheet, PredefinedWatermarksArePickedButNeitherOverwrittenNorDeleted) {
    std::vector<std::string> menu;
    pfui::Queue("pick", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        Pick(u"Confidential");
        EXPECT_EQ(Summary(), u"Confidential");
        EXPECT_EQ(Wide("wmText"), u"CONFIDENTIAL");
        EXPECT_EQ(Option("wmPosition"), "Top");
        EXPECT_EQ(Option("wmBorder"), "Square");
        pfui::DismissMenu();
        pfui::Click(Control("BTN_T006_Watermark"));
        menu = pfui::LastMenu();
        // Editing it and keeping its name is refused (message 81).
        pfui::AnswerMessageBox(IDOK);
        Pick(u"Edit Watermark...");
    });
    // OK with the name unchanged raises the box whose answer the previous step left waiting.
    pfui::Queue("keep the name", [&] { pfui::Click(InEditor("1")); });
    pfui::Queue("still open", [&] {
        EXPECT_NE(InEditor("EDT_D026_wmName"), nullptr);
        pfui::Click(InEditor("2"));
    });
    pfui::Queue("no watermark", [&] {
        EXPECT_EQ(Wide("wmName"), u"Confidential");
        Pick(u"No Watermark");
        EXPECT_EQ(Wide("wmName"), u"");
        EXPECT_EQ(Option("Watermark"), "None");
        EXPECT_EQ(Summary(), u"No Watermark");
        pfui::SheetCancel();
    });
    RunSheet();
    // Without a user watermark the menu has seven lines: three choices, the separator at index 3
    // and three commands, which puts Delete at index 6.
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu[1], "Confidential [checked]");
    EXPECT_EQ(menu[6], "Delete Watermark [grey]");
    EXPECT_EQ(Captions(), std::vector<std::u16string>{u"Watermark"});
}

TEST_F(WatermarkSheet, ADocumentWatermarkMissingFromTheListIsAddedWhenTheTabIsShown) {
    pfui::Queue("show", [&] {
        // The options are set directly, so the document names a watermark that the list does not
        // hold. The box answer is queued before the tab is shown, because showing it is what
        // raises the message.
        ASSERT_EQ(Object()->GetDataMgr().SetOptionW("wmName", u"Stray"), S_OK);
        ASSERT_EQ(Object()->GetDataMgr().SetOptionW("wmText", u"STRAY"), S_OK);
        pfui::AnswerMessageBox(IDOK);
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        EXPECT_TRUE(List()->IsUserDefined(u"Stray"));
        EXPECT_EQ(Summary(), u"Stray");
        pfui::SheetCancel();
    });
    RunSheet();
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"added"), std::u16string::npos);
}

TEST_F(WatermarkSheet, ABitmapWithALyingHeaderIsRefusedAndNothingStoredIsLost) {
    gditest::BmpLayout layout;
    layout.width = 4;
    layout.height = 3;
    std::string lying = gditest::MakeBmp(layout);
    const std::int32_t rows = 4000;  // far more rows than the file holds
    // The height field sits at byte 22: 14 bytes of file header, then the 4-byte size and 4-byte
    // width of the info header. Overwriting it turns 3 rows into 4000 while the pixel data stays
    // the same.
    std::memcpy(lying.data() + 14 + 8, &rows, sizeof rows);
    const std::u16string path = gditest::WriteCFile(machine_, "lying.bmp", lying);

    pfui::Queue("make one", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        Pick(u"New Watermark...");
    });
    pfui::Queue("store it", [&] {
        pfui::SetText(InEditor("EDT_D026_wmName"), u"Kept");
        pfui::SetText(InEditor("EDT_D026_wmText"), u"KEPT");
        pfui::Click(InEditor("1"));
    });
    pfui::Queue("edit it", [&] { Pick(u"Edit Watermark..."); });
    pfui::Queue("choose the bitmap", [&] {
        pfui::Click(InEditor("RBN_D026_wmTypeBitmap"));
        PfAnswerFileDialog(path);
        pfui::AnswerMessageBox(IDOK);
        pfui::Click(InEditor("BTN_D026_wmOpenSelectBitmap"));
        EXPECT_EQ(Wide("wmBitmap"), u"");
        // Without a bitmap OK asks for one and the editor stays.
        pfui::AnswerMessageBox(IDOK);
        pfui::Click(InEditor("1"));
        EXPECT_NE(InEditor("EDT_D026_wmName"), nullptr);
        pfui::Click(InEditor("2"));
    });
    pfui::Queue("after", [&] {
        // Cancel undoes the switch to the bitmap type in the document options. Selecting Kept
        // again then loads the stored entry, which shows that the list's own copy is intact too.
        EXPECT_EQ(Option("wmType"), "Text");
        EXPECT_EQ(Wide("wmText"), u"KEPT");
        ASSERT_EQ(List()->Select(&Object()->GetDataMgr(), u"Kept"), S_OK);
        EXPECT_EQ(Option("wmType"), "Text");
        EXPECT_EQ(Wide("wmText"), u"KEPT");
        pfui::SheetCancel();
    });
    RunSheet();
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    // One box comes from the refused file and one from pressing OK without a bitmap; both carry
    // the same text.
    ASSERT_EQ(boxes.size(), 2u);
    for (const PfMessageBox& box : boxes) {
        EXPECT_EQ(box.caption, u"Watermark");
        EXPECT_EQ(box.text, u"Choose the bitmap file of the watermark.");
    }
}

TEST_F(WatermarkSheet, TheEditorPreviewShowsThePageAndDragsInWholeMillimetres) {
    // Readings in order: horizontal at the press, horizontal and vertical after the move,
    // horizontal after the press outside the page, and horizontal after the press on the tab's
    // preview.
    std::vector<LONG> offsets;
    std::u16string shown;
    PreviewBox box;
    bool editor = false;
    pfui::Queue("open", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), kLayoutTab);
        Pick(u"New Watermark...");
    });
    pfui::Queue("drag", [&] {
        auto* preview =
            ObjectOf<CBitmapCtrl_WatermarkPreview>(pfui::Modal(), "BMP_D026_wmPreviewBitmap");
        ASSERT_NE(preview, nullptr);
        editor = preview->IsEditorPreview();
        HWND window = InEditor("BMP_D026_wmPreviewBitmap");
        ASSERT_TRUE(preview->PreparePage());
        box = preview->GetPageBox();
        const LONG cx = box.left + box.width / 2;
        const LONG cy = box.top + box.height / 2;
        // The default position is the centre: a press at the page centre
        // keeps the offsets, a move to the right and up moves them.
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx, cy));
        EXPECT_TRUE(preview->IsDragging());
        // Starts at -1 so that a read which stores nothing cannot pass for the expected 0.
        LONG value = -1;
        Object()->GetDataMgr().GetOptionInt("wmHorizontal", &value);
        offsets.push_back(value);
        // Window y grows downwards while the vertical offset grows upwards, so 20 right and 10 up
        // must raise both offsets.
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cx + 20, cy - 10));
        Object()->GetDataMgr().GetOptionInt("wmHorizontal", &value);
        offsets.push_back(value);
        Object()->GetDataMgr().GetOptionInt("wmVertical", &value);
        offsets.push_back(value);
        shown = pfui::Text(GetDlgItem(pfui::Modal(), kWatermarkHorizontalItem));
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(cx + 20, cy - 10));
        EXPECT_FALSE(preview->IsDragging());
        // A press outside the page moves nothing until the next press.
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
        // The press at (1, 1) lies above the page, whose top edge is at 5. Moving on to the centre
        // would change the offset if that press had started a drag.
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cx, cy));
        Object()->GetDataMgr().GetOptionInt("wmHorizontal", &value);
        offsets.push_back(value);
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(cx, cy));
        // The watermark tab's preview only shows: a press there moves
        // nothing.
        CBitmapCtrl_WatermarkPreview tab(nullptr, &Object()->GetDataMgr(), pfui::Modal(),
                                         "BMP_T014_wmPreviewBitmap");
        EXPECT_FALSE(tab.IsEditorPreview());
        CMsgInfo press(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx + 40, cy), pfui::Modal());
        tab.OnWindowMessage(press);
        EXPECT_FALSE(tab.IsDragging());
        Object()->GetDataMgr().GetOptionInt("wmHorizontal", &value);
        offsets.push_back(value);
        pfui::Click(InEditor("2"));
    });
    pfui::Queue("close", [&] { pfui::SheetCancel(); });
    RunSheet();
    EXPECT_TRUE(editor);
    // A4 portrait: five pixels from top and bottom, centred across.
    EXPECT_EQ(box.top, 5);
    ASSERT_GT(box.height, 0);
    // Multiplying before dividing keeps the integer ratio: a height of 100 gives 21000000 / 297000
    // = 70, whereas dividing first would give 0.
    EXPECT_EQ(box.width, box.height * 210000 / 297000);
    ASSERT_EQ(offsets.size(), 5u);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_GT(offsets[1], 0);
    EXPECT_EQ(offsets[1] % 10, 0);
    EXPECT_GT(offsets[2], 0);
    EXPECT_EQ(offsets[2] % 10, 0);
    EXPECT_EQ(offsets[3], offsets[1]);
    EXPECT_EQ(offsets[4], offsets[1]);
    // The option counts tenths of a millimetre and the edit field whole ones: 50 is shown as 5.
    const std::string millimetres = std::to_string(offsets[1] / 10);
    EXPECT_EQ(shown, std::u16string(millimetres.begin(), millimetres.end()));
}

// The same through the host program: the printing defaults' sheet keeps
// the watermark, and `kelhost settings` shows it.
TEST(WatermarkHost, AWatermarkMadeAndDeletedInTheSheetShowsInTheSettings) {
    TestMachine machine;
    ProcessResult r = RunKelhost(machine.root(), {"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The temporary stream closes at the end of its statement, so the script is complete on disk
    // before its path reaches the host program.
    const auto script = [&](const std::string& name, const std::string& text) {
        const std::string path = machine.root() + "/" + name;
        std::ofstream(path) << text;
        return path;
    };
    const auto setting = [&](const std::string& feature) {
        ProcessResult s = RunKelhost(machine.root(), {"settings", "Larkfield LC-450"});
        EXPECT_EQ(s.exitCode, 0) << Said(s);
        // The trailing space keeps a feature from matching a longer name that starts the same way.
        // An absent line gives (missing), so expecting an empty value also proves that the line is
        // there.
        const size_t at = s.out.find("plugin  " + feature + " ");
        if (at == std::string::npos) return std::string("(missing)");
        const size_t end = s.out.find('\n', at);
        std::string line = s.out.substr(at, end - at);
        // The search starts after the 8 characters of "plugin  " and the name, at 14 for wmName;
        // nothing but blanks from there on means an empty value.
        const size_t value = line.find_first_not_of(' ', 8 + feature.size());
        return value == std::string::npos ? std::string() : line.substr(value);
    };
    const std::string make = script("make.txt",
                                    "sheet-tab \"Layout\"\n"
                                    "answer menu \"New Watermark...\"\n"
                                    "click BTN_T006_Watermark\n"
                                    "expect DLG_D026_EditWatermark\n"
                                    "set EDT_D026_wmName \"Mine\"\n"
                                    "set EDT_D026_wmText \"SECRET\"\n"
                                    "click RBN_D026_wmLeftTop\n"
                                    "click 1\n"
                                    "expect sheet\n"
                                    "ok\n");
    r = RunKelhost(machine.root(),
                   {"ui", "Larkfield LC-450", "document", "--from", "defaults", "--script", make});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(setting("wmName"), "Mine");
    EXPECT_EQ(setting("wmText"), "SECRET");
    EXPECT_EQ(setting("wmPosition"), "LeftTop");

    // Relies on the run before: Mine is still the selected watermark in the defaults, and Delete
    // works on the selected one. Both answers stand before the click because the menu choice leads
    // straight to the question.
    const std::string remove = script("delete.txt",
                                      "sheet-tab \"Layout\"\n"
                                      "answer msgbox ok\n"
                                      "answer menu \"Delete Watermark\"\n"
                                      "click BTN_T006_Watermark\n"
                                      "ok\n");
    r = RunKelhost(machine.root(), {"ui", "Larkfield LC-450", "document", "--from", "defaults",
                                    "--script", remove});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_EQ(setting("wmName"), "");
    EXPECT_EQ(setting("wmText"), "");
}

}  // namespace
