// The drawing library's contexts, objects and bitmaps: the module state that
// lets drawing objects exist only while a context is open, the choice of
// back end, world transforms, paths read back from what the platform
// recorded on the device context, and bitmap files held as 24 bits.

#include "ui/watermark/mini_gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/devmode.h"
#include "platform/machine.h"
#include "ui/watermark/mini_gdi_support.h"

namespace {

using namespace Zqpf;
using gditest::BmpLayout;
using gditest::MakeBmp;
using gditest::WriteCFile;

// Point types as the platform's path calls record them. kClose is a flag rather than a type of its
// own: it is added to the line or curve type of a figure's last point, so a closed rectangle ends
// in kLine | kClose.
constexpr std::uint8_t kMove = PT_MOVETO;
constexpr std::uint8_t kLine = PT_LINETO;
constexpr std::uint8_t kCurve = PT_BEZIERTO;
constexpr std::uint8_t kClose = PT_CLOSEFIGURE;
constexpr XFORM kIdentity{1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};

// Compares the six floats byte for byte, with no tolerance, so even 0.0F and -0.0F count as
// different. That suits the uses here, which ask whether a transform was left untouched, but not a
// comparison of two computed matrices.
bool SameTransform(const XFORM& a, const XFORM& b) {
    return std::memcmp(&a, &b, sizeof(XFORM)) == 0;
}

// Takes the length from `used` and not from a terminator, so zero bytes in printer output are
// kept. The spooler's buffer must have been created first.
std::string Output(const CXSpooler& spooler) {
    return std::string(spooler.buffer->Data(), spooler.buffer->used);
}

// Fixture with one memory context, one settings manager and one spooler for the surfaces of a
// test. It opens no drawing context itself, so a test decides when drawing objects may be made.
// The destructor body deletes dc_ after the test's locals, and the members of a derived fixture,
// are gone; surfaces and contexts built on it therefore never outlive it.
class MiniGdiTest : public ::testing::Test {
  protected:
    // The buffer check is an EXPECT because googletest's ASSERT macros return from the enclosing
    // function, which a constructor does not allow. The quality of 600 is what the back-end test
    // later finds in CGraphics::resolution[0].
    MiniGdiTest() : dc_(CreateCompatibleDC(nullptr)) {
        devmode_.dmPrintQuality = 600;
        EXPECT_TRUE(SpoolBufferCreate(&spooler_.buffer));
    }
    ~MiniGdiTest() override { DeleteDC(dc_); }

    // A printer surface with its spooler, on the test's memory context.
    std::unique_ptr<CPrintDC> PrintSurface(const std::string& kind) {
        gditest::SetPdlKind(manager_, kind);
        auto surface = std::make_unique<CPrintDC>(dc_, &manager_, &devmode_);
        surface->spooler = &spooler_;
        return surface;
    }

    TestMachine machine_;
    HDC dc_;
    csttest::FakeManager manager_;
    DEVMODEW devmode_{};
    CXSpooler spooler_;
};

// ---- Module state ----------------------------------------------------------------

TEST_F(MiniGdiTest, DrawingObjectsExistOnlyWhileAContextIsOpen) {
    // Two things can fail here: the object gets made, which reaches ADD_FAILURE, or a standard
    // exception with another text arrives. The exact text matters, as it tells the module's
    // refusal apart from some other failure in the constructor.
    const auto expectNotStarted = [](const auto& make) {
        try {
            make();
            ADD_FAILURE() << "made a drawing object without a context";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Mini-GDI module is not started!");
        }
    };
    // The bitmap's file is never written, yet that is not what makes its constructor throw:
    // BadFilesAreRefused builds a CBitmap on a missing file under an open context without trouble.
    // The throw here comes from the module state.
    const auto makeAll = [&] {
        expectNotStarted([] { CPath path; });
        expectNotStarted([] { CPen pen; });
        expectNotStarted([] { CSolidBrush brush(0); });
        expectNotStarted([] { CHatchBrush brush(1, 0); });
        expectNotStarted([] { CFont font(LOGFONTW{}); });
        expectNotStarted([] { CBitmap bitmap(u"C:\\none.bmp"); });
    };
    makeAll();
    // State 1 means that no context is open on this thread, 0 that one is. The refused
    // constructions just before must not have changed it.
    EXPECT_EQ(CGSToken::GetInstance().state, 1);

    CPaintDC surface(dc_, &manager_);
    std::unique_ptr<CPath> kept;
    {
        CGraphics graphics(&surface);
        EXPECT_EQ(CGSToken::GetInstance().state, 0);
        EXPECT_EQ(CGSToken::GetInstance().surface, &surface);
        // Held by a pointer declared outside the block, so that the path is still there when
        // `graphics` closes the module.
        kept = std::make_unique<CPath>();
        EXPECT_TRUE(kept->AddRectangle(RECT{0, 0, 5, 5}));
    }
    EXPECT_EQ(CGSToken::GetInstance().state, 1);
    EXPECT_EQ(CGSToken::GetInstance().surface, nullptr);
    makeAll();
    // An object made during the context outlives it.
    EXPECT_EQ(kept->Points().size(), 4U);
    // Destroys the path while the module is closed. Making an object needs an open context;
    // releasing one must not.
    kept.reset();
}

TEST_F(MiniGdiTest, AnInnerContextHandsTheOuterOneBackWhenItCloses) {
    // A second device context keeps the two surfaces' drawn items apart, which is how the test can
    // tell where the outer context's stroke ended up.
    HDC second = CreateCompatibleDC(nullptr);
    {
        CPaintDC first(dc_, &manager_);
        CPaintDC other(second, &manager_);
        CGraphics outer(&first);
        outer.worldTransform = kIdentity;
        CPath outerPath;
        ASSERT_TRUE(outerPath.AddRectangle(RECT{1, 1, 3, 3}));
        CPen pen;
        pen.width = 2;
        {
            // Opened while `outer` is still open. The inner block ends this context first, so
            // contexts on one thread close in the reverse order of opening, and the token must
            // then point back to `first` instead of falling to the closed state.
            CGraphics inner(&other);
            EXPECT_EQ(CGSToken::GetInstance().surface, &other);
            // New paths are laid out on the current surface's context.
            CPath path;
            ASSERT_TRUE(path.AddRectangle(RECT{0, 0, 2, 2}));
        }
        // The outer context is current again, and drawing objects can still
        // be made under it.
        EXPECT_EQ(CGSToken::GetInstance().state, 0);
        EXPECT_EQ(CGSToken::GetInstance().surface, &first);
        CPath later;
        EXPECT_TRUE(later.AddRectangle(RECT{0, 0, 4, 4}));
        EXPECT_TRUE(outer.DrawPath(pen, outerPath));
        // One item, from DrawPath. Building outerPath and `later` used the same device context but
        // left nothing drawn, and the inner path likewise leaves `second` without items.
        ASSERT_EQ(PfGetDrawnItems(dc_).size(), 1U);
        EXPECT_TRUE(PfGetDrawnItems(second).empty());
    }
    EXPECT_EQ(CGSToken::GetInstance().state, 1);
    EXPECT_EQ(CGSToken::GetInstance().surface, nullptr);
    // Deleted after the block, once the surface and the context that refer to it have been
    // destroyed.
    DeleteDC(second);
}

TEST_F(MiniGdiTest, AContextOnAnotherThreadNeitherReplacesNorClosesThisOne) {
    // The preview draws on the user-interface thread while a job's
    // watermark is drawn on a printing thread.
    CPaintDC surface(dc_, &manager_);
    CGraphics graphics(&surface);
    bool otherSawNone = false;
    bool otherDrew = false;
    // The results go into plain bools and are checked after join(), which orders the thread's
    // writes before the reads here. The state is sampled before the thread opens its own context;
    // a token shared between threads would already read 0 there, because `graphics` is open.
    std::thread printing([&] {
        otherSawNone = CGSToken::GetInstance().state == 1;
        // The thread draws on a device context of its own. The inner block makes the path, context
        // and surface go away before DeleteDC.
        HDC dc = CreateCompatibleDC(nullptr);
        {
            CPaintDC own(dc, &manager_);
            CGraphics other(&own);
            CPath path;
            otherDrew = path.AddRectangle(RECT{0, 0, 2, 2});
        }
        DeleteDC(dc);
    });
    printing.join();
    EXPECT_TRUE(otherSawNone);
    EXPECT_TRUE(otherDrew);
    // By now the other thread has opened and closed a context. Had its closing reached this
    // thread's token, the state would be 1 and the path below could not be made.
    EXPECT_EQ(CGSToken::GetInstance().state, 0);
    EXPECT_EQ(CGSToken::GetInstance().surface, &surface);
    CPath path;
    EXPECT_TRUE(path.AddRectangle(RECT{0, 0, 5, 5}));
}

TEST_F(MiniGdiTest, PrinterSurfaceChoosesTheBackEndByPdlKindExactly) {
    // The kind is compared with case, so "pcl" and "ps" get no back end, just as a missing setting
    // does. `start` is looked at for the drawn cases alone.
    const struct {
        const char* kind;
        bool drawn;
        const char* start;  // the output's first bytes
    } cases[] = {
        {"PS", true, "newpath"}, {"PCL", true, "\xC0\x02\xF8\x03\x6A"},
        {"pcl", false, ""},      {"ps", false, ""},
        {"", false, ""},  // the setting is unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh manager for each case. SetPdlKind adds nothing for an empty kind, so with a
        // shared manager the last case would still find a kind set by an earlier one.
        csttest::FakeManager manager;
        gditest::SetPdlKind(manager, c.kind);
        CPrintDC surface(dc_, &manager, &devmode_);
        surface.spooler = &spooler_;
        // Puts a known marker into the shared buffer. It must survive when no back end is chosen,
        // and be gone from the front when one is.
        spooler_.buffer->used = 0;
        SpoolBufferAppend(&spooler_.buffer, "old", 3);
        CGraphics graphics(&surface);
        EXPECT_EQ(graphics.HasDriver(), c.drawn);
        graphics.worldTransform = kIdentity;
        CPath path;
        // The path is built even in the cases without a back end, since it is laid out on the
        // device context. What fails there is the filling and stroking, which return false and
        // leave the marker alone.
        ASSERT_TRUE(path.AddRectangle(RECT{0, 0, 10, 10}));
        CSolidBrush brush(RGB(1, 2, 3));
        CPen pen;
        pen.width = 1;
        EXPECT_EQ(graphics.FillPath(brush, path), c.drawn);
        EXPECT_EQ(graphics.DrawPath(pen, path), c.drawn);
        if (c.drawn) {
            // The back end emptied the buffer it was given and wrote into it.
            EXPECT_EQ(graphics.resolution[0], 600);
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this is a prefix test that does not scan the whole output.
            EXPECT_EQ(Output(spooler_).rfind(c.start, 0), 0U) << Output(spooler_);
        } else {
            EXPECT_EQ(Output(spooler_), "old");
        }
    }
}

TEST_F(MiniGdiTest, PrinterSurfaceWithoutSpoolerDrawsIntoNothing) {
    gditest::SetPdlKind(manager_, "PS");
    CPrintDC surface(dc_, &manager_, &devmode_);
    // surface.spooler is deliberately not set. The back end is still chosen by PDLKind, so
    // FillPath reports success although its output goes nowhere; it does not fall back to drawing
    // on the device context.
    CGraphics graphics(&surface);
    graphics.worldTransform = kIdentity;
    CPath path;
    ASSERT_TRUE(path.AddEllipse(RECT{0, 0, 10, 10}));
    EXPECT_TRUE(graphics.FillPath(CSolidBrush(0), path));
    EXPECT_TRUE(PfGetDrawnItems(dc_).empty());
}

// ---- Transforms ------------------------------------------------------------------

TEST_F(MiniGdiTest, TransformsComposeInOrderAndZeroScalesAreRefused) {
    CPaintDC surface(dc_, &manager_);
    CGraphics graphics(&surface);
    graphics.worldTransform = kIdentity;
    ASSERT_TRUE(graphics.TranslateTransform(10.0F, 0.0F));
    const XFORM moved = graphics.worldTransform;
    // A zero factor on either axis would flatten every outline and leave a matrix that cannot be
    // inverted. The refusal has to come before the transform is touched, which the comparison with
    // `moved` checks.
    EXPECT_FALSE(graphics.ScaleTransform(0.0F, 2.0F));
    EXPECT_FALSE(graphics.ScaleTransform(2.0F, 0.0F));
    EXPECT_TRUE(SameTransform(graphics.worldTransform, moved));
    ASSERT_TRUE(graphics.ScaleTransform(2.0F, 2.0F));
    PathPointList points = {{0, 0, kMove}, {1, -3, kLine | kClose}};
    ASSERT_TRUE(graphics.TransformPoints(points));
    // First the translation, then the scale: (0, 0) -> (10, 0) -> (20, 0).
    EXPECT_EQ(points[0].x, 20);
    EXPECT_EQ(points[0].y, 0);
    // (1, -3) moves to (11, -3) and doubles to (22, -6). Scaling first would give x = 2 + 10 = 12,
    // so this value pins down the order. The type byte passes through unchanged, close flag
    // included.
    EXPECT_EQ(points[1].x, 22);
    EXPECT_EQ(points[1].y, -6);
    EXPECT_EQ(points[1].type, kLine | kClose);
    // The device context keeps its own transform.
    XFORM own{};
    // The world transform lives in CGraphics and is applied to the points by the library. Were it
    // also set on the device context, the platform would map the points a second time.
    ASSERT_TRUE(GetWorldTransform(dc_, &own));
    EXPECT_TRUE(SameTransform(own, kIdentity));
}

// ---- Paths -----------------------------------------------------------------------

TEST_F(MiniGdiTest, ShapesAndTextAreReadBackFromTheDevicePath) {
    CPaintDC surface(dc_, &manager_);
    CGraphics graphics(&surface);
    CPath rect;
    ASSERT_TRUE(rect.AddRectangle(RECT{1, 2, 11, 22}));
    ASSERT_EQ(rect.Points().size(), 4U);
    // Point 2 is the corner opposite the start. It carries right and bottom as given, not reduced
    // by one pixel.
    EXPECT_EQ(rect.Points()[2].x, 11);
    EXPECT_EQ(rect.Points()[2].y, 22);
    EXPECT_EQ(rect.Points()[3].type, kLine | kClose);

    // Appending keeps what was there.
    ASSERT_TRUE(rect.AddEllipse(RECT{0, 0, 20, 10}));
    // An ellipse takes 13 points: one move and four curves of three points. It starts in the
    // middle of the right edge, here x = 20 and y = 10 / 2 = 5.
    ASSERT_EQ(rect.Points().size(), 4U + 13U);
    EXPECT_EQ(rect.Points()[4].type, kMove);
    EXPECT_EQ(rect.Points()[5].type, kCurve);
    EXPECT_EQ(rect.Points()[4].x, 20);
    EXPECT_EQ(rect.Points()[4].y, 5);

    // Text: one outline per visible character in the font's height.
    LOGFONTW logFont{};
    // A negative height asks for characters 20 units high, so the outline placed at y = 50 reaches
    // down to 70.
    logFont.lfHeight = -20;
    const CFont font(logFont);
    CPath text;
    ASSERT_TRUE(text.AddText(u"A B", font, POINT{100, 50}));
    // Two outlines of four points, for A and B. The space adds no points but still takes up its
    // width of 12, so B, the third character, starts at 100 + 2 * 12 = 124.
    ASSERT_EQ(text.Points().size(), 8U);
    EXPECT_EQ(text.Points()[0].x, 100);
    EXPECT_EQ(text.Points()[0].y, 50);
    EXPECT_EQ(text.Points()[2].y, 70);
    EXPECT_EQ(text.Points()[4].x, 100 + 2 * 12);

    // Nothing to outline gives an empty device path: false, nothing added.
    CPath empty;
    EXPECT_FALSE(empty.AddText(u"", font, POINT{0, 0}));
    EXPECT_FALSE(empty.AddText(u"   ", font, POINT{0, 0}));
    EXPECT_TRUE(empty.Points().empty());

    // The target starts with one point to show that CopyPointsTo replaces its content: appending
    // would give nine points instead of eight.
    PathPointList copy = {{9, 9, kMove}};
    EXPECT_TRUE(text.CopyPointsTo(copy));
    EXPECT_EQ(copy.size(), text.Points().size());
}

TEST_F(MiniGdiTest, FontKeepsThirtyOneCharactersOfItsFaceName) {
    CPaintDC surface(dc_, &manager_);
    CGraphics graphics(&surface);
    LOGFONTW logFont{};
    // Fills all 32 places, the last one included. CFont has to end the name itself, leaving 31
    // characters; otherwise building the string from LogFont().lfFaceName would read past the
    // array.
    for (auto& c : logFont.lfFaceName) c = u'x';  // no terminator
    logFont.lfWeight = 700;
    const CFont font(logFont);
    EXPECT_EQ(std::u16string(font.LogFont().lfFaceName), std::u16string(31, u'x'));
    EXPECT_EQ(font.LogFont().lfWeight, 700);
}

TEST_F(MiniGdiTest, ReverseRunsTheOutlineBackwards) {
    CPaintDC surface(dc_, &manager_);
    CGraphics graphics(&surface);
    CPath one;
    // A single point has no direction to turn, so it keeps its type and does not become a move.
    one.Points() = {{5, 5, kLine | kClose}};
    one.Reverse();
    ASSERT_EQ(one.Points().size(), 1U);
    EXPECT_EQ(one.Points()[0].type, kLine | kClose);

    CPath square;
    square.Points() = {{0, 0, kMove}, {10, 0, kLine}, {10, 10, kLine}, {0, 10, kLine | kClose}};
    square.Reverse();
    // The coordinates run backwards while the types are set anew for the new order: the first
    // point must be a move or the outline has no start. The close flag of the old last point does
    // not appear in the result, whose last point is a plain line.
    const PathPointList expected = {{0, 10, kMove}, {10, 10, kLine}, {10, 0, kLine}, {0, 0, kLine}};
    ASSERT_EQ(square.Points().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(square.Points()[i].x, expected[i].x) << i;
        EXPECT_EQ(square.Points()[i].y, expected[i].y) << i;
        EXPECT_EQ(square.Points()[i].type, expected[i].type) << i;
    }
}

TEST_F(MiniGdiTest, DrawingMapsAWorkCopyAndLeavesThePathAlone) {
    CPaintDC surface(dc_, &manager_);
    CGraphics graphics(&surface);
    graphics.worldTransform = kIdentity;
    // Translation first, then scale: the corner (10, 10) goes to (110, 10) and then to (220, 30),
    // the values read back from the device context below.
    graphics.TranslateTransform(100.0F, 0.0F);
    graphics.ScaleTransform(2.0F, 3.0F);
    CPath path;
    ASSERT_TRUE(path.AddRectangle(RECT{0, 0, 10, 10}));
    CPen solid;
    solid.width = 5;
    solid.colour = RGB(9, 8, 7);
    CPen hatched;
    hatched.kind = 1;
    hatched.hatchStyle = 2;
    hatched.colour = RGB(1, 1, 1);
    // A pen of a kind the library does not know is refused before anything is drawn. That is why
    // the four calls below leave three items: two strokes and a fill, in call order.
    CPen unknown;
    unknown.kind = 2;
    ASSERT_TRUE(graphics.DrawPath(solid, path));
    ASSERT_TRUE(graphics.DrawPath(hatched, path));
    EXPECT_FALSE(graphics.DrawPath(unknown, path));
    ASSERT_TRUE(graphics.FillPath(CHatchBrush(3, RGB(0, 0, 9)), path));
    // After several draws the path still holds its own coordinates. If drawing mapped the points
    // in place, the second call would apply the transform on top of the first.
    EXPECT_EQ(path.Points()[2].x, 10);

    const std::vector<PfDrawnItem> items = PfGetDrawnItems(dc_);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].kind, PfDrawKind::Stroke);
    EXPECT_EQ(items[0].penWidth, 5);
    EXPECT_EQ(items[0].penColour, RGB(9, 8, 7));
    ASSERT_EQ(items[0].points.size(), 4U);
    EXPECT_EQ(items[0].points[2].x, 220);
    EXPECT_EQ(items[0].points[2].y, 30);
    EXPECT_EQ(items[0].types, (std::vector<BYTE>{kMove, kLine, kLine, kLine | kClose}));
    EXPECT_EQ(items[2].kind, PfDrawKind::Fill);
    EXPECT_EQ(items[2].brushColour, RGB(0, 0, 9));
    ASSERT_EQ(items[2].points.size(), 4U);
    EXPECT_EQ(items[2].points[2].x, 220);
}

// The same drawing on the three back ends hands each the same device points.
TEST_F(MiniGdiTest, ThreeBackEndsReceiveTheSameMappedOutline) {
    // Opens a context of its own for each surface and closes it on return, so the results are
    // compared when the drawing is complete.
    const auto draw = [&](CDC& surface) {
        CGraphics graphics(&surface);
        graphics.worldTransform = kIdentity;
        graphics.TranslateTransform(5.0F, 7.0F);
        graphics.ScaleTransform(2.0F, 2.0F);
        CPath path;
        EXPECT_TRUE(path.AddRectangle(RECT{0, 0, 10, 20}));
        EXPECT_TRUE(graphics.FillPath(CSolidBrush(RGB(255, 0, 0)), path));
    };
    // The rectangle after the shift by (5, 7) and the doubling: (0, 0) gives (5, 7) and then (10,
    // 14), while (10, 20) gives (15, 27) and then (30, 54).
    const PathPointList device = {
        {10, 14, kMove}, {30, 14, kLine}, {30, 54, kLine}, {10, 54, kLine | kClose}};
    // Has to describe the same brush as the CSolidBrush in `draw`, since the printer output is
    // compared as a whole.
    const BrushDesc red{0, RGB(255, 0, 0), -1};

    CPaintDC screen(dc_, &manager_);
    draw(screen);
    const std::vector<PfDrawnItem> items = PfGetDrawnItems(dc_);
    ASSERT_EQ(items.size(), 1U);
    ASSERT_EQ(items[0].points.size(), device.size());
    for (std::size_t i = 0; i < device.size(); ++i) {
        EXPECT_EQ(items[0].points[i].x, device[i].x);
        EXPECT_EQ(items[0].points[i].y, device[i].y);
        EXPECT_EQ(items[0].types[i], device[i].type);
    }
    EXPECT_EQ(items[0].brushColour, RGB(255, 0, 0));

    for (const char* kind : {"PS", "PCL"}) {
        SCOPED_TRACE(kind);
        csttest::FakeManager manager;
        gditest::SetPdlKind(manager, kind);
        CPrintDC printer(dc_, &manager, &devmode_);
        // Both rounds write into the same spooler. The second compares equal because the back end
        // empties the buffer it is given; the PostScript of the first round would otherwise stand
        // before the PCL.
        printer.spooler = &spooler_;
        draw(printer);
        // What the back end writes for the expected device outline itself.
        CXSpooler reference;
        ASSERT_TRUE(SpoolBufferCreate(&reference.buffer));
        // The reference driver is called directly with points that are already mapped, bypassing
        // CGraphics. A wrong or doubled mapping, or a changed point type, in the drawing library
        // then shows up as a difference in the bytes.
        std::unique_ptr<IXDriver> driver;
        if (std::string(kind) == "PS")
            driver = std::make_unique<CXDriverPS>();
        else
            driver = std::make_unique<CXDriverPCL>();
        driver->SetSpooler(&reference);
        ASSERT_TRUE(driver->FillPath(nullptr, &device, &red));
        EXPECT_EQ(Output(spooler_), Output(reference));
    }
}

// ---- Platform calls the library and its painter lean on ---------------------------

TEST_F(MiniGdiTest, TextMeasureAndMulDivAsTheLayoutUsesThem) {
    LOGFONTW logFont{};
    logFont.lfHeight = -20;
    HFONT font = CreateFontIndirectW(&logFont);
    SelectObject(dc_, font);
    RECT rect{5, 7, 0, 0};
    // With DT_CALCRECT the call returns the text height and moves right and bottom, leaving left
    // and top in place: 5 + 36 = 41 and 7 + 20 = 27. The width of 12 per character is the one the
    // text outlines use.
    EXPECT_EQ(DrawTextW(dc_, u"abc", 3, &rect, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE), 20);
    EXPECT_EQ(rect.right, 5 + 3 * 12);
    EXPECT_EQ(rect.bottom, 7 + 20);
    // There is no rectangle to fill in, so the call reports 0 instead of a height.
    EXPECT_EQ(DrawTextW(dc_, u"abc", 3, nullptr, DT_CALCRECT), 0);
    EXPECT_TRUE(PfGetDrawnItems(dc_).empty());  // measuring draws nothing
    DeleteObject(font);

    EXPECT_EQ(MulDiv(72, 96, 72), 96);
    EXPECT_EQ(MulDiv(5, 96, 72), 7);  // 6.67
    EXPECT_EQ(MulDiv(3, 1, 2), 2);    // halves away from zero
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(3, -1, 2), -2);
    // -1 is the answer both for a zero divisor and for a result that does not fit. It is also a
    // legitimate quotient, so a caller cannot tell these apart by the value alone.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(0x40000000, 4, 1), -1);  // beyond 32 bits
    // The product 0x100000000 needs more than 32 bits, yet the quotient fits. The product must
    // therefore be kept in 64 bits and the range checked after the division.
    EXPECT_EQ(MulDiv(0x40000000, 4, 8), 0x20000000);
}

// ---- Bitmaps ---------------------------------------------------------------------

class MiniGdiBitmapTest : public MiniGdiTest {
  protected:
    // Opens a context for the whole test, because a CBitmap cannot be constructed without one.
    MiniGdiBitmapTest() : surface_(dc_, &manager_), graphics_(&surface_) {
        graphics_.worldTransform = kIdentity;
    }
    // An existing file of the same name is overwritten, so a test can change the content behind a
    // path that a CBitmap already holds.
    std::u16string Write(const std::string& name, const BmpLayout& layout) {
        return WriteCFile(machine_, name, MakeBmp(layout));
    }
    // A 3 by 3 picture whose pixel (x, y) is blue x, green y, red 200.
    std::u16string Grid() {
        BmpLayout layout;
        layout.width = 3;
        layout.height = 3;
        // Column and row are readable in the colour, so a swapped axis, a flipped row order or a
        // mistake in the row padding shows as a wrong value. y counts stored rows, with 0 at the
        // bottom.
        layout.pixel = [](int x, int y) {
            return static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 8) |
                   (200U << 16);
        };
        return Write("grid.bmp", layout);
    }
    // Points to the blue, green and red bytes of a pixel in the 24-bit copy, row 0 being the
    // bottom. Rows are padded to four bytes: a width of 5 gives (120 + 31) / 8 = 18, rounded down
    // to 16. Nothing is checked here, so the bitmap must be loaded and x and y must lie within it.
    static const std::uint8_t* Pixel(const CBitmap& bitmap, int x, int y) {
        const ImageDesc image = bitmap.GetImageDesc();
        const std::size_t stride = ((static_cast<std::size_t>(bitmap.Width()) * 24 + 31) / 8) & ~3U;
        return image.rows + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3;
    }

    // Declared before graphics_, which is constructed with its address. Members are destroyed in
    // reverse, so the context closes while its surface still exists.
    CPaintDC surface_;
    CGraphics graphics_;
};

// Rows stored top-down (a negative height) load as the same picture: the
// first stored row is the top one.
TEST_F(MiniGdiBitmapTest, ATopDownFileLoadsWithItsFirstRowOnTop) {
    BmpLayout layout;
    layout.width = 3;
    layout.height = 3;
    layout.pixel = [](int x, int y) {
        return static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 8) | (200U << 16);
    };
    std::string bytes = MakeBmp(layout);
    const std::int32_t topDown = -3;
    // Patches biHeight, 8 bytes into the info header that follows the 14-byte file header. It is
    // done afterwards because MakeBmp uses the height as a row count and cannot build a file from
    // a negative one.
    std::memcpy(bytes.data() + 14 + 8, &topDown, sizeof topDown);
    CBitmap bitmap(WriteCFile(machine_, "topdown.bmp", bytes));
    ASSERT_TRUE(bitmap.LoadFile());
    ASSERT_TRUE(bitmap.IsLoaded());
    EXPECT_EQ(bitmap.Width(), 3);
    // The sign of the stored height does not reach the caller. It shows in the row order instead:
    // the file's row 0, with green 0, ends up as row 2 of the bottom-up copy.
    EXPECT_EQ(bitmap.Height(), 3);
    // The copy is bottom-up: its row 0 is the file's last row.
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(Pixel(bitmap, x, 0)[0], x);
        EXPECT_EQ(Pixel(bitmap, x, 0)[1], 2);
        EXPECT_EQ(Pixel(bitmap, x, 2)[1], 0);
        EXPECT_EQ(Pixel(bitmap, x, 2)[2], 200);
    }
}

TEST_F(MiniGdiBitmapTest, HeaderGivesSizesDensityAndTheColourTable) {
    BmpLayout eight;
    eight.width = 2;
    eight.height = 2;
    eight.bits = 8;
    eight.xPelsPerMeter = 0;
    eight.yPelsPerMeter = 11811;
    eight.table.assign(256, RGBQUAD{});
    eight.table[0] = RGBQUAD{1, 2, 3, 0};
    CBitmap palette(Write("eight.bmp", eight));
    // Constructing a CBitmap reads nothing from the file; the sizes stay 0 until ReadHeader runs.
    EXPECT_FALSE(palette.IsLoaded());
    EXPECT_EQ(palette.Width(), 0);
    ASSERT_TRUE(palette.ReadHeader());
    EXPECT_EQ(palette.Width(), 2);
    // The file gives 0 colours used, which for 8 bits stands for the full 2^8 = 256 entries.
    EXPECT_EQ(palette.ColorCount(), 256);
    EXPECT_EQ(palette.ColorTable().size(), 256U);
    // A density of 0 is replaced by 3780, separately for each axis: the vertical value from the
    // same file is kept.
    EXPECT_EQ(palette.XPelsPerMeter(), 3780);  // 0 in the file
    EXPECT_EQ(palette.YPelsPerMeter(), 11811);

    BmpLayout true24;
    CBitmap direct(Write("direct.bmp", true24));
    ASSERT_TRUE(direct.ReadHeader());
    EXPECT_EQ(direct.ColorCount(), 0);
    EXPECT_TRUE(direct.ColorTable().empty());

    // Longer info headers: the table follows the whole header.
    for (std::uint32_t size : {108U, 124U}) {
        SCOPED_TRACE(size);
        BmpLayout longer;
        longer.bits = 8;
        longer.headerSize = size;
        longer.colorsUsed = 2;
        longer.table = {RGBQUAD{10, 20, 30, 0}, RGBQUAD{40, 50, 60, 0}};
        // Every pixel uses index 1, whose red is 60. MakeBmp leaves the header bytes past the
        // first 40 at zero, so a reader that looked for the table right after those 40 would find
        // black instead.
        longer.pixel = [](int, int) { return 1U; };
        CBitmap bitmap(Write("long.bmp", longer));
        ASSERT_TRUE(bitmap.LoadFile());
        ASSERT_EQ(bitmap.ColorCount(), 2);
        EXPECT_EQ(bitmap.ColorTable()[0].rgbBlue, 10);
        EXPECT_EQ(bitmap.ColorTable()[1].rgbRed, 60);
        ASSERT_TRUE(bitmap.IsLoaded());
        EXPECT_EQ(Pixel(bitmap, 0, 0)[2], 60);
    }

    // A table cut short by the end of the file is not an error.
    std::string cut = MakeBmp(eight).substr(0, 14 + 40 + 10 * 4);
    CBitmap shortTable(WriteCFile(machine_, "cut.bmp", cut));
    EXPECT_TRUE(shortTable.ReadHeader());
    EXPECT_EQ(shortTable.ColorTable()[0].rgbRed, 3);
}

TEST_F(MiniGdiBitmapTest, BadFilesAreRefused) {
    BmpLayout ok;
    ok.width = 2;
    const std::string good = MakeBmp(ok);
    std::string notBm = good;
    notBm[0] = 'X';
    std::string zeroBits = good;
    // biBitCount is a 16-bit value 14 bytes into the info header, so both of its bytes are
    // cleared.
    zeroBits[14 + 14] = 0;  // biBitCount
    zeroBits[14 + 15] = 0;
    BmpLayout sixteen;
    sixteen.bits = 16;  // accepted by the header, not loaded by the platform
    // `header` is the expected answer of ReadHeader; LoadFile has to fail in every case. The short
    // file ends after 53 bytes, one less than the two headers need. The 16-bit file shows that a
    // header that reads well does not promise a picture.
    const struct {
        const char* name;
        std::string bytes;
        bool header;
    } cases[] = {
        {"empty.bmp", "", false},
        {"short.bmp", good.substr(0, 14 + 39), false},
        {"notbm.bmp", notBm, false},
        {"zero.bmp", zeroBits, false},
        {"sixteen.bmp", MakeBmp(sixteen), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmap bitmap(WriteCFile(machine_, c.name, c.bytes));
        EXPECT_EQ(bitmap.ReadHeader(), c.header);
        EXPECT_FALSE(bitmap.LoadFile());
        EXPECT_FALSE(bitmap.IsLoaded());
        EXPECT_FALSE(graphics_.DrawImage(bitmap, RECT{0, 0, 1, 1}));
    }
    CBitmap missing(u"C:\\missing.bmp");
    EXPECT_FALSE(missing.LoadFile());
    // Nothing to lighten or grey without the 24-bit copy; scaling is a no-op.
    EXPECT_FALSE(missing.ApplyDensity(50));
    EXPECT_FALSE(missing.ToGray());
    EXPECT_TRUE(missing.Scale(0.5));
    EXPECT_TRUE(PfGetDrawnItems(dc_).empty());
}

// Dimensions that give no rows, rows of no bytes, or 24-bit rows past the
// decoded limit are refused from the header, before any pixel is read or
// any row allocated; so is a file past the file limit.
TEST_F(MiniGdiBitmapTest, EmptyAndHugeBitmapsAreRefusedFromTheHeader) {
    // Starts from a valid 1 by 1 file and overwrites the width, height and bit count in its
    // header. Giving the sizes to MakeBmp would make it allocate and fill all the rows, and
    // negative sizes would not work there at all.
    const auto header = [](std::int32_t width, std::int32_t height, std::uint16_t bits) {
        BmpLayout layout;
        layout.width = 1;
        layout.height = 1;
        std::string bytes = MakeBmp(layout);
        std::memcpy(&bytes[14 + 4], &width, 4);
        std::memcpy(&bytes[14 + 8], &height, 4);
        std::memcpy(&bytes[14 + 14], &bits, 2);
        return bytes;
    };
    // The 1-bit picture has rows of 32768 / 8 = 4096 bytes, but 98304 bytes as 24-bit rows. The
    // file size alone therefore says little about the memory needed, and the decoded size has to
    // be checked separately.
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t fileSize;  // 0: as built
    } cases[] = {
        {"zero-width.bmp", header(0, -2147483647, 24), 0},
        {"zero-height.bmp", header(5, 0, 24), 0},
        {"negative-width.bmp", header(-3, 3, 24), 0},
        // 65 MB of 1-bit rows would be 1.5 GB as 24-bit rows.
        {"huge-1bit.bmp", header(32768, 16000, 1), 65u * 1000 * 1000},
        {"past-the-file-limit.bmp", header(1, 1, 24), std::uint64_t{kMaxBitmapFileBytes} + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = WriteCFile(machine_, c.name, c.bytes);
        // Extends the file on disk to its claimed size; the added bytes read as zero, so no large
        // buffer has to be built in the test.
        if (c.fileSize != 0)
            std::filesystem::resize_file(machine_.root() + "/c/" + c.name, c.fileSize);
        CBitmap bitmap(path);
        EXPECT_FALSE(bitmap.ReadHeader());
        EXPECT_FALSE(bitmap.LoadFile());
        EXPECT_FALSE(bitmap.IsLoaded());
        // The platform's own loader has to refuse these files too, and not rely on CBitmap having
        // looked at the header first.
        EXPECT_EQ(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, 0x2010), nullptr);
    }
}

TEST_F(MiniGdiBitmapTest, LoadedBitmapIsATwentyFourBitCopyAndIsDrawnStretched) {
    BmpLayout eight;
    eight.width = 5;
    eight.height = 2;
    eight.bits = 8;
    eight.colorsUsed = 2;
    eight.table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{10, 20, 30, 0}};
    // Index 1 appears in the last column alone, so the check of pixel (4, 1) covers both the
    // colour lookup and the position at the end of a row.
    eight.pixel = [](int x, int) { return x == 4 ? 1U : 0U; };
    CBitmap bitmap(Write("five.bmp", eight));
    ASSERT_TRUE(bitmap.LoadFile());
    ASSERT_TRUE(bitmap.IsLoaded());
    const ImageDesc image = bitmap.GetImageDesc();
    ASSERT_NE(image.header, nullptr);
    EXPECT_EQ(image.header->biSize, 40U);
    EXPECT_EQ(image.header->biBitCount, 24);
    EXPECT_EQ(image.header->biWidth, 5);
    EXPECT_EQ(image.header->biSizeImage, 16U * 2U);  // rows of 15 bytes padded to 16
    // The rows begin 44 bytes after the header's start, 40 for the header and 4 for one colour
    // entry, which is the size of a BITMAPINFO. Header and rows lie in one block.
    EXPECT_EQ(image.rows, reinterpret_cast<const std::uint8_t*>(image.header) + 44);
    EXPECT_EQ(Pixel(bitmap, 4, 1)[0], 10);
    EXPECT_EQ(Pixel(bitmap, 4, 1)[2], 30);

    // Rows are only handed out for the bitmap's own size, so that they
    // always fit the caller's buffer.
    HBITMAP handle = static_cast<HBITMAP>(
        LoadImageW(nullptr, Write("five.bmp", eight).c_str(), IMAGE_BITMAP, 0, 0, 0x2010));
    ASSERT_NE(handle, nullptr);
    BITMAPINFO wider{};
    wider.bmiHeader = BITMAPINFOHEADER{40, 1, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Room for two rows of one pixel, 3 bytes padded to 4 each. Two rows of the real bitmap take
    // 32 bytes, so copying them despite the smaller header would overrun this buffer. The first
    // request is refused for its width, the second for its height.
    std::vector<std::uint8_t> small(4 * 2);
    EXPECT_EQ(GetDIBits(dc_, handle, 0, 2, small.data(), &wider, DIB_RGB_COLORS), 0);
    wider.bmiHeader.biWidth = 5;
    wider.bmiHeader.biHeight = 1;
    EXPECT_EQ(GetDIBits(dc_, handle, 0, 2, small.data(), &wider, DIB_RGB_COLORS), 0);
    DeleteObject(handle);

    // The target rectangle is mapped like any outline: (0, 0, 50, 20) becomes (10, 20, 60, 40).
    // The source stays 5 pixels wide, and the stretching is left to the platform.
    graphics_.TranslateTransform(10.0F, 20.0F);
    ASSERT_TRUE(graphics_.DrawImage(bitmap, RECT{0, 0, 50, 20}));
    const std::vector<PfDrawnItem> items = PfGetDrawnItems(dc_);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].kind, PfDrawKind::Image);
    EXPECT_EQ(items[0].dest.left, 10);
    EXPECT_EQ(items[0].dest.top, 20);
    EXPECT_EQ(items[0].dest.right, 60);
    EXPECT_EQ(items[0].dest.bottom, 40);
    EXPECT_EQ(items[0].srcWidth, 5);
    EXPECT_EQ(items[0].rop, SRCCOPY);

    // Loading again after the file went bad keeps nothing of the old picture.
    WriteCFile(machine_, "five.bmp", "BM");
    // The file now holds two bytes, too few for a header. LoadFile reads the path anew and gives
    // up the earlier copy even though the new load fails.
    EXPECT_FALSE(bitmap.LoadFile());
    EXPECT_FALSE(bitmap.IsLoaded());
    EXPECT_FALSE(graphics_.DrawImage(bitmap, RECT{0, 0, 50, 20}));
    EXPECT_FALSE(bitmap.ApplyDensity(50));
}

TEST_F(MiniGdiBitmapTest, WithoutItsTwentyFourBitCopyALoadedFileIsNotDrawn) {
    const std::u16string path = Grid();
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    // A printer surface whose context is gone cannot give the rows; the
    // PostScript back end itself would draw whatever it is handed.
    gditest::SetPdlKind(manager_, "PS");
    // Opened on top of the fixture's context, so this surface is the current one and its deleted
    // device context is what the bitmap has to use for its 24-bit copy.
    CPrintDC printer(gone, &manager_, &devmode_);
    printer.spooler = &spooler_;
    CGraphics graphics(&printer);
    graphics.worldTransform = kIdentity;
    CBitmap bitmap(path);
    // LoadFile and IsLoaded answer different questions: the file could be loaded, but the 24-bit
    // copy was not made. Code that needs the pixels must ask IsLoaded.
    EXPECT_TRUE(bitmap.LoadFile());
    EXPECT_FALSE(bitmap.IsLoaded());
    EXPECT_FALSE(graphics.DrawImage(bitmap, RECT{0, 0, 3, 3}));
    EXPECT_EQ(Output(spooler_), "");
}

TEST_F(MiniGdiBitmapTest, DensityGreyAndScale) {
    CBitmap bitmap(Grid());
    ASSERT_TRUE(bitmap.LoadFile());
    // A density of 100 leaves the picture as it is. Lower values move each byte towards 255 by the
    // missing share, with the fraction dropped: 0 at density 50 gives 127.5, stored as 127.
    ASSERT_TRUE(bitmap.ApplyDensity(100));
    EXPECT_EQ(Pixel(bitmap, 2, 1)[0], 2);
    EXPECT_EQ(Pixel(bitmap, 2, 1)[1], 1);
    EXPECT_EQ(Pixel(bitmap, 2, 1)[2], 200);
    ASSERT_TRUE(bitmap.ApplyDensity(50));
    EXPECT_EQ(Pixel(bitmap, 0, 0)[0], 127);  // 0 + 255 * 50 / 100
    EXPECT_EQ(Pixel(bitmap, 0, 0)[2], 227);  // 200 + 55 * 50 / 100
    // Works on the copy as the previous call left it, not on the file, so these steps add up and
    // their order matters.
    ASSERT_TRUE(bitmap.ToGray());
    // 0.3 * 227 + 0.6 * 127 + 0.1 * 127 = 157.0
    EXPECT_EQ(Pixel(bitmap, 0, 0)[0], 157);
    EXPECT_EQ(Pixel(bitmap, 0, 0)[1], 157);
    EXPECT_EQ(Pixel(bitmap, 0, 0)[2], 157);
    // At density 0 each byte goes all the way to 255, so the result is white whatever the earlier
    // steps produced.
    ASSERT_TRUE(bitmap.ApplyDensity(0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(Pixel(bitmap, x, y)[k], 255);
}

TEST_F(MiniGdiBitmapTest, ScaleIsANearestNeighbourReduction) {
    // Factors of 1 and above, as well as zero and negative ones, are accepted but change nothing.
    // Scale never enlarges, and its true does not mean that the size changed.
    for (double factor : {1.0, 1.5, 0.0, -2.0}) {
        SCOPED_TRACE(factor);
        CBitmap same(Grid());
        ASSERT_TRUE(same.LoadFile());
        ASSERT_TRUE(same.Scale(factor));
        EXPECT_EQ(same.Width(), 3);
        EXPECT_EQ(same.Height(), 3);
        EXPECT_EQ(Pixel(same, 2, 1)[0], 2);
        EXPECT_EQ(Pixel(same, 2, 1)[1], 1);
    }
    CBitmap half(Grid());
    ASSERT_TRUE(half.LoadFile());
    ASSERT_TRUE(half.Scale(0.5));
    // 3 * 0.5 = 1.5 becomes 2, so the new size is not simply cut down.
    ASSERT_EQ(half.Width(), 2);
    ASSERT_EQ(half.Height(), 2);
    const ImageDesc image = half.GetImageDesc();
    EXPECT_EQ(image.header->biWidth, 2);
    EXPECT_EQ(image.header->biHeight, 2);
    // The header is rewritten together with the pixels: two pixels take 6 bytes, padded to 8, for
    // each of the two rows.
    EXPECT_EQ(image.header->biSizeImage, 8U * 2U);
    // Source rows and columns 0 and 2.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(Pixel(half, x, y)[0], 2 * x);
            EXPECT_EQ(Pixel(half, x, y)[1], 2 * y);
            EXPECT_EQ(Pixel(half, x, y)[2], 200);
        }
    // The reduced copy is what is drawn.
    ASSERT_TRUE(graphics_.DrawImage(half, RECT{0, 0, 9, 9}));
    // at(0) throws when nothing was drawn, so a missing item fails the test instead of being read
    // past the end of the list.
    EXPECT_EQ(PfGetDrawnItems(dc_).at(0).srcWidth, 2);
}

}  // namespace
