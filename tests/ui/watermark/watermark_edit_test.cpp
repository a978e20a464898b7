// The watermark editor's OK checks and store, its Defaults button and its
// colour, font and bitmap choosers, over the watermark list with four
// predefined watermarks and room for five of the user's.

#include "ui/dialogs/watermark_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mini_gdi_support.h"
#include "platform/com.h"
#include "platform/commdlg.h"
#include "platform/msgbox.h"
#include "support/test_machine.h"
#include "ui/watermark/watermark_list.h"
#include "watermark_support.h"

namespace {

using namespace Zqpf;

// Strings come back as "S<number>" (the "String" libraries) and
// "D<number>" (the model's own); "wmLogfont" has a default font.
class EditData : public CDataMgr {
  public:
    bool LoadResourceString(const std::u16string&, UINT id, std::u16string& text) override {
        text = u"S" + Number(id);
        return true;
    }
    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        text = u"D" + Number(id);
        return true;
    }
    HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                const BYTE** data, DWORD* size) override {
        if (std::string(feature) != "wmLogfont" || std::string(name) != "DefaultOption")
            return E_FAIL;
        *type = 0;
        *data = reinterpret_cast<const BYTE*>(&defaultFont);
        *size = sizeof defaultFont;
        return S_OK;
    }
    static std::u16string Number(UINT id) {
        const std::string digits = std::to_string(id);
        return std::u16string(digits.begin(), digits.end());
    }
    LOGFONTW defaultFont{};
};

struct EditSettings : wmtest::WmSettings {
    EditSettings() {
        m.AddFeature("WaterMarkDefaultList", {"P1", "P2", "P3", "P4"}, "P1");
        const char16_t* names[] = {u"A", u"B", u"C", u"D"};
        const char* options[] = {"P1", "P2", "P3", "P4"};
        for (int i = 0; i < 4; ++i) m.SetWide(options[i], "*Name:", names[i]);
        m.AddFeature("Watermark", {"None", "W1", "W2", "W3", "W4", "W5"}, "W1");
        m.AddWithDefault("wmOldName", "");
        m.AddFeature("IsNewWatermark", {"True", "False"}, "True");
        m.AddFeature("IsOpenWatermarkDialog", {"True", "False"}, "True");
        m.AddFeature("PaperSize", {}, "A4");
        m.AddFeature("Orientation", {}, "Portrait");
        m.AddFeature("wmPreviewPaperSize", {}, "Letter");
        m.AddFeature("wmPreviewOrientation", {}, "Landscape");
        m.SetFeatureAttribute("wmLogfont", "*MinValue:", {"8"});
        m.SetFeatureAttribute("wmLogfont", "*MaxValue:", {"72"});
        edit.defaultFont.lfHeight = 36;
        edit.defaultFont.lfWeight = 400;
        edit.SetDeviceModelMgr(&m);
        edit.SetLayoutHandler(&layout);
    }
    EditData edit;
};

class WatermarkEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);  // the item file dialog
        PfResetMessageBoxes();
        PfForgetFileDialogAnswers();
        PfTakeFileDialogRequests();
    }
    void TearDown() override {
        PfResetMessageBoxes();
        PfForgetFileDialogAnswers();
        CoUninitialize();
    }
    // One OK: whether it saved, the dialog item to focus and the captions of
    // the messages it showed.
    struct Outcome {
        bool saved;
        int focus;
        std::vector<std::u16string> captions;
    };
    Outcome Ok() {
        Outcome out{};
        out.saved = SaveEditedWatermark(&s.edit, &list, nullptr, out.focus);
        for (const PfMessageBox& box : PfTakeShownMessageBoxes())
            out.captions.push_back(box.caption);
        return out;
    }
    void Edit(const char* name, const char* oldName, bool isNew) {
        m.SetCurrent("wmName", name);
        m.SetCurrent("wmOldName", oldName);
        m.SetCurrent("IsNewWatermark", isNew ? "True" : "False");
    }
    void FillUserList() {
        for (const char16_t* name : {u"U1", u"U2", u"U3", u"U4", u"U5"})
            ASSERT_EQ(list.Add(&s.edit, name), S_OK);
    }
    std::u16string WriteFile(const std::string& name, const std::string& bytes) {
        return gditest::WriteCFile(machine, name, bytes);
    }

    TestMachine machine;
    EditSettings s;
    wmtest::WmManager& m = s.m;
    CWaterMarkPreDef predefined{&s.edit};
    CWaterMarkUserDef user{&s.edit};
    CWaterMarkList list{&predefined, &user};
};

TEST_F(WatermarkEditTest, ANewWatermarkIsStoredAndTheDialogClosedState) {
    m.SetCurrent("wmType", "Text");
    m.SetCurrent("wmText", "Draft");
    m.SetCurrent("wmBitmap", "C:\\old.bmp");
    m.SetCurrent("wmScale", "40");
    m.SetCurrent("wmTimeFormat", "DateOnly");
    Edit("Mine", "", true);
    const Outcome out = Ok();
    ASSERT_TRUE(out.saved);
    EXPECT_TRUE(out.captions.empty());
    EXPECT_TRUE(list.IsUserDefined(u"Mine"));
    // Settings of the other types are normalised away before the store.
    EXPECT_EQ(m.Get("wmBitmap"), "");
    EXPECT_EQ(m.Get("wmScale"), "100");
    EXPECT_EQ(m.Get("wmTimeFormat"), "DateAndTime");
    EXPECT_EQ(m.Get("IsOpenWatermarkDialog"), "False");
    EXPECT_EQ(m.Get("wmPreviewPaperSize"), "A4");
    ASSERT_EQ(list.Select(&s.edit, u"Mine"), S_OK);
    EXPECT_EQ(m.Get("wmText"), "Draft");
}

TEST_F(WatermarkEditTest, OkRefusalsInTheirOrder) {
    // A predefined name is refused before the full-list check.
    FillUserList();
    Edit("B", "", true);
    Outcome out = Ok();
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.captions, std::vector<std::u16string>{u"S4071"});

    // Full list: a new watermark is refused, an edited one is kept under
    // its own or another user name, and refused under a new name.
    Edit("Fresh", "", true);
    out = Ok();
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.captions, std::vector<std::u16string>{u"S4018"});
    Edit("U2", "U2", false);
    EXPECT_TRUE(Ok().saved);  // no overwrite question for its own name
    Edit("Fresh", "U2", false);
    out = Ok();
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.focus, kWatermarkNameItem);
    EXPECT_FALSE(list.IsUserDefined(u"Fresh"));

    // Renaming onto another user watermark asks; Cancel keeps the dialog.
    PfQueueMessageBoxAnswer(IDCANCEL);
    Edit("U3", "U2", false);
    out = Ok();
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.focus, kWatermarkNameItem);
    EXPECT_EQ(out.captions, std::vector<std::u16string>{u"S4020"});
    PfQueueMessageBoxAnswer(IDOK);
    m.SetCurrent("wmText", "overwritten");
    EXPECT_TRUE(Ok().saved);
    ASSERT_EQ(list.Select(&s.edit, u"U3"), S_OK);
    EXPECT_EQ(m.Get("wmText"), "overwritten");
    EXPECT_TRUE(list.IsUserDefined(u"U2"));  // the old name's entry stays
}

TEST_F(WatermarkEditTest, AWatermarkWithoutANameIsNotClosedUnstored) {
    Edit("", "", false);
    const Outcome out = Ok();
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.focus, kWatermarkNameItem);
    EXPECT_EQ(out.captions, std::vector<std::u16string>{u"S4174"});
    EXPECT_EQ(m.Get("IsOpenWatermarkDialog"), "True");
}

TEST_F(WatermarkEditTest, BitmapWatermarks) {
    gditest::BmpLayout layout;
    layout.width = 4;
    layout.height = 3;
    const std::string good = gditest::MakeBmp(layout);
    const std::u16string goodPath = WriteFile("logo.bmp", good);
    // A header claiming more rows than the file holds.
    std::string lying = good;
    const std::int32_t rows = 4000;
    std::memcpy(lying.data() + 14 + 8, &rows, sizeof rows);
    const std::u16string lyingPath = WriteFile("lying.bmp", lying);

    m.SetCurrent("wmType", "Bitmap");
    Edit("Logo", "", true);
    Outcome out = Ok();  // no path
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.focus, kWatermarkBitmapButtonItem);
    EXPECT_EQ(out.captions, std::vector<std::u16string>{u"S4073"});

    // The chooser keeps the bitmap it had when the file lies.
    PfAnswerFileDialog(lyingPath);
    EXPECT_FALSE(ChooseWatermarkBitmap(&s.edit, nullptr));
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 1u);
    EXPECT_EQ(m.Get("wmBitmap"), "");
    PfAnswerFileDialog(goodPath);
    ASSERT_TRUE(ChooseWatermarkBitmap(&s.edit, nullptr));
    EXPECT_EQ(m.Get("wmBitmap"), "C:\\logo.bmp");
    const auto requests = PfTakeFileDialogRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].flags, 0x229804u);
    ASSERT_EQ(requests[1].filters.size(), 1u);
    EXPECT_EQ(requests[1].filters[0].second, u"S41138");

    // A lying file put there some other way is refused at OK too, and the
    // stored watermark of that name is not overwritten.
    m.SetCurrent("wmBitmap", "C:\\lying.bmp");
    out = Ok();
    EXPECT_FALSE(out.saved);
    EXPECT_FALSE(list.IsUserDefined(u"Logo"));

    m.SetCurrent("wmBitmap", "C:\\logo.bmp");
    m.SetCurrent("wmAngle", "45");
    m.SetCurrent("wmColor", "255");
    m.SetCurrent("wmBorder", "Circle");
    m.binaries["wmLogfont"].assign(sizeof(LOGFONTW), 7);
    ASSERT_TRUE(Ok().saved);
    EXPECT_EQ(m.Get("wmText"), "D21091");
    EXPECT_EQ(m.Get("wmAngle"), "0");
    EXPECT_EQ(m.Get("wmColor"), "0");
    EXPECT_EQ(m.Get("wmBorder"), "Off");
    LOGFONTW font{};
    std::memcpy(&font, m.binaries["wmLogfont"].data(), sizeof font);
    EXPECT_EQ(font.lfHeight, 36);
    // A transparent bitmap becomes background except on the "PS" kind.
    EXPECT_EQ(m.Get("WatermarkOptions"), "Background");
    m.SetCurrent("WatermarkOptions", "Transparency");
    m.SetCurrent("PDLKind", "PS");
    ASSERT_TRUE(Ok().saved);
    EXPECT_EQ(m.Get("WatermarkOptions"), "Transparency");
}

TEST_F(WatermarkEditTest, DefaultsReloadAPredefinedWatermarkOrStartAfresh) {
    m.SetCurrent("wmAngle", "45");
    Edit("Renamed", "A", false);
    ResetEditedWatermark(&s.edit, &list);
    EXPECT_EQ(m.Get("wmName"), "Renamed");  // the typed name stays
    EXPECT_EQ(m.Get("wmAngle"), "0");
    EXPECT_EQ(m.Get("wmPreviewOrientation"), "Portrait");

    m.SetCurrent("wmAngle", "45");
    Edit("U1", "U1", false);
    ResetEditedWatermark(&s.edit, &list);
    EXPECT_EQ(m.Get("wmName"), "S21091");
    EXPECT_EQ(m.Get("wmText"), "S21091");
    EXPECT_EQ(m.Get("wmAngle"), "0");
    EXPECT_EQ(m.Get("wmOldName"), "U1");
    EXPECT_EQ(m.Get("IsNewWatermark"), "False");

    // Opening for a new watermark: defaults, the default name and text.
    m.SetCurrent("wmAngle", "45");
    m.SetCurrent("IsNewWatermark", "True");
    PrepareWatermarkEditor(&s.edit, &list);
    EXPECT_EQ(m.Get("wmName"), "S21089");
    EXPECT_EQ(m.Get("wmText"), "S21091");
    EXPECT_EQ(m.Get("wmAngle"), "0");
}

TEST_F(WatermarkEditTest, ColourAndFontChoosers) {
    m.SetCurrent("wmColor", "255");
    PfCancelNextColorDialog();
    EXPECT_FALSE(ChooseStampColor(&s.edit, nullptr));
    EXPECT_EQ(m.Get("wmColor"), "255");
    PfAnswerColorDialog(0x00FF00);
    ASSERT_TRUE(ChooseStampColor(&s.edit, nullptr));
    EXPECT_EQ(m.Get("wmColor"), std::to_string(0x00FF00));
    const auto colours = PfTakeColorDialogRequests();
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].initial, 255u);
    EXPECT_EQ(colours[0].firstCustom, 255u);
    EXPECT_EQ(colours[0].flags, CC_RGBINIT);

    // The stored font is in points; the dialog sees screen pixels.
    LOGFONTW stored{};
    stored.lfHeight = 36;
    const std::u16string face = u"Serif";
    std::copy(face.begin(), face.end(), stored.lfFaceName);
    std::memcpy(m.binaries["wmLogfont"].data(), &stored, sizeof stored);
    PfAnswerFontDialog(u"Sans", 48, true, false);
    ASSERT_TRUE(ChooseStampFont(&s.edit, nullptr, 96, 96));
    const auto fonts = PfTakeFontDialogRequests();
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].initialHeight, -48);  // 36 points at 96 dots per inch
    EXPECT_EQ(fonts[0].flags, 0x42043u);
    EXPECT_EQ(fonts[0].sizeMin, 8);
    EXPECT_EQ(fonts[0].sizeMax, 72);
    LOGFONTW chosen{};
    std::memcpy(&chosen, m.binaries["wmLogfont"].data(), sizeof chosen);
    EXPECT_EQ(std::u16string(chosen.lfFaceName), u"Sans");
    EXPECT_EQ(chosen.lfWeight, 700);
    EXPECT_GT(chosen.lfHeight, 0);  // back in points

    // No usable limits: the button does nothing.
    m.SetFeatureAttribute("wmLogfont", "*MinValue:", {"72"});
    PfAnswerFontDialog(u"Sans", 12, false, false);
    EXPECT_FALSE(ChooseStampFont(&s.edit, nullptr, 96, 96));
    EXPECT_TRUE(PfTakeFontDialogRequests().empty());
}

}  // namespace

namespace {

TEST(WatermarkText, LengthLimitsAndBlankRuns) {
    struct Case {
        const char16_t* text;
        DWORD minimum;
        DWORD maximum;
        bool valid;
    };
    const Case cases[] = {
        {u"", 0, 8, true},           // empty passes the blank test
        {u"", 1, 8, false},          // but not a minimum
        {u"   ", 0, 8, false},       // blanks only
        {u"\t\u3000", 0, 8, false},  // other white space too
        {u" a ", 0, 8, true},        {u"12345678", 1, 8, true},
        {u"123456789", 1, 8, false}, {u"123456789", 1, 0, true},  // no maximum
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zqpf::IsWatermarkTextInRange(c.text, c.minimum, c.maximum), c.valid)
            << "case \"" << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
            << "\"";
}

}  // namespace
