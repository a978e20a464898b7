// The drawing scripts that `kelhost print` prints: a small text format of
// our own, one drawing call a line, read whole and checked before anything
// is printed, so that a bad script never leaves half a job in the spooler.
//
// The parser reads outside input: every number is range-checked, every line
// and the file itself are bounded, and a bitmap file named by a script is
// checked against its own header before it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelhost::script {

// Limits of a script.
constexpr std::uint64_t kMaxScriptBytes = 8u << 20;
constexpr std::size_t kMaxLineBytes = 64u << 10;
constexpr long kMaxCoordinate = 100000;
constexpr long kMaxPenWidth = 2000;
constexpr std::size_t kMaxPoints = 16384;
constexpr int kMaxPages = 10000;
// Bitmaps named by a script.
constexpr std::uint64_t kMaxBitmapFileBytes = 64u << 20;
constexpr long kMaxBitmapSide = 16384;
// The pixels of all the bitmaps a script draws, each draw counted: every
// draw sends its bitmap's pixels to the printer again, so the time and the
// size of the job follow this sum.
constexpr std::uint64_t kMaxBitmapPixelsDrawn = 128ull << 20;
// Font heights (device units) of the "font" call.
constexpr long kMaxFontHeight = 20000;

enum class Op {
    Page,
    Pen,
    Brush,
    MoveTo,
    LineTo,
    Line,
    Polyline,
    Polygon,
    PolyBezier,
    Rectangle,
    Ellipse,
    BeginPath,
    EndPath,
    CloseFigure,
    StrokePath,
    FillPath,
    StrokeAndFillPath,
    FillMode,
    ClipRect,
    ClipPath,
    ClipReset,
    Save,
    Restore,
    Transform,
    ResetTransform,
    Bitmap,
    Font,
    TextColor,
    Text,
    PatBlt,
};

// A device-independent bitmap read from a ".bmp" file: its BITMAPINFO (the
// 40-byte header and the colour table) and its pixel rows, checked to hold
// exactly what the header says.
struct Bitmap {
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
    long width = 0;
    long height = 0;  // positive: bottom-up rows
    int bitCount = 0;
};

// Pen styles and brush kinds as the calls carry them.
enum class PenStyle { Solid, Dash, Dot, DashDot, Null, User };
// The most dash and gap lengths of a user style (the first zero of a style
// that starts in a gap not counted).
constexpr std::size_t kMaxUserStyleLengths = 16;
constexpr long kMaxUserStyleLength = 10000;
enum class BrushKind { Solid, Hatch, Pattern, Null };
// Hatch styles in the platform's numbering (horizontal 0 ... diagonal cross 5).
enum class Hatch { Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };
enum class Join { Round, Bevel, Miter };
enum class Cap { Round, Square, Flat };

struct Call {
    Op op = Op::Page;
    int line = 0;
    // Coordinates and other integers, in the order of the line.
    std::vector<long> numbers;
    // Transform elements (Transform only).
    std::vector<double> reals;
    // Pen and brush.
    std::uint32_t color = 0;  // 0x00BBGGRR
    long width = 0;
    PenStyle penStyle = PenStyle::Solid;
    // PenStyle::User: the dash and gap lengths, in device units for a
    // geometric pen and in style steps for a cosmetic one; with startGap the
    // first length is a gap.
    std::vector<std::uint32_t> userStyle;
    bool startGap = false;
    bool geometric = false;
    Join join = Join::Round;
    Cap cap = Cap::Round;
    BrushKind brushKind = BrushKind::Solid;
    Hatch hatch = Hatch::Horizontal;
    bool winding = false;                  // FillMode
    std::shared_ptr<const Bitmap> bitmap;  // Bitmap, and Brush pattern
    // Font: its face; Text: the text (UTF-8, checked).
    std::string text;
};

struct Document {
    std::string name;  // "document NAME", else empty
    std::vector<Call> calls;
    // Pages the script makes: each "page" line begins one; drawing before
    // the first "page" begins the first.
    int pageCount = 0;
};

// Takes each call as it is read, instead of the document keeping it, so a
// long document is never held whole; false (with the reason in `error`)
// stops the parse.
using CallSink = std::function<bool(const Call& call, std::string* error)>;

// Parses script text.  Bitmap file names are taken relative to `baseDir`
// (the script's folder) unless absolute.  False with "line N: reason" (or
// a reason about the whole file) in `error`.  With a sink the calls go to
// it and `out->calls` stays empty.
bool Parse(const std::string& text, const std::string& baseDir, Document* out, std::string* error,
           const CallSink& sink = {});
// Reads and parses a script file; a file larger than kMaxScriptBytes is
// refused before it is read.
bool ParseFile(const std::string& path, Document* out, std::string* error,
               const CallSink& sink = {});

// Reads a ".bmp" file: uncompressed 1, 4, 8, 24 or 32 bits a pixel, every
// size and offset of its header checked against the file.  False with the
// reason.
bool ReadBitmapFile(const std::string& path, Bitmap* out, std::string* error);

// The format's description, for `kelhost print --help`.
extern const char kScriptHelp[];

}  // namespace kelhost::script
