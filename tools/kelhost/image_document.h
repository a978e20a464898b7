// Image files as documents of `kelhost print`: a PNG, JPEG or BMP file is
// one page holding the image, fitted to the printable area with its aspect
// ratio kept and centred.  The image is read (libpng, libjpeg) into a
// 24-bit bitmap and handed on as the drawing calls of that page, so that
// the same player prints scripts and images in one job.
//
// The files are outside input: the decoders' own checks are kept on, and
// sides and pixel counts are bounded before any pixel memory is taken.
#pragma once

#include <string>

#include "draw_script.h"
#include "platform/gdi.h"

namespace kelhost::image {

// Images larger than this are refused.
constexpr long kMaxImageSide = 16384;
constexpr unsigned long long kMaxImagePixels = 64ull << 20;

// By the file name's extension: ".png", ".jpg", ".jpeg", ".bmp" (any case).
bool IsImageDocument(const std::string& path);

// The printable area the page's image is fitted into, in device units; the
// check pass before printing uses a nominal one.
struct PageArea {
    long width = 4960;
    long height = 7016;
};

// Reads the image and hands the page's calls ("page", the reset of the
// transform and the clip, the bitmap in bands of rows) to `sink`.  Without
// a sink the file is only checked: a JPEG by its header, a PNG by its
// header and the structure of its chunks (neither is decoded: damage in
// their data is found while the page is drawn), a BMP with every row and
// its palette indexes.  False with the reason.
bool ParseImageFile(const std::string& path, const PageArea& area, script::Document* out,
                    std::string* error, const script::CallSink& sink);

// A script, or an image document as its name says.
bool ParseDocumentFile(const std::string& path, const PageArea& area, script::Document* out,
                       std::string* error, const script::CallSink& sink);

// The printable area of a device context (its HORZRES by VERTRES); the
// nominal area when it says none.
PageArea PageAreaOf(HDC dc);

}  // namespace kelhost::image
