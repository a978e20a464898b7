// The option-dialog controls that act on their windows, each over a small
// dialog of its own and a small model: the sheets-per-subset box that asks
// before fold-and-staple goes off and puts the earlier count back on No;
// the trimming check box that moves a PostScript booklet to a paper the
// trimmer takes and the trimmer dialog's OK that remembers the paper's
// long edge; the icon lists' and the margins entry list's rows as they
// are drawn; the fax tab's phone-book button; the job-type button that
// turns a default job without a user to normal print when cancelled; the
// centred digits of the larger copies box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/base/description/resource_handler.h"
#include "framework/base/locale_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "ui/dialogs/booklet/poster_booklet.h"
#include "ui/dialogs/booklet/trim_width.h"
#include "ui/dialogs/copies_and_job_type.h"
#include "ui/dialogs/forms/print_margins.h"
#include "ui/dialogs/icon_lists.h"
#include "ui/dialogs/option_dialogs.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/tabs/tab_controls.h"

namespace {

using namespace Zqpf;

// The data manager of the controls: each layout element names its control
// id and its feature.
class WindowData : public CDataMgr {
  public:
    // Keyed by element name. For a control the number is its window id; for a dialog it is the
    // template id and the feature stays empty, as in {2034, ""}. An element left out here is
    // unknown to both lookups below.
    std::map<std::string, std::pair<int, std::string>> elements;
    std::map<UINT, std::u16string> strings;
    std::map<UINT, std::u16string> descriptionStrings;
    // Null until a test loads the sample's layout library; the fixture's TearDown frees it.
    HMODULE icons = nullptr;

    // Answers only for "Resource", with a library name and the id as decimal text: {100,
    // "SheetsPerSubsets"} becomes {"lay.dll", "100"}. Another attribute or an unknown element
    // gives E_FAIL and leaves the values as they were.
    HRESULT GetLayoutResource(const std::string& element, const std::string& attribute, LONG,
                              std::vector<std::string>& values) override {
        const auto it = elements.find(element);
        if (attribute != "Resource" || it == elements.end()) return E_FAIL;
        values = {"lay.dll", std::to_string(it->second.first)};
        return S_OK;
    }
    // An unknown element returns false and leaves the caller's feature untouched.
    bool GetLayoutFeature(const std::string& element, std::string& feature) override {
        const auto it = elements.find(element);
        if (it == elements.end()) return false;
        feature = it->second.second;
        return true;
    }
    void EnumLayout(const std::string&, std::vector<std::string>& children, bool) override {
        children.clear();
    }
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        return result;
    }
    bool GetLayoutText(const std::string&, std::u16string& text) override {
        text.clear();
        return false;
    }
    // The library name is ignored, so one id means the same text whichever library is asked for. A
    // missing id returns false without touching the text.
    bool LoadResourceString(const std::u16string&, UINT id, std::u16string& text) override {
        const auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
    // Kept apart from the layout strings, so a test can clear these alone and make this lookup
    // fail.
    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        const auto it = descriptionStrings.find(id);
        if (it == descriptionStrings.end()) return false;
        text = it->second;
        return true;
    }
    // Returns the same module for whatever library, id or type is asked for; the caller does not
    // own the handle.
    HMODULE FindResourceModule(const std::u16string&, UINT, LPCWSTR) override { return icons; }
};

// The fax library's stand-in: what its phone book was opened with.
struct PhoneBook {
    int helpCalls = 0;
    int calls = 0;
    HWND owner = nullptr;
    // A global, because the two functions below are handed out as plain function pointers and
    // cannot carry test state. The test resets it before its first click.
    std::u16string folderKey;
} g_phoneBook;

std::int32_t PhoneBookHelp(const WCHAR*) {
    ++g_phoneBook.helpCalls;
    return 1;
}
std::int32_t OpenPhoneBook(HWND owner, const WCHAR* folderKey) {
    ++g_phoneBook.calls;
    g_phoneBook.owner = owner;
    // A null key is recorded as a visible marker: building a string from a null pointer would be
    // undefined, and an empty text would hide the difference.
    g_phoneBook.folderKey = folderKey != nullptr ? folderKey : u"<none>";
    return 1;
}

class OptionWindows : public ::testing::Test {
  protected:
    // The handler is built from the description and the model's address, then the data manager is
    // pointed at both the model and the handler. Controls in the tests therefore read and write
    // options through data, while the tests prepare them through model.
    OptionWindows() : description_("*Dummy: 1\n"), handler_(description_.description(), &model) {
        model.SetDescriptionForTest(description_.description());
        data.SetDeviceModelMgr(&model);
        data.SetCstHandler(&handler_);
    }
    // Clears queued steps and message-box answers left by an earlier test before making the parent
    // window, which each test fills with its own child controls.
    void SetUp() override {
        pfui::Reset();
        PfResetMessageBoxes();
        dialog = PfCreateWindow(nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
    }
    // Runs after the test body's local controls have been destroyed, so no control object outlives
    // its window. Destroying the parent destroys its children too.
    void TearDown() override {
        PfResetMessageBoxes();
        if (data.icons != nullptr) FreeLibrary(data.icons);
        if (dialog != nullptr) DestroyWindow(dialog);
    }

    // For a child window the menu argument carries the control id. It must equal the id stored for
    // the element in data.elements, since that is how a control object finds its window.
    HWND AddChild(const char16_t* kind, int id, DWORD style, int height = 20) {
        HWND child = CreateWindowExW(0, kind, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 80,
                                     height, dialog, reinterpret_cast<HMENU>(id), nullptr, nullptr);
        EXPECT_NE(child, nullptr);
        return child;
    }
    // The sample's layout library, for its icons and dialog templates (the
    // description's machine is the one the test runs on).
    void CopySampleLayoutLibrary() {
        const std::filesystem::path folder =
            std::filesystem::path(PfGetMachineRoot()) / "c" / "dxd";
        std::filesystem::create_directories(folder);
        // copy_file throws when the target already exists, so call this helper once per machine
        // root.
        std::filesystem::copy_file(
            std::filesystem::path(KEL_BUILT_MODELS_DIR) / "lc450" / "lc450lay.dll",
            folder / "lc450lay.dll");
        // Loaded as a data file: its resources can be read, but no code in it runs.
        data.icons = LoadLibraryExW(u"C:\\dxd\\lc450lay.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(data.icons, nullptr);
    }
    // A failed read gives a text that matches no expected option, so it cannot be taken for an
    // empty value.
    std::string Get(const std::string& feature) {
        std::string option;
        return data.GetOptionString(feature, option) == S_OK ? option : "<unread>";
    }
    // Binds the control's display to its feature, as the dialog's first
    // refresh does.
    void Show(CCtrlBase& control) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(control.Initialize(nullptr));
        CMsgInfo refresh(kMsgRefresh, 0, 0, dialog);
        control.Refresh(refresh);
    }
    // The row `row` of `list` as the list draws it: the icon records, and
    // the boxes of the text's characters (their left edges) caught in a path.
    struct DrawnRow {
        std::vector<PfDrawnItem> icons;
        std::vector<LONG> characters;
    };
    // Calls the list's own drawing methods with a hand-made draw request, so the row's rectangle
    // is chosen by the test and need not match where the list box would place it.
    template <class List>
    static DrawnRow DrawRow(List& list, HWND window, int row, RECT rect) {
        DrawnRow drawn;
        HDC dc = GetDC(window);
        // Drops what was recorded for this device context earlier, so the icons returned belong to
        // this row alone.
        PfClearDrawnItems(dc);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.itemID = static_cast<UINT>(row);
        item.hwndItem = window;
        item.hDC = dc;
        item.rcItem = rect;
        // Between BeginPath and EndPath, text output is collected as outlines in the path instead
        // of being painted, which is what makes character positions readable.
        BeginPath(dc);
        list.DrawStateIcon(&item);
        list.DrawItemText(&item);
        EndPath(dc);
        // A size of 0 asks only for the number of points. GetPath returns -1 on failure; the max
        // keeps that from turning into a huge vector size, and the row then counts as having no
        // characters.
        const int count = GetPath(dc, nullptr, nullptr, 0);
        std::vector<POINT> points(static_cast<size_t>(std::max(count, 0)));
        std::vector<BYTE> types(points.size());
        if (count > 0) GetPath(dc, points.data(), types.data(), count);
        // Each character box starts with one PT_MOVETO, so the number of entries is the number of
        // boxes drawn and the first entry is the left edge of the text.
        for (size_t i = 0; i < points.size(); ++i)
            if (types[i] == PT_MOVETO) drawn.characters.push_back(points[i].x);
        // The records are read before the device context is released, and kinds other than icons
        // are left out.
        for (const PfDrawnItem& drawnItem : PfGetDrawnItems(dc))
            if (drawnItem.kind == PfDrawKind::Icon) drawn.icons.push_back(drawnItem);
        ReleaseDC(window, dc);
        return drawn;
    }
    static std::u16string Text(HWND window) {
        char16_t buffer[64] = {};
        GetWindowTextW(window, buffer, 64);
        return buffer;
    }

    // Declaration order matters: model and data come before the private description_ and handler_,
    // so the model exists when the handler takes its address. Destruction runs the other way,
    // handler first.
    csttest::FakeManager model;
    WindowData data;
    HWND dialog = nullptr;

  private:
    csttest::DescriptionFixture description_;
    CCstHandler handler_;
};

TEST_F(OptionWindows, SheetsBeyondTheSubsetLimitAskAndNoPutsTheCountBack) {
    model.AddFeature("PageLayout", {"None", "Booklet"}, "Booklet");
    model.AddFeature("Divide", {"NoSubsets", "CustomSubsets"}, "CustomSubsets");
    model.AddFeature("BookletFinishing", {"Off", "Fold", "FoldAndStaple"}, "FoldAndStaple");
    model.AddFeature("FoldingType", {"Off", "BiFoldAndStapleMultiple"}, "BiFoldAndStapleMultiple");
    model.AddFeature("MaxBookletNumber", {"Max_15", "Max_20"}, "Max_15");
    model.AddFeature("SheetsPerSubsets", {}, "10");
    model.SetFeatureAttribute("SheetsPerSubsets", "*MinValue:", {"1"});
    // The range runs to 100, so 12 and 20 are both valid counts. Only the limit chosen in
    // MaxBookletNumber, Max_15, separates them: 12 is within it, 20 is beyond.
    model.SetFeatureAttribute("SheetsPerSubsets", "*MaxValue:", {"100"});
    data.elements["EDT_SheetsPerSubsets"] = {100, "SheetsPerSubsets"};
    HWND edit = AddChild(WC_EDITW, 100, ES_AUTOHSCROLL);

    CSpinEditBox_SheetsPerSubsets box(nullptr, &data, dialog, "EDT_SheetsPerSubsets");
    ASSERT_EQ(box.GetWindow(), edit);
    Show(box);
    // Puts the text in the box and hands the focus-loss notification straight to the handler, so
    // the case does not depend on which window really has the focus.
    auto leave = [&](const char16_t* typed) {
        SetWindowTextW(edit, typed);
        CMsgInfo message(WM_COMMAND, MAKEWPARAM(100, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit),
                         dialog);
        box.OnKillFocus(message);
    };

    // Within the limit: stored, no question.
    leave(u"12");
    EXPECT_EQ(Get("SheetsPerSubsets"), "12");
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    // Beyond it, No: the earlier count comes back, in the box and stored,
    // and the finishing stays.
    PfQueueMessageBoxAnswer(IDNO);
    // The answer must already be queued here, because the question is asked inside the handler and
    // the call returns only after it is answered.
    leave(u"20");
    // Taking the list also empties it, so the Yes case below counts its own question only.
    const std::vector<PfMessageBox> asked = PfTakeShownMessageBoxes();
    ASSERT_EQ(asked.size(), 1u);
    // The count put back is the last accepted one, 12, not the 10 the feature started with.
    EXPECT_EQ(Get("SheetsPerSubsets"), "12");
    EXPECT_EQ(Text(edit), u"12");
    EXPECT_EQ(Get("BookletFinishing"), "FoldAndStaple");
    EXPECT_EQ(Get("FoldingType"), "BiFoldAndStapleMultiple");

    // Yes: the count stands and fold-and-staple and folding go off.
    PfQueueMessageBoxAnswer(IDYES);
    leave(u"20");
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
    EXPECT_EQ(Get("SheetsPerSubsets"), "20");
    EXPECT_EQ(Text(edit), u"20");
    EXPECT_EQ(Get("BookletFinishing"), "Off");
    EXPECT_EQ(Get("FoldingType"), "Off");
}

TEST_F(OptionWindows, TrimmingOnMovesAPostScriptBookletToAPaperTheTrimmerTakes) {
    // The control needs three things together: the PostScript driver, a document paper the trimmer
    // does not take, and the box being switched on. The table below breaks one condition at a time
    // and ends with the row where all hold.
    model.AddFeature("PDLKind", {"PS", "PCL"}, "PS");
    model.AddFeature("PaperSize", {"A4", "Legal"}, "Legal");
    model.AddFeature("BookletOutputPaperSize", {"A4", "A3", "Tabloid"}, "A4");
    model.AddFeature("BookletTrim", {"Off", "On"}, "Off");
    data.elements["CHK_BookletTrim"] = {101, "BookletTrim"};
    HWND button = AddChild(WC_BUTTONW, 101, BS_AUTOCHECKBOX);
    CCheckBox_TrimWidth box(nullptr, &data, dialog, "CHK_BookletTrim");
    ASSERT_EQ(box.GetWindow(), button);
    Show(box);

    struct Case {
        const char* pdl;
        const char* paper;
        bool checked;
        const char* expected;
    };
    // The large paper depends on the country setting of the machine running the test, so it is
    // worked out here; a null expectation in the table stands for it.
    const std::string moved = IsLetterPaperCountry() ? "Tabloid" : "A3";
    const Case cases[] = {
        {"PCL", "Legal", true, "A4"},    // only the PostScript driver moves it
        {"PS", "A4", true, "A4"},        // the trimmer takes A4
        {"PS", "Legal", false, "A4"},    // switching off moves nothing
        {"PS", "Legal", true, nullptr},  // moved to the large paper
    };
    for (const Case& c : cases) {
        // All three inputs are set again for each row, so a move made by one row cannot affect the
        // next.
        model.SetCurrent("PDLKind", c.pdl);
        model.SetCurrent("PaperSize", c.paper);
        model.SetCurrent("BookletOutputPaperSize", "A4");
        // CheckDlgButton changes the state without sending BN_CLICKED, so the click is delivered
        // by hand below, with the new state already in the window as after a real click.
        CheckDlgButton(dialog, 101, c.checked ? BST_CHECKED : BST_UNCHECKED);
        CMsgInfo message(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                         dialog);
        box.OnCommand(message);
        EXPECT_EQ(Get("BookletTrim"), c.checked ? "On" : "Off") << c.pdl << " " << c.paper;
        EXPECT_EQ(Get("BookletOutputPaperSize"), c.expected != nullptr ? c.expected : moved)
            << c.pdl << " " << c.paper << " " << c.checked;
    }
}

TEST_F(OptionWindows, IconListsDrawTheOptionsIconAndTextAtTheirOffsets) {
    // The layout library of the sample holds icon 28300.
    CopySampleLayoutLibrary();
    model.AddFeature("ImageType", {"Photo", "Text"}, "Photo");
    // Only Photo names an icon. Text has none and falls back to the default icon, which the third
    // part of the test relies on.
    model.SetOptionAttribute("ImageType", "Photo", "*Icon:", {"LayoutRes=28300"});
    data.elements["LST_ImageType"] = {103, "ImageType"};
    HWND window = AddChild(u"ListBox", 103, LBS_OWNERDRAWFIXED | LBS_NOTIFY, 120);
    CListBox_ImageType list(nullptr, &data, dialog, "LST_ImageType");
    Show(list);
    ASSERT_EQ(SendMessageW(window, LB_GETCOUNT, 0, 0), 2);

    // The option's own icon, 36 pixels square, 18 from the left, at the top
    // of its row; the text ("Photo", five characters) from 57 on.
    const DrawnRow photo = DrawRow(list, window, 0, RECT{0, 38, 200, 76});
    ASSERT_EQ(photo.icons.size(), 1u);
    EXPECT_EQ(photo.icons[0].dest.left, 18);
    EXPECT_EQ(photo.icons[0].dest.top, 38);
    EXPECT_EQ(photo.icons[0].dest.right - photo.icons[0].dest.left, 36);
    EXPECT_EQ(photo.icons[0].dest.bottom - photo.icons[0].dest.top, 36);
    ASSERT_EQ(photo.characters.size(), 5u);
    EXPECT_EQ(photo.characters.front(), 57);
    // The default icon is not in the library: the row keeps its text.
    const DrawnRow text = DrawRow(list, window, 1, RECT{0, 76, 200, 114});
    EXPECT_TRUE(text.icons.empty());
    EXPECT_EQ(text.characters.size(), 4u);
    // A row past the options draws nothing.
    const DrawnRow past = DrawRow(list, window, 2, RECT{0, 114, 200, 152});
    EXPECT_TRUE(past.characters.empty());
}

TEST_F(OptionWindows, MarginsEntryRowsShowTheEntrysPaperOrTheOtherSizeText) {
    model.AddFeature(
        "MarginsEntryList",
        {"MarginsEntry1_PaperSize", "MarginsEntry2_PaperSize", "MarginsEntry_OtherSize"},
        "MarginsEntry1_PaperSize");
    // The entry features have no option list; their current value is itself the name of a paper,
    // which is then looked up in PaperSize for its display name.
    model.AddFeature("MarginsEntry1_PaperSize", {}, "A4");
    // PaperSize has no option of this name, so the row falls back to the raw value. The other-size
    // entry holds the same value but shows the loaded string instead, so the entry's name decides,
    // not its value.
    model.AddFeature("MarginsEntry2_PaperSize", {}, "NotDefined");
    model.AddFeature("MarginsEntry_OtherSize", {"NotDefined"}, "NotDefined");
    model.AddFeature("PaperSize", {"A4"}, "A4");
    model.SetOptionAttribute("PaperSize", "A4", "DisplayNameBase", {"A4 210 x 297"});
    data.strings[35407] = u"Other";
    data.elements["LST_MarginsEntry"] = {104, "MarginsEntryList"};
    HWND window = AddChild(u"ListBox", 104, LBS_OWNERDRAWFIXED | LBS_NOTIFY, 120);
    CListBox_MarginsEntry list(nullptr, &data, dialog, "LST_MarginsEntry");
    Show(list);
    ASSERT_EQ(SendMessageW(window, LB_GETCOUNT, 0, 0), 3);

    EXPECT_EQ(MarginsEntryRowText(&data, "MarginsEntry1_PaperSize"), u"A4 210 x 297");
    EXPECT_EQ(MarginsEntryRowText(&data, "MarginsEntry2_PaperSize"), u"NotDefined");
    EXPECT_EQ(MarginsEntryRowText(&data, "MarginsEntry_OtherSize"), u"Other");
    // An entry whose paper cannot be read shows nothing.
    EXPECT_EQ(MarginsEntryRowText(&data, "MarginsEntry9_PaperSize"), u"");

    // Drawn after the small icon's width, from the row's own left edge.
    const struct {
        // Spaces leave no box in the path, so the counts are of visible characters: "A4 210 x 297"
        // has 12 characters but 9 boxes, "NotDefined" has 10 and "Other" 5.
        int row;
        size_t characters;
    } rows[] = {{0, 9}, {1, 10}, {2, 5}};
    for (const auto& r : rows) {
        const DrawnRow drawn =
            DrawRow(list, window, r.row, RECT{4, 20 * r.row, 200, 20 * r.row + 20});
        ASSERT_EQ(drawn.characters.size(), r.characters) << r.row;
        // With a small icon 16 pixels wide, for example, the text starts at 4 + 16 + 1 = 21.
        EXPECT_EQ(drawn.characters.front(), 4 + GetSystemMetrics(SM_CXSMICON) + 1) << r.row;
    }
}

TEST_F(OptionWindows, TrimmerDialogsOkRemembersTheLongEdgeWhileTrimming) {
    CopySampleLayoutLibrary();
    model.AddFeature("IsOpenTrimmerSquareFoldDialog", {"False", "True"}, "False");
    model.AddFeature("BookletTrim", {"Off", "On"}, "On");
    // The paper is found in two steps: this feature's value names another feature,
    // BookletOutputPaperSize, and that one's value, A3, is looked up in PaperSize for its
    // dimensions.
    model.AddFeature("StandardPaperSize", {"BookletOutputPaperSize"}, "BookletOutputPaperSize");
    model.AddFeature("BookletOutputPaperSize", {"A4", "A3"}, "A3");
    model.AddFeature("PaperSize", {"A4", "A3"}, "A4");
    // Micrometres, rounded half up to tenths of a millimetre.
    model.SetOptionAttribute("PaperSize", "A3", "PaperDimension", {"297000", "420050"});
    // The starting value differs from A3's edge, so an unwanted store after Cancel would be seen.
    // After OK the longer side counts: 420050 micrometres is 4200.5 tenths of a millimetre,
    // rounded up to 4201.
    model.AddFeature("TrimWidthLongEdgeSize", {}, "2100");
    // Any template with OK and Cancel serves: the sample's custom size.
    data.elements["DLG_D059_TrimmerSquareFold"] = {2034, ""};

    // Each call builds a fresh dialog object and returns the id it was closed with. The click is
    // queued first because Open blocks until the dialog ends; the button is found by its id
    // written as text.
    auto close = [&](int button) {
        CDlgTrimmerSquareFold trimmer(nullptr, &data, "DLG_D059_TrimmerSquareFold", true);
        trimmer.SetParentWindow(dialog);
        pfui::Queue("close",
                    [&] { pfui::Click(pfui::Find(pfui::Modal(), std::to_string(button))); });
        return trimmer.Open();
    };
    EXPECT_EQ(close(IDCANCEL), IDCANCEL);
    EXPECT_EQ(Get("TrimWidthLongEdgeSize"), "2100");
    EXPECT_EQ(close(IDOK), IDOK);
    EXPECT_EQ(Get("TrimWidthLongEdgeSize"), "4201");
    // Trimming off: the edge remembered last stays.
    model.SetCurrent("BookletTrim", "Off");
    // The paper changes as well, so 4201 can only be the remembered value and not A3's edge worked
    // out again.
    model.SetCurrent("BookletOutputPaperSize", "A4");
    EXPECT_EQ(close(IDOK), IDOK);
    EXPECT_EQ(Get("TrimWidthLongEdgeSize"), "4201");
}

TEST_F(OptionWindows, FaxPhoneBookButtonOpensThePhoneBookWithTheFolderKey) {
    const std::u16string driverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    const std::filesystem::path hostFolder =
        std::filesystem::path(PfGetMachineRoot()) / "c/Windows/System32/spool/drivers/x64/3";
    std::filesystem::create_directories(hostFolder);
    // The file only has to exist on disk; the functions come from the library registered under the
    // same path just below.
    std::ofstream(hostFolder / "zqfax.dll") << "stand-in";
    // The names are the exports the button looks up. Each address must have the signature the
    // button calls it with, because the cast to FARPROC removes any type check.
    PfRegisterStandInLibrary(driverFolder + u"zqfax.dll",
                             {{"SetHelpFax", reinterpret_cast<FARPROC>(&PhoneBookHelp)},
                              {"uiPhonebook", reinterpret_cast<FARPROC>(&OpenPhoneBook)}});
    model.SetGlobal("*DFaxDLL:", "zqfax.dll");
    CResourceHandler resources(driverFolder);
    data.SetResourceHandler(&resources);
    const std::u16string key = u"Software\\Test\\FaxFolder";
    data.descriptionStrings[20835] = key;
    data.elements["BTN_PhoneBook"] = {105, "PhoneBook"};
    HWND button = AddChild(WC_BUTTONW, 105, BS_PUSHBUTTON);
    // Clears counts and the recorded owner from an earlier run in the same process.
    g_phoneBook = PhoneBook{};

    CSystemUIInfo ui(reinterpret_cast<HANDLE>(0x1234));
    CButton_FaxExeTool tool(&ui, &data, dialog, "BTN_PhoneBook", "");
    CMsgInfo click(WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                   dialog);
    tool.OnCommand(click);
    EXPECT_EQ(g_phoneBook.helpCalls, 1);
    EXPECT_EQ(g_phoneBook.calls, 1);
    EXPECT_EQ(g_phoneBook.owner, dialog);
    EXPECT_EQ(g_phoneBook.folderKey, key);
    // The key names the fax data folder, made before the phone book opens.
    std::u16string folder;
    // The button must have written the folder under the key it passed on, so the test reads it
    // back from there instead of assuming a path.
    EXPECT_TRUE(CCurrentUserRegAccess(key).ReadString(u"", folder));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    // Without a key to record the folder in, the phone book stays shut.
    data.descriptionStrings.clear();
    // The counters are not reset, so a call count still at 1 means this second click opened
    // nothing.
    tool.OnCommand(click);
    EXPECT_EQ(g_phoneBook.calls, 1);
    // The resource handler is a local that dies before the fixture's data manager, so the pointer
    // to it is cleared first. The checks above use EXPECT, so a failure there does not skip this
    // clean-up.
    data.SetResourceHandler(nullptr);
    PfUnregisterStandInLibrary(driverFolder + u"zqfax.dll");
}

TEST_F(OptionWindows, JobTypeButtonTurnsADefaultJobWithoutUserToNormalPrintOnCancel) {
    CopySampleLayoutLibrary();
    model.AddFeature("JobType", {"NormalPrint", "SecurePrint", "SamplePrint"}, "NormalPrint");
    // The click's action names the dialog to open, and the layout entry for that name supplies the
    // template.
    model.SetFeatureAttribute("JobType", "*Action:", {"OpenDialog", "DLG_D002_SecurePrint"});
    model.AddFeature("SecurePrintUserID", {}, "");
    model.SetFeatureAttribute("SecurePrintUserID", "*MaxLength:", {"8"});
    data.elements["BTN_T013_JobTypeSetup"] = {106, "JobType"};
    // Any template with OK and Cancel serves: the sample's custom size.
    data.elements["DLG_D002_SecurePrint"] = {2034, ""};
    HWND button = AddChild(WC_BUTTONW, 106, BS_PUSHBUTTON);
    CButton_JobType setup(nullptr, &data, dialog, "BTN_T013_JobTypeSetup", "");
    Show(setup);

    // The first row meets every condition for falling back to normal print. Each later row changes
    // one of them, the user, the default or the closing button, and the job type must then stay.
    struct Case {
        const char* name;
        bool isDefault;
        const char* userId;
        int close;
        const char* expected;
    } cases[] = {
        {"default, no user, cancelled", true, "", IDCANCEL, "NormalPrint"},
        {"default, a user, cancelled", true, "alice", IDCANCEL, "SecurePrint"},
        {"not the default, cancelled", false, "", IDCANCEL, "SecurePrint"},
        {"default, no user, OK", true, "", IDOK, "SecurePrint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.SetCustomized(c.isDefault);
        // Secure print is the default job only when it is also the DefaultOption; otherwise the
        // same current option counts as the user's own choice.
        model.SetFeatureAttribute("JobType", "DefaultOption",
                                  {c.isDefault ? "SecurePrint" : "NormalPrint"});
        // Set again for each row, because the first row leaves the job type at NormalPrint.
        model.SetCurrent("JobType", "SecurePrint");
        model.SetCurrent("SecurePrintUserID", c.userId);
        bool opened = false;
        // The step captures opened by reference, which holds because OnCommand runs the dialog and
        // returns within this pass of the loop.
        pfui::Queue("close", [&] {
            opened = pfui::Modal() != nullptr;
            pfui::Click(pfui::Find(pfui::Modal(), std::to_string(c.close)));
        });
        CMsgInfo click(WM_COMMAND, MAKEWPARAM(106, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                       dialog);
        setup.OnCommand(click);
        // Three of the rows expect an unchanged job type, which would also be the result if no
        // dialog had appeared; this check rules that out.
        EXPECT_TRUE(opened);
        EXPECT_EQ(Get("JobType"), c.expected);
    }
}

TEST_F(OptionWindows, TheLargerCopiesBoxCentresItsDigits) {
    model.AddFeature("Copies", {}, "1");
    model.SetFeatureAttribute("Copies", "*MinValue:", {"1"});
    model.SetFeatureAttribute("Copies", "*MaxValue:", {"999"});
    model.AddFeature("JobType", {"Normal", "SamplePrint"}, "Normal");
    data.elements["EDT_Copies"] = {102, "Copies"};
    // Much taller than the default 20, so there is room to spare above and below one line of
    // digits.
    HWND edit = AddChild(WC_EDITW, 102, ES_AUTOHSCROLL, 60);
    RECT client{};
    GetClientRect(edit, &client);
    CSpinEditBox_Copies_Marten box(nullptr, &data, dialog, "EDT_Copies");
    Show(box);

    RECT shown{};
    // EM_GETRECT reads the formatting rectangle, the area the edit control lays its text out in,
    // which Show has already adjusted by now.
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    HDC dc = GetDC(edit);
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    // The font height is scaled from 96 dots per inch to the screen's own resolution: at 96 it is
    // unchanged, at 120 a height of 16 becomes 20.
    const int line = MulDiv(metrics.tmHeight, GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(edit, dc);
    // The same inset is expected at the top and the bottom, which is what centres the line.
    const int inset = CenteredTextInset(client.bottom - client.top, line);
    EXPECT_GT(inset, 0);
    EXPECT_EQ(shown.top, client.top + inset);
    EXPECT_EQ(shown.bottom, client.bottom - inset);
    // An odd remainder rounds up: (21 - 10) / 2 is 5.5 and gives 6. A line as high as the box
    // leaves nothing to share out and gives 0.
    EXPECT_EQ(CenteredTextInset(21, 10), 6);
    EXPECT_EQ(CenteredTextInset(10, 10), 0);
}

}  // namespace
