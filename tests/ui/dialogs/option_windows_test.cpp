// The option-dialog controls that act on their windows, each over a small
// dialog of its own and a small model: the sheets-per-subset box that asks
// before fold-and-staple goes off and puts the earlier count back on No;
// the trimming check box that moves a PostScript booklet to a paper the
// trimmer takes; the centred digits of the larger copies box.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/fake_manager.h"
#include "framework/devicemodel/data_mgr.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "support/test_machine.h"
#include "ui/dialogs/copies_box.h"
#include "ui/dialogs/poster_booklet.h"
#include "ui/dialogs/trim_width.h"
#include "ui/entry/dsp_base.h"

namespace {

using namespace Zqpf;

// The data manager of the controls: each layout element names its control
// id and its feature.
class WindowData : public CDataMgr {
  public:
    std::map<std::string, std::pair<int, std::string>> elements;

    HRESULT GetLayoutResource(const std::string& element, const std::string& attribute, LONG,
                              std::vector<std::string>& values) override {
        const auto it = elements.find(element);
        if (attribute != "Resource" || it == elements.end()) return E_FAIL;
        values = {"lay.dll", std::to_string(it->second.first)};
        return S_OK;
    }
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
};

class OptionWindows : public ::testing::Test {
  protected:
    OptionWindows() : description_("*Dummy: 1\n"), handler_(description_.description(), &model) {
        model.SetDescriptionForTest(description_.description());
        data.SetDeviceModelMgr(&model);
        data.SetCstHandler(&handler_);
    }
    void SetUp() override {
        pfui::Reset();
        PfResetMessageBoxes();
        dialog = PfCreateWindow(nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        PfResetMessageBoxes();
        if (dialog != nullptr) DestroyWindow(dialog);
    }

    HWND AddChild(const char16_t* kind, int id, DWORD style, int height = 20) {
        HWND child = CreateWindowExW(0, kind, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 80,
                                     height, dialog, reinterpret_cast<HMENU>(id), nullptr, nullptr);
        EXPECT_NE(child, nullptr);
        return child;
    }
    std::string Get(const std::string& feature) {
        std::string option;
        return data.GetOptionString(feature, option) == S_OK ? option : "<unread>";
    }
    // Binds the control's display to its feature, as the dialog's first
    // refresh does.
    void Show(CCtrlBase& control) {
        ASSERT_TRUE(control.Initialize(nullptr));
        CMsgInfo refresh(kMsgRefresh, 0, 0, dialog);
        control.Refresh(refresh);
    }
    static std::u16string Text(HWND window) {
        char16_t buffer[64] = {};
        GetWindowTextW(window, buffer, 64);
        return buffer;
    }

    TestMachine machine_;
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
    model.SetFeatureAttribute("SheetsPerSubsets", "*MaxValue:", {"100"});
    data.elements["EDT_SheetsPerSubsets"] = {100, "SheetsPerSubsets"};
    HWND edit = AddChild(WC_EDITW, 100, ES_AUTOHSCROLL);

    CSpinEditBox_SheetsPerSubsets box(nullptr, &data, dialog, "EDT_SheetsPerSubsets");
    ASSERT_EQ(box.GetWindow(), edit);
    Show(box);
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
    leave(u"20");
    const std::vector<PfMessageBox> asked = PfTakeShownMessageBoxes();
    ASSERT_EQ(asked.size(), 1u);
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
    const std::string moved = IsLetterPaperCountry() ? "Tabloid" : "A3";
    const Case cases[] = {
        {"PCL", "Legal", true, "A4"},    // only the PostScript driver moves it
        {"PS", "A4", true, "A4"},        // the trimmer takes A4
        {"PS", "Legal", false, "A4"},    // switching off moves nothing
        {"PS", "Legal", true, nullptr},  // moved to the large paper
    };
    for (const Case& c : cases) {
        model.SetCurrent("PDLKind", c.pdl);
        model.SetCurrent("PaperSize", c.paper);
        model.SetCurrent("BookletOutputPaperSize", "A4");
        CheckDlgButton(dialog, 101, c.checked ? BST_CHECKED : BST_UNCHECKED);
        CMsgInfo message(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                         dialog);
        box.OnCommand(message);
        EXPECT_EQ(Get("BookletTrim"), c.checked ? "On" : "Off") << c.pdl << " " << c.paper;
        EXPECT_EQ(Get("BookletOutputPaperSize"), c.expected != nullptr ? c.expected : moved)
            << c.pdl << " " << c.paper << " " << c.checked;
    }
}

TEST_F(OptionWindows, TheLargerCopiesBoxCentresItsDigits) {
    model.AddFeature("Copies", {}, "1");
    model.SetFeatureAttribute("Copies", "*MinValue:", {"1"});
    model.SetFeatureAttribute("Copies", "*MaxValue:", {"999"});
    model.AddFeature("JobType", {"Normal", "SamplePrint"}, "Normal");
    data.elements["EDT_Copies"] = {102, "Copies"};
    HWND edit = AddChild(WC_EDITW, 102, ES_AUTOHSCROLL, 60);
    RECT client{};
    GetClientRect(edit, &client);
    CSpinEditBox_Copies_Marten box(nullptr, &data, dialog, "EDT_Copies");
    Show(box);

    RECT shown{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    HDC dc = GetDC(edit);
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    const int line = MulDiv(metrics.tmHeight, GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(edit, dc);
    const int inset = CenteredTextInset(client.bottom - client.top, line);
    EXPECT_GT(inset, 0);
    EXPECT_EQ(shown.top, client.top + inset);
    EXPECT_EQ(shown.bottom, client.bottom - inset);
    EXPECT_EQ(CenteredTextInset(21, 10), 6);
    EXPECT_EQ(CenteredTextInset(10, 10), 0);
}

}  // namespace
