#include "image_document.h"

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

// A top-down 24-bit bitmap of w x h pixels, rows padded to 4 bytes.
bool MakeBitmap(long w, long h, script::Bitmap* out, std::string* error) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(w);
    header.biHeight = -static_cast<LONG>(h);
    header.biPlanes = 1;
    header.biBitCount = 24;
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    try {
        out->info.assign(reinterpret_cast<const std::uint8_t*>(&header),
                         reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
        out->bits.assign(stride * static_cast<size_t>(h), 0xFF);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory for the image";
        return false;
    }
    out->width = w;
    out->height = -h;
    out->bitCount = 24;
    return true;
}

bool ReadPng(const std::string& path, script::Bitmap* out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        *error = std::string("not a readable PNG file: ") + image.message;
        return false;
    }
    if (!SizeAllowed(image.width, image.height, error) ||
        !MakeBitmap(static_cast<long>(image.width), static_cast<long>(image.height), out, error)) {
        png_image_free(&image);
        return false;
    }
    // Blue, green, red rows; transparent pixels are laid over white paper.
    image.format = PNG_FORMAT_BGR;
    png_color white{0xFF, 0xFF, 0xFF};
    const auto stride = static_cast<png_int_32>((static_cast<size_t>(image.width) * 3 + 3) / 4 * 4);
    if (png_image_finish_read(&image, &white, out->bits.data(), stride, nullptr) == 0) {
        *error = std::string("the PNG file is damaged: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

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
// back into; the caller's bitmap is made before and filled row by row.
bool DecodeJpeg(std::FILE* file, script::Bitmap* out, std::string* error) {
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
    if (!SizeAllowed(info.image_width, info.image_height, error) ||
        !MakeBitmap(static_cast<long>(info.image_width), static_cast<long>(info.image_height), out,
                    error)) {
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
    const size_t stride = (static_cast<size_t>(info.output_width) * 3 + 3) / 4 * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->bits.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // A stream the library had to patch up (cut short, corrupt data) is not
    // printed as if it were whole.
    const long warnings = jerr.pub.num_warnings;
    jpeg_destroy_decompress(&info);
    if (warnings > 0) {
        *error = "the JPEG file is damaged: its data is incomplete or corrupt";
        return false;
    }
    return true;
}

bool ReadJpeg(const std::string& path, script::Bitmap* out, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return *error = "cannot open the JPEG file", false;
    const bool read = DecodeJpeg(file, out, error);
    std::fclose(file);
    return read;
}

}  // namespace

bool IsImageDocument(const std::string& path) {
    const std::string e = Extension(path);
    return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".bmp";
}

bool ParseImageFile(const std::string& path, const PageArea& area, script::Document* out,
                    std::string* error, const script::CallSink& sink) {
    auto bitmap = std::make_shared<script::Bitmap>();
    const std::string e = Extension(path);
    bool read = false;
    if (e == ".png") {
        read = ReadPng(path, bitmap.get(), error);
    } else if (e == ".jpg" || e == ".jpeg") {
        read = ReadJpeg(path, bitmap.get(), error);
    } else if (e == ".bmp") {
        read = script::ReadBitmapFile(path, bitmap.get(), error);
    } else {
        *error = "not an image document";
    }
    if (!read) return false;
    const long w = bitmap->width;
    const long h = bitmap->height < 0 ? -bitmap->height : bitmap->height;
    if (w <= 0 || h <= 0 || area.width <= 0 || area.height <= 0)
        return *error = "the image or the page is empty", false;
    // Fitted with its aspect ratio, centred.
    const double scale = std::min(static_cast<double>(area.width) / static_cast<double>(w),
                                  static_cast<double>(area.height) / static_cast<double>(h));
    const long dw = std::max(1L, static_cast<long>(static_cast<double>(w) * scale));
    const long dh = std::max(1L, static_cast<long>(static_cast<double>(h) * scale));
    const long x = (area.width - dw) / 2, y = (area.height - dh) / 2;

    if (out != nullptr) {
        if (out->name.empty()) out->name = std::filesystem::path(path).filename().string();
        out->pageCount += 1;
    }
    script::Call page;
    page.op = script::Op::Page;
    script::Call reset;
    reset.op = script::Op::ResetTransform;
    script::Call unclip;
    unclip.op = script::Op::ClipReset;
    script::Call draw;
    draw.op = script::Op::Bitmap;
    draw.numbers = {x, y, dw, dh};
    draw.bitmap = bitmap;
    for (const script::Call* call : {&page, &reset, &unclip, &draw}) {
        if (!sink) break;
        if (!sink(*call, error)) return false;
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
