// Shared pieces of the image benchmarks: a photograph-like picture and its
// compression by the JPEG library, the reference the image output is
// measured against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The platform's TRUE and FALSE come first: the JPEG library's
// configuration header defines them only where they are not defined yet.
#include "platform/types.h"

#include <jpeglib.h>

namespace benchsupport {

// A photograph-like picture of 3-byte pixels: smooth colour fields, a few
// edges and a little grain; blue first when `bgr`, red first otherwise.
inline std::vector<unsigned char> Photograph(int width, int height, bool bgr) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            const int grain = static_cast<int>((seed >> 16) & 7) - 4;
            const double u = x / static_cast<double>(width), v = y / static_cast<double>(height);
            const bool sky = v < 0.4 + 0.05 * std::sin(u * 12);
            const double r = sky ? 90 + 60 * v : 120 + 80 * std::sin(u * 9 + v * 4);
            const double g = sky ? 140 + 50 * v : 110 + 60 * std::cos(u * 5 - v * 7);
            const double b = sky ? 220 - 40 * v : 60 + 40 * std::sin(u * 17);
            unsigned char* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
            p[bgr ? 2 : 0] = static_cast<unsigned char>(std::clamp(r + grain, 0.0, 255.0));
            p[1] = static_cast<unsigned char>(std::clamp(g + grain, 0.0, 255.0));
            p[bgr ? 0 : 2] = static_cast<unsigned char>(std::clamp(b + grain, 0.0, 255.0));
        }
    return pixels;
}

// The JPEG stream of 3-byte rows laid out as `space` says (JCS_RGB,
// JCS_EXT_BGR), at `quality`.
inline std::vector<unsigned char> CompressJpeg(const unsigned char* pixels, int width, int height,
                                               J_COLOR_SPACE space, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels) +
                       static_cast<size_t>(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<unsigned char> stream(memory, memory + size);
    jpeg_destroy_compress(&info);
    std::free(memory);
    return stream;
}

}  // namespace benchsupport
