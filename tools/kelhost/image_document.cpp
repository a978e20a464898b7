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

#include <png.h>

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

bool PngPass(const std::string& path, PngShape* shape, long first, long count, std::uint8_t* strip,
             std::uint8_t* scratch, RowTake take, void* user, bool checked, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return *error = "cannot open the PNG file", false;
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
    png_init_io(png, file);
    if (checked) {
        // The file's checksums were verified when it was checked before the
        // job: printing does not compute them again.
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    }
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
            std::uint8_t* target = !shape->interlaced ? scratch
                                   : kept ? strip + static_cast<size_t>(r - first) * shape->rowBytes
                                          : scratch;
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
    } else {
        std::memcpy(out, data, 3 * s.width);
    }
    return rows->bands->RowDone();
}

bool ReadPng(const std::string& path, const PageArea& area, const script::CallSink& sink,
             std::string* error) {
    PngShape shape;
    if (!PngPass(path, &shape, 0, 0, nullptr, nullptr, nullptr, nullptr, false, error))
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
        if (!PngPass(path, &shape, first, count, strip.data(), scratch.data(), TakePngRow, &rows,
                     static_cast<bool>(sink), error))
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
        jpeg_read_scanlines(&info, &row, 1);
        drawn = bands->RowDone();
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
