/*
 * Draws a watermark on a printer device context, either as a text stamp or as a bitmap loaded from
 * a file. DrawWatermarkUni reads the record, settles position and sheet mode, and branches on the
 * record type; the text branch prepares colour, font and frame for DrawTextStamp, and the bitmap
 * branch ends in DrawBitmapStamp. LoadDibFile turns the file into one memory block of header,
 * colour table and pixel rows, with grey and density already applied, so drawing only stretches
 * it. Its two readers depend on the file pointer: ReadDibHeader must run first and leave it at the
 * pixels for ReadDibBits. No state is kept between calls; settings, device mode and canvas are
 * borrowed from the caller.
 */
#include "ui/docevent/watermark_unidrv.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "ui/watermark/watermark_info.h"

namespace Zqpf {

namespace {

// The GDI SRCAND operation: source and destination bits are ANDed, so white source pixels leave
// what is already on the page visible.
constexpr DWORD kSrcAnd = 0x008800C6;
// ReadDibBits fetches the pixel data in pieces of at most this many bytes.
constexpr DWORD kReadPiece = 32768;
// A colour table never holds more entries than 8-bit pixels can index.
constexpr DWORD kMaxColours = 256;

// Pairs a "wmPosition" option value with its code. The high byte is the column (1 left, 2 centre,
// 3 right) and the low byte the row (1 top, 2 middle, 3 bottom), so "RightTop" is 0x0301.
// DrawBitmapStamp takes the two bytes apart again, so a new entry has to keep this layout.
struct PositionName {
    const char* name;
    StampPosition code;
};
constexpr PositionName kPositions[] = {
    {"LeftTop", 0x0101},    {"Top", 0x0201},    {"RightTop", 0x0301},
    {"Left", 0x0102},       {"Center", 0x0202}, {"Right", 0x0302},
    {"LeftBottom", 0x0103}, {"Bottom", 0x0203}, {"RightBottom", 0x0303},
};

// Full table size for pixels that index a colour table. Other depths, such as 24 bits, give 0,
// which the rest of the loading reads as "no table".
DWORD ColourCountOfBits(WORD bits) {
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// The weights 85, 86 and 85 add up to 256, so the shift by 8 keeps the full range: white gives
// (510 * 85 + 255 * 86) >> 8 = 255, and equal components come back unchanged.
BYTE Grey(BYTE blue, BYTE green, BYTE red) {
    return static_cast<BYTE>(((blue + red) * 85 + green * 86) >> 8);
}

// Rows of uncompressed pixels, each padded to 32 bits; 0 when it does not
// fit the limit.
uint64_t ComputedImageSize(const BITMAPINFOHEADER& h) {
    // The absolute values are taken in 64 bits, because a top-down bitmap has a negative height
    // and the product of two 32-bit sizes can pass 32 bits.
    const uint64_t width = static_cast<uint64_t>(std::llabs(static_cast<long long>(h.biWidth)));
    const uint64_t height = static_cast<uint64_t>(std::llabs(static_cast<long long>(h.biHeight)));
    // Bits are rounded up to whole 32-bit words per row: 10 pixels of 24 bits are 240 bits, (240 +
    // 31) / 32 = 8 words, so 32 bytes a row.
    const uint64_t size = ((h.biBitCount * width + 31) / 32) * height * 4;
    return size;
}

// ReadFile succeeds at the end of a file with fewer bytes than asked for, so the count has to be
// compared as well.
bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

// Closes the handle on every way out of LoadDibFile. It cannot be copied, since two owners would
// close the same handle twice.
class FileCloser {
  public:
    explicit FileCloser(HANDLE file) : m_file(file) {}
    ~FileCloser() { CloseHandle(m_file); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

  private:
    HANDLE m_file;
};

// The header and colour table into a new block; the file is left at the
// pixel data.
bool ReadDibHeader(HANDLE file, bool grey, int density, PackedDib& block) {
    // Offsets in the file are counted from this point, where the file header begins.
    const DWORD start = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (start == INVALID_SET_FILE_POINTER) return false;
    BITMAPFILEHEADER fileHeader{};
    if (!ReadExactly(file, &fileHeader, sizeof(fileHeader)) || fileHeader.bfType != 0x4D42)
        return false;
    // Forty bytes are read before the header's kind is known. The first four give its size: 12 is
    // the short header with 16-bit fields, 40 the full one, and other sizes are refused.
    BYTE raw[40];
    if (!ReadExactly(file, raw, sizeof(raw))) return false;
    DWORD headerSize = 0;
    std::memcpy(&headerSize, raw, 4);
    BITMAPINFOHEADER header{};
    DWORD count = 0;
    const bool core = headerSize == 12;
    // The short header is rewritten as a 40-byte one, so that later code knows a single layout.
    // The read above went 28 bytes past its end, so the file pointer is set back to byte 14 + 12 =
    // 26.
    if (core) {
        WORD width = 0, height = 0, planes = 0, bits = 0;
        std::memcpy(&width, raw + 4, 2);
        std::memcpy(&height, raw + 6, 2);
        std::memcpy(&planes, raw + 8, 2);
        std::memcpy(&bits, raw + 10, 2);
        count = ColourCountOfBits(bits);
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = planes;
        header.biBitCount = bits;
        header.biClrUsed = count;
        header.biClrImportant = count;
        // The colour table follows the short header directly.
        if (SetFilePointer(file, static_cast<LONG>(start + sizeof(fileHeader) + 12), nullptr,
                           FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return false;
    } else if (headerSize == 40) {
        std::memcpy(&header, raw, sizeof(header));
        count = header.biClrUsed != 0 ? header.biClrUsed : ColourCountOfBits(header.biBitCount);
    } else {
        return false;
    }
    // Checked before the table is allocated: the count may come straight from the file, and this
    // bounds header and table to 40 + 256 * 4 = 1064 bytes.
    if (count > kMaxColours) return false;
    // No columns or no rows (or a height whose size has no positive
    // counterpart) make no picture: refused before any row is looked at,
    // since a zero row size would pass every bound below and leave the
    // rows to be walked one by one.
    if (header.biWidth == 0 || header.biHeight == 0 || header.biBitCount == 0 ||
        header.biWidth == INT32_MIN || header.biHeight == INT32_MIN)
        return false;
    const uint64_t computed = ComputedImageSize(header);
    if (computed == 0 || computed > kMaxDibImageSize || header.biSizeImage > kMaxDibImageSize)
        return false;
    // An uncompressed bitmap may leave its image size at 0. The computed one is filled in because
    // ReadDibBits reads exactly biSizeImage bytes.
    if (header.biSizeImage == 0) header.biSizeImage = static_cast<DWORD>(computed);
    // From here on biClrUsed is the real number of table entries. DrawBitmapStamp finds the pixels
    // by it: an 8-bit file that gave 0 now says 256, which puts its pixels at 40 + 256 * 4 = 1064.
    if (header.biClrUsed == 0) header.biClrUsed = count;

    block.assign(sizeof(header) + count * 4, 0);
    std::memcpy(block.data(), &header, sizeof(header));
    auto* colours = reinterpret_cast<RGBQUAD*>(block.data() + sizeof(header));
    // The short header's table has three bytes per colour, in the same blue, green, red order as
    // RGBQUAD. They are read into a buffer of their own and widened to four bytes with a zero last
    // byte.
    if (core) {
        std::vector<BYTE> triples(count * 3, 0);
        if (count != 0 && !ReadExactly(file, triples.data(), count * 3)) return false;
        for (DWORD i = count; i-- > 0;)
            colours[i] = RGBQUAD{triples[i * 3], triples[i * 3 + 1], triples[i * 3 + 2], 0};
    } else if (count != 0 && !ReadExactly(file, colours, count * 4)) {
        return false;
    }
    // Changing the table is enough for indexed pixels: their rows hold only indices and stay as
    // read.
    if (grey) {
        for (DWORD i = 0; i < count; ++i) {
            RGBQUAD& q = colours[i];
            if (!(q.rgbBlue == q.rgbGreen && q.rgbGreen == q.rgbRed))
                q.rgbBlue = q.rgbGreen = q.rgbRed = Grey(q.rgbBlue, q.rgbGreen, q.rgbRed);
            q.rgbReserved = 0;
        }
    }
    LightenPalette(colours, count, density);
    // The file's own pixel offset wins over the end of the table, as there may be a gap between
    // them. An offset of 0 leaves the pointer just behind the table.
    if (fileHeader.bfOffBits != 0 &&
        SetFilePointer(file, static_cast<LONG>(start + fileHeader.bfOffBits), nullptr,
                       FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    return true;
}

// The pixel rows behind the colour table; a file a little short leaves the
// rest 0.  `fileSize` is the file's size.
bool ReadDibBits(HANDLE file, DWORD fileSize, PackedDib& block, bool grey, int density,
                 DWORD shortfall) {
    BITMAPINFOHEADER header{};
    std::memcpy(&header, block.data(), sizeof(header));
    // The block so far holds header and table only, so its size is where the pixels begin.
    const size_t pixelsAt = block.size();
    // The drawing reads whole rows as the header gives them: hold at least
    // that many bytes even when the file announces fewer.
    const uint64_t need = std::max<uint64_t>(header.biSizeImage, ComputedImageSize(header));
    // But a file far shorter than its rows is no picture: a few bytes must
    // not make the rows of a large one be allocated and walked.
    const DWORD at = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (at == INVALID_SET_FILE_POINTER) return false;
    // Bytes left in the file from the pixel data on; a pointer at or past the end counts as none
    // instead of wrapping around.
    const uint64_t held = at < fileSize ? fileSize - at : 0;
    if (need > held + shortfall) return false;
    // The new bytes are zeroed, which is what missing rows rely on. Resizing may move the block,
    // so the pixel pointer is taken only afterwards.
    block.resize(pixelsAt + static_cast<size_t>(need), 0);
    BYTE* pixels = block.data() + pixelsAt;
    for (DWORD done = 0; done < header.biSizeImage;) {
        const DWORD piece = std::min(kReadPiece, header.biSizeImage - done);
        DWORD read = 0;
        // A short piece ends the reading without failing: the bytes that did arrive stay, and the
        // rest remains 0.
        if (!ReadFile(file, pixels + done, piece, &read, nullptr) || read != piece) break;
        done += piece;
    }
    // Only three-byte pixels are turned here; a colour table did it for the
    // others.
    if (header.biClrUsed == 0 && header.biBitCount == 24) {
        const uint64_t width =
            static_cast<uint64_t>(std::llabs(static_cast<long long>(header.biWidth)));
        const uint64_t rows =
            static_cast<uint64_t>(std::llabs(static_cast<long long>(header.biHeight)));
        // Three bytes a pixel plus padding to a multiple of four, which for this depth equals
        // width % 4: 5 pixels are 15 + 1 = 16 bytes.
        const uint64_t stride = width * 3 + width % 4;
        // The bound on the row's end keeps the walk inside the bytes that were allocated.
        for (uint64_t r = 0; r < rows && (r + 1) * stride <= need; ++r) {
            BYTE* p = pixels + r * stride;
            for (uint64_t x = 0; x < width; ++x, p += 3) {
                if (density != 100)
                    for (int k = 0; k < 3; ++k) p[k] = LightenComponent(p[k], density);
                if (grey && !(p[0] == p[1] && p[1] == p[2]))
                    p[0] = p[1] = p[2] = Grey(p[0], p[1], p[2]);
            }
        }
    }
    return true;
}

// The field need not end in a zero: a completely filled one gives all its units.
std::u16string FieldText(const WCHAR* field, size_t units) {
    size_t n = 0;
    while (n < units && field[n] != 0) ++n;
    return std::u16string(field, n);
}

}  // namespace

// Moves the component toward 255 by the part the density lacks: 100 at density 40 gives 100 + 155
// * 60 / 100 = 193. A density outside 0 to 100 can push the result out of a byte's range, hence
// the clamp.
BYTE LightenComponent(BYTE c, int density) {
    const int value = c + (255 - c) * (100 - density) / 100;
    return static_cast<BYTE>(std::clamp(value, 0, 255));
}

void LightenPalette(RGBQUAD* colours, DWORD count, int density) {
    for (DWORD i = 0; i < count; ++i) {
        colours[i].rgbBlue = LightenComponent(colours[i].rgbBlue, density);
        colours[i].rgbGreen = LightenComponent(colours[i].rgbGreen, density);
        colours[i].rgbRed = LightenComponent(colours[i].rgbRed, density);
    }
}

PackedDib LoadDibFile(const std::u16string& path, bool grey, int density, bool whole) {
    // Opened with no sharing, so the call fails while another handle to the file is open, and the
    // result is then empty.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return {};
    FileCloser closer(file);
    DWORD high = 0;
    // A non-zero high part means 4 GB or more, which the 32-bit size alone would not show.
    const DWORD size = GetFileSize(file, &high);
    if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxDibFileSize) return {};
    PackedDib block;
    if (!ReadDibHeader(file, grey, density, block)) return {};
    // With `whole` no missing byte is tolerated; otherwise up to kMaxDibShortfall may be absent.
    if (!ReadDibBits(file, size, block, grey, density, whole ? 0 : kMaxDibShortfall)) return {};
    return block;
}

StampPosition ReadWatermarkPositionCode(IDeviceModelMgr& settings) {
    std::string value;
    if (settings.GetOptionString("wmPosition", value) != S_OK) return 0;
    for (const PositionName& p : kPositions)
        if (value == p.name) return p.code;
    return 0;
}

int ReadWatermarkFrame(IDeviceModelMgr& settings) {
    std::string value;
    if (settings.GetOptionString("wmBorder", value) != S_OK || value == "Off")
        return kStampFrameNone;
    return value == "Circle" ? kStampFrameCircle : kStampFrameRectangle;
}

void BuildWatermarkFont(IDeviceModelMgr& settings, WORD resolution, const LOGFONTW& recordFont,
                        LOGFONTW& font) {
    font = recordFont;
    // Points become device units, 72 points to the inch: 12 points at 600 dpi are 100, stored as
    // -100. A negative lfHeight asks GDI for the character height rather than the cell height.
    font.lfHeight = -MulDiv(recordFont.lfHeight, resolution, 72);
    font.lfWidth = -MulDiv(recordFont.lfWidth, resolution, 72);
    LONG angle = 0;
    if (settings.GetOptionInt("wmAngle", &angle) == S_OK) {
        // Tenths of a degree; an angle outside one turn is folded into
        // 0-359 first, so that the product cannot overflow and the stamp's
        // rounding of a negative escapement cannot move it by a degree.
        angle %= 360;
        // The remainder keeps the sign: -30 stays -30 after the division, becomes 330 here and is
        // stored as 3300.
        if (angle < 0) angle += 360;
        font.lfEscapement = font.lfOrientation = angle * 10;
    } else {
        font.lfEscapement = 0;
    }
}

// Stretches the bitmap to its printed size and draws it once at the position, or over the area
// when tiled. A bitmap that cannot be loaded is skipped with true, so the page goes on; false
// means no device context, a state that could not be saved or a refused paper offset.
bool DrawBitmapStamp(const StampContext& stamp, IStampCanvas& canvas, const PageInfoRecord& page,
                     WORD resolution, StampPosition position, const std::u16string& path,
                     bool transparent, LONG scale, bool sheetMode, bool grey, int density) {
    if (canvas.Dc() == nullptr) return false;
    // Saved before the mapping is reset; each later return has to go through RestoreState with
    // this value.
    const int saved = canvas.SaveState();
    if (saved == 0) return false;
    canvas.ResetMapping();
    StampSize area;
    GetStampArea(page, sheetMode, area);
    PackedDib block = LoadDibFile(path, grey, density);
    if (block.empty()) {
        canvas.RestoreState(saved);
        return true;
    }
    BITMAPINFOHEADER header{};
    std::memcpy(&header, block.data(), sizeof(header));
    // A file without a resolution is taken at 3780 pixels per metre, about 96 dpi.
    const double xppm = header.biXPelsPerMeter > 0 ? header.biXPelsPerMeter : 3780;
    const double yppm = header.biYPelsPerMeter > 0 ? header.biYPelsPerMeter : 3780;
    // The scale is a percentage, so the factor 10 joins 1000 mm per metre with the division by
    // 100. For example, 378 pixels at 3780 per metre are 100 mm; at scale 100 and 600 dpi that is
    // 60000 / 25.4, cut to 2362 device units.
    const int32_t dw = TruncateToInt(10 / xppm * header.biWidth * scale * resolution / 25.4);
    // A top-down bitmap (negative height) is as tall as its rows: its output
    // is drawn the right way up like any other.
    const double rows = std::fabs(static_cast<double>(header.biHeight));
    const int32_t dh = TruncateToInt(10 / yppm * rows * scale * resolution / 25.4);
    const BYTE* bits = block.data() + sizeof(header) + header.biClrUsed * 4;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(block.data());
    const DWORD rop = transparent ? kSrcAnd : SRCCOPY;
    bool result = true;
    // A size that truncates to 0, as with a scale of 0, draws nothing and still counts as success.
    if (dw > 0 && dh > 0) {
        if (position != kStampTiled) {
            StampPoint offset;
            if (!GetWatermarkOffset(stamp, area, offset)) offset = StampPoint{};
            double x = 0;
            double y = 0;
            // Column and row codes of 1 keep the coordinate at 0, the left or top edge. Centred,
            // an area 4800 wide and a bitmap 2362 wide give x = (4800 - 2362) / 2 = 1219.
            if ((position >> 8) == 2) x = TruncateToInt((area.cx - dw) / 2.0);
            if ((position >> 8) == 3) x = TruncateToInt(static_cast<double>(area.cx) - dw);
            x += TruncateToInt(offset.x + 0.5);
            if ((position & 0xFF) == 2) y = TruncateToInt((area.cy - dh) / 2.0);
            if ((position & 0xFF) == 3) y = TruncateToInt(static_cast<double>(area.cy) - dh);
            // Subtracted where x adds: device y grows downward, so a positive offset moves the
            // bitmap up.
            y -= TruncateToInt(offset.y + 0.5);
            canvas.StretchBitmap(TruncateToInt(x), TruncateToInt(y), dw, dh, info, bits, rop);
        } else {
            StampLayout tiles;
            // The tiling of the text stamp with a box of the output size.
            const StampContext none{};
            LayoutStamp(none, area, StampSize{static_cast<float>(dw), static_cast<float>(dh)}, 0,
                        kStampFrameNone, kStampTiled, tiles);
            // Counts copies over all columns. The break at the limit leaves one column only, but
            // each later column then stops at its first row as well.
            DWORD drawn = 0;
            for (DWORD i = 0; i < tiles.columns && result; ++i) {
                for (DWORD j = 0; j < tiles.rows; ++j) {
                    if (drawn++ >= kMaxStampCopies) break;
                    const int32_t ox = TruncateToInt(static_cast<double>(i) * dw);
                    const int32_t oy = TruncateToInt(static_cast<double>(j) * dh);
                    // Each tile is placed by moving the paper origin, and the bitmap itself is
                    // drawn at 0, 0. On a refusal `result` also ends the outer loop, and the saved
                    // state is still restored below.
                    if (SendPaperOffset(canvas.Dc(), ox, oy) <= 0) {
                        result = false;
                        break;
                    }
                    canvas.StretchBitmap(0, 0, dw, dh, info, bits, rop);
                }
            }
        }
    }
    block.clear();
    canvas.RestoreState(saved);
    return result;
}

bool DrawTextWatermarkUni(const WatermarkUniContext& context, const StampContext& stamp,
                          const PageInfoRecord& page, WORD resolution,
                          const WatermarkRecord& record, StampPosition position, bool sheetMode) {
    // Text has no separate density when drawn, so the lightening goes into the colour itself.
    const COLORREF colour = RGB(LightenComponent(GetRValue(record.color), record.density),
                                LightenComponent(GetGValue(record.color), record.density),
                                LightenComponent(GetBValue(record.color), record.density));
    // Without its options the watermark is left off this page; the page and
    // the job go on.
    std::string options;
    if (context.settings->GetOptionString("WatermarkOptions", options) != S_OK) return true;
    LOGFONTW font{};
    BuildWatermarkFont(*context.settings, resolution, record.logFont, font);
    const int frame = ReadWatermarkFrame(*context.settings);
    const std::u16string text = FieldText(record.text, kWatermarkTextUnits);
    // Wraps the device context for the case that the caller gave no canvas. It is a local of this
    // function because the reference below may refer to it until the drawing is done.
    PlatformStampCanvas own(context.dc);
    IStampCanvas& canvas = context.canvas != nullptr ? *context.canvas : own;
    return DrawTextStamp(stamp, canvas, page, position, font, text, colour, frame, sheetMode);
}

bool DrawBitmapWatermarkUni(const WatermarkUniContext& context, const StampContext& stamp,
                            const PageInfoRecord& page, WORD resolution,
                            const WatermarkRecord& record, StampPosition position, bool sheetMode) {
    IDeviceModelMgr& settings = *context.settings;
    std::u16string path;
    if (settings.GetOptionW("wmBitmap", path) != S_OK) return false;
    // No file chosen means nothing to draw, which is not a failure.
    if (path.empty()) return true;
    LONG scale = 0;
    if (settings.GetOptionInt("wmScale", &scale) != S_OK) return false;
    // Without its options the watermark is left off this page; the page and
    // the job go on.
    std::string options;
    if (settings.GetOptionString("WatermarkOptions", options) != S_OK) return true;
    const bool transparent = options == "Transparency";
    if (context.devmode == nullptr) return false;
    const char* colourMode = nullptr;
    // The private driver data lies directly behind the public structure, so both sizes make up the
    // whole block.
    const DWORD size = static_cast<DWORD>(context.devmode->dmSize) + context.devmode->dmDriverExtra;
    if (settings.GetOptionFromDevmode(context.devmode, size, "ColorMode", &colourMode) != S_OK ||
        colourMode == nullptr || *colourMode == '\0')
        return false;
    const bool grey = std::string(colourMode) == "Mono";
    PlatformStampCanvas own(context.dc);
    IStampCanvas& canvas = context.canvas != nullptr ? *context.canvas : own;
    return DrawBitmapStamp(stamp, canvas, page, resolution, position, path, transparent, scale,
                           sheetMode, grey, record.density);
}

bool DrawWatermarkUni(const WatermarkUniContext& context, const PageInfoRecord& page) {
    if (context.settings == nullptr || context.devmode == nullptr) return false;
    const WORD resolution = static_cast<WORD>(context.devmode->dmPrintQuality);
    CWatermarkInfo info(context.settings);
    WatermarkRecord record{};
    if (!info.GetRecord(record)) return false;
    // A repeated watermark keeps these values: tiled, and not in sheet mode. Otherwise the
    // position comes from the settings, where an unreadable one also ends as tiled, but with sheet
    // mode on.
    StampPosition position = kStampTiled;
    bool sheetMode = false;
    if (record.repeatOnWholePage == 0) {
        position = ReadWatermarkPositionCode(*context.settings);
        sheetMode = true;
    }
    const StampContext stamp{context.settings, context.devmode, false};
    // Type 1 is the bitmap; each other type is drawn as text.
    if (record.type == 1)
        return DrawBitmapWatermarkUni(context, stamp, page, resolution, record, position,
                                      sheetMode);
    return DrawTextWatermarkUni(context, stamp, page, resolution, record, position, sheetMode);
}

}  // namespace Zqpf
