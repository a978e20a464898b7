// The graphics engine's palettes.  A palette is only a mode and its indexed
// entries here: the engine of this layer draws nothing itself, so what a
// plug-in needs of a palette is that it can be made, found and deleted.

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/machine.h"
#include "platform/printoem.h"
#include "platform/system.h"

namespace {

// The handle given to callers is this object's own address. The table in Palettes owns the object,
// so the address stays fixed and unique until EngDeletePalette removes the entry.
struct EnginePalette {
    ULONG mode = 0;
    std::vector<ULONG> entries;
    ULONG masks[3] = {};
};

std::mutex& PaletteLock() {
    static std::mutex lock;
    return lock;
}

// Holds the live palettes by handle; read or change it only with PaletteLock held, as the
// functions below do.
std::unordered_map<HPALETTE, std::unique_ptr<EnginePalette>>& Palettes() {
    static std::unordered_map<HPALETTE, std::unique_ptr<EnginePalette>> palettes;
    return palettes;
}

}  // namespace

HPALETTE EngCreatePalette(ULONG mode, ULONG count, ULONG* colors, ULONG red, ULONG green,
                          ULONG blue) {
    DWORD fault = 0;
    if (PfTakeFault("EngCreatePalette", &fault)) {
        SetLastError(fault);
        return nullptr;
    }
    // A mode needs at least one of the four kinds, so a stored mode is never 0. An indexed palette
    // with count 0 may have null colors and gets no entries.
    if ((mode & (PAL_INDEXED | PAL_BITFIELDS | PAL_RGB | PAL_BGR)) == 0 ||
        ((mode & PAL_INDEXED) != 0 && count != 0 && colors == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto palette = std::unique_ptr<EnginePalette>(new (std::nothrow) EnginePalette);
    if (!palette) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    palette->mode = mode;
    if ((mode & PAL_INDEXED) != 0 && count != 0) palette->entries.assign(colors, colors + count);
    palette->masks[0] = red;
    palette->masks[1] = green;
    palette->masks[2] = blue;
    // Taken before the move, which leaves palette null.
    auto handle = reinterpret_cast<HPALETTE>(palette.get());
    std::lock_guard<std::mutex> guard(PaletteLock());
    Palettes().emplace(handle, std::move(palette));
    return handle;
}

BOOL EngDeletePalette(HPALETTE palette) {
    std::lock_guard<std::mutex> guard(PaletteLock());
    return Palettes().erase(palette) != 0 ? TRUE : FALSE;
}

// Answers 0 for an unknown or deleted handle, which no live palette gives, because creation
// refuses mode 0.
ULONG PfEngPaletteMode(HPALETTE palette) {
    std::lock_guard<std::mutex> guard(PaletteLock());
    auto found = Palettes().find(palette);
    return found == Palettes().end() ? 0 : found->second->mode;
}

size_t PfEngPaletteCount() {
    std::lock_guard<std::mutex> guard(PaletteLock());
    return Palettes().size();
}
