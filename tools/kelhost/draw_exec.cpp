/*
 * Plays parsed script calls onto a device context through GDI and reports the first failure with
 * its script line. Whole documents go through Play and single calls through ScriptPlayer; both end
 * up in one Player, whose One turns a call's op into the matching GDI calls. The Player holds what
 * must outlast a call: whether a page is open, the objects it made, and the pen, brush and font
 * the context had at first. A page stays open until the next page call or Finish, so a caller
 * feeding single calls has to call Finish after the last one. The context and the error string
 * must outlive the player, whose destructor still selects into the context.
 */
#include "draw_exec.h"

#include "image_bands.h"
#include "text_document.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace kelhost::script {

namespace {

std::string Failed(const Call& call, const std::string& what) {
    std::ostringstream s;
    s << "line " << call.line << ": " << what << " failed";
    const DWORD error = GetLastError();
    if (error != 0) s << " (error " << error << ")";
    return s.str();
}

// Takes the numbers from index `from` on in x, y pairs: 10 20 30 40 gives (10,20) and (30,40). The
// test on i + 1 leaves out a last number that has no partner.
std::vector<POINT> Points(const Call& call, size_t from = 0) {
    std::vector<POINT> points;
    for (size_t i = from; i + 1 < call.numbers.size(); i += 2)
        points.push_back(
            POINT{static_cast<LONG>(call.numbers[i]), static_cast<LONG>(call.numbers[i + 1])});
    return points;
}

// A pattern bitmap as the 24-bit, top-first rows (padded to 2 bytes) that
// CreateBitmap takes.
HBITMAP PatternBitmap(const Bitmap& b) {
    // A negative height marks a top-down bitmap, so the row count is its absolute value.
    const long rows = b.height < 0 ? -b.height : b.height;
    // Source rows are padded to 4 bytes, as in every DIB: 3 pixels of 24 bits are 72 bits, (72 +
    // 31) / 32 = 3 words, so 12 bytes.
    const size_t srcStride = ((static_cast<size_t>(b.width) * b.bitCount + 31) / 32) * 4;
    // Rows for CreateBitmap are padded to 2 bytes only: 3 pixels take 9 bytes and are rounded up
    // to 10. Using one stride for both sides would skew the picture.
    const size_t dstStride = ((static_cast<size_t>(b.width) * 3 + 1) / 2) * 2;
    std::vector<BYTE> out(dstStride * static_cast<size_t>(rows), 0);
    // The colour table follows the 40-byte info header, four bytes an entry, so info must hold at
    // least those 40 bytes.
    const BYTE* table = b.info.data() + 40;
    const size_t tableEntries = (b.info.size() - 40) / 4;
    for (long y = 0; y < rows; ++y) {
        // Bottom-up files keep the top row last.
        const long srcRow = b.height > 0 ? rows - 1 - y : y;
        const BYTE* src = b.bits.data() + static_cast<size_t>(srcRow) * srcStride;
        BYTE* dst = out.data() + static_cast<size_t>(y) * dstStride;
        for (long x = 0; x < b.width; ++x) {
            // Starts black, which is what a pixel keeps when its index lies beyond the colour
            // table.
            BYTE bgr[3] = {0, 0, 0};
            size_t index = 0;
            switch (b.bitCount) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by
                    // 7 - 2 = 5.
                    index = (src[x / 8] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    // Two pixels share a byte, the even x in the high half.
                    index = x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0xF;
                    break;
                case 8:
                    index = src[x];
                    break;
                case 24:
                    std::memcpy(bgr, src + 3 * x, 3);
                    break;
                case 32:
                    // The fourth byte of a 32-bit pixel is dropped, as the result has only blue,
                    // green and red.
                    std::memcpy(bgr, src + 4 * x, 3);
                    break;
                default:
                    break;
            }
            // Table entries are stored blue, green, red and a reserved byte, so the first three
            // copy over in the order the 24-bit row needs.
            if (b.bitCount <= 8 && index < tableEntries) std::memcpy(bgr, table + 4 * index, 3);
            std::memcpy(dst + 3 * x, bgr, 3);
        }
    }
    return CreateBitmap(static_cast<int>(b.width), static_cast<int>(rows), 1, 24, out.data());
}

// Carries out calls in order on one context and owns each pen, brush, font and pattern bitmap it
// makes. None is deleted before the destructor: GDI does not delete an object that is still
// selected, and a restore call can select an earlier one again.
class Player {
  public:
    Player(HDC dc, std::string* error) : m_dc(dc), m_error(error) {}
    ~Player() {
        // Our objects are deselected before they go.
        if (m_stockPen != nullptr) SelectObject(m_dc, m_stockPen);
        if (m_stockBrush != nullptr) SelectObject(m_dc, m_stockBrush);
        if (m_stockFont != nullptr) SelectObject(m_dc, m_stockFont);
        for (HGDIOBJ object : m_objects) DeleteObject(object);
    }
    // A copy would delete the same GDI objects a second time.
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Stops at the first failing call and then skips Finish, so a page open at that moment is not
    // ended here.
    bool Run(const Document& doc) {
        for (const Call& call : doc.calls) {
            if (!Next(call)) return false;
        }
        return Finish();
    }

    // Clearing the last error first keeps a code left by an earlier call out of this call's
    // message.
    bool Next(const Call& call) {
        SetLastError(0);
        return One(call);
    }

    // Ends the page still open, if there is one. Calling it again after success does nothing,
    // because the flag is cleared.
    bool Finish() {
        if (m_pageOpen && EndPage(m_dc) <= 0) {
            *m_error = "the last page could not be ended";
            return false;
        }
        m_pageOpen = false;
        return true;
    }

  private:
    bool Fail(const Call& call, const std::string& what) {
        *m_error = Failed(call, what);
        return false;
    }

    // Takes ownership of a new pen or brush and selects it. Null means the creating call failed,
    // which is why MakePen and MakeBrush pass their result on unchecked.
    bool Select(const Call& call, HGDIOBJ object, bool pen) {
        if (object == nullptr) return Fail(call, pen ? "making the pen" : "making the brush");
        // Recorded before it is selected, so that it is deleted in the end even if selecting it
        // fails.
        m_objects.push_back(object);
        HGDIOBJ old = SelectObject(m_dc, object);
        if (old == nullptr) return Fail(call, pen ? "selecting the pen" : "selecting the brush");
        HGDIOBJ& stock = pen ? m_stockPen : m_stockBrush;
        // Only the first object replaced is the context's own; later ones are ours and must not be
        // remembered as the one to put back.
        if (stock == nullptr) stock = old;
        return true;
    }

    bool MakePen(const Call& call) {
        // Indexed by the value of call.penStyle, so the order here has to follow the enumerators
        // of PenStyle; the same holds for kJoins and kCaps below.
        static const int kStyles[] = {PS_SOLID,
                                      static_cast<int>(PS_DASH),
                                      static_cast<int>(PS_DOT),
                                      static_cast<int>(PS_DASHDOT),
                                      static_cast<int>(PS_NULL),
                                      static_cast<int>(PS_USERSTYLE)};
        const int style = kStyles[static_cast<int>(call.penStyle)];
        // A user style that starts in a gap opens with a dash of no length.
        std::vector<DWORD> lengths;
        if (call.penStyle == PenStyle::User) {
            // Lengths alternate dash and gap, so 3 2 with a starting gap becomes 0 3 2: an empty
            // dash, a gap of 3, a dash of 2.
            if (call.startGap) lengths.push_back(0);
            lengths.insert(lengths.end(), call.userStyle.begin(), call.userStyle.end());
        }
        const DWORD count = static_cast<DWORD>(lengths.size());
        // ExtCreatePen wants a zero count and a null pointer for styles other than the user style,
        // which the empty vector gives.
        const DWORD* styles = lengths.empty() ? nullptr : lengths.data();
        HPEN pen = nullptr;
        if (call.penStyle == PenStyle::User && !call.geometric) {
            LOGBRUSH brush{BS_SOLID, call.color, 0};
            // CreatePen cannot take a list of lengths, so a user style needs ExtCreatePen even
            // when it is cosmetic, and a cosmetic pen there must have width 1.
            pen = ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &brush, count, styles);
        } else if (call.geometric) {
            static const DWORD kJoins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
            static const DWORD kCaps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
            LOGBRUSH brush{BS_SOLID, call.color, 0};
            // Only geometric pens carry joins and caps. A width below 1 is raised to 1.
            pen = ExtCreatePen(
                PS_GEOMETRIC | static_cast<DWORD>(style) | kJoins[static_cast<int>(call.join)] |
                    kCaps[static_cast<int>(call.cap)],
                static_cast<DWORD>(call.width < 1 ? 1 : call.width), &brush, count, styles);
        } else {
            pen = CreatePen(style, static_cast<int>(call.width), call.color);
        }
        return Select(call, pen, true);
    }

    bool MakeBrush(const Call& call) {
        HBRUSH brush = nullptr;
        switch (call.brushKind) {
            case BrushKind::Null: {
                // A stock object is not ours to delete, so this case bypasses Select and its list,
                // but still remembers the context's first brush.
                HGDIOBJ old = SelectObject(m_dc, GetStockObject(NULL_BRUSH));
                if (old == nullptr) return Fail(call, "selecting the null brush");
                if (m_stockBrush == nullptr) m_stockBrush = old;
                return true;
            }
            case BrushKind::Solid:
                brush = CreateSolidBrush(call.color);
                break;
            case BrushKind::Hatch:
                brush = CreateHatchBrush(static_cast<int>(call.hatch), call.color);
                break;
            case BrushKind::Pattern: {
                HBITMAP bitmap = PatternBitmap(*call.bitmap);
                if (bitmap == nullptr) return Fail(call, "making the pattern bitmap");
                // The bitmap is listed separately from the brush made of it, since deleting a
                // pattern brush does not delete its bitmap.
                m_objects.push_back(bitmap);
                brush = CreatePatternBrush(bitmap);
                break;
            }
        }
        return Select(call, brush, false);
    }

    // Maps one op to its GDI calls and answers false, with the error text set, when one fails. The
    // sizes of numbers and reals are not checked here: a call must already carry as many as its op
    // reads, and a bitmap where the op draws one.
    bool One(const Call& call) {
        const auto& n = call.numbers;
        auto i = [&](size_t k) { return static_cast<int>(n[k]); };
        switch (call.op) {
            case Op::Page:
                if (m_pageOpen && EndPage(m_dc) <= 0) return Fail(call, "ending the page");
                // Cleared before StartPage, so that if starting fails Finish does not try to end a
                // page that was never begun.
                m_pageOpen = false;
                if (StartPage(m_dc) <= 0) return Fail(call, "starting the page");
                m_pageOpen = true;
                return true;
            case Op::Pen:
                return MakePen(call);
            case Op::Brush:
                return MakeBrush(call);
            case Op::MoveTo:
                return MoveToEx(m_dc, i(0), i(1), nullptr) ? true : Fail(call, "moveto");
            case Op::LineTo:
                return LineTo(m_dc, i(0), i(1)) ? true : Fail(call, "lineto");
            case Op::Line:
                return MoveToEx(m_dc, i(0), i(1), nullptr) && LineTo(m_dc, i(2), i(3))
                           ? true
                           : Fail(call, "line");
            case Op::Polyline: {
                const std::vector<POINT> p = Points(call);
                return Polyline(m_dc, p.data(), static_cast<int>(p.size()))
                           ? true
                           : Fail(call, "polyline");
            }
            case Op::Polygon: {
                const std::vector<POINT> p = Points(call);
                return Polygon(m_dc, p.data(), static_cast<int>(p.size())) ? true
                                                                           : Fail(call, "polygon");
            }
            case Op::PolyBezier: {
                const std::vector<POINT> p = Points(call);
                return PolyBezier(m_dc, p.data(), static_cast<DWORD>(p.size()))
                           ? true
                           : Fail(call, "bezier");
            }
            case Op::Rectangle:
                return Rectangle(m_dc, i(0), i(1), i(2), i(3)) ? true : Fail(call, "rectangle");
            case Op::Ellipse:
                return Ellipse(m_dc, i(0), i(1), i(2), i(3)) ? true : Fail(call, "ellipse");
            case Op::BeginPath:
                return BeginPath(m_dc) ? true : Fail(call, "beginpath");
            case Op::EndPath:
                return EndPath(m_dc) ? true : Fail(call, "endpath");
            case Op::CloseFigure:
                return CloseFigure(m_dc) ? true : Fail(call, "closefigure");
            case Op::StrokePath:
                return StrokePath(m_dc) ? true : Fail(call, "strokepath");
            case Op::FillPath:
                return FillPath(m_dc) ? true : Fail(call, "fillpath");
            case Op::StrokeAndFillPath:
                return StrokeAndFillPath(m_dc) ? true : Fail(call, "strokeandfillpath");
            case Op::FillMode:
                return SetPolyFillMode(m_dc, call.winding ? WINDING : ALTERNATE) != 0
                           ? true
                           : Fail(call, "fillmode");
            case Op::ClipRect:
                // Only RGN_ERROR counts as failure; a clip that has become empty is a valid result
                // and later calls simply draw nothing.
                return IntersectClipRect(m_dc, i(0), i(1), i(2), i(3)) != RGN_ERROR
                           ? true
                           : Fail(call, "cliprect");
            case Op::ClipPath:
                return SelectClipPath(m_dc, RGN_AND) ? true : Fail(call, "clippath");
            case Op::ClipReset:
                return SelectClipRgn(m_dc, nullptr) != RGN_ERROR ? true : Fail(call, "clipreset");
            case Op::Save:
                return SaveDC(m_dc) > 0 ? true : Fail(call, "save");
            case Op::Restore:
                // -1 goes back to the most recent save, so nested save and restore calls pair up
                // like brackets.
                return RestoreDC(m_dc, -1) ? true : Fail(call, "restore");
            case Op::Transform: {
                const auto& r = call.reals;
                XFORM x{static_cast<float>(r[0]), static_cast<float>(r[1]),
                        static_cast<float>(r[2]), static_cast<float>(r[3]),
                        static_cast<float>(r[4]), static_cast<float>(r[5])};
                // World transforms work only in the advanced graphics mode, so it is set first;
                // nothing here switches it back.
                if (SetGraphicsMode(m_dc, GM_ADVANCED) == 0) return Fail(call, "transform");
                return SetWorldTransform(m_dc, &x) ? true : Fail(call, "transform");
            }
            case Op::ResetTransform:
                // With MWT_IDENTITY the matrix argument is ignored, so null will do.
                return ModifyWorldTransform(m_dc, nullptr, MWT_IDENTITY)
                           ? true
                           : Fail(call, "resettransform");
            case Op::Font: {
                LOGFONTW lf{};
                // A negative height asks for the character height rather than the cell height,
                // which includes internal leading.
                lf.lfHeight = -static_cast<LONG>(n[0]);
                lf.lfWeight = n[1] != 0 ? 700 : 400;
                lf.lfItalic = n[2] != 0 ? 1 : 0;
                lf.lfUnderline = n[3] != 0 ? 1 : 0;
                // GDI counts the angle in tenths of a degree: 45 becomes 450.
                lf.lfEscapement = static_cast<LONG>(n[4] * 10);
                std::vector<std::u16string> face;
                std::string why;
                // A face name has to decode to exactly one line; the decoder's own reason in `why`
                // is not passed on.
                if (!textdoc::DecodeText(call.text, &face, &why) || face.size() != 1)
                    return Fail(call, "the face name");
                // lfFaceName has room for 32 units. At most 31 are copied, and the zeroed
                // structure supplies the terminator.
                std::copy(face[0].begin(), face[0].begin() + std::min<size_t>(face[0].size(), 31),
                          lf.lfFaceName);
                HFONT font = CreateFontIndirectW(&lf);
                if (font == nullptr) return Fail(call, "making the font");
                m_objects.push_back(font);
                HGDIOBJ old = SelectObject(m_dc, font);
                if (old == nullptr) return Fail(call, "selecting the font");
                if (m_stockFont == nullptr) m_stockFont = old;
                SetBkMode(m_dc, TRANSPARENT);
                return true;
            }
            case Op::TextColor:
                return SetTextColor(m_dc, call.color) != CLR_INVALID ? true
                                                                     : Fail(call, "textcolor");
            case Op::Text: {
                std::vector<std::u16string> lines;
                std::string why;
                if (!textdoc::DecodeText(call.text, &lines, &why) || lines.size() != 1)
                    return Fail(call, "the text");
                // Set again here because text can come without a font call before it, or after a
                // restore that brought back an older background mode.
                SetBkMode(m_dc, TRANSPARENT);
                return ExtTextOutW(m_dc, i(0), i(1), 0, nullptr, lines[0].data(),
                                   static_cast<UINT>(lines[0].size()), nullptr)
                           ? true
                           : Fail(call, "text");
            }
            case Op::Bitmap: {
                const Bitmap& b = *call.bitmap;
                const long rows = b.height < 0 ? -b.height : b.height;
                image::Placement place;
                place.x = n[0];
                place.y = n[1];
                // Two numbers place the bitmap at its own size, one unit a pixel; four also give
                // the width and height to stretch it to.
                place.width = n.size() == 4 ? n[2] : b.width;
                place.height = n.size() == 4 ? n[3] : rows;
                // The size of the pixel data alone decides: up to and including kBandBytes it goes
                // out in one call, above that in bands.
                const bool drawn = b.bits.size() <= image::Bands::kBandBytes
                                       ? DrawBitmap(b, place)
                                       : DrawInBands(b, place);
                return drawn ? true : Fail(call, "bitmap");
            }
            case Op::PatBlt:
                return PatBlt(m_dc, i(0), i(1), i(2), i(3), static_cast<DWORD>(n[4]))
                           ? true
                           : Fail(call, "patblt");
        }
        // Reached only by an op value that matches no case, since each case returns.
        return Fail(call, "an unknown call");
    }

    // The whole bitmap in one call.
    bool DrawBitmap(const Bitmap& b, const image::Placement& place) {
        // The row count is passed as a positive number; the sign in the header inside info still
        // tells GDI which way up the rows are.
        const long rows = b.height < 0 ? -b.height : b.height;
        return StretchDIBits(m_dc, static_cast<int>(place.x), static_cast<int>(place.y),
                             static_cast<int>(place.width), static_cast<int>(place.height), 0, 0,
                             static_cast<int>(b.width), static_cast<int>(rows), b.bits.data(),
                             reinterpret_cast<const BITMAPINFO*>(b.info.data()), DIB_RGB_COLORS,
                             SRCCOPY) > 0;
    }

    // A large bitmap a band of rows at a time, as image documents are
    // drawn: the road below never holds more than a band of it, however
    // large it is and however often the script draws it.
    bool DrawInBands(const Bitmap& b, const image::Placement& place) {
        // Each band arrives as a call of its own, with x, y, width and height in its numbers and
        // its rows as its bitmap, and is drawn by the same path as a small bitmap.
        const CallSink sink = [&](const Call& band, std::string*) {
            image::Placement share;
            share.x = band.numbers[0];
            share.y = band.numbers[1];
            share.width = band.numbers[2];
            share.height = band.numbers[3];
            return DrawBitmap(*band.bitmap, share);
        };
        // The reason is dropped: a false result makes One report the bitmap call as failed with
        // its line.
        std::string why;
        return image::BandBitmap(b, place, sink, false, &why);
    }

    HDC m_dc;
    std::string* m_error;
    bool m_pageOpen = false;
    HGDIOBJ m_stockPen = nullptr;
    HGDIOBJ m_stockBrush = nullptr;
    HGDIOBJ m_stockFont = nullptr;
    std::vector<HGDIOBJ> m_objects;
};

}  // namespace

// The player lives only for this call, so on return, after success or failure, the context's first
// pen, brush and font are selected again and the objects made are deleted.
bool Play(HDC dc, const Document& doc, std::string* error) {
    Player player(dc, error);
    return player.Run(doc);
}

// Gives the Player, which is local to this file, a name that ScriptPlayer can hold behind its
// pointer.
class ScriptPlayer::Impl : public Player {
  public:
    using Player::Player;
};

ScriptPlayer::ScriptPlayer(HDC dc, std::string* error)
    : m_impl(std::make_unique<Impl>(dc, error)) {}
// Defaulted here rather than in the class because the unique_ptr can only delete Impl where the
// type is complete.
ScriptPlayer::~ScriptPlayer() = default;
// Goes through Next rather than Player's own One, so the last error is cleared for each call here
// too.
bool ScriptPlayer::One(const Call& call) { return m_impl->Next(call); }
bool ScriptPlayer::Finish() { return m_impl->Finish(); }

}  // namespace kelhost::script
