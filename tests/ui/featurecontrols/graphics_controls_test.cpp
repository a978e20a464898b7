// The graphics tab's print-position summary in both units, the image-type
// preview's keys and pictures for each page-description kind, and the
// colour-correction lists hidden in the general graphics mode.

#include "ui/featurecontrols/graphics_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "map_data.h"
#include "platform/msgbox.h"

namespace {

using namespace Zqpf;
using maptest::MapData;

// Copies each UTF-16 unit into one char, which is right for ASCII only. That covers the texts
// compared here and lets a failed comparison print readably.
std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Stored shifts are tenths of a millimetre. ToDisplayUnits leaves them so for millimetres (15
// shows 1.5) and turns them into hundredths of an inch otherwise: 254 tenths are 25.4 mm, one
// inch, shown as 1.00.
TEST(ImageShiftSummary, ValuesInMillimetresAndInches) {
    CEditBox_ImageShiftSummary box(nullptr, nullptr, nullptr, "EDT_T005_ImageShiftSummary");
    struct Case {
        LONG stored;
        bool inches;
        const char16_t* shown;
    };
    // The edge cases are the sign and the rounding. -5 must keep its minus although its whole part
    // is 0. In inches, 1 is 0.39 hundredths and rounds to 0.00, 2 is 0.79 and rounds to 0.01, and
    // -1 rounds to zero and must then lose its minus.
    const Case cases[] = {
        {0, false, u"0.0"},
        {-5, false, u"-0.5"},
        {15, false, u"1.5"},
        {-20, false, u"-2.0"},
        {254, true, u"1.00"},
        {-254, true, u"-1.00"},
        {-1, true, u"0.00"},
        {127, true, u"0.50"},
        {1, true, u"0.00"},
        {2, true, u"0.01"},
        {-2147483647, false, u"-214748364.7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8(box.FormatValue(
                      CEditBox_ImageShiftSummary::ToDisplayUnits(c.stored, c.inches), c.inches)),
                  Utf8(c.shown))
            << c.stored << (c.inches ? " in" : " mm");
    }
    // A huge shift in inches does not overflow on the way.
    EXPECT_EQ(CEditBox_ImageShiftSummary::ToDisplayUnits(2147483647, true), 845466003);
}

class Summary : public ::testing::Test {
  protected:
    // Both lines of the summary are switched on here: SpecifyPrintPosition gives the title line,
    // and PrintPosition set to "Adjust" gives the shift line. The tests then take settings away or
    // change them.
    void SetUp() override {
        data.featureNames = {{"PrintPositionTitle", u"Print &Position"},
                             {"AdjustPrintPosition", u"&Shift"}};
        data.optionNames = {{{"SpecifyPrintPosition", "On"}, u"Specified"}};
        data.options = {{"SpecifyPrintPosition", "On"},
                        {"PrintPosition", "Adjust"},
                        {"LeftRightShift", "15"},
                        {"UpDownShift", "-20"}};
    }
    // Builds a new box on each call, so a test can edit data between calls and read the summary
    // afresh.
    std::string Text() {
        CEditBox_ImageShiftSummary box(nullptr, &data, nullptr, "EDT_T005_ImageShiftSummary");
        return Utf8(box.BuildSummary());
    }
    MapData data;
};

TEST_F(Summary, TitleLineThenShiftsInTheUsersUnit) {
    // The title loses its access-key mark; the shift's name keeps it.
    EXPECT_EQ(Text(), "Print Position: Specified\r\n&Shift: X:1.5mm, Y:-2.0mm");
    // The unit comes from the DefaultOption attribute of Units, not from an option. The vertical
    // shift stays at -20, which is -7.87 hundredths of an inch and so reads -0.08.
    data.featureAttributes[{"Units", "DefaultOption"}] = {"Inches"};
    data.options["LeftRightShift"] = "254";
    EXPECT_EQ(Text(), "Print Position: Specified\r\n&Shift: X:1.00\", Y:-0.08\"");
}

TEST_F(Summary, EachLineNeedsItsSetting) {
    // Removing the option drops the title line and leaves the shift line untouched; the two lines
    // do not depend on each other.
    data.options.erase("SpecifyPrintPosition");
    EXPECT_EQ(Text(), "&Shift: X:1.5mm, Y:-2.0mm");
    data.options["PrintPosition"] = "NotAdjust";
    EXPECT_EQ(Text(), "");
    data.options["SpecifyPrintPosition"] = "On";
    // The line break belongs to the title line, so it stays even when no shift line follows.
    EXPECT_EQ(Text(), "Print Position: Specified\r\n");
}

// The key depends on the settings, the picture on the key and the page-description kind. Photo in
// high resolution has key 138 under both PS and PCL, but picture 59033 for one and 59068 for the
// other. Those two rows also differ in colour correction, which leaves the key alone in the
// general mode; in the expert mode it moves the key from 195 to 203.
TEST(ImageTypePreview, KeysAndPicturesOfEachKind) {
    struct Case {
        const char* kind;
        const char* color;
        const char* type;
        const char* quality;
        const char* mode;
        const char* correction;
        const char* adjustment;
        LONG key;
        LONG picture;
    };
    const Case cases[] = {
        // Expert PostScript: the colour correction picks the picture.
        {"PS", "Auto", "Photo", "HighQuality", "Expert", "Perceptual", "Recommended", 195, 59040},
        {"PS", "Auto", "Photo", "HighQuality", "Expert", "Saturation", "Recommended", 203, 59049},
        {"PS", "Auto", "Photo", "HighResolution", "General", "Saturation", "Recommended", 138,
         59033},
        {"PS", "Auto", "Standard", "Standard", "General", "Perceptual", "Recommended", 128, 59026},
        // Grey and any colour other than "Auto" use the grey pictures.
        {"PS", "Gray", "Photo", "HighResolution", "General", "Perceptual", "Recommended", 2, 59030},
        {"PCL", "Mono", "POP", "HalfSpeed", "General", "Perceptual", "Recommended", 4, 59031},
        // A quality outside the table counts as standard.
        {"GWL", "Auto", "CAD", "Unknown", "General", "Perceptual", "Recommended", 160, 59075},
        {"PCL", "Auto", "Photo", "HighResolution", "General", "Perceptual", "Recommended", 138,
         59068},
        // An adjustment mode replaces the type and drops the quality.
        {"GWL", "Auto", "Photo", "HighQuality", "General", "Perceptual", "ICMAdjustment", 384,
         59054},
        {"PCL", "Auto", "Photo", "HighQuality", "General", "Perceptual", "CMSAdjustment", 640,
         59053},
        {"PCL", "Auto", "Web", "Standard", "General", "Perceptual", "ComplementaryColorConversion",
         896, 59055},
        // A page-description kind without a preview shows nothing.
        {"XPS", "Auto", "Photo", "HighQuality", "General", "Perceptual", "Recommended", -1, 0},
    };
    for (const Case& c : cases) {
        MapData data;
        data.options = {{"PDLKind", c.kind},
                        {"OutputColor", c.color},
                        {"ImageType", c.type},
                        {"ImageQuality", c.quality},
                        {"GraphicsMode", c.mode},
                        {"RGBColorCorrection", c.correction},
                        {"ImageAdjustmentMode", c.adjustment}};
        // The options must be in place before the control is made, because it picks its set of
        // pictures in the constructor.
        CBitmapCtrl_ImageTypePreview preview(nullptr, &data, nullptr, "BMP_T009_ImageTypePreview");
        EXPECT_EQ(preview.PreviewKey(), c.key) << c.kind << " " << c.type << " " << c.quality;
        EXPECT_EQ(preview.GetBitmapID(), c.picture) << c.kind << " " << c.type << " " << c.quality;
        // A redraw is expected with both arguments false, in every row, even where there is no
        // picture to show.
        EXPECT_TRUE(preview.NeedsRedraw(false, false));
    }
}

TEST(ImageTypePreview, DriverKindIsFixedWhenTheControlIsMade) {
    MapData data;
    data.options = {{"PDLKind", "GWL"},
                    {"OutputColor", "Auto"},
                    {"ImageType", "Standard"},
                    {"ImageQuality", "Standard"}};
    CBitmapCtrl_ImageTypePreview preview(nullptr, &data, nullptr, "BMP_T011_ImageTypePreview");
    data.options["PDLKind"] = "PS";
    // The key follows the new kind, the pictures stay those of the old one.
    EXPECT_EQ(preview.PreviewKey(), 128);
    // A control made under PS shows 59026 for key 128, as in the table above; 59063 therefore
    // comes from the GWL pictures chosen at construction.
    EXPECT_EQ(preview.GetBitmapID(), 59063);
    // A key without a picture and a keyword without a code both give 0 instead of failing.
    EXPECT_EQ(preview.BitmapOf(999), 0u);
    EXPECT_EQ(preview.OptionCode("NoSuchKeyword"), 0u);
}

// Answers one state for every feature.
class FixedStateHandler : public ICstHandler {
  public:
    explicit FixedStateHandler(LONG state) : m_state(state) {}
    // This and the other fixed answers leave their output arguments untouched: a collect call
    // reports success with nothing filled in.
    bool CollectConstrainedFeatures(void*, DWORD, CCstFeaturesInfo*) override { return true; }
    bool CollectConstrainedOptions(void*, DWORD, const std::string&, CCstOptionsInfo*) override {
        return true;
    }
    bool Check(void*, DWORD, const std::string&, const std::string&, CWhyCstInfo*, bool) override {
        return true;
    }
    bool CheckWithSwitchTrace(void*, DWORD, const std::string&, const std::string&,
                              CWhyCstInfo*) override {
        return true;
    }
    bool CheckAndSolve(void*, DWORD, const std::string&, const std::string&,
                       CFinalSolutionsInfo*) override {
        return true;
    }
    bool RefreshFeatureStates() override { return true; }
    // The feature name is ignored, so any state the wrapping handler returns other than m_state
    // must be its own.
    LONG GetFeatureState(const std::string&) override { return m_state; }
    bool EvaluateMacro(const std::string&, const std::string&, OptionList&) override {
        return false;
    }
    CCstDMM* GetCstDMM() override { return nullptr; }
    bool IsChangeAllowed(LONG) override { return true; }

  private:
    LONG m_state;
};

TEST(GraphicsModeHandler, GeneralModeHidesTheListsWhateverTheRules) {
    // The general mode must answer 9 over a wrapped state of 0 as well as 8, which shows that its
    // answer replaces the wrapped one. In the expert mode, or with no mode stored, the wrapped
    // state passes through unchanged.
    for (LONG rules : {LONG{0}, LONG{8}}) {
        FixedStateHandler wrapped(rules);
        MapData data;
        // One handler serves all three checks, so it has to read the mode on every call and not
        // keep it from construction.
        CCstHandler_GraphicsMode handler(&wrapped, &data);
        data.options["GraphicsMode"] = "General";
        EXPECT_EQ(handler.GetFeatureState("RGBColorCorrection"), 9);
        data.options["GraphicsMode"] = "Expert";
        EXPECT_EQ(handler.GetFeatureState("RGBColorCorrection"), rules);
        data.options.erase("GraphicsMode");
        EXPECT_EQ(handler.GetFeatureState("RGBColorCorrection"), rules);
    }
}

TEST(AppZoomValue, OtherDisplaysNeverCheckTheBox) {
    MapData data;
    data.options["CurrentDisplay"] = "TAB_T013_Basic";
    CEditBox_AppZoomValue box(nullptr, &data, nullptr, "EDT_T005_AppZoomValue");
    // Drops messages left by earlier tests, so that the empty list below speaks for Validate
    // alone.
    PfTakeShownMessageBoxes();
    EXPECT_TRUE(box.Validate());
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    EXPECT_TRUE(data.writes.empty());
}

TEST(ColourDefaults, ProfileFilesAreForgotten) {
    MapData data;
    data.wide = {{"MonitorICCSetting", u"C:\\a.icm"}, {"InputImageICCSetting", u"C:\\b.icm"}};
    ForgetProfileFiles(&data);
    EXPECT_EQ(data.wide["MonitorICCSetting"], u"");
    EXPECT_EQ(data.wide["InputImageICCSetting"], u"");
    // Reading a missing entry through the map would also give an empty text. The two recorded
    // writes prove that empty values were really stored, the monitor profile first; the size is
    // asserted before writes is indexed.
    ASSERT_EQ(data.writes.size(), 2u);
    EXPECT_EQ(data.writes[0].first, "MonitorICCSetting");
}

}  // namespace
