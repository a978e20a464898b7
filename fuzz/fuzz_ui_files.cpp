// Fuzz target of the files from outside that the user-interface plug-in
// reads: watermark bitmap files, through both loaders (the document events'
// packed bitmap and the watermark drawing's 24-bit copy over the platform's
// bitmap reader), and favourites export files, whose sections are split into
// pairs.  A refused file is a fine answer; a crash, a sanitizer report, a
// hang or a blow-up is a failure.
//
// Input layout: byte 0 picks the reader (its value modulo 3): 0 the packed
// bitmap (bit 7 grey, bits 2-6 pick the density), 1 the 24-bit copy, 2 a
// favourites section as UTF-16 text.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_file_root.h"
#include "platform/gdi_draw.h"
#include "platform/machine.h"
#include "ui/docevent/watermark_unidrv.h"
#include "ui/favorites/favorite_ini_file.h"
#include "ui/watermark/mini_gdi.h"

namespace {

using namespace Zqpf;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_ui_files: %s\n", what);
    std::abort();
}

fuzzroot::FileRoot& TheRoot() {
    static fuzzroot::FileRoot root("ui");
    return root;
}

void FuzzPackedBitmap(uint8_t selector, const uint8_t* data, size_t size) {
    const std::u16string path = TheRoot().Put("wm.bmp", data, size);
    const bool grey = (selector & 0x80) != 0;
    const int density = ((selector >> 2) & 0x1F) * 4;
    const PackedDib block = LoadDibFile(path, grey, density);
    if (block.empty()) return;
    if (block.size() < sizeof(BITMAPINFOHEADER)) Fail("a packed bitmap shorter than its header");
    BITMAPINFOHEADER header{};
    std::memcpy(&header, block.data(), sizeof header);
    if (header.biSizeImage > kMaxDibImageSize) Fail("pixel data past the limit");
    if (block.size() > sizeof header + 256 * 4 + std::size_t{kMaxDibImageSize})
        Fail("a packed bitmap past the limit");
}

void FuzzBitmapCopy(const uint8_t* data, size_t size) {
    const std::u16string path = TheRoot().Put("wm24.bmp", data, size);
    HANDLE handle = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                               LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (handle != nullptr) DeleteObject(static_cast<HGDIOBJ>(handle));
    // Bitmaps exist only while a drawing context is open: one on a memory
    // context without a back end.
    static HDC dc = CreateCompatibleDC(nullptr);
    CDC surface(dc, nullptr, nullptr);
    CGraphics graphics(&surface);
    CBitmap bitmap(path);
    if (bitmap.ReadHeader() && bitmap.LoadFile() && bitmap.IsLoaded()) {
        bitmap.ApplyDensity(50);
        bitmap.ToGray();
        bitmap.Scale(0.5);
    }
}

void FuzzFavourites(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    std::vector<std::pair<std::string, std::u16string>> pairs;
    ParseIniSection(text, pairs);
    for (const auto& pair : pairs)
        if (pair.first.size() > text.size() * 3 || pair.second.size() > text.size())
            Fail("a pair longer than the section");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TheRoot();
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 3) {
        case 0:
            FuzzPackedBitmap(selector, data, size);
            break;
        case 1:
            FuzzBitmapCopy(data, size);
            break;
        default:
            FuzzFavourites(data, size);
            break;
    }
    return 0;
}
