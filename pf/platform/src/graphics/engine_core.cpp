// The graphics engine's devices, surfaces, memory and printer output.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "engine_internal.h"
#include "platform/spooler.h"
#include "spooler/spooler_internal.h"

namespace pfeng {

// Sets the error and returns FALSE together, so a BOOL function can end with "return Invalid();".
// Functions that return a handle or pointer call it for the error alone and then return nullptr.
BOOL Invalid() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

namespace {

// One mutex covers the device set, the surface map and nextUniq. It is not recursive, so a
// function that holds it must not call DeviceOf, DeviceOfPrinter or PfEngSurfaceHooks, which take
// it themselves.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Addresses of the live devices. A handle is looked up here before it is dereferenced, so a stale
// or foreign HDEV is turned away without its memory being touched.
std::set<Device*>& Devices() {
    static std::set<Device*> devices;
    return devices;
}

// An engine surface: its record first, then what only the engine knows.
struct SurfaceRec {
    SURFOBJ so{};
    // When filled, so.pvBits and so.pvScan0 point into this vector, so it must not be resized
    // after the surface is built.
    std::vector<BYTE> bits;  // the engine's own bits (none for a device surface or caller memory)
    FLONG hooks = 0;
    int locks = 0;
};

std::map<HSURF, std::unique_ptr<SurfaceRec>>& Surfaces() {
    static std::map<HSURF, std::unique_ptr<SurfaceRec>> surfaces;
    return surfaces;
}

// Guarded by Lock().
ULONG nextUniq = 1;

// The caller must hold Lock(). An unknown handle gives nullptr and leaves the last error alone.
SurfaceRec* SurfaceOf(HSURF handle) {
    auto it = Surfaces().find(handle);
    return it == Surfaces().end() ? nullptr : it->second.get();
}

// Takes ownership of the record and publishes it. The caller must hold Lock(), since both the
// counter and the map change here.
HSURF Register(std::unique_ptr<SurfaceRec> rec) {
    // Handles are the records' addresses: unique while they live.
    HSURF handle = reinterpret_cast<HSURF>(rec.get());
    rec->so.hsurf = handle;
    // A later record may reuse a freed address and so repeat an old handle; the new iUniq still
    // tells the two surfaces apart.
    rec->so.iUniq = nextUniq++;
    Surfaces()[handle] = std::move(rec);
    return handle;
}

bool KnownFormat(ULONG format) { return format >= BMF_1BPP && format <= BMF_32BPP; }

}  // namespace

HDEV NewDevice() {
    auto* device = new Device();
    std::lock_guard<std::mutex> guard(Lock());
    Devices().insert(device);
    return reinterpret_cast<HDEV>(device);
}

// Deleting an unknown or already deleted handle does nothing. The device leaves the set under the
// lock before it is destroyed, so no lookup can find it half torn down.
void DeleteDevice(HDEV hdev) {
    auto* device = reinterpret_cast<Device*>(hdev);
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (Devices().erase(device) == 0) return;
    }
    delete device;
}

Device* DeviceOf(HDEV hdev) {
    auto* device = reinterpret_cast<Device*>(hdev);
    std::lock_guard<std::mutex> guard(Lock());
    return Devices().count(device) != 0 ? device : nullptr;
}

Device* DeviceOfPrinter(HANDLE printer) {
    if (printer == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    for (Device* d : Devices())
        if (d->printer == printer) return d;
    return nullptr;
}

// Finds the driver's own function for a surface, or nullptr when there is none to call. Engine
// bitmaps never reach the driver. A nonzero hook must also have been claimed through
// EngAssociateSurface, while hook 0 skips that test and relies on the driver's table alone.
PFN HookOf(const SURFOBJ* surface, ULONG index, FLONG hook) {
    if (surface == nullptr || surface->iType == STYPE_BITMAP) return nullptr;
    Device* device = DeviceOf(surface->hdev);
    if (device == nullptr) return nullptr;
    if (hook != 0 && (PfEngSurfaceHooks(surface->hsurf) & hook) == 0) return nullptr;
    return PfFindDrvFn(device->table, index);
}

// A COLORREF keeps red in the low byte. A PAL_RGB palette uses that same order, so the value
// passes through; otherwise red and blue trade places, and pure red 0x0000FF becomes 0xFF0000. No
// palette counts as PAL_BGR.
ULONG DeviceColour(HPALETTE palette, COLORREF colour) {
    const ULONG mode = palette != nullptr ? PfEngPaletteMode(palette) : PAL_BGR;
    if ((mode & PAL_RGB) != 0) return colour & 0x00FFFFFF;
    return (static_cast<ULONG>(GetRValue(colour)) << 16) |
           (static_cast<ULONG>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// Bytes per row, rounded up to a multiple of four. A 24-bit row 5 pixels wide has 120 bits: (120 +
// 31) / 32 = 4 whole words, so 16 bytes.
ULONGLONG Stride(LONG width, ULONG format) {
    return ((static_cast<ULONGLONG>(width) * PfBitsPerPixel(format) + 31) / 32) * 4;
}

// The gate to pass before ReadPixel or WritePixel, which check nothing themselves. It proves the
// format, the size and that rows do not overlap, but it cannot know how long the buffer is.
bool DrawableBitmap(const SURFOBJ* s) {
    if (s == nullptr || s->iType != STYPE_BITMAP || s->pvScan0 == nullptr) return false;
    if (!KnownFormat(s->iBitmapFormat)) return false;
    if (s->sizlBitmap.cx <= 0 || s->sizlBitmap.cy <= 0 || s->sizlBitmap.cx > PF_ENG_MAX_SIDE ||
        s->sizlBitmap.cy > PF_ENG_MAX_SIDE)
        return false;
    const ULONGLONG row =
        (static_cast<ULONGLONG>(s->sizlBitmap.cx) * PfBitsPerPixel(s->iBitmapFormat) + 7) / 8;
    // lDelta is negative for bottom-up bitmaps, so its magnitude is compared. Widening before the
    // negation keeps the lowest LONG value from overflowing.
    const ULONGLONG step = s->lDelta < 0 ? static_cast<ULONGLONG>(-static_cast<LONGLONG>(s->lDelta))
                                         : static_cast<ULONGLONG>(s->lDelta);
    return step >= row;
}

namespace {

// pvScan0 is the top row whichever way the bits are stored, so a negative lDelta simply walks
// backwards through memory.
BYTE* RowOf(const SURFOBJ* s, LONG y) {
    return static_cast<BYTE*>(s->pvScan0) + static_cast<std::ptrdiff_t>(y) * s->lDelta;
}

}  // namespace

// Returns the raw pixel value, a palette index or packed colour, which PixelToRgb can then
// translate. The caller must keep x and y inside the bitmap.
ULONG ReadPixel(const SURFOBJ* s, LONG x, LONG y) {
    const BYTE* row = RowOf(s, y);
    switch (s->iBitmapFormat) {
        case BMF_1BPP:
            // The leftmost pixel is the highest bit. For x = 10 this takes byte 1 and shifts it
            // right by 5.
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case BMF_4BPP:
            // The even pixel of each pair sits in the high nibble.
            return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case BMF_8BPP:
            return row[x];
        case BMF_16BPP:
            return static_cast<ULONG>(row[2 * x]) | (static_cast<ULONG>(row[2 * x + 1]) << 8);
        case BMF_24BPP: {
            const BYTE* p = row + 3 * static_cast<std::ptrdiff_t>(x);
            return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
                   (static_cast<ULONG>(p[2]) << 16);
        }
        case BMF_32BPP: {
            const BYTE* p = row + 4 * static_cast<std::ptrdiff_t>(x);
            return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
                   (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
        }
        default:
            return 0;
    }
}

// The mirror of ReadPixel, with the same bit and byte order and the same need for coordinates in
// range. Bits of v beyond the pixel's depth are dropped.
void WritePixel(SURFOBJ* s, LONG x, LONG y, ULONG v) {
    BYTE* row = RowOf(s, y);
    switch (s->iBitmapFormat) {
        case BMF_1BPP: {
            const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
            // Neighbouring pixels share the byte, so only this pixel's bit may change; the 4-bit
            // case keeps the other nibble likewise.
            row[x >> 3] = (v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
            break;
        }
        case BMF_4BPP:
            if (x & 1)
                row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 0x0F));
            else
                row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
            break;
        case BMF_8BPP:
            row[x] = static_cast<BYTE>(v);
            break;
        case BMF_16BPP:
            row[2 * x] = static_cast<BYTE>(v);
            row[2 * x + 1] = static_cast<BYTE>(v >> 8);
            break;
        case BMF_24BPP: {
            BYTE* p = row + 3 * static_cast<std::ptrdiff_t>(x);
            p[0] = static_cast<BYTE>(v);
            p[1] = static_cast<BYTE>(v >> 8);
            p[2] = static_cast<BYTE>(v >> 16);
            break;
        }
        case BMF_32BPP: {
            BYTE* p = row + 4 * static_cast<std::ptrdiff_t>(x);
            p[0] = static_cast<BYTE>(v);
            p[1] = static_cast<BYTE>(v >> 8);
            p[2] = static_cast<BYTE>(v >> 16);
            p[3] = static_cast<BYTE>(v >> 24);
            break;
        }
        default:
            break;
    }
}

// Gives 0x00RRGGBB. Without a palette, or with an index past its end, a 1-bit pixel becomes black
// or white and a 4-bit or 8-bit value is returned as it is.
ULONG PixelToRgb(const SURFOBJ* s, ULONG v, const std::vector<ULONG>* palette) {
    switch (s->iBitmapFormat) {
        case BMF_1BPP:
        case BMF_4BPP:
        case BMF_8BPP:
            if (palette != nullptr && v < palette->size()) return (*palette)[v] & 0x00FFFFFF;
            if (s->iBitmapFormat == BMF_1BPP) return v ? 0x00FFFFFF : 0;
            return v;
        case BMF_16BPP: {
            const ULONG r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            // Each five-bit channel is widened by repeating its top bits below, so the full range
            // is reached: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
            return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
        }
        default:
            return v & 0x00FFFFFF;
    }
}

// The low byte of the mix is the foreground and the next byte the background, and the result keeps
// that order. Mix codes run from 1 to 16, so masking with 15 sends 16 to entry 0. For example,
// 0x0D0D reads entry 13 twice and gives 0xF0F0.
ROP4 MixToRop4(MIX mix) {
    static const BYTE table[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                   0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
    return static_cast<ROP4>(table[mix & 15]) | (static_cast<ROP4>(table[(mix >> 8) & 15]) << 8);
}

}  // namespace pfeng

using namespace pfeng;

PFN PfFindDrvFn(const DRVENABLEDATA& table, ULONG index) {
    if (table.pdrvfn == nullptr) return nullptr;
    // The first matching entry wins. The cap bounds the scan however large a count the driver's
    // table claims.
    for (ULONG i = 0; i < table.c && i < 1024; ++i)
        if (table.pdrvfn[i].iFunc == index) return table.pdrvfn[i].pfn;
    return nullptr;
}

// Records a surface whose pixels belong to the driver: no bits are allocated and pvScan0 stays
// null. It has no device until EngAssociateSurface ties it to one.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG formatCompat) {
    if (size.cx <= 0 || size.cy <= 0 || size.cx > PF_ENG_MAX_SIDE || size.cy > PF_ENG_MAX_SIDE ||
        !KnownFormat(formatCompat)) {
        Invalid();
        return nullptr;
    }
    auto rec = std::make_unique<SurfaceRec>();
    rec->so.dhsurf = dhsurf;
    rec->so.sizlBitmap = size;
    rec->so.iBitmapFormat = formatCompat;
    rec->so.iType = STYPE_DEVICE;
    std::lock_guard<std::mutex> guard(Lock());
    return Register(std::move(rec));
}

// Here width is the row length in bytes, not pixels; 0 asks for the padded default from Stride.
// Memory passed in bits stays the caller's and must outlive the surface, while a null pointer
// makes the record own a zeroed buffer.
HBITMAP EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits) {
    if (size.cx <= 0 || size.cy <= 0 || size.cx > PF_ENG_MAX_SIDE || size.cy > PF_ENG_MAX_SIDE ||
        !KnownFormat(format) || width < 0) {
        Invalid();
        return nullptr;
    }
    const ULONGLONG minimum = (static_cast<ULONGLONG>(size.cx) * PfBitsPerPixel(format) + 7) / 8;
    const ULONGLONG stride = width == 0 ? Stride(size.cx, format) : static_cast<ULONGLONG>(width);
    const ULONGLONG total = stride * static_cast<ULONGLONG>(size.cy);
    // A row too short for its pixels would overlap the next one. The total is worked out in 64
    // bits, so this limit is tested before the value is narrowed for cjBits.
    if (stride < minimum || total > PF_ENG_MAX_BITS) {
        Invalid();
        return nullptr;
    }
    auto rec = std::make_unique<SurfaceRec>();
    BYTE* memory = static_cast<BYTE*>(bits);
    if (memory == nullptr) {
        rec->bits.assign(static_cast<size_t>(total), 0);
        memory = rec->bits.data();
    }
    SURFOBJ& so = rec->so;
    so.sizlBitmap = size;
    so.cjBits = static_cast<ULONG>(total);
    so.pvBits = memory;
    so.iBitmapFormat = format;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = static_cast<USHORT>(flags & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE |
                                               BMF_USERMEM | BMF_KMSECTION | BMF_NOTSYSMEM));
    if ((flags & BMF_TOPDOWN) != 0) {
        so.pvScan0 = memory;
        so.lDelta = static_cast<LONG>(stride);
    } else {
        // Bottom-up: the top row is stored last. With 3 rows of 8 bytes, pvScan0 is memory + 16
        // and lDelta is -8, so row 2 lands on memory + 0.
        so.pvScan0 = memory + (static_cast<size_t>(size.cy) - 1) * stride;
        so.lDelta = -static_cast<LONG>(stride);
    }
    std::lock_guard<std::mutex> guard(Lock());
    return reinterpret_cast<HBITMAP>(Register(std::move(rec)));
}

BOOL EngAssociateSurface(HSURF surface, HDEV hdev, FLONG hooks) {
    // Must come before the guard below, because DeviceOf takes the same mutex.
    Device* device = DeviceOf(hdev);
    std::lock_guard<std::mutex> guard(Lock());
    SurfaceRec* rec = SurfaceOf(surface);
    if (rec == nullptr || device == nullptr) return Invalid();
    rec->so.hdev = hdev;
    rec->so.dhpdev = device->dhpdev;
    // Only bits within HOOK_FLAGS are kept; HookOf later tests them through PfEngSurfaceHooks.
    rec->hooks = hooks & HOOK_FLAGS;
    return TRUE;
}

FLONG PfEngSurfaceHooks(HSURF surface) {
    std::lock_guard<std::mutex> guard(Lock());
    SurfaceRec* rec = SurfaceOf(surface);
    return rec != nullptr ? rec->hooks : 0;
}

// The pointer outlives the mutex because the record sits on the heap and changes to the map do not
// move it. It is valid until EngDeleteSurface.
SURFOBJ* EngLockSurface(HSURF surface) {
    std::lock_guard<std::mutex> guard(Lock());
    SurfaceRec* rec = SurfaceOf(surface);
    if (rec == nullptr) {
        Invalid();
        return nullptr;
    }
    ++rec->locks;
    return &rec->so;
}

void EngUnlockSurface(SURFOBJ* surface) {
    if (surface == nullptr) return;
    std::lock_guard<std::mutex> guard(Lock());
    SurfaceRec* rec = SurfaceOf(surface->hsurf);
    // The address test makes a copied SURFOBJ with the same hsurf leave the count alone, and the
    // count never drops below zero.
    if (rec != nullptr && &rec->so == surface && rec->locks > 0) --rec->locks;
}

BOOL EngDeleteSurface(HSURF surface) {
    // Declared before the guard so that it is destroyed after it: the bits are freed once the
    // mutex has been released.
    std::unique_ptr<SurfaceRec> doomed;
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Surfaces().find(surface);
    if (it == Surfaces().end()) return Invalid();
    doomed = std::move(it->second);
    Surfaces().erase(it);
    return TRUE;
}

size_t PfEngSurfaceCount() {
    std::lock_guard<std::mutex> guard(Lock());
    return Surfaces().size();
}

// Fills with a raw pixel value in the surface's own format, not a COLORREF. A surface that is not
// a bitmap reports success with nothing drawn.
BOOL EngEraseSurface(SURFOBJ* surface, RECTL* rect, ULONG colour) {
    if (surface == nullptr || rect == nullptr) return Invalid();
    if (surface->iType != STYPE_BITMAP) return TRUE;
    if (!DrawableBitmap(surface)) return Invalid();
    // The rectangle is clipped to the bitmap, with right and bottom exclusive. An empty, inverted
    // or fully outside rectangle leaves the loops nothing to do.
    const LONG left = std::max<LONG>(rect->left, 0);
    const LONG top = std::max<LONG>(rect->top, 0);
    const LONG right = std::min<LONG>(rect->right, surface->sizlBitmap.cx);
    const LONG bottom = std::min<LONG>(rect->bottom, surface->sizlBitmap.cy);
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x) WritePixel(surface, x, y, colour);
    return TRUE;
}

// Memory is cleared only with FL_ZERO_MEMORY. The third argument is ignored, and the block must go
// back through EngFreeMem.
PVOID EngAllocMem(ULONG flags, ULONG bytes, ULONG) {
    if (bytes == 0 || bytes > PF_ENG_MAX_BITS) {
        Invalid();
        return nullptr;
    }
    void* memory = (flags & FL_ZERO_MEMORY) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
    if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

void EngFreeMem(PVOID memory) { std::free(memory); }

namespace pfeng {
// The return value says whether a sink took the write, and result says how the write went. False
// means the printer has no device with a sink, and the caller should carry on with the ordinary
// path.
bool SinkWrite(HANDLE printer, const void* buffer, DWORD size, DWORD* written, BOOL* result) {
    Device* device = DeviceOfPrinter(printer);
    if (device == nullptr || !device->sink) return false;
    if (!device->sink(static_cast<const BYTE*>(buffer), size)) {
        // Keeps the first failure; later ones do not replace it.
        if (device->writeError == 0) device->writeError = ERROR_WRITE_FAULT;
        SetLastError(ERROR_WRITE_FAULT);
        *result = FALSE;
        return true;
    }
    *written = size;
    *result = TRUE;
    return true;
}
}  // namespace pfeng

namespace {
// The spooler's WritePrinter asks the engine first about every handle.
[[maybe_unused]] const bool kSinkDoorSet = (pf_spool::SetWriteSink(&pfeng::SinkWrite), true);
}  // namespace

BOOL EngWritePrinter(HANDLE printer, LPVOID buffer, DWORD size, DWORD* written) {
    // Zeroed first, so every failure before a write reports no bytes, including a sink failure,
    // which leaves the count untouched.
    if (written != nullptr) *written = 0;
    if (printer == nullptr || written == nullptr || (buffer == nullptr && size > 0))
        return Invalid();
    if (BOOL sunk = FALSE; SinkWrite(printer, buffer, size, written, &sunk)) return sunk;
    Device* device = DeviceOfPrinter(printer);
    const BOOL ok = WritePrinter(printer, buffer, size, written);
    // A short write counts as an error for the device even though the caller still receives ok.
    // The spooler's own code is stored when the call failed, ERROR_WRITE_FAULT when it was merely
    // short.
    if (device != nullptr && (!ok || *written != size) && device->writeError == 0)
        device->writeError = ok ? ERROR_WRITE_FAULT : GetLastError();
    return ok;
}

// A null surface, or one whose device is gone or was never set, counts as not aborted.
BOOL EngCheckAbort(SURFOBJ* pso) {
    if (pso == nullptr) return FALSE;
    Device* device = DeviceOf(pso->hdev);
    return device != nullptr && device->aborted ? TRUE : FALSE;
}
