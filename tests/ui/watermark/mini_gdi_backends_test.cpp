// The three back ends of the drawing library: the exact PostScript text and
// PCL XL bytes they append to the spool buffer, and what the screen back
// end draws on a device context.

#include "ui/watermark/mini_gdi_backends.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/pclxl_reader.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// Checks three drawing back ends that take the same path, pen, brush and image descriptions
// through IXDriver. The PostScript and PCL XL drivers append to a spool buffer, which Spooled owns
// and hands back as a string, so their output is compared exactly. The screen driver draws on a
// memory device context, and the recorded drawing items are compared instead. TestImage builds the
// bitmap block that DrawImage reads. Return values are pinned down too, since a refused drawing
// and one accepted without output are different outcomes.
constexpr std::uint8_t kMove = PT_MOVETO;
constexpr std::uint8_t kLine = PT_LINETO;
constexpr std::uint8_t kCurve = PT_BEZIERTO;
constexpr std::uint8_t kClose = PT_CLOSEFIGURE;

const PathPointList kTriangle = {{100, 200, kMove}, {300, 200, kLine}, {200, 50, kLine | kClose}};
// The first brush field picks the kind: 0 is a plain colour and 1 a hatch whose index is the third
// field. Plain brushes carry -1 there.
constexpr BrushDesc kRed{0, RGB(255, 0, 0), -1};
constexpr BrushDesc kBlue{0, RGB(0, 0, 255), -1};

// A back end with a spooler whose buffer holds the output.
template <class Driver>
class Spooled {
  public:
    // The text "old" goes in before SetSpooler, so each output comparison also shows that
    // attaching the spooler empties the buffer.
    Spooled() {
        EXPECT_TRUE(SpoolBufferCreate(&spooler.buffer));
        SpoolBufferAppend(&spooler.buffer, "old", 3);
        driver.SetSpooler(&spooler);
    }
    // Takes the length from the buffer's count rather than from a terminator, since PCL XL output
    // contains zero bytes.
    std::string Output() const { return std::string(spooler.buffer->Data(), spooler.buffer->used); }

    // Declared before the driver, which is given its address; members are destroyed in reverse
    // order, so the driver goes first.
    CXSpooler spooler;
    Driver driver;
};

// A 24-bit bitmap block as the drawing context hands it over.
struct TestImage {
    // The rows are laid out for 24 bits whatever the header claims, so a test can state another
    // depth without changing the block. Rows are padded to 4 bytes: a width of 1 gives (24 + 31) /
    // 8 = 6, cut down to 4, and a width of 3 gives 12.
    TestImage(int width, int height, int bits = 24) {
        const std::size_t stride = ((static_cast<std::size_t>(width) * 24 + 31) / 8) & ~3U;
        // Pixels start at byte 44: the 40-byte header and 4 more bytes, as in a BITMAPINFO with
        // its single colour entry. Set and Desc use the same offset.
        block.assign(44 + stride * height, 0);
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bits);
        std::memcpy(block.data(), &header, sizeof(header));
        this->stride = stride;
    }
    // Pixel (x, y) of the stored rows (row 0 is the bottom row).
    void Set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::uint8_t* p = block.data() + 44 + stride * y + x * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    ImageDesc Desc() const {
        // Both pointers lead into block, so the image must outlive the description.
        return {reinterpret_cast<const BITMAPINFOHEADER*>(block.data()), block.data() + 44};
    }
    std::vector<std::uint8_t> block;
    std::size_t stride = 0;
};

// Takes ints so that values above 127 can be listed without a narrowing error, and appends one by
// one so that zero bytes stay in the string.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// ---- Common ------------------------------------------------------------------

TEST(XDriverTest, SetSpoolerEmptiesTheBufferAndWritesAppend) {
    Spooled<CXDriverPS> ps;
    EXPECT_EQ(ps.Output(), "");
    EXPECT_EQ(ps.spooler.buffer->Data()[0], '\0');
    EXPECT_TRUE(ps.driver.WriteString("ab"));
    EXPECT_TRUE(ps.driver.WriteString(""));
    EXPECT_TRUE(ps.driver.WriteBytes("cd", 2));
    // Null data or a length of 0 counts as success with nothing written, while a negative length
    // is refused.
    EXPECT_TRUE(ps.driver.WriteBytes(nullptr, 5));
    EXPECT_TRUE(ps.driver.WriteBytes("ef", 0));
    EXPECT_FALSE(ps.driver.WriteBytes("gh", -1));
    EXPECT_EQ(ps.Output(), "abcd");
}

TEST(XDriverTest, WithoutSpoolerOutputIsIgnoredAndDrawingStillAnswers) {
    CXDriverPS ps;
    CXDriverPCL pcl;
    EXPECT_TRUE(ps.WriteString("lost"));
    // True means no more here than that the drawing was accepted: with no spooler attached the
    // output goes nowhere.
    EXPECT_TRUE(ps.FillPath(nullptr, &kTriangle, &kRed));
    EXPECT_TRUE(pcl.FillPath(nullptr, &kTriangle, &kRed));
}

TEST(XDriverTest, PrinterBackEndsTakeTheResolutionFromThePrintQuality) {
    DEVMODEW devmode{};
    devmode.dmPrintQuality = 600;
    devmode.dmYResolution = 1200;  // not read
    // Points at devmode, so the later changes of its print quality reach the next BeginDrawing
    // without a new surface.
    const SurfaceInfo surface{nullptr, &devmode, nullptr};
    const SurfaceInfo noDevmode{nullptr, nullptr, nullptr};
    CXDriverPS ps;
    CXDriverPCL pcl;
    for (IXDriver* driver : {static_cast<IXDriver*>(&ps), static_cast<IXDriver*>(&pcl)}) {
        std::int32_t resolution[2] = {7, 7};
        EXPECT_FALSE(driver->BeginDrawing(&noDevmode, resolution));
        EXPECT_FALSE(driver->BeginDrawing(nullptr, resolution));
        EXPECT_EQ(resolution[0], 7);
        ASSERT_TRUE(driver->BeginDrawing(&surface, resolution));
        EXPECT_EQ(resolution[0], 600);
        EXPECT_EQ(resolution[1], 600);
        devmode.dmPrintQuality = -3;  // a quality code is passed on as it is
        ASSERT_TRUE(driver->BeginDrawing(&surface, resolution));
        EXPECT_EQ(resolution[0], -3);
        EXPECT_EQ(resolution[1], -3);
        // Put back because the second driver goes through the same devmode and expects 600 first.
        devmode.dmPrintQuality = 600;
        EXPECT_TRUE(driver->EndDrawing());
    }
}

TEST(XDriverTest, EmptyOrMissingPointListsWriteNothing) {
    const PathPointList empty;
    const PenDesc pen{0, 3};
    Spooled<CXDriverPS> ps;
    Spooled<CXDriverPCL> pcl;
    for (IXDriver* driver : {static_cast<IXDriver*>(&ps.driver), static_cast<IXDriver*>(&pcl.driver)}) {
        // The cast gives both elements one type, which the braced list needs. An empty and a
        // missing list must both be refused before any colour or pen setup is written.
        for (const PathPointList* list : {&empty, static_cast<const PathPointList*>(nullptr)}) {
            EXPECT_FALSE(driver->StrokePath(nullptr, list, &kRed, &pen));
            EXPECT_FALSE(driver->PaintPath(nullptr, list, &kRed, &pen, &kBlue));
            EXPECT_FALSE(driver->FillPath(nullptr, list, &kRed));
        }
    }
    EXPECT_EQ(ps.Output(), "");
    EXPECT_EQ(pcl.Output(), "");
}

// ---- PostScript ----------------------------------------------------------------

TEST(XDriverPSTest, FillOfAClosedTriangle) {
    Spooled<CXDriverPS> ps;
    ASSERT_TRUE(ps.driver.FillPath(nullptr, &kTriangle, &kRed));
    // The path comes before gsave and initmatrix. PostScript transforms points as they are added,
    // so resetting the matrix does not move the shape, and grestore then brings back the old
    // matrix and colour.
    EXPECT_EQ(ps.Output(),
              "newpath\r\n100 200 moveto 300 200 lineto 200 50 lineto closepath\r\n"
              "gsave\r\ninitmatrix\r\n\r\n[/DeviceRGB] setcolorspace\r\n"
              "255 255 div 0 255 div 0 255 div setcolor\r\nfill\r\ngrestore\r\n");
    // Paint only fills: the stroke colour and the pen leave no trace.
    Spooled<CXDriverPS> paint;
    const PenDesc pen{0, 9};
    ASSERT_TRUE(paint.driver.PaintPath(nullptr, &kTriangle, &kBlue, &pen, &kRed));
    EXPECT_EQ(paint.Output(), ps.Output());
}

TEST(XDriverPSTest, StrokeOfALine) {
    Spooled<CXDriverPS> ps;
    const PathPointList line = {{10, 10, kMove}, {50, 10, kLine}};
    const PenDesc pen{0, 3};
    ASSERT_TRUE(ps.driver.StrokePath(nullptr, &line, &kBlue, &pen));
    // Unlike the fill, the stroke sets join, colour and width with no gsave around them, so they
    // stay in force for what follows. The open line gets no closepath.
    EXPECT_EQ(ps.Output(),
              "1 setlinejoin\r\n\r\n[/DeviceRGB] setcolorspace\r\n"
              "0 255 div 0 255 div 255 255 div setcolor\r\n3 setlinewidth\r\n"
              "newpath\r\n10 10 moveto 50 10 lineto stroke\r\n");
}

TEST(XDriverPSTest, PathBreaksLinesEveryTwelveSegmentsAndWritesCurves) {
    PathPointList points = {{0, 0, kMove}};
    for (int i = 1; i < 25; ++i) points.push_back({i, -i, kLine});
    std::string text;
    CXDriverPS::WritePath(points, text);
    std::string expected = "newpath\r\n0 0 moveto ";
    for (int i = 1; i < 25; ++i) {
        expected += std::to_string(i) + " -" + std::to_string(i) + " lineto ";
        // The moveto counts as the first segment, so the twelfth is point 11 and the twenty-fourth
        // is point 23. Point 24 ends the list without a break.
        if (i == 11 || i == 23) expected += "\r\n";
    }
    EXPECT_EQ(text, expected);

    // A curve is one segment of three points; an unknown type still counts.
    const PathPointList curve = {{1, 2, kMove},  {3, 4, kCurve}, {5, 6, kCurve},
                                 {7, 8, kCurve | kClose}, {9, 9, 0x10}};
    text.clear();
    CXDriverPS::WritePath(curve, text);
    EXPECT_EQ(text, "newpath\r\n1 2 moveto 3 4 5 6 7 8 curveto closepath\r\n");
    // A curve cut short at the end is not read past the list.
    const PathPointList cut = {{1, 2, kMove}, {3, 4, kCurve}, {5, 6, kCurve}};
    text.clear();
    CXDriverPS::WritePath(cut, text);
    // Two points remain where a curve needs three, so nothing after the moveto is written.
    EXPECT_EQ(text, "newpath\r\n1 2 moveto ");
}

TEST(XDriverPSTest, HatchedBrushesDefineAnUncolouredPattern) {
    const struct {
        int style;
        const char* mask;
    } cases[] = {{0, "11 88 11 88 11 88 11 88"},
                 {1, "AA 55 AA 55 AA 55 AA 55"},
                 {2, "EE 77 EE 77 EE 77 EE 77"},
                 {5, "FF FF FF FF FF FF FF FF"}};
    for (const auto& c : cases) {
        std::string text;
        CXDriverPS::WriteColor(BrushDesc{1, RGB(1, 2, 3), c.style}, text);
        // An uncoloured pattern has no colour of its own, so the three components stand in front
        // of specialpattern at setcolor and the colour space names DeviceRGB beneath Pattern.
        EXPECT_EQ(text,
                  std::string("/specialpattern {<</PatternType 1/PaintType 2/TilingType 3/BBox "
                              "[0 0 8 8] /XStep 8/YStep 8 /PaintProc{ pop 8 8 true [ 1 0 0 1 0 "
                              "0] {< ") +
                      c.mask +
                      " >} imagemask}\r\n>>matrix makepattern} def\r\n[/Pattern /DeviceRGB] "
                      "setcolorspace\r\n1 255 div 2 255 div 3 255 div specialpattern "
                      "setcolor\r\n");
    }
    std::string text;
    CXDriverPS::WriteColor(BrushDesc{2, 0, -1}, text);
    EXPECT_EQ(text, "");
}

TEST(XDriverPSTest, ImageOfOneRedPixel) {
    Spooled<CXDriverPS> ps;
    TestImage image(1, 1);
    image.Set(0, 0, 0, 0, 255);
    const ImageDesc desc = image.Desc();
    // This rectangle turns into "110 20 translate -100 100 scale": the origin is the right edge
    // and x runs backwards. That undoes the reversed order in which the pixels of a row are sent.
    const RECT dest{10, 20, 110, 120};
    ASSERT_TRUE(ps.driver.DrawImage(nullptr, &dest, &desc, SRCCOPY));
    // The pixel is sent as FF 00 00, three bytes encoded as "rr<$". The string length 3 is the
    // width times three, without the padding byte that the stored row has.
    EXPECT_EQ(ps.Output(),
              "%DrawWatermark\r\ngsave\r\n/wmstrarray 1 array def\r\n/loadimage { 0 1 1 1 sub { "
              "/imageline exch def\r\nwmstrarray imageline\r\ncurrentfile /ASCII85Decode filter "
              "3  string readstring pop put } for } bind def\r\nloadimage\r\n"
              "rr<$~>\r\n"
              "/line 0 def /imagedata { line 1 lt { wmstrarray line get line 1 add /line exch "
              "def } { () } ifelse } bind def\r\n/DeviceRGB setcolorspace\r\n110 20 translate "
              "-100 100 scale\r\n/imageHeight 1 def\r\n/imageWidth 1 def\r\n/WMBmpDict 12 dict "
              "def\r\nWMBmpDict begin\r\n/ImageType 1 def\r\n/Height imageHeight def\r\n/Width "
              "imageWidth def\r\n/ImageMatrix [Width 0 0 Height 0 0] def\r\n/MultipleDataSources "
              "false def\r\n/DataSource { imagedata } cvx def\r\n/BitsPerComponent 8 "
              "def\r\n/Decode [0 1 0 1 0 1] def\r\n/Interpolate false def\r\nend\r\nWMBmpDict "
              "image grestore\r\n");
}

TEST(XDriverPSTest, ImageRowsRunTopDownAndRightToLeft) {
    // 2 by 2: the stored bottom row comes last; each row's bytes reversed.
    TestImage image(2, 2);
    image.Set(0, 1, 1, 2, 3);  // top left
    image.Set(1, 1, 4, 5, 6);  // top right
    image.Set(0, 0, 7, 8, 9);
    image.Set(1, 0, 10, 11, 12);
    std::string text;
    ASSERT_TRUE(CXDriverPS::WriteImageRows(image.Desc(), text));
    // Reversing a whole row turns blue-green-red into red-green-blue and at the same time puts the
    // right pixel first. The stored rows are 8 bytes long, but the 2 padding bytes are left out.
    const std::uint8_t top[] = {6, 5, 4, 3, 2, 1};
    const std::uint8_t bottom[] = {12, 11, 10, 9, 8, 7};
    // Each row is an encoded stream with its own end mark, matching the one decode filter that the
    // PostScript loop opens per row.
    EXPECT_EQ(text, Ascii85Encode(top, 6) + Ascii85Encode(bottom, 6));
}

TEST(XDriverPSTest, Ascii85Groups) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {Bytes({0, 0, 0, 0, 1, 2, 3}), "z!<N?~>"},
        {Bytes({0, 0, 0}), "!!!!~>"},  // a short group never becomes "z"
        {Bytes({255, 0, 0}), "rr<$~>"},
        {Bytes({255, 255, 255, 255}), "s8W-!~>"},
        {"", "~>"},
    };
    // A short group is filled up with zero bytes and gives one character more than it has bytes: 1
    // 2 3 becomes 16909056, whose first four base-85 digits 0, 27, 45, 30 plus 33 are "!<N?".
    for (const auto& c : cases)
        EXPECT_EQ(Ascii85Encode(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                c.bytes.size()),
                  c.text);
}

TEST(XDriverPSTest, OnlyBottomUpTwentyFourBitImagesAreDrawn) {
    const RECT dest{0, 0, 10, 10};
    for (const auto& [w, h, bits] : {std::tuple{1, 1, 32}, {1, 1, 8}, {0, 1, 24}, {1, -1, 24}}) {
        Spooled<CXDriverPS> ps;
        // Built as 1 by 1 so that the block has a real size; the case's width and height go into
        // the header afterwards. A negative height marks a top-down bitmap.
        TestImage image(1, 1, bits);
        reinterpret_cast<BITMAPINFOHEADER*>(image.block.data())->biWidth = w;
        reinterpret_cast<BITMAPINFOHEADER*>(image.block.data())->biHeight = h;
        const ImageDesc desc = image.Desc();
        EXPECT_FALSE(ps.driver.DrawImage(nullptr, &dest, &desc, SRCCOPY));
        EXPECT_EQ(ps.Output(), "");
    }
}

// ---- PCL XL --------------------------------------------------------------------

TEST(XDriverPCLTest, FillOfTheRedTriangle) {
    Spooled<CXDriverPCL> pcl;
    ASSERT_TRUE(pcl.driver.FillPath(nullptr, &kTriangle, &kRed));
    // The red triple appears twice because the fill sets the pen as well as the brush to the fill
    // colour, with a pen width of 2 that no argument supplies. Coordinates go out low byte first:
    // 300 is 2C 01.
    const std::string expected =
        Bytes({0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC1, 0x02, 0x00, 0xF8, 0x4B, 0x7A, 0xC8, 0xC0, 0x03,
               0xFF, 0x00, 0x00, 0xF8, 0x0B, 0x79, 0xC8, 0xC0, 0x03, 0xFF, 0x00, 0x00, 0xF8, 0x0B,
               0x63, 0x85, 0xD3, 0x64, 0x00, 0xC8, 0x00, 0xF8, 0x4C, 0x6B, 0xD3, 0x2C, 0x01, 0xC8,
               0x00, 0xF8, 0x45, 0x9B, 0xD3, 0xC8, 0x00, 0x32, 0x00, 0xF8, 0x45, 0x9B, 0x84, 0x86});
    EXPECT_EQ(pcl.Output(), expected);

    pclxl_test::Stream stream;
    std::string error;
    ASSERT_TRUE(pclxl_test::Decode(pcl.Output(), &stream, &error)) << error;
    EXPECT_EQ(stream.Names(),
              (std::vector<std::string>{"SetColorSpace", "SetPenWidth", "SetPenSource",
                                        "SetBrushSource", "NewPath", "SetCursor", "LinePath",
                                        "LinePath", "CloseSubPath", "PaintPath"}));
}

TEST(XDriverPCLTest, StrokeUsesThePenColourAndANullBrush) {
    Spooled<CXDriverPCL> pcl;
    const PathPointList path = {{-1, 70000, kMove}, {1, 2, kCurve}, {3, 4, kCurve},
                                {5, 6, kCurve | kClose}};
    // The width is cut to its low 16 bits like the coordinates, so 0x10005 is written as 5. In the
    // path, 70000 becomes 70000 - 65536 = 4464, or 70 11 low byte first.
    const PenDesc pen{0, 0x10005};
    ASSERT_TRUE(pcl.driver.StrokePath(nullptr, &path, &kBlue, &pen));
    const std::string expected =
        Bytes({0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC1, 0x05, 0x00, 0xF8, 0x4B, 0x7A, 0xC8, 0xC0,
               0x03, 0x00, 0x00, 0xFF, 0xF8, 0x0B, 0x79, 0xC0, 0x00, 0xF8, 0x04, 0x63, 0x85,
               // coordinates keep their low 16 bits: -1 and 70000
               0xD3, 0xFF, 0xFF, 0x70, 0x11, 0xF8, 0x4C, 0x6B,
               0xD3, 0x01, 0x00, 0x02, 0x00, 0xF8, 0x51, 0xD3, 0x03, 0x00, 0x04, 0x00, 0xF8, 0x52,
               0xD3, 0x05, 0x00, 0x06, 0x00, 0xF8, 0x45, 0x93, 0x84, 0x86});
    EXPECT_EQ(pcl.Output(), expected);
    pclxl_test::Stream stream;
    std::string error;
    ASSERT_TRUE(pclxl_test::Decode(pcl.Output(), &stream, &error)) << error;
    ASSERT_EQ(stream.operators.size(), 9U);
    // Index 6 follows four setup operators, NewPath and SetCursor. The three curve points share
    // one BezierPath, with attribute 69 holding the end point (5, 6).
    const pclxl_test::Operator& bezier = stream.operators[6];
    EXPECT_EQ(bezier.Name(), "BezierPath");
    ASSERT_NE(bezier.Find(69), nullptr);
    EXPECT_EQ(bezier.Find(69)->value.numbers, (std::vector<double>{5, 6}));
}

TEST(XDriverPCLTest, PaintWithoutPenOrStrokeAndNoImages) {
    Spooled<CXDriverPCL> pcl;
    ASSERT_TRUE(pcl.driver.PaintPath(nullptr, &kTriangle, nullptr, nullptr, nullptr));
    // The 16 bytes are 5 for the colour space, 6 for the default pen width of 2 and 5 for the
    // empty pen source, so missing colours and a missing pen are accepted here.
    EXPECT_EQ(pcl.Output().substr(0, 16),
              Bytes({0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC1, 0x02, 0x00, 0xF8, 0x4B, 0x7A, 0xC0, 0x00,
                     0xF8, 0x05, 0x79}));
    const std::size_t before = pcl.Output().size();
    TestImage image(1, 1);
    const ImageDesc desc = image.Desc();
    const RECT dest{0, 0, 1, 1};
    EXPECT_FALSE(pcl.driver.DrawImage(nullptr, &dest, &desc, SRCCOPY));
    EXPECT_EQ(pcl.Output().size(), before);
}

// ---- Screen ----------------------------------------------------------------------

class XDriverDispTest : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared: the machine stands before the device
    // context is created, and dc_ has its value before surface_ copies it.
    XDriverDispTest() : dc_(CreateCompatibleDC(nullptr)), surface_{nullptr, nullptr, dc_} {}
    ~XDriverDispTest() override { DeleteDC(dc_); }

    TestMachine machine_;
    HDC dc_;
    SurfaceInfo surface_;
    CXDriverDisp driver_;
};

TEST_F(XDriverDispTest, ReportsTheScreenResolution) {
    PfSetMachineSetting(u"ScreenDpi", u"120");
    std::int32_t resolution[2] = {0, 0};
    // Needs no surface, unlike the printer drivers, because the resolution comes from the
    // machine's screen setting and not from a devmode.
    ASSERT_TRUE(driver_.BeginDrawing(nullptr, resolution));
    EXPECT_EQ(resolution[0], 120);
    EXPECT_EQ(resolution[1], 120);
    GDIInfo info;
    EXPECT_EQ(info.dpiX, 120);
}

TEST_F(XDriverDispTest, DrawsTheThreeModesThroughGdiPaths) {
    const PenDesc pen{0, 4};
    const PathPointList curve = {{0, 0, kMove}, {1, 1, kCurve}, {2, 2, kCurve},
                                 {3, 0, kCurve | kClose}, {5, 5, 0x10}};
    ASSERT_TRUE(driver_.StrokePath(&surface_, &kTriangle, &kRed, &pen));
    // The screen driver strokes as well as fills here, whereas PostScript's PaintPath leaves the
    // stroke out. The last point has an unknown type and is dropped, so five points give four
    // recorded types.
    ASSERT_TRUE(driver_.PaintPath(&surface_, &curve, &kRed, &pen, &kBlue));
    ASSERT_TRUE(driver_.FillPath(&surface_, &kTriangle, &kBlue));
    const std::vector<PfDrawnItem> items = PfGetDrawnItems(dc_);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].kind, PfDrawKind::Stroke);
    EXPECT_EQ(items[0].penColour, RGB(255, 0, 0));
    EXPECT_EQ(items[0].penWidth, 4);
    ASSERT_EQ(items[0].points.size(), 3U);
    EXPECT_EQ(items[0].points[1].x, 300);
    EXPECT_EQ(items[0].types, (std::vector<BYTE>{kMove, kLine, kLine | kClose}));
    EXPECT_EQ(items[1].kind, PfDrawKind::StrokeAndFill);
    EXPECT_EQ(items[1].brushColour, RGB(0, 0, 255));
    EXPECT_EQ(items[1].types, (std::vector<BYTE>{kMove, kCurve, kCurve, kCurve | kClose}));
    EXPECT_EQ(items[2].kind, PfDrawKind::Fill);
    EXPECT_EQ(items[2].brushColour, RGB(0, 0, 255));
}

TEST_F(XDriverDispTest, MissingArgumentsDrawNothing) {
    const PenDesc pen{0, 1};
    EXPECT_FALSE(driver_.StrokePath(nullptr, &kTriangle, &kRed, &pen));
    EXPECT_FALSE(driver_.StrokePath(&surface_, nullptr, &kRed, &pen));
    EXPECT_FALSE(driver_.StrokePath(&surface_, &kTriangle, nullptr, &pen));
    EXPECT_FALSE(driver_.StrokePath(&surface_, &kTriangle, &kRed, nullptr));
    EXPECT_FALSE(driver_.PaintPath(&surface_, &kTriangle, &kRed, &pen, nullptr));
    EXPECT_FALSE(driver_.FillPath(&surface_, &kTriangle, nullptr));
    EXPECT_FALSE(driver_.DrawImage(&surface_, nullptr, nullptr, SRCCOPY));
    // Checked once at the end, as a stray item from any call above would still show.
    EXPECT_TRUE(PfGetDrawnItems(dc_).empty());
}

TEST_F(XDriverDispTest, ImageIsStretchedIntoTheRectangle) {
    TestImage image(3, 2);
    const ImageDesc desc = image.Desc();
    const RECT dest{10, 20, 110, 70};
    ASSERT_TRUE(driver_.DrawImage(&surface_, &dest, &desc, SRCCOPY));
    const std::vector<PfDrawnItem> items = PfGetDrawnItems(dc_);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].kind, PfDrawKind::Image);
    EXPECT_EQ(items[0].dest.left, 10);
    EXPECT_EQ(items[0].dest.bottom, 70);
    // The source size matches the bitmap's header; the 3 by 2 pixels are stretched over 100 by 50.
    EXPECT_EQ(items[0].srcWidth, 3);
    EXPECT_EQ(items[0].srcHeight, 2);
    EXPECT_EQ(items[0].rop, SRCCOPY);
    // The arguments are all present here, but the handle is no device context, and the failed
    // drawing is reported.
    const SurfaceInfo gone{nullptr, nullptr, reinterpret_cast<HDC>(&image)};
    EXPECT_FALSE(driver_.DrawImage(&gone, &dest, &desc, SRCCOPY));
}

}  // namespace
