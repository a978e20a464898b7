/*
 * Records shapes and text as point lists, loads bitmaps as 24-bit rows, and hands both to a
 * display or printer driver in device coordinates. A CGraphics publishes its surface in the
 * thread's CGSToken and sets the token's state to 0; drawing objects refuse to be built in any
 * other state, and paths and bitmaps take their device context from the published surface. The
 * drawing calls map points through the world transform before the driver sees them. When the
 * CGraphics ends, the token gets back the values it held before, so contexts can nest.
 */
#include "ui/watermark/mini_gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/files.h"

namespace Zqpf {

namespace {

// A BITMAPINFOHEADER takes 40 bytes and one colour entry 4; the pixel rows in the block follow
// directly. Every row address here is reckoned from this offset.
constexpr std::size_t kHeaderBlock = 44;
// 3780 pixels per metre times 0.0254 is about 96 per inch; used when the file gives no resolution.
constexpr std::int32_t kDefaultPelsPerMeter = 3780;

std::size_t Stride24(std::int64_t width) {
    // Rows are padded to whole groups of four bytes: a width of 5 needs 15 bytes and gives (120 +
    // 31) / 8 = 18, masked down to 16. The 64-bit width keeps the multiplication from overflowing.
    return static_cast<std::size_t>(((width * 24 + 31) / 8) & ~std::int64_t{3});
}

HDC CurrentDC() {
    CDC* surface = CGSToken::GetInstance().surface;
    return surface != nullptr ? surface->dc : nullptr;
}

// A sequential binary reader over a platform file.
class FileReader {
  public:
    explicit FileReader(const std::u16string& name)
        : file_(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {}
    ~FileReader() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    // Bytes read, up to `count`.
    DWORD Read(void* buffer, DWORD count) {
        // A failed read looks like a read of no bytes, so callers that need a whole structure
        // compare the result with its size.
        DWORD read = 0;
        if (!ReadFile(file_, buffer, count, &read, nullptr)) return 0;
        return read;
    }
    bool Skip(LONG count) {
        return SetFilePointer(file_, count, nullptr, FILE_CURRENT) != INVALID_SET_FILE_POINTER;
    }
    // The file's size; false when it cannot be had or passes 32 bits.
    bool Size(DWORD& size) {
        DWORD high = 0;
        size = GetFileSize(file_, &high);
        return size != INVALID_FILE_SIZE && high == 0;
    }

  private:
    HANDLE file_;
};

}  // namespace

// ---- Module state and surfaces -------------------------------------------------

CGSToken& CGSToken::GetInstance() {
    // One token per thread: a context opened on one thread does not change the current surface of
    // another.
    thread_local CGSToken instance;
    return instance;
}

IXDriver* CPrintDC::CreateDriver() {
    std::string kind;
    // A missing manager or an unreadable option counts as an unknown kind and gives no driver; the
    // drawing calls of CGraphics then return false. A driver that is returned belongs to the
    // CGraphics, which deletes it.
    if (manager == nullptr || FAILED(manager->GetOptionString("PDLKind", kind))) kind.clear();
    IXDriver* driver = nullptr;
    if (kind == "PS")
        driver = new CXDriverPS();
    else if (kind == "PCL")
        driver = new CXDriverPCL();
    else
        return nullptr;
    driver->SetSpooler(spooler);
    return driver;
}

IXDriver* CPaintDC::CreateDriver() { return new CXDriverDisp(); }

// ---- Drawing objects -------------------------------------------------------------

CGDIObject::CGDIObject() {
    // The CGraphics constructor sets this state to 0 and its destructor puts the earlier one back,
    // so brushes, fonts and the like are best built while a context is alive.
    if (CGSToken::GetInstance().state != 0) throw std::runtime_error(kMiniGdiNotStarted);
}

CFont::CFont(const LOGFONTW& font) : font_(font) {
    // The face name keeps at most 31 characters and always ends.
    font_.lfFaceName[LF_FACESIZE - 1] = 0;
}

bool CSolidBrush::GetDesc(BrushDesc& out) const {
    // The hatch field holds -1 because a solid brush has none; DrawPath fills in the same values
    // for a solid pen.
    out = BrushDesc{0, colour_, -1};
    return true;
}

bool CHatchBrush::GetDesc(BrushDesc& out) const {
    out = BrushDesc{1, colour_, hatchStyle_};
    return true;
}

// The device context is taken once, here. A surface made current later does not change where this
// path is recorded.
CPath::CPath() : dc_(CurrentDC()) {}

bool CPath::AddText(const std::u16string& text, const CFont& font, POINT origin) {
    HFONT gdiFont = CreateFontIndirectW(&font.LogFont());
    HGDIOBJ previous = SelectObject(dc_, gdiFont);
    // With an opaque background the recorded path would take in the character boxes as well as the
    // glyph outlines.
    SetBkMode(dc_, TRANSPARENT);
    BeginPath(dc_);
    TextOutW(dc_, origin.x, origin.y, text.c_str(), static_cast<int>(text.size()));
    EndPath(dc_);
    const bool result = CollectDCPath();
    // The old font goes back first, since a font must not be deleted while it is selected into a
    // device context.
    if (previous != nullptr) SelectObject(dc_, previous);
    if (gdiFont != nullptr) DeleteObject(gdiFont);
    return result;
}

bool CPath::AddEllipse(const RECT& rect) {
    BeginPath(dc_);
    Ellipse(dc_, rect.left, rect.top, rect.right, rect.bottom);
    EndPath(dc_);
    return CollectDCPath();
}

bool CPath::AddRectangle(const RECT& rect) {
    BeginPath(dc_);
    Rectangle(dc_, rect.left, rect.top, rect.right, rect.bottom);
    EndPath(dc_);
    return CollectDCPath();
}

bool CPath::CollectDCPath() {
    // The call with size 0 only asks for the number of points. An error gives -1 and an empty path
    // 0, and both are reported as false.
    const int count = GetPath(dc_, nullptr, nullptr, 0);
    if (count < 1) return false;
    try {
        std::vector<POINT> points(static_cast<std::size_t>(count));
        std::vector<BYTE> types(static_cast<std::size_t>(count));
        const int got = GetPath(dc_, points.data(), types.data(), count);
        if (got < 1) return false;
        // New points are appended, so several Add calls build up one path. All memory is obtained
        // before the first point is added, and a failed allocation therefore leaves the path as it
        // was.
        points_.reserve(points_.size() + static_cast<std::size_t>(got));
        for (int i = 0; i < got; ++i)
            points_.push_back(PathPoint{points[i].x, points[i].y, types[i]});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CPath::CopyPointsTo(PathPointList& list) const {
    list = points_;
    return true;
}

void CPath::Reverse() {
    if (points_.size() < 2) return;
    std::reverse(points_.begin(), points_.end());
    // Reversal moves the starting point's type to the end, so both ends are retyped: move, line,
    // line turns into line, line, move and then into move, line, line.
    points_.front().type = PT_MOVETO;
    points_.back().type = points_[points_.size() - 2].type;
}

// ---- Bitmaps -----------------------------------------------------------------------

CBitmap::CBitmap(std::u16string fileName) : fileName_(std::move(fileName)) {}

CBitmap::~CBitmap() {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

std::size_t CBitmap::Stride() const { return Stride24(width_); }

// Takes the dimensions, resolution and colour table from the file without reading its pixels.
// LoadFile runs it first, so that size limits are checked before the platform decodes anything.
bool CBitmap::ReadHeader() {
    FileReader file(fileName_);
    if (!file.IsOpen()) return false;
    // A file the platform would not read is refused before any of it is.
    DWORD fileSize = 0;
    if (!file.Size(fileSize) || fileSize > kMaxBitmapFileBytes) return false;
    BITMAPFILEHEADER fileHeader{};
    if (file.Read(&fileHeader, sizeof(fileHeader)) != sizeof(fileHeader)) return false;
    // The letters "BM" read as a little-endian word, the signature of a bitmap file.
    if (fileHeader.bfType != 0x4D42) return false;
    BITMAPINFOHEADER info{};
    if (file.Read(&info, sizeof(info)) != sizeof(info)) return false;
    // No rows, no columns, or 24-bit rows past the limit: nothing this
    // draws, and nothing to allocate or loop over.
    // Rows stored top-down (a negative height) are as good as bottom-up
    // ones: the platform's loader turns them, and the print draws them.
    if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT32_MIN) return false;
    // The negation cannot overflow, because INT32_MIN was turned away above.
    const LONG rows = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    // Dividing the limit instead of multiplying stride by rows avoids overflow, and rows is at
    // least 1 here. Rounding down changes nothing, as the stride is a whole number.
    if (Stride24(info.biWidth) > kMaxBitmapDecodedBytes / static_cast<DWORD>(rows)) return false;
    width_ = info.biWidth;
    height_ = rows;
    xPelsPerMeter_ = info.biXPelsPerMeter != 0 ? info.biXPelsPerMeter : kDefaultPelsPerMeter;
    yPelsPerMeter_ = info.biYPelsPerMeter != 0 ? info.biYPelsPerMeter : kDefaultPelsPerMeter;
    // These are the sizes of the V4 and V5 headers. The 68 or 84 bytes beyond the basic header are
    // skipped so that the next read starts at the colour table.
    if (info.biSize == 108 || info.biSize == 124) {
        if (!file.Skip(static_cast<LONG>(info.biSize - sizeof(info)))) return false;
    }
    const WORD bits = info.biBitCount;
    if (bits == 0) return false;
    colorCount_ = 0;
    colorTable_.clear();
    if (bits == 1 || bits == 4 || bits == 8) {
        // A biClrUsed of 0 stands for the full table, so a 4-bit image gets 1 << 4 = 16 entries.
        // Other depths leave the table empty, and CreateDIB then makes no palette.
        colorCount_ =
            static_cast<std::uint16_t>(info.biClrUsed != 0 ? info.biClrUsed : (1U << bits));
        colorTable_.assign(colorCount_, RGBQUAD{});
        // A short table is not an error: the rest stays black.
        file.Read(colorTable_.data(), static_cast<DWORD>(colorTable_.size() * sizeof(RGBQUAD)));
    }
    return true;
}

bool CBitmap::LoadFile() {
    // A second load starts afresh, so that a failed one never leaves the
    // previous picture behind as if it were this file's.
    loaded_ = false;
    dib_.clear();
    // Both pointers lead into dib_ and would dangle once it is cleared.
    header_ = nullptr;
    rows_ = nullptr;
    if (!ReadHeader()) return false;
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = static_cast<HBITMAP>(LoadImageW(nullptr, fileName_.c_str(), IMAGE_BITMAP, 0, 0,
                                              LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap_ == nullptr) return false;
    // The return value tells that the platform read the file; loaded_ tells whether the 24-bit
    // copy was made. If the copy fails, bitmap_ is kept until the next load replaces it or the
    // destructor frees it.
    if (CreateDIB(CurrentDC())) {
        loaded_ = true;
        // The 24-bit copy is all that is drawn from now on: the platform's
        // one goes, so that the pixels are held once.
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    return true;
}

bool CBitmap::CreateDIB(HDC dc) {
    if (width_ <= 0 || height_ <= 0) return false;
    const std::size_t stride = Stride();
    // Guards the size sum below: stride times height plus the header block must fit in size_t.
    if (stride > (std::numeric_limits<std::size_t>::max() - kHeaderBlock) / height_) return false;
    HPALETTE palette = nullptr;
    HPALETTE previous = nullptr;
    HDC surfaceDC = CurrentDC();
    if (!colorTable_.empty()) {
        std::vector<std::uint8_t> block(sizeof(LOGPALETTE) +
                                        colorTable_.size() * sizeof(PALETTEENTRY));
        // LOGPALETTE already contains one entry, so the block is one entry larger than needed. The
        // colours are copied by field, because RGBQUAD starts with blue and PALETTEENTRY with red.
        auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = static_cast<WORD>(colorTable_.size());
        for (std::size_t i = 0; i < colorTable_.size(); ++i)
            logical->palPalEntry[i] = PALETTEENTRY{colorTable_[i].rgbRed, colorTable_[i].rgbGreen,
                                                   colorTable_[i].rgbBlue, 0};
        palette = CreatePalette(logical);
        if (palette != nullptr) {
            previous = SelectPalette(surfaceDC, palette, FALSE);
            RealizePalette(surfaceDC);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    // A positive height asks for bottom-up rows, whichever way the file stored them.
    info.bmiHeader.biHeight = height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    std::size_t size = 0;
    // Without a buffer GetDIBits only fills in the header, which yields the platform's own image
    // size. On failure size stays 0 and the minimum below takes over.
    if (GetDIBits(dc, bitmap_, 0, static_cast<UINT>(height_), nullptr, &info, DIB_RGB_COLORS) != 0)
        size = info.bmiHeader.biSizeImage;
    // Never less than the rows themselves need.
    size = std::max(size, stride * static_cast<std::size_t>(height_));
    bool ok = false;
    try {
        std::vector<std::uint8_t> copy(size + kHeaderBlock, 0);
        info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(height_));
        std::memcpy(copy.data(), &info.bmiHeader, sizeof(BITMAPINFOHEADER));
        BITMAPINFO fetch = info;
        const int lines = GetDIBits(dc, bitmap_, 0, static_cast<UINT>(height_),
                                    copy.data() + kHeaderBlock, &fetch, DIB_RGB_COLORS);
        // Only a complete set of rows is accepted. The pointers are set after the move, from the
        // block that dib_ now owns, and must be set again whenever dib_ is replaced.
        if (lines == height_) {
            dib_ = std::move(copy);
            header_ = reinterpret_cast<const BITMAPINFOHEADER*>(dib_.data());
            rows_ = dib_.data() + kHeaderBlock;
            ok = true;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (palette != nullptr) {
        // The palette has to leave the device context before it can be deleted.
        if (previous != nullptr && previous != palette) SelectPalette(surfaceDC, previous, FALSE);
        DeleteObject(palette);
    }
    return ok;
}

// Blends every channel toward white, in place: 100 changes nothing and 0 gives white. With density
// 30, a channel of 100 becomes 100 + 155 * 70 / 100 = 208. The rows are overwritten, so a second
// call lightens the result of the first.
bool CBitmap::ApplyDensity(std::uint16_t density) {
    if (dib_.empty()) return false;
    const std::size_t stride = Stride();
    const int lighten = 100 - static_cast<int>(density);
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = dib_.data() + kHeaderBlock + stride * static_cast<std::size_t>(y);
        // Covers the three bytes of each pixel and leaves the row padding alone.
        for (std::size_t k = 0; k < static_cast<std::size_t>(width_) * 3; ++k) {
            const int c = row[k];
            // A density above 100 would darken past black; keep it a byte.
            const int value = c + (255 - c) * lighten / 100;
            row[k] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        }
    }
    return true;
}

bool CBitmap::ToGray() {
    if (dib_.empty()) return false;
    const std::size_t stride = Stride();
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = dib_.data() + kHeaderBlock + stride * static_cast<std::size_t>(y);
        for (std::int32_t x = 0; x < width_; ++x) {
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
            // Pixels are stored blue, green, red, so p[2] is red. The fraction is dropped: pure
            // red gives 0.3 * 255 = 76.5, stored as 76.
            const auto level = static_cast<std::uint8_t>(0.3 * p[2] + 0.6 * p[1] + 0.1 * p[0]);
            p[0] = p[1] = p[2] = level;
        }
    }
    return true;
}

// Shrinks by picking the nearest source pixel, without blending. The result is built in a separate
// block, so a failed allocation leaves the bitmap unchanged.
bool CBitmap::Scale(double factor) {
    if (dib_.empty()) return true;
    // The bitmap is never enlarged: factors above 1, zero, negative values and NaN all become 1.
    // The negated comparison is what catches NaN.
    if (factor > 1.0 || !(factor > 0.0)) factor = 1.0;
    // Rounded to nearest and kept at 1 or more: a width of 5 at factor 0.5 gives 3, and a width of
    // 1 at 0.1 still gives 1.
    const std::int32_t newWidth = std::max(1, static_cast<std::int32_t>(width_ * factor + 0.5));
    const std::int32_t newHeight = std::max(1, static_cast<std::int32_t>(height_ * factor + 0.5));
    const std::size_t oldStride = Stride();
    const std::size_t newStride = Stride24(newWidth);
    std::vector<std::uint8_t> scaled;
    try {
        scaled.assign(newStride * static_cast<std::size_t>(newHeight) + kHeaderBlock, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(scaled.data(), dib_.data(), kHeaderBlock);
    for (std::int32_t i = 0; i < newHeight; ++i) {
        // Maps a target row back to its source: at factor 0.5, rows 0, 1 and 2 come from 0, 2 and
        // 4. The check that follows keeps the copy inside the old rows; columns work the same way.
        const auto source = static_cast<std::int64_t>(i / factor + 0.5);
        if (source >= height_) break;
        const std::uint8_t* from =
            dib_.data() + kHeaderBlock + oldStride * static_cast<std::size_t>(source);
        std::uint8_t* to = scaled.data() + kHeaderBlock + newStride * static_cast<std::size_t>(i);
        for (std::int32_t j = 0; j < newWidth; ++j) {
            const auto column = static_cast<std::int64_t>(j / factor + 0.5);
            if (column >= width_) break;
            std::memcpy(to + static_cast<std::size_t>(j) * 3,
                        from + static_cast<std::size_t>(column) * 3, 3);
        }
    }
    // The header was copied whole, so only the fields that depend on the size are rewritten.
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(scaled.data());
    header->biWidth = newWidth;
    header->biHeight = newHeight;
    header->biSizeImage = static_cast<DWORD>(newStride * static_cast<std::size_t>(newHeight));
    // Block, pointers and dimensions change together. Stride and the pixel loops work from width_
    // and height_, and old dimensions over the new block would run past its end.
    dib_ = std::move(scaled);
    header_ = reinterpret_cast<const BITMAPINFOHEADER*>(dib_.data());
    rows_ = dib_.data() + kHeaderBlock;
    width_ = newWidth;
    height_ = newHeight;
    return true;
}

// ---- Drawing context -----------------------------------------------------------

CGraphics::CGraphics(CDC* surface) : surface_(surface) {
    CGSToken& token = CGSToken::GetInstance();
    outerState_ = token.state;
    outerSurface_ = token.surface;
    // The previous values were saved just above and the destructor restores them, so nested
    // contexts on one thread must end in the reverse order of their creation.
    token.surface = surface;
    token.state = 0;
    if (surface_ == nullptr) return;
    driver_ = surface_->CreateDriver();
    info_ = SurfaceInfo{surface_->manager, surface_->devmode, surface_->dc};
    if (driver_ != nullptr) driver_->BeginDrawing(&info_, resolution);
}

CGraphics::~CGraphics() {
    // The driver finishes while this surface is still the current one, and is deleted only after
    // the token has been restored.
    if (driver_ != nullptr) driver_->EndDrawing();
    CGSToken& token = CGSToken::GetInstance();
    token.state = outerState_;
    token.surface = outerSurface_;
    work_.clear();
    delete driver_;
}

// Converts logical points to device points in place, through worldTransform and the device
// context's own mapping. The points are written back only after the whole conversion succeeds, so
// a failure leaves them untouched.
bool CGraphics::TransformPoints(PathPointList& points) {
    HDC dc = surface_ != nullptr ? surface_->dc : nullptr;
    std::vector<POINT> mapped;
    try {
        mapped.reserve(points.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const PathPoint& p : points) mapped.push_back(POINT{p.x, p.y});
    // A world transform can be set only in advanced graphics mode.
    SetGraphicsMode(dc, GM_ADVANCED);
    XFORM saved{1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};
    GetWorldTransform(dc, &saved);
    SetWorldTransform(dc, &worldTransform);
    const BOOL ok = LPtoDP(dc, mapped.data(), static_cast<int>(mapped.size()));
    // The earlier transform is restored first, because the mode cannot return to GM_COMPATIBLE
    // while a transform other than identity is set.
    SetWorldTransform(dc, &saved);
    SetGraphicsMode(dc, GM_COMPATIBLE);
    if (!ok) return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].x = mapped[i].x;
        points[i].y = mapped[i].y;
    }
    return true;
}

bool CGraphics::DrawPath(const CPen& pen, const CPath& path) {
    if (driver_ == nullptr) return false;
    // The stroke is described as the matching brush would describe itself;
    // no drawing object is made, so a drawing call never throws when
    // another context has stopped the module meanwhile.
    if (pen.kind == 0)
        stroke_ = BrushDesc{0, pen.colour, -1};
    else if (pen.kind == 1)
        stroke_ = BrushDesc{1, pen.colour, pen.hatchStyle};
    else
        return false;
    try {
        // Works on a copy, so the path keeps its logical points and can be drawn again under
        // another transform.
        path.CopyPointsTo(work_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!TransformPoints(work_)) return false;
    // The pen width reaches the driver as given; the world transform applies to the points alone.
    pen_ = PenDesc{0, pen.width};
    return driver_->StrokePath(&info_, &work_, &stroke_, &pen_);
}

// Follows the steps of DrawPath, except that the brush describes itself and no pen is involved.
bool CGraphics::FillPath(const CBrush& brush, const CPath& path) {
    if (driver_ == nullptr) return false;
    brush.GetDesc(fill_);
    try {
        path.CopyPointsTo(work_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!TransformPoints(work_)) return false;
    return driver_->FillPath(&info_, &work_, &fill_);
}

bool CGraphics::DrawImage(const CBitmap& bitmap, const RECT& rect) {
    if (!bitmap.IsLoaded() || driver_ == nullptr) return false;
    // Two opposite corners are enough for scaling and moving, which keep the sides parallel to the
    // axes. A RECT could not express a rotated image.
    PathPointList corners = {{rect.left, rect.top, PT_MOVETO},
                             {rect.right, rect.bottom, PT_LINETO}};
    if (!TransformPoints(corners)) return false;
    const RECT mapped{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    const ImageDesc image = bitmap.GetImageDesc();
    return driver_->DrawImage(&info_, &mapped, &image, SRCCOPY);
}

bool CGraphics::ScaleTransform(float sx, float sy) {
    // A zero factor would flatten everything drawn onto a line or a point.
    if (sx == 0.0F || sy == 0.0F) return false;
    const XFORM scale{sx, 0.0F, 0.0F, sy, 0.0F, 0.0F};
    XFORM combined{};
    // The new step applies after the transform already in place: with a move of 10 set earlier,
    // scaling by 2 takes x = 5 to (5 + 10) * 2 = 30. The separate result keeps worldTransform
    // intact if combining fails.
    if (!CombineTransform(&combined, &worldTransform, &scale)) return false;
    worldTransform = combined;
    return true;
}

bool CGraphics::TranslateTransform(float dx, float dy) {
    const XFORM move{1.0F, 0.0F, 0.0F, 1.0F, dx, dy};
    XFORM combined{};
    // Also applied last, so an earlier scale does not stretch the move: after scaling by 2, a move
    // of 10 takes x = 5 to 5 * 2 + 10 = 20.
    if (!CombineTransform(&combined, &worldTransform, &move)) return false;
    worldTransform = combined;
    return true;
}

}  // namespace Zqpf
