#include "image_document.h"

#include "image_bands.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// The platform's TRUE and FALSE come first: the JPEG library's
// configuration header defines them only where they are not defined yet.
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/types.h"

#include <jpeglib.h>

namespace kelhost::image {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Extension(const std::string& path) {
    return Lower(std::filesystem::path(path).extension().string());
}

// The read buffer of an image file.
constexpr size_t kReadBuffer = 64 * 1024;

bool SizeAllowed(unsigned long w, unsigned long h, std::string* error) {
    if (w == 0 || h == 0) return *error = "the image is empty", false;
    if (w > static_cast<unsigned long>(kMaxImageSide) ||
        h > static_cast<unsigned long>(kMaxImageSide) ||
        static_cast<unsigned long long>(w) * h > kMaxImagePixels) {
        *error = "the image is " + std::to_string(w) + " x " + std::to_string(h) +
                 " pixels; at most " + std::to_string(kMaxImageSide) + " a side and " +
                 std::to_string(kMaxImagePixels >> 20) + " Mi pixels are printed";
        return false;
    }
    return true;
}

// ---- PNG ------------------------------------------------------------------------------

struct PngState {
    std::jmp_buf jump;
    char message[200];
};

void PngFail(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// What a PNG file's rows become: blue, green and red bytes, transparency laid
// over white paper, palette indexes checked against the palette.
struct PngShape {
    unsigned long width = 0, height = 0;
    bool interlaced = false;
    bool palette = false;
    int channels = 3;  // after the transforms: 3, or 4 with alpha; 1 for palette indexes
    size_t rowBytes = 0;
    int paletteCount = 0;
    png_color colours[256]{};
    unsigned char alpha[256]{};
};

// One pass over the file: `take(row, data)` receives each finished row of
// the rows first .. first + count - 1 (all rows of an interlaced image are
// decoded, only those are kept, in `strip`).  Kept apart so that no C++
// object lives in the frame the library jumps back into.
using RowTake = bool (*)(void* user, long row, const std::uint8_t* data);
// Where the next row of a file that is not interlaced may be decoded to, or
// null for the scratch row; kept in the frame for the same reason.
using RowPlace = std::uint8_t* (*)(void* user);

bool PngPass(const std::string& path, PngShape* shape, long first, long count, std::uint8_t* strip,
             std::uint8_t* scratch, RowTake take, RowPlace place, void* user, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return *error = "cannot open the PNG file", false;
    // The decoder asks for a few kilobytes at a time: the file is read in
    // larger pieces.
    std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
    PngState state{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngFail, PngWarn);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        if (png != nullptr) png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(file);
        return *error = "not enough memory for the PNG file", false;
    }
    volatile bool taken = true;
    if (setjmp(state.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        *error = std::string(shape->width == 0 ? "not a readable PNG file: "
                                               : "the PNG file is damaged: ") +
                 state.message;
        return false;
    }
    // The check before the job reads the file's structure only: the
    // checksums of its data are verified here, as it is decoded, and a
    // mismatch fails the print (the job is removed).
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (shape->width == 0) {
        if (!SizeAllowed(w, h, error)) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            return false;
        }
        shape->width = w;
        shape->height = h;
        shape->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        shape->palette = type == PNG_COLOR_TYPE_PALETTE;
        if (shape->palette) {
            png_colorp colours = nullptr;
            int n = 0;
            if (png_get_PLTE(png, info, &colours, &n) == 0 || n <= 0) n = 0;
            shape->paletteCount = std::min(n, 256);
            for (int i = 0; i < shape->paletteCount; ++i) shape->colours[i] = colours[i];
            std::memset(shape->alpha, 0xFF, sizeof shape->alpha);
            png_bytep trans = nullptr;
            int transCount = 0;
            if (png_get_tRNS(png, info, &trans, &transCount, nullptr) != 0 && trans != nullptr)
                for (int i = 0; i < std::min(transCount, 256); ++i) shape->alpha[i] = trans[i];
        }
    }
    if (shape->palette) {
        // The indexes themselves, one byte each, to check and look up here.
        if (depth < 8) png_set_packing(png);
    } else {
        if (depth == 16) png_set_strip_16(png);
        if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    shape->channels = png_get_channels(png, info);
    shape->rowBytes = png_get_rowbytes(png, info);
    if (strip == nullptr || scratch == nullptr) {
        // The first pass only learns the shape.
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return true;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < h; ++row) {
            const long r = static_cast<long>(row);
            const bool kept = r >= first && r < first + count;
            std::uint8_t* target = scratch;
            if (shape->interlaced) {
                if (kept) target = strip + static_cast<size_t>(r - first) * shape->rowBytes;
            } else if (kept && place != nullptr) {
                if (std::uint8_t* at = place(user); at != nullptr) target = at;
            }
            png_read_row(png, target, nullptr);
            if (!shape->interlaced && kept && !take(user, r, target)) {
                taken = false;
                break;
            }
        }
        if (!taken) break;
    }
    if (taken && shape->interlaced)
        for (long r = first; r < first + count; ++r)
            if (!take(user, r, strip + static_cast<size_t>(r - first) * shape->rowBytes)) {
                taken = false;
                break;
            }
    if (taken && first + count >= static_cast<long>(h)) png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return taken;
}

struct PngRows {
    const PngShape* shape;
    Bands* bands;
    std::string* error;
};

bool TakePngRow(void* user, long row, const std::uint8_t* data) {
    auto* rows = static_cast<PngRows*>(user);
    const PngShape& s = *rows->shape;
    std::uint8_t* out = rows->bands->NextRow();
    if (out == nullptr) return false;
    const auto white = [](unsigned value, unsigned alpha) {
        return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
    };
    if (s.palette) {
        for (unsigned long x = 0; x < s.width; ++x) {
            const unsigned index = data[x];
            if (static_cast<int>(index) >= s.paletteCount) {
                *rows->error = "the pixel at column " + std::to_string(x) + ", row " +
                               std::to_string(row) + " uses palette index " +
                               std::to_string(index) + ", but the palette has " +
                               std::to_string(s.paletteCount) + " colours";
                return false;
            }
            const png_color& c = s.colours[index];
            const unsigned a = s.alpha[index];
            out[3 * x] = white(c.blue, a);
            out[3 * x + 1] = white(c.green, a);
            out[3 * x + 2] = white(c.red, a);
        }
    } else if (s.channels == 4) {
        for (unsigned long x = 0; x < s.width; ++x) {
            const unsigned a = data[4 * x + 3];
            out[3 * x] = white(data[4 * x], a);
            out[3 * x + 1] = white(data[4 * x + 1], a);
            out[3 * x + 2] = white(data[4 * x + 2], a);
        }
    } else if (out != data) {
        std::memcpy(out, data, 3 * s.width);
    }
    return rows->bands->RowDone();
}

// Rows of blue, green and red bytes are decoded straight into the band.
std::uint8_t* PlacePngRow(void* user) {
    auto* rows = static_cast<PngRows*>(user);
    const PngShape& s = *rows->shape;
    if (s.palette || s.channels != 3 || s.rowBytes != 3 * s.width) return nullptr;
    return rows->bands->NextRow();
}

std::uint32_t Be32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Whether a PNG file's header and chunks are sound, read without decoding
// its pixels: the signature; the header chunk first, whole, with its
// checksum, a size that is printed and a known colour type and depth; a
// palette (whole, with its checksum) before the data where the colours
// need one; no chunk the decoder would have to refuse; image data; every
// chunk whole up to the end chunk.  The pixel data is inflated, and its
// checksums verified, only once, while the page is drawn: damage found
// there stops the print and removes the job (PlayFiles).  Memory is a few
// hundred bytes whatever the file; time grows with its count of chunks.
bool CheckPng(int file, std::string* error) {
    const auto damaged = [error](const std::string& why) {
        *error = "the PNG file is damaged: " + why;
        return false;
    };
    // Each read names its place in the file: a chunk's data is stepped
    // over, never read.
    const auto readAt = [file](void* to, size_t count, long long offset) {
        return ::pread(file, to, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
    };
    unsigned char head[8];
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!readAt(head, 8, 0) || std::memcmp(head, kSignature, 8) != 0)
        return *error = "not a readable PNG file: it does not begin as one", false;
    struct stat info {};
    if (::fstat(file, &info) != 0) return damaged("it cannot be read");
    const long long fileSize = static_cast<long long>(info.st_size);
    long long at = 8;
    bool first = true, palette = false, havePalette = false, haveData = false;
    for (;;) {
        unsigned char chunk[12];
        if (fileSize - at < 12 || !readAt(chunk, 8, at))
            return damaged("it ends before its end chunk");
        const std::uint32_t length = Be32(chunk);
        const std::string type(reinterpret_cast<const char*>(chunk + 4), 4);
        for (char c : type)
            if (!std::isalpha(static_cast<unsigned char>(c)))
                return damaged("a chunk's name is not letters");
        if (length > 0x7FFFFFFFu || static_cast<long long>(length) + 12 > fileSize - at)
            return damaged("it ends inside its " + type + " chunk");
        if (first != (type == "IHDR")) return damaged("its header chunk is not the first");
        // The header and the palette are small: read whole, checksum and all.
        unsigned char data[768 + 4];
        const bool read = type == "IHDR" || (type == "PLTE" && palette);
        if (read) {
            if (type == "IHDR" ? length != 13 : (length == 0 || length > 768 || length % 3 != 0))
                return damaged("its " + type + " chunk has the wrong length");
            if (!readAt(data, length + 4, at + 8))
                return damaged("it ends inside its " + type + " chunk");
            std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, chunk + 4, 4));
            crc = static_cast<std::uint32_t>(crc32(crc, data, length));
            if (crc != Be32(data + length)) return damaged(type + ": CRC error");
        }
        if (type == "IHDR") {
            const std::uint32_t w = Be32(data), h = Be32(data + 4);
            const int depth = data[8], colour = data[9];
            if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
                return *error = "not a readable PNG file: its size is out of range", false;
            if (!SizeAllowed(w, h, error)) return false;
            const bool known =
                (colour == 0 &&
                 (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
            if (!known || data[10] != 0 || data[11] != 0 || data[12] > 1)
                return *error =
                           "not a readable PNG file: its colour type, depth or methods "
                           "are unknown",
                       false;
            palette = colour == 3;
            first = false;
        } else if (type == "PLTE") {
            if (haveData) return damaged("its palette comes after its image data");
            havePalette = true;
        } else if (type == "IDAT") {
            if (palette && !havePalette) return *error = "the PNG file's palette is missing", false;
            haveData = true;
        } else if (type == "IEND") {
            if (!haveData) return damaged("it has no image data");
            return true;
        } else if (std::isupper(static_cast<unsigned char>(type[0]))) {
            // A chunk the decoder must understand to draw the image.
            return damaged("its " + type + " chunk is of an unknown kind");
        }
        at += 12 + static_cast<long long>(length);
    }
}

bool ReadPng(const std::string& path, const PageArea& area, const script::CallSink& sink,
             std::string* error) {
    if (!sink) {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return *error = "cannot open the PNG file", false;
        const bool sound = CheckPng(file, error);
        ::close(file);
        return sound;
    }
    PngShape shape;
    if (!PngPass(path, &shape, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, error))
        return false;
    if (shape.palette ? shape.channels != 1 : shape.channels != 3 && shape.channels != 4)
        return *error = "the PNG file's colours cannot be read", false;
    if (shape.palette && shape.paletteCount == 0)
        return *error = "the PNG file's palette is missing", false;
    Bands bands(static_cast<long>(shape.width), static_cast<long>(shape.height), 24, {},
                FitToArea(static_cast<long>(shape.width), static_cast<long>(shape.height), area),
                sink, error);
    if (!bands.Begin()) return false;
    // An interlaced image is complete only after its last pass: it is read
    // again for each strip of rows, so that a strip is all it holds.
    const long height = static_cast<long>(shape.height);
    const long stripRows =
        shape.interlaced
            ? std::max<long>(1,
                             static_cast<long>((32u << 20) / std::max<size_t>(1, shape.rowBytes)))
            : height;
    std::vector<std::uint8_t> scratch, strip;
    try {
        scratch.resize(shape.rowBytes);
        strip.resize(shape.interlaced
                         ? shape.rowBytes * static_cast<size_t>(std::min(stripRows, height))
                         : 1);
    } catch (const std::bad_alloc&) {
        return *error = "not enough memory for the image", false;
    }
    PngRows rows{&shape, &bands, error};
    for (long first = 0; first < height; first += stripRows) {
        const long count = std::min(stripRows, height - first);
        if (!PngPass(path, &shape, first, count, strip.data(), scratch.data(), TakePngRow,
                     PlacePngRow, &rows, error))
            return false;
    }
    return bands.Finished() ? true : (*error = "the PNG file is damaged: rows are missing", false);
}

// ---- JPEG -----------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are counted, not printed: a damaged stream is refused after.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
}

// Kept apart so that no C++ object lives in the frame the library jumps
// back into; the rows go to the bands as they are decoded.
bool DecodeJpeg(std::FILE* file, const PageArea& area, const script::CallSink& sink,
                std::string* error) {
    jpeg_decompress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegFail;
    jerr.pub.emit_message = JpegMessage;
    volatile bool created = false;
    Bands* volatile bands = nullptr;
    if (setjmp(jerr.jump) != 0) {
        *error = std::string("the JPEG file is damaged: ") + jerr.message;
        if (created) jpeg_destroy_decompress(&info);
        delete bands;
        return false;
    }
    jpeg_create_decompress(&info);
    created = true;
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    // The fast integer transform and plain upsampling: a printed photograph
    // shows no difference, and decoding costs a third less.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    if (!SizeAllowed(info.image_width, info.image_height, error)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != info.image_width ||
        info.output_height != info.image_height) {
        jpeg_destroy_decompress(&info);
        *error = "the JPEG file's colours cannot be read";
        return false;
    }
    bands = new Bands(static_cast<long>(info.output_width), static_cast<long>(info.output_height),
                      24, {},
                      FitToArea(static_cast<long>(info.output_width),
                                static_cast<long>(info.output_height), area),
                      sink, error);
    bool drawn = bands->Begin();
    while (drawn && info.output_scanline < info.output_height) {
        JSAMPROW row = bands->NextRow();
        if (row == nullptr) {
            drawn = false;
            break;
        }
        // Several rows a call, as many as the band has left: the library
        // then upsamples straight into them instead of through a row of
        // its own.
        JSAMPROW rows[16];
        const long count = std::min<long>(16, bands->RowsLeftInBand());
        for (long i = 0; i < count; ++i) rows[i] = row + bands->Stride() * static_cast<size_t>(i);
        const JDIMENSION got =
            jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(std::max(1L, count)));
        for (JDIMENSION i = 0; drawn && i < got; ++i) drawn = bands->RowDone();
        if (got == 0) {
            *error = "the JPEG file is damaged: its data is incomplete or corrupt";
            drawn = false;
        }
    }
    if (drawn) jpeg_finish_decompress(&info);
    // A stream the library had to patch up (cut short, corrupt data) is not
    // printed as if it were whole.
    const long warnings = jerr.pub.num_warnings;
    jpeg_destroy_decompress(&info);
    delete bands;
    if (!drawn) return false;
    if (warnings > 0) {
        *error = "the JPEG file is damaged: its data is incomplete or corrupt";
        return false;
    }
    return true;
}

// Reads the file's header: that it is a JPEG, its size and its colours.
bool CheckJpeg(std::FILE* file, std::string* error) {
    jpeg_decompress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegFail;
    jerr.pub.emit_message = JpegMessage;
    volatile bool created = false;
    if (setjmp(jerr.jump) != 0) {
        *error = std::string("the JPEG file is damaged: ") + jerr.message;
        if (created) jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    created = true;
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    if (!SizeAllowed(info.image_width, info.image_height, error)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The image data itself is read once, while the page is drawn: reading
    // it here as well cost a fifth of a photograph's print.  Damage found
    // there stops the print and removes the job (PlayFiles).
    jpeg_calc_output_dimensions(&info);
    const bool colours = info.output_components == 3;
    const long warnings = jerr.pub.num_warnings;
    jpeg_destroy_decompress(&info);
    if (!colours) {
        *error = "the JPEG file's colours cannot be read";
        return false;
    }
    if (warnings > 0) {
        *error = "the JPEG file is damaged: its data is incomplete or corrupt";
        return false;
    }
    return true;
}

bool ReadJpeg(const std::string& path, const PageArea& area, const script::CallSink& sink,
              std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return *error = "cannot open the JPEG file", false;
    std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
    const bool read = sink ? DecodeJpeg(file, area, sink, error) : CheckJpeg(file, error);
    std::fclose(file);
    return read;
}

// ---- BMP ------------------------------------------------------------------------------

// A bitmap file is read whole (its size is bounded) and handed on in bands
// of its own format, top row first.
bool ReadBmp(const std::string& path, const PageArea& area, const script::CallSink& sink,
             std::string* error) {
    script::Bitmap bitmap;
    if (!script::ReadBitmapFile(path, &bitmap, error)) return false;
    const long h = bitmap.height < 0 ? -bitmap.height : bitmap.height;
    return BandBitmap(bitmap, FitToArea(bitmap.width, h, area), sink, true, error);
}

}  // namespace

bool IsImageDocument(const std::string& path) {
    const std::string e = Extension(path);
    return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".bmp";
}

bool ParseImageFile(const std::string& path, const PageArea& area, script::Document* out,
                    std::string* error, const script::CallSink& sink) {
    if (area.width <= 0 || area.height <= 0) return *error = "the page is empty", false;
    const std::string e = Extension(path);
    bool read = false;
    if (e == ".png") {
        read = ReadPng(path, area, sink, error);
    } else if (e == ".jpg" || e == ".jpeg") {
        read = ReadJpeg(path, area, sink, error);
    } else if (e == ".bmp") {
        read = ReadBmp(path, area, sink, error);
    } else {
        *error = "not an image document";
    }
    if (!read) return false;
    if (out != nullptr) {
        if (out->name.empty()) out->name = std::filesystem::path(path).filename().string();
        out->pageCount += 1;
    }
    return true;
}

bool ParseDocumentFile(const std::string& path, const PageArea& area, script::Document* out,
                       std::string* error, const script::CallSink& sink) {
    if (!IsImageDocument(path)) return script::ParseFile(path, out, error, sink);
    return ParseImageFile(path, area, out, error, sink);
}

PageArea PageAreaOf(HDC dc) {
    PageArea area;
    const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    if (w > 0 && h > 0) {
        area.width = w;
        area.height = h;
    }
    return area;
}

}  // namespace kelhost::image
