// Fuzz target of the platform's picture loaders and the raster that draws
// what they give: bitmap files (LoadImageW from a file), device-independent
// bits handed to SetDIBits and StretchDIBits, and icon groups of a resource
// library (LoadImageW of an icon, DrawIconEx), and bitmap resources of a
// library (LoadImageW of a bitmap from a module).  A missing, truncated or
// odd-depth picture must give null (the callers' fallback) or a bitmap of
// sane size, never a crash, a sanitizer report or a blow-up.
//
// Input layout: byte 0 picks the reader (its value modulo 4): 0 a bitmap
// file, 1 a header with its colour table (2048 bytes, zero padded) followed
// by the bits, 2 an icon group resource, 3 a bitmap resource.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_file_root.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/raster.h"
#include "platform/sysmetrics.h"
#include "resfile.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_pictures: %s\n", what);
    std::abort();
}

fuzzroot::FileRoot& TheRoot() {
    static fuzzroot::FileRoot root("pictures");
    return root;
}

// A memory context drawing on a small colour bitmap, and one on a mono one.
struct Target {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    explicit Target(bool mono) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = mono ? CreateBitmap(16, 16, 1, 1, nullptr)
                      : CreateCompatibleBitmap(GetDC(nullptr), 16, 16);
        SelectObject(dc, bitmap);
    }
};

Target& Colour() {
    static Target target(false);
    return target;
}

Target& Mono() {
    static Target target(true);
    return target;
}

void DrawBitmap(HBITMAP bitmap) {
    BITMAP bm{};
    if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm) Fail("a loaded bitmap without a record");
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > 0x7FFF || bm.bmHeight > 0x7FFF)
        Fail("a loaded bitmap of no sane size");
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    SetBkColor(source, RGB(255, 0, 255));
    StretchBlt(Colour().dc, -3, -3, 22, 22, source, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    StretchBlt(Colour().dc, 15, 0, -16, 16, source, bm.bmWidth - 1, 0, -bm.bmWidth, bm.bmHeight,
               SRCINVERT);
    BitBlt(Mono().dc, 0, 0, 16, 16, source, 1, 1, SRCCOPY);
    BitBlt(Colour().dc, 0, 0, 16, 16, Mono().dc, 0, 0, SRCAND);
    TransparentBlt(Colour().dc, 0, 0, 16, 16, source, 0, 0, bm.bmWidth, bm.bmHeight,
                   RGB(255, 0, 255));
    if (HBRUSH brush = CreatePatternBrush(bitmap)) {
        RECT all{0, 0, 16, 16};
        FillRect(Colour().dc, &all, brush);
        DeleteObject(brush);
    }
    GetPixel(source, bm.bmWidth - 1, bm.bmHeight - 1);
    SelectObject(source, old);
    DeleteDC(source);
}

void FuzzFile(const uint8_t* data, size_t size) {
    const std::u16string path = TheRoot().Put("picture.bmp", data, size);
    HANDLE handle = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                               LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (handle == nullptr) return;
    DrawBitmap(static_cast<HBITMAP>(handle));
    DeleteObject(static_cast<HGDIOBJ>(handle));
}

void FuzzBits(const uint8_t* data, size_t size) {
    // The header (it may claim up to 1024 bytes) and a full colour table
    // behind it, as a caller would pass them.
    constexpr size_t kInfo = 1024 + 256 * sizeof(RGBQUAD);
    std::vector<uint8_t> info(kInfo, 0);
    std::memcpy(info.data(), data, size < kInfo ? size : kInfo);
    const size_t rest = size > kInfo ? size - kInfo : 0;
    BITMAPINFOHEADER header{};
    std::memcpy(&header, info.data(), sizeof header);
    // The bits must be as long as the header says (the call trusts its
    // caller there); headers asking for more than this target gives are
    // left to the checks in front of that.
    const long long width = header.biWidth;
    const long long height = header.biHeight < 0 ? -static_cast<long long>(header.biHeight)
                                                 : static_cast<long long>(header.biHeight);
    const long long stride = ((width * header.biBitCount + 31) / 32) * 4;
    if (width <= 0 || width > 4096 || height > 4096 || header.biBitCount > 32 ||
        stride * height > (4 << 20))
        return;
    std::vector<uint8_t> bits(static_cast<size_t>(stride * height) + 4, 0);
    std::memcpy(bits.data(), data + (size - rest), rest < bits.size() ? rest : bits.size());
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    const UINT lines = static_cast<UINT>(height);
    SetDIBits(Colour().dc, Colour().bitmap, 0, lines, bits.data(), bmi, DIB_RGB_COLORS);
    SetDIBits(Mono().dc, Mono().bitmap, 1, lines, bits.data(), bmi, DIB_RGB_COLORS);
    StretchDIBits(Colour().dc, 0, 0, 16, 16, 0, 0, static_cast<int>(width),
                  static_cast<int>(height), bits.data(), bmi, DIB_RGB_COLORS, SRCCOPY);
}

void FuzzIcon(const uint8_t* data, size_t size) {
    pfres::ResourceContent content;
    pfres::ResourceItem group;
    group.type.number = 14;  // an icon group
    group.name.number = 1;
    group.data.assign(data, data + size);
    content.resources.push_back(group);
    pfres::ResourceItem icon;
    icon.type.number = 3;  // the icon's own image
    icon.name.number = 1;
    icon.data.assign(data, data + size);
    content.resources.push_back(icon);
    // A well-formed group naming that image, so that the image decoder
    // sees the input whatever its first bytes say as a group.
    pfres::ResourceItem named;
    named.type.number = 14;
    named.name.number = 3;
    const std::uint8_t groupSide = size > 1 ? data[1] : 32;
    named.data = {0, 0, 1, 0, 1, 0, groupSide, groupSide, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 1, 0};
    content.resources.push_back(named);
    std::vector<std::uint8_t> file;
    if (!pfres::WriteResourceFile(content, file)) return;
    const std::u16string path = TheRoot().Put("icons.dll", file.data(), file.size());
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return;
    const int side = size > 0 ? data[0] % 64 : 0;
    for (std::uintptr_t name : {std::uintptr_t{1}, std::uintptr_t{2}, std::uintptr_t{3}}) {
        HANDLE handle =
            LoadImageW(module, reinterpret_cast<LPCWSTR>(name), IMAGE_ICON, side, side, 0);
        if (name == 2 && handle != nullptr) Fail("an icon that the library does not have");
        if (handle == nullptr) continue;
        DrawIconEx(Colour().dc, 0, 0, static_cast<HICON>(handle), 0, 0, 0, nullptr, DI_NORMAL);
        DestroyIcon(static_cast<HICON>(handle));
    }
    FreeLibrary(module);
}

void FuzzBitmapResource(const uint8_t* data, size_t size) {
    pfres::ResourceContent content;
    pfres::ResourceItem bitmap;
    bitmap.type.number = 2;  // a bitmap
    bitmap.name.number = 7;
    bitmap.data.assign(data, data + size);
    content.resources.push_back(bitmap);
    std::vector<std::uint8_t> file;
    if (!pfres::WriteResourceFile(content, file)) return;
    const std::u16string path = TheRoot().Put("bitmaps.dll", file.data(), file.size());
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return;
    for (std::uintptr_t name : {std::uintptr_t{7}, std::uintptr_t{8}}) {
        HANDLE handle = LoadImageW(module, reinterpret_cast<LPCWSTR>(name), IMAGE_BITMAP, 0, 0, 0);
        if (name == 8 && handle != nullptr) Fail("a bitmap that the library does not have");
        if (handle == nullptr) continue;
        DrawBitmap(static_cast<HBITMAP>(handle));
        DeleteObject(static_cast<HGDIOBJ>(handle));
    }
    FreeLibrary(module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TheRoot();
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 4) {
        case 0:
            FuzzFile(data, size);
            break;
        case 1:
            FuzzBits(data, size);
            break;
        case 2:
            FuzzIcon(data, size);
            break;
        default:
            FuzzBitmapResource(data, size);
            break;
    }
    return 0;
}
