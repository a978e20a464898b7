// The about box: its texts from the plug-in's version record, the model's
// global attributes and the string library; the product comment, the
// printer driver's lines for PostScript, and the web-site button.

#include "ui/dialogs/about_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/automation.h"
#include "platform/shell.h"
#include "ui/entry/sheet_support.h"
#include "ui/featurecontrols/map_data.h"

namespace {

using namespace Zqpf;
using maptest::MapData;
using sheettest::SheetFixture;

// Narrows each UTF-16 unit to one char, so only ASCII survives; it is used for failure messages
// alone.
std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The format in 8303 takes four version numbers, then a text and a number in parentheses. In the
// expected lines the text is string 8308, "1", and the number is the caller's last argument, 3.
void Strings(MapData& data) {
    data.strings = {{8303, u"Version %d.%d.%d.%d (%s/%d)"},
                    {8305, u"PCL XL"},
                    {8307, u"Printer driver"},
                    {8308, u"1"},
                    {26305, u"(customised)"},
                    {26306, u"ID: "}};
}

TEST(AboutTexts, VersionLineAndProductIdentification) {
    MapData data;
    Strings(data);
    ModuleVersion version;
    // Each half holds two version parts, high word first: 2 and 1 here, 0 and 9 below, giving
    // 2.1.0.9.
    version.productMS = (2u << 16) | 1u;
    version.productLS = (0u << 16) | 9u;
    // Without "*PDCTID:" no comment and no trailing identification.
    EXPECT_EQ(GetVersionInfoText(&data, version, 3),
              u"Printer driver\r\nVersion 2.1.0.9 (1/3) PCL XL");
    EXPECT_EQ(GetProductIDText(&data), u"");
    // An empty identification counts as none.
    data.globals["*PDCTID:"] = "";
    EXPECT_EQ(GetProductIDText(&data), u"");
    // The value "X1" appears in neither text: its presence adds "(customised)" to the version line
    // and lets the comment follow "ID: ".
    data.globals["*PDCTID:"] = "X1";
    data.globals["*AdditionalVersionComment:"] = "Sales & Service";
    EXPECT_EQ(GetVersionInfoText(&data, version, 3),
              u"Printer driver\r\nVersion 2.1.0.9 (1/3) PCL XL (customised)");
    // A literal ampersand, not an access key.
    EXPECT_EQ(GetProductIDText(&data), u"ID: Sales && Service");
}

TEST(AboutTexts, LegalNoticeByPrinterLanguage) {
    MapData data;
    Strings(data);
    ModuleVersion version;
    version.legalCopyRight = u"(C) Maker";
    data.options["PDLKind"] = "GWL";
    EXPECT_EQ(GetLegalNoticeText(&data, version), u"\r\n\r\n(C) Maker");
    // PostScript: the driver's lines follow; without a printer they are empty.
    data.options["PDLKind"] = "PS";
    EXPECT_EQ(GetLegalNoticeText(&data, version), u"(C) Maker\r\n");
}

TEST(AboutTexts, FormatTakesArgumentsAsTheyComeAndCutsTheLine) {
    // Arguments are used in list order and printed by their own type, whatever the specifier says.
    // In the second format %s prints the 1, the first %d the "x", the next %d finds nothing and
    // prints nothing, and the unknown %q is copied.
    const std::vector<FormatArgument> arguments = {LONG{1}, std::u16string(u"x")};
    EXPECT_EQ(FormatVersionLine(u"%d-%s 100%%", arguments, 128), u"1-x 100%");
    // A mismatched or missing argument never reads past the list.
    EXPECT_EQ(FormatVersionLine(u"%s %d %d %q", arguments, 128), u"1 x  %q");
    // The limit of 128 counts the terminator, so 127 characters remain.
    EXPECT_EQ(FormatVersionLine(std::u16string(300, u'v'), {}, 128).size(), 127u);
    EXPECT_EQ(EscapeAmpersands(u"a&b&&"), u"a&&b&&&&");
}

TEST(AboutTexts, LogoTextColour) {
    MapData data;
    // Without the attribute the text is white.
    EXPECT_EQ(GetLogoTextColor(&data), 0xFFFFFFu);
    data.featureAttributes[{"CorporateLogo", "*FontColor:"}] = {"Black"};
    EXPECT_EQ(GetLogoTextColor(&data), 0u);
    data.featureAttributes[{"CorporateLogo", "*FontColor:"}] = {"White"};
    EXPECT_EQ(GetLogoTextColor(&data), 0xFFFFFFu);
}

TEST_F(SheetFixture, TheAboutBoxShowsThePlugInsVersionRecord) {
    // Filled inside the dialog and compared after the sheet has closed, when the controls are
    // gone.
    std::u16string model, version, comment, legal;
    pfui::Queue("about", [&] {
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        // The modal's steps have to be registered before the About button is clicked below, since
        // that click opens the dialog.
        pfui::ExpectModal("DLG_D029_About", [&] {
            HWND dialog = pfui::Modal();
            model = pfui::Text(pfui::Find(dialog, "TXT_D029_AboutModelName"));
            version = pfui::Text(pfui::Find(dialog, "TXT_D029_VersionInfo"));
            comment = pfui::Text(pfui::Find(dialog, "TXT_D029_CommentInfo"));
            legal = pfui::Text(pfui::Find(dialog, "TXT_D029_CopyRightInfo"));
            // Drops shell requests made earlier, so that exactly the click's own request is
            // counted.
            PfTakeShellRequests();
            pfui::Click(pfui::Find(dialog, "BTN_D029_ExecuteWebSite"));
            const std::vector<PfShellRequest> requests = PfTakeShellRequests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].verb, u"open");
            EXPECT_EQ(requests[0].file, u"https://www.larkfield.example/support");
            pfui::Click(pfui::Find(dialog, "1"));
        });
        pfui::Click(Control("BTN_T003_About"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(model, u"Larkfield LC-450");
    // rfind with position 0 matches only at the start of the text; the number after the slash is
    // left open.
    EXPECT_EQ(version.rfind(u"Printer driver\r\nVersion 1.2.0.17 (1033/", 0), 0u) << Utf8(version);
    EXPECT_NE(version.find(u") PCL XL"), std::u16string::npos) << Utf8(version);
    EXPECT_EQ(comment, u"");
    EXPECT_EQ(legal, u"\r\n\r\nCopyright (C) Larkfield Office Systems") << Utf8(legal);
}

}  // namespace
