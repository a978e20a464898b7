/*
 * Tests how header and footer texts are formatted, gathered into a record, given a font and
 * stamped on a page. The fixture ties one context to a settings table, a DEVMODE, a recording
 * canvas and a scripted render side, and each of its tests changes some of these before calling
 * in. Drawing first asks the render side for a record by escape code; if that is refused, the
 * context's own record serves, and failing that one is built from the spooler's job. The checks
 * then read the drawn items and the logged escapes, whose order matters because header mode must
 * be switched on before drawing and off after it.
 */
#include "ui/docevent/header_footer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "stamp_support.h"
#include "support/test_machine.h"
#include "ui/docevent/ps_watermark_support.h"

using namespace Zqpf;
using stamptest::Page;
using stamptest::RecordingCanvas;
using stamptest::StampRender;

namespace {

// Wraps plain texts as arguments whose number is 0, for formats that use text placeholders alone.
std::vector<PositionalArg> Args(std::initializer_list<std::u16string> texts) {
    std::vector<PositionalArg> out;
    for (const auto& t : texts) out.push_back(PositionalArg{t, 0});
    return out;
}

// Pins down the clock and the user's date order, so that the expected dates and times do not
// depend on the machine running the tests.
class TestContext : public HeaderFooterContext {
  public:
    // 0 puts the month first and 1 the day first; 2, like 5 in the date test, gives year, month,
    // day.
    int order = 2;
    bool orderReadable = true;
    // SYSTEMTIME has the weekday between month and day, so this is Tuesday, 31 December 2024,
    // 10:30.
    SYSTEMTIME now{2024, 12, 2, 31, 10, 30, 0, 0};
    void LocalNow(SYSTEMTIME& t) override { t = now; }
    bool ShortDateOrder(int& o) override {
        o = order;
        return orderReadable;
    }
    // No model string is available, so the "Page 3" the tests expect comes from the code's own
    // wording.
    bool LoadModelString(UINT, std::u16string&) override { return false; }
};

// Reads a fixed-size record field up to its terminator, or to the full width if there is none, so
// a completely filled field is not read past its end.
std::u16string Field(const WCHAR* f, size_t units) {
    size_t n = 0;
    while (n < units && f[n] != 0) ++n;
    return std::u16string(f, n);
}

// Copies the terminator too, which ends the text even where the field held a longer one. The size
// of the field is not known here, so the caller must pass a text that fits.
void Put(WCHAR* field, const std::u16string& text) {
    std::memcpy(field, text.c_str(), (text.size() + 1) * 2);
}

// A complete record with all six items at one place; tests move or blank single items from this
// starting point.
HeaderFooterRecord AllAtBottom() {
    HeaderFooterRecord r{};
    r.enabled = 1;
    // The high byte is the column and the low byte the row: LeftTop is 0x0101, Top 0x0201 and
    // RightBottom 0x0303, which makes 0x0203 the middle of the bottom edge. A position of -1
    // leaves the item out.
    r.userNamePos = r.userIdPos = r.docNamePos = r.pageNumberPos = r.datePos = r.timePos = 0x0203;
    Put(r.userName, u"alice");
    Put(r.userId, u"alice\\PC");
    Put(r.docName, u"Report");
    r.pageNumber = 3;
    Put(r.date, u"2024/12/31");
    Put(r.time, u"10:30");
    return r;
}

class HeaderFooterTest : public ::testing::Test {
  protected:
    HeaderFooterTest() {
        for (const char* on : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                               "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"})
            m.AddFeature(on, {}, "On");
        // The other five items have no position option here, and a record built from the settings
        // gives such items -1.
        m.AddFeature("HFPageNumberPosition", {}, "RightBottom");
        m.AddFeature("HFFontSize", {}, "12");
        m.AddFeature("HFFontColor", {}, "Blue");
        m.AddFeature("PageLayout", {}, "Normal");
        m.AddFeature("MultipleUp", {}, "None");
        devmode.dmSize = sizeof(DEVMODEW);
        // The resolution turns the 12-point size into device units: 12 * 600 / 72 = 100.
        devmode.dmPrintQuality = 600;
        context.settings = &m;
        context.devmode = &devmode;
        context.canvas = &canvas;
    }
    // The render side answers its record with `answer`.
    void Answer(const HeaderFooterRecord& record, int getAnswer = 1, int modeAnswer = 1) {
        // Kept in a member because the lambda runs later, during the draw, when the caller's
        // temporary record may be gone.
        served = record;
        render.fill = [this](int code, LPSTR out, int size) {
            // Filled in only when the caller offers exactly 768 bytes; with another size the
            // buffer stays untouched and the test's text checks fail.
            if (code == GWLESC_GETHEADERFOOTER && size == 768) std::memcpy(out, &served, 768);
            if (code == GWLESC_GETHEADERFOOTERPAGENUM && size == 4) {
                // The high word is set on purpose, so that a caller using the whole value would
                // get 65543 instead of page 7.
                const DWORD page = 0x10007;
                std::memcpy(out, &page, 4);
            }
        };
        // Negative answers mean failure. There is no job by default, so a test that refuses the
        // record also closes the way to building one from the spooler; other escapes succeed.
        render.answer = [getAnswer, modeAnswer](int code, size_t) {
            if (code == GWLESC_GETHEADERFOOTER) return getAnswer;
            if (code == GWLESC_GETSETHEADERMODE) return modeAnswer;
            if (code == GWLESC_GET_JOBID) return -1;
            return 1;
        };
    }
    // The header mode switches in the order they were sent, 1 for on and 0 for off. They come from
    // the whole call log, so a test that draws twice clears the log in between.
    std::vector<int32_t> Modes() const {
        std::vector<int32_t> out;
        for (const auto& s : render.Of(GWLESC_GETSETHEADERMODE)) out.push_back(s.First());
        return out;
    }

    TestMachine machine;
    pswmtest::PsManager m;
    DEVMODEW devmode{};
    // Must stay above the canvas, which takes its device context from here while being
    // constructed.
    StampRender render;
    RecordingCanvas canvas{render.dc()};
    TestContext context;
    HeaderFooterRecord served{};
};

}  // namespace

TEST(FormatPositionalTest, PlaceholdersBindByIndex) {
    std::u16string out;
    // The result counts the units written: 2 + 1 + 2 + 1 + 4 = 10, which just stays below the
    // maximum of 11.
    EXPECT_EQ(
        FormatPositional(out, 11, u"%2s/%3s/%1d",
                         {PositionalArg{u"", 2024}, PositionalArg{u"07"}, PositionalArg{u"09"}}),
        10u);
    // The index picks the argument, not the order in the format: %2s takes the month, %3s the day
    // and %1d the year, which is how one argument list serves all date orders.
    EXPECT_EQ(out, u"07/09/2024");
    // Without digits: in order of appearance; "%%" is a percent sign; "S" and
    // "D" take their argument and print nothing.
    FormatPositional(out, 0, u"%s=%d%% %S|%D!",
                     {PositionalArg{u"a"}, PositionalArg{u"", 5}, PositionalArg{u"hidden"},
                      PositionalArg{u"", 9}});
    EXPECT_EQ(out, u"a=5% |!");
    // An index past the placeholders prints as written, as does one left
    // without an argument.
    FormatPositional(out, 0, u"%1s-%3s", Args({u"a", u"b"}));
    EXPECT_EQ(out, u"a-%3s");
    FormatPositional(out, 0, u"%1s-%2s", Args({u"a"}));
    EXPECT_EQ(out, u"a-%2s");
    // A "%" that starts nothing is text.
    FormatPositional(out, 0, u"100%x%", {});
    EXPECT_EQ(out, u"100%x%");
}

TEST(FormatPositionalTest, PiecesReachingTheMaximumAreLeftOut) {
    std::u16string out;
    FormatPositional(out, 11, u"%1d/%2s/%3s",
                     {PositionalArg{u"", 2024}, PositionalArg{u"07"}, PositionalArg{u"0999"}});
    // The first four pieces make 8 units; "0999" would bring them to 12, past the maximum of 11,
    // and is dropped whole rather than cut.
    EXPECT_EQ(out, u"2024/07/");
    FormatPositional(out, 11, u"%1s%2s%3s", Args({u"12345678", u"abcd", u"xy"}));
    // 8 + 4 = 12 is too long, so "abcd" goes, but 8 + 2 = 10 still fits.
    EXPECT_EQ(out, u"12345678xy");  // a later, shorter piece still fits
}

TEST(FormatPositionalTest, AtMostTenPlaceholders) {
    std::u16string format;
    for (int i = 0; i < 12; ++i) format += u"%s";
    std::vector<PositionalArg> args(12, PositionalArg{u"x"});
    std::u16string out;
    FormatPositional(out, 0, format, args);
    // The eleventh and twelfth placeholders stay as text although arguments for them exist.
    EXPECT_EQ(out, u"xxxxxxxxxx%s%s");
}

TEST_F(HeaderFooterTest, DateInTheUsersOrder) {
    const SYSTEMTIME t{2024, 12, 2, 31, 0, 0, 0, 0};
    context.order = 0;
    EXPECT_EQ(FormatHeaderFooterDate(context, t), u"12/31/2024");
    context.order = 1;
    EXPECT_EQ(FormatHeaderFooterDate(context, t), u"31/12/2024");
    // A value other than 0 or 1 falls to the year-first form.
    context.order = 5;
    EXPECT_EQ(FormatHeaderFooterDate(context, t), u"2024/12/31");
    context.order = 1;
    // The order is still set to 1 here, so the year-first result shows that the return value
    // decides and the number is then ignored.
    context.orderReadable = false;
    EXPECT_EQ(FormatHeaderFooterDate(context, t), u"2024/12/31");
}

TEST_F(HeaderFooterTest, AnsiFormMustFitWhole) {
    WCHAR field[64];
    // 63 units fill the limit exactly, and the 64th unit of the field takes the terminator.
    CopyThroughAnsi(std::u16string(63, u'a'), field, 63);
    EXPECT_EQ(Field(field, 64), std::u16string(63, u'a'));
    // One character too many empties the field instead of shortening the text. The field still
    // holds the earlier 63 letters, so the check also proves that old content is cleared.
    CopyThroughAnsi(std::u16string(64, u'a'), field, 63);
    EXPECT_EQ(Field(field, 64), u"");
}

TEST_F(HeaderFooterTest, LoginNameOfTheSystemAccount) {
    std::u16string name;
    PfSetMachineSetting(u"UserName", u"alice");
    EXPECT_TRUE(GetLoginUserName(name));
    EXPECT_EQ(name, u"alice");
    // For SYSTEM the name is looked up in Winlogon's DefaultUserName instead. While that value is
    // absent the call fails and clears the name left from the call before.
    PfSetMachineSetting(u"UserName", u"SYSTEM");
    EXPECT_FALSE(GetLoginUserName(name));
    EXPECT_EQ(name, u"");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A value of blanks counts as found but unusable, so the call succeeds with a fixed substitute
    // name.
    const std::u16string blank = u"   ";
    RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(blank.c_str()),
                   static_cast<DWORD>((blank.size() + 1) * 2));
    RegCloseKey(key);
    EXPECT_TRUE(GetLoginUserName(name));
    EXPECT_EQ(name, u"UnknownUser");
}

TEST_F(HeaderFooterTest, FillTakesTheMachinesTexts) {
    PfSetMachineSetting(u"UserName", u"alice");
    context.documentName = u"Report";
    FillHeaderFooterRecord(context);
    // A reference, so the checks after the second fill see the refreshed record.
    const HeaderFooterRecord& r = context.record;
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(Field(r.userName, 64), u"alice");
    // Without a job owner setting the user ID is the login name and the computer name joined by a
    // backslash.
    EXPECT_EQ(Field(r.userId, 32), u"alice\\KELHOST");
    EXPECT_EQ(Field(r.docName, 261), u"Report");
    EXPECT_EQ(Field(r.date, 11), u"2024/12/31");
    EXPECT_EQ(Field(r.time, 6), u"10:30");

    for (const char* off : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                            "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"})
        m.SetCurrent(off, "Off");
    FillHeaderFooterRecord(context);
    // With all six items off the record as a whole is disabled, and the texts of the first fill
    // are wiped rather than left behind.
    EXPECT_EQ(r.enabled, 0);
    EXPECT_EQ(Field(r.userName, 64), u"");
    EXPECT_EQ(Field(r.docName, 261), u"");
    EXPECT_EQ(Field(r.time, 6), u"");
}

TEST_F(HeaderFooterTest, ItemsAtOnePlaceAreJoinedAndDrawnOnce) {
    HeaderFooterRecord r = AllAtBottom();
    // An empty text must vanish together with its separator, so that no doubled " : " appears in
    // the joined line.
    Put(r.userId, u"");
    Answer(r);
    PageInfoRecord page = Page(1, 1, 4800, 6600);
    EXPECT_EQ(DrawHeaderFooter(context, render.dc(), page, 0), 1);
    ASSERT_EQ(canvas.items.size(), 1u);
    EXPECT_EQ(canvas.items[0].text, u"alice : Report : Page 3 : 2024/12/31 : 10:30");
    // A COLORREF holds blue in its high byte: blue 0xCC, green 0x66, red 0x33.
    EXPECT_EQ(canvas.textColour, 0xCC6633u);
    // A negative height asks GDI for the character height rather than the cell height.
    EXPECT_EQ(canvas.font.lfHeight, -100);  // 12 points at 600 dpi
    // The record is asked for with its exact size; header mode around the
    // drawing; the item is moved by a paper offset.
    ASSERT_EQ(render.calls.size(), 4u);
    EXPECT_EQ(render.calls[0].code, GWLESC_GETHEADERFOOTER);
    // The request carries no input; the output size alone goes with the code.
    EXPECT_EQ(render.calls[0].input.size(), 0u);
    EXPECT_EQ(render.calls[0].outputSize, 768);
    EXPECT_EQ(render.calls[1].code, GWLESC_GETSETHEADERMODE);
    EXPECT_EQ(render.calls[2].code, GWLESC_SETPAPEROFFSET);
    EXPECT_EQ(Modes(), (std::vector<int32_t>{1, 0}));
}

TEST_F(HeaderFooterTest, SeparatePlacesAndLeftOutItems) {
    HeaderFooterRecord r = AllAtBottom();
    // Name and date now share the top left, the document name is left out, and the other three
    // stay at the bottom, which makes two groups.
    r.userNamePos = 0x0101;
    r.docNamePos = -1;
    r.datePos = 0x0101;
    Answer(r);
    PageInfoRecord page = Page(1, 1, 4800, 6600);
    EXPECT_EQ(DrawHeaderFooter(context, render.dc(), page, 0), 1);
    ASSERT_EQ(canvas.items.size(), 2u);
    // Items of one group keep the record's order even when items between them belong elsewhere.
    EXPECT_EQ(canvas.items[0].text, u"alice : 2024/12/31");
    EXPECT_EQ(canvas.items[1].text, u"alice\\PC : Page 3 : 10:30");
}

TEST_F(HeaderFooterTest, NothingEnabledOrModeRefused) {
    HeaderFooterRecord r = AllAtBottom();
    r.enabled = 0;
    Answer(r);
    PageInfoRecord page = Page(1, 1, 4800, 6600);
    // Nothing to print counts as success, and mode 0 is sent without a preceding 1.
    EXPECT_EQ(DrawHeaderFooter(context, render.dc(), page, 0), 1);
    EXPECT_TRUE(canvas.items.empty());
    EXPECT_EQ(Modes(), std::vector<int32_t>{0});

    render.calls.clear();
    Answer(AllAtBottom(), 1, -1);
    // A refused mode stops the drawing with -1, yet the switch back to 0 is still sent.
    EXPECT_EQ(DrawHeaderFooter(context, render.dc(), page, 0), -1);
    EXPECT_TRUE(canvas.items.empty());
    EXPECT_EQ(Modes(), (std::vector<int32_t>{1, 0}));
}

TEST_F(HeaderFooterTest, RefusedRecordFallsBackToTheContextsOwn) {
    Answer(HeaderFooterRecord{}, -1);
    PageInfoRecord page = Page(1, 1, 4800, 6600);
    // No record of its own and no job to build one from.
    EXPECT_EQ(DrawHeaderFooter(context, render.dc(), page, 0), -1);
    EXPECT_TRUE(canvas.items.empty());
    EXPECT_EQ(render.Of(GWLESC_GET_JOBID).size(), 1u);
    // The failure comes before header mode is switched on, so just the closing 0 is logged.
    EXPECT_EQ(Modes(), std::vector<int32_t>{0});

    // A record built before: only its page number is refreshed.
    render.calls.clear();
    context.record = AllAtBottom();
    // Starts as left out, so the 0x0303 found later must come from the RightBottom setting.
    context.record.pageNumberPos = -1;
    EXPECT_EQ(DrawHeaderFooter(context, render.dc(), page, 0), 1);
    EXPECT_EQ(context.record.pageNumber, 7);  // low 16 bits of the answer
    EXPECT_EQ(context.record.pageNumberPos, 0x0303);
    // A usable record in the context makes the job lookup unnecessary.
    EXPECT_TRUE(render.Of(GWLESC_GET_JOBID).empty());
    // The page number has moved to the bottom right, away from the other five items, and so
    // becomes a second item.
    ASSERT_EQ(canvas.items.size(), 2u);
    EXPECT_EQ(canvas.items[1].text, u"Page 7");
}

TEST_F(HeaderFooterTest, BookletPagesAskForThePageAgain) {
    m.SetCurrent("PageLayout", "Booklet");
    m.SetCurrent("MultipleUp", "2Up");
    Answer(AllAtBottom());
    // Set after Answer(), which would otherwise replace it. The record is still served, but asking
    // for the page's details fails.
    render.answer = [](int code, size_t) { return code == GWLESC_GETPAGEINFO ? -1 : 1; };
    PageInfoRecord page = Page(1, 1, 4800, 6600);
    // A failed page query gives 0, unlike the -1 of a missing record or a refused mode.
    EXPECT_EQ(DrawHeaderFooter(context, render.dc(), page, 1), 0);
    const auto asked = render.Of(GWLESC_GETPAGEINFO);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].First(), 1);
    EXPECT_EQ(asked[0].outputSize, 44);
    EXPECT_TRUE(canvas.items.empty());
    // Header mode was already on when the page query failed, so it has to be switched off on this
    // path as well.
    EXPECT_EQ(Modes(), (std::vector<int32_t>{1, 0}));
}

TEST(HeaderFooterCodesTest, Tables) {
    int code = 0;
    EXPECT_TRUE(LookupHeaderFooterCode("RightTop", code));
    EXPECT_EQ(code, 0x0301);
    // Positions and owner name choices are looked up in the same way, and case matters for both.
    EXPECT_TRUE(LookupHeaderFooterCode("OwnerNameForAllUser", code));
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(LookupHeaderFooterCode("righttop", code));
    COLORREF c = 0;
    EXPECT_TRUE(LookupFontColor("Green", c));
    EXPECT_EQ(c, 0x658963u);
    EXPECT_FALSE(LookupFontColor("Pink", c));
}

TEST_F(HeaderFooterTest, RecordBuiltFromTheSpoolersJob) {
    PfSetMachineSetting(u"UserName", u"alice");
    std::u16string name = machine.InstallPrinter();
    ASSERT_FALSE(name.empty());
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &admin));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Quarterly"), nullptr, nullptr};
    const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    // The context needs this open printer, because the job's details are read through it by the
    // job number the render side gives.
    context.printer = printer;
    m.AddFeature("HFUserNamePosition", {}, "LeftTop");
    m.AddFeature("HFDocNamePosition", {}, "Top");
    m.SetCurrent("HFDateToPrint", "Off");
    m.SetCurrent("HFTimeToPrint", "Off");

    HeaderFooterRecord out{};
    Answer(HeaderFooterRecord{}, -1);
    // Replaces the fixture's answers with the real job number. It is captured by value, so the
    // lambda does not depend on the local variable.
    render.fill = [job](int code, LPSTR buffer, int size) {
        if (code == GWLESC_GET_JOBID && size == 4) std::memcpy(buffer, &job, 4);
        if (code == GWLESC_GETHEADERFOOTERPAGENUM && size == 4) {
            const DWORD page = 2;
            std::memcpy(buffer, &page, 4);
        }
    };
    render.answer = [](int, size_t) { return 1; };
    ASSERT_TRUE(BuildHeaderFooterFromJob(context, render.dc(), out));
    EXPECT_EQ(out.enabled, 1);
    EXPECT_EQ(Field(out.userName, 64), u"alice");
    EXPECT_EQ(out.userNamePos, 0x0101);
    // Compares the beginning alone, which leaves the computer name after the backslash open.
    EXPECT_EQ(Field(out.userId, 32).rfind(u"alice\\", 0), 0u);
    EXPECT_EQ(out.userIdPos, -1);  // no position option
    EXPECT_EQ(Field(out.docName, 261), u"Quarterly");
    EXPECT_EQ(out.docNamePos, 0x0201);
    EXPECT_EQ(out.pageNumber, 2);
    EXPECT_EQ(out.pageNumberPos, 0x0303);
    // Switched off by its setting, so both the position and the text are blank.
    EXPECT_EQ(out.datePos, -1);
    EXPECT_EQ(Field(out.date, 11), u"");

    // The owner name for every user replaces the job's own.
    context.record = HeaderFooterRecord{};
    m.AddFeature("SpecifyJobOwnerName_User", {}, "OwnerNameForAllUser");
    m.AddFeature("JobOwnerName_User", {}, "bob");
    ASSERT_TRUE(BuildHeaderFooterFromJob(context, render.dc(), out));
    EXPECT_EQ(Field(out.userId, 32), u"bob");

    // A job the spooler does not know.
    context.record = HeaderFooterRecord{};
    render.fill = [](int code, LPSTR buffer, int size) {
        if (code == GWLESC_GET_JOBID && size == 4) {
            const DWORD unknown = 999;
            std::memcpy(buffer, &unknown, 4);
        }
    };
    // A job number is supplied, but the spooler has no such job, so the build fails instead of
    // returning a half-filled record.
    EXPECT_FALSE(BuildHeaderFooterFromJob(context, render.dc(), out));
    EndDocPrinter(printer);
    ClosePrinter(printer);
}

TEST_F(HeaderFooterTest, FontFromTheScreensFacesOrAsNamed) {
    // Makes the face known to the enumeration, so the lookup by name finds it.
    PfSetMachineSetting(u"TrueTypeFonts", u"Gothic Sans|Gothic Sans Regular");
    m.AddFeature("HFFont", {}, "Gothic Sans");
    m.AddFeature("HFFontBold", {}, "On");
    m.AddFeature("HFFontItalic", {}, "Off");
    LOGFONTW f{};
    BuildHeaderFooterFont(context, f);
    EXPECT_EQ(Field(f.lfFaceName, LF_FACESIZE), u"Gothic Sans");
    // Quality 2 marks the font made up when no installed face matches, as the second half of the
    // test shows.
    EXPECT_NE(f.lfQuality, 2);  // the enumerated face, not the made-up one
    EXPECT_EQ(f.lfWeight, 700);
    EXPECT_EQ(f.lfItalic, 0);
    EXPECT_EQ(f.lfHeight, -100);

    const std::string longName(40, 'Q');
    m.SetCurrent("HFFont", longName);
    m.SetCurrent("HFFontItalic", "On");
    m.Forget("HFFontSize");
    BuildHeaderFooterFont(context, f);
    // 40 letters are cut to 31, which leaves room for the terminator in the 32 units of
    // LF_FACESIZE.
    EXPECT_EQ(Field(f.lfFaceName, LF_FACESIZE), std::u16string(31, u'Q'));
    EXPECT_EQ(f.lfQuality, 2);
    EXPECT_EQ(f.lfItalic, 1);
    EXPECT_EQ(f.lfHeight, 0);  // no size: 0
}

TEST_F(HeaderFooterTest, JobOwnerCapabilityChoosesTheUserId) {
    PfSetMachineSetting(u"UserName", u"alice");
    // With this capability the user ID comes from the job owner settings, and the account mode
    // decides whether the "_Admin" settings apply.
    m.SetGlobal("*CapSupport_JBA:", "True");
    m.AddFeature("AccountMode", {}, "Administrator");
    m.AddFeature("AccountPopup_Admin", {}, "On");
    m.AddFeature("JobOwnerName_Popup", {}, "carol");
    FillHeaderFooterRecord(context);
    EXPECT_EQ(Field(context.record.userId, 32), u"carol");
    // An empty name gives way to the login name.
    m.SetCurrent("JobOwnerName_Popup", "");
    FillHeaderFooterRecord(context);
    EXPECT_EQ(Field(context.record.userId, 32), u"alice");
    // A name entered by the administrator.
    m.SetCurrent("AccountPopup_Admin", "Off");
    m.AddFeature("SpecifyJobOwnerName_Admin", {}, "EnterName");
    m.AddFeature("JobOwnerName_Admin", {}, "dave");
    FillHeaderFooterRecord(context);
    EXPECT_EQ(Field(context.record.userId, 32), u"dave");
}
